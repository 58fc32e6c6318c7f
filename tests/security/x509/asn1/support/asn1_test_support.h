#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "security/runtime/sc_error_codes.h"
#include "security/runtime/types.h"
#include "security/support/test_folders.h"

namespace orvelle::asn1_test {

// "30 03 02 01 05" -> bytes; blanks are ignored.
TBytes Hex(std::string_view text);
// Upper-case pairs separated by blanks, for readable failure messages.
std::string ToHex(const TBytes& bytes);
// A DER element with a definite, minimal length.
TBytes Tlv(uint8_t tag, const TBytes& content);
TBytes Cat(std::initializer_list<TBytes> parts);

// The code of the EScError that F raises; nothing when it returns normally.
std::optional<TScErrorCode> ErrorOf(const std::function<void()>& f);

using security_test::LoadPemCertificates;

// A small but complete certificate: version, serial, sha256RSA, a two-RDN
// issuer and subject, UTCTime validity, an RSA key and a few extensions.
// `version` false leaves the [0] version out; `genTimeNotBefore` writes
// NotBefore as GeneralizedTime.
TBytes SampleCertificate(bool version = true, bool genTimeNotBefore = false);

}  // namespace orvelle::asn1_test
