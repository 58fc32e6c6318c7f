// SHA-256 compression on the x86 SHA extensions. Built for every x86-64
// target through per-function target attributes and called only when
// HasShaNi() answers true.

#include "security/crypto/hash/hash_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <utility>

#define ORVELLE_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace orvelle::hash_internal {

namespace {

// Four rounds of group G (0..15) with message words M[G % 4], and the
// schedule step that turns M[G % 4] into the words of group G + 4. Templates
// keep every register index a constant, also in unoptimised builds.
template <int G>
ORVELLE_SHA_TARGET inline void Rounds(__m128i& abef, __m128i& cdgh, __m128i (&m)[4]) {
  __m128i wk =
      _mm_add_epi32(m[G % 4], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha256K + 4 * G)));
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
  abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0e));
  if constexpr (G < 12) {
    __m128i t = _mm_sha256msg1_epu32(m[G % 4], m[(G + 1) % 4]);
    t = _mm_add_epi32(t, _mm_alignr_epi8(m[(G + 3) % 4], m[(G + 2) % 4], 4));
    m[G % 4] = _mm_sha256msg2_epu32(t, m[(G + 3) % 4]);
  }
}

template <int... G>
ORVELLE_SHA_TARGET inline void AllRounds(__m128i& abef, __m128i& cdgh, __m128i (&m)[4],
                                         std::integer_sequence<int, G...>) {
  (Rounds<G>(abef, cdgh, m), ...);
}

}  // namespace

ORVELLE_SHA_TARGET void Sha256CompressShaNi(uint32_t state[8], const uint8_t* blocks,
                                            size_t count) {
  const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
  __m128i abcd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i efgh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  // The instructions want the state as (A,B,E,F) and (C,D,G,H), A highest.
  abcd = _mm_shuffle_epi32(abcd, 0xb1);
  efgh = _mm_shuffle_epi32(efgh, 0x1b);
  __m128i abef = _mm_alignr_epi8(abcd, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, abcd, 0xf0);

  for (; count > 0; --count, blocks += 64) {
    const __m128i abef_in = abef;
    const __m128i cdgh_in = cdgh;
    __m128i m[4];
    for (int i = 0; i < 4; ++i) {
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)),
                              swap);
    }
    AllRounds(abef, cdgh, m, std::make_integer_sequence<int, 16>());
    abef = _mm_add_epi32(abef, abef_in);
    cdgh = _mm_add_epi32(cdgh, cdgh_in);
  }

  __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
  __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xf0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

}  // namespace orvelle::hash_internal

#else

namespace orvelle::hash_internal {
// Never selected off x86: HasShaNi() is false there.
void Sha256CompressShaNi(uint32_t state[8], const uint8_t* blocks, size_t count) {
  Sha256CompressPortable(state, blocks, count);
}
}  // namespace orvelle::hash_internal

#endif
