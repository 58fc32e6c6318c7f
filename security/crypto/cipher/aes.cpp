/*
 * AES with block, CBC, CTR and GCM operations, each choosing at run time between AES-NI and a
 * bit-sliced portable path. SetKeyCore expands the byte round keys; the sliced keys, the GHASH key
 * and its powers are derived from them on demand, each guarded by a ready flag. A GCM message
 * needs the key, then the IV, then BeginAEAD, which prepares the tag mask and hashes the
 * associated data. The text is then encrypted or decrypted and its ciphertext hashed, and
 * FinishAEAD adds the lengths and completes the tag.
 */
#include "security/crypto/cipher/aes.h"

#include <cstring>

#include "security/crypto/cipher/aes_ni.h"
#include "security/crypto/cipher/aes_sliced.h"
#include "security/crypto/cpu_features.h"

namespace orvelle {

namespace {

using cipher_detail::LoadBE32;
using cipher_detail::StoreBE32;
using cipher_detail::StoreBE64;
using cipher_detail::Wipe;

bool UseAesNi() {
#ifdef ORVELLE_AESNI
  return HasAesNi();
#else
  return false;
#endif
}

bool UseClmul() {
#ifdef ORVELLE_GHASH_CLMUL
  return HasPclmul();
#else
  return false;
#endif
}

}  // namespace

TCipherInfo TCipher_Rijndael::GetCipherInfo() {
  // The key sizes are in bits: 128 to 256 in steps of 64 allows 16-, 24- and 32-byte keys.
  return {16, 480, TKeySizes(128, 256, 64)};
}

TCipher_Rijndael::TCipher_Rijndael() : TSymmetricAlgorithm(GetCipherInfo()) {}

TCipher_Rijndael::~TCipher_Rijndael() {
  WipeKeySchedule();
}

void TCipher_Rijndael::WipeKeySchedule() {
  Wipe(enc_keys_, sizeof enc_keys_);
  Wipe(dec_keys_, sizeof dec_keys_);
  Wipe(h_, sizeof h_);
  Wipe(&sliced_keys_, sizeof sliced_keys_);
  Wipe(&ghash_key_, sizeof ghash_key_);
  Wipe(&ghash_powers_, sizeof ghash_powers_);
  Wipe(ghash_acc_, sizeof ghash_acc_);
  Wipe(j0_, sizeof j0_);
  // The flags fall together with the material they guard, so the next use derives it again instead
  // of working with zeros. SetKeyCore does not clear them itself; if they were still set, a new
  // key would run with the old sliced keys and hash key.
  aead_ready_ = false;
  sliced_ready_ = false;
  powers_ready_ = false;
  iv_is_96_bits_ = true;
}

void TCipher_Rijndael::SetKeyCore(std::span<const uint8_t> key, const uint8_t* iv) {
  CheckKeySize(key.size());
  rounds_ = int(key.size() / 4) + 6;  // 10, 12 or 14 for 16-, 24- and 32-byte keys
#ifdef ORVELLE_AESNI
  if (UseAesNi()) {
    aes_detail::AesNiExpandKey(key.data(), key.size(), rounds_, enc_keys_, dec_keys_);
    FinishKeySetup(iv);
    return;
  }
#endif
  aes_detail::ExpandKey(key.data(), key.size(), &aes_detail::SlicedSubWord, enc_keys_);
  aes_detail::InverseRoundKeys(enc_keys_, rounds_, dec_keys_);
  FinishKeySetup(iv);
}

const aes_detail::TAesSlicedKeys& TCipher_Rijndael::SlicedKeys() {
  // Sliced on first use, so a machine with AES-NI never pays for it; the
  // byte round keys stay the state both paths share.
  if (!sliced_ready_) {
    aes_detail::SliceRoundKeys(enc_keys_, rounds_, sliced_keys_);
    sliced_ready_ = true;
  }
  return sliced_keys_;
}

void TCipher_Rijndael::EncodeBlock(uint8_t* block, size_t /*count*/) {
#ifdef ORVELLE_AESNI
  if (UseAesNi()) {
    aes_detail::AesNiEncryptBlocks(enc_keys_, rounds_, block, 1);
    return;
  }
#endif
  aes_detail::SlicedEncryptBlocks(SlicedKeys(), rounds_, block, 1);
}

void TCipher_Rijndael::DecodeBlock(uint8_t* block, size_t /*count*/) {
#ifdef ORVELLE_AESNI
  if (UseAesNi()) {
    aes_detail::AesNiDecryptBlocks(dec_keys_, rounds_, block, 1);
    return;
  }
#endif
  // The portable decryption uses the same slices as encryption, made from enc_keys_; dec_keys_
  // serves the AES-NI calls.
  aes_detail::SlicedDecryptBlocks(SlicedKeys(), rounds_, block, 1);
}

void TCipher_Rijndael::EncodeBlocks(uint8_t* data, size_t blocks) {
#ifdef ORVELLE_AESNI
  if (UseAesNi()) {
    aes_detail::AesNiEncryptBlocks(enc_keys_, rounds_, data, blocks);
    return;
  }
#endif
  aes_detail::SlicedEncryptBlocks(SlicedKeys(), rounds_, data, blocks);
}

void TCipher_Rijndael::DecodeBlocks(uint8_t* data, size_t blocks) {
#ifdef ORVELLE_AESNI
  if (UseAesNi()) {
    aes_detail::AesNiDecryptBlocks(dec_keys_, rounds_, data, blocks);
    return;
  }
#endif
  aes_detail::SlicedDecryptBlocks(SlicedKeys(), rounds_, data, blocks);
}

void TCipher_Rijndael::CBCEncryptBlocks(uint8_t* data, size_t blocks, uint8_t* chain) {
#ifdef ORVELLE_AESNI
  if (UseAesNi()) {
    aes_detail::AesNiCbcEncrypt(enc_keys_, rounds_, data, blocks, chain);
    return;
  }
#endif
  TSymmetricAlgorithm::CBCEncryptBlocks(data, blocks, chain);
}

void TCipher_Rijndael::CBCDecryptBlocks(uint8_t* data, size_t blocks, uint8_t* chain) {
#ifdef ORVELLE_AESNI
  if (UseAesNi()) {
    aes_detail::AesNiCbcDecrypt(dec_keys_, rounds_, data, blocks, chain);
    return;
  }
#endif
  TSymmetricAlgorithm::CBCDecryptBlocks(data, blocks, chain);
}

void TCipher_Rijndael::CTRBlocks(uint8_t* data, size_t blocks) {
  // The counter rule stays the scalar one; the encryptions go eight at a
  // time, which both paths need to be fast.
  alignas(16) uint8_t stream[128];
  while (blocks != 0) {
    const size_t n = blocks < 8 ? blocks : 8;
    for (size_t i = 0; i < n; ++i) {
      // The counter is copied before it is stepped, so the current value encrypts the first block
      // and iv_block() is left at the next unused one. GcmBlocks does it the other way round.
      std::memcpy(stream + 16 * i, iv_block(), 16);
      IncrementCounter();
    }
    EncodeBlocks(stream, n);
    cipher_detail::XorBytes(data, stream, 16 * n);
    data += 16 * n;
    blocks -= n;
  }
  // The keystream is wiped because XORing it with the ciphertext gives back the plaintext.
  Wipe(stream, sizeof stream);
}

void TCipher_Rijndael::IncrementCounter() {
  if (Mode() != TCipherMode::cmGCM) {
    IncrementCounterBase();
    return;
  }
  uint8_t* iv = iv_block();
  // GCM steps only the last four bytes, big-endian and modulo 2^32: FFFFFFFF becomes 00000000 with
  // no carry into byte 11.
  StoreBE32(iv + 12, LoadBE32(iv + 12) + 1);
}

// The hash key is the encryption of the all-zero block, so a cipher key must be set first. The
// powers are marked stale because they are computed from h_.
void TCipher_Rijndael::InitAEADKey() {
  CheckKeySet();
  std::memset(h_, 0, sizeof h_);
  EncodeBlock(h_, 0);
  gcm_detail::GHashInit(h_, ghash_key_);
  powers_ready_ = false;
  aead_ready_ = true;
}

// Reads h_ without checking aead_ready_, so InitAEADKey must have run for the current key.
void TCipher_Rijndael::EnsurePowers() {
#ifdef ORVELLE_GHASH_CLMUL
  if (!powers_ready_) {
    gcm_detail::GHashClmulInit(h_, ghash_powers_);
    powers_ready_ = true;
  }
#endif
}

// A trailing partial block is padded with zeros: 20 bytes are hashed as one whole block and one
// with 4 data bytes and 12 zeros. Only the last call for a section may therefore have a count that
// is not a multiple of 16; 10 + 10 bytes would give two padded blocks and another hash.
void TCipher_Rijndael::GHashAbsorb(uint8_t acc[16], const uint8_t* data, size_t count) {
  const size_t blocks = count / 16;
  const size_t rest = count % 16;
  uint8_t last[16] = {};
  if (rest != 0) std::memcpy(last, data + 16 * blocks, rest);
#ifdef ORVELLE_GHASH_CLMUL
  if (UseClmul()) {
    EnsurePowers();
    gcm_detail::GHashClmulBlocks(acc, data, blocks, ghash_powers_);
    if (rest != 0) gcm_detail::GHashClmulBlocks(acc, last, 1, ghash_powers_);
    return;
  }
#endif
  gcm_detail::GHashBlocks(acc, data, blocks, ghash_key_);
  if (rest != 0) gcm_detail::GHashBlocks(acc, last, 1, ghash_key_);
}

// In GCM a 12-byte IV is used directly, followed by the 32-bit counter 1. Other lengths from 1 to
// 16 are hashed into the starting block: an 8-byte IV is absorbed as one padded block, then a
// block whose last eight bytes hold its bit length, 64. That path needs the hash key, so the
// cipher key has to be set earlier.
void TCipher_Rijndael::SetIVCore(std::span<const uint8_t> iv) {
  if (Mode() != TCipherMode::cmGCM) {
    TSymmetricAlgorithm::SetIVCore(iv);
    return;
  }
  if (iv.empty() || iv.size() > 16) RaiseInvalidIV();
  uint8_t* block = iv_block();
  if (iv.size() == 12) {
    std::memcpy(block, iv.data(), 12);
    StoreBE32(block + 12, 1);
    iv_is_96_bits_ = true;
  } else {
    if (!aead_ready_) InitAEADKey();
    uint8_t j0[16] = {};
    GHashAbsorb(j0, iv.data(), iv.size());
    uint8_t lengths[16] = {};
    StoreBE64(lengths + 8, uint64_t(iv.size()) * 8);
    GHashAbsorb(j0, lengths, 16);
    std::memcpy(j0_, j0, 16);
    std::memcpy(block, j0, 16);
    iv_is_96_bits_ = false;
  }
  TSymmetricAlgorithm::Reset();
}

void TCipher_Rijndael::BeginAEAD() {
  if (!aead_ready_) InitAEADKey();
  uint8_t* block = iv_block();
  if (iv_is_96_bits_) {
    // Resetting the counter is enough here, since IncrementCounter never changes the first 12
    // bytes. A hashed start block has no such fixed counter and is restored from j0_.
    StoreBE32(block + 12, 1);
  } else {
    std::memcpy(block, j0_, 16);
  }
  uint8_t* tag = tag_block();
  // The tag block holds the encrypted start block until FinishAEAD XORs the hash into it. It must
  // be taken now, before the data moves the counter on.
  std::memcpy(tag, block, 16);
  EncodeBlock(tag, 0);
  std::memset(ghash_acc_, 0, sizeof ghash_acc_);
  const TSecureBytes& aad = auth_data();
  aad_length_ = aad.size();
  if (!aad.empty()) GHashAbsorb(ghash_acc_, aad.data(), aad.size());
}

// The hash covers ciphertext, and the AEAD block methods already absorb what they process, so the
// same bytes must not be passed here as well.
void TCipher_Rijndael::UpdateAEAD(const uint8_t* data, size_t count) {
  GHashAbsorb(ghash_acc_, data, count);
}

// count is the length of the whole text, not of its last piece, because it goes into the length
// block that ends the hash.
void TCipher_Rijndael::FinishAEAD(size_t count) {
  // Both lengths as 64-bit bit counts, so messages past 512 MiB still get
  // the standard tag.
  uint8_t lengths[16];
  StoreBE64(lengths, uint64_t(aad_length_) * 8);
  StoreBE64(lengths + 8, uint64_t(count) * 8);
  GHashAbsorb(ghash_acc_, lengths, 16);
  cipher_detail::XorBytes(tag_block(), ghash_acc_, 16);
}

size_t TCipher_Rijndael::AEADEncryptBlocks(uint8_t* data, size_t blocks) {
#ifdef ORVELLE_AESNI
  // The combined routine needs both CPU features; with either one absent, GcmBlocks does the work
  // and the two steps choose their own path.
  if (UseAesNi() && UseClmul()) {
    EnsurePowers();
    aes_detail::AesNiGcmEncrypt(enc_keys_, rounds_, data, blocks, iv_block(), ghash_acc_,
                                ghash_powers_);
    return blocks;
  }
#endif
  GcmBlocks(data, blocks, true);
  return blocks;
}

size_t TCipher_Rijndael::AEADDecryptBlocks(uint8_t* data, size_t blocks) {
#ifdef ORVELLE_AESNI
  if (UseAesNi() && UseClmul()) {
    EnsurePowers();
    aes_detail::AesNiGcmDecrypt(enc_keys_, rounds_, data, blocks, iv_block(), ghash_acc_,
                                ghash_powers_);
    return blocks;
  }
#endif
  GcmBlocks(data, blocks, false);
  return blocks;
}

void TCipher_Rijndael::GcmBlocks(uint8_t* data, size_t blocks, bool encrypt) {
  alignas(16) uint8_t stream[128];
  while (blocks != 0) {
    const size_t n = blocks < 8 ? blocks : 8;
    // Data is changed in place and the hash needs ciphertext, so decryption absorbs it before the
    // XOR and encryption after.
    if (!encrypt) GHashAbsorb(ghash_acc_, data, 16 * n);
    for (size_t i = 0; i < n; ++i) {
      // The counter is stepped before use because the start block is already spent on the tag:
      // with a 12-byte IV, the first data block uses counter 2.
      IncrementCounter();
      std::memcpy(stream + 16 * i, iv_block(), 16);
    }
    EncodeBlocks(stream, n);
    cipher_detail::XorBytes(data, stream, 16 * n);
    if (encrypt) GHashAbsorb(ghash_acc_, data, 16 * n);
    data += 16 * n;
    blocks -= n;
  }
  Wipe(stream, sizeof stream);
}

}  // namespace orvelle
