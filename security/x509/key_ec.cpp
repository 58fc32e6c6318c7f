// Elliptic-curve keys: ECDSA and Ed25519 through the key's curve object,
// and key-pair generation for the TLS key exchange.

#include "security/crypto/curve25519/curve25519.h"
#include "security/crypto/ec/ec_curve_table.h"
#include "security/runtime/exceptions.h"
#include "security/x509/key.h"

namespace orvelle {

void TScKey::SetCurve(std::unique_ptr<TScCustomECCryptography> crypto) {
  ec_.Crypto = std::move(crypto);
  ec_.PublicPoint.reset();
  ec_.PrivateKey.reset();
}

void TScKey::SetCurve25519(bool ed25519) {
  auto crypto = std::make_unique<TScECCryptographyX25519>();
  crypto->SetKind(ed25519 ? TScCurve25519Kind::ckEd25519 : TScCurve25519Kind::ckX25519);
  ec_.ECName = TScECName::x25519;
  SetCurve(std::move(crypto));
}

TBytes TScKey::ECSignHash(const TBytes& hash) {
  TCriticalSectionGuard guard(Lock());
  if (!ec_.Crypto || !ec_.PrivateKey) throw EScError(TScErrorCode::seCannotSignData);
  // An X25519 key agrees on secrets only; the curve object would sign with
  // Ed25519 against the X25519 public value.
  if (auto* x25519 = dynamic_cast<const TScECCryptographyX25519*>(ec_.Crypto.get());
      x25519 != nullptr && x25519->Kind() != TScCurve25519Kind::ckEd25519) {
    throw EScError(TScErrorCode::seInvalidPublicKeyAlgorithm);
  }
  // Every loader derives the public point from the private value (Ed25519
  // hashes the public key into each signature: one that does not belong to
  // the private value would give the private scalar away), so the pair
  // that signs here always belongs together.
  return ec_.Crypto->SignHash(hash, *ec_.PrivateKey, ec_.PublicPoint.get());
}

bool TScKey::ECVerifyHash(const TBytes& hash, const TBytes& signature) {
  TCriticalSectionGuard guard(Lock());
  if (!ec_.Crypto || !ec_.PublicPoint) throw EScError(TScErrorCode::seKeyNotReady);
  if (auto* x25519 = dynamic_cast<const TScECCryptographyX25519*>(ec_.Crypto.get());
      x25519 != nullptr && x25519->Kind() != TScCurve25519Kind::ckEd25519) {
    return false;
  }
  return ec_.Crypto->VerifySignature(hash, signature, *ec_.PublicPoint);
}

void TScKey::GenerateEC(TScECName curve, IScRandom* random) {
  {
    TCriticalSectionGuard guard(Lock());
    SetReady(false);
    ec_.ECName = curve;
    SetCurve(CreateECCryptography(curve));
    try {
      ec_.Crypto->GenerateKeyPair(ec_, random);
    } catch (...) {
      FreeDataLocked();
      throw;
    }
    algorithm_ = TScAsymmetricAlgorithm::aaEC;
    MarkReady(true);
  }
  SaveToStorage();
}

}  // namespace orvelle
