#pragma once

// Internal to security/crypto.
//
// Arithmetic in GF(2^255 - 19), shared by X25519 and Ed25519.
//
// An element is five unsigned 51-bit limbs, value = sum v[i] * 2^(51 i);
// products are accumulated in 128-bit integers. Nothing here branches on or
// indexes memory by the values, so the operations take the same time for
// every input (the X25519 ladder and the Ed25519 base-point multiplication
// depend on it).
//
// Limb bounds. A "tight" element (the result of every operation except
// FeAdd) has limbs below 2^51 + 2^18. FeAdd does not carry, so a sum of k
// tight elements has limbs below k (2^51 + 2^18). Multiplication and squaring
// accept limbs below 2^54 (seven tight summands); the second operand of
// FeSub must have limbs of at most 2^53 - 76, its bias 4p (up to three tight
// summands), and its first operand anything below 2^63. FeCarry makes any
// element tight again.

#include <cstdint>

#include "security/runtime/constant_time.h"

namespace orvelle::curve25519 {

struct TFieldElement {
  uint64_t v[5];
};

using u128 = unsigned __int128;

inline constexpr uint64_t kLimbMask = (uint64_t{1} << 51) - 1;

inline void FeZero(TFieldElement& h) {
  h = TFieldElement{{0, 0, 0, 0, 0}};
}

inline void FeOne(TFieldElement& h) {
  h = TFieldElement{{1, 0, 0, 0, 0}};
}

// One carry pass; limbs below 2^64 become tight. The carry out of the top
// limb re-enters at the bottom times 19, because 2^255 = 19 (mod p).
inline void FeCarry(TFieldElement& h) {
  uint64_t c;
  c = h.v[0] >> 51;
  h.v[0] &= kLimbMask;
  h.v[1] += c;
  c = h.v[1] >> 51;
  h.v[1] &= kLimbMask;
  h.v[2] += c;
  c = h.v[2] >> 51;
  h.v[2] &= kLimbMask;
  h.v[3] += c;
  c = h.v[3] >> 51;
  h.v[3] &= kLimbMask;
  h.v[4] += c;
  c = h.v[4] >> 51;
  h.v[4] &= kLimbMask;
  h.v[0] += c * 19;
}

inline void FeAdd(TFieldElement& h, const TFieldElement& f, const TFieldElement& g) {
  for (int i = 0; i < 5; ++i) h.v[i] = f.v[i] + g.v[i];
}

// f - g computed as f + 4p - g, so that no limb goes below zero, then carried.
inline void FeSub(TFieldElement& h, const TFieldElement& f, const TFieldElement& g) {
  constexpr uint64_t kFourP0 = 0x1FFFFFFFFFFFB4;  // 4 * (2^51 - 19)
  constexpr uint64_t kFourPi = 0x1FFFFFFFFFFFFC;  // 4 * (2^51 - 1)
  h.v[0] = f.v[0] + kFourP0 - g.v[0];
  h.v[1] = f.v[1] + kFourPi - g.v[1];
  h.v[2] = f.v[2] + kFourPi - g.v[2];
  h.v[3] = f.v[3] + kFourPi - g.v[3];
  h.v[4] = f.v[4] + kFourPi - g.v[4];
  FeCarry(h);
}

inline void FeNeg(TFieldElement& h, const TFieldElement& f) {
  TFieldElement zero;
  FeZero(zero);
  FeSub(h, zero, f);
}

// Carries the five 128-bit column sums into a tight element.
inline void FeReduceWide(TFieldElement& h, u128 r0, u128 r1, u128 r2, u128 r3, u128 r4) {
  r1 += static_cast<uint64_t>(r0 >> 51);
  uint64_t h0 = static_cast<uint64_t>(r0) & kLimbMask;
  r2 += static_cast<uint64_t>(r1 >> 51);
  uint64_t h1 = static_cast<uint64_t>(r1) & kLimbMask;
  r3 += static_cast<uint64_t>(r2 >> 51);
  const uint64_t h2 = static_cast<uint64_t>(r2) & kLimbMask;
  r4 += static_cast<uint64_t>(r3 >> 51);
  const uint64_t h3 = static_cast<uint64_t>(r3) & kLimbMask;
  const uint64_t c = static_cast<uint64_t>(r4 >> 51);
  const uint64_t h4 = static_cast<uint64_t>(r4) & kLimbMask;
  h0 += c * 19;
  h1 += h0 >> 51;
  h0 &= kLimbMask;
  h.v[0] = h0;
  h.v[1] = h1;
  h.v[2] = h2;
  h.v[3] = h3;
  h.v[4] = h4;
}

// Columns whose weight reaches 2^255 fold back by 19; the factor is applied
// to g once up front instead of to every product.
inline void FeMul(TFieldElement& h, const TFieldElement& f, const TFieldElement& g) {
  const uint64_t f0 = f.v[0], f1 = f.v[1], f2 = f.v[2], f3 = f.v[3], f4 = f.v[4];
  const uint64_t g0 = g.v[0], g1 = g.v[1], g2 = g.v[2], g3 = g.v[3], g4 = g.v[4];
  const uint64_t g1_19 = g1 * 19, g2_19 = g2 * 19, g3_19 = g3 * 19, g4_19 = g4 * 19;
  const u128 r0 =
      u128(f0) * g0 + u128(f1) * g4_19 + u128(f2) * g3_19 + u128(f3) * g2_19 + u128(f4) * g1_19;
  const u128 r1 =
      u128(f0) * g1 + u128(f1) * g0 + u128(f2) * g4_19 + u128(f3) * g3_19 + u128(f4) * g2_19;
  const u128 r2 =
      u128(f0) * g2 + u128(f1) * g1 + u128(f2) * g0 + u128(f3) * g4_19 + u128(f4) * g3_19;
  const u128 r3 = u128(f0) * g3 + u128(f1) * g2 + u128(f2) * g1 + u128(f3) * g0 + u128(f4) * g4_19;
  const u128 r4 = u128(f0) * g4 + u128(f1) * g3 + u128(f2) * g2 + u128(f3) * g1 + u128(f4) * g0;
  FeReduceWide(h, r0, r1, r2, r3, r4);
}

// The symmetric products are taken once and doubled.
inline void FeSquare(TFieldElement& h, const TFieldElement& f) {
  const uint64_t f0 = f.v[0], f1 = f.v[1], f2 = f.v[2], f3 = f.v[3], f4 = f.v[4];
  const uint64_t f0_2 = f0 * 2, f1_2 = f1 * 2;
  const uint64_t f3_19 = f3 * 19, f4_19 = f4 * 19;
  const u128 r0 = u128(f0) * f0 + u128(f1_2) * f4_19 + u128(f2 * 2) * f3_19;
  const u128 r1 = u128(f0_2) * f1 + u128(f2 * 2) * f4_19 + u128(f3) * f3_19;
  const u128 r2 = u128(f0_2) * f2 + u128(f1) * f1 + u128(f3 * 2) * f4_19;
  const u128 r3 = u128(f0_2) * f3 + u128(f1_2) * f2 + u128(f4) * f4_19;
  const u128 r4 = u128(f0_2) * f4 + u128(f1_2) * f3 + u128(f2) * f2;
  FeReduceWide(h, r0, r1, r2, r3, r4);
}

// 2 f^2, used by point doubling.
inline void FeSquareTimesTwo(TFieldElement& h, const TFieldElement& f) {
  FeSquare(h, f);
  for (auto& limb : h.v) limb *= 2;
  FeCarry(h);
}

// f * 121666, the Montgomery-ladder constant (A + 2) / 4 + 1.
inline void FeMul121666(TFieldElement& h, const TFieldElement& f) {
  constexpr uint64_t k = 121666;
  FeReduceWide(h, u128(f.v[0]) * k, u128(f.v[1]) * k, u128(f.v[2]) * k, u128(f.v[3]) * k,
               u128(f.v[4]) * k);
}

// Squares N times.
inline void FeSquareN(TFieldElement& h, const TFieldElement& f, int n) {
  FeSquare(h, f);
  for (int i = 1; i < n; ++i) FeSquare(h, h);
}

// f := g when b = 1, unchanged when b = 0; b must be 0 or 1.
inline void FeCMove(TFieldElement& f, const TFieldElement& g, uint64_t b) {
  ct::CondCopy(ct::MaskFromBit(b), f.v, g.v, 5);
}

// Exchanges f and g when b = 1; b must be 0 or 1.
inline void FeCSwap(TFieldElement& f, TFieldElement& g, uint64_t b) {
  ct::CondSwap(ct::MaskFromBit(b), f.v, g.v, 5);
}

// 32 bytes little-endian; bit 255 is ignored. Values from p to 2^255 - 1
// are accepted and act as their residue.
void FeFromBytes(TFieldElement& h, const uint8_t s[32]);
// The canonical encoding: the residue in [0, p), little-endian, bit 255 clear.
void FeToBytes(uint8_t s[32], const TFieldElement& h);

// Bit 0 of the canonical encoding (the "sign" of x in Ed25519 encodings).
bool FeIsNegative(const TFieldElement& f);
bool FeIsNonZero(const TFieldElement& f);
// f == g as field elements, without branching on their values.
bool FeEqual(const TFieldElement& f, const TFieldElement& g);

// z^(p - 2), that is 1/z (0 for z = 0).
void FeInvert(TFieldElement& out, const TFieldElement& z);
// z^((p - 5) / 8) = z^(2^252 - 3), the core of the square root for Ed25519
// point decoding.
void FePow22523(TFieldElement& out, const TFieldElement& z);

}  // namespace orvelle::curve25519
