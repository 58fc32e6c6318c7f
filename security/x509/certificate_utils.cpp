#include "security/x509/certificate_utils.h"

#include <utility>

#include "security/runtime/sync.h"

namespace orvelle {

void TScCertificateUtils::SetCertContext(TScCertificate& certificate, void* handle,
                                         TScStoreHandleRelease release) {
  TCriticalSectionGuard guard(certificate.Lock());
  // Releasing the handle that is being attached again would leave the
  // certificate holding a freed handle, released a second time later.
  if (certificate.storeHandle_ != nullptr && certificate.release_ &&
      certificate.storeHandle_ != handle) {
    certificate.release_(certificate.storeHandle_);
  }
  certificate.storeHandle_ = handle;
  certificate.release_ = std::move(release);
}

}  // namespace orvelle
