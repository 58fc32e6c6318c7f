#pragma once

#include "security/crypto/cipher/symmetric_algorithm.h"
#include "security/crypto/mac/poly1305.h"

namespace orvelle {

// ChaCha20 with Poly1305 (RFC 8439, as TLS uses it, RFC 7905). The IV
// block is the whole 64-byte ChaCha20 state: four constant words, the key,
// the block counter (word 12) and the 12-byte nonce. Its authenticated mode
// is cmGCM, as for AES.
class TCipher_Chacha20Poly1305 : public TSymmetricAlgorithm {
 public:
  TCipher_Chacha20Poly1305();
  ~TCipher_Chacha20Poly1305() override;

  static TCipherInfo GetCipherInfo();
  static constexpr const char* kClassName = "TCipher_Chacha20Poly1305";
  static TSymmetricAlgorithmClass Class() { return CipherClassOf<TCipher_Chacha20Poly1305>(); }
  const char* ClassName() const override { return kClassName; }

  // At least 12 bytes: the block counter := 0, the nonce := the first 12.
  void SetIVCore(std::span<const uint8_t> iv) override;
  using TSymmetricAlgorithm::SetIVCore;
  // The 32-bit block counter (word 12) + 1.
  void IncrementCounter() override;
  // 2^32 - 1 blocks after the one that keys Poly1305: 2^38 - 64 bytes
  // (RFC 8439 section 2.8).
  uint64_t MaxAEADMessageSize() const override { return (uint64_t{1} << 38) - 64; }

 protected:
  void BeginAEAD() override;
  void UpdateAEAD(const uint8_t* data, size_t count) override;
  void FinishAEAD(size_t count) override;
  void EncodeBlock(uint8_t* block, size_t count) override;
  void DecodeBlock(uint8_t* block, size_t count) override;
  void SetKeyCore(std::span<const uint8_t> key, const uint8_t* iv) override;
  void WipeKeySchedule() override;
  size_t AEADEncryptBlocks(uint8_t* data, size_t blocks) override;
  size_t AEADDecryptBlocks(uint8_t* data, size_t blocks) override;

 private:
  void Keystream(uint8_t out[64]);
  // Whole 64-byte blocks of the authenticated mode: counter, keystream XOR
  // and Poly1305 over the ciphertext.
  void StreamBlocks(uint8_t* data, size_t blocks, bool encrypt);

  chacha_detail::TPoly1305 poly_;
  size_t aad_length_ = 0;
};

}  // namespace orvelle
