#pragma once

#include "security/crypto/cipher/symmetric_algorithm.h"

namespace orvelle {

namespace blowfish_detail {

// The P-array and S-boxes of one key.
struct TBlowfishState {
  uint32_t p[18];
  uint32_t s[4][256];

  void LoadInitial();
  // P XORed with the key taken cyclically as big-endian words.
  void MixKey(std::span<const uint8_t> key);
  // P, then the S-boxes, refilled from chained encryptions of a block that
  // starts at zero; with salt words XORed in before each encryption when
  // given (the bcrypt expansion).
  void Refill(const uint32_t* salt, size_t salt_words);
  void Encrypt(uint32_t& l, uint32_t& r) const;
  void Decrypt(uint32_t& l, uint32_t& r) const;

  // The round function.
  uint32_t F(uint32_t x) const {
    return ((s[0][x >> 24] + s[1][(x >> 16) & 0xFF]) ^ s[2][(x >> 8) & 0xFF]) + s[3][x & 0xFF];
  }
};

// The cipher frame of both byte orders: key setup and block transforms on one
// key's state; LittleEndian picks how a block's two halves are read and
// written.
template <bool LittleEndian>
class TBlowfishCipher : public TSymmetricAlgorithm {
 public:
  ~TBlowfishCipher() override;

  static TCipherInfo GetCipherInfo();

 protected:
  TBlowfishCipher();

  void EncodeBlock(uint8_t* block, size_t count) override;
  void DecodeBlock(uint8_t* block, size_t count) override;
  void SetKeyCore(std::span<const uint8_t> key, const uint8_t* iv) override;
  void WipeKeySchedule() override;

  TBlowfishState state_ = {};
};

extern template class TBlowfishCipher<false>;
extern template class TBlowfishCipher<true>;

}  // namespace blowfish_detail

// Blowfish, 16 rounds, blocks as two big-endian halves.
class TCipher_Blowfish : public blowfish_detail::TBlowfishCipher<false> {
 public:
  TCipher_Blowfish() = default;

  static constexpr const char* kClassName = "TCipher_Blowfish";
  static TSymmetricAlgorithmClass Class() { return CipherClassOf<TCipher_Blowfish>(); }
  const char* ClassName() const override { return kClassName; }
};

// The same cipher with the block's halves read and written little-endian,
// plus the salted key expansion of bcrypt.
class TCipher_BlowfishLE : public blowfish_detail::TBlowfishCipher<true> {
 public:
  TCipher_BlowfishLE() = default;

  static constexpr const char* kClassName = "TCipher_BlowfishLE";
  static TSymmetricAlgorithmClass Class() { return CipherClassOf<TCipher_BlowfishLE>(); }
  const char* ClassName() const override { return kClassName; }

  // Without a key so far, starts from the initial tables and finishes the
  // key setup afterwards; with one, expands the current tables further. A
  // salt that is empty or not a whole number of 32-bit words raises
  // "Invalid Initialization Vector".
  void ExpandKeyWithSalt(std::span<const uint8_t> key, const TBytes& salt);
};

}  // namespace orvelle
