/*
 * Finds the client's own certificate and its CA certificate in the storage and hands them to the
 * connection's security options. CheckClientCertificates only verifies the configured names, while
 * SetClientCertificateOptions installs the CA certificate and a callback that picks the client
 * certificate when a server asks.
 */
#include "security/tls/client_certificates.h"

#include "security/runtime/exceptions.h"
#include "security/tls/ssl_client.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_list.h"
#include "security/x509/distinguished_name.h"
#include "security/x509/key.h"
#include "security/x509/stores/storage.h"

namespace orvelle {

bool HasPrivateKey(TScCertificate& certificate) {
  try {
    return certificate.GetKey()->GetIsPrivate();
  } catch (const EScError&) {
    return false;  // a key this system cannot use signs nothing
  }
}

// A null result of the lookup is passed on, so callers must allow for it; only a certificate that
// is found but lacks a required private key throws.
std::shared_ptr<TScCertificate> FindStorageCertificate(TScStorage& storage, const std::string& name,
                                                       bool mustBePrivate) {
  std::shared_ptr<TScCertificate> certificate = storage.GetCertificates()->FindCertificate(name);
  if (certificate && mustBePrivate && !HasPrivateKey(*certificate)) {
    throw EScError(TScErrorCode::seCertificateMustBePrivate);
  }
  return certificate;
}

void SelectClientCertificate(TScStorage& storage, const std::string& certName,
                             const TScDistinguishedNameList& authorities,
                             std::vector<std::shared_ptr<TScCertificate>>& chosen) {
  std::shared_ptr<TScCertificateList> list = storage.GetCertificates();
  // A configured name overrides the server's authorities. If it has no usable private key, nothing
  // is chosen and there is no search for a substitute.
  if (!certName.empty()) {
    std::shared_ptr<TScCertificate> named = list->FindCertificate(certName);
    if (named && HasPrivateKey(*named)) chosen.push_back(std::move(named));
    return;
  }
  const int count = list->GetCount();
  // The server's order wins over the storage's: for authorities A, B and stored certificates
  // issued by B, then A, the second one is chosen. An empty authority list chooses nothing.
  for (int n = 0; n < authorities.Count(); ++n) {
    const TScDistinguishedName* authority = authorities.GetName(n);
    // An issuer is never the empty Name (RFC 5280 4.1.2.4): a certificate
    // that has one anyway does not answer a server's empty entry.
    if (authority->GetCount() == 0) continue;
    for (int i = 0; i < count; ++i) {
      std::shared_ptr<TScCertificate> candidate = list->GetCertificate(i);
      if (candidate->GetIssuerName()->IsEqual(authority) && HasPrivateKey(*candidate)) {
        chosen.push_back(std::move(candidate));
        return;
      }
    }
  }
}

// --- The client component's certificate members ---------------------------------

void TScSSLClient::SetCertName(const std::string& value) {
  // Repeating the current name is accepted even where CheckInactiveSecure would object.
  if (value == certName_) return;
  CheckInactiveSecure();
  certName_ = value;
}

void TScSSLClient::SetCACertName(const std::string& value) {
  if (value == caCertName_) return;
  CheckInactiveSecure();
  caCertName_ = value;
}

// Discards what it finds; only the exceptions matter. A missing storage is an error only if a name
// is set.
void TScSSLClient::CheckClientCertificates() {
  storage_->Use([this](TScStorage* storage) {
    if (!caCertName_.empty()) {
      if (storage == nullptr) throw EScError(TScErrorCode::seStorageNoSet);
      FindStorageCertificate(*storage, caCertName_, false);
    }
    if (!certName_.empty()) {
      if (storage == nullptr) throw EScError(TScErrorCode::seStorageNoSet);
      FindStorageCertificate(*storage, certName_, true);
    }
  });
}

void TScSSLClient::SetClientCertificateOptions(TScSecurityOptions& options) {
  // The options hold a raw pointer to the certificate, so it is cleared before the reset releases
  // its owner.
  options.OnSelectClientCertificate = nullptr;
  options.CACertificate = nullptr;
  caCertificate_.reset();
  storage_->Use([&](TScStorage* storage) {
    if (storage == nullptr) return;
    if (!certName_.empty()) FindStorageCertificate(*storage, certName_, true);
    // A post-handshake request is answered on the receiving thread: the
    // callback keeps its own copy of the name and uses the storage through
    // the client's link, so the storage is not destroyed while it chooses.
    options.OnSelectClientCertificate = [link = storage_, name = certName_](
                                            const TScDistinguishedNameList& authorities,
                                            std::vector<std::shared_ptr<TScCertificate>>& chosen) {
      link->Use([&](TScStorage* s) {
        if (s != nullptr) SelectClientCertificate(*s, name, authorities, chosen);
      });
    };
    if (!caCertName_.empty()) caCertificate_ = FindStorageCertificate(*storage, caCertName_, false);
  });
  // Stays null without a storage or name; otherwise caCertificate_ keeps the target alive.
  options.CACertificate = caCertificate_.get();
}

}  // namespace orvelle
