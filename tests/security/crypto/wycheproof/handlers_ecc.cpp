// ECDSA and ECDH files of every Weierstrass curve of the curve table (prime
// and binary fields), through the curve interface:
//   - ECDSA with DER signatures (ecdsa_verify_schema) and with the raw
//     r || s form (ecdsa_p1363_verify_schema);
//   - ECDH with the public key as an encoded point (ecdh_ecpoint_test_schema)
//     or as a SubjectPublicKeyInfo (ecdh_test_schema), whose point is taken
//     from the key's BIT STRING through the ASN.1 engine.
// Curves outside the table (brainpool, ...) and hashes we do not have skip
// the file. Every case runs on the portable code and, where the CPU has
// them, on the MULX/ADX and carry-less multiply paths; both must agree.

#include <array>
#include <memory>
#include <stdexcept>
#include <string>

#include "security/crypto/cpu_features.h"
#include "security/crypto/ec/elliptic_curve.h"
#include "security/crypto/hash/hash_algorithm.h"
#include "security/crypto/hash/sha1.h"
#include "security/crypto/hash/sha2.h"
#include "security/runtime/exceptions.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "wycheproof/wycheproof.h"

namespace orvelle::wycheproof {

namespace {

constexpr std::array<const char*, kECNameCount> kCurveNames = {
    "x25519",    "secp160r1", "secp160r2", "secp160k1", "secp192r1", "secp192k1", "secp224r1",
    "secp224k1", "secp256r1", "secp256k1", "secp384r1", "secp521r1", "sect163r1", "sect163r2",
    "sect163k1", "sect193r1", "sect193r2", "sect233r1", "sect233k1", "sect239k1", "sect283r1",
    "sect283k1", "sect409r1", "sect409k1", "sect571r1", "sect571k1",
};

// The curve object of a Weierstrass curve of the table, by its file name.
std::shared_ptr<const TScECCryptographyBI> CurveByName(const std::string& name) {
  for (size_t i = 0; i < kCurveNames.size(); ++i) {
    if (name != kCurveNames[i]) continue;
    const auto ecName = static_cast<TScECName>(i);
    if (ecName == TScECName::x25519) break;
    std::unique_ptr<TScCustomECCryptography> curve;
    try {
      curve = CreateECCryptography(ecName);
    } catch (const Exception& e) {
      throw NotSupported("curve " + name + ": " + e.what());
    }
    auto* bi = dynamic_cast<TScECCryptographyBI*>(curve.get());
    if (bi == nullptr) break;
    curve.release();
    return std::shared_ptr<const TScECCryptographyBI>(bi);
  }
  throw NotSupported("curve " + name);
}

THashAlgorithmClass HashByName(const std::string& name) {
  if (name == "SHA-1") return THash_SHA1::Class();
  if (name == "SHA-224") return THash_SHA2_224::Class();
  if (name == "SHA-256") return THash_SHA2_256::Class();
  if (name == "SHA-384") return THash_SHA2_384::Class();
  if (name == "SHA-512") return THash_SHA2_512::Class();
  throw NotSupported("hash " + name);
}

// Verification answers False for every signature that does not verify and
// raises only for unusable arguments, which a decoded key never is. So an
// exception here is a fault, not a refusal: the case fails instead of
// counting as Invalid.
template <class Verify>
TVerdict VerifyWithoutRaising(Verify verify) {
  try {
    return Verdict(verify());
  } catch (const Exception& e) {
    throw std::runtime_error(std::string("verification raised ") + e.ClassName() + ": " + e.what());
  }
}

bool HasAdxOrClmul() {
  return HasAdx() || HasPclmul();
}

TBytes Digest(THashAlgorithmClass hash, const TBytes& message) {
  return hash->Create()->ComputeHash(message);
}

struct TGroupKey {
  std::shared_ptr<const TScECCryptographyBI> curve;
  std::shared_ptr<const TScCustomECPoint> point;
  THashAlgorithmClass hash;
};

TGroupKey ReadVerifyGroup(const json& group) {
  const json& key = group.at("publicKey");
  TGroupKey g;
  g.curve = CurveByName(key.at("curve").get<std::string>());
  g.hash = HashByName(group.at("sha").get<std::string>());
  g.point = g.curve->DecodePoint(HexField(key, "uncompressed"));
  return g;
}

// The point of a SubjectPublicKeyInfo for id-ecPublicKey on the named curve;
// anything else (another algorithm or curve, explicit parameters, BER or
// trailing data) raises.
TBytes PointFromSubjectPublicKeyInfo(const TBytes& der, const TScECCurveInfo& row) {
  TScASN1Compiler asn1;
  if (!asn1.Decode(TScASN1Description::asn1_EC_PUBLIC_KEY_DESC, der))
    throw InvalidDataException("not a SubjectPublicKeyInfo");
  TScLexemInfo* algorithm = asn1.GetFirstLexem()->GetLexemByName("Algorithm");
  TScLexemInfo* params = asn1.GetLexem("Parameters");
  if (algorithm == nullptr || params == nullptr ||
      algorithm->GetLexemByName("Algorithm")->GetAsOIdText() != "1.2.840.10045.2.1" ||
      params->GetAsOIdText() != row.OId)
    throw InvalidDataException("not a key of this curve");
  TBytes point = asn1.GetLexem("SubjectPublicKey")->GetAsBytes();
  // The reader takes BER and trailing bytes; the one DER form of this key,
  // built afresh, must be what we were given.
  TScASN1Compiler canonical;
  canonical.InitStructure(TScASN1Description::asn1_EC_PUBLIC_KEY_DESC);
  canonical.GetFirstLexem()
      ->GetLexemByName("Algorithm")
      ->GetLexemByName("Algorithm")
      ->SetAsOIdText("1.2.840.10045.2.1");
  canonical.GetLexem("Parameters")->SetEncodedData(params->GetEncodedData());
  canonical.GetLexem("SubjectPublicKey")->SetAsBytes(point);
  if (canonical.Encode() != der) throw InvalidDataException("not DER");
  return point;
}

TCaseRunner EcdhRunner(const json& group, bool spki) {
  const std::string curveName = group.at("curve").get<std::string>();
  std::shared_ptr<const TScECCryptographyBI> curve = CurveByName(curveName);
  const TScECCurveInfo* row = nullptr;
  for (size_t i = 0; i < kCurveNames.size(); ++i)
    if (curveName == kCurveNames[i]) row = &ECCurveInfo(static_cast<TScECName>(i));
  return [curve, spki, row](const json& test) {
    const TBytes encoded = HexField(test, "public");
    const TBytes point = spki ? PointFromSubjectPublicKeyInfo(encoded, *row) : encoded;
    const std::unique_ptr<TScCustomECPoint> peer = curve->DecodePoint(point);
    const TScECPrivateKeyBI d(TBigInteger::CreateFromBytes(HexField(test, "private")));
    return OnEveryPath(HasAdxOrClmul, [&] {
      const std::unique_ptr<TScCustomECPoint> shared = curve->MultiplyPoint(*peer, d);
      const TBytes secret =
          static_cast<const TScECPointBI&>(*shared).X.GetBytesPadded(curve->Size());
      return Verdict(secret == HexField(test, "shared"));
    });
  };
}

}  // namespace

void RegisterHandlers_ecc(WycheproofRegistry& registry) {
  // Older releases of the vectors name the schemas without a version.
  for (const char* schema : {"ecdsa_verify_schema_v1.json", "ecdsa_verify_schema.json"}) {
    THandler h;
    h.algorithm = "ECDSA";
    h.schema = schema;
    h.forGroup = [](const json& group) -> TCaseRunner {
      TGroupKey key = ReadVerifyGroup(group);
      return [key](const json& test) {
        const TBytes digest = Digest(key.hash, HexField(test, "msg"));
        const TBytes sig = HexField(test, "sig");
        return OnEveryPath(HasAdxOrClmul, [&] {
          return VerifyWithoutRaising(
              [&] { return key.curve->VerifySignature(digest, sig, *key.point); });
        });
      };
    };
    registry.Add(std::move(h));
  }
  for (const char* schema :
       {"ecdsa_p1363_verify_schema_v1.json", "ecdsa_p1363_verify_schema.json"}) {
    THandler h;
    h.algorithm = "ECDSA";
    h.schema = schema;
    h.forGroup = [](const json& group) -> TCaseRunner {
      TGroupKey key = ReadVerifyGroup(group);
      // r and s each take the byte length of the group order.
      const auto half = static_cast<size_t>((key.curve->N.BitCount() + 7) / 8);
      return [key, half](const json& test) {
        const TBytes sig = HexField(test, "sig");
        if (sig.size() != 2 * half) return TVerdict::Invalid;
        const TBigInteger r = TBigInteger::CreateFromBytes(sig.data(), half);
        const TBigInteger s = TBigInteger::CreateFromBytes(sig.data() + half, half);
        const TBytes digest = Digest(key.hash, HexField(test, "msg"));
        return OnEveryPath(HasAdxOrClmul, [&] {
          return VerifyWithoutRaising(
              [&] { return key.curve->VerifySignatureRS(digest, r, s, *key.point); });
        });
      };
    };
    registry.Add(std::move(h));
  }
  for (const char* schema : {"ecdh_ecpoint_test_schema_v1.json", "ecdh_ecpoint_test_schema.json"}) {
    THandler h;
    h.algorithm = "ECDH";
    h.schema = schema;
    h.forGroup = [](const json& group) { return EcdhRunner(group, false); };
    registry.Add(std::move(h));
  }
  for (const char* schema : {"ecdh_test_schema_v1.json", "ecdh_test_schema.json"}) {
    THandler h;
    h.algorithm = "ECDH";
    h.schema = schema;
    h.forGroup = [](const json& group) { return EcdhRunner(group, true); };
    registry.Add(std::move(h));
  }
}

}  // namespace orvelle::wycheproof
