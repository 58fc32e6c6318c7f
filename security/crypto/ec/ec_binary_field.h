#pragma once

// Internal to security/crypto.

#include <memory>

#include "security/crypto/bigint/big_integer.h"
#include "security/crypto/ec/ec_field_engine.h"

namespace orvelle {

// Point arithmetic of a binary curve y^2 + xy = x^3 + a x^2 + b on
// fixed-width GF(2^m) elements: Lopez-Dahab projective coordinates for every
// a (a multiplication by a where it is neither 0 nor 1), no heap traffic and
// three field inversions per scalar multiplication.
//
// An engine for the reduction polynomial P (a trinomial or pentanomial of
// degree 64 to 575 whose middle terms lie at least 64 below the degree, as on
// every curve of the table) and the coefficients A and B; null for any other
// P, so that the caller keeps the big-integer formulas.
std::unique_ptr<TECFieldEngine> CreateBinaryFieldEngine(const TBigInteger& p, const TBigInteger& a,
                                                        const TBigInteger& b);

}  // namespace orvelle
