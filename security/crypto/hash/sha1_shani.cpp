// SHA-1 compression on the x86 SHA extensions. Built for every x86-64 target
// through per-function target attributes and called only when HasShaNi()
// answers true.

#include "security/crypto/hash/hash_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <utility>

#define ORVELLE_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace orvelle::hash_internal {

namespace {

// Four rounds of group G (0..19) with message words M[G % 4]; E carries the
// E input of this group (already added to the words for group 0), PREV the
// ABCD value before the previous group's rounds.
template <int G>
ORVELLE_SHA_TARGET inline void Rounds(__m128i& abcd, __m128i& e, __m128i& prev, __m128i (&m)[4]) {
  if constexpr (G > 0) e = _mm_sha1nexte_epu32(prev, m[G % 4]);
  prev = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, e, G / 5);
  if constexpr (G < 16) {
    // Words of group G + 4 from groups G .. G + 3.
    __m128i t = _mm_xor_si128(_mm_sha1msg1_epu32(m[G % 4], m[(G + 1) % 4]), m[(G + 2) % 4]);
    m[G % 4] = _mm_sha1msg2_epu32(t, m[(G + 3) % 4]);
  }
}

template <int... G>
ORVELLE_SHA_TARGET inline void AllRounds(__m128i& abcd, __m128i& e, __m128i& prev, __m128i (&m)[4],
                                         std::integer_sequence<int, G...>) {
  (Rounds<G>(abcd, e, prev, m), ...);
}

}  // namespace

ORVELLE_SHA_TARGET void Sha1CompressShaNi(uint32_t state[5], const uint8_t* blocks, size_t count) {
  // Whole-register byte reversal: big-endian words, first word highest.
  const __m128i reverse = _mm_set_epi64x(0x0001020304050607ll, 0x08090a0b0c0d0e0fll);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1b);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);

  for (; count > 0; --count, blocks += 64) {
    const __m128i abcd_in = abcd;
    const __m128i e_in = e0;
    __m128i m[4];
    for (int i = 0; i < 4; ++i) {
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)),
                              reverse);
    }
    __m128i e = _mm_add_epi32(e0, m[0]);
    __m128i prev = abcd;
    AllRounds(abcd, e, prev, m, std::make_integer_sequence<int, 20>());
    e0 = _mm_sha1nexte_epu32(prev, e_in);
    abcd = _mm_add_epi32(abcd, abcd_in);
  }

  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1b));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

}  // namespace orvelle::hash_internal

#else

namespace orvelle::hash_internal {
// Never selected off x86: HasShaNi() is false there.
void Sha1CompressShaNi(uint32_t state[5], const uint8_t* blocks, size_t count) {
  Sha1CompressPortable(state, blocks, count);
}
}  // namespace orvelle::hash_internal

#endif
