#pragma once

// Internal to security/crypto.

#include <memory>

#include "security/crypto/bigint/big_integer.h"
#include "security/crypto/ec/ec_field_engine.h"

namespace orvelle {

// Point arithmetic of a prime-field curve y^2 = x^3 + a x + b on fixed-width
// Montgomery field elements: no heap traffic and no general division inside
// a scalar multiplication, which makes ECDSA verification and ECDH fast
// enough for every handshake.
//
// An engine for the odd prime P (at most 576 bits) and coefficient A; null
// when P is out of that range, so that the caller keeps the big-integer
// formulas. The P-256 prime gets its dedicated engine (p256_engine.h).
std::unique_ptr<TECFieldEngine> CreatePrimeFieldEngine(const TBigInteger& p, const TBigInteger& a);

}  // namespace orvelle
