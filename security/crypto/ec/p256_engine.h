#pragma once

// Internal to security/crypto.

#include <memory>

#include "security/crypto/bigint/big_integer.h"
#include "security/crypto/ec/ec_field_engine.h"

namespace orvelle {

// Whether P is the P-256 prime 2^256 - 2^224 + 2^192 + 2^96 - 1.
bool IsP256Prime(const TBigInteger& p);

// The engine of a curve over the P-256 field with coefficient A: the
// dedicated field arithmetic (p256_field.h, and p256_field_adx.h where the
// processor has MULX and ADX), and for signature checks on P-256 itself (A =
// -3 with its standard base point) a precomputed table of the base point.
std::unique_ptr<TECFieldEngine> CreateP256Engine(const TBigInteger& a);

}  // namespace orvelle
