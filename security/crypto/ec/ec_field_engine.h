#pragma once

// Internal to security/crypto: the fixed-width point arithmetic behind the
// prime and binary curves.

#include <cstddef>
#include <cstdint>
#include <span>

#include "security/crypto/bigint/big_integer.h"

namespace orvelle {

// Point arithmetic of one curve on fixed-width field elements, behind the
// scalar multiplications and signature checks of TScECCryptographyEngineBI.
// Results are the same affine points the big-integer formulas give; only the
// speed (and the timing behaviour) differs.
//
// Immutable after construction; one engine may serve several threads.
class TECFieldEngine {
 public:
  virtual ~TECFieldEngine() = default;

  // Digits x (X, Y) for an affine point, where Digits is the signed
  // fixed-window recoding of a secret scalar (RecodeFixedWindow). Runs in
  // time independent of the digits: a fixed sequence of doublings and
  // additions, table entries read by scanning the whole table, no branch on
  // a secret value. False when the result is the point at infinity.
  virtual bool MultiplySecret(const TBigInteger& x, const TBigInteger& y,
                              std::span<const int8_t> digits, TBigInteger& resultX,
                              TBigInteger& resultY) const = 0;
  // Digits1 x (X1, Y1) + Digits2 x (X2, Y2) with one shared doubling chain,
  // for public scalars in width-4 non-adjacent form (odd digits in -15..15
  // or 0, least significant first). Variable time.
  virtual bool LinearCombination(const TBigInteger& x1, const TBigInteger& y1,
                                 std::span<const int8_t> digits1, const TBigInteger& x2,
                                 const TBigInteger& y2, std::span<const int8_t> digits2,
                                 TBigInteger& resultX, TBigInteger& resultY) const = 0;
};

// The window of the secret-scalar multiplication: digits in -16..16, the
// multiples 1..16 of the point in the table.
inline constexpr int kSecretWindowBits = 5;
inline constexpr int kSecretTableSize = 1 << (kSecretWindowBits - 1);

// Digits d_i in -16..16 with K = sum d_i 32^i, least significant first, for
// a scalar of Words 64-bit words; the count depends on the word count alone
// and every digit is computed the same way, so neither reveals K.
inline size_t FixedWindowDigitCount(size_t words) {
  return (64 * words) / kSecretWindowBits + 1;
}
inline void RecodeFixedWindow(const uint64_t* k, size_t words, int8_t* digits) {
  const size_t count = FixedWindowDigitCount(words);
  uint64_t carry = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t bit = i * kSecretWindowBits;
    const size_t w = bit / 64;
    const unsigned b = bit % 64;
    uint64_t chunk = w < words ? k[w] >> b : 0;
    if (b > 64 - kSecretWindowBits && w + 1 < words) chunk |= k[w + 1] << (64 - b);
    const uint64_t v = (chunk & ((1u << kSecretWindowBits) - 1)) + carry;
    // v in 0..32; above 16 it becomes v - 32 and carries one into the next.
    carry = (uint64_t{kSecretTableSize} - v) >> 63;
    digits[i] = static_cast<int8_t>(static_cast<int64_t>(v) -
                                    static_cast<int64_t>(carry << kSecretWindowBits));
  }
}

}  // namespace orvelle
