#pragma once

#include "security/crypto/cipher/symmetric_algorithm.h"

namespace orvelle {

// RC4. Reports a block size of 1 (so it needs no IV) and works through the
// frame in steps of 32 bytes; cmECB is the mode in which the frame's steps
// amount to the plain keystream XOR. The keystream runs on across calls
// until Reset or a new key.
class TCipher_RC4 : public TSymmetricAlgorithm {
 public:
  TCipher_RC4();
  ~TCipher_RC4() override;

  static TCipherInfo GetCipherInfo();
  static constexpr const char* kClassName = "TCipher_RC4";
  static TSymmetricAlgorithmClass Class() { return CipherClassOf<TCipher_RC4>(); }
  const char* ClassName() const override { return kClassName; }
  int GetBlockSize() const override { return 1; }

  // Restarts the keystream from the state right after the key schedule.
  void Reset() override;

 protected:
  // XORs the next count keystream bytes (32 when count is 0).
  void EncodeBlock(uint8_t* block, size_t count) override;
  void DecodeBlock(uint8_t* block, size_t count) override;
  void SetKeyCore(std::span<const uint8_t> key, const uint8_t* iv) override;
  void WipeKeySchedule() override;

 private:
  uint8_t state_[256] = {};
  uint8_t initial_state_[256] = {};
  uint8_t i_ = 0;
  uint8_t j_ = 0;
  uint8_t initial_i_ = 0;
  uint8_t initial_j_ = 0;
};

}  // namespace orvelle
