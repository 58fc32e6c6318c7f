#pragma once

#include "security/x509/certificate.h"

namespace orvelle {

// Class operations on certificates for the storages.
class TScCertificateUtils {
 public:
  TScCertificateUtils() = delete;

  // Attaches a store's own handle for Certificate, released through Release
  // when it is replaced or the certificate's data is dropped. A handle the
  // certificate holds already is released first (when it has a release
  // procedure), unless it is Handle itself: then only Release changes.
  static void SetCertContext(TScCertificate& certificate, void* handle,
                             TScStoreHandleRelease release);
};

}  // namespace orvelle
