/*
 * Checks RC2 against known ciphertexts, its key length limits, and how the effective key length
 * behaves when an object is keyed again. That length is taken from the first key and then stays,
 * so the vector test uses a new object for each row.
 */
#include "security/crypto/cipher/rc2.h"

#include <gtest/gtest.h>

#include "security/crypto/support/cipher_test_util.h"
#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

using cipher_test::ExpectEcbKnownAnswer;
using cipher_test::Hex;
using cipher_test::ToHex;

// The RFC 2268 section 5 vectors whose effective key length is 8 times the
// key length, the only ones a first key can reach.
struct Rc2Case {
  const char* key;
  const char* plain;
  const char* cipher;
};
const Rc2Case kRc2Cases[] = {
    {"ffffffffffffffff", "ffffffffffffffff", "278b27e42e2f0d49"},
    {"3000000000000000", "1000000000000001", "30649edf9be7d2c2"},
    {"88bca90e90875a7f0f79c384627bafb2", "0000000000000000", "2269552ab0f85ca6"},
};

TEST(Rc2, Rfc2268Vectors) {
  for (const auto& c : kRc2Cases) {
    SCOPED_TRACE(c.key);
    TCipher_RC2 rc2;
    ExpectEcbKnownAnswer(rc2, c.key, c.plain, c.cipher);
    // The effective length follows the key just set: 8 bytes give 64 bits, 16 bytes give 128.
    EXPECT_EQ(rc2.EffectiveKeyBits(), int(Hex(c.key).size() * 8));
  }
}

TEST(Rc2, EffectiveLengthStaysFromTheFirstKey) {
  TCipher_RC2 rc2;
  rc2.SetMode(TCipherMode::cmECB);
  rc2.SetKey(Hex("88bca90e90875a7f0f79c384627bafb2"));
  // The second key has 8 bytes, but the effective length stays at the 128 bits of the first
  // instead of dropping to 64.
  rc2.SetKey(Hex("ffffffffffffffff"));
  EXPECT_EQ(rc2.EffectiveKeyBits(), 128);
  TBytes data = Hex("ffffffffffffffff");
  rc2.EncryptInPlace(data.data(), 8);
  // This is the known answer for the same key and text at 64 effective bits, so a match would mean
  // the length had been reset. Decrypting below shows that the cipher still inverts itself.
  EXPECT_NE(ToHex(data), "278b27e42e2f0d49");
  rc2.DecryptInPlace(data.data(), 8);
  EXPECT_EQ(ToHex(data), "ffffffffffffffff");
}

TEST(Rc2, KeySizes) {
  TCipher_RC2 rc2;
  EXPECT_EQ(rc2.KeySize(), 128);
  EXPECT_NO_THROW(rc2.SetKey(TBytes(1, 1)));
  EXPECT_NO_THROW(rc2.SetKey(TBytes(128, 1)));
  try {
    rc2.SetKey(TBytes(129, 1));
    FAIL() << "accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "Length from Encryption key is invalid.\r\nKeysize for TCipher_RC2 must be 1-128 "
              "bytes");
  }
}

}  // namespace
}  // namespace orvelle
