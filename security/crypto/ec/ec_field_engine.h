#pragma once

// Internal to security/crypto: the fixed-width point arithmetic behind the
// prime and binary curves.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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
  // U1 x (X1, Y1) + U2 x (X2, Y2) for public scalars (a signature check,
  // where (X1, Y1) is the curve's base point), with one shared doubling
  // chain over the scalars' non-adjacent forms (RecodeWNAF). Variable time.
  // False when the result is the point at infinity.
  virtual bool LinearCombination(const TBigInteger& u1, const TBigInteger& x1,
                                 const TBigInteger& y1, const TBigInteger& u2,
                                 const TBigInteger& x2, const TBigInteger& y2, TBigInteger& resultX,
                                 TBigInteger& resultY) const = 0;
  // Whether that combination is a finite point whose x, reduced mod N,
  // equals V (0 < V < N): the last step of an ECDSA check. This one takes
  // the affine point; an engine may compare in its own coordinates instead.
  virtual bool LinearCombinationHasX(const TBigInteger& u1, const TBigInteger& x1,
                                     const TBigInteger& y1, const TBigInteger& u2,
                                     const TBigInteger& x2, const TBigInteger& y2,
                                     const TBigInteger& v, const TBigInteger& n) const {
    TBigInteger x;
    TBigInteger y;
    return LinearCombination(u1, x1, y1, u2, x2, y2, x, y) && x.Mod(n).IsEqual(v);
  }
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

// The width-W non-adjacent form of the public scalar K (words least
// significant first): digits d_i with K = sum d_i 2^i, least significant
// first, each 0 or odd with |d_i| < 2^(W-1), and at most one non-zero digit
// in any W consecutive ones. Ends at the last non-zero digit (none for K =
// 0), at most 64 Words + 1 digits. Variable time: for public scalars only.
inline std::vector<int8_t> RecodeWNAF(std::span<const uint64_t> k, int width) {
  const int32_t half = 1 << (width - 1);
  const int32_t next = 1 << width;
  const size_t bits = 64 * k.size();
  const auto bitAt = [&k, bits](size_t i) -> int32_t {
    return i < bits ? static_cast<int32_t>((k[i / 64] >> (i % 64)) & 1) : 0;
  };
  std::vector<int8_t> digits;
  digits.reserve(bits + 1);
  // Window: the low Width bits of what the digits so far leave of K, shifted
  // down to bit J, plus a carry (it reaches 2^Width at most).
  int32_t window = 0;
  for (int b = 0; b < width; ++b) window |= bitAt(static_cast<size_t>(b)) << b;
  size_t last = 0;
  for (size_t j = 0; j <= bits; ++j) {
    int32_t digit = 0;
    if ((window & 1) != 0) {
      digit = (window & half) != 0 ? window - next : window;
      window -= digit;
      last = j + 1;
    }
    digits.push_back(static_cast<int8_t>(digit));
    window = (window >> 1) + (bitAt(j + static_cast<size_t>(width)) << (width - 1));
  }
  digits.resize(last);
  return digits;
}

}  // namespace orvelle
