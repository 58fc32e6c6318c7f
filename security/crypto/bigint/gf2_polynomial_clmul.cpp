// Carry-less 64x64-bit products for the GF(2) polynomial arithmetic: a
// portable table method and the PCLMULQDQ instruction, chosen once at run
// time.

#include <atomic>

#include "security/crypto/bigint/big_integer_limbs.h"

#if defined(__x86_64__) || defined(__i386__)
#include <wmmintrin.h>
#define ORVELLE_HAVE_CLMUL_INTRINSIC 1
#endif

namespace orvelle::bigint {

void ClmulPortable(Limb a, Limb b, Limb& hi, Limb& lo) {
  // Multiples of b by every 4-bit polynomial, truncated to 64 bits; the bits
  // the truncation loses (from b's top three bits) are restored at the end.
  Limb table[16];
  table[0] = 0;
  table[1] = b;
  for (int i = 2; i < 16; i += 2) {
    table[i] = table[i / 2] << 1;
    table[i + 1] = table[i] ^ b;
  }
  Limb l = table[a & 15];
  Limb h = 0;
  for (int s = 4; s < 64; s += 4) {
    Limb t = table[(a >> s) & 15];
    l ^= t << s;
    h ^= t >> (64 - s);
  }
  // b's bit 64 - j times a's bit p lands at 64 + p - j; the table kept it
  // only where p mod 4 < j.
  static constexpr Limb kMasks[4] = {0, 0xEEEEEEEEEEEEEEEEull, 0xCCCCCCCCCCCCCCCCull,
                                     0x8888888888888888ull};
  for (int j = 1; j < 4; ++j) {
    Limb take = 0 - ((b >> (64 - j)) & 1);
    h ^= ((a & kMasks[j]) >> j) & take;
  }
  hi = h;
  lo = l;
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
  static const bool available = __builtin_cpu_supports("pclmul") != 0;
  return available;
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
