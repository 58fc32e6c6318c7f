// RSA through the key's front doors, with openssl on the other side of
// every signature and every encryption.

#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "security/crypto/hash/sha2.h"
#include "security/runtime/exceptions.h"
#include "security/support/error_codes.h"
#include "security/x509/key.h"
#include "security/x509/key_utils.h"
#include "security/x509/support/key_test_support.h"
#include "security/x509/support/x509_test_support.h"

namespace orvelle {
namespace {

using key_test::KeyFixture;
using key_test::PemFixture;
using Alg = TScAsymmetricAlgorithm;
using Code = TScErrorCode;
using H = TScHashAlgorithm;
using P = TScPaddingMode;

// Every RSA case starts from a PKCS#8 fixture loaded here, so the key it gets holds the private
// numbers and can sign and decrypt. PublicHalf derives the other side from it.
std::shared_ptr<TScKey> Load(const char* file) {
  auto key = std::make_shared<TScKey>();
  key->LoadFromBytes(PemFixture(file), TScKeyImportFormat::kfPKCS8, Alg::aaRSA, false);
  return key;
}

// Copies only the exponent and the modulus into fresh parameters. With D left unset the new key
// can verify and encrypt, but refuses Sign and Decrypt, as the Refusals case checks.
std::shared_ptr<TScKey> PublicHalf(TScKey& key) {
  TScRSAParameters all = key.GetRSAParameters();
  TScRSAParameters pub;
  pub.PubExp = all.PubExp;
  pub.PubMod = all.PubMod;
  auto out = std::make_shared<TScKey>();
  TScKeyUtils::SetRSAParameters(*out, std::move(pub));
  return out;
}

using security_test::CodeOf;
using security_test::MessageOf;

// A private folder per test program (ctest runs each case as its own
// process, several at once).
std::string Temp(const std::string& name) {
  // Made on the first call and shared by later ones, so the same name gives the same path and a
  // second Write to it replaces the earlier content.
  static x509_test::TempDir dir;
  return dir.File(name);
}

// Returns void because ASSERT_NE needs that. A failed assertion leaves only this helper, and the
// calling test runs on.
void Write(const std::string& path, const TBytes& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

TBytes Read(const std::string& path) {
  return x509_test::ReadFileBytes(path);
}

// The exit status is the whole answer, since the output is thrown away. `openssl dgst -verify`
// exits with a nonzero status when the signature does not match.
bool OpenSsl(const std::string& arguments) {
  int status = 0;
  x509_test::RunCommand("openssl " + arguments + " >/dev/null 2>&1", &status);
  return status == 0;
}

const std::string kMessage = "signed through a key";
// Must stay below kMessage: namespace-scope objects in one file are initialised in the order of
// their definitions.
const TBytes kData(kMessage.begin(), kMessage.end());

TEST(KeyRsa, Pkcs1SignaturesBothWays) {
  for (const char* bits : {"1024", "2048", "4096"}) {
    SCOPED_TRACE(bits);
    const std::string base = std::string("rsa") + bits;
    auto key = Load((base + ".pkcs8.pem").c_str());
    const TBytes ours = key->Sign(kData, H::haSHA2_256, P::pmPKCS1Signature);
    // An RSA signature is as long as the modulus, and GetKeySize counts bytes: 128, 256 and 512
    // for the three fixtures.
    EXPECT_EQ(ours.size(), static_cast<size_t>(key->GetKeySize()));
    Write(Temp("msg"), kData);
    Write(Temp("sig"), ours);
    EXPECT_TRUE(OpenSsl("dgst -sha256 -verify '" + KeyFixture(base + ".spki.pem") +
                        "' -signature '" + Temp("sig") + "' '" + Temp("msg") + "'"));

    // The way back uses SHA-384 instead of SHA-256, so the same signature also serves for the
    // wrong-digest check below.
    ASSERT_TRUE(OpenSsl("dgst -sha384 -sign '" + KeyFixture(base + ".pkcs8.pem") + "' -out '" +
                        Temp("theirs") + "' '" + Temp("msg") + "'"));
    const TBytes theirs = Read(Temp("theirs"));
    auto publicKey = PublicHalf(*key);
    EXPECT_TRUE(publicKey->VerifySign(kData, theirs, H::haSHA2_384, P::pmPKCS1Signature));
    // PKCS#1 v1.5 padding names its digest inside the signed block, so asking for SHA-256 must
    // fail even though key and data are right.
    EXPECT_FALSE(publicKey->VerifySign(kData, theirs, H::haSHA2_256, P::pmPKCS1Signature));
  }
}

TEST(KeyRsa, PssBothWaysWithPerCallParameters) {
  auto key = Load("rsa2048.pkcs8.pem");
  TScPSSParams pss;
  pss.HashAlgorithm = H::haSHA2_256;
  pss.MaskGenHashAlgorithm = H::haSHA2_256;
  // Differs from the key's own 20, as the mask hash does from its SHA-1, so a signature made with
  // the wrong set would not pass openssl's check for a 32-byte salt.
  pss.SaltLength = 32;
  const TBytes ours = key->Sign(kData, H::haSHA2_256, P::pmPSS, &pss);
  // The key's own parameters are left as they were.
  EXPECT_EQ(key->PSSParams().SaltLength, 20);
  EXPECT_EQ(key->PSSParams().MaskGenHashAlgorithm, H::haSHA1);
  Write(Temp("msg"), kData);
  Write(Temp("pss"), ours);
  // No rsa_mgf1_md is given because openssl then uses the signature digest for MGF1, here SHA-256,
  // which matches pss.
  EXPECT_TRUE(OpenSsl(
      "dgst -sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32 "
      "-verify '" +
      KeyFixture("rsa2048.spki.pem") + "' -signature '" + Temp("pss") + "' '" + Temp("msg") + "'"));

  // The MGF1 digest has to be spelled out here, or openssl would take SHA-512 for it as well.
  ASSERT_TRUE(OpenSsl(
      "dgst -sha512 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:20 "
      "-sigopt rsa_mgf1_md:sha1 -sign '" +
      KeyFixture("rsa2048.pkcs8.pem") + "' -out '" + Temp("theirs") + "' '" + Temp("msg") + "'"));
  const TBytes theirs = Read(Temp("theirs"));
  // SHA-512 with MGF1-SHA-1 and a 20-byte salt: the key's defaults but for
  // the digest.
  EXPECT_TRUE(key->VerifySign(kData, theirs, H::haSHA2_512, P::pmPSS));
  TScPSSParams other;
  // The signature carries a 20-byte salt. The expected salt length is part of the PSS check, so 32
  // is refused although data, key and digest are right.
  other.SaltLength = 32;
  EXPECT_FALSE(key->VerifySign(kData, theirs, H::haSHA2_512, P::pmPSS, &other));

  // Two threads verifying with different parameters on one key.
  const TBytes salt20 = key->Sign(kData, H::haSHA2_256, P::pmPSS);
  // One flag per thread, so neither thread writes what the other reads. Both are read only after
  // the joins.
  bool okA = true;
  bool okB = true;
  std::thread a([&] {
    for (int i = 0; i < 20; ++i)
      okA = okA && key->VerifySign(kData, ours, H::haSHA2_256, P::pmPSS, &pss);
  });
  // Passes no parameters and so relies on the key's own 20-byte salt, while the other thread asks
  // for 32. If a call stored its parameters in the key, one of the loops could fail.
  std::thread b([&] {
    for (int i = 0; i < 20; ++i)
      okB = okB && key->VerifySign(kData, salt20, H::haSHA2_256, P::pmPSS);
  });
  a.join();
  b.join();
  EXPECT_TRUE(okA);
  EXPECT_TRUE(okB);
}

TEST(KeyRsa, EncryptionBothWays) {
  auto key = Load("rsa2048.pkcs8.pem");
  // These 18 bytes fit both paddings under a 256-byte modulus: PKCS#1 v1.5 leaves room for 245 and
  // OAEP with SHA-1 for 214.
  const TBytes secret = {0x03, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  struct Case {
    P padding;
    const char* options;
  };
  // The OAEP row names no digest or label, so openssl falls back to SHA-1 and an empty label. The
  // row passes only if the key's defaults are the same.
  const Case cases[] = {
      {P::pmPKCS1Encryption, "-pkeyopt rsa_padding_mode:pkcs1"},
      {P::pmOAEP, "-pkeyopt rsa_padding_mode:oaep"},
  };
  // Both paddings are random, so two ciphertexts of one secret differ and cannot be compared. Each
  // side decrypts what the other encrypted instead.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // Ours to openssl.
    Write(Temp("ct"), PublicHalf(*key)->Encrypt(secret, c.padding));
    ASSERT_TRUE(OpenSsl("pkeyutl -decrypt -inkey '" + KeyFixture("rsa2048.pkcs8.pem") + "' " +
                        c.options + " -in '" + Temp("ct") + "' -out '" + Temp("pt") + "'"));
    EXPECT_EQ(Read(Temp("pt")), secret);
    // openssl's to ours.
    Write(Temp("pt"), secret);
    ASSERT_TRUE(OpenSsl("pkeyutl -encrypt -pubin -inkey '" + KeyFixture("rsa2048.spki.pem") + "' " +
                        c.options + " -in '" + Temp("pt") + "' -out '" + Temp("ct") + "'"));
    const TSecureBytes plain = key->Decrypt(Read(Temp("ct")), c.padding);
    EXPECT_EQ(TBytes(plain.begin(), plain.end()), secret);
  }
  // pmNone: the block itself.
  TBytes block(256, 0);
  // As a number the block is 42, below the modulus as raw RSA requires. Decrypt must give back all
  // 256 bytes, with the 255 leading zeros kept.
  block[255] = 42;
  const TSecureBytes raw = key->Decrypt(key->Encrypt(block, P::pmNone), P::pmNone);
  EXPECT_EQ(TBytes(raw.begin(), raw.end()), block);
}

TEST(KeyRsa, SignatureValuesAndLengths) {
  auto key = Load("rsa1024.pkcs8.pem");
  const TBytes hash = THash_SHA2_256().ComputeHash(kData);
  TBytes signature = key->SignHash(hash, H::haSHA2_256, P::pmPKCS1Signature);
  // Re-sign until the signature starts with a zero byte, to try a shorter
  // form; PKCS#1 v1.5 is deterministic, so vary the hash.
  TBytes shortHash = hash;
  // A signature starts with a zero byte at least once in 256 tries on average, so 4000 tries miss
  // with a chance below one in a million. The counter goes into two hash bytes: i = 300 gives 0x2C
  // and 0x01. If the first signature already fits, the loop is skipped and shortHash still equals
  // the signed hash.
  for (int i = 0; i < 4000 && signature[0] != 0; ++i) {
    shortHash[0] = static_cast<uint8_t>(i);
    shortHash[1] = static_cast<uint8_t>(i >> 8);
    signature = key->SignHash(shortHash, H::haSHA2_256, P::pmPKCS1Signature);
  }
  // Dropping the first byte below keeps the value only if that byte is zero, so the test stops
  // here otherwise.
  ASSERT_EQ(signature[0], 0);
  const TBytes shorter(signature.begin() + 1, signature.end());
  EXPECT_TRUE(key->VerifyHashSign(shortHash, shorter, H::haSHA2_256, P::pmPKCS1Signature));
  TBytes longer = signature;
  // The value is unchanged, but 129 bytes are more than the 128-byte modulus, and that alone must
  // cause the refusal.
  longer.insert(longer.begin(), 0);
  EXPECT_FALSE(key->VerifyHashSign(shortHash, longer, H::haSHA2_256, P::pmPKCS1Signature));
  // s + n is the same value modulo n, and refused.
  const TScRSAParameters n = key->GetRSAParameters();
  // Raising s + n to the public exponent gives the same block as s. As s has a zero top byte, the
  // sum still fits in 128 bytes unless n starts with 0xFF, so a length check alone would not catch
  // it.
  const TBytes plusN = TBigInteger::CreateFromBytes(signature).Add(*n.PubMod).GetBytes();
  EXPECT_FALSE(key->VerifyHashSign(shortHash, plusN, H::haSHA2_256, P::pmPKCS1Signature));

  // haNone signs the bytes as the hash.
  const TBytes pair(36, 0x24);
  EXPECT_TRUE(key->VerifyHashSign(pair, key->SignHash(pair, H::haNone, P::pmPKCS1Signature),
                                  H::haNone, P::pmPKCS1Signature));
}

TEST(KeyRsa, Refusals) {
  auto key = Load("rsa1024.pkcs8.pem");
  auto publicKey = PublicHalf(*key);
  TScKey ec;
  ec.GenerateEC(TScECName::secp256r1);
  auto dsa = std::make_shared<TScKey>();
  dsa->LoadFromBytes(PemFixture("dsa1024.pkcs8.pem"), TScKeyImportFormat::kfPKCS8, Alg::aaDSA,
                     false);
  struct Case {
    const char* name;
    // The lambdas capture the keys by reference and run only inside CodeOf, so the keys must
    // outlive the table.
    std::function<void()> action;
    Code code;
  };
  // Several rows fix the order of checks. The EC row also has a padding unfit for encryption, yet
  // the key type is reported. The row with no padding passes a signature of the right 128 bytes,
  // so only the padding can be at fault. In the last row a zero block encrypts to zero and
  // decrypts to zero, which lacks the 00 02 start of PKCS#1 encryption.
  const Case cases[] = {
      {"encrypt with PSS", [&] { key->Encrypt({1}, P::pmPSS); }, Code::seImproperPaddingMode},
      {"EC before padding", [&] { ec.Encrypt({1}, P::pmPSS); }, Code::seECCannotEncrypt},
      {"DSA decrypt", [&] { dsa->Decrypt({1}, P::pmPKCS1Encryption); }, Code::seDSACannotEncrypt},
      {"sign with a public key", [&] { publicKey->Sign({1}, H::haSHA1, P::pmPKCS1Signature); },
       Code::seCannotSignData},
      {"decrypt with a public key",
       [&] { publicKey->Decrypt(TBytes(128, 1), P::pmPKCS1Encryption); },
       Code::seCannotDecryptData},
      {"decrypt of the wrong length", [&] { key->Decrypt(TBytes(127, 1), P::pmPKCS1Encryption); },
       Code::seErrorEncryptingData},
      {"sign with an encryption padding",
       [&] { key->SignHash(TBytes(20, 1), H::haSHA1, P::pmOAEP); }, Code::seImproperPaddingMode},
      {"verify with no padding",
       [&] { key->VerifyHashSign(TBytes(20, 1), TBytes(128, 1), H::haSHA1, P::pmNone); },
       Code::seImproperPaddingMode},
      {"not ready", [&] { TScKey().VerifyHashSign({}, {}, H::haSHA1, P::pmPSS); },
       Code::seObjNotReady},
      {"a block that is no PKCS#1 encryption",
       [&] { key->Decrypt(key->Encrypt(TBytes(128, 0), P::pmNone), P::pmPKCS1Encryption); },
       Code::seIPCorruptData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CodeOf(c.action), c.code);
  }
  // Pins the text as well as the code: the general message followed by the cause. 127 bytes is one
  // short of this key's 128.
  EXPECT_EQ(MessageOf([&] { key->Decrypt(TBytes(127, 1), P::pmPKCS1Encryption); }),
            "An error occurred when encrypting data: Invalid message length");
}

// The blinding pair changes with every private operation and is drawn
// afresh now and then; every signature along the way is right.
TEST(KeyRsa, ManySignaturesWithOneKey) {
  auto key = Load("rsa1024.pkcs8.pem");
  auto publicKey = PublicHalf(*key);
  TBytes hash(32, 0);
  for (int i = 0; i < 70; ++i) {
    // Gives 70 different hashes, 0 to 69 in the first byte, so no signature repeats an earlier
    // one.
    hash[0] = static_cast<uint8_t>(i);
    const TBytes signature = key->SignHash(hash, H::haSHA2_256, P::pmPKCS1Signature);
    ASSERT_TRUE(publicKey->VerifyHashSign(hash, signature, H::haSHA2_256, P::pmPKCS1Signature));
  }
}

// A private exponent that does not belong to the modulus makes signatures
// that do not verify; they are never handed out.
TEST(KeyRsa, BrokenSignatureIsNotHandedOut) {
  auto key = Load("rsa1024.pkcs8.pem");
  TScRSAParameters numbers = key->GetRSAParameters();
  TScRSAParameters broken;
  broken.PubMod = numbers.PubMod;
  broken.PubExp = numbers.PubExp;
  // D is odd, and adding 2 keeps it so. The exponents no longer cancel: raising the result to e
  // leaves the block multiplied by its own 2e-th power. D is also the only private number copied,
  // so no other value from the fixture can yield a right signature.
  broken.D = numbers.D->AddInt64(2);
  TScKey bad;
  TScKeyUtils::SetRSAParameters(bad, std::move(broken));
  EXPECT_EQ(MessageOf([&] { bad.Sign(kData, H::haSHA1, P::pmPKCS1Signature); }),
            "An error occurred when signing data: %s");
}

}  // namespace
}  // namespace orvelle
