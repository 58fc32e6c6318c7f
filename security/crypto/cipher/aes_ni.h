#pragma once

// Internal to security/crypto.
//
// AES with the AES-NI round instructions. Reached only after HasAesNi()
// (and HasPclmul() for GCM) said yes. The round keys are the ones the
// portable code uses: FIPS 197 encryption keys and the equivalent inverse
// cipher's decryption keys, as bytes, 16-byte aligned.

#include <cstddef>
#include <cstdint>

#include "security/crypto/aead/ghash_clmul.h"

namespace orvelle::aes_detail {

#ifdef ORVELLE_GHASH_CLMUL
#define ORVELLE_AESNI 1

// The key expansion with AESKEYGENASSIST for SubWord, and the decryption
// keys with AESIMC.
void AesNiExpandKey(const uint8_t* key, size_t keyBytes, int rounds, uint8_t* encKeys,
                    uint8_t* decKeys);

void AesNiEncryptBlocks(const uint8_t* enc_keys, int rounds, uint8_t* data, size_t blocks);
void AesNiDecryptBlocks(const uint8_t* dec_keys, int rounds, uint8_t* data, size_t blocks);
// chain: the previous ciphertext block on entry, the last one on return.
void AesNiCbcEncrypt(const uint8_t* enc_keys, int rounds, uint8_t* data, size_t blocks,
                     uint8_t chain[16]);
void AesNiCbcDecrypt(const uint8_t* dec_keys, int rounds, uint8_t* data, size_t blocks,
                     uint8_t chain[16]);
// GCM over whole blocks: for each block the counter's last 32 bits are
// incremented (wrapping), the block is XORed with its encryption, and the
// ciphertext is folded into acc (GCM byte order).
void AesNiGcmEncrypt(const uint8_t* enc_keys, int rounds, uint8_t* data, size_t blocks,
                     uint8_t counter[16], uint8_t acc[16], const gcm_detail::TGHashClmulKey& key);
void AesNiGcmDecrypt(const uint8_t* enc_keys, int rounds, uint8_t* data, size_t blocks,
                     uint8_t counter[16], uint8_t acc[16], const gcm_detail::TGHashClmulKey& key);
#endif

}  // namespace orvelle::aes_detail
