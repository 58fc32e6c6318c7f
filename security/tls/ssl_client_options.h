#pragma once

// The settings of a TLS client kept apart from any client, for callers
// that configure many clients alike: TScSSLClient::AssignOptions copies
// them into one.

#include <string>

#include "security/tls/cipher_suites.h"
#include "security/tls/hello_extensions.h"
#include "security/tls/ssl_client.h"

namespace orvelle {

class TScStorage;

class TScSSLClientOptions : public TScSSLSecuritySwitches {
 public:
  // The client's default suites and protocols, no storage, no extensions.
  TScSSLClientOptions();
  TScSSLClientOptions(const TScSSLClientOptions&) = delete;
  TScSSLClientOptions& operator=(const TScSSLClientOptions&) = delete;

  TScSSLCipherSuites& CipherSuites() { return cipherSuites_; }
  const TScSSLCipherSuites& CipherSuites() const { return cipherSuites_; }
  // Extensions the client takes over (each replaces the client's own of
  // its class).
  TTLSHelloExtensions& Extensions() { return extensions_; }
  const TTLSHelloExtensions& Extensions() const { return extensions_; }

  TScSSLProtocols Protocols{TScSSLProtocol::spTls11, TScSSLProtocol::spTls12};
  // Not owned.
  TScStorage* Storage = nullptr;
  std::string ClientCertificateName;
  std::string CACertificateName;
  std::string ServerName;
  bool UseSecureSessionResumption = false;
  bool DisableInsertEmptyFragment = false;
  TScRemoteCertificateValidationEvent OnServerCertificateValidation;
  TScObtainCRLEvent OnObtainCRL;

 private:
  TScSSLCipherSuites cipherSuites_;
  TTLSHelloExtensions extensions_;
};

}  // namespace orvelle
