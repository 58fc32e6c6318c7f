#pragma once

#include "security/crypto/cipher/symmetric_algorithm.h"

namespace orvelle {

// RC2 (RFC 2268). The effective key length in bits is taken from the first
// key (8 x its length) and kept for later keys.
class TCipher_RC2 : public TSymmetricAlgorithm {
 public:
  TCipher_RC2();
  ~TCipher_RC2() override;

  static TCipherInfo GetCipherInfo();
  static constexpr const char* kClassName = "TCipher_RC2";
  static TSymmetricAlgorithmClass Class() { return CipherClassOf<TCipher_RC2>(); }
  const char* ClassName() const override { return kClassName; }

  int EffectiveKeyBits() const { return effective_bits_; }

 protected:
  void EncodeBlock(uint8_t* block, size_t count) override;
  void DecodeBlock(uint8_t* block, size_t count) override;
  void SetKeyCore(std::span<const uint8_t> key, const uint8_t* iv) override;
  void WipeKeySchedule() override;

 private:
  uint16_t k_[64] = {};
  int effective_bits_ = 0;
};

}  // namespace orvelle
