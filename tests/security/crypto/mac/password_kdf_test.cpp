/*
 * Runs two password-based key derivations, PBKDF2 and the PKCS#12 one, over tables of known
 * answers, then checks how they treat arguments at the edge. Each table row holds the inputs and
 * the expected key as hex; a loop feeds the row to the function and compares the result after
 * turning it into hex too. The rows are chosen around the digest and block sizes of their hash,
 * because that is where keys are cut short or joined from several digests. The last test covers
 * what no vector can show: refused iteration counts, a null hash class and a key of zero length.
 */
#include "security/crypto/mac/password_kdf.h"

#include <gtest/gtest.h>

#include <string_view>

#include "security/crypto/hash/sha1.h"
#include "security/crypto/hash/sha2.h"
#include "security/crypto/support/cipher_test_util.h"
#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

using cipher_test::Hex;
using cipher_test::ToHex;

// Copies the key into a plain TBytes for ToHex, so a mismatch shows as two readable strings. The
// expected keys must be written in the same lowercase form, since the comparison is on text.
std::string KeyHex(const TSecureBytes& b) {
  return ToHex(TBytes(b.begin(), b.end()));
}

// A literal passed here ends at its first zero octet, because string_view measures a char pointer
// that way. The password and salt with zero octets inside are therefore given through Hex instead.
TBytes TextOctets(std::string_view text) {
  return TBytes(text.begin(), text.end());
}

// The hash is held as a function and called only in the test body, so building this
// namespace-scope table does not run it. The key is hex, two digits for each octet of length.
struct Pbkdf2Case {
  const char* name;
  THashAlgorithmClass (*prf)();
  TBytes password;
  TBytes salt;
  int64_t iterations;
  size_t length;
  const char* key;
};

// RFC 6070 (HMAC-SHA-1), RFC 7914 section 11 (HMAC-SHA-256), and an empty
// salt and an empty password as `openssl kdf ... PBKDF2` derives them.
const Pbkdf2Case kPbkdf2Cases[] = {
    {"RFC 6070 1", THash_SHA1::Class, TextOctets("password"), TextOctets("salt"), 1, 20,
     "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
    {"RFC 6070 2", THash_SHA1::Class, TextOctets("password"), TextOctets("salt"), 2, 20,
     "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
    {"RFC 6070 3", THash_SHA1::Class, TextOctets("password"), TextOctets("salt"), 4096, 20,
     "4b007901b765489abead49d926f721d065a429c1"},
    {"RFC 6070 5", THash_SHA1::Class, TextOctets("passwordPASSWORDpassword"),
     TextOctets("saltSALTsaltSALTsaltSALTsaltSALTsalt"), 4096, 25,
     "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
    {"RFC 6070 6", THash_SHA1::Class, Hex("7061737300776f7264"), Hex("7361006c74"), 4096, 16,
     "56fa6aa75548099dcc37d7f03425e0c3"},
    {"RFC 7914 1", THash_SHA2_256::Class, TextOctets("passwd"), TextOctets("salt"), 1, 64,
     "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77e"
     "f317c71b845b1e30bd509112041d3a19783"},
    {"RFC 7914 2", THash_SHA2_256::Class, TextOctets("Password"), TextOctets("NaCl"), 80000, 64,
     "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b"
     "3176a272bdebba1d078478f62b397f33c8d"},
    {"empty salt",
     THash_SHA2_512::Class,
     TextOctets("password"),
     {},
     3,
     48,
     "efe6b8d91d21fdd3359c12fc240a6076d7605ed1ba48bc105f70863f77fa156930708cbb21b653e0986b999a60bf1"
     "c"
     "3e"},
    {"empty password",
     THash_SHA2_384::Class,
     {},
     TextOctets("salt"),
     5,
     40,
     "c19906342f39d624d79d4e8d80ca07dc759d03be86a6fe59d437c279ef1fcecb326d26933b860dd6"},
};

// The lengths exercise both ways of fitting a key to the digest. With SHA-1, 25 octets take one
// whole 20-octet block and 5 octets of a second, while 16 octets are a cut first block. With
// SHA-256, 64 octets are exactly two blocks.
TEST(Pbkdf2, PublishedAndOpenSslVectors) {
  for (const auto& c : kPbkdf2Cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeyHex(Pbkdf2(c.prf(), c.password, c.salt, c.iterations, c.length)), c.key);
  }
}

// "secret" as the file's BMPString, with its two zero octets.
const char kSecretBmp[] = "0073006500630072006500740000";
// Same form as kSecretBmp: two octets per character, high octet first, closed by two zero octets.
const char kLongBmp[] =
    "006100200066006100690072006c00790020006c006f006e0067002000700061007300730077006f0072006400200"
    "06f006600200066006f007200740079002000630068006100720061006300740065007200730000";

// Password and salt are hex that the test decodes. The password is passed on as the exact octets
// to hash, terminator included, so the caller does the BMPString conversion. The "empty password"
// row passes the two zero octets alone and expects another key than the "no password" row,
// although salt, iterations and purpose are the same.
struct PKCS12Case {
  const char* name;
  THashAlgorithmClass (*hash)();
  const char* password;
  const char* salt;
  int64_t iterations;
  TPKCS12KeyPurpose purpose;
  size_t length;
  const char* key;
};

// As `openssl kdf ... PKCS12KDF` derives them: the three purposes, a 128-octet
// block (SHA-512), a password and a salt longer than a block, output longer
// than a digest (so I is stepped), the empty password and no password.
const PKCS12Case kPKCS12Cases[] = {
    {"3DES key", THash_SHA1::Class, kSecretBmp, "0102030405060708", 2048, TPKCS12KeyPurpose::kpKey,
     24, "46b7220edfa6b4bcfe35292f7f4888c97ff731e06932a6a2"},
    {"3DES IV", THash_SHA1::Class, kSecretBmp, "0102030405060708", 2048, TPKCS12KeyPurpose::kpIV, 8,
     "38f3a9b371c53b70"},
    {"SHA-1 MAC", THash_SHA1::Class, kSecretBmp, "0102030405060708", 2048, TPKCS12KeyPurpose::kpMAC,
     20, "70e5ae6ce6b079c69e3bcf267fb13ebabdcfdac9"},
    {"SHA-256 MAC", THash_SHA2_256::Class, kSecretBmp, "0102030405060708", 1,
     TPKCS12KeyPurpose::kpMAC, 32,
     "fe5b6acfa2cf33773d5a0b95a18b28b6d5162a8239bf1636c02d4a791d34ef4b"},
    {"SHA-512 long password", THash_SHA2_512::Class, kLongBmp,
     "000102030405060708090a0b0c0d0e0f10111213", 3, TPKCS12KeyPurpose::kpMAC, 64,
     "37bd27f60b68a0ea7a68b5759e0de56e8937b0b46059d371fd5152df265e9f44059135d9330aca68ef4502cf8313"
     "5bfea7191327b69a81ac058805c40280e4f8"},
    {"empty password", THash_SHA1::Class, "0000", "a1832b0f7879287e", 7, TPKCS12KeyPurpose::kpKey,
     40, "8e3a18e7ab7f572b59481379c91b28619fdd8f660d8687dcac764daddc61530797f46a89f013b2e6"},
    {"no password", THash_SHA1::Class, "", "a1832b0f7879287e", 7, TPKCS12KeyPurpose::kpKey, 40,
     "643ef743c8b39ba89f1a3b579607749efed902620ec68f964a159c1cab402c5f19957b469f0ffa8f"},
    {"long salt", THash_SHA2_256::Class, kSecretBmp,
     "6465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f808182838485868788898a8b8c8d8e8f9091"
     "92939495969798999a9b9c9d9e9fa0a1832b0f7879287ea9",
     2, TPKCS12KeyPurpose::kpKey, 48,
     "3b082f464a2d30edcd80f47cfdfd0dbba706b9138e448a3f77a44ef81e5a6bdde2fc0088cb936cfb3083d5ce67b8b"
     "9c9"},
};

TEST(PKCS12DeriveKey, OpenSslVectors) {
  for (const auto& c : kPKCS12Cases) {
    SCOPED_TRACE(c.name);
    // The purpose takes part in the derivation: the first three rows share password, salt and
    // iterations but expect unrelated keys. A length of 24 with SHA-1 needs a second digest, of
    // which 4 octets are used.
    EXPECT_EQ(KeyHex(PKCS12DeriveKey(c.hash(), Hex(c.password), Hex(c.salt), c.iterations,
                                     c.purpose, c.length)),
              c.key);
  }
}

TEST(PasswordKdf, RefusesNoIterationsAndNoHash) {
  const TBytes salt = TextOctets("salt");
  // The count is signed, so a negative value arrives as such and has to be refused just like zero.
  for (int64_t iterations : {int64_t{0}, int64_t{-1}}) {
    EXPECT_THROW(Pbkdf2(THash_SHA1::Class(), salt, salt, iterations, 20), EScError);
    EXPECT_THROW(
        PKCS12DeriveKey(THash_SHA1::Class(), salt, salt, iterations, TPKCS12KeyPurpose::kpKey, 20),
        EScError);
  }
  // The other arguments are valid here, so the null hash class is the only thing that can cause
  // the exception.
  EXPECT_THROW(Pbkdf2(nullptr, salt, salt, 1, 20), EScError);
  EXPECT_THROW(PKCS12DeriveKey(nullptr, salt, salt, 1, TPKCS12KeyPurpose::kpKey, 20), EScError);
  // A length of zero is a valid request and yields an empty key, not an exception.
  EXPECT_TRUE(Pbkdf2(THash_SHA1::Class(), salt, salt, 1, 0).empty());
}

}  // namespace
}  // namespace orvelle
