#pragma once

// Internal to security/crypto.
//
// GHASH with carry-less multiply. Only reached after HasPclmul() said yes;
// the functions carry their own target attributes, so the build needs no
// global instruction-set flags.

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#define ORVELLE_GHASH_CLMUL 1
#include <immintrin.h>
#endif

namespace orvelle::gcm_detail {

// H^1 .. H^8 in register order (bytes reversed), for multiplying eight
// blocks at once with one reduction, and for each power the XOR of its two
// 64-bit halves (in both halves), for Karatsuba's three-product form.
struct TGHashClmulKey {
  alignas(16) uint8_t powers[8][16];
  alignas(16) uint8_t karatsuba[8][16];
};

#ifdef ORVELLE_GHASH_CLMUL

#define ORVELLE_TARGET_CLMUL __attribute__((target("aes,pclmul,sse4.1")))

void GHashClmulInit(const uint8_t h[16], TGHashClmulKey& key);
// acc := GHASH over whole 16-byte blocks, acc in GCM byte order.
void GHashClmulBlocks(uint8_t acc[16], const uint8_t* data, size_t blocks,
                      const TGHashClmulKey& key);

// The building blocks, shared with the AES-NI GCM loop so that it can fold
// eight ciphertext blocks without leaving registers.
//
// A block loaded in reversed byte order holds the coefficient of x^i at bit
// 127 - i. The carry-less product of two such values holds x^k at bit
// 254 - k, so one shift left aligns it, and the upper half (x^128 and up)
// is folded back with x^128 = x^7 + x^2 + x + 1, which in this order is a
// right shift by 7, 2, 1 and 0.

ORVELLE_TARGET_CLMUL inline __m128i GHashByteSwap(__m128i v) {
  return _mm_shuffle_epi8(v, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

// Unreduced product accumulated into (lo, mid, hi).
ORVELLE_TARGET_CLMUL inline void GHashMulAcc(__m128i a, __m128i b, __m128i& lo, __m128i& mid,
                                             __m128i& hi) {
  lo = _mm_xor_si128(lo, _mm_clmulepi64_si128(a, b, 0x00));
  hi = _mm_xor_si128(hi, _mm_clmulepi64_si128(a, b, 0x11));
  mid = _mm_xor_si128(mid, _mm_clmulepi64_si128(a, b, 0x01));
  mid = _mm_xor_si128(mid, _mm_clmulepi64_si128(a, b, 0x10));
}

ORVELLE_TARGET_CLMUL inline __m128i GHashReduce(__m128i lo, __m128i mid, __m128i hi) {
  lo = _mm_xor_si128(lo, _mm_slli_si128(mid, 8));
  hi = _mm_xor_si128(hi, _mm_srli_si128(mid, 8));
  // 256-bit shift left by one.
  const __m128i clo = _mm_srli_epi64(lo, 63);
  const __m128i chi = _mm_srli_epi64(hi, 63);
  lo = _mm_slli_epi64(lo, 1);
  hi = _mm_slli_epi64(hi, 1);
  hi = _mm_or_si128(hi, _mm_or_si128(_mm_slli_si128(chi, 8), _mm_srli_si128(clo, 8)));
  lo = _mm_or_si128(lo, _mm_slli_si128(clo, 8));
  // lo holds x^128..x^255. First the bits that the right shifts below would
  // push out again (they land on x^128..x^134) are folded in advance.
  __m128i a = _mm_xor_si128(_mm_slli_epi64(lo, 63),
                            _mm_xor_si128(_mm_slli_epi64(lo, 62), _mm_slli_epi64(lo, 57)));
  lo = _mm_xor_si128(lo, _mm_slli_si128(a, 8));
  // Then hi ^= lo * (1 + x + x^2 + x^7), as 128-bit right shifts.
  __m128i r = _mm_xor_si128(_mm_srli_epi64(lo, 1),
                            _mm_xor_si128(_mm_srli_epi64(lo, 2), _mm_srli_epi64(lo, 7)));
  const __m128i upper = _mm_srli_si128(lo, 8);
  r = _mm_xor_si128(
      r, _mm_xor_si128(_mm_slli_epi64(upper, 63),
                       _mm_xor_si128(_mm_slli_epi64(upper, 62), _mm_slli_epi64(upper, 57))));
  return _mm_xor_si128(hi, _mm_xor_si128(lo, r));
}

ORVELLE_TARGET_CLMUL inline __m128i GHashMul(__m128i a, __m128i b) {
  __m128i lo = _mm_setzero_si128();
  __m128i mid = _mm_setzero_si128();
  __m128i hi = _mm_setzero_si128();
  GHashMulAcc(a, b, lo, mid, hi);
  return GHashReduce(lo, mid, hi);
}

// Karatsuba form of GHashMulAcc: Mid collects (a.lo ^ a.hi)(b.lo ^ b.hi);
// BK is b's halves XORed (TGHashClmulKey::karatsuba). GHashReduceKaratsuba
// turns the sums back into the plain form.
ORVELLE_TARGET_CLMUL inline void GHashMulAccKaratsuba(__m128i a, __m128i b, __m128i bk, __m128i& lo,
                                                      __m128i& mid, __m128i& hi) {
  lo = _mm_xor_si128(lo, _mm_clmulepi64_si128(a, b, 0x00));
  hi = _mm_xor_si128(hi, _mm_clmulepi64_si128(a, b, 0x11));
  const __m128i ak = _mm_xor_si128(a, _mm_shuffle_epi32(a, 0x4E));
  mid = _mm_xor_si128(mid, _mm_clmulepi64_si128(ak, bk, 0x00));
}

ORVELLE_TARGET_CLMUL inline __m128i GHashReduceKaratsuba(__m128i lo, __m128i mid, __m128i hi) {
  return GHashReduce(lo, _mm_xor_si128(mid, _mm_xor_si128(lo, hi)), hi);
}

ORVELLE_TARGET_CLMUL inline __m128i GHashPower(const TGHashClmulKey& key, int i) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(key.powers[i]));
}
ORVELLE_TARGET_CLMUL inline __m128i GHashKaratsuba(const TGHashClmulKey& key, int i) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(key.karatsuba[i]));
}

// x := (x ^ B1) * H^n ^ B2 * H^(n-1) ^ ... ^ Bn * H, blocks already in
// register order, 1 <= n <= 8.
ORVELLE_TARGET_CLMUL inline __m128i GHashFold(__m128i x, const __m128i* blocks, int n,
                                              const TGHashClmulKey& key) {
  __m128i lo = _mm_setzero_si128();
  __m128i mid = _mm_setzero_si128();
  __m128i hi = _mm_setzero_si128();
  for (int i = 0; i < n; ++i) {
    __m128i b = blocks[i];
    if (i == 0) b = _mm_xor_si128(b, x);
    GHashMulAccKaratsuba(b, GHashPower(key, n - 1 - i), GHashKaratsuba(key, n - 1 - i), lo, mid,
                         hi);
  }
  return GHashReduceKaratsuba(lo, mid, hi);
}

#endif  // ORVELLE_GHASH_CLMUL

}  // namespace orvelle::gcm_detail
