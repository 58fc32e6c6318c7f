#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "security/crypto/big_integer.h"

namespace orvelle {

// Point arithmetic of a binary curve y^2 + xy = x^3 + a x^2 + b on
// fixed-width GF(2^m) elements: Lopez-Dahab projective coordinates for every
// a (a multiplication by a where it is neither 0 nor 1), no heap traffic and
// three field inversions per scalar multiplication. Results are the same
// affine points the big-integer formulas give; only the speed differs.
//
// Immutable after construction; one engine may serve several threads.
class TECBinaryFieldEngine {
 public:
  virtual ~TECBinaryFieldEngine() = default;

  // Digits x (X, Y) for an affine point, where Digits is a signed-digit
  // expansion (least significant first, odd digits in -15..15 or 0). False
  // when the result is the point at infinity.
  virtual bool Multiply(const TBigInteger& x, const TBigInteger& y, std::span<const int8_t> digits,
                        TBigInteger& resultX, TBigInteger& resultY) const = 0;
  // Digits1 x (X1, Y1) + Digits2 x (X2, Y2) with one shared doubling chain.
  virtual bool LinearCombination(const TBigInteger& x1, const TBigInteger& y1,
                                 std::span<const int8_t> digits1, const TBigInteger& x2,
                                 const TBigInteger& y2, std::span<const int8_t> digits2,
                                 TBigInteger& resultX, TBigInteger& resultY) const = 0;
};

// An engine for the reduction polynomial P (a trinomial or pentanomial of
// degree 64 to 575 whose middle terms lie at least 64 below the degree, as on
// every curve of the table) and the coefficients A and B; null for any other
// P, so that the caller keeps the big-integer formulas.
std::unique_ptr<TECBinaryFieldEngine> CreateBinaryFieldEngine(const TBigInteger& p,
                                                              const TBigInteger& a,
                                                              const TBigInteger& b);

}  // namespace orvelle
