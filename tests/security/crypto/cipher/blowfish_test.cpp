/*
 * Checks the two Blowfish classes against known ciphertexts, key length limits and one complete
 * bcrypt hash. A single vector table serves both classes: the little-endian one gets its input
 * with the bytes of each half reversed, and its output is reversed back before the comparison. The
 * bcrypt test uses the same swap around the cipher, and two text helpers to turn the salt into
 * bytes and the result into bcrypt's alphabet.
 */
#include "security/crypto/cipher/blowfish.h"

#include <gtest/gtest.h>

#include <string>

#include "security/crypto/support/cipher_test_util.h"
#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

using cipher_test::ExpectEcbKnownAnswer;
using cipher_test::Hex;
using cipher_test::ToHex;

// From the published Blowfish ECB test set.
struct BlowfishCase {
  const char* key;
  const char* plain;
  const char* cipher;
};
const BlowfishCase kBlowfishCases[] = {
    {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
    {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
    {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
    {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
    {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
    {"f0e1d2c3b4a59687", "fedcba9876543210", "e87a244e2cc85e82"},
    {"f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344556677", "fedcba9876543210", "05044b62fa52d080"},
};

// Reverses the bytes inside each 4-byte word, so 0123456789abcdef becomes 67452301efcdab89.
// Applying it twice restores the input. The size must be a multiple of 4, because block[i + 3] is
// read without a check.
TBytes SwapHalves(TBytes block) {
  for (size_t i = 0; i < block.size(); i += 4) {
    std::swap(block[i], block[i + 3]);
    std::swap(block[i + 1], block[i + 2]);
  }
  return block;
}

TEST(Blowfish, PublishedVectorsAndTheLittleEndianTwin) {
  for (const auto& c : kBlowfishCases) {
    SCOPED_TRACE(c.key);
    TCipher_Blowfish bf;
    ExpectEcbKnownAnswer(bf, c.key, c.plain, c.cipher);

    // Same key, halves read and written little-endian.
    TCipher_BlowfishLE le;
    le.SetMode(TCipherMode::cmECB);
    le.SetKey(Hex(c.key));
    TBytes swapped = SwapHalves(Hex(c.plain));
    le.EncryptInPlace(swapped.data(), 8);
    EXPECT_EQ(ToHex(SwapHalves(swapped)), c.cipher);
  }
}

TEST(Blowfish, KeySizes) {
  TCipher_Blowfish bf;
  EXPECT_EQ(bf.KeySize(), 56);
  EXPECT_NO_THROW(bf.SetKey(TBytes(4, 1)));
  EXPECT_NO_THROW(bf.SetKey(TBytes(57 - 1, 1)));
  // 13 is not a multiple of 4: key lengths move in single bytes, not in words.
  EXPECT_NO_THROW(bf.SetKey(TBytes(13, 1)));
  try {
    bf.SetKey(TBytes(3, 1));
    FAIL() << "accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "Length from Encryption key is invalid.\r\nKeysize for TCipher_Blowfish must be "
              "4-56 bytes");
  }
  EXPECT_THROW(bf.SetKey(TBytes(57, 1)), Exception);
}

// bcrypt's alphabet and bit order.
constexpr const char* kBcryptAlphabet =
    "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Each character adds 6 bits at the low end of acc, and a byte leaves as soon as 8 are waiting;
// the cast drops older bits above it. "CCCC" (C is index 4) gives 10 41 04. A 22-character salt
// holds 132 bits, so the last 4 are left over after 16 bytes.
TBytes BcryptDecode(const std::string& text, size_t bytes) {
  TBytes out;
  unsigned acc = 0;
  int bits = 0;
  for (char c : text) {
    acc = (acc << 6) | unsigned(std::string(kBcryptAlphabet).find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(uint8_t(acc >> bits));
      if (out.size() == bytes) break;
    }
  }
  return out;
}

std::string BcryptEncode(const TBytes& data) {
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  for (uint8_t b : data) {
    acc = (acc << 8) | b;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kBcryptAlphabet[(acc >> bits) & 63];
    }
  }
  // Leftover bits are padded with zeros on the right and no '=' follows: 23 bytes are 184 bits,
  // giving 30 full characters and a 31st from the last 4 bits.
  if (bits > 0) out += kBcryptAlphabet[(acc << (6 - bits)) & 63];
  return out;
}

// The salted expansion drives a whole bcrypt hash of the published
// "$2a$05$CCCCCCCCCCCCCCCCCCCCC." / "U*U" case.
TEST(BlowfishLE, ExpandKeyWithSaltComputesBcrypt) {
  const TBytes salt = BcryptDecode("CCCCCCCCCCCCCCCCCCCCC.", 16);
  ASSERT_EQ(salt.size(), 16u);
  // The closing zero byte is part of the key in this bcrypt variant; without it the hash would
  // differ.
  const TBytes key = {'U', '*', 'U', 0};
  const TBytes zero_salt(16, 0);
  TCipher_BlowfishLE bf;
  bf.SetMode(TCipherMode::cmECB);
  bf.ExpandKeyWithSalt(key, salt);
  EXPECT_TRUE(bf.KeySetFlag());
  // Cost 5 means 2^5 = 32 rounds, each expanding with the password first and the salt second.
  // Every expansion builds on the state left by the one before, so the order matters.
  for (int i = 0; i < (1 << 5); ++i) {
    bf.ExpandKeyWithSalt(key, zero_salt);
    bf.ExpandKeyWithSalt(salt, zero_salt);
  }
  const std::string magic = "OrpheanBeholderScryDoubt";
  // bcrypt works on big-endian words: swap into the LE class and back.
  TBytes text = SwapHalves(TBytes(magic.begin(), magic.end()));
  // ECB encrypts the three 8-byte blocks of the 24-byte text independently, with nothing chained
  // from one pass to the next.
  for (int i = 0; i < 64; ++i) bf.EncryptInPlace(text.data(), text.size());
  text = SwapHalves(text);
  // bcrypt leaves out the last of the 24 bytes.
  text.resize(23);
  EXPECT_EQ(BcryptEncode(text), "E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW");
}

TEST(BlowfishLE, SaltMustBeWholeWords) {
  TCipher_BlowfishLE bf;
  for (size_t len : {size_t(0), size_t(3), size_t(17)}) {
    SCOPED_TRACE(len);
    try {
      bf.ExpandKeyWithSalt(TBytes(8, 1), TBytes(len, 2));
      FAIL() << "accepted";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Invalid Initialization Vector");
    }
  }
  // A refused salt must not leave the object looking keyed.
  EXPECT_FALSE(bf.KeySetFlag());
}

}  // namespace
}  // namespace orvelle
