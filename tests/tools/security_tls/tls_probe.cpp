// tls_probe HOST PORT [--trust FILE] [--protocols 1.0,1.1,1.2,1.3]
//           [--client-cert FILE --client-key FILE]... [--by-issuer]
//           [--ca-cert FILE] [--request TEXT] [--resume]
//
// Runs the certificate checker's sequence against one server (validation
// ignored, the status set captured) and prints one JSON object: protocol,
// cipher_suite, chain (subjects in the order received), validated_chain
// (subjects in issuer order as the chain check completed it), status (the
// chain check's flags), error and elapsed_ms. --trust selects the trust
// bundle (as SSL_CERT_FILE does). --client-cert and --client-key (PEM; an
// RSA, EC or Ed25519 key) give the client a certificate for servers that
// ask for one; the pair may be given several times, and the client's
// storage holds them in that order. The client names the first one
// (CertName) unless --by-issuer is given: then it answers with the first
// certificate issued by an authority the server lists, and with none when
// the server lists no authorities. --ca-cert puts the CA certificate of
// FILE into the storage and names it (CACertName): it completes the
// server's chain in the check. --request sends TEXT (C escapes such as \r\n understood)
// after the handshake and reads until the server closes: what came back is
// the "response" field. --resume connects twice, the second time offering
// the first connection's session, and prints both results as a JSON array,
// each with "resumed" (abbreviated handshake or PSK accepted). For
// reproducing interop failures by hand.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "security/crypto/random/random.h"
#include "security/runtime/base64.h"
#include "security/tls/ssl_client.h"
#include "security/tls/system_cert_storages.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_list.h"
#include "security/x509/key.h"
#include "security/x509/stores/pem_text.h"
#include "security/x509/stores/storage.h"
#include "security/x509/x509_unit.h"

using namespace orvelle;

namespace {

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// The subject of a certificate as text.
std::string SubjectOf(TScCertificate& certificate) {
  try {
    return certificate.GetSubjectName()->GetText();
  } catch (const std::exception& e) {
    return std::string("(") + e.what() + ")";
  }
}

std::string SubjectOf(const TBytes& der) {
  try {
    TScCertificate certificate;
    certificate.SetRawData(der);
    return SubjectOf(certificate);
  } catch (const std::exception& e) {
    return std::string("(") + e.what() + ")";
  }
}

const char* ProtocolText(TScSSLProtocol p) {
  switch (p) {
    case TScSSLProtocol::spSsl3:
      return "SSL 3.0";
    case TScSSLProtocol::spTls1:
      return "TLS 1.0";
    case TScSSLProtocol::spTls11:
      return "TLS 1.1";
    case TScSSLProtocol::spTls12:
      return "TLS 1.2";
    case TScSSLProtocol::spTls13:
      return "TLS 1.3";
  }
  return "";
}

bool ParseProtocols(const std::string& text, TScSSLProtocols& out) {
  out = {};
  std::stringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) {
    if (item == "1.0") {
      out.insert(TScSSLProtocol::spTls1);
    } else if (item == "1.1") {
      out.insert(TScSSLProtocol::spTls11);
    } else if (item == "1.2") {
      out.insert(TScSSLProtocol::spTls12);
    } else if (item == "1.3") {
      out.insert(TScSSLProtocol::spTls13);
    } else {
      return false;
    }
  }
  return !out.empty();
}

// TEXT with its C escapes (\r \n \t \\ \" \0 \xHH) turned into bytes;
// false for an escape that is not one of them.
bool Unescape(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case '0':
        out += '\0';
        break;
      case '\\':
      case '"':
      case '\'':
        out += text[i];
        break;
      case 'x': {
        const std::string digits = text.substr(i + 1, 2);
        if (digits.size() != 2 ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
          return false;
        }
        out += static_cast<char>(std::stoi(digits, nullptr, 16));
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The PEM private key of KeyFile put into Certificate's key; a key that is
// not the certificate's raises.
void LoadPrivateKey(TScCertificate& certificate, const std::string& keyFile) {
  struct Form {
    const char* label;
    TScKeyImportFormat format;
    TScAsymmetricAlgorithm algorithm;
  };
  static const Form kForms[] = {
      {"PRIVATE KEY", TScKeyImportFormat::kfPKCS8, TScAsymmetricAlgorithm::aaRSA},
      {"RSA PRIVATE KEY", TScKeyImportFormat::kfKeyStructure, TScAsymmetricAlgorithm::aaRSA},
      {"EC PRIVATE KEY", TScKeyImportFormat::kfKeyStructure, TScAsymmetricAlgorithm::aaEC},
  };
  std::string text = ReadFile(keyFile);
  for (const Form& form : kForms) {
    TScPEMBlock block = ExtractPEMBlock(text, form.label);
    if (block.EndPosition == 0) continue;
    TBytes der = TBase64::Decode(block.Body);
    SecureZero(block.Body.data(), block.Body.size());
    SecureZero(text.data(), text.size());
    try {
      std::shared_ptr<TScKey> key = certificate.GetKey();
      key->LoadFromBytes(der, form.format, form.algorithm, false);
      WipeBytes(der);
      // Tells the certificate, which checks that the key is its own.
      key->SaveToStorage();
    } catch (...) {
      WipeBytes(der);
      throw;
    }
    return;
  }
  throw Exception(keyFile + " holds no PEM private key");
}

// The certificate of CertFile, with the key of KeyFile when one is given,
// under Name.
std::shared_ptr<TScCertificate> LoadCertificate(const std::string& certFile,
                                                const std::string& keyFile,
                                                const std::string& name) {
  auto certificate = std::make_shared<TScCertificate>();
  std::ifstream in(certFile, std::ios::binary);
  if (!in) throw Exception("cannot read " + certFile);
  certificate->ImportFrom(in);
  if (!keyFile.empty()) LoadPrivateKey(*certificate, keyFile);
  certificate->SetName(name);
  return certificate;
}

// Sends Request, then reads into Response until the server closes.
void Exchange(TScSSLClient& client, const std::string& request, std::string& response) {
  const auto* data = reinterpret_cast<const uint8_t*>(request.data());
  if (!request.empty() && client.WriteBuffer(data, static_cast<int>(request.size())) == 0) {
    throw Exception("the connection closed before the request");
  }
  uint8_t buffer[16384];
  for (;;) {
    const int n = client.ReadBuffer(buffer, sizeof buffer);
    if (n <= 0) break;
    response.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
  }
}

struct ProbeSettings {
  std::string host;
  int port = 0;
  TScSSLProtocols protocols;
  // Ask for session tickets (TLS 1.2), so that a second connection can
  // resume by ticket as well as by session id.
  bool sessionTickets = false;
  // Certificate and key files, in the order given.
  std::vector<std::pair<std::string, std::string>> clientCerts;
  // Leave CertName empty: the client chooses by the server's authorities.
  bool byIssuer = false;
  std::string caCert;
  bool sendRequest = false;
  std::string request;
};

// How long a connection that is to be resumed waits for TLS 1.3 session
// tickets after its handshake.
constexpr int kTicketWaitMs = 500;

// What one connection saw.
struct ConnectionResult {
  std::string protocol, suite, errorClass, errorText, response;
  std::vector<std::string> chain, validated;
  TScCertificateStatusSet status;
  bool resumed = false;
  long long elapsedMs = 0;
};

// One connection with the checker's settings, offering Offer for
// resumption when given; Keep receives a copy of the negotiated session.
ConnectionResult Connect(const ProbeSettings& settings, const TScSSLSessionInfo* offer,
                         std::unique_ptr<TScSSLSessionInfo>* keep) {
  ConnectionResult r;
  const auto start = std::chrono::steady_clock::now();
  {
    std::unique_ptr<TScStorage> storage;
    TScSSLClient client;
    client.SetHostName(settings.host);
    client.SetPort(settings.port);
    client.SetTimeout(15);
    client.SetProtocols(settings.protocols);
    client.SecurityOptions().IgnoreServerCertificateValidity = true;
    client.SecurityOptions().IgnoreServerCertificateConstraints = true;
    client.SecurityOptions().IgnoreServerCertificateInsecurity = true;
    client.SecurityOptions().TrustSelfSignedCertificate = true;
    client.SecurityOptions().DisableCRLValidation = true;
    client.SecurityOptions().ServerName = settings.host;
    if (settings.sessionTickets) client.SecurityOptions().SetUseSecureSessionResumption(true);
    client.OnServerCertificateValidation = [&r](TScSSLClient&, TScCertificate*,
                                                const std::vector<TScCertificate*>& list,
                                                TScCertificateStatusSet& errors) {
      r.validated.clear();
      for (TScCertificate* certificate : list) r.validated.push_back(SubjectOf(*certificate));
      r.status = errors;
      errors = {};
    };
    try {
      if (!settings.clientCerts.empty() || !settings.caCert.empty()) {
        storage = std::make_unique<TScMemoryStorage>();
        for (size_t i = 0; i < settings.clientCerts.size(); ++i) {
          const auto& [cert, key] = settings.clientCerts[i];
          storage->GetCertificates()->Add(
              LoadCertificate(cert, key, "client" + std::to_string(i + 1)));
        }
        if (!settings.caCert.empty()) {
          storage->GetCertificates()->Add(LoadCertificate(settings.caCert, "", "ca"));
          client.SetCACertName("ca");
        }
        client.SetStorage(storage.get());
        if (!settings.clientCerts.empty() && !settings.byIssuer) client.SetCertName("client1");
      }
      if (offer != nullptr) client.SetSessionInfo(offer);
      client.Connect();
      client.SetIsSecure(true);
      const TScSSLSessionInfo* session = client.GetSessionInfo();
      if (session != nullptr) {
        r.protocol = ProtocolText(session->Protocol);
        r.suite = TCipherSuites::CipherAlgorithmToName(session->CipherAlgorithm);
        // TLS 1.3 tickets come after the handshake: reading the response
        // collects them, else reading starts with the wait; the session is
        // copied once the connection has stopped.
        if (keep != nullptr && !settings.sendRequest &&
            session->Protocol == TScSSLProtocol::spTls13) {
          client.WaitForData(kTicketWaitMs);
        }
      }
      r.resumed = client.SessionResumed();
      for (const TBytes& der : client.ServerCertificateData()) r.chain.push_back(SubjectOf(der));
      if (settings.sendRequest) Exchange(client, settings.request, r.response);
      client.Disconnect();
      if (session != nullptr && keep != nullptr) {
        *keep = std::make_unique<TScSSLSessionInfo>();
        (*keep)->Assign(*session);
      }
    } catch (const Exception& e) {
      r.errorClass = e.ClassName();
      r.errorText = e.what();
    }
  }
  r.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start)
                    .count();
  return r;
}

void Print(const ConnectionResult& r, bool withResumed, bool withResponse) {
  std::cout << "{\"protocol\":" << Json(r.protocol) << ",\"cipher_suite\":" << Json(r.suite)
            << ",\"chain\":[";
  for (size_t i = 0; i < r.chain.size(); ++i) std::cout << (i ? "," : "") << Json(r.chain[i]);
  std::cout << "],\"validated_chain\":[";
  for (size_t i = 0; i < r.validated.size(); ++i) {
    std::cout << (i ? "," : "") << Json(r.validated[i]);
  }
  std::cout << "],\"status\":[";
  bool first = true;
  for (int bit = 0; bit < 16; ++bit) {
    if ((r.status.bits() >> bit & 1) != 0) {
      std::cout << (first ? "" : ",")
                << Json(CertificateStatusName(static_cast<TScCertificateStatus>(bit)));
      first = false;
    }
  }
  std::cout << "]";
  if (withResponse) std::cout << ",\"response\":" << Json(r.response);
  std::cout << ",\"error\":";
  if (r.errorClass.empty()) {
    std::cout << "null";
  } else {
    std::cout << "{\"class\":" << Json(r.errorClass) << ",\"text\":" << Json(r.errorText) << "}";
  }
  if (withResumed) std::cout << ",\"resumed\":" << (r.resumed ? "true" : "false");
  std::cout << ",\"elapsed_ms\":" << r.elapsedMs << "}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: tls_probe HOST PORT [--trust FILE] [--protocols 1.0,1.1,1.2,1.3]\n"
                 "                 [--client-cert FILE --client-key FILE]... [--by-issuer]\n"
                 "                 [--ca-cert FILE] [--request TEXT] [--resume]\n";
    return 2;
  }
  const std::string host = argv[1];
  const int port = std::atoi(argv[2]);
  TScSSLProtocols protocols{TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
                            TScSSLProtocol::spTls12, TScSSLProtocol::spTls13};
  std::string trust, request, caCert;
  std::vector<std::string> clientCerts, clientKeys;
  bool resume = false, sendRequest = false, byIssuer = false;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--trust" && i + 1 < argc) {
      trust = argv[++i];
    } else if (arg == "--protocols" && i + 1 < argc) {
      if (!ParseProtocols(argv[++i], protocols)) {
        std::cerr << "tls_probe: protocols are a list of 1.0, 1.1, 1.2, 1.3\n";
        return 2;
      }
    } else if (arg == "--client-cert" && i + 1 < argc) {
      clientCerts.push_back(argv[++i]);
    } else if (arg == "--client-key" && i + 1 < argc) {
      clientKeys.push_back(argv[++i]);
    } else if (arg == "--by-issuer") {
      byIssuer = true;
    } else if (arg == "--ca-cert" && i + 1 < argc) {
      caCert = argv[++i];
    } else if (arg == "--request" && i + 1 < argc) {
      if (!Unescape(argv[++i], request)) {
        std::cerr << "tls_probe: --request has an unknown escape\n";
        return 2;
      }
      sendRequest = true;
    } else if (arg == "--resume") {
      resume = true;
    } else {
      std::cerr << "tls_probe: unknown argument " << arg << "\n";
      return 2;
    }
  }
  if (clientCerts.size() != clientKeys.size()) {
    std::cerr << "tls_probe: --client-cert and --client-key come together\n";
    return 2;
  }
  if (byIssuer && clientCerts.empty()) {
    std::cerr << "tls_probe: --by-issuer needs --client-cert\n";
    return 2;
  }
  std::vector<std::pair<std::string, std::string>> clientPairs;
  for (size_t i = 0; i < clientCerts.size(); ++i) {
    clientPairs.emplace_back(clientCerts[i], clientKeys[i]);
  }
  if (!trust.empty()) setenv("SSL_CERT_FILE", trust.c_str(), 1);
  InitializeGlobalRandom();
  InitializeX509Unit();
  CreateSystemCertStorages();

  const ProbeSettings settings{host,     port,   protocols,   resume, clientPairs,
                               byIssuer, caCert, sendRequest, request};
  std::vector<ConnectionResult> results;
  if (resume) {
    std::unique_ptr<TScSSLSessionInfo> session;
    results.push_back(Connect(settings, nullptr, &session));
    if (session) results.push_back(Connect(settings, session.get(), nullptr));
    std::cout << "[";
    for (size_t i = 0; i < results.size(); ++i) {
      if (i > 0) std::cout << ",";
      Print(results[i], true, sendRequest);
    }
    std::cout << "]\n";
  } else {
    results.push_back(Connect(settings, nullptr, nullptr));
    Print(results.front(), false, sendRequest);
    std::cout << "\n";
  }
  FreeSystemCertStorages();
  FinalizeX509Unit();
  for (const ConnectionResult& r : results) {
    if (!r.errorClass.empty()) return 1;
  }
  return 0;
}
