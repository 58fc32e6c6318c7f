#pragma once

#include <cstdint>

namespace orvelle {

// The padding of an RSA operation. Signature algorithms other than RSA
// (DSA, ECDSA, EdDSA) carry pmNone.
enum class TScPaddingMode : uint8_t {
  pmPKCS1Signature,
  pmPKCS1Encryption,
  pmOAEP,
  pmPSS,
  pmNone,
};

}  // namespace orvelle
