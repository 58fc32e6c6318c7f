#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "security/runtime/types.h"
#include "security/x509/certificate_extension.h"
#include "security/x509/certificate_extensions.h"
#include "security/x509/extension_items.h"

namespace orvelle {

// "1.3.6.1.4.1.11129.2.4.2": the signed certificate timestamps of RFC 6962,
// a TLS-encoded list inside an OCTET STRING. Length fields that do not add
// up, zero lengths and truncation raise seWrongExtensionData.
class TScCertSignedCertificateTimestampListExtension : public TScCertificateExtension {
 public:
  TScCertSignedCertificateTimestampListExtension(std::string_view oid, TBytes value, bool critical);
  ORVELLE_EXTENSION_CLASS(TScCertSignedCertificateTimestampListExtension)
  // Six lines per timestamp (version, log, time, hash, key algorithm,
  // signature), each ended by CRLF, and one more CRLF after each timestamp.
  std::string GetValueAsText() const override;

  const TScSignedCertificateTimestampList& Timestamps() const { return timestamps_; }

 protected:
  void DecodeData(const TBytes& value) override;

 private:
  TScSignedCertificateTimestampList timestamps_;
};

}  // namespace orvelle
