// tls_probe HOST PORT [--trust FILE] [--protocols 1.0,1.1,1.2,1.3]
//
// Runs the certificate checker's sequence against one server (validation
// ignored, the status set captured) and prints one JSON object: protocol,
// cipher_suite, chain (subjects in the order received), validated_chain
// (subjects in issuer order as the chain check completed it), status (the
// chain check's flags), error and elapsed_ms. --trust selects the trust
// bundle (as SSL_CERT_FILE does). For reproducing interop failures by hand.

#include <chrono>
#include <cstdio>
#include <iostream>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: tls_probe HOST PORT [--trust FILE] [--protocols 1.0,1.1,1.2,1.3]\n";
    return 2;
  }
  const std::string host = argv[1];
  const int port = std::atoi(argv[2]);
  TScSSLProtocols protocols{TScSSLProtocol::spTls1, TScSSLProtocol::spTls11,
                            TScSSLProtocol::spTls12, TScSSLProtocol::spTls13};
  std::string trust;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--trust" && i + 1 < argc) {
      trust = argv[++i];
    } else if (arg == "--protocols" && i + 1 < argc) {
      if (!ParseProtocols(argv[++i], protocols)) {
        std::cerr << "tls_probe: protocols are a list of 1.0, 1.1, 1.2, 1.3\n";
        return 2;
      }
    } else {
      std::cerr << "tls_probe: unknown argument " << arg << "\n";
      return 2;
    }
  }
  if (!trust.empty()) setenv("SSL_CERT_FILE", trust.c_str(), 1);
  InitializeGlobalRandom();
  InitializeX509Unit();
  CreateSystemCertStorages();

  std::string protocol, suite, errorClass, errorText;
  std::vector<std::string> chain, validated;
  TScCertificateStatusSet status;
  const auto start = std::chrono::steady_clock::now();
  {
    TScSSLClient client;
    client.SetHostName(host);
    client.SetPort(port);
    client.SetTimeout(15);
    client.SetProtocols(protocols);
    client.SecurityOptions().IgnoreServerCertificateValidity = true;
    client.SecurityOptions().IgnoreServerCertificateConstraints = true;
    client.SecurityOptions().IgnoreServerCertificateInsecurity = true;
    client.SecurityOptions().TrustSelfSignedCertificate = true;
    client.SecurityOptions().DisableCRLValidation = true;
    client.SecurityOptions().ServerName = host;
    client.OnServerCertificateValidation = [&](TScSSLClient&, TScCertificate*,
                                               const std::vector<TScCertificate*>& list,
                                               TScCertificateStatusSet& errors) {
      validated.clear();
      for (TScCertificate* certificate : list) validated.push_back(SubjectOf(*certificate));
      status = errors;
      errors = {};
    };
    try {
      client.Connect();
      client.SetIsSecure(true);
      if (const TScSSLSessionInfo* session = client.GetSessionInfo()) {
        protocol = ProtocolText(session->Protocol);
        suite = TCipherSuites::CipherAlgorithmToName(session->CipherAlgorithm);
      }
      for (const TBytes& der : client.ServerCertificateData()) chain.push_back(SubjectOf(der));
      client.Disconnect();
    } catch (const Exception& e) {
      errorClass = e.ClassName();
      errorText = e.what();
    }
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();

  std::cout << "{\"protocol\":" << Json(protocol) << ",\"cipher_suite\":" << Json(suite)
            << ",\"chain\":[";
  for (size_t i = 0; i < chain.size(); ++i) std::cout << (i ? "," : "") << Json(chain[i]);
  std::cout << "],\"validated_chain\":[";
  for (size_t i = 0; i < validated.size(); ++i) std::cout << (i ? "," : "") << Json(validated[i]);
  std::cout << "],\"status\":[";
  bool first = true;
  for (int bit = 0; bit < 16; ++bit) {
    if ((status.bits() >> bit & 1) != 0) {
      std::cout << (first ? "" : ",")
                << Json(CertificateStatusName(static_cast<TScCertificateStatus>(bit)));
      first = false;
    }
  }
  std::cout << "],\"error\":";
  if (errorClass.empty()) {
    std::cout << "null";
  } else {
    std::cout << "{\"class\":" << Json(errorClass) << ",\"text\":" << Json(errorText) << "}";
  }
  std::cout << ",\"elapsed_ms\":" << elapsed << "}\n";
  FreeSystemCertStorages();
  FinalizeX509Unit();
  return errorClass.empty() ? 0 : 1;
}
