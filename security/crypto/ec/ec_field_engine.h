#pragma once

#include <cstdint>
#include <span>

#include "security/crypto/bigint/big_integer.h"

namespace orvelle {

// Point arithmetic of one curve on fixed-width field elements, behind the
// scalar multiplications and signature checks of TScECCryptographyEngineBI.
// Results are the same affine points the big-integer formulas give; only the
// speed differs.
//
// Immutable after construction; one engine may serve several threads.
class TECFieldEngine {
 public:
  virtual ~TECFieldEngine() = default;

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

}  // namespace orvelle
