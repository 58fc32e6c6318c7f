#pragma once

// Internal to security/crypto: the portable AES, bit-sliced so that nothing
// indexes a table by key or data. Four blocks go through the rounds at once
// as eight 64-bit words, word i holding bit i of all 64 bytes; the S-box is
// a fixed Boolean circuit and the linear layers are shifts and masks.
//
// Also the key expansion shared by both paths: the accelerated path passes
// its SubWord made of the AES-NI instruction, the portable one the sliced
// S-box.

#include <cstddef>
#include <cstdint>

namespace orvelle::aes_detail {

// Round keys in sliced form, each replicated for the four blocks.
struct TAesSlicedKeys {
  uint64_t q[15][8];
};

// SubWord of FIPS 197 on a word held as its bytes in little-endian order.
using TSubWord = uint32_t (*)(uint32_t);

// The FIPS 197 key expansion of a 16-, 24- or 32-byte key into
// 16 (rounds + 1) bytes of encryption round keys.
void ExpandKey(const uint8_t* key, size_t keyBytes, TSubWord subWord, uint8_t* encKeys);
// The equivalent inverse cipher's decryption round keys (the layout AESDEC
// expects): the encryption keys in reverse, the inner ones through
// InvMixColumns, without tables.
void InverseRoundKeys(const uint8_t* encKeys, int rounds, uint8_t* decKeys);

// SubWord through the sliced S-box.
uint32_t SlicedSubWord(uint32_t word);

void SliceRoundKeys(const uint8_t* encKeys, int rounds, TAesSlicedKeys& out);
// ECB over whole 16-byte blocks, four at a time.
void SlicedEncryptBlocks(const TAesSlicedKeys& keys, int rounds, uint8_t* data, size_t blocks);
void SlicedDecryptBlocks(const TAesSlicedKeys& keys, int rounds, uint8_t* data, size_t blocks);

}  // namespace orvelle::aes_detail
