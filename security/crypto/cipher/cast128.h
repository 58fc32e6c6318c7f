#pragma once

#include <cstdint>

#include "security/crypto/cipher/symmetric_algorithm.h"

namespace orvelle {

// CAST-128 (RFC 2144): 64-bit blocks as two big-endian halves, keys of 5 to
// 16 bytes (zero-padded to 16); keys of 10 bytes or less run 12 rounds,
// longer ones 16.
class TCipher_Cast128 : public TSymmetricAlgorithm {
 public:
  TCipher_Cast128();
  ~TCipher_Cast128() override;

  static constexpr const char* kClassName = "TCipher_Cast128";
  static TSymmetricAlgorithmClass Class() { return CipherClassOf<TCipher_Cast128>(); }
  const char* ClassName() const override { return kClassName; }
  static TCipherInfo GetCipherInfo();

  // 12 or 16 once a key is set.
  int Rounds() const { return rounds_; }

 protected:
  void EncodeBlock(uint8_t* block, size_t count) override;
  void DecodeBlock(uint8_t* block, size_t count) override;
  void SetKeyCore(std::span<const uint8_t> key, const uint8_t* iv) override;
  void WipeKeySchedule() override;

 private:
  // The masking subkeys Km1..Km16 and the rotation subkeys Kr1..Kr16 (5 bits).
  uint32_t masking_[16] = {};
  uint32_t rotation_[16] = {};
  uint8_t rounds_ = 16;
};

}  // namespace orvelle
