/*
 * Computes GHASH with carry-less multiply: the key setup tabulates H^1 to H^8, and the block loop
 * uses that table to absorb up to eight blocks per reduction.
 */
#include "security/crypto/aead/ghash_clmul.h"

#ifdef ORVELLE_GHASH_CLMUL

namespace orvelle::gcm_detail {

ORVELLE_TARGET_CLMUL void GHashClmulInit(const uint8_t h[16], TGHashClmulKey& key) {
  const __m128i h1 = GHashByteSwap(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)));
  __m128i power = h1;
  for (int i = 0; i < 8; ++i) {
    // Entry i holds H^(i + 1), so GHashFold finds H^n at index n - 1.
    _mm_store_si128(reinterpret_cast<__m128i*>(key.powers[i]), power);
    _mm_store_si128(reinterpret_cast<__m128i*>(key.karatsuba[i]),
                    _mm_xor_si128(power, _mm_shuffle_epi32(power, 0x4E)));
    power = GHashMul(power, h1);
  }
}

ORVELLE_TARGET_CLMUL void GHashClmulBlocks(uint8_t acc[16], const uint8_t* data, size_t blocks,
                                           const TGHashClmulKey& key) {
  __m128i x = GHashByteSwap(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc)));
  __m128i buf[8];
  while (blocks != 0) {
    // The last round takes what is left: 19 blocks go as 8, 8 and 3. Zero blocks leave acc
    // unchanged.
    const int n = blocks >= 8 ? 8 : int(blocks);
    for (int i = 0; i < n; ++i) {
      buf[i] = GHashByteSwap(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)));
    }
    x = GHashFold(x, buf, n, key);
    data += 16 * n;
    blocks -= n;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(acc), GHashByteSwap(x));
}

}  // namespace orvelle::gcm_detail

#endif  // ORVELLE_GHASH_CLMUL
