#pragma once

// Limits of the key decoders. Keys are outside data (certificates, files,
// TLS peers); a key beyond these would only make every operation on it
// slow, so it is refused as broken.

#include <cstdint>

#include "security/crypto/bigint/big_integer.h"

namespace orvelle {

// RSA moduli up to this many bits.
inline constexpr int32_t kMaxRSAModulusBits = 16384;
// Above this modulus size the public exponent may have at most
// kMaxRSALargeModulusExponentBits bits (below it, any exponent under the
// modulus).
inline constexpr int32_t kMaxRSASmallModulusBits = 3072;
inline constexpr int32_t kMaxRSALargeModulusExponentBits = 64;
// DSA primes P and Q.
inline constexpr int32_t kMaxDSAPrimeBits = 10000;
inline constexpr int32_t kMaxDSASubprimeBits = 512;
// Explicit elliptic-curve parameters: bits of the prime or degree of the
// binary field.
inline constexpr int32_t kMaxECFieldBits = 1024;

// Raise seBrokenKey for numbers that cannot make a key or break a limit.
void CheckKeyNumbersRSA(const TBigInteger& modulus, const TBigInteger& exponent);
void CheckKeyNumbersDSA(const TBigInteger& p, const TBigInteger& q, const TBigInteger& g);

}  // namespace orvelle
