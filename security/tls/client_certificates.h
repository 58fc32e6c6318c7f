#pragma once

// Client certificates from a storage: the client component's choice for a
// server's CertificateRequest, and the look-ups it makes before it
// connects and before the handshake.

#include <memory>
#include <string>
#include <vector>

namespace orvelle {

class TScCertificate;
class TScDistinguishedNameList;
class TScStorage;

// Whether the certificate's key holds its private part; False for a key
// that does not decode.
bool HasPrivateKey(TScCertificate& certificate);

// The certificate Name of Storage (loaded), null when the storage has
// none of that name. With MustBePrivate a found certificate without its
// private key raises EScError seCertificateMustBePrivate.
std::shared_ptr<TScCertificate> FindStorageCertificate(TScStorage& storage, const std::string& name,
                                                       bool mustBePrivate);

// Adds to Chosen the certificate to answer a CertificateRequest with: with
// CertName, that certificate of Storage when its key is private; without,
// the first certificate (the server's authorities in their order, for each
// the storage's certificates in theirs) issued by that authority whose key
// is private; an empty authority Name is issuer of none. Nothing when none
// fits.
void SelectClientCertificate(TScStorage& storage, const std::string& certName,
                             const TScDistinguishedNameList& authorities,
                             std::vector<std::shared_ptr<TScCertificate>>& chosen);

}  // namespace orvelle
