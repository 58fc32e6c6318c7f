#pragma once

// The curve-table row x25519 behind the common curve interface: X25519 key
// agreement and, for Ed25519 keys, Ed25519 signatures. Keys and points are
// 32-byte strings.

#include <cstdint>
#include <memory>
#include <span>

#include "security/crypto/curve25519/x25519.h"
#include "security/crypto/ec/elliptic_curve.h"

namespace orvelle {

// Which public key a Curve25519 private value stands for. Set by the key
// class after creating the curve object.
enum class TScCurve25519Kind : uint8_t { ckX25519, ckEd25519 };

// A 32-byte private value: the X25519 scalar before clamping, or the
// Ed25519 seed. Wiped when it dies.
class T32BytesField final : public TScECPrivateKey {
 public:
  T32BytesField() = default;  // 32 zero bytes
  explicit T32BytesField(const TCurve25519Bytes& bytes) : bytes_(bytes) {}
  ~T32BytesField() override;

  // The first 32 bytes of Data; 32 zero bytes when Data is shorter. Data
  // may be a TSecureBytes.
  static std::unique_ptr<T32BytesField> CreateFromBytes(std::span<const uint8_t> data);

  const char* ClassName() const override { return "T32BytesField"; }
  // Copies another T32BytesField; any other source (also none) raises
  // EConvertError "Cannot assign a %s to a %s".
  void Assign(const TScECPrivateKey* source);
  bool IsEqual(const TScECPrivateKey& other) const override;
  std::unique_ptr<TScECPrivateKey> Clone() const override;

  TBytes GetBytes() const { return TBytes(bytes_.begin(), bytes_.end()); }
  TSecureBytes GetSecureBytes() const { return TSecureBytes(bytes_.begin(), bytes_.end()); }
  const TCurve25519Bytes& Bytes() const { return bytes_; }

 private:
  TCurve25519Bytes bytes_{};
};

// An encoded point: an X25519 u-coordinate, or an Ed25519 public key.
class TScECPointX25519 final : public TScCustomECPoint {
 public:
  TScECPointX25519() = default;
  explicit TScECPointX25519(const TCurve25519Bytes& bytes) : bytes_(bytes) {}
  TScECPointX25519(const TScECPointX25519&) = default;
  TScECPointX25519& operator=(const TScECPointX25519&) = default;
  // The product of MultiplyPoint is a shared secret.
  ~TScECPointX25519() override;

  const char* ClassName() const override { return "TScECPointX25519"; }
  void Assign(const TScCustomECPoint* source) override;
  bool IsEqual(const TScCustomECPoint& other) const override;
  std::unique_ptr<TScCustomECPoint> Clone() const override;

  const TCurve25519Bytes& Bytes() const { return bytes_; }
  // For the product of MultiplyPoint: an all-zero shared secret, which the
  // key exchange must refuse (X25519IsAllZero).
  bool IsAllZero() const { return X25519IsAllZero(bytes_); }

 private:
  TCurve25519Bytes bytes_{};
};

class TScECCryptographyX25519 final : public TScCustomECCryptography {
 public:
  TScECCryptographyX25519();
  ~TScECCryptographyX25519() override;

  static TScECCryptographyClass ClassInfo();
  TScECCryptographyClass ClassType() const override { return ClassInfo(); }

  TScCurve25519Kind Kind() const { return kind_; }
  void SetKind(TScCurve25519Kind kind) { kind_ = kind; }

  int32_t GetBitCount() const override { return 8 * Size(); }
  // The row's parameters are not used: the arithmetic is fixed, and
  // NamedCurve stays false.
  void InitFromParams(const TScECCurveInfo& row) override;
  // Also copies Kind, so that a copied Ed25519 key stays an Ed25519 key.
  void Assign(const TScCustomECCryptography* source) override;
  // Same class, Size and Kind.
  bool IsEqual(const TScCustomECCryptography& other) const override;
  std::string_view GetPointClass() const override { return "TScECPointX25519"; }
  std::string_view GetPrivateKeyClass() const override { return "T32BytesField"; }

  // X25519(PrivateKey, Point), whatever the Kind. Other classes of point or
  // key raise seInvalidInputArgs. An all-zero result (a point of small order)
  // is returned as it is; the caller checks the point's IsAllZero.
  std::unique_ptr<TScCustomECPoint> MultiplyPoint(const TScCustomECPoint& point,
                                                  const TScECPrivateKey& privateKey) const override;
  // Exactly 32 bytes, else seWrongECPointFormat.
  std::unique_ptr<TScCustomECPoint> DecodePoint(const TBytes& data, int32_t offset,
                                                int32_t count) const override;
  using TScCustomECCryptography::DecodePoint;
  TBytes EncodePoint(const TScCustomECPoint& point) const override;
  // 32 random bytes (stored unclamped) and their public point for Kind.
  void GenerateKeyPair(TScECParameters& params, IScRandom* random) const override;
  // Ed25519 over Hash, which is the message itself (Ed25519 hashes
  // internally), whatever the Kind.
  TBytes SignHash(const TBytes& hash, const TScECPrivateKey& privateKey,
                  const TScCustomECPoint* publicPoint) const override;
  bool VerifySignature(const TBytes& hash, const TBytes& signature,
                       const TScCustomECPoint& publicPoint) const override;

  // The public point of PrivateKey for Kind: X25519 with u = 9, or the
  // Ed25519 public key. A Kind outside the two raises
  // sePreHashTypeNotSupported.
  std::unique_ptr<TScECPointX25519> ComputePublicPoint(const T32BytesField& privateKey) const;

 private:
  TScCurve25519Kind kind_ = TScCurve25519Kind::ckX25519;
};

}  // namespace orvelle
