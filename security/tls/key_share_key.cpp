/*
 * Makes, copies and encodes elliptic-curve key pairs for key shares, and derives the shared secret
 * from a pair and a peer's point. DecodeKeySharePoint turns the peer's bytes into the point that
 * ComputeSharedSecret takes, and both must use the same curve. X25519 is told from the other
 * curves by the point's dynamic type.
 */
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
  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<TKeyShareKey> key(new TKeyShareKey);
  key->key_ = std::make_unique<TScKey>();
  key->key_->GenerateEC(curve);
  return key;
}

std::unique_ptr<TKeyShareKey> TKeyShareKey::Clone() const {
  std::unique_ptr<TKeyShareKey> key(new TKeyShareKey);
  key->key_ = std::make_unique<TScKey>();
  key->key_->AssignData(*key_);
  return key;
}

TBytes TKeyShareKey::EncodedPublicKey() const {
  return key_->ECCrypto()->EncodePoint(*key_->ECPublicPoint());
}

TBytes TKeyShareKey::ComputeSharedSecret(const TScCustomECPoint& peer) const {
  const TScCustomECCryptography& crypto = *key_->ECCrypto();
  auto product = crypto.MultiplyPoint(peer, *key_->ECPrivateKey());
  if (auto* x = dynamic_cast<const TScECPointX25519*>(product.get())) {
    const TCurve25519Bytes& bytes = x->Bytes();
    if (AllZero(bytes.data(), bytes.size())) {
      throw EScError(TScErrorCode::seWrongECPointFormat);
    }
    return TBytes(bytes.begin(), bytes.end());
  }
  const auto& point = dynamic_cast<const TScECPointBI&>(*product);
  // Padding keeps leading zeros: on a 256-bit curve the secret is 32 bytes even when X would fit
  // in 31.
  return point.X.GetBytesPadded(crypto.Size());
}

std::unique_ptr<TScCustomECPoint> DecodeKeySharePoint(TScECName curve, const TBytes& data) {
  auto crypto = CreateECCryptography(curve);
  auto point = crypto->DecodePoint(data);
  // The cast gives null for an X25519 point, which has no infinity flag to test; its all-zero
  // check follows below.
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
