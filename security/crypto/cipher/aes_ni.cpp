/*
 * Runs AES over whole 16-byte blocks in place with the CPU's round instructions, in plain block,
 * CBC and GCM form, and expands the key into both schedules. Block, CBC-decrypt and GCM routines
 * work in groups of eight and then finish the remainder; CBC encryption goes one block at a time.
 * No state is kept here: the chain, counter and hash accumulator are loaded from the caller's
 * buffers on entry and stored back on return, so a long message can be split over several calls.
 * AesNiExpandKey must have filled a schedule, or an equal one must come from elsewhere, before the
 * other routines use it.
 */
#include "security/crypto/cipher/aes_ni.h"

#include "security/crypto/cipher/aes_sliced.h"

#ifdef ORVELLE_AESNI

namespace orvelle::aes_detail {

namespace {

using gcm_detail::GHashByteSwap;
using gcm_detail::GHashFold;
using gcm_detail::GHashKaratsuba;
using gcm_detail::GHashMulAccKaratsuba;
using gcm_detail::GHashPower;
using gcm_detail::GHashReduceKaratsuba;

// Unaligned load, so data, chain, counter and acc may sit at any address.
ORVELLE_TARGET_CLMUL inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

ORVELLE_TARGET_CLMUL inline void Store(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Aligned load: a schedule that is not on a 16-byte boundary faults here. Valid r runs from 0 to
// the round count, in either schedule.
ORVELLE_TARGET_CLMUL inline __m128i Key(const uint8_t* keys, int r) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(keys + 16 * r));
}

ORVELLE_TARGET_CLMUL inline __m128i EncryptOne(__m128i b, const uint8_t* keys, int rounds) {
  b = _mm_xor_si128(b, Key(keys, 0));
  for (int r = 1; r < rounds; ++r) b = _mm_aesenc_si128(b, Key(keys, r));
  return _mm_aesenclast_si128(b, Key(keys, rounds));
}

// Walks the schedule upwards just as EncryptOne does, because the decryption keys are stored in
// order of use. AESDEC applies InvMixColumns before it adds the key, so the middle keys must
// already have gone through InvMixColumns; encryption keys in reverse order would give wrong
// plaintext.
ORVELLE_TARGET_CLMUL inline __m128i DecryptOne(__m128i b, const uint8_t* keys, int rounds) {
  b = _mm_xor_si128(b, Key(keys, 0));
  for (int r = 1; r < rounds; ++r) b = _mm_aesdec_si128(b, Key(keys, r));
  return _mm_aesdeclast_si128(b, Key(keys, rounds));
}

// Eight independent blocks in flight hide the latency of the round
// instruction.
ORVELLE_TARGET_CLMUL inline void Encrypt8(__m128i b[8], const uint8_t* keys, int rounds) {
  const __m128i k0 = Key(keys, 0);
  for (int i = 0; i < 8; ++i) b[i] = _mm_xor_si128(b[i], k0);
  for (int r = 1; r < rounds; ++r) {
    const __m128i k = Key(keys, r);
    for (int i = 0; i < 8; ++i) b[i] = _mm_aesenc_si128(b[i], k);
  }
  const __m128i kl = Key(keys, rounds);
  for (int i = 0; i < 8; ++i) b[i] = _mm_aesenclast_si128(b[i], kl);
}

ORVELLE_TARGET_CLMUL inline void Decrypt8(__m128i b[8], const uint8_t* keys, int rounds) {
  const __m128i k0 = Key(keys, 0);
  for (int i = 0; i < 8; ++i) b[i] = _mm_xor_si128(b[i], k0);
  for (int r = 1; r < rounds; ++r) {
    const __m128i k = Key(keys, r);
    for (int i = 0; i < 8; ++i) b[i] = _mm_aesdec_si128(b[i], k);
  }
  const __m128i kl = Key(keys, rounds);
  for (int i = 0; i < 8; ++i) b[i] = _mm_aesdeclast_si128(b[i], kl);
}

// Eight AES encryptions with the GHASH of eight earlier blocks woven into
// the rounds: the round instructions and the carry-less multiplies run on
// different units, so each hides the other's latency. Returns
// (x ^ G1) * H^8 ^ G2 * H^7 ^ ... ^ G8 * H.
ORVELLE_TARGET_CLMUL inline __m128i Encrypt8Ghash8(__m128i b[8], const uint8_t* keys, int rounds,
                                                   __m128i x, const __m128i g[8],
                                                   const gcm_detail::TGHashClmulKey& key) {
  // The eight products are summed unreduced in three parts, so a single reduction at the end
  // serves them all.
  __m128i lo = _mm_setzero_si128();
  __m128i mid = _mm_setzero_si128();
  __m128i hi = _mm_setzero_si128();
  const __m128i k0 = Key(keys, 0);
  for (int i = 0; i < 8; ++i) b[i] = _mm_xor_si128(b[i], k0);
  // AES-128 has 9 full rounds, so the eight products fit in any key size.
  for (int r = 1; r < rounds; ++r) {
    const __m128i k = Key(keys, r);
    for (int i = 0; i < 8; ++i) b[i] = _mm_aesenc_si128(b[i], k);
    if (r <= 8) {
      const int j = r - 1;
      // The running hash joins the first block only, which then takes the highest power. Index 7 -
      // j holds H^(8 - j): j = 0 multiplies by H^8, j = 7 by H.
      const __m128i gj = j == 0 ? _mm_xor_si128(g[0], x) : g[j];
      GHashMulAccKaratsuba(gj, GHashPower(key, 7 - j), GHashKaratsuba(key, 7 - j), lo, mid, hi);
    }
  }
  const __m128i kl = Key(keys, rounds);
  for (int i = 0; i < 8; ++i) b[i] = _mm_aesenclast_si128(b[i], kl);
  return GHashReduceKaratsuba(lo, mid, hi);
}

// Counter blocks with the last 32 bits (big-endian) set to value + 1 .. + 8.
ORVELLE_TARGET_CLMUL inline void Counters8(__m128i base, uint32_t value, __m128i out[8]) {
  for (int i = 0; i < 8; ++i) {
    // Only dword 3 of base is replaced, and the byte swap puts the number in big-endian order in
    // memory. The unsigned sum wraps without carrying into the other 12 bytes: value 0xFFFFFFFE
    // yields 0xFFFFFFFF, then 0, then 1.
    out[i] = _mm_insert_epi32(base, int(__builtin_bswap32(value + uint32_t(i) + 1)), 3);
  }
}

// SubWord of the word in dword 1 comes back in dword 0.
ORVELLE_TARGET_CLMUL uint32_t SubWord(uint32_t word) {
  // AESKEYGENASSIST returns dword 1 substituted but not rotated in dword 0. ExpandKey does the
  // rotation and the round constant itself, hence the zero immediate.
  const __m128i x = _mm_set_epi32(0, 0, static_cast<int>(word), 0);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_aeskeygenassist_si128(x, 0)));
}

}  // namespace

ORVELLE_TARGET_CLMUL void AesNiExpandKey(const uint8_t* key, size_t keyBytes, int rounds,
                                         uint8_t* encKeys, uint8_t* decKeys) {
  ExpandKey(key, keyBytes, &SubWord, encKeys);
  // The decryption schedule is the encryption one reversed, with InvMixColumns on all but the two
  // end keys. With 10 rounds, key 0 is encryption key 10, key 1 is the transformed key 9 and key
  // 10 is key 0. encKeys is still being read while decKeys is written, so the two must not
  // overlap.
  Store(decKeys, Key(encKeys, rounds));
  for (int r = 1; r < rounds; ++r) {
    Store(decKeys + 16 * r, _mm_aesimc_si128(Key(encKeys, rounds - r)));
  }
  Store(decKeys + 16 * rounds, Key(encKeys, 0));
}

ORVELLE_TARGET_CLMUL void AesNiEncryptBlocks(const uint8_t* enc_keys, int rounds, uint8_t* data,
                                             size_t blocks) {
  __m128i b[8];
  // 19 blocks run as two groups of eight and three single blocks.
  for (; blocks >= 8; blocks -= 8, data += 128) {
    for (int i = 0; i < 8; ++i) b[i] = Load(data + 16 * i);
    Encrypt8(b, enc_keys, rounds);
    for (int i = 0; i < 8; ++i) Store(data + 16 * i, b[i]);
  }
  for (; blocks != 0; --blocks, data += 16) Store(data, EncryptOne(Load(data), enc_keys, rounds));
}

ORVELLE_TARGET_CLMUL void AesNiDecryptBlocks(const uint8_t* dec_keys, int rounds, uint8_t* data,
                                             size_t blocks) {
  __m128i b[8];
  for (; blocks >= 8; blocks -= 8, data += 128) {
    for (int i = 0; i < 8; ++i) b[i] = Load(data + 16 * i);
    Decrypt8(b, dec_keys, rounds);
    for (int i = 0; i < 8; ++i) Store(data + 16 * i, b[i]);
  }
  for (; blocks != 0; --blocks, data += 16) Store(data, DecryptOne(Load(data), dec_keys, rounds));
}

ORVELLE_TARGET_CLMUL void AesNiCbcEncrypt(const uint8_t* enc_keys, int rounds, uint8_t* data,
                                          size_t blocks, uint8_t chain[16]) {
  __m128i p = Load(chain);
  // Each block's input needs the previous ciphertext, so the blocks cannot be encrypted side by
  // side. With zero blocks the chain is stored back unchanged.
  for (; blocks != 0; --blocks, data += 16) {
    p = EncryptOne(_mm_xor_si128(Load(data), p), enc_keys, rounds);
    Store(data, p);
  }
  Store(chain, p);
}

ORVELLE_TARGET_CLMUL void AesNiCbcDecrypt(const uint8_t* dec_keys, int rounds, uint8_t* data,
                                          size_t blocks, uint8_t chain[16]) {
  __m128i p = Load(chain);
  __m128i c[8];
  __m128i b[8];
  for (; blocks >= 8; blocks -= 8, data += 128) {
    // The ciphertext is kept in c because the stores below overwrite it in data, while each
    // following block still needs it for its XOR.
    for (int i = 0; i < 8; ++i) b[i] = c[i] = Load(data + 16 * i);
    Decrypt8(b, dec_keys, rounds);
    Store(data, _mm_xor_si128(b[0], p));
    for (int i = 1; i < 8; ++i) Store(data + 16 * i, _mm_xor_si128(b[i], c[i - 1]));
    p = c[7];
  }
  for (; blocks != 0; --blocks, data += 16) {
    // Saved before the store, since x becomes the chain for the next block.
    const __m128i x = Load(data);
    Store(data, _mm_xor_si128(DecryptOne(x, dec_keys, rounds), p));
    p = x;
  }
  Store(chain, p);
}

ORVELLE_TARGET_CLMUL void AesNiGcmEncrypt(const uint8_t* enc_keys, int rounds, uint8_t* data,
                                          size_t blocks, uint8_t counter[16], uint8_t acc[16],
                                          const gcm_detail::TGHashClmulKey& key) {
  // base stays fixed throughout; value alone tracks the counter and holds the last one used, so
  // the first block is encrypted under value + 1.
  const __m128i base = Load(counter);
  uint32_t value = __builtin_bswap32(uint32_t(_mm_extract_epi32(base, 3)));
  __m128i x = GHashByteSwap(Load(acc));
  __m128i b[8];
  // Ciphertext of the previous group of eight, hashed while the next group
  // is encrypted.
  __m128i pending[8];
  bool havePending = false;
  while (blocks >= 8) {
    Counters8(base, value, b);
    if (havePending) {
      // Consumes pending before the loop below refills it with this group's ciphertext.
      x = Encrypt8Ghash8(b, enc_keys, rounds, x, pending, key);
    } else {
      Encrypt8(b, enc_keys, rounds);
    }
    for (int i = 0; i < 8; ++i) {
      const __m128i c = _mm_xor_si128(Load(data + 16 * i), b[i]);
      Store(data + 16 * i, c);
      pending[i] = GHashByteSwap(c);
    }
    havePending = true;
    value += 8;
    data += 128;
    blocks -= 8;
  }
  // The last full group has not been hashed yet, and GHASH depends on order, so it must go in
  // before the tail. For 20 blocks, group one is hashed during group two, group two here, and the
  // last four blocks below.
  if (havePending) x = GHashFold(x, pending, 8, key);
  if (blocks != 0) {
    const int n = int(blocks);
    // Makes eight counter blocks though only the first n are encrypted; value advances by n, so
    // the unused ones are not skipped.
    Counters8(base, value, b);
    for (int i = 0; i < n; ++i) b[i] = EncryptOne(b[i], enc_keys, rounds);
    for (int i = 0; i < n; ++i) {
      const __m128i c = _mm_xor_si128(Load(data + 16 * i), b[i]);
      Store(data + 16 * i, c);
      b[i] = GHashByteSwap(c);
    }
    x = GHashFold(x, b, n, key);
    value += uint32_t(n);
  }
  // Stores the last counter used, so a following call continues with the next one.
  Store(counter, _mm_insert_epi32(base, int(__builtin_bswap32(value)), 3));
  Store(acc, GHashByteSwap(x));
}

// Takes the encryption keys, because counter mode produces the same keystream in both directions.
ORVELLE_TARGET_CLMUL void AesNiGcmDecrypt(const uint8_t* enc_keys, int rounds, uint8_t* data,
                                          size_t blocks, uint8_t counter[16], uint8_t acc[16],
                                          const gcm_detail::TGHashClmulKey& key) {
  const __m128i base = Load(counter);
  uint32_t value = __builtin_bswap32(uint32_t(_mm_extract_epi32(base, 3)));
  __m128i x = GHashByteSwap(Load(acc));
  __m128i b[8];
  __m128i c[8];
  while (blocks != 0) {
    const int n = blocks >= 8 ? 8 : int(blocks);
    // The hash covers ciphertext, so it is read before the plaintext replaces it in data.
    for (int i = 0; i < n; ++i) c[i] = GHashByteSwap(Load(data + 16 * i));
    Counters8(base, value, b);
    if (n == 8) {
      // The ciphertext is known up front, so its hash weaves into the
      // rounds that make the keystream.
      x = Encrypt8Ghash8(b, enc_keys, rounds, x, c, key);
    } else {
      x = GHashFold(x, c, n, key);
      for (int i = 0; i < n; ++i) b[i] = EncryptOne(b[i], enc_keys, rounds);
    }
    for (int i = 0; i < n; ++i) {
      // Loads the ciphertext again because c holds it byte-reversed for GHASH.
      Store(data + 16 * i, _mm_xor_si128(Load(data + 16 * i), b[i]));
    }
    value += uint32_t(n);
    data += 16 * n;
    blocks -= size_t(n);
  }
  Store(counter, _mm_insert_epi32(base, int(__builtin_bswap32(value)), 3));
  Store(acc, GHashByteSwap(x));
}

}  // namespace orvelle::aes_detail

#endif  // ORVELLE_AESNI
