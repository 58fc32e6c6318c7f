// tls_probe HOST PORT [--trust FILE] [--protocols 1.0,1.1,1.2,1.3] [--resume]
//
// Runs the certificate checker's sequence against one server (validation
// ignored, the status set captured) and prints one JSON object: protocol,
// cipher_suite, chain (subjects in the order received), validated_chain
// (subjects in issuer order as the chain check completed it), status (the
// chain check's flags), error and elapsed_ms. --trust selects the trust
// bundle (as SSL_CERT_FILE does). --resume connects twice, the second time
// offering the first connection's session, and prints both results as a
// JSON array, each with "resumed" (abbreviated handshake or PSK accepted).
// For reproducing interop failures by hand.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "security/crypto/random/random.h"
#include "security/tls/ssl_client.h"
#include "security/tls/system_cert_storages.h"
#include "security/x509/certificate.h"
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

struct ProbeSettings {
  std::string host;
  int port = 0;
  TScSSLProtocols protocols;
  // Ask for session tickets (TLS 1.2), so that a second connection can
  // resume by ticket as well as by session id.
  bool sessionTickets = false;
};

// How long a connection that is to be resumed waits for TLS 1.3 session
// tickets after its handshake.
constexpr int kTicketWaitMs = 500;

// What one connection saw.
struct ConnectionResult {
  std::string protocol, suite, errorClass, errorText;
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
      if (offer != nullptr) client.SetSessionInfo(offer);
      client.Connect();
      client.SetIsSecure(true);
      const TScSSLSessionInfo* session = client.GetSessionInfo();
      if (session != nullptr) {
        r.protocol = ProtocolText(session->Protocol);
        r.suite = TCipherSuites::CipherAlgorithmToName(session->CipherAlgorithm);
        // TLS 1.3 tickets come after the handshake: reading starts with the
        // wait, and the session is copied once the connection has stopped.
        if (keep != nullptr && session->Protocol == TScSSLProtocol::spTls13) {
          client.WaitForData(kTicketWaitMs);
        }
      }
      r.resumed = client.SessionResumed();
      for (const TBytes& der : client.ServerCertificateData()) r.chain.push_back(SubjectOf(der));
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

void Print(const ConnectionResult& r, bool withResumed) {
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
  std::cout << "],\"error\":";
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
    std::cerr << "usage: tls_probe HOST PORT [--trust FILE] [--protocols 1.0,1.1,1.2,1.3] "
                 "[--resume]\n";
    return 2;
  }
  const std::string host = argv[1];
  const int port = std::atoi(argv[2]);
  TScSSLProtocols protocols{TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
                            TScSSLProtocol::spTls12, TScSSLProtocol::spTls13};
  std::string trust;
  bool resume = false;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--trust" && i + 1 < argc) {
      trust = argv[++i];
    } else if (arg == "--protocols" && i + 1 < argc) {
      if (!ParseProtocols(argv[++i], protocols)) {
        std::cerr << "tls_probe: protocols are a list of 1.0, 1.1, 1.2, 1.3\n";
        return 2;
      }
    } else if (arg == "--resume") {
      resume = true;
    } else {
      std::cerr << "tls_probe: unknown argument " << arg << "\n";
      return 2;
    }
  }
  if (!trust.empty()) setenv("SSL_CERT_FILE", trust.c_str(), 1);
  InitializeGlobalRandom();
  InitializeX509Unit();
  CreateSystemCertStorages();

  const ProbeSettings settings{host, port, protocols, resume};
  std::vector<ConnectionResult> results;
  if (resume) {
    std::unique_ptr<TScSSLSessionInfo> session;
    results.push_back(Connect(settings, nullptr, &session));
    if (session) results.push_back(Connect(settings, session.get(), nullptr));
    std::cout << "[";
    for (size_t i = 0; i < results.size(); ++i) {
      if (i > 0) std::cout << ",";
      Print(results[i], true);
    }
    std::cout << "]\n";
  } else {
    results.push_back(Connect(settings, nullptr, nullptr));
    Print(results.front(), false);
    std::cout << "\n";
  }
  FreeSystemCertStorages();
  FinalizeX509Unit();
  for (const ConnectionResult& r : results) {
    if (!r.errorClass.empty()) return 1;
  }
  return 0;
}
