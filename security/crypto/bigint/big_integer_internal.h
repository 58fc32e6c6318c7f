#pragma once

// Internal to security/crypto.
//
// Shared between the big-integer sources; not for use outside them.

#include <cstddef>
#include <vector>

#include "security/crypto/bigint/big_integer.h"
#include "security/crypto/bigint/big_integer_limbs.h"
#include "security/runtime/sc_error_codes.h"

namespace orvelle {

// Reduction data of a modulus m of k words.
struct TBigIntegerModulusData {
  TBigIntegerWords m;
  // floor(2^(128k) / m), the Barrett constant.
  TBigIntegerWords mu;
  // Montgomery data, present for an odd modulus: -m^-1 mod 2^64, and
  // 2^(128k) mod m and 2^(64k) mod m, both k words.
  bool odd = false;
  bigint::Limb minv = 0;
  TBigIntegerWords rr;
  TBigIntegerWords one;
  // For the 52-bit limbs of the vector exponentiation (16 and 32 words):
  // R^2 mod m with R = 2^(52 * (20 or 40)); empty otherwise.
  TBigIntegerWords rr52;
};

// Reduction data of a trinomial or pentanomial: its set-bit positions,
// highest (the degree) first.
struct TFieldPolynomialData {
  std::vector<int32_t> bits;
};

namespace bigint {

TBigInteger MakeFromLimbs(const Limb* a, size_t n, bool negative);
// Magnitude division: q = a / b, r = a mod b; raises for a zero b.
void DivModMag(const TBigIntegerWords& a, const TBigIntegerWords& b, TBigIntegerWords* q,
               TBigIntegerWords* r);

}  // namespace bigint
}  // namespace orvelle
