#pragma once

#include "security/crypto/aead/gcm.h"
#include "security/crypto/aead/ghash_clmul.h"
#include "security/crypto/cipher/aes_sliced.h"
#include "security/crypto/cipher/symmetric_algorithm.h"

namespace orvelle {

// AES (FIPS 197) with GCM as its authenticated mode. Uses the AES-NI and
// carry-less multiply instructions when the CPU has them (also for the key
// expansion); the portable path is bit-sliced AES and a multiplication-based
// GHASH, so neither path indexes a table by key or data. Both paths keep
// the same state, so the choice may change between calls.
class TCipher_Rijndael : public TSymmetricAlgorithm {
 public:
  TCipher_Rijndael();
  ~TCipher_Rijndael() override;

  static TCipherInfo GetCipherInfo();
  static constexpr const char* kClassName = "TCipher_Rijndael";
  static TSymmetricAlgorithmClass Class() { return CipherClassOf<TCipher_Rijndael>(); }
  const char* ClassName() const override { return kClassName; }

  int Rounds() const { return rounds_; }

  // In cmGCM: a 12-byte IV gives J0 = IV || 00000001, any other length of 1
  // to 16 bytes J0 = GHASH(IV); outside cmGCM the frame's rule.
  void SetIVCore(std::span<const uint8_t> iv) override;
  using TSymmetricAlgorithm::SetIVCore;
  // In cmGCM only the last 32 bits count (and wrap); elsewhere the frame's
  // carry through bytes 15..1.
  void IncrementCounter() override;
  // GCM: 2^32 - 2 blocks, 2^36 - 32 bytes (NIST SP 800-38D).
  uint64_t MaxAEADMessageSize() const override { return (uint64_t{1} << 36) - 32; }

 protected:
  void InitAEADKey() override;
  void BeginAEAD() override;
  void UpdateAEAD(const uint8_t* data, size_t count) override;
  void FinishAEAD(size_t count) override;
  void EncodeBlock(uint8_t* block, size_t count) override;
  void DecodeBlock(uint8_t* block, size_t count) override;
  void SetKeyCore(std::span<const uint8_t> key, const uint8_t* iv) override;
  void WipeKeySchedule() override;

  void EncodeBlocks(uint8_t* data, size_t blocks) override;
  void DecodeBlocks(uint8_t* data, size_t blocks) override;
  void CBCEncryptBlocks(uint8_t* data, size_t blocks, uint8_t* chain) override;
  void CBCDecryptBlocks(uint8_t* data, size_t blocks, uint8_t* chain) override;
  void CTRBlocks(uint8_t* data, size_t blocks) override;
  size_t AEADEncryptBlocks(uint8_t* data, size_t blocks) override;
  size_t AEADDecryptBlocks(uint8_t* data, size_t blocks) override;

 private:
  // acc := GHASH of the data, a short last block zero-padded.
  void GHashAbsorb(uint8_t acc[16], const uint8_t* data, size_t count);
  void EnsurePowers();
  const aes_detail::TAesSlicedKeys& SlicedKeys();
  // GCM over whole blocks by the block transform and GHASH of whichever
  // paths are in use.
  void GcmBlocks(uint8_t* data, size_t blocks, bool encrypt);

  // Encryption round keys, then the equivalent inverse cipher's decryption
  // round keys, each up to 15 blocks.
  alignas(16) uint8_t enc_keys_[240] = {};
  alignas(16) uint8_t dec_keys_[240] = {};
  int rounds_ = 0;
  // The encryption keys in the portable path's form, built on first use.
  bool sliced_ready_ = false;
  aes_detail::TAesSlicedKeys sliced_keys_ = {};

  bool aead_ready_ = false;
  uint8_t h_[16] = {};
  gcm_detail::TGHashKey ghash_key_ = {};
  // Built on first use by the carry-less path.
  bool powers_ready_ = false;
  gcm_detail::TGHashClmulKey ghash_powers_ = {};
  uint8_t ghash_acc_[16] = {};
  // J0 when the IV was not 12 bytes; a 12-byte IV is rebuilt from the IV
  // block so that IncrementNonce takes effect.
  bool iv_is_96_bits_ = true;
  uint8_t j0_[16] = {};
  size_t aad_length_ = 0;
};

}  // namespace orvelle
