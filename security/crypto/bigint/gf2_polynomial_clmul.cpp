// Carry-less 64x64-bit products for the GF(2) polynomial arithmetic (and
// the portable GHASH): a constant-time portable method and the PCLMULQDQ
// instruction, chosen at run time.

#include <atomic>

#include "security/crypto/bigint/big_integer_limbs.h"
#include "security/crypto/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <wmmintrin.h>
#define ORVELLE_HAVE_CLMUL_INTRINSIC 1
#endif

namespace orvelle::bigint {

namespace {

// The low 64 bits of the carry-less product, with integer multiplications:
// each operand is split into four parts whose set bits lie four apart, so
// in the product of two parts every coefficient is a count of at most 15
// terms (up to bit 59; higher counts only carry past bit 63) that cannot
// reach the next coefficient of its class, and the count's low bit is the
// XOR of the terms. No table is indexed by the operands, so the time does
// not depend on them (integer multiplication takes fixed time).
inline Limb ClmulLow(Limb x, Limb y) {
  constexpr Limb m0 = 0x1111111111111111ull;
  constexpr Limb m1 = m0 << 1;
  constexpr Limb m2 = m0 << 2;
  constexpr Limb m3 = m0 << 3;
  const Limb x0 = x & m0, x1 = x & m1, x2 = x & m2, x3 = x & m3;
  const Limb y0 = y & m0, y1 = y & m1, y2 = y & m2, y3 = y & m3;
  const Limb z0 = (x0 * y0) ^ (x1 * y3) ^ (x2 * y2) ^ (x3 * y1);
  const Limb z1 = (x0 * y1) ^ (x1 * y0) ^ (x2 * y3) ^ (x3 * y2);
  const Limb z2 = (x0 * y2) ^ (x1 * y1) ^ (x2 * y0) ^ (x3 * y3);
  const Limb z3 = (x0 * y3) ^ (x1 * y2) ^ (x2 * y1) ^ (x3 * y0);
  return (z0 & m0) | (z1 & m1) | (z2 & m2) | (z3 & m3);
}

inline Limb ReverseBits(Limb v) {
  v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
  v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
  v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
  return __builtin_bswap64(v);
}

}  // namespace

void ClmulPortable(Limb a, Limb b, Limb& hi, Limb& lo) {
  lo = ClmulLow(a, b);
  // Reversing both operands reverses the 127-bit product, so the low half
  // of that product, reversed back, is bits 63..126 of this one.
  hi = ReverseBits(ClmulLow(ReverseBits(a), ReverseBits(b))) >> 1;
}

#ifdef ORVELLE_HAVE_CLMUL_INTRINSIC
__attribute__((target("pclmul,sse2"))) void ClmulHardware(Limb a, Limb b, Limb& hi, Limb& lo) {
  __m128i x = _mm_set_epi64x(0, static_cast<long long>(a));
  __m128i y = _mm_set_epi64x(0, static_cast<long long>(b));
  __m128i p = _mm_clmulepi64_si128(x, y, 0x00);
  lo = static_cast<Limb>(_mm_cvtsi128_si64(p));
  hi = static_cast<Limb>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(p, p)));
}

bool ClmulHardwareAvailable() {
  return HasPclmul();
}
#else
void ClmulHardware(Limb a, Limb b, Limb& hi, Limb& lo) {
  ClmulPortable(a, b, hi, lo);
}
bool ClmulHardwareAvailable() {
  return false;
}
#endif

namespace {
std::atomic<bool> g_force_portable{false};
}  // namespace

bool ForcePortableClmul(bool portable) {
  return g_force_portable.exchange(portable);
}

bool PortableClmulForced() {
  return g_force_portable.load(std::memory_order_relaxed);
}

}  // namespace orvelle::bigint
