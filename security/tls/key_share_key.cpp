#include "security/tls/key_share_key.h"

#include "security/crypto/curve25519/curve25519.h"
#include "security/runtime/bytes.h"
#include "security/runtime/exceptions.h"

namespace orvelle {

namespace {

bool AllZero(const uint8_t* data, size_t count) {
  // Constant time: the bytes may be a shared secret.
  uint8_t acc = 0;
  for (size_t i = 0; i < count; ++i) acc |= data[i];
  return acc == 0;
}

}  // namespace

TKeyShareKey::~TKeyShareKey() = default;

std::unique_ptr<TKeyShareKey> TKeyShareKey::Generate(TScECName curve) {
  std::unique_ptr<TKeyShareKey> key(new TKeyShareKey);
  key->params_.ECName = curve;
  key->params_.Crypto = CreateECCryptography(curve);
  key->params_.Crypto->GenerateKeyPair(key->params_, nullptr);
  return key;
}

std::unique_ptr<TKeyShareKey> TKeyShareKey::Clone() const {
  std::unique_ptr<TKeyShareKey> key(new TKeyShareKey);
  key->params_.ECName = params_.ECName;
  key->params_.Crypto = params_.Crypto->Clone();
  if (params_.PublicPoint) key->params_.PublicPoint = params_.PublicPoint->Clone();
  if (params_.PrivateKey) key->params_.PrivateKey = params_.PrivateKey->Clone();
  return key;
}

TBytes TKeyShareKey::EncodedPublicKey() const {
  return params_.Crypto->EncodePoint(*params_.PublicPoint);
}

TBytes TKeyShareKey::ComputeSharedSecret(const TScCustomECPoint& peer) const {
  auto product = params_.Crypto->MultiplyPoint(peer, *params_.PrivateKey);
  if (auto* x = dynamic_cast<const TScECPointX25519*>(product.get())) {
    const TCurve25519Bytes& bytes = x->Bytes();
    if (AllZero(bytes.data(), bytes.size())) {
      throw EScError(TScErrorCode::seWrongECPointFormat);
    }
    return TBytes(bytes.begin(), bytes.end());
  }
  const auto& point = dynamic_cast<const TScECPointBI&>(*product);
  return point.X.GetBytesPadded(params_.Crypto->Size());
}

std::unique_ptr<TScCustomECPoint> DecodeKeySharePoint(TScECName curve, const TBytes& data) {
  auto crypto = CreateECCryptography(curve);
  auto point = crypto->DecodePoint(data);
  if (auto* bi = dynamic_cast<const TScECPointBI*>(point.get());
      bi != nullptr && bi->IsInfinity()) {
    throw EScError(TScErrorCode::seWrongECPointFormat);
  }
  if (curve == TScECName::x25519 && AllZero(data.data(), data.size())) {
    throw EScError(TScErrorCode::seWrongECPointFormat);
  }
  return point;
}

}  // namespace orvelle
