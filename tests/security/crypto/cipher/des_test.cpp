/*
 * Checks single and triple DES against known ciphertexts, then the rules on key length, mode and
 * IV. Triple DES is also tied back to simpler cases: a two-part key must act like its written-out
 * three-part form, and three equal parts must give the single DES result. The CBC checks reuse one
 * keyed object and set the IV again before each pass, because the chaining state moves on with
 * every call.
 */
#include "security/crypto/cipher/des.h"

#include <gtest/gtest.h>

#include "security/crypto/support/cipher_test_util.h"
#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

using cipher_test::ExpectEcbKnownAnswer;
using cipher_test::Hex;
using cipher_test::ToHex;

struct DesCase {
  const char* name;
  const char* key;
  const char* plain;
  const char* cipher;
};

// Published DES vectors: the worked example of the FIPS tutorial literature,
// "Now is t", and the variable-plaintext / variable-key known answers with
// the all-parity key (the CAVP TDES KAT with K1 = K2 = K3).
const DesCase kDesCases[] = {
    {"worked example", "133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
    {"Now is t", "0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
    {"variable text bit 1", "0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
    {"variable text bit 2", "0101010101010101", "4000000000000000", "dd7f121ca5015619"},
    {"variable text bit 3", "0101010101010101", "2000000000000000", "2e8653104f3834ea"},
    {"variable text bit 64", "0101010101010101", "0000000000000001", "166b40b44aba4bd6"},
    {"variable key bit 1", "8001010101010101", "0000000000000000", "95a8d72813daa94d"},
    {"parity bits ignored", "0000000000000000", "8000000000000000", "95f8a5e5dd31d900"},
};

TEST(Des, PublishedVectors) {
  for (const auto& c : kDesCases) {
    SCOPED_TRACE(c.name);
    TCipher_1DES des;
    // The last row depends on DES ignoring the lowest bit of each key byte: keys of all 00 and all
    // 01 bytes differ just there, so it expects the same ciphertext as "variable text bit 1".
    ExpectEcbKnownAnswer(des, c.key, c.plain, c.cipher);
  }
}

// SP 800-67's example key and message ("The qufck brown fox jump").
constexpr const char* kTdesKey = "0123456789abcdef23456789abcdef01456789abcdef0123";

TEST(TripleDes, SampleKeyEcbAndCbc) {
  TCipher_3DES tdes;
  ExpectEcbKnownAnswer(tdes, kTdesKey, "5468652071756663", "a826fd8ce53b855f");

  // CBC over the SP 800-38A message (expected values from an independent
  // implementation); block by block equals one call.
  const TBytes plain = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  const char* expected = "2079c3d53aa763e193b79e2569ab5262516570481f25b50f73c0bda85c8e0da7";
  // No mode is set, so this relies on CBC being the default.
  TCipher_3DES cbc;
  cbc.SetKey(Hex(kTdesKey));
  cbc.SetIV(Hex("f69f2445df4f9b17"));
  TBytes data = plain;
  cbc.EncryptInPlace(data.data(), data.size());
  EXPECT_EQ(ToHex(data), expected);
  // Restarts the chain while the key stays. Without it the next pass would chain from the last
  // ciphertext block of the previous one.
  cbc.SetIV(Hex("f69f2445df4f9b17"));
  TBytes pieces = plain;
  // Each 8-byte call picks up the chaining block left by the call before, so four calls over the
  // 32 bytes must match the single call.
  for (size_t off = 0; off < pieces.size(); off += 8) cbc.EncryptInPlace(pieces.data() + off, 8);
  EXPECT_EQ(ToHex(pieces), expected);
  cbc.SetIV(Hex("f69f2445df4f9b17"));
  cbc.DecryptInPlace(data.data(), data.size());
  EXPECT_EQ(data, plain);
}

TEST(TripleDes, SixteenByteKeyEqualsK1K2K1) {
  TCipher_3DES a;
  TCipher_3DES b;
  a.SetMode(TCipherMode::cmECB);
  b.SetMode(TCipherMode::cmECB);
  a.SetKey(Hex("0123456789abcdef23456789abcdef01"));
  // The written-out form of the key above: its last 8 bytes, 0123456789abcdef, repeat the first 8.
  b.SetKey(Hex("0123456789abcdef23456789abcdef010123456789abcdef"));
  TBytes x = Hex("5468652071756663");
  TBytes y = x;
  a.EncryptInPlace(x.data(), 8);
  b.EncryptInPlace(y.data(), 8);
  EXPECT_EQ(ToHex(x), "c44862f70cf2fbdc");
  EXPECT_EQ(x, y);
}

// Triple DES encrypts, decrypts and encrypts again. With three equal keys the first two steps
// cancel out, leaving one DES encryption, so the expected value is that of the "worked example"
// row.
TEST(TripleDes, EqualKeysActAsSingleDes) {
  TCipher_3DES tdes;
  tdes.SetMode(TCipherMode::cmECB);
  tdes.SetKey(Hex("133457799bbcdff1133457799bbcdff1133457799bbcdff1"));
  TBytes data = Hex("0123456789abcdef");
  tdes.EncryptInPlace(data.data(), 8);
  EXPECT_EQ(ToHex(data), "85e813540f0ab405");
}

TEST(Des, KeySizeAndModeChecks) {
  // One length to try on either class, with the exact error text when it must be refused. Lengths
  // are in bytes. 20 lies between the triple DES limits of 16 and 24 but is not a whole number of
  // 8-byte keys, so it is refused too.
  struct KeyCase {
    bool triple;
    size_t length;
    const char* message;  // nullptr: accepted
  };
  const KeyCase cases[] = {
      {false, 7,
       "Length from Encryption key is invalid.\r\nKeysize for TCipher_1DES must be 8-8 bytes"},
      {false, 16,
       "Length from Encryption key is invalid.\r\nKeysize for TCipher_1DES must be 8-8 bytes"},
      {false, 8, nullptr},
      {true, 8,
       "Length from Encryption key is invalid.\r\nKeysize for TCipher_3DES must be 16-24 bytes"},
      {true, 20,
       "Length from Encryption key is invalid.\r\nKeysize for TCipher_3DES must be 16-24 bytes"},
      {true, 16, nullptr},
      {true, 24, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    // Held through the base class so that one loop can drive both ciphers; the class name in the
    // message still has to be that of the concrete one.
    std::unique_ptr<TSymmetricAlgorithm> cipher;
    if (c.triple) {
      cipher = std::make_unique<TCipher_3DES>();
    } else {
      cipher = std::make_unique<TCipher_1DES>();
    }
    if (c.message == nullptr) {
      EXPECT_NO_THROW(cipher->SetKey(TBytes(c.length, 1)));
      continue;
    }
    try {
      cipher->SetKey(TBytes(c.length, 1));
      FAIL() << "accepted";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  TCipher_3DES tdes;
  EXPECT_EQ(tdes.KeySize(), 24);
  try {
    // DES blocks are 64 bits wide, so GCM is refused when the mode is set, before any key is
    // involved.
    tdes.SetMode(TCipherMode::cmGCM);
    FAIL() << "accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "GCM supports only symmetric block ciphers whose block size is 128 bits");
  }
  // The failed SetMode must leave the earlier mode in force.
  EXPECT_EQ(tdes.Mode(), TCipherMode::cmCBC);
  // An 8-byte IV block has no bytes 8 to 11 to count in.
  try {
    tdes.IncrementNonce();
    FAIL() << "accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid Initialization Vector");
  }
}

}  // namespace
}  // namespace orvelle
