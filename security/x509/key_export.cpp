// How a key is written out for key files, and read back from a public key
// file: PKCS #8 PrivateKeyInfo (RFC 5208) of a private key, with the RSA
// and DSA private values, a SEC1 ECPrivateKey (RFC 5915) or the RFC 8410
// Curve25519 value inside; SubjectPublicKeyInfo (RFC 5280, 3279, 5480,
// 8410) of a public key. The forms are the ones `openssl pkey` writes.
//
// The private structures are built here octet by octet in wiping containers
// rather than in a value tree, whose buffers are reused without being wiped.

#include <span>
#include <vector>

#include "security/crypto/curve25519/curve25519.h"
#include "security/crypto/ec/ec_curve_oids.h"
#include "security/runtime/exceptions.h"
#include "security/x509/algorithm_identifier.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "security/x509/asn1/asn1_conversions.h"
#include "security/x509/key.h"
#include "security/x509/x509_oids.h"

namespace orvelle {

namespace {

using namespace x509_oids;

// Bases of the characteristic-two field (X9.62).
constexpr const char* kOIdTrinomialBasis = "1.2.840.10045.1.2.3.2";
constexpr const char* kOIdPentanomialBasis = "1.2.840.10045.1.2.3.3";

using TDer = TSecureBytes;
using TDerParts = std::initializer_list<std::span<const uint8_t>>;

void AppendDerLength(TDer& out, size_t length) {
  if (length < 0x80) {
    out.push_back(static_cast<uint8_t>(length));
    return;
  }
  uint8_t octets[sizeof(size_t)];
  int count = 0;
  for (size_t rest = length; rest != 0; rest >>= 8) octets[count++] = static_cast<uint8_t>(rest);
  out.push_back(static_cast<uint8_t>(0x80 | count));
  while (count > 0) out.push_back(octets[--count]);
}

// One element: Tag, the DER length, then the parts one after another.
TDer DerElement(uint8_t tag, TDerParts parts) {
  size_t size = 0;
  for (const auto& part : parts) size += part.size();
  TDer out;
  out.reserve(size + 1 + 1 + sizeof(size_t));
  out.push_back(tag);
  AppendDerLength(out, size);
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TDer DerSequence(TDerParts parts) {
  return DerElement(0x30, parts);
}

TDer DerOctetString(std::span<const uint8_t> content) {
  return DerElement(0x04, {content});
}

TDer DerBitString(std::span<const uint8_t> content) {
  const uint8_t unused = 0;
  return DerElement(0x03, {std::span(&unused, 1), content});
}

TDer DerOid(const std::string& dotted) {
  return DerElement(0x06, {TScASN1Writer::FromOIdText(dotted)});
}

TDer DerNull() {
  return TDer{0x05, 0x00};
}

TDer DerSmallInteger(int64_t value) {
  return DerElement(0x02, {TScASN1Writer::FromInteger(value)});
}

// A non-negative INTEGER; its octets may be secret, so the copy the number
// hands out is wiped.
TDer DerInteger(const TBigInteger& value) {
  TBytes magnitude = value.GetBytes();
  const uint8_t zero = 0;
  const bool sign = !magnitude.empty() && (magnitude[0] & 0x80) != 0;
  TDer out = DerElement(0x02, {std::span(&zero, sign ? 1 : 0), magnitude});
  WipeBytes(magnitude);
  return out;
}

TDer DerInteger(const std::optional<TBigInteger>& value) {
  if (!value) throw EScError(TScErrorCode::seBrokenKey);
  return DerInteger(*value);
}

TDer DerAlgorithmIdentifier(const char* oid, std::span<const uint8_t> parameters) {
  return DerSequence({DerOid(oid), parameters});
}

TBytes PublicBytes(const TDer& der) {
  return TBytes(der.begin(), der.end());
}

// ECParameters (RFC 5480): the curve's identifier, or for a key read with
// explicit parameters those parameters again (X9.62 / SEC1 C.2).
TDer ECParametersOf(TScECName name, const TScECCryptographyBI& curve) {
  if (curve.NamedCurve()) return DerOid(ECNameToOId(name));
  TDer fieldId;
  if (!curve.IsBinaryField()) {
    fieldId = DerSequence({DerOid(kOIdPrimeField), DerInteger(curve.P)});
  } else {
    // z^m + the middle terms + 1; the middle terms from the lowest up.
    const int32_t m = curve.P.BitCount() - 1;
    std::vector<int64_t> terms;
    for (int32_t k = 1; k < m; ++k) {
      if (curve.P.TestBit(static_cast<uint32_t>(k))) terms.push_back(k);
    }
    TDer basis;
    TDer parameters;
    if (terms.size() == 1) {
      basis = DerOid(kOIdTrinomialBasis);
      parameters = DerSmallInteger(terms[0]);
    } else if (terms.size() == 3) {
      basis = DerOid(kOIdPentanomialBasis);
      parameters = DerSequence(
          {DerSmallInteger(terms[0]), DerSmallInteger(terms[1]), DerSmallInteger(terms[2])});
    } else {
      throw EScError(TScErrorCode::seUnsupportedECParameters);
    }
    fieldId = DerSequence(
        {DerOid(kOIdCharacteristicTwo), DerSequence({DerSmallInteger(m), basis, parameters})});
  }
  const TDer seed = curve.Seed.empty() ? TDer() : DerBitString(curve.Seed);
  const TDer shape = DerSequence({DerOctetString(curve.A.GetBytesPadded(curve.Size())),
                                  DerOctetString(curve.B.GetBytesPadded(curve.Size())), seed});
  const TDer cofactor = curve.Cofactor > 0 ? DerSmallInteger(curve.Cofactor) : TDer();
  return DerSequence({DerSmallInteger(1), fieldId, shape,
                      DerOctetString(curve.EncodePoint(curve.G)), DerInteger(curve.N), cofactor});
}

const TScECCryptographyX25519* Curve25519Of(const TScECParameters& ec) {
  return dynamic_cast<const TScECCryptographyX25519*>(ec.Crypto.get());
}

const char* Curve25519OId(const TScECCryptographyX25519& curve) {
  return curve.Kind() == TScCurve25519Kind::ckEd25519 ? kOIdEd25519 : kOIdX25519;
}

}  // namespace

TSecureBytes TScKey::EncodePKCS8() {
  CheckReady();
  TCriticalSectionGuard guard(Lock());
  if (!GetIsPrivate()) throw EScError(TScErrorCode::seNotCompatibleFormatWithPublicKeyOnly);
  const TDer version = DerSmallInteger(0);
  switch (algorithm_) {
    case TScAsymmetricAlgorithm::aaRSA: {
      const TScRSAParameters& r = rsa_;
      if (!r.P || !r.Q || !r.D) throw EScError(TScErrorCode::seBrokenKey);
      // A key given its numbers directly may lack the CRT values.
      const TBigInteger dp = r.DP ? *r.DP : r.D->Mod(r.P->AddInt64(-1));
      const TBigInteger dq = r.DQ ? *r.DQ : r.D->Mod(r.Q->AddInt64(-1));
      const TBigInteger u = r.U ? *r.U : r.Q->ModInverse(*r.P);
      const TDer privateKey = DerSequence({version, DerInteger(r.PubMod), DerInteger(r.PubExp),
                                           DerInteger(r.D), DerInteger(r.P), DerInteger(r.Q),
                                           DerInteger(dp), DerInteger(dq), DerInteger(u)});
      return DerSequence(
          {version, DerAlgorithmIdentifier(kOIdRSA, DerNull()), DerOctetString(privateKey)});
    }
    case TScAsymmetricAlgorithm::aaDSA: {
      const TDer domain = DerSequence({DerInteger(dsa_.P), DerInteger(dsa_.Q), DerInteger(dsa_.G)});
      return DerSequence(
          {version, DerAlgorithmIdentifier(kOIdDSA, domain), DerOctetString(DerInteger(dsa_.X))});
    }
    case TScAsymmetricAlgorithm::aaEC: {
      if (const auto* curve25519 = Curve25519Of(ec_)) {
        const auto& value = static_cast<const T32BytesField&>(*ec_.PrivateKey);
        return DerSequence({version, DerAlgorithmIdentifier(Curve25519OId(*curve25519), {}),
                            DerOctetString(DerOctetString(value.GetSecureBytes()))});
      }
      const auto& curve = static_cast<const TScECCryptographyBI&>(*ec_.Crypto);
      const auto& value = static_cast<const TScECPrivateKeyBI&>(*ec_.PrivateKey).Value;
      // The scalar in as many octets as the group order takes (RFC 5915).
      TBytes scalar = value.GetBytesPadded((curve.N.BitCount() + 7) / 8);
      TDer secret = DerOctetString(scalar);
      WipeBytes(scalar);
      const TDer publicKey = DerElement(0xA1, {DerBitString(curve.EncodePoint(*ec_.PublicPoint))});
      const TDer privateKey = DerSequence({DerSmallInteger(1), secret, publicKey});
      return DerSequence(
          {version, DerAlgorithmIdentifier(kOIdECPublicKey, ECParametersOf(ec_.ECName, curve)),
           DerOctetString(privateKey)});
    }
  }
  throw EScError(TScErrorCode::seBrokenKey);
}

TBytes TScKey::EncodeSubjectPublicKeyInfo() {
  CheckReady();
  TCriticalSectionGuard guard(Lock());
  switch (algorithm_) {
    case TScAsymmetricAlgorithm::aaRSA:
      return PublicBytes(DerSequence(
          {DerAlgorithmIdentifier(kOIdRSA, DerNull()),
           DerBitString(DerSequence({DerInteger(rsa_.PubMod), DerInteger(rsa_.PubExp)}))}));
    case TScAsymmetricAlgorithm::aaDSA: {
      const TDer domain = DerSequence({DerInteger(dsa_.P), DerInteger(dsa_.Q), DerInteger(dsa_.G)});
      return PublicBytes(
          DerSequence({DerAlgorithmIdentifier(kOIdDSA, domain), DerBitString(DerInteger(dsa_.Y))}));
    }
    case TScAsymmetricAlgorithm::aaEC: {
      if (!ec_.Crypto || !ec_.PublicPoint) throw EScError(TScErrorCode::seBrokenKey);
      const TBytes point = ec_.Crypto->EncodePoint(*ec_.PublicPoint);
      if (const auto* curve25519 = Curve25519Of(ec_)) {
        return PublicBytes(DerSequence(
            {DerAlgorithmIdentifier(Curve25519OId(*curve25519), {}), DerBitString(point)}));
      }
      const auto& curve = static_cast<const TScECCryptographyBI&>(*ec_.Crypto);
      return PublicBytes(
          DerSequence({DerAlgorithmIdentifier(kOIdECPublicKey, ECParametersOf(ec_.ECName, curve)),
                       DerBitString(point)}));
    }
  }
  throw EScError(TScErrorCode::seBrokenKey);
}

void TScKey::DecodeSubjectPublicKeyInfo(const TBytes& der) {
  SetReady(false);
  TScASN1Compiler asn1;
  if (!asn1.Decode(TScASN1Description::asn1_EC_PUBLIC_KEY_DESC, der))
    throw EScError(TScErrorCode::seBrokenKey);
  TScASN1AlgorithmIdentifier algorithm;
  algorithm.Decode(asn1.GetLexem("Algorithm"));
  const std::string& oid = algorithm.Algorithm().Value();
  const TBytes publicKey = asn1.GetLexem("SubjectPublicKey")->GetAsBytes();
  if (oid == kOIdRSA) {
    LoadFromBytes(publicKey, TScKeyImportFormat::kfKeyStructure, TScAsymmetricAlgorithm::aaRSA,
                  true);
  } else if (oid == kOIdDSA) {
    DecodeCertificateDSAKey(publicKey, algorithm.Parameters());
  } else {
    // The EC key structure is the SubjectPublicKeyInfo itself.
    LoadFromBytes(der, TScKeyImportFormat::kfKeyStructure, TScAsymmetricAlgorithm::aaEC, true);
  }
}

}  // namespace orvelle
