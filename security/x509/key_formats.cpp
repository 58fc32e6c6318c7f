// How a key is filled from DER: PKCS#1 and DSA key structures,
// SubjectPublicKeyInfo, PKCS#8 PrivateKeyInfo, SEC1 ECPrivateKey, the
// elliptic-curve domain parameters (named or explicit, prime or
// characteristic-two field), and X25519/Ed25519 keys (RFC 8410).

#include "security/x509/key_formats.h"

#include <string>

#include "security/crypto/curve25519/curve25519.h"
#include "security/crypto/ec/ec_binary_curve.h"
#include "security/crypto/ec/ec_curve_oids.h"
#include "security/crypto/ec/ec_prime_curve.h"
#include "security/runtime/exceptions.h"
#include "security/x509/algorithm_identifier.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "security/x509/key.h"
#include "security/x509/x509_oids.h"

namespace orvelle {

namespace {

using Desc = TScASN1Description;

using namespace x509_oids;

// Used for key numbers and structures that make no key; trouble with curve parameters goes through
// RaiseECParameters, so a caller can tell the two apart by error code.
[[noreturn]] void RaiseBroken() {
  throw EScError(TScErrorCode::seBrokenKey);
}

[[noreturn]] void RaiseECParameters() {
  throw EScError(TScErrorCode::seUnknownECParametersFormat);
}

// Reads the INTEGER as a non-negative number. The value may be a private one such as D or X, so
// the local octet copy is wiped once the number is built.
TBigInteger Number(TScLexemInfo* lexem) {
  TBytes bytes = lexem->GetAsUnsignedInteger();
  TBigInteger value = TBigInteger::CreateFromBytes(bytes);
  WipeBytes(bytes);
  return value;
}

TBigInteger Number(TScASN1Compiler& asn1, const char* name) {
  return Number(asn1.GetLexem(name));
}

}  // namespace

// An odd modulus of at least 2 bits is at least 3, and the exponent must lie in [1, modulus - 1].
// The decoders call this before any multiplication or inversion, so the size limits also bound the
// cost of those.
void CheckKeyNumbersRSA(const TBigInteger& modulus, const TBigInteger& exponent) {
  const int32_t bits = modulus.BitCount();
  if (bits < 2 || !modulus.IsOdd() || exponent.IsZero()) RaiseBroken();
  if (bits > kMaxRSAModulusBits) RaiseBroken();
  // A 4096-bit modulus with a 65-bit exponent is refused here, while a 3072-bit modulus is not
  // above the limit and takes any exponent below itself.
  if (bits > kMaxRSASmallModulusBits && exponent.BitCount() > kMaxRSALargeModulusExponentBits)
    RaiseBroken();
  if (!exponent.LessThan(modulus)) RaiseBroken();
}

// Sizes come first, then parity and order: Q is odd and at least 3, P is odd and above Q, and G
// lies in [2, P - 1], since a bit count below 2 means 0 or 1.
void CheckKeyNumbersDSA(const TBigInteger& p, const TBigInteger& q, const TBigInteger& g) {
  if (p.BitCount() > kMaxDSAPrimeBits || q.BitCount() > kMaxDSASubprimeBits) RaiseBroken();
  if (q.BitCount() < 2 || !q.IsOdd() || !p.IsOdd() || !q.LessThan(p)) RaiseBroken();
  if (g.BitCount() < 2 || !g.LessThan(p)) RaiseBroken();
}

// The decoders report failure in two ways: they throw, or they return without marking the key
// ready when the DER does not match. Both end here with the key data released and an exception.
// They take the same lock again, so it has to be re-entrant.
void TScKey::LoadFromBytes(const TBytes& data, TScKeyImportFormat format,
                           TScAsymmetricAlgorithm algorithm, bool publicOnly) {
  TCriticalSectionGuard guard(Lock());
  // Cleared before decoding, so that the Ready() test at the end speaks of this load and not of a
  // key held earlier.
  SetReady(false);
  try {
    switch (format) {
      case TScKeyImportFormat::kfKeyStructure:
        DecodeKeyStructure(data, algorithm, publicOnly);
        break;
      case TScKeyImportFormat::kfPKCS8:
        DecodePKCS8(data);
        break;
      case TScKeyImportFormat::kfCryptoAPIBlob:
        DecodeCryptoAPIBlob(data);
        break;
      default:
        throw EScError(TScErrorCode::seWrongDataFormat);
    }
  } catch (...) {
    // A decoder may have filled some numbers before it threw; the key must not keep them.
    MarkReady(false);
    FreeDataLocked();
    throw;
  }
  // The quiet failure: a decoder returned early on DER of another shape, or DecodePKCS8 met an
  // algorithm it does not handle.
  if (!Ready()) {
    FreeDataLocked();
    RaiseBroken();
  }
}

// Each branch sets the key ready only after its numbers have passed their checks. An early return
// leaves it not ready, which LoadFromBytes turns into seBrokenKey.
void TScKey::DecodeKeyStructure(const TBytes& data, TScAsymmetricAlgorithm algorithm,
                                bool publicOnly) {
  TCriticalSectionGuard guard(Lock());
  algorithm_ = algorithm;
  TScASN1Compiler asn1;
  switch (algorithm) {
    case TScAsymmetricAlgorithm::aaRSA:
      if (publicOnly) {
        if (!asn1.Decode(Desc::asn1_RSA_PUBLIC_KEY_PKCS1_DESC, data)) return;
        // Starts from empty parameters, so no private or CRT value of an earlier key stays beside
        // the new public modulus.
        rsa_ = TScRSAParameters();
      } else {
        if (!asn1.Decode(Desc::asn1_RSA_PRIVATE_KEY_PKCS1_DESC, data)) return;
        rsa_.D = Number(asn1, "D");
        rsa_.P = Number(asn1, "P");
        rsa_.Q = Number(asn1, "Q");
        rsa_.U = Number(asn1, "U");
      }
      rsa_.PubMod = Number(asn1, "PubMod");
      rsa_.PubExp = Number(asn1, "PubExp");
      CheckKeyNumbersRSA(*rsa_.PubMod, *rsa_.PubExp);
      // Needs PubMod, which is read just above, to compare it with P x Q; it also derives DP and
      // DQ, which are not taken from the structure.
      if (!publicOnly) CompleteRSAPrivate();
      MarkReady(true);
      return;
    case TScAsymmetricAlgorithm::aaDSA:
      if (publicOnly) {
        if (!asn1.Decode(Desc::asn1_DSA_PUBLIC_KEY_PKCS1_DESC, data)) return;
        // Without a private value the X checks below are skipped.
        dsa_.X.reset();
      } else {
        if (!asn1.Decode(Desc::asn1_DSA_PRIVATE_KEY_PKCS1_DESC, data)) return;
        dsa_.X = Number(asn1, "X");
      }
      dsa_.P = Number(asn1, "P");
      dsa_.Q = Number(asn1, "Q");
      dsa_.G = Number(asn1, "G");
      dsa_.Y = Number(asn1, "Y");
      CheckKeyNumbersDSA(*dsa_.P, *dsa_.Q, *dsa_.G);
      if (dsa_.X) {
        // The public value must belong to the private one.
        if (dsa_.X->IsZero() || !dsa_.X->LessThan(*dsa_.Q)) RaiseBroken();
        // With P = 23, Q = 11, G = 4 and X = 3, G^X is 64, which is 18 mod 23, so only Y = 18 is
        // accepted.
        if (!dsa_.G->ModPow(*dsa_.X, *dsa_.P).IsEqual(*dsa_.Y)) RaiseBroken();
      }
      MarkReady(true);
      return;
    case TScAsymmetricAlgorithm::aaEC:
      if (publicOnly) {
        if (!asn1.Decode(Desc::asn1_EC_PUBLIC_KEY_DESC, data)) return;
        TScASN1AlgorithmIdentifier algId;
        algId.Decode(asn1.GetLexem("Algorithm"));
        const std::string& oid = algId.Algorithm().Value();
        const TBytes& parameters = algId.Parameters();
        if (oid == kOIdECPublicKey) {
          DecodeECParameters(parameters);
        } else if (oid == kOIdECRestricted) {
          // Here the curve sits one level deeper, as the EcDomain element of a restrictions
          // structure; it is the same choice that DecodeECDomain reads for a plain EC key.
          TScASN1Compiler restrictions;
          if (parameters.empty() ||
              !restrictions.Decode(Desc::asn1_EC_PK_RESTRICTIONS_DESC, parameters))
            RaiseECParameters();
          DecodeECDomain(*restrictions.GetLexem("EcDomain"));
        } else if (oid == kOIdX25519Old || oid == kOIdX25519) {
          // The flag gives the kind only when the parameters are empty; a kind number in them
          // takes precedence.
          DecodeCurve25519Params(parameters, false);
        } else if (oid == kOIdEd25519) {
          DecodeCurve25519Params(parameters, true);
        } else {
          RaiseECParameters();
        }
        // The branches above must have installed the curve first, because the curve object decodes
        // the point.
        ec_.PublicPoint = ec_.Crypto->DecodePoint(asn1.GetLexem("SubjectPublicKey")->GetAsBytes());
        CheckECPublicPoint();
        MarkReady(true);
      } else {
        DecodeECPrivateKey(data, {});
        // Data that is no ECPrivateKey leaves the key not ready and is tried again as a bare
        // Curve25519 value. No identifier comes with it, so it is taken as X25519. An ECPrivateKey
        // without its own parameters raises instead, as no outer ones are passed.
        if (!Ready()) DecodeCurve25519PrivateKey(data, false);
      }
      return;
  }
  MarkReady(true);
}

// The algorithm identifier selects how the inner octets are read. An unlisted identifier or a
// mismatched inner structure simply returns with the key not ready, for LoadFromBytes to report.
void TScKey::DecodePKCS8(const TBytes& data) {
  TCriticalSectionGuard guard(Lock());
  TScASN1Compiler asn1;
  if (!asn1.Decode(Desc::asn1_PKCS8_KEY_DESC, data)) return;
  TScASN1AlgorithmIdentifier algId;
  algId.Decode(asn1.GetLexem("PrivateKeyAlgorithm"));
  const std::string& oid = algId.Algorithm().Value();
  const TBytes& parameters = algId.Parameters();
  TBytes privateKey = asn1.GetLexem("PrivateKey")->GetAsBytes();
  // The destructor wipes the inner private key octets on every way out, including the early
  // returns and exceptions below.
  struct Wipe {
    TBytes& bytes;
    ~Wipe() { WipeBytes(bytes); }
  } wipe{privateKey};

  // Both identifiers carry the same PKCS#1 private structure; the algorithm parameters are not
  // consulted in this branch.
  if (oid == kOIdRSA || oid == kOIdRSAPSS) {
    algorithm_ = TScAsymmetricAlgorithm::aaRSA;
    TScASN1Compiler rsa;
    if (!rsa.Decode(Desc::asn1_RSA_PRIVATE_KEY_PKCS1_DESC, privateKey)) return;
    rsa_.PubMod = Number(rsa, "PubMod");
    rsa_.PubExp = Number(rsa, "PubExp");
    rsa_.D = Number(rsa, "D");
    rsa_.P = Number(rsa, "P");
    rsa_.Q = Number(rsa, "Q");
    rsa_.U = Number(rsa, "U");
    CheckKeyNumbersRSA(*rsa_.PubMod, *rsa_.PubExp);
    CompleteRSAPrivate();
    MarkReady(true);
  } else if (oid == kOIdDSA) {
    algorithm_ = TScAsymmetricAlgorithm::aaDSA;
    TScASN1Compiler domain;
    TScASN1Compiler x;
    // The DSA numbers are split: P, Q and G are in the algorithm parameters, and the inner octets
    // hold X alone.
    if (!domain.Decode(Desc::asn1_DSA_TRUNC_PUBLIC_KEY_PKCS1_DESC, parameters)) return;
    if (!x.Decode(Desc::asn1_DSA_PRIVATE_KEY_PKCS8_DESC, privateKey)) return;
    dsa_.P = Number(domain, "P");
    dsa_.Q = Number(domain, "Q");
    dsa_.G = Number(domain, "G");
    dsa_.X = Number(x, "X");
    CheckKeyNumbersDSA(*dsa_.P, *dsa_.Q, *dsa_.G);
    if (dsa_.X->IsZero() || !dsa_.X->LessThan(*dsa_.Q)) RaiseBroken();
    // The structure has no public value, so Y is computed from X, after X is known to lie in [1, Q
    // - 1].
    dsa_.Y = dsa_.G->ModPow(*dsa_.X, *dsa_.P);
    MarkReady(true);
  } else if (oid == kOIdECPublicKey) {
    // The outer parameters go along because the inner structure may leave its curve out.
    DecodeECPrivateKey(privateKey, parameters);
  } else if (oid == kOIdX25519) {
    DecodeCurve25519PrivateKey(privateKey, false);
  } else if (oid == kOIdEd25519) {
    DecodeCurve25519PrivateKey(privateKey, true);
  }
}

// Y comes from the key octets and the domain from the algorithm parameters.
// DecodeSubjectPublicKeyInfo calls this without going through LoadFromBytes, so it clears the old
// key itself and raises on a mismatch rather than returning quietly.
void TScKey::DecodeCertificateDSAKey(const TBytes& publicKey, const TBytes& parameters) {
  TCriticalSectionGuard guard(Lock());
  MarkReady(false);
  FreeDataLocked();
  algorithm_ = TScAsymmetricAlgorithm::aaDSA;
  TScASN1Compiler y;
  TScASN1Compiler domain;
  if (!y.Decode(Desc::asn1_DSA_CERT_PUBLIC_KEY_DESC, publicKey)) RaiseBroken();
  if (parameters.empty() || !domain.Decode(Desc::asn1_DSA_TRUNC_PUBLIC_KEY_PKCS1_DESC, parameters))
    RaiseBroken();
  dsa_.Y = Number(y, "Y");
  dsa_.P = Number(domain, "P");
  dsa_.Q = Number(domain, "Q");
  dsa_.G = Number(domain, "G");
  CheckKeyNumbersDSA(*dsa_.P, *dsa_.Q, *dsa_.G);
  MarkReady(true);
}

// The order matters: DecodeECParameters installs the curve in ec_.Crypto, which then decodes the
// point. The key becomes ready only after the infinity check, so an exception on the way leaves it
// not ready.
void TScKey::DecodeCertificateECKey(const TBytes& publicKey, const TBytes& parameters) {
  TCriticalSectionGuard guard(Lock());
  MarkReady(false);
  FreeDataLocked();
  algorithm_ = TScAsymmetricAlgorithm::aaEC;
  DecodeECParameters(parameters);
  ec_.PublicPoint = ec_.Crypto->DecodePoint(publicKey);
  CheckECPublicPoint();
  MarkReady(true);
}

// No parameters are read here; the flag alone selects between X25519 and Ed25519.
void TScKey::DecodeCertificateCurve25519Key(const TBytes& publicKey, bool ed25519) {
  TCriticalSectionGuard guard(Lock());
  MarkReady(false);
  FreeDataLocked();
  algorithm_ = TScAsymmetricAlgorithm::aaEC;
  SetCurve25519(ed25519);
  ec_.PublicPoint = ec_.Crypto->DecodePoint(publicKey);
  MarkReady(true);
}

void TScKey::DecodeECParameters(const TBytes& parameters) {
  TScASN1Compiler asn1;
  if (parameters.empty() || !asn1.Decode(Desc::asn1_EC_DOMAIN_PARAMS_DESC, parameters))
    RaiseECParameters();
  DecodeECDomain(*asn1.GetFirstLexem());
}

// A named curve is looked up and installed at once. An explicit one is built in a local object, in
// the order field, coefficients, order, base point, and handed to SetCurve only after the last
// check, so a refused curve is never installed.
void TScKey::DecodeECDomain(TScLexemInfo& choice) {
  TCriticalSectionGuard guard(Lock());
  TScLexemInfo* chosen = choice.GetChoiceValue();
  if (chosen->Name == "Named") {
    const TScECName name = OIdToECName(chosen->GetAsOIdText());
    ec_.ECName = name;
    SetCurve(CreateECCryptography(name));
    return;
  }
  if (chosen->Name != "Specified") RaiseECParameters();

  TScLexemInfo* fieldId = chosen->FindLexem("FieldID");
  const std::string fieldType = fieldId->FindLexem("FieldType")->GetAsOIdText();
  TScLexemInfo* fieldParams = fieldId->FindLexem("Params")->GetChoiceValue();
  std::unique_ptr<TScECCryptographyBI> crypto;
  int32_t fieldBits = 0;
  if (fieldType == kOIdPrimeField) {
    if (fieldParams->Name != "PrimeP") RaiseECParameters();
    auto fp = std::make_unique<TScECCryptographyFp>();
    fp->P = Number(fieldParams);
    fieldBits = fp->P.BitCount();
    // An odd prime above 3; primality itself is left to the checks on the
    // base point below.
    if (fieldBits < 3 || fieldBits > kMaxECFieldBits || !fp->P.IsOdd()) RaiseECParameters();
    crypto = std::move(fp);
  } else if (fieldType == kOIdCharacteristicTwo) {
    if (fieldParams->Name != "CharacteristicTwo") RaiseECParameters();
    const int64_t m = fieldParams->FindLexem("M")->GetAsInteger();
    // Bounding m first keeps the narrowing casts and the SetBit calls below within range.
    if (m < 2 || m > kMaxECFieldBits) RaiseECParameters();
    TScLexemInfo* basis = fieldParams->FindLexem("Params")->GetChoiceValue();
    std::vector<int64_t> terms;
    if (basis->Name == "Trinomial") {
      terms.push_back(basis->GetAsInteger());
    } else if (basis->Name == "Pentanomial") {
      terms = {basis->FindLexem("k1")->GetAsInteger(), basis->FindLexem("k2")->GetAsInteger(),
               basis->FindLexem("k3")->GetAsInteger()};
    } else {
      RaiseECParameters();
    }
    auto f2m = std::make_unique<TScECCryptographyF2m>();
    // The reduction polynomial is kept as a bit pattern: m = 163 with terms 3, 6 and 7 sets bits
    // 0, 3, 6, 7 and 163.
    f2m->P.SetBit(static_cast<uint32_t>(m));
    f2m->P.SetBit(0);
    for (int64_t k : terms) {
      // Each middle term lies strictly between the constant and z^m, once.
      if (k < 1 || k >= m || f2m->P.TestBit(static_cast<uint32_t>(k))) RaiseECParameters();
      f2m->P.SetBit(static_cast<uint32_t>(k));
    }
    // One more than m, since z^m itself takes a bit: 164 for m = 163. The coefficient check below
    // relies on this.
    fieldBits = f2m->P.BitCount();
    crypto = std::move(f2m);
  } else {
    RaiseECParameters();
  }

  crypto->SetSize((fieldBits + 7) / 8);
  TScLexemInfo* curve = chosen->FindLexem("Curve");
  crypto->A = TBigInteger::CreateFromBytes(curve->FindLexem("A")->GetAsBytes());
  crypto->B = TBigInteger::CreateFromBytes(curve->FindLexem("B")->GetAsBytes());
  if (TScLexemInfo* seed = curve->FindLexem("Seed"); !seed->GetIsEmpty())
    crypto->Seed = seed->GetAsBytes();
  crypto->N = Number(chosen->FindLexem("Order"));
  if (TScLexemInfo* cofactor = chosen->FindLexem("Cofactor"); !cofactor->GetIsEmpty()) {
    const int64_t h = cofactor->GetAsInteger();
    // Checked before the cast, which would otherwise cut a large cofactor down to another number.
    if (h < 0 || h > INT32_MAX) RaiseECParameters();
    crypto->Cofactor = static_cast<int32_t>(h);
  }
  // A curve group can be slightly larger than its field, hence the extra bit. Over P = 7, which
  // has 3 bits, a group may have up to 13 points, which takes 4.
  if (crypto->N.BitCount() < 2 || crypto->N.BitCount() > fieldBits + 1) RaiseECParameters();
  // In a binary field an element has degree below m, so at most fieldBits - 1 bits; for m = 163 a
  // coefficient of 164 bits is refused. In a prime field it is compared with P as a number.
  const bool binary = crypto->IsBinaryField();
  // Coefficients are field elements.
  if (binary ? (crypto->A.BitCount() >= fieldBits || crypto->B.BitCount() >= fieldBits)
             : (!crypto->A.LessThan(crypto->P) || !crypto->B.LessThan(crypto->P)))
    RaiseECParameters();
  // Whatever fails in preparing the field or decoding the base point is reported as bad
  // parameters. The raise inside the block is caught too and comes out with the same code.
  try {
    crypto->PrepareField();
    auto base = crypto->DecodePoint(chosen->FindLexem("Base")->GetAsBytes());
    auto* g = dynamic_cast<TScECPointBI*>(base.get());
    if (g == nullptr || g->IsInfinity()) RaiseECParameters();
    crypto->G = *g;
  } catch (const EScError&) {
    RaiseECParameters();
  }
  // N must be the order of G: N x G is the point at infinity.
  bool infinity = false;
  // MultiplyPoint reports the point at infinity by throwing sePointInfinitive, so here that
  // exception is the success. If G has order 7 and N is given as 5, the call returns an ordinary
  // point and the curve is refused.
  try {
    crypto->MultiplyPoint(crypto->G, TScECPrivateKeyBI(crypto->N));
  } catch (const EScError& e) {
    if (e.ErrorCode() != TScErrorCode::sePointInfinitive) RaiseECParameters();
    infinity = true;
  }
  if (!infinity) RaiseECParameters();
  SetCurve(std::move(crypto));
}

// The curve comes from the structure's own parameters if present, otherwise from the outer PKCS #8
// ones; with neither, it raises. DER of another shape returns with the key not ready, which
// DecodeKeyStructure uses to try the Curve25519 form.
void TScKey::DecodeECPrivateKey(const TBytes& data, const TBytes& outer) {
  TCriticalSectionGuard guard(Lock());
  algorithm_ = TScAsymmetricAlgorithm::aaEC;
  TScASN1Compiler asn1;
  if (!asn1.Decode(Desc::asn1_EC_PRIVATE_KEY_DESC, data)) return;
  TScLexemInfo* params = asn1.GetLexem("Params");
  if (!params->GetIsEmpty()) {
    DecodeECDomain(*params);
  } else if (!outer.empty()) {
    DecodeECParameters(outer);
  } else {
    RaiseECParameters();
  }
  const auto* curve = dynamic_cast<const TScECCryptographyBI*>(ec_.Crypto.get());
  if (curve == nullptr) RaiseECParameters();
  TBytes secret = asn1.GetLexem("PrivateKey")->GetAsBytes();
  // An empty or out-of-range scalar is no key.
  const bool empty = secret.empty();
  auto key = std::make_unique<TScECPrivateKeyBI>(TBigInteger::CreateFromBytes(secret));
  // Wiped before the range check, because that check can throw. Whether the octets were empty has
  // been noted already.
  WipeBytes(secret);
  if (empty || key->Value.IsZero() || !key->Value.LessThan(curve->N)) RaiseBroken();
  // The public point is derived, never taken from the structure.
  ec_.PublicPoint = curve->MultiplyPoint(curve->G, *key);
  // Moved only now, since the multiplication above still reads the scalar through key.
  ec_.PrivateKey = std::move(key);
  MarkReady(true);
}

// Expects an OCTET STRING holding exactly 32 octets, the inner wrapping that EncodePKCS8 writes
// for these keys. Any other length returns with the key not ready.
void TScKey::DecodeCurve25519PrivateKey(const TBytes& data, bool ed25519) {
  TCriticalSectionGuard guard(Lock());
  algorithm_ = TScAsymmetricAlgorithm::aaEC;
  TScASN1Compiler asn1;
  if (!asn1.Decode(Desc::asn1_EC_POINT_DESC, data)) return;
  TBytes secret = asn1.GetFirstLexem()->GetAsBytes();
  if (secret.size() != 32) {
    WipeBytes(secret);
    return;
  }
  // Has to come before the static_cast below, which relies on ec_.Crypto being a Curve25519
  // object.
  SetCurve25519(ed25519);
  auto key = T32BytesField::CreateFromBytes(secret);
  WipeBytes(secret);
  ec_.PublicPoint =
      static_cast<const TScECCryptographyX25519&>(*ec_.Crypto).ComputePublicPoint(*key);
  ec_.PrivateKey = std::move(key);
  MarkReady(true);
}

// Empty parameters keep the kind given by the flag. Otherwise they must hold the integer 1 for
// X25519 or 2 for Ed25519, and that number overrides the flag.
void TScKey::DecodeCurve25519Params(const TBytes& parameters, bool ed25519) {
  TCriticalSectionGuard guard(Lock());
  SetCurve25519(ed25519);
  if (parameters.empty()) return;
  TScASN1Compiler asn1;
  int64_t kind = 0;
  try {
    if (!asn1.Decode(Desc::asn1_X25519_PUBLIC_KEY_PARAMS_DESC, parameters)) RaiseECParameters();
    kind = asn1.GetLexem("Parameters")->GetAsInteger();
  } catch (const EScError&) {
    RaiseECParameters();
  }
  if (kind != 1 && kind != 2) RaiseECParameters();
  static_cast<TScECCryptographyX25519&>(*ec_.Crypto)
      .SetKind(kind == 2 ? TScCurve25519Kind::ckEd25519 : TScCurve25519Kind::ckX25519);
}

// Writes the kind number that DecodeCurve25519Params reads back; a key on another curve has no
// such parameters and raises.
TBytes TScKey::EncodeCurve25519Params() const {
  TCriticalSectionGuard guard(Lock());
  const auto* crypto = dynamic_cast<const TScECCryptographyX25519*>(ec_.Crypto.get());
  if (crypto == nullptr) throw EScError(TScErrorCode::seUnsupportedECParameters);
  TScASN1Compiler asn1;
  if (!asn1.InitStructure(Desc::asn1_X25519_PUBLIC_KEY_PARAMS_DESC))
    throw EScError(TScErrorCode::seUnsupportedECParameters);
  asn1.GetLexem("Parameters")->SetAsInteger(crypto->Kind() == TScCurve25519Kind::ckEd25519 ? 2 : 1);
  return asn1.Encode();
}

void TScKey::CheckECPublicPoint() const {
  // DecodePoint checks that a point lies on the curve; the point at
  // infinity is the one encoding it lets through, and no key.
  if (const auto* point = dynamic_cast<const TScECPointBI*>(ec_.PublicPoint.get());
      point != nullptr && point->IsInfinity())
    throw EScError(TScErrorCode::seWrongECPointFormat);
}

// Makes P, Q and U agree with the CRT formula of RSAPrivateOperation, which needs U = Q^-1 mod P,
// and then derives DP and DQ.
void TScKey::CompleteRSAPrivate() {
  TCriticalSectionGuard guard(Lock());
  if (!rsa_.D || !rsa_.P || !rsa_.Q || !rsa_.U || !rsa_.PubMod) RaiseBroken();
  TBigInteger& p = *rsa_.P;
  TBigInteger& q = *rsa_.Q;
  if (p.BitCount() < 2 || q.BitCount() < 2) RaiseBroken();
  // The primes must make the modulus, or the CRT results would be garbage
  // that can give the factors away.
  if (!p.Multiply(q).IsEqual(*rsa_.PubMod)) RaiseBroken();
  try {
    // Some keys hold P^-1 mod Q instead; exchanging the primes makes U fit. For P = 11, Q = 7 and
    // U = 2, 7^-1 mod 11 is 8, but 11^-1 mod 7 is 2, so P becomes 7 and Q becomes 11. p and q are
    // references, so the swap changes the key itself.
    if (!q.ModInverse(p).IsEqual(*rsa_.U)) {
      if (!p.ModInverse(q).IsEqual(*rsa_.U)) RaiseBroken();
      std::swap(p, q);
    }
  } catch (const EScError& e) {
    // A mismatch of U already has the right code; a failed inversion, as with P equal to Q, is
    // turned into it.
    if (e.ErrorCode() == TScErrorCode::seBrokenKey) throw;
    RaiseBroken();
  }
  // Computed after the possible swap, so that each exponent belongs to the final prime. With D =
  // 43, P = 7 and Q = 11, DP is 43 mod 6 = 1 and DQ is 43 mod 10 = 3.
  rsa_.DP = rsa_.D->Mod(p.AddInt64(-1));
  rsa_.DQ = rsa_.D->Mod(q.AddInt64(-1));
}

}  // namespace orvelle
