/*
 * Writes RSA and DSA keys as CryptoAPI key blobs, reads them back and checks sizes, single header
 * fields and error codes. A typical path runs from a PEM fixture to a TScKey, then to a blob, then
 * into a fresh TScKey that is compared with the first by IsEqual. Inputs that must be refused go
 * through CodeOf, directly or by way of BlobCode, which turns the thrown error into a code to
 * compare. Each test builds its own keys, so the tests can run in any order.
 */
#include <functional>

#include <gtest/gtest.h>

#include "security/runtime/bytes.h"
#include "security/runtime/exceptions.h"
#include "security/support/error_codes.h"
#include "security/x509/key.h"
#include "security/x509/key_blobs.h"
#include "security/x509/key_utils.h"
#include "security/x509/support/key_test_support.h"

namespace orvelle {
namespace {

using key_test::PemFixture;
using Alg = TScAsymmetricAlgorithm;
using Code = TScErrorCode;

// The aaRSA argument is passed for DSA files too. The tests go on to read DSA numbers from such a
// key, so they rely on the algorithm named inside the PKCS#8 data winning over the argument.
std::shared_ptr<TScKey> Fixture(const char* file) {
  auto key = std::make_shared<TScKey>();
  key->LoadFromBytes(PemFixture(file), TScKeyImportFormat::kfPKCS8, Alg::aaRSA, false);
  return key;
}

// The public half of an RSA key.
std::shared_ptr<TScKey> RsaPublicOf(TScKey& key) {
  // Only the modulus and exponent are copied, so the optional private numbers of pub stay empty
  // and the new key counts as public.
  TScRSAParameters all = key.GetRSAParameters();
  TScRSAParameters pub;
  pub.PubExp = all.PubExp;
  pub.PubMod = all.PubMod;
  auto out = std::make_shared<TScKey>();
  TScKeyUtils::SetRSAParameters(*out, std::move(pub));
  return out;
}

using security_test::CodeOf;

Code BlobCode(const TBytes& blob) {
  return CodeOf([&] {
    TScKey key;
    TScKeyUtils::ImportKey(key, blob, TScKeyImportFormat::kfCryptoAPIBlob, Alg::aaRSA, false);
  });
}

TEST(KeyBlobs, SizesAndRoundTrip) {
  // The RSA sizes follow from the half length of the modulus. For 1024 bits a half is 64 bytes: a
  // private blob takes 9 * 64 + 20 = 596 bytes, a public one 2 * 64 + 20 = 148.
  struct Case {
    const char* file;
    size_t privateSize;
    size_t publicSize;
  };
  const Case cases[] = {
      {"rsa1024.pkcs8.pem", 596, 148},
      {"dsa1024.pkcs8.pem", 336, 444},
      {"rsa2048.pkcs8.pem", 9 * 128 + 20, 256 + 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto key = Fixture(c.file);
    const TBytes privateBlob = TScKeyUtils::ExportKeyBlob(*key);
    EXPECT_EQ(privateBlob.size(), c.privateSize);
    EXPECT_EQ(privateBlob[0], 7);

    TScKey back;
    TScKeyUtils::ImportKey(back, privateBlob, TScKeyImportFormat::kfCryptoAPIBlob, Alg::aaRSA,
                           false);
    EXPECT_TRUE(back.GetIsPrivate());
    EXPECT_TRUE(back.IsEqual(*key));
    if (back.GetAlgorithm() == Alg::aaRSA) {
      // Recomputed, not read.
      EXPECT_EQ(*back.GetRSAParameters().DP, *key->GetRSAParameters().DP);
      EXPECT_EQ(*back.GetRSAParameters().DQ, *key->GetRSAParameters().DQ);
    } else {
      // The 336 bytes are 16 of header, P 128, Q 20, G 128, X 20 and 24 for the seed data. That
      // leaves no room for Y, so the import has to compute it from G, X and P.
      EXPECT_EQ(*back.GetDSAParameters().Y, *key->GetDSAParameters().Y);
    }

    if (key->GetAlgorithm() == Alg::aaRSA) {
      const TBytes publicBlob = TScKeyUtils::ExportKeyBlob(*RsaPublicOf(*key));
      EXPECT_EQ(publicBlob.size(), c.publicSize);
      EXPECT_EQ(publicBlob[0], 6);
      TScKey fromPublic;
      fromPublic.LoadFromBytes(publicBlob, TScKeyImportFormat::kfCryptoAPIBlob, Alg::aaRSA, false);
      EXPECT_FALSE(fromPublic.GetIsPrivate());
      // The right-hand key is still private, so this also requires IsEqual to accept a public key
      // and a private key with the same public numbers.
      EXPECT_TRUE(fromPublic.IsEqual(*key));
    }
  }
}

TEST(KeyBlobs, DsaPublicBlob) {
  auto key = Fixture("dsa1024.pkcs8.pem");
  TScDSAParameters numbers = key->GetDSAParameters();
  // A public DSA key in the DSA structure (P, Q, G, Y).
  TScKey publicKey;
  auto seq = [](std::initializer_list<TBigInteger> values) {
    TBytes content;
    for (const TBigInteger& v : values) {
      TBytes b = v.GetBytes();
      // DER integers are signed. A 1024-bit P starts with its top bit set and would read as
      // negative, so a zero byte goes in front and its length becomes 129, written 82 00 81.
      if (b[0] & 0x80) b.insert(b.begin(), 0);
      TBytes tlv{0x02};
      if (b.size() < 0x80) {
        tlv.push_back(static_cast<uint8_t>(b.size()));
      } else {
        tlv.push_back(0x82);
        tlv.push_back(static_cast<uint8_t>(b.size() >> 8));
        tlv.push_back(static_cast<uint8_t>(b.size()));
      }
      tlv.insert(tlv.end(), b.begin(), b.end());
      content.insert(content.end(), tlv.begin(), tlv.end());
    }
    // The outer length is written in two bytes, which suits content of several hundred bytes such
    // as these four numbers.
    TBytes out{0x30, 0x82, static_cast<uint8_t>(content.size() >> 8),
               static_cast<uint8_t>(content.size())};
    out.insert(out.end(), content.begin(), content.end());
    return out;
  };
  publicKey.LoadFromBytes(seq({*numbers.P, *numbers.Q, *numbers.G, *numbers.Y}),
                          TScKeyImportFormat::kfKeyStructure, Alg::aaDSA, true);
  const TBytes blob = publicKey.SaveToCryptoAPIBlob();
  // The public form carries Y and no X: 16 + 128 + 20 + 128 + 128 + 24 = 444.
  EXPECT_EQ(blob.size(), 444u);
  EXPECT_EQ(TBytes(blob.begin() + 8, blob.begin() + 12), (TBytes{'D', 'S', 'S', '1'}));
  // The seed counter says "no seed".
  EXPECT_EQ(ReadInt32LE(blob, 444 - 24), 0xFFFFFFFFu);
  TScKey back;
  back.LoadFromBytes(blob, TScKeyImportFormat::kfCryptoAPIBlob, Alg::aaDSA, false);
  EXPECT_FALSE(back.GetIsPrivate());
  EXPECT_TRUE(back.IsEqual(*key));
}

TEST(KeyBlobs, FieldLayout) {
  // The public exponent 65537 is written 01 00 01 00.
  auto key = Fixture("rsa1024.pkcs8.pem");
  const TBytes blob = key->SaveToCryptoAPIBlob();
  EXPECT_EQ(TBytes(blob.begin(), blob.begin() + 20),
            (TBytes{7,   2,   0,    0,    0x00, 0xA4, 0,    0,    'R',  'S',
                    'A', '2', 0x00, 0x04, 0,    0,    0x01, 0x00, 0x01, 0x00}));
  // A 2047-bit modulus keeps its 256 bytes (widths round up).
  TScRSAParameters odd;
  TBigInteger n;
  // Bit 2046 is the highest one set, which gives 2047 bits; bit 0 keeps the modulus odd.
  n.SetBit(2046);
  n.SetBit(0);
  odd.PubMod = n;
  odd.PubExp = TBigInteger::CreateFromInt64(3);
  TScKey narrow;
  TScKeyUtils::SetRSAParameters(narrow, std::move(odd));
  EXPECT_EQ(narrow.GetKeySize(), 256);
  EXPECT_EQ(narrow.GetBitCount(), 2047);
  const TBytes narrowBlob = narrow.SaveToCryptoAPIBlob();
  EXPECT_EQ(narrowBlob.size(), 256u + 20u);
  TScKey back;
  back.LoadFromBytes(narrowBlob, TScKeyImportFormat::kfCryptoAPIBlob, Alg::aaRSA, true);
  EXPECT_TRUE(back.IsEqual(narrow));
  // One private field is half the modulus, rounded up to whole bytes: 2047 / 16 is just under 128,
  // so HalfSize is 128, as for a 2048-bit key.
  const TScRSABlobLayout layout = RSABlobLayout(2047);
  EXPECT_EQ(layout.HalfSize, 128);
  EXPECT_EQ(layout.PrivateTotal, 9 * 128 + 20);
}

TEST(KeyBlobs, RefusedBlobs) {
  // Only the 16 header bytes are built, with no exponent or modulus after them. Cases about the
  // magic, type or algorithm therefore expect their own codes even though the body is absent.
  auto header = [](uint8_t type, uint32_t alg, const char* magic, uint32_t bits) {
    TBytes b(16, 0);
    b[0] = type;
    b[1] = 2;
    WriteInt32LE(alg, b, 4);
    std::copy(magic, magic + 4, b.begin() + 8);
    WriteInt32LE(bits, b, 12);
    return b;
  };
  struct Case {
    const char* name;
    TBytes blob;
    Code code;
  };
  const Case cases[] = {
      {"fewer than 16 bytes", TBytes(15, 6), Code::seBrokenKey},
      {"fields beyond the data", header(6, 0xA400, "RSA1", 1024), Code::seInvalidInputArgs},
      {"private magic in a public blob", header(6, 0xA400, "RSA2", 1024), Code::seBrokenKey},
      {"public magic in a private blob", header(7, 0x2200, "DSS1", 1024), Code::seBrokenKey},
      {"blob type 5", header(5, 0xA400, "RSA1", 1024), Code::seWrongDataFormat},
      {"unknown algorithm", header(6, 0x6602, "RSA1", 1024), Code::seWrongDataFormat},
      {"huge bit length", header(6, 0x2400, "RSA1", 0xFFFFFFFF), Code::seInvalidInputArgs},
      {"zero bit length",
       [&] {
         // The four exponent bytes make the blob complete for a modulus of zero bytes, so the
         // refusal comes from the zero length and not from data that ends early.
         TBytes b = header(6, 0x2400, "RSA1", 0);
         b.insert(b.end(), {1, 0, 1, 0});
         return b;
       }(),
       Code::seBrokenKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BlobCode(c.blob), c.code);
  }

  TScKey empty;
  EXPECT_EQ(CodeOf([&] { empty.SaveToCryptoAPIBlob(); }), Code::seKeyNotReady);
  TScKey ec;
  ec.GenerateEC(TScECName::secp256r1);
  EXPECT_EQ(CodeOf([&] { ec.SaveToCryptoAPIBlob(); }), Code::seNotCompatibleFormatWithECKey);
  TScRSAParameters bigExponent;
  bigExponent.PubMod = TBigInteger::CreateFromString("FFFFFFFFFFFFFFFFFFFFFFFFFFFF", 16);
  // Hex 100000001 needs 33 bits, one more than the four-byte exponent field of the blob can hold.
  bigExponent.PubExp = TBigInteger::CreateFromString("100000001", 16);
  TScKey big;
  TScKeyUtils::SetRSAParameters(big, std::move(bigExponent));
  EXPECT_EQ(CodeOf([&] { big.SaveToCryptoAPIBlob(); }), Code::seLargeExpLength);
  // A DSA key whose Q does not fit the 20 bytes of the layout is refused.
  TScKey dsa2048;
  dsa2048.LoadFromBytes(PemFixture("dsa.pkcs8.pem"), TScKeyImportFormat::kfPKCS8, Alg::aaDSA,
                        false);
  EXPECT_EQ(CodeOf([&] { dsa2048.SaveToCryptoAPIBlob(); }), Code::seWrongDataFormat);
}

}  // namespace
}  // namespace orvelle
