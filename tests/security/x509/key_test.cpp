// The key object: queries, life cycle, equality, and DSA, ECDSA and EdDSA
// through keys (against openssl as the other side).

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "security/crypto/curve25519/curve25519.h"
#include "security/crypto/ec/ecdsa_signature.h"
#include "security/crypto/hash/sha2.h"
#include "security/crypto/random/random.h"
#include "security/runtime/base64.h"
#include "security/runtime/exceptions.h"
#include "security/support/error_codes.h"
#include "security/x509/key.h"
#include "security/x509/key_utils.h"
#include "security/x509/stores/storage.h"
#include "security/x509/stores/storage_lists.h"
#include "security/x509/support/key_test_support.h"
#include "security/x509/support/x509_test_support.h"

namespace orvelle {
namespace {

using key_test::KeyFixture;
using key_test::PemFixture;
using Alg = TScAsymmetricAlgorithm;
using Code = TScErrorCode;

std::shared_ptr<TScKey> Private(const char* file) {
  auto key = std::make_shared<TScKey>();
  key->LoadFromBytes(PemFixture(file), TScKeyImportFormat::kfPKCS8, Alg::aaRSA, false);
  return key;
}

using security_test::CodeOf;

TBytes Sha256(const std::string& text) {
  return THash_SHA2_256().ComputeHash(text.data(), text.size());
}

TBytes FromHex(const std::string& hex) {
  TBytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string TempFile(const std::string& name, const TBytes& content) {
  static x509_test::TempDir dir;
  const std::string path = dir.File(name);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!content.empty()) std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
  return path;
}

TEST(Key, FreshKey) {
  TScKey key;
  EXPECT_EQ(key.GetAlgorithm(), Alg::aaRSA);
  EXPECT_FALSE(key.Ready());
  EXPECT_EQ(key.GetBitCount(), 0);
  EXPECT_EQ(key.GetKeySize(), 0);
  EXPECT_FALSE(key.GetIsPrivate());
  EXPECT_EQ(CodeOf([&] { key.CheckReady(); }), Code::seObjNotReady);
}

TEST(Key, EqualityAndAssignment) {
  auto full = Private("rsa1024.pkcs8.pem");
  TScRSAParameters numbers = full->GetRSAParameters();
  TScRSAParameters publicNumbers;
  publicNumbers.PubExp = numbers.PubExp;
  publicNumbers.PubMod = numbers.PubMod;
  TScKey publicKey;
  TScKeyUtils::SetRSAParameters(publicKey, publicNumbers);
  EXPECT_TRUE(publicKey.Ready());
  EXPECT_FALSE(publicKey.GetIsPrivate());
  // One private and one public key with the same public numbers are equal.
  EXPECT_TRUE(publicKey.IsEqual(*full));
  EXPECT_TRUE(full->IsEqual(publicKey));
  // Two private keys that differ only in D are not.
  TScRSAParameters otherD = numbers;
  otherD.D = numbers.D->AddInt64(2);
  TScKey other;
  TScKeyUtils::SetRSAParameters(other, otherD);
  EXPECT_TRUE(other.GetIsPrivate());
  EXPECT_FALSE(other.IsEqual(*full));
  // Different algorithms never are.
  auto dsa = Private("dsa1024.pkcs8.pem");
  EXPECT_FALSE(dsa->IsEqual(*full));

  TScKey copy;
  copy.Assign(*dsa);
  EXPECT_TRUE(copy.IsEqual(*dsa));
  EXPECT_EQ(copy.GetAlgorithm(), Alg::aaDSA);
  EXPECT_TRUE(copy.GetIsPrivate());
  auto ec = std::make_shared<TScKey>();
  ec->GenerateEC(TScECName::sect163k1);
  auto ecCopy = ec->CloneItem();
  EXPECT_TRUE(ecCopy->IsEqual(*ec));

  TScUser user;
  EXPECT_EQ(CodeOf([&] { copy.AssignData(user); }), Code::seInvalidObjectClass);
  copy.SetReady(false);
  EXPECT_EQ(copy.GetBitCount(), 0);
}

TEST(Key, SizesAndGeneration) {
  TScRSAParameters odd;
  TBigInteger n;
  n.SetBit(2046);
  n.SetBit(0);
  odd.PubMod = n;
  odd.PubExp = TBigInteger::CreateFromInt64(65537);
  TScKey narrow;
  TScKeyUtils::SetRSAParameters(narrow, odd);
  EXPECT_EQ(narrow.GetBitCount(), 2047);
  EXPECT_EQ(narrow.GetKeySize(), 256);

  TScKey p256;
  p256.GenerateEC(TScECName::secp256r1);
  EXPECT_EQ(p256.GetAlgorithm(), Alg::aaEC);
  EXPECT_EQ(p256.GetBitCount(), 256);
  EXPECT_EQ(p256.GetKeySize(), 32);
  EXPECT_TRUE(p256.GetIsPrivate());

  TScKey x25519;
  x25519.GenerateEC(TScECName::x25519);
  const auto* crypto = dynamic_cast<const TScECCryptographyX25519*>(x25519.ECCrypto());
  ASSERT_NE(crypto, nullptr);
  EXPECT_EQ(crypto->Kind(), TScCurve25519Kind::ckX25519);
  const auto* secret = dynamic_cast<const T32BytesField*>(x25519.ECPrivateKey());
  ASSERT_NE(secret, nullptr);
  EXPECT_EQ(secret->GetBytes().size(), 32u);
  // An X25519 key agrees on secrets; it does not sign.
  EXPECT_EQ(CodeOf([&] { x25519.ECSignHash(TBytes(32, 1)); }), Code::seInvalidPublicKeyAlgorithm);

  // A failed generation leaves the key empty.
  TScopedGlobalRandom noRandom(nullptr);
  TScKey failed;
  EXPECT_ANY_THROW(failed.GenerateEC(TScECName::secp256r1));
  EXPECT_FALSE(failed.Ready());
}

TEST(Key, GeneratedKeysSaveThemselves) {
  TScMemoryStorage storage;
  auto key = std::make_shared<TScKey>();
  key->GenerateEC(TScECName::secp384r1);
  key->SetName("ephemeral");
  storage.GetKeys()->Add(key);
  storage.SetReadOnly(true);
  // Regenerating saves to the storage, which now refuses.
  EXPECT_EQ(CodeOf([&] { key->GenerateEC(TScECName::secp256r1); }),
            Code::seChangingReadOnlyStorage);
}

TEST(Key, DsaAgainstOpenSsl) {
  auto key = Private("dsa.pkcs8.pem");
  const std::string message = "DSA through a key";
  const TBytes hash = THash_SHA2_224().ComputeHash(message.data(), message.size());

  // Two signatures of one hash differ (fresh k) and both verify.
  const TBytes a = key->DSASignHash(hash);
  const TBytes b = key->DSASignHash(hash);
  EXPECT_EQ(a.size(), 56u);  // two halves as long as Q (224 bits)
  EXPECT_NE(a, b);
  EXPECT_TRUE(key->DSAVerifyHash(hash, a));
  EXPECT_TRUE(key->DSAVerifyHash(hash, b));
  TBytes swapped(a.begin() + 28, a.end());
  swapped.insert(swapped.end(), a.begin(), a.begin() + 28);
  EXPECT_FALSE(key->DSAVerifyHash(hash, swapped));
  // A last odd byte is ignored.
  TBytes longer = a;
  longer.push_back(0x77);
  EXPECT_TRUE(key->DSAVerifyHash(hash, longer));
  // r or s out of range: False, not an exception.
  TBytes zeroS = a;
  std::fill(zeroS.begin() + 28, zeroS.end(), 0);
  EXPECT_FALSE(key->DSAVerifyHash(hash, zeroS));
  TBytes bigR = a;
  std::fill(bigR.begin(), bigR.begin() + 28, 0xFF);
  EXPECT_FALSE(key->DSAVerifyHash(hash, bigR));

  // openssl verifies our signature (as DER) ...
  const std::string keyFile = KeyFixture("dsa.pkcs8.pem");
  const std::string msgFile = TempFile("dsa_msg.bin", TBytes(message.begin(), message.end()));
  const std::string sigFile =
      TempFile("dsa_sig.der", EncodeDSSSignature(TBigInteger::CreateFromBytes(a.data(), 28),
                                                 TBigInteger::CreateFromBytes(a.data() + 28, 28)));
  int status = 0;
  x509_test::RunCommand("openssl dgst -sha224 -verify '" + KeyFixture("dsa.spki.pem") +
                            "' -signature '" + sigFile + "' '" + msgFile + "' 2>&1",
                        &status);
  EXPECT_EQ(status, 0);
  // ... and we verify openssl's, which comes as DER.
  const std::string theirs = TempFile("dsa_theirs.der", {});
  x509_test::RunCommand(
      "openssl dgst -sha224 -sign '" + keyFile + "' -out '" + theirs + "' '" + msgFile + "'",
      &status);
  ASSERT_EQ(status, 0);
  const auto plain = TScKey::DSASignatureFromDER(x509_test::ReadFileBytes(theirs), 28);
  ASSERT_TRUE(plain.has_value());
  EXPECT_TRUE(key->DSAVerifyHash(hash, *plain));
  // Hashes longer than Q are cut to its length.
  const TBytes sha256 = Sha256(message);
  EXPECT_TRUE(key->DSAVerifyHash(sha256, key->DSASignHash(sha256)));
}

TEST(Key, DsaSignatureDer) {
  const TBytes good =
      EncodeDSSSignature(TBigInteger::CreateFromInt64(1), TBigInteger::CreateFromInt64(0x1234));
  EXPECT_EQ(TScKey::DSASignatureFromDER(good, 2), (TBytes{0, 1, 0x12, 0x34}));
  EXPECT_FALSE(TScKey::DSASignatureFromDER(good, 1).has_value());  // s needs two bytes
  TBytes trailing = good;
  trailing.push_back(0);
  EXPECT_FALSE(TScKey::DSASignatureFromDER(trailing, 2).has_value());
  EXPECT_FALSE(TScKey::DSASignatureFromDER({0x30, 0x06, 0x02, 0x01, 0x80, 0x02, 0x01, 0x01}, 2)
                   .has_value());  // a negative r
}

TEST(Key, EcdsaAgainstOpenSsl) {
  for (const char* curve : {"prime256v1", "sect163k1_explicit", "secp521r1"}) {
    SCOPED_TRACE(curve);
    const std::string base = std::string("ec_") + curve;
    auto key = std::make_shared<TScKey>();
    key->LoadFromBytes(PemFixture(base + ".pkcs8.pem"), TScKeyImportFormat::kfPKCS8, Alg::aaEC,
                       false);
    const std::string message = "ECDSA through a key";
    const TBytes hash = Sha256(message);
    const TBytes signature = key->ECSignHash(hash);
    EXPECT_TRUE(key->ECVerifyHash(hash, signature));

    const std::string msgFile = TempFile("ec_msg.bin", TBytes(message.begin(), message.end()));
    const std::string sigFile = TempFile("ec_sig.der", signature);
    int status = 0;
    x509_test::RunCommand("openssl dgst -sha256 -verify '" + KeyFixture(base + ".spki.pem") +
                              "' -signature '" + sigFile + "' '" + msgFile + "' 2>&1",
                          &status);
    EXPECT_EQ(status, 0);
    // A non-DER encoding of a good signature is refused.
    TBytes padded = signature;
    padded.push_back(0);
    EXPECT_FALSE(key->ECVerifyHash(hash, padded));
  }
}

// RFC 8032 section 7.1, test 1, through a key loaded from PKCS#8.
TEST(Key, Ed25519ThroughKeys) {
  const TBytes seed = FromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  TBytes pkcs8 = {0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06,
                  0x03, 0x2b, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20};
  pkcs8.insert(pkcs8.end(), seed.begin(), seed.end());
  TScKey key;
  key.LoadFromBytes(pkcs8, TScKeyImportFormat::kfPKCS8, Alg::aaEC, false);
  EXPECT_EQ(key.ECCrypto()->EncodePoint(*key.ECPublicPoint()),
            FromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"));
  const TBytes signature = key.ECSignHash({});
  EXPECT_EQ(signature, FromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901"
                               "555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a10"
                               "0b"));
  EXPECT_TRUE(key.ECVerifyHash({}, signature));
  EXPECT_FALSE(key.ECVerifyHash({0}, signature));
}

// A key pair that signs always belongs together: the loaders derive the
// public value from the private one and never take it from the input (for
// Ed25519 a foreign public key in a signature gives the private scalar
// away), or refuse a pair that does not match.
TEST(Key, LoadedPairsBelongTogether) {
  // RFC 8410's PKCS#8 v2 example with its embedded public key spoiled.
  TBytes v2 = TBase64::Decode(
      "MHICAQEwBQYDK2VwBCIEINTuctv5E1hK1bbY8fdp+K06/nwoy/HU++CXqI9EdVhCoB8wHQYKKoZIhvcNAQkJFDEP"
      "DA1DdXJkbGUgQ2hhaXJzgSEAGb9ECWmEzf6FQbrBZ9w7lshQhqowtrbLDFw4rXAxZuE=");
  v2.back() ^= 0x55;
  TScKey ed;
  ed.LoadFromBytes(v2, TScKeyImportFormat::kfPKCS8, Alg::aaEC, false);
  auto published = key_test::LoadSubjectPublicKeyInfo(
      TBase64::Decode("MCowBQYDK2VwAyEAGb9ECWmEzf6FQbrBZ9w7lshQhqowtrbLDFw4rXAxZuE="));
  EXPECT_TRUE(ed.IsEqual(*published));
  EXPECT_TRUE(published->ECVerifyHash({1, 2, 3}, ed.ECSignHash({1, 2, 3})));

  // SEC1 with a corrupted embedded public key: the point is recomputed.
  TBytes sec1 = PemFixture("ec_prime256v1.sec1.pem");
  sec1[sec1.size() - 5] ^= 0x01;
  TScKey ec;
  ec.LoadFromBytes(sec1, TScKeyImportFormat::kfKeyStructure, Alg::aaEC, false);
  auto spki = key_test::LoadSubjectPublicKeyInfo(PemFixture("ec_prime256v1.spki.pem"));
  EXPECT_TRUE(ec.IsEqual(*spki));

  // A DSA private structure whose Y is not G^X mod P is refused.
  auto dsa = Private("dsa1024.pkcs8.pem");
  const TScDSAParameters d = dsa->GetDSAParameters();
  auto integer = [](const TBigInteger& v) {
    TBytes b = v.GetBytes();
    if (b[0] & 0x80) b.insert(b.begin(), 0);
    TBytes out{0x02};
    if (b.size() >= 0x80) out.push_back(0x81);
    out.push_back(static_cast<uint8_t>(b.size()));
    out.insert(out.end(), b.begin(), b.end());
    return out;
  };
  auto structure = [&](const TBigInteger& y) {
    TBytes content = {0x02, 0x01, 0x00};
    for (const TBigInteger* v : {&*d.P, &*d.Q, &*d.G, &y, &*d.X}) {
      const TBytes i = integer(*v);
      content.insert(content.end(), i.begin(), i.end());
    }
    TBytes out{0x30, 0x82, static_cast<uint8_t>(content.size() >> 8),
               static_cast<uint8_t>(content.size())};
    out.insert(out.end(), content.begin(), content.end());
    return out;
  };
  TScKey good;
  good.LoadFromBytes(structure(*d.Y), TScKeyImportFormat::kfKeyStructure, Alg::aaDSA, false);
  EXPECT_TRUE(good.IsEqual(*dsa));
  TScKey bad;
  EXPECT_EQ(CodeOf([&] {
              bad.LoadFromBytes(structure(d.Y->AddInt64(1)), TScKeyImportFormat::kfKeyStructure,
                                Alg::aaDSA, false);
            }),
            Code::seBrokenKey);
}

}  // namespace
}  // namespace orvelle
