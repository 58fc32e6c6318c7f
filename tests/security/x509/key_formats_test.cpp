// Keys loaded from every DER form that openssl writes, compared number by
// number with what `openssl pkey -text` prints for the same file.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "security/crypto/curve25519/curve25519.h"
#include "security/crypto/ec/elliptic_curve.h"
#include "security/runtime/base64.h"
#include "security/runtime/exceptions.h"
#include "security/support/error_codes.h"
#include "security/x509/asn1/asn1_conversions.h"
#include "security/x509/asn1/support/asn1_test_support.h"
#include "security/x509/key.h"
#include "security/x509/key_formats.h"
#include "security/x509/support/key_test_support.h"

namespace orvelle {
namespace {

using key_test::Minimal;
using key_test::OpenSslKeyText;
using key_test::PemFixture;
using security_test::CodeOf;
using Alg = TScAsymmetricAlgorithm;
using Code = TScErrorCode;

// The form picks both the loader and the expected kind of key: PKCS8 and Structure stand for
// private keys here, StructurePublic and SPKI for public ones.
enum class Form { PKCS8, Structure, StructurePublic, SPKI };

struct FormCase {
  const char* file;
  Form form;
  Alg algorithm;
  int bits;
};

// The order matters, because FormsOfOneKeyAreEqual picks two rows by index. The sect163k1 rows
// expect 164 bits and not 163: the count is that of the reduction polynomial, whose highest term
// is x^163 and which therefore has bits 0 to 163.
const FormCase kForms[] = {
    {"rsa1024.pkcs8.pem", Form::PKCS8, Alg::aaRSA, 1024},
    {"rsa1024.pkcs1.pem", Form::Structure, Alg::aaRSA, 1024},
    {"rsa1024.pkcs1pub.pem", Form::StructurePublic, Alg::aaRSA, 1024},
    {"rsa1024.spki.pem", Form::SPKI, Alg::aaRSA, 1024},
    {"rsa2048.pkcs8.pem", Form::PKCS8, Alg::aaRSA, 2048},
    {"rsa2048.pkcs1.pem", Form::Structure, Alg::aaRSA, 2048},
    {"rsa2048.pkcs1pub.pem", Form::StructurePublic, Alg::aaRSA, 2048},
    {"rsa2048.spki.pem", Form::SPKI, Alg::aaRSA, 2048},
    {"rsa4096.pkcs8.pem", Form::PKCS8, Alg::aaRSA, 4096},
    {"rsa4096.pkcs1.pem", Form::Structure, Alg::aaRSA, 4096},
    {"rsa4096.pkcs1pub.pem", Form::StructurePublic, Alg::aaRSA, 4096},
    {"rsa4096.spki.pem", Form::SPKI, Alg::aaRSA, 4096},
    {"dsa.pkcs8.pem", Form::PKCS8, Alg::aaDSA, 2048},
    {"dsa.traditional.pem", Form::Structure, Alg::aaDSA, 2048},
    {"dsa.spki.pem", Form::SPKI, Alg::aaDSA, 2048},
    {"dsa1024.pkcs8.pem", Form::PKCS8, Alg::aaDSA, 1024},
    {"ec_prime256v1.sec1.pem", Form::Structure, Alg::aaEC, 256},
    {"ec_prime256v1.pkcs8.pem", Form::PKCS8, Alg::aaEC, 256},
    {"ec_prime256v1.spki.pem", Form::SPKI, Alg::aaEC, 256},
    {"ec_secp384r1.sec1.pem", Form::Structure, Alg::aaEC, 384},
    {"ec_secp384r1.pkcs8.pem", Form::PKCS8, Alg::aaEC, 384},
    {"ec_secp384r1.spki.pem", Form::SPKI, Alg::aaEC, 384},
    {"ec_secp521r1.sec1.pem", Form::Structure, Alg::aaEC, 521},
    {"ec_secp521r1.pkcs8.pem", Form::PKCS8, Alg::aaEC, 521},
    {"ec_secp521r1.spki.pem", Form::SPKI, Alg::aaEC, 521},
    {"ec_secp256k1.sec1.pem", Form::Structure, Alg::aaEC, 256},
    {"ec_secp256k1.pkcs8.pem", Form::PKCS8, Alg::aaEC, 256},
    {"ec_secp256k1.spki.pem", Form::SPKI, Alg::aaEC, 256},
    {"ec_sect163k1.sec1.pem", Form::Structure, Alg::aaEC, 164},
    {"ec_sect163k1.pkcs8.pem", Form::PKCS8, Alg::aaEC, 164},
    {"ec_sect163k1.spki.pem", Form::SPKI, Alg::aaEC, 164},
    {"ec_prime256v1_explicit.sec1.pem", Form::Structure, Alg::aaEC, 256},
    {"ec_prime256v1_explicit.pkcs8.pem", Form::PKCS8, Alg::aaEC, 256},
    {"ec_prime256v1_explicit.spki.pem", Form::SPKI, Alg::aaEC, 256},
    {"ec_sect163k1_explicit.sec1.pem", Form::Structure, Alg::aaEC, 164},
    {"ec_sect163k1_explicit.pkcs8.pem", Form::PKCS8, Alg::aaEC, 164},
    {"ec_sect163k1_explicit.spki.pem", Form::SPKI, Alg::aaEC, 164},
    {"X25519.pkcs8.pem", Form::PKCS8, Alg::aaEC, 256},
    {"X25519.spki.pem", Form::SPKI, Alg::aaEC, 256},
    {"Ed25519.pkcs8.pem", Form::PKCS8, Alg::aaEC, 256},
    {"Ed25519.spki.pem", Form::SPKI, Alg::aaEC, 256},
    // An RSA key published as RSASSA-PSS.
    {"rsapss2048.pkcs8.pem", Form::PKCS8, Alg::aaRSA, 2048},
};

// A SubjectPublicKeyInfo names its own algorithm and goes through the helper without one. The
// other forms are loaded with the algorithm of the row, and the last argument is true only for a
// bare public structure.
std::shared_ptr<TScKey> Load(const FormCase& c) {
  const TBytes der = PemFixture(c.file);
  if (c.form == Form::SPKI) return key_test::LoadSubjectPublicKeyInfo(der);
  auto key = std::make_shared<TScKey>();
  if (c.form == Form::PKCS8) {
    key->LoadFromBytes(der, TScKeyImportFormat::kfPKCS8, c.algorithm, false);
  } else {
    key->LoadFromBytes(der, TScKeyImportFormat::kfKeyStructure, c.algorithm,
                       c.form == Form::StructurePublic);
  }
  return key;
}

// An absent number becomes EE EE, while a label missing from the openssl text becomes an empty
// array in ExpectNumbers. The two differ, so a number missing on both sides still fails the
// comparison.
TBytes B(const std::optional<TBigInteger>& value) {
  return value.has_value() ? value->GetBytes() : TBytes{0xEE, 0xEE};
}

// The key's own algorithm selects the numbers to compare, and private ones are looked at only when
// isPrivate is set. The text map is keyed by the labels openssl prints.
void ExpectNumbers(TScKey& key, const std::map<std::string, TBytes>& text, bool isPrivate) {
  auto at = [&](const char* label) {
    auto it = text.find(label);
    return it == text.end() ? TBytes{} : it->second;
  };
  switch (key.GetAlgorithm()) {
    case Alg::aaRSA: {
      const TScRSAParameters rsa = key.GetRSAParameters();
      // openssl prints lower-case labels for a private RSA key and capitalised, shorter ones for a
      // public key, hence the choice of label.
      EXPECT_EQ(B(rsa.PubMod), at(isPrivate ? "modulus" : "Modulus"));
      EXPECT_EQ(B(rsa.PubExp), at(isPrivate ? "publicExponent" : "Exponent"));
      if (isPrivate) {
        EXPECT_EQ(B(rsa.D), at("privateExponent"));
        EXPECT_EQ(B(rsa.P), at("prime1"));
        EXPECT_EQ(B(rsa.Q), at("prime2"));
        EXPECT_EQ(B(rsa.DP), at("exponent1"));
        EXPECT_EQ(B(rsa.DQ), at("exponent2"));
        EXPECT_EQ(B(rsa.U), at("coefficient"));
      }
      break;
    }
    case Alg::aaDSA: {
      const TScDSAParameters dsa = key.GetDSAParameters();
      EXPECT_EQ(B(dsa.P), at("P"));
      EXPECT_EQ(B(dsa.Q), at("Q"));
      EXPECT_EQ(B(dsa.G), at("G"));
      EXPECT_EQ(B(dsa.Y), at("pub"));
      if (isPrivate) {
        EXPECT_EQ(B(dsa.X), at("priv"));
      }
      break;
    }
    case Alg::aaEC: {
      const TScCustomECCryptography* crypto = key.ECCrypto();
      // This has to stop the function, since the lines below dereference the pointer.
      ASSERT_NE(crypto, nullptr);
      EXPECT_EQ(Minimal(crypto->EncodePoint(*key.ECPublicPoint())), at("pub"));
      if (isPrivate) {
        // Secrets come in two classes: a big integer for the ordinary curves and a 32-byte field
        // for Curve25519. The failed dynamic_cast to the first selects the second, so the
        // static_cast holds only while there are no other classes.
        const TScECPrivateKey* secret = key.ECPrivateKey();
        if (const auto* bi = dynamic_cast<const TScECPrivateKeyBI*>(secret)) {
          EXPECT_EQ(bi->Value.GetBytes(), at("priv"));
        } else {
          EXPECT_EQ(Minimal(static_cast<const T32BytesField*>(secret)->GetBytes()), at("priv"));
        }
      }
      // openssl prints an Order line only when the file spells out its curve, so its presence
      // marks the explicit-parameter files. For those P is a prime or, on a binary curve, the
      // reduction polynomial, and the label that is present decides which one is compared.
      if (const auto* bi = dynamic_cast<const TScECCryptographyBI*>(crypto);
          bi != nullptr && text.count("Order") != 0) {
        // Explicit parameters: the curve came from the file, not the table.
        EXPECT_EQ(bi->P.GetBytes(), text.count("Prime") ? at("Prime") : at("Polynomial"));
        EXPECT_EQ(bi->A.GetBytes(), at("A"));
        EXPECT_EQ(bi->B.GetBytes(), at("B"));
        EXPECT_EQ(bi->N.GetBytes(), at("Order"));
        EXPECT_EQ(Minimal(crypto->EncodePoint(bi->G)), at("Generator (uncompressed)"));
      }
      break;
    }
  }
}

TEST(KeyFormats, EveryFormMatchesOpenSsl) {
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.file);
    std::shared_ptr<TScKey> key = Load(c);
    // Later checks read numbers out of the key, so an unready key ends the test here and does not
    // go on to fail in each of them.
    ASSERT_TRUE(key->Ready());
    EXPECT_EQ(key->GetAlgorithm(), c.algorithm);
    EXPECT_EQ(key->GetBitCount(), c.bits);
    const bool isPrivate = c.form == Form::PKCS8 || c.form == Form::Structure;
    EXPECT_EQ(key->GetIsPrivate(), isPrivate);
    // This is the opposite of isPrivate for the four forms. It tells OpenSslKeyText to treat the
    // file as a public key, which openssl must be told explicitly.
    const bool publicFile = c.form == Form::SPKI || c.form == Form::StructurePublic;
    ExpectNumbers(*key, OpenSslKeyText(c.file, publicFile), isPrivate);
  }
}

// What a key file holds: a key read from openssl's PKCS #8 or
// SubjectPublicKeyInfo writes the very octets openssl wrote, explicit curve
// parameters included; a private key also writes its public part as
// openssl does.
TEST(KeyFormats, WrittenFormsAreOpenSslsOwn) {
  // PKCS#1, SEC1 and the other bare structures are left out: only the two wrapped forms have an
  // encoder compared here.
  for (const FormCase& c : kForms) {
    // The RSASSA-PSS key is written as the plain RSA key it is.
    if (c.form != Form::PKCS8 && c.form != Form::SPKI) continue;
    if (std::string(c.file) == "rsapss2048.pkcs8.pem") continue;
    SCOPED_TRACE(c.file);
    std::shared_ptr<TScKey> key = Load(c);
    const TBytes der = PemFixture(c.file);
    if (c.form == Form::PKCS8) {
      const TSecureBytes written = key->EncodePKCS8();
      // EncodePKCS8 returns a TSecureBytes, which is copied into a plain TBytes so that it can be
      // compared with the fixture.
      EXPECT_EQ(TBytes(written.begin(), written.end()), der);
      std::string spki = c.file;
      // The seven characters of ".pkcs8." are replaced, so "rsa2048.pkcs8.pem" leads to
      // "rsa2048.spki.pem". A private row thus checks two encoders, its own form and the public
      // part.
      spki.replace(spki.find(".pkcs8."), 7, ".spki.");
      // rfind with position 0 tests for a prefix. The dsa1024 key is listed with a PKCS#8 file
      // only, so its public form has nothing to be compared with.
      if (std::string(c.file).rfind("dsa1024", 0) != 0) {
        EXPECT_EQ(key->EncodeSubjectPublicKeyInfo(), PemFixture(spki));
      }
    } else {
      EXPECT_EQ(key->EncodeSubjectPublicKeyInfo(), der);
      // PKCS#8 holds a private key, so a key loaded from public data must refuse to be written
      // that way and must not produce a partial file.
      EXPECT_EQ(CodeOf([&] { key->EncodePKCS8(); }), Code::seNotCompatibleFormatWithPublicKeyOnly);
    }
  }
  // What is no SubjectPublicKeyInfo leaves the key empty.
  TScKey key;
  // The PKCS#8 file is valid DER, but its outer sequence opens with a version integer where a
  // SubjectPublicKeyInfo has the algorithm identifier.
  EXPECT_EQ(CodeOf([&] { key.DecodeSubjectPublicKeyInfo(PemFixture("rsa2048.pkcs8.pem")); }),
            Code::seBrokenKey);
  EXPECT_FALSE(key.Ready());
}

TEST(KeyFormats, FormsOfOneKeyAreEqual) {
  const std::vector<std::vector<const char*>> groups = {
      {"rsa2048.pkcs8.pem", "rsa2048.pkcs1.pem", "rsa2048.pkcs1pub.pem", "rsa2048.spki.pem"},
      {"dsa.pkcs8.pem", "dsa.traditional.pem", "dsa.spki.pem"},
      {"ec_secp384r1.sec1.pem", "ec_secp384r1.pkcs8.pem", "ec_secp384r1.spki.pem"},
      {"ec_sect163k1_explicit.sec1.pem", "ec_sect163k1_explicit.pkcs8.pem",
       "ec_sect163k1_explicit.spki.pem"},
      {"Ed25519.pkcs8.pem", "Ed25519.spki.pem"},
  };
  for (const auto& group : groups) {
    std::vector<std::shared_ptr<TScKey>> keys;
    for (const char* file : group) {
      // The row supplies the form and algorithm for Load. A name that matches no row adds no key,
      // and the size assertion after the loop catches this before the indices of keys and group
      // can drift apart.
      for (const FormCase& c : kForms) {
        if (std::string(c.file) == file) keys.push_back(Load(c));
      }
    }
    ASSERT_EQ(keys.size(), group.size());
    for (size_t i = 1; i < keys.size(); ++i) {
      SCOPED_TRACE(group[i]);
      // Equality is asked in both directions because the groups mix private and public keys, and
      // the answer must not depend on which of them is asked.
      EXPECT_TRUE(keys[0]->IsEqual(*keys[i]));
      EXPECT_TRUE(keys[i]->IsEqual(*keys[0]));
    }
  }
  // Explicit parameters of a named curve make the same curve.
  auto named = Load(kForms[28]);
  // Rows 28 and 34 are ec_sect163k1.sec1.pem and ec_sect163k1_explicit.sec1.pem, counted from
  // zero. Inserting a row above them in kForms means changing both numbers.
  auto expl = Load(kForms[34]);
  EXPECT_TRUE(named->IsEqual(*expl));
}

TEST(KeyFormats, ExplicitCurvesKeepTheirName) {
  auto key = std::make_shared<TScKey>();
  key->LoadFromBytes(PemFixture("ec_sect163k1_explicit.pkcs8.pem"), TScKeyImportFormat::kfPKCS8,
                     Alg::aaEC, false);
  // A fresh key's curve name is the zero value; explicit parameters do not
  // change it.
  EXPECT_EQ(key->ECName(), TScECName::x25519);
  const auto* curve = dynamic_cast<const TScECCryptographyBI*>(key->ECCrypto());
  ASSERT_NE(curve, nullptr);
  // The listed exponents stand for x^163 + x^7 + x^6 + x^3 + 1. For a binary curve P holds this
  // polynomial as a bit pattern, not a prime.
  EXPECT_EQ(curve->P.GetFieldPolynomialBits(), (std::vector<int32_t>{163, 7, 6, 3, 0}));
  EXPECT_EQ(curve->Cofactor, 2);
  EXPECT_FALSE(curve->NamedCurve());

  // The counterpart: a file that names its curve by identifier does set ECName. secp256k1 is not
  // the zero value of the enumeration, so the check cannot pass by default.
  auto named = std::make_shared<TScKey>();
  named->LoadFromBytes(PemFixture("ec_secp256k1.sec1.pem"), TScKeyImportFormat::kfKeyStructure,
                       Alg::aaEC, false);
  EXPECT_EQ(named->ECName(), TScECName::secp256k1);
}

// RFC 8410 section 10: the Ed25519 public key, and the private key in both
// PKCS#8 versions (the second with attributes and the public key).
TEST(KeyFormats, Rfc8410Examples) {
  const TBytes spki =
      TBase64::Decode("MCowBQYDK2VwAyEAGb9ECWmEzf6FQbrBZ9w7lshQhqowtrbLDFw4rXAxZuE=");
  auto publicKey = key_test::LoadSubjectPublicKeyInfo(spki);
  const auto* crypto = dynamic_cast<const TScECCryptographyX25519*>(publicKey->ECCrypto());
  ASSERT_NE(crypto, nullptr);
  EXPECT_EQ(crypto->Kind(), TScCurve25519Kind::ckEd25519);

  for (const char* text :
       {"MC4CAQAwBQYDK2VwBCIEINTuctv5E1hK1bbY8fdp+K06/nwoy/HU++CXqI9EdVhC",
        "MHICAQEwBQYDK2VwBCIEINTuctv5E1hK1bbY8fdp+K06/nwoy/HU++CXqI9EdVhCoB8wHQYKKoZIhvcNAQkJFDEP"
        "DA1DdXJkbGUgQ2hhaXJzgSEAGb9ECWmEzf6FQbrBZ9w7lshQhqowtrbLDFw4rXAxZuE="}) {
    SCOPED_TRACE(text);
    TScKey key;
    key.LoadFromBytes(TBase64::Decode(text), TScKeyImportFormat::kfPKCS8, Alg::aaEC, false);
    EXPECT_TRUE(key.GetIsPrivate());
    // The first text carries no public key, so equality requires that the loader derives the
    // public point from the private one. Both texts have to lead to the point of the separate
    // SubjectPublicKeyInfo.
    EXPECT_TRUE(key.IsEqual(*publicKey));
  }
}

}  // namespace
}  // namespace orvelle

namespace orvelle {
namespace {

// ---- A small DER writer for malformed and edge-case keys ----------------

using asn1_test::Tlv;
TBytes Seq(std::initializer_list<TBytes> items) {
  return Tlv(0x30, asn1_test::Cat(items));
}
// The value passes through FromUnsignedInteger because DER integers are signed: a modulus whose
// top bit is set needs a leading zero byte to stay positive.
TBytes Int(const TBigInteger& v) {
  return Tlv(0x02, TScASN1Writer::FromUnsignedInteger(v.GetBytes()));
}
TBytes Int(int64_t v) {
  return Int(TBigInteger::CreateFromInt64(v));
}
TBytes Oid(const char* dotted) {
  return Tlv(0x06, TScASN1Writer::FromOIdText(dotted));
}
TBytes Oct(const TBytes& b) {
  return Tlv(0x04, b);
}
// The first content byte of a BIT STRING counts the unused bits at its end. Whole bytes are
// written here, so it is 0.
TBytes Bit(const TBytes& b) {
  TBytes content{0};
  content.insert(content.end(), b.begin(), b.end());
  return Tlv(0x03, content);
}
TBigInteger Num(std::string_view hex) {
  return TBigInteger::CreateFromString(hex, 16);
}
// algId must already be a complete SEQUENCE, which lets a case leave out the parameters or supply
// unusual ones.
TBytes Spki(const TBytes& algId, const TBytes& point) {
  return Seq({algId, Bit(point)});
}

using security_test::CodeOf;

// Each call uses a fresh key, so no result depends on an earlier load. A load that throws nothing
// gives seSuccess, which Limits relies on.
Code LoadCode(const TBytes& der, TScKeyImportFormat format, Alg alg, bool publicOnly) {
  return CodeOf([&] {
    TScKey key;
    key.LoadFromBytes(der, format, alg, publicOnly);
  });
}

// P-256 from the curve table, as explicit parameters.
struct Explicit {
  // Tests copy the valid curve and alter one number, so a refusal can be traced to that number.
  TBigInteger p, a, b, gx, gy, n;
  int64_t h = 1;
  // The result is the version, the prime field with p, the coefficients, the base point, the order
  // and the cofactor. Coefficients and coordinates are padded to 32 bytes, which makes the
  // uncompressed point 04, x, y exactly 65 bytes long; a short coordinate without padding would
  // shift the split between x and y.
  TBytes Encode() const {
    TBytes g{4};
    for (const TBigInteger* c : {&gx, &gy}) {
      const TBytes b32 = c->GetBytesPadded(32);
      g.insert(g.end(), b32.begin(), b32.end());
    }
    return Seq({Int(1), Seq({Oid("1.2.840.10045.1.1"), Int(p)}),
                Seq({Oct(a.GetBytesPadded(32)), Oct(b.GetBytesPadded(32))}), Oct(g), Int(n),
                Int(h)});
  }
};

Explicit P256() {
  const TScECCurveInfo& row = ECCurveInfo(TScECName::secp256r1);
  // Six values are given for seven members, so the cofactor h keeps its default of 1, the right
  // one for this curve.
  return {Num(row.P), Num(row.A), Num(row.B), Num(row.Gx), Num(row.Gy), Num(row.N)};
}

// parameters may be a curve identifier, a NULL or the output of Explicit::Encode, which is how the
// refused cases vary the curve while the rest stays well formed.
TBytes ECSpki(const TBytes& parameters, const TBytes& point) {
  return Spki(Seq({Oid("1.2.840.10045.2.1"), parameters}), point);
}

// The curve's own generator serves as the public key: it is certain to lie on the curve, so a
// refusal has to come from the parameters or from a deliberate change to the point.
TBytes P256BasePoint() {
  const Explicit e = P256();
  TBytes g{4};
  for (const TBigInteger* c : {&e.gx, &e.gy}) {
    const TBytes b32 = c->GetBytesPadded(32);
    g.insert(g.end(), b32.begin(), b32.end());
  }
  return g;
}

TEST(KeyFormats, RsaCrtCoefficientOrder) {
  TScKey original;
  original.LoadFromBytes(PemFixture("rsa1024.pkcs1.pem"), TScKeyImportFormat::kfKeyStructure,
                         Alg::aaRSA, false);
  const TScRSAParameters r = original.GetRSAParameters();
  // The same small number stands in for both CRT exponents, so the right DP and DQ can only appear
  // if they are recomputed from D and the primes.
  const TBigInteger junk = TBigInteger::CreateFromInt64(12345);
  // Primes listed the other way round, coefficient of the original order,
  // nonsense CRT exponents: the key loads with the primes put back.
  const TBytes swapped = Seq({Int(0), Int(*r.PubMod), Int(*r.PubExp), Int(*r.D), Int(*r.Q),
                              Int(*r.P), Int(junk), Int(junk), Int(*r.U)});
  TScKey key;
  key.LoadFromBytes(swapped, TScKeyImportFormat::kfKeyStructure, Alg::aaRSA, false);
  const TScRSAParameters k = key.GetRSAParameters();
  // In PKCS#1 the coefficient is the inverse of the second prime modulo the first, which reveals
  // the order. With P = 11 and Q = 3 it is 4, since 3 * 4 = 12 = 1 mod 11. Listed as 3, 11, 4 the
  // check gives 11 * 4 = 44 = 2 mod 3, which fails until the primes are exchanged.
  EXPECT_EQ(*k.P, *r.P);
  EXPECT_EQ(*k.Q, *r.Q);
  EXPECT_EQ(*k.DP, *r.DP);
  EXPECT_EQ(*k.DQ, *r.DQ);
  EXPECT_TRUE(key.IsEqual(original));

  // With the coefficient one too high, neither order of the primes fits, so there is nothing left
  // to put right and the key is refused.
  const TBytes badU = Seq({Int(0), Int(*r.PubMod), Int(*r.PubExp), Int(*r.D), Int(*r.P), Int(*r.Q),
                           Int(*r.DP), Int(*r.DQ), Int(r.U->AddInt64(1))});
  EXPECT_EQ(LoadCode(badU, TScKeyImportFormat::kfKeyStructure, Alg::aaRSA, false),
            Code::seBrokenKey);
  // Adding 2 keeps the modulus odd, so it looks plausible, but it is no longer the product of P
  // and Q.
  const TBytes badModulus = Seq({Int(0), Int(r.PubMod->AddInt64(2)), Int(*r.PubExp), Int(*r.D),
                                 Int(*r.P), Int(*r.Q), Int(*r.DP), Int(*r.DQ), Int(*r.U)});
  EXPECT_EQ(LoadCode(badModulus, TScKeyImportFormat::kfKeyStructure, Alg::aaRSA, false),
            Code::seBrokenKey);
}

TEST(KeyFormats, RefusedInputs) {
  const TBytes pkcs1 = PemFixture("rsa1024.pkcs1.pem");
  const Explicit p256 = P256();
  Explicit wrongOrder = p256;
  // Adding 2 leaves the order odd and of about the same size. It is wrong only because multiplying
  // the base point by it no longer gives infinity.
  wrongOrder.n = p256.n.AddInt64(2);
  Explicit offCurve = p256;
  offCurve.gy = p256.gy.AddInt64(1);
  Explicit evenPrime = p256;
  // The prime is odd, so adding 1 makes it even without a noticeable change in size.
  evenPrime.p = p256.p.AddInt64(1);
  const TBytes g = P256BasePoint();
  // Parentheses matter here: this is 32 bytes of value 9, whereas braces would make a two-byte
  // array.
  const TBytes x25519Point(32, 9);

  struct Case {
    const char* name;
    TBytes der;
    TScKeyImportFormat format;
    Alg alg;
    bool publicOnly;
    Code code;
  };
  // Each row is meant to break one rule, with the other fields kept valid so that the expected
  // code belongs to that rule. The private key equal to the order, for example, is one past the
  // valid range of 1 to n - 1, and the RSA identifier lacks the final arc of 1.2.840.113549.1.1.1.
  const Case cases[] = {
      {"format selector 2", pkcs1, TScKeyImportFormat(2), Alg::aaRSA, false,
       Code::seWrongDataFormat},
      {"not DER of the structure", TBytes{1, 2, 3}, TScKeyImportFormat::kfKeyStructure, Alg::aaRSA,
       false, Code::seBrokenKey},
      {"PKCS#8 RSA without the last arc",
       Seq({Int(0), Seq({Oid("1.2.840.113549.1.1"), Tlv(0x05, {})}), Oct(pkcs1)}),
       TScKeyImportFormat::kfPKCS8, Alg::aaRSA, false, Code::seBrokenKey},
      {"empty SEC1 private key", Seq({Int(1), Oct({}), Tlv(0xA0, Oid("1.2.840.10045.3.1.7"))}),
       TScKeyImportFormat::kfKeyStructure, Alg::aaEC, false, Code::seBrokenKey},
      {"SEC1 private key equal to the order",
       Seq({Int(1), Oct(p256.n.GetBytes()), Tlv(0xA0, Oid("1.2.840.10045.3.1.7"))}),
       TScKeyImportFormat::kfKeyStructure, Alg::aaEC, false, Code::seBrokenKey},
      {"SEC1 without any parameters", Seq({Int(1), Oct(TBytes(32, 1))}),
       TScKeyImportFormat::kfKeyStructure, Alg::aaEC, false, Code::seUnknownECParametersFormat},
      {"public point off the curve",
       ECSpki(Oid("1.2.840.10045.3.1.7"),
              [&] {
                // Flipping the lowest bit changes the y coordinate by one, which keeps the length
                // and the 04 prefix valid while moving the point off the curve.
                TBytes p = g;
                p.back() ^= 1;
                return p;
              }()),
       TScKeyImportFormat::kfKeyStructure, Alg::aaEC, true, Code::seWrongECPointFormat},
      {"public point at infinity", ECSpki(Oid("1.2.840.10045.3.1.7"), TBytes{0}),
       TScKeyImportFormat::kfKeyStructure, Alg::aaEC, true, Code::seWrongECPointFormat},
      {"unknown named curve", ECSpki(Oid("1.2.3.4"), g), TScKeyImportFormat::kfKeyStructure,
       Alg::aaEC, true, Code::seUnknownEllipticCurveId},
      {"no curve parameters", Spki(Seq({Oid("1.2.840.10045.2.1")}), g),
       TScKeyImportFormat::kfKeyStructure, Alg::aaEC, true, Code::seUnknownECParametersFormat},
      {"unknown key algorithm", Spki(Seq({Oid("1.3.101.113")}), TBytes(57, 1)),
       TScKeyImportFormat::kfKeyStructure, Alg::aaEC, true, Code::seUnknownECParametersFormat},
      {"explicit order that is not G's", ECSpki(wrongOrder.Encode(), g),
       TScKeyImportFormat::kfKeyStructure, Alg::aaEC, true, Code::seUnknownECParametersFormat},
      {"explicit base point off the curve", ECSpki(offCurve.Encode(), g),
       TScKeyImportFormat::kfKeyStructure, Alg::aaEC, true, Code::seUnknownECParametersFormat},
      {"explicit even prime", ECSpki(evenPrime.Encode(), g), TScKeyImportFormat::kfKeyStructure,
       Alg::aaEC, true, Code::seUnknownECParametersFormat},
      {"implicit CA parameters", ECSpki(Tlv(0x05, {}), g), TScKeyImportFormat::kfKeyStructure,
       Alg::aaEC, true, Code::seUnknownECParametersFormat},
      {"X25519 parameters 3", Spki(Seq({Oid("1.3.101.110"), Tlv(0x0A, {3})}), x25519Point),
       TScKeyImportFormat::kfKeyStructure, Alg::aaEC, true, Code::seUnknownECParametersFormat},
      {"X25519 parameters not ENUMERATED",
       Spki(Seq({Oid("1.3.101.110"), Tlv(0x05, {})}), x25519Point),
       TScKeyImportFormat::kfKeyStructure, Alg::aaEC, true, Code::seUnknownECParametersFormat},
      {"X25519 point of 31 bytes", Spki(Seq({Oid("1.3.101.110")}), TBytes(31, 9)),
       TScKeyImportFormat::kfKeyStructure, Alg::aaEC, true, Code::seWrongECPointFormat},
      {"Curve25519 private key of 31 bytes", Oct(TBytes(31, 7)), TScKeyImportFormat::kfKeyStructure,
       Alg::aaEC, false, Code::seBrokenKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadCode(c.der, c.format, c.alg, c.publicOnly), c.code);
  }
  // A failed import leaves the key empty.
  TScKey key;
  // The key is filled first, so the check after the failed load shows that the old numbers are
  // dropped, not merely that an unused key is empty.
  key.LoadFromBytes(pkcs1, TScKeyImportFormat::kfKeyStructure, Alg::aaRSA, false);
  EXPECT_ANY_THROW(
      key.LoadFromBytes(TBytes{1}, TScKeyImportFormat::kfKeyStructure, Alg::aaRSA, false));
  EXPECT_FALSE(key.Ready());
  EXPECT_EQ(key.GetBitCount(), 0);
}

TEST(KeyFormats, Curve25519Parameters) {
  const TBytes point(32, 9);
  struct Case {
    const char* oid;
    TBytes params;
    TScCurve25519Kind kind;
  };
  const Case cases[] = {
      {"1.3.101.112", {}, TScCurve25519Kind::ckEd25519},
      {"1.3.101.112", Tlv(0x0A, {1}), TScCurve25519Kind::ckX25519},
      {"1.3.101.110", {}, TScCurve25519Kind::ckX25519},
      {"1.3.101.110", Tlv(0x0A, {2}), TScCurve25519Kind::ckEd25519},
      {"1.3.101.100", {}, TScCurve25519Kind::ckX25519},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oid);
    // An empty params entry means that the field is absent from the algorithm identifier, not that
    // an empty value is written.
    TBytes algId = c.params.empty() ? Seq({Oid(c.oid)}) : Seq({Oid(c.oid), c.params});
    TScKey key;
    key.LoadFromBytes(Spki(algId, point), TScKeyImportFormat::kfKeyStructure, Alg::aaEC, true);
    const auto* crypto = dynamic_cast<const TScECCryptographyX25519*>(key.ECCrypto());
    ASSERT_NE(crypto, nullptr);
    EXPECT_EQ(crypto->Kind(), c.kind);
    // The encoder writes the kind even if the input had no parameters. The first row, for example,
    // comes back as 0A 01 02.
    EXPECT_EQ(key.EncodeCurve25519Params(),
              Tlv(0x0A, {static_cast<uint8_t>(c.kind == TScCurve25519Kind::ckEd25519 ? 2 : 1)}));
  }
  // A certificate's Ed25519 key is always Ed25519.
  TScKey cert;
  cert.DecodeCertificateCurve25519Key(point, true);
  EXPECT_EQ(static_cast<const TScECCryptographyX25519*>(cert.ECCrypto())->Kind(),
            TScCurve25519Kind::ckEd25519);
  TScKey rsa;
  // This key was never loaded and holds no Curve25519 curve, so there is no kind to encode.
  EXPECT_EQ(CodeOf([&] { rsa.EncodeCurve25519Params(); }), Code::seUnsupportedECParameters);
}

TEST(KeyFormats, CertificateDsaKeyNeedsParameters) {
  TScKey key;
  // Only the public value 5 is given. Without P, Q and G from the parameters it cannot form a key,
  // and the key must stay empty.
  EXPECT_EQ(CodeOf([&] { key.DecodeCertificateDSAKey(Int(5), {}); }), Code::seBrokenKey);
  EXPECT_FALSE(key.Ready());
}

// Each decoder limit and the first value beyond it.
TEST(KeyFormats, Limits) {
  // Setting the top bit and bit 0 gives an odd number of exactly the wanted length. With 17
  // exponent bits these are bits 16 and 0, that is 65537.
  auto rsaPublic = [](int bits, int exponentBits) {
    TBigInteger n;
    n.SetBit(static_cast<uint32_t>(bits - 1));
    n.SetBit(0);
    TBigInteger e;
    e.SetBit(static_cast<uint32_t>(exponentBits - 1));
    e.SetBit(0);
    return Seq({Int(n), Int(e)});
  };
  auto load = [](const TBytes& der) {
    return LoadCode(der, TScKeyImportFormat::kfKeyStructure, Alg::aaRSA, true);
  };
  EXPECT_EQ(load(rsaPublic(kMaxRSAModulusBits, 17)), Code::seSuccess);
  EXPECT_EQ(load(rsaPublic(kMaxRSAModulusBits + 1, 17)), Code::seBrokenKey);
  // Up to the small-modulus limit the exponent may be nearly as long as the modulus. Beyond that
  // limit the exponent has a fixed cap of its own, which the next two checks approach from both
  // sides.
  EXPECT_EQ(load(rsaPublic(kMaxRSASmallModulusBits, kMaxRSASmallModulusBits - 1)), Code::seSuccess);
  EXPECT_EQ(load(rsaPublic(kMaxRSASmallModulusBits + 1, kMaxRSALargeModulusExponentBits)),
            Code::seSuccess);
  EXPECT_EQ(load(rsaPublic(kMaxRSASmallModulusBits + 1, kMaxRSALargeModulusExponentBits + 1)),
            Code::seBrokenKey);

  // Only the lengths of P and Q matter here. For 2048 bits P is 2^2047 + 1, which is divisible by
  // 3, so the expected success also means that this load makes no primality test.
  auto dsaPublic = [](int pBits, int qBits) {
    TBigInteger p, q;
    p.SetBit(static_cast<uint32_t>(pBits - 1));
    p.SetBit(0);
    q.SetBit(static_cast<uint32_t>(qBits - 1));
    q.SetBit(0);
    return Seq({Int(p), Int(q), Int(2), Int(3)});
  };
  auto loadDsa = [](const TBytes& der) {
    return LoadCode(der, TScKeyImportFormat::kfKeyStructure, Alg::aaDSA, true);
  };
  EXPECT_EQ(loadDsa(dsaPublic(kMaxDSAPrimeBits, 256)), Code::seSuccess);
  EXPECT_EQ(loadDsa(dsaPublic(kMaxDSAPrimeBits + 1, 256)), Code::seBrokenKey);
  EXPECT_EQ(loadDsa(dsaPublic(2048, kMaxDSASubprimeBits)), Code::seSuccess);
  EXPECT_EQ(loadDsa(dsaPublic(2048, kMaxDSASubprimeBits + 1)), Code::seBrokenKey);

  // Explicit curves: a prime of the limit's size gets past the size check
  // (and fails later, on its made-up base point); one bit more does not.
  auto explicitOf = [](int bits) {
    Explicit e = P256();
    // SetBit only adds bits, so p is cleared first; otherwise the bits of the P-256 prime would
    // remain below the new top bit.
    e.p = TBigInteger();
    e.p.SetBit(static_cast<uint32_t>(bits - 1));
    e.p.SetBit(0);
    return ECSpki(e.Encode(), P256BasePoint());
  };
  EXPECT_EQ(
      LoadCode(explicitOf(kMaxECFieldBits), TScKeyImportFormat::kfKeyStructure, Alg::aaEC, true),
      Code::seUnknownECParametersFormat);
  EXPECT_EQ(LoadCode(explicitOf(kMaxECFieldBits + 1), TScKeyImportFormat::kfKeyStructure, Alg::aaEC,
                     true),
            Code::seUnknownECParametersFormat);
}

}  // namespace
}  // namespace orvelle
