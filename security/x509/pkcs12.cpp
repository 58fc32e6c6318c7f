#include "security/x509/pkcs12.h"

#include "security/runtime/exceptions.h"

namespace orvelle {

TPKCS12Password TPKCS12Password::None() {
  return TPKCS12Password();
}

TPKCS12Password TPKCS12Password::FromUtf8(std::string_view text) {
  TPKCS12Password password;
  password.none_ = false;
  password.utf8_.assign(text.begin(), text.end());
  return password;
}

std::vector<TPKCS12Certificate> ReadPKCS12Certificates(std::span<const uint8_t> /*data*/,
                                                       const TPKCS12Password& /*password*/) {
  RaiseScError(TScErrorCode::seUnsupportedKeyEncryption, {std::string("reading is not built yet")});
}

}  // namespace orvelle
