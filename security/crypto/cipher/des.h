#pragma once

#include "security/crypto/cipher/symmetric_algorithm.h"

namespace orvelle {

// DES (FIPS 46-3); the key's parity bits are ignored.
class TCipher_1DES : public TSymmetricAlgorithm {
 public:
  TCipher_1DES();
  ~TCipher_1DES() override;

  static TCipherInfo GetCipherInfo();
  static constexpr const char* kClassName = "TCipher_1DES";
  static TSymmetricAlgorithmClass Class() { return CipherClassOf<TCipher_1DES>(); }
  const char* ClassName() const override { return kClassName; }

  // Six-bit subkey groups of the 16 rounds.
  using TSubkeys = uint8_t[16][8];

 protected:
  explicit TCipher_1DES(const TCipherInfo& info);

  void EncodeBlock(uint8_t* block, size_t count) override;
  void DecodeBlock(uint8_t* block, size_t count) override;
  void SetKeyCore(std::span<const uint8_t> key, const uint8_t* iv) override;
  void WipeKeySchedule() override;

  static void MakeSubkeys(const uint8_t key[8], bool decrypt, TSubkeys& out);
  // Runs the initial permutation, one 16-round pass per schedule, and the
  // final permutation; passes chain without the permutations in between.
  static void Crypt(uint8_t block[8], const TSubkeys* const* schedules, int count);

 private:
  TSubkeys encrypt_ = {};
  TSubkeys decrypt_ = {};
};

// Triple DES, encrypt-decrypt-encrypt. A 24-byte key is K1 K2 K3; a 16-byte
// key means K3 = K1.
class TCipher_3DES : public TCipher_1DES {
 public:
  TCipher_3DES();
  ~TCipher_3DES() override;

  static TCipherInfo GetCipherInfo();
  static constexpr const char* kClassName = "TCipher_3DES";
  static TSymmetricAlgorithmClass Class() { return CipherClassOf<TCipher_3DES>(); }
  const char* ClassName() const override { return kClassName; }

 protected:
  void EncodeBlock(uint8_t* block, size_t count) override;
  void DecodeBlock(uint8_t* block, size_t count) override;
  void SetKeyCore(std::span<const uint8_t> key, const uint8_t* iv) override;
  void WipeKeySchedule() override;

 private:
  // E(K1), D(K2), E(K3) to encrypt; D(K3), E(K2), D(K1) to decrypt.
  TSubkeys schedules_[6] = {};
};

}  // namespace orvelle
