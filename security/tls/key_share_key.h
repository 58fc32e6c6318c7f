#pragma once

// The key pair behind an X25519 or elliptic-curve key share, and the one
// place where the TLS code makes such a pair and agrees on a secret with it:
// an ephemeral TScKey made by TScKey::GenerateEC.

#include <memory>

#include "security/crypto/ec/elliptic_curve.h"
#include "security/runtime/types.h"
#include "security/x509/key.h"

namespace orvelle {

class TKeyShareKey {
 public:
  TKeyShareKey(const TKeyShareKey&) = delete;
  TKeyShareKey& operator=(const TKeyShareKey&) = delete;
  ~TKeyShareKey();

  // A fresh key pair on the curve, from GlobalRandom.
  static std::unique_ptr<TKeyShareKey> Generate(TScECName curve);
  std::unique_ptr<TKeyShareKey> Clone() const;

  TScECName Curve() const { return key_->ECName(); }
  const TScCustomECCryptography& Crypto() const { return *key_->ECCrypto(); }
  const TScKey& Key() const { return *key_; }
  // The public point as it goes into a key share: 32 bytes for X25519,
  // the uncompressed SEC 1 form (04 X Y) otherwise.
  TBytes EncodedPublicKey() const;
  // The shared secret with a peer point of this curve: the X25519 output,
  // or the X coordinate padded to the field size. An all-zero X25519
  // output (a low-order peer point) raises EScError seWrongECPointFormat.
  TBytes ComputeSharedSecret(const TScCustomECPoint& peer) const;

 private:
  TKeyShareKey() = default;
  std::unique_ptr<TScKey> key_;
};

// Decodes a peer's key share for the curve through the curve's own checks
// (on the curve, in the field). The point at infinity and, for X25519, an
// all-zero share raise EScError seWrongECPointFormat.
std::unique_ptr<TScCustomECPoint> DecodeKeySharePoint(TScECName curve, const TBytes& data);

}  // namespace orvelle
