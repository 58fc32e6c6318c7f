#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "security/tls/ssl_types.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_status.h"
#include "security/x509/stores/storage.h"

namespace orvelle {

// Defined by the certificate layer; the options only refer to them.
class TScDistinguishedNameList;
class TScSSLSessionInfo;
class TTLSHelloExtensions;

// Chooses the client certificates for a CertificateRequest from the
// authorities the server named (an empty list when it named none); the
// first one chosen signs the CertificateVerify.
using TScSelectClientCertificateEvent =
    std::function<void(const TScDistinguishedNameList& authorities,
                       std::vector<std::shared_ptr<TScCertificate>>& chosen)>;
// The validation event: sees the server certificate, the chain in issuer
// order (as completed from the trust stores; valid only during the call)
// and the status set, and may change the set.
using TScServerCertificateValidationEvent =
    std::function<void(TScCertificate* certificate, const std::vector<TScCertificate*>& chain,
                       TScCertificateStatusSet& status)>;
// Decides whether the certificate step runs the chain check.
using TScCheckCertificateEvent = std::function<void(bool& check)>;

// The storage the chain check may also take issuers from: a plain pointer
// from a caller that keeps the storage alive and unused elsewhere while it
// shakes hands, or a link that a storage destroyed on another thread
// clears (the client component's, whose connection may renegotiate on its
// receiving thread).
class TScTrustedStorage {
 public:
  TScTrustedStorage() = default;
  TScTrustedStorage(std::nullptr_t) {}
  TScTrustedStorage(TScStorage* storage) : storage_(storage) {}
  TScTrustedStorage(std::shared_ptr<TScStorageLink> link) : link_(std::move(link)) {}

  explicit operator bool() const { return storage_ != nullptr || link_ != nullptr; }
  // Runs F with the storage (null for none); a linked one is not destroyed
  // while F runs.
  template <class F>
  decltype(auto) Use(F&& f) const {
    if (link_) return link_->Use(std::forward<F>(f));
    return f(storage_);
  }

 private:
  TScStorage* storage_ = nullptr;
  std::shared_ptr<TScStorageLink> link_;
};

// The options of one handshake, built by the client component when a
// connection turns secure and read by the handshake layers. Copying copies
// the suite list by value and the lists, certificate, storage and session
// by reference: none of them is owned here.
struct TScSecurityOptions {
  std::vector<TScSSLCipherAlgorithm> CipherSuites;
  TScCompression Compression = TScCompression::csNone;
  TScSSLProtocols Protocols;
  bool IsServer = false;
  TScSelectClientCertificateEvent OnSelectClientCertificate;
  TScServerCertificateValidationEvent OnServerCertificateValidation;
  // Hands the revocation check a CRL; empty when CRL validation is off.
  TScObtainCRLEvent OnObtainCRL;
  TScCheckCertificateEvent OnCheckCertificate;
  const TScCertificate* CACertificate = nullptr;
  TScTrustedStorage TrustedStorage;
  bool IgnoreServerCertificateConstraints = false;
  bool IgnoreServerCertificateInsecurity = false;
  bool IgnoreServerCertificateValidity = false;
  bool TrustSelfSignedCertificate = false;
  bool TrustServerCertificate = false;
  // The name checked against the server certificate.
  std::string ExpectedHostName;
  bool ChainChecked = false;
  // No empty record after the Finished of a TLS 1.0 CBC suite.
  bool DisableInsertEmptyFragment = false;
  bool DisableCloseSocketOnShutdownAlert = false;
  // Asynchronous read mode and the post-handshake receive loop of the
  // secure connection; the component sets both from its own switch.
  bool AsyncReceive = false;
  bool AsyncReceiveLoop = false;
  int32_t MinDHEKeyLength = 1024;  // bits
  bool UseClientInitiatedRenegotiation = false;
  int32_t Timeout = 0;  // milliseconds
  // The settings below serve a server handshake, which this system does
  // not contain; they are carried and copied only.
  bool ServerSwitch = true;
  TTLSHelloExtensions* ClientExtensions = nullptr;  // the list the client sends
  TTLSHelloExtensions* ServerExtensions = nullptr;  // receives the server's
  TScSSLSessionInfo* ResumeSession = nullptr;
  bool ServerSetting1 = false;
  int32_t ServerSetting2 = 0;
  int32_t ServerSetting3 = 0;
  bool ServerSetting4 = false;
  int32_t TicketLifetime = 600;  // seconds
  TScKExNamedGroupTypes AllowedGroups = DefaultAllowedGroups();

  void Assign(const TScSecurityOptions& source) { *this = source; }

  static TScKExNamedGroupTypes DefaultAllowedGroups();
};

}  // namespace orvelle
