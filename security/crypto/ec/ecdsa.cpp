#include <optional>

#include "security/crypto/ec/ecdsa_signature.h"
#include "security/crypto/ec/elliptic_curve.h"
#include "security/runtime/exceptions.h"
#include "security/x509/asn1/asn1_compiler.h"

namespace orvelle {

namespace {

// DER of SEQUENCE { INTEGER r, INTEGER s }.
TBytes EncodeSignature(const TBigInteger& r, const TBigInteger& s) {
  TScASN1Compiler asn1;
  if (!asn1.InitStructure(TScASN1Description::asn1_EC_SIGN_DESC))
    throw EScError(TScErrorCode::seWrongDataFormat);
  const TBytes rb = r.GetBytes();
  const TBytes sb = s.GetBytes();
  asn1.GetLexem("R")->SetAsUnsignedInteger(rb);
  asn1.GetLexem("S")->SetAsUnsignedInteger(sb);
  return asn1.Encode();
}

// r and s of a signature in strict DER. The reader also takes BER forms,
// trailing bytes and padded integers; re-encoding and comparing refuses all
// of them, so that one signature has exactly one valid encoding.
std::optional<std::pair<TBigInteger, TBigInteger>> DecodeSignature(const TBytes& signature) {
  TBigInteger r;
  TBigInteger s;
  try {
    TScASN1Compiler asn1;
    if (!asn1.Decode(TScASN1Description::asn1_EC_SIGN_DESC, signature)) return std::nullopt;
    r = TBigInteger::CreateFromBytes(asn1.GetLexem("R")->GetAsUnsignedInteger());
    s = TBigInteger::CreateFromBytes(asn1.GetLexem("S")->GetAsUnsignedInteger());
  } catch (const Exception&) {
    return std::nullopt;
  }
  if (EncodeSignature(r, s) != signature) return std::nullopt;
  return std::make_pair(std::move(r), std::move(s));
}

}  // namespace

TBytes TScECCryptographyBI::SignHash(const TBytes& hash, const TScECPrivateKey& privateKey,
                                     const TScCustomECPoint* /*publicPoint*/) const {
  const auto* key = dynamic_cast<const TScECPrivateKeyBI*>(&privateKey);
  if (key == nullptr) throw EScError(TScErrorCode::seInvalidInputArgs);
  TBigInteger r;
  TBigInteger s;
  SignHashRS(hash, key->Value, r, s);
  return EncodeSignature(r, s);
}

bool TScECCryptographyBI::VerifySignature(const TBytes& hash, const TBytes& signature,
                                          const TScCustomECPoint& publicPoint) const {
  if (dynamic_cast<const TScECPointBI*>(&publicPoint) == nullptr)
    throw EScError(TScErrorCode::seInvalidInputArgs);
  const auto rs = DecodeSignature(signature);
  if (!rs) return false;
  return VerifySignatureRS(hash, rs->first, rs->second, publicPoint);
}

}  // namespace orvelle

namespace orvelle {

TBytes EncodeDSSSignature(const TBigInteger& r, const TBigInteger& s) {
  return EncodeSignature(r, s);
}

std::optional<std::pair<TBigInteger, TBigInteger>> DecodeDSSSignature(const TBytes& signature) {
  return DecodeSignature(signature);
}

}  // namespace orvelle
