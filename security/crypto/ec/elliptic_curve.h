#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "security/crypto/bigint/big_integer.h"
#include "security/runtime/types.h"

namespace orvelle {

class IScRandom;
class TScCustomECCryptography;
struct TScECCurveInfo;

// The named curves, in the order of the curve table (ordinals are stored).
// x25519 also stands for Ed25519 keys.
enum class TScECName : uint8_t {
  x25519,
  secp160r1,
  secp160r2,
  secp160k1,
  secp192r1,
  secp192k1,
  secp224r1,
  secp224k1,
  secp256r1,
  secp256k1,
  secp384r1,
  secp521r1,
  sect163r1,
  sect163r2,
  sect163k1,
  sect193r1,
  sect193r2,
  sect233r1,
  sect233k1,
  sect239k1,
  sect283r1,
  sect283k1,
  sect409r1,
  sect409k1,
  sect571r1,
  sect571k1,
};
inline constexpr int kECNameCount = 26;

// A class reference to a curve class: its name and its two constructors.
// Compare class references by pointer.
struct TScECCryptographyClassInfo {
  const char* ClassName;
  // A curve object without parameters (NamedCurve false).
  std::unique_ptr<TScCustomECCryptography> (*Create)();
  // A curve object built from a table row (NamedCurve true for the
  // Weierstrass classes).
  std::unique_ptr<TScCustomECCryptography> (*CreateFromParams)(const TScECCurveInfo& row);
};
using TScECCryptographyClass = const TScECCryptographyClassInfo*;

// The class references of the three curve arithmetics; each is defined
// beside its arithmetic.
TScECCryptographyClass ECCryptographyFpClass();
TScECCryptographyClass ECCryptographyF2mClass();
TScECCryptographyClass ECCryptographyX25519Class();

// One row of the curve table. Numbers are upper-case hexadecimal texts, most
// significant digit first (leading zeros allowed).
struct TScECCurveInfo {
  TScECName Name;
  TScECCryptographyClass CryptoClass;
  int32_t Size;        // bytes of one coordinate
  std::string_view P;  // field prime, or reduction polynomial of a binary field
  std::string_view A;
  std::string_view B;
  std::string_view Gx;
  std::string_view Gy;
  std::string_view N;  // order of the base point
  std::string_view OId;
  std::string_view SSHName;  // the OId text where the curve has no SSH name
};

// The curve table, indexed by TScECName (built on first use).
const std::array<TScECCurveInfo, kECNameCount>& ECCurveInfos();
const TScECCurveInfo& ECCurveInfo(TScECName name);
// A new curve object for a named curve, built through the row's class.
std::unique_ptr<TScCustomECCryptography> CreateECCryptography(TScECName name);

// A point of some curve.
class TScCustomECPoint {
 public:
  virtual ~TScCustomECPoint() = default;

  virtual const char* ClassName() const = 0;
  // Null does nothing; a point of another class raises EConvertError
  // "Cannot assign a %s to a %s".
  virtual void Assign(const TScCustomECPoint* source) = 0;
  virtual bool IsEqual(const TScCustomECPoint& other) const = 0;
  virtual std::unique_ptr<TScCustomECPoint> Clone() const = 0;

 protected:
  TScCustomECPoint() = default;
  TScCustomECPoint(const TScCustomECPoint&) = default;
  TScCustomECPoint& operator=(const TScCustomECPoint&) = default;
};

// A point with big-integer coordinates. Z = 0 is the point at infinity.
// Prime fields keep projective points in Jacobian coordinates (x = X/Z^2,
// y = Y/Z^3); binary fields in Lopez-Dahab coordinates (x = X/Z, y = Y/Z^2).
class TScECPointBI final : public TScCustomECPoint {
 public:
  TScECPointBI() = default;
  TScECPointBI(TBigInteger x, TBigInteger y, TBigInteger z)
      : X(std::move(x)), Y(std::move(y)), Z(std::move(z)) {}
  TScECPointBI(const TScECPointBI&) = default;
  TScECPointBI& operator=(const TScECPointBI&) = default;
  TScECPointBI(TScECPointBI&&) = default;
  TScECPointBI& operator=(TScECPointBI&&) = default;

  const char* ClassName() const override { return "TScECPointBI"; }
  void Assign(const TScCustomECPoint* source) override;
  // Coordinates compared as stored: one point in two projective forms is
  // not equal to itself.
  bool IsEqual(const TScCustomECPoint& other) const override;
  std::unique_ptr<TScCustomECPoint> Clone() const override;
  std::unique_ptr<TScECPointBI> CloneBI() const;

  bool IsInfinity() const { return Z.IsZero(); }

  TBigInteger X;
  TBigInteger Y;
  TBigInteger Z;
};

// A private key as the curve classes take it: a big integer for the
// Weierstrass and binary curves, 32 bytes for Curve25519 (T32BytesField).
// Key material: every holder wipes its value when it dies.
class TScECPrivateKey {
 public:
  virtual ~TScECPrivateKey() = default;
  TScECPrivateKey(const TScECPrivateKey&) = delete;
  TScECPrivateKey& operator=(const TScECPrivateKey&) = delete;

  virtual const char* ClassName() const = 0;
  virtual bool IsEqual(const TScECPrivateKey& other) const = 0;
  virtual std::unique_ptr<TScECPrivateKey> Clone() const = 0;

 protected:
  TScECPrivateKey() = default;
};

// The big-integer private scalar of the TScECCryptographyBI curves.
class TScECPrivateKeyBI final : public TScECPrivateKey {
 public:
  TScECPrivateKeyBI() = default;
  explicit TScECPrivateKeyBI(TBigInteger value) : Value(std::move(value)) {}

  const char* ClassName() const override { return "TBigInteger"; }
  bool IsEqual(const TScECPrivateKey& other) const override;
  std::unique_ptr<TScECPrivateKey> Clone() const override;

  TBigInteger Value;  // TBigInteger wipes its words
};

// The elliptic-curve part of a key.
struct TScECParameters {
  TScECName ECName = TScECName::x25519;
  std::unique_ptr<TScCustomECCryptography> Crypto;
  std::unique_ptr<TScCustomECPoint> PublicPoint;
  std::unique_ptr<TScECPrivateKey> PrivateKey;  // null for a public key
};

// The interface every curve arithmetic implements: key generation, point
// multiplication (the Diffie-Hellman step), point encoding and signatures.
//
// A curve object does not change after construction except through Assign;
// its operations only read it, so one object may serve several threads.
class TScCustomECCryptography {
 public:
  virtual ~TScCustomECCryptography() = default;
  TScCustomECCryptography(const TScCustomECCryptography&) = delete;
  TScCustomECCryptography& operator=(const TScCustomECCryptography&) = delete;

  // The class reference of this object's exact class.
  virtual TScECCryptographyClass ClassType() const = 0;
  const char* ClassName() const { return ClassType()->ClassName; }
  // A new object of the same class assigned from this one.
  std::unique_ptr<TScCustomECCryptography> Clone() const;

  // True when built from a curve-table row; key export then writes the
  // curve's OID instead of explicit parameters.
  bool NamedCurve() const { return named_curve_; }
  void SetNamedCurve(bool value) { named_curve_ = value; }
  // Bytes of one coordinate.
  int32_t Size() const { return size_; }
  void SetSize(int32_t value) { size_ = value; }

  // Key size in bits.
  virtual int32_t GetBitCount() const = 0;
  // The body of the CreateFromParams constructor: NamedCurve := True,
  // Size := Row.Size. Classes that read the row's parameters extend it.
  virtual void InitFromParams(const TScECCurveInfo& row);
  // Null does nothing; a source of another exact class raises EConvertError
  // "Cannot assign a %s to a %s"; otherwise NamedCurve and Size are copied.
  virtual void Assign(const TScCustomECCryptography* source);
  virtual bool IsEqual(const TScCustomECCryptography& other) const = 0;

  // Names of the point class and of the private-key class of this curve.
  virtual std::string_view GetPointClass() const = 0;
  virtual std::string_view GetPrivateKeyClass() const = 0;

  // PrivateKey x Point, as a new normalized point (its X padded to Size is
  // the ECDH shared secret).
  virtual std::unique_ptr<TScCustomECPoint> MultiplyPoint(
      const TScCustomECPoint& point, const TScECPrivateKey& privateKey) const = 0;
  // Reads Count bytes of Data from Offset. Raises EScError
  // seInvalidInputArgs when that range is not inside Data.
  virtual std::unique_ptr<TScCustomECPoint> DecodePoint(const TBytes& data, int32_t offset,
                                                        int32_t count) const = 0;
  std::unique_ptr<TScCustomECPoint> DecodePoint(const TBytes& data) const {
    return DecodePoint(data, 0, static_cast<int32_t>(data.size()));
  }
  virtual TBytes EncodePoint(const TScCustomECPoint& point) const = 0;
  // Stores a new private key and public point in Params; draws from Random,
  // or from GlobalRandom when Random is null.
  virtual void GenerateKeyPair(TScECParameters& params, IScRandom* random) const = 0;
  virtual TBytes SignHash(const TBytes& hash, const TScECPrivateKey& privateKey,
                          const TScCustomECPoint* publicPoint) const = 0;
  virtual bool VerifySignature(const TBytes& hash, const TBytes& signature,
                               const TScCustomECPoint& publicPoint) const = 0;

 protected:
  TScCustomECCryptography() = default;

  // Checks that Offset/Count lie inside Data (seInvalidInputArgs).
  static void CheckRange(const TBytes& data, int32_t offset, int32_t count);

 private:
  bool named_curve_ = false;
  int32_t size_ = 0;
};

// Curves whose coordinates are big integers: prime fields and binary fields.
// Key generation, scalar multiplication, point encoding and ECDSA are generic
// here; the field-specific point arithmetic comes from the descendants.
class TScECCryptographyBI : public TScCustomECCryptography {
 public:
  ~TScECCryptographyBI() override = default;

  int32_t GetBitCount() const override;
  // Reads P, A, B, N and G from the row, then PrepareField.
  void InitFromParams(const TScECCurveInfo& row) override;
  // Also copies Seed, Cofactor, P, A, B, N and G, then PrepareField.
  void Assign(const TScCustomECCryptography* source) override;
  bool IsEqual(const TScCustomECCryptography& other) const override;
  std::string_view GetPointClass() const override { return "TScECPointBI"; }
  std::string_view GetPrivateKeyClass() const override { return "TBigInteger"; }

  // Point must be a TScECPointBI in affine form (Z = 1) and PrivateKey a
  // TScECPrivateKeyBI, else seInvalidInputArgs. A scalar multiple that is
  // the point at infinity raises sePointInfinitive; a negative scalar
  // seNegativeUnderflow.
  std::unique_ptr<TScCustomECPoint> MultiplyPoint(const TScCustomECPoint& point,
                                                  const TScECPrivateKey& privateKey) const override;
  // Uncompressed SEC 1 form (04 X Y) of a point on the curve, or the single
  // byte 00 for the point at infinity; anything else raises
  // seWrongECPointFormat.
  std::unique_ptr<TScCustomECPoint> DecodePoint(const TBytes& data, int32_t offset,
                                                int32_t count) const override;
  using TScCustomECCryptography::DecodePoint;
  TBytes EncodePoint(const TScCustomECPoint& point) const override;
  void GenerateKeyPair(TScECParameters& params, IScRandom* random) const override;
  // ECDSA; the signature is the DER SEQUENCE of the INTEGERs r and s.
  TBytes SignHash(const TBytes& hash, const TScECPrivateKey& privateKey,
                  const TScCustomECPoint* publicPoint) const override;
  // False for every signature that does not verify (also a malformed or
  // non-DER encoding); raises only for unusable arguments.
  bool VerifySignature(const TBytes& hash, const TBytes& signature,
                       const TScCustomECPoint& publicPoint) const override;

  // The ECDSA core on the values r and s themselves.
  void SignHashRS(const TBytes& hash, const TBigInteger& privateKey, TBigInteger& r,
                  TBigInteger& s) const;
  bool VerifySignatureRS(const TBytes& hash, const TBigInteger& r, const TBigInteger& s,
                         const TScCustomECPoint& publicPoint) const;

  // A private scalar drawn uniformly from [1, N-1] (Random, else
  // GlobalRandom; neither raises "Internal Error").
  TBigInteger GeneratePrivateKey(IScRandom* random) const;
  // The hash as a number: its leftmost bit-length-of-N bits.
  TBigInteger HashToInteger(const TBytes& hash) const;
  // Value as hexadecimal digit pairs, left-padded with zero bytes to Size.
  TBytes BigIntegerToFieldBytes(const TBigInteger& value) const;

  // Width-4 non-adjacent form of K: odd digits in -15..15 or 0, least
  // significant first.
  static std::vector<int8_t> ComputeWNAF(const TBigInteger& k);

  // Point arithmetic of the field. Result may be the same object as A.
  virtual void NegatePoint(TScECPointBI& point) const = 0;
  virtual void AddPoints(const TScECPointBI& a, const TScECPointBI& b,
                         TScECPointBI& result) const = 0;
  virtual void DoublePoint(const TScECPointBI& a, TScECPointBI& result) const = 0;
  // To affine coordinates (Z = 1) in place; the point at infinity raises
  // sePointInfinitive.
  virtual void NormalizePoint(TScECPointBI& point) const = 0;
  virtual bool IsBinaryField() const { return false; }
  // Checks the curve equation on the stored X and Y (Z ignored).
  virtual bool IsPointOnCurve(const TScECPointBI& point) const = 0;
  // Prepares fast reduction by P; called once the parameters are set.
  virtual void PrepareField() = 0;

  TBigInteger P;
  TBigInteger A;
  TBigInteger B;
  TBigInteger N;
  TScECPointBI G;
  // Filled only from explicit domain parameters; no arithmetic reads them.
  TBytes Seed;
  int32_t Cofactor = 0;

 protected:
  TScECCryptographyBI() = default;

  // K x Point for an affine point, normalized, or the point at infinity
  // (Z = 0). The generic wNAF ladder over the virtual point operations;
  // descendants with faster arithmetic override it. K must not be negative.
  virtual std::unique_ptr<TScECPointBI> MultiplyAffine(const TScECPointBI& point,
                                                       const TBigInteger& k) const;
  // U1 G + U2 Q for an affine Q, normalized; false when it is the point at
  // infinity.
  virtual bool LinearCombination(const TBigInteger& u1, const TBigInteger& u2,
                                 const TScECPointBI& q, TScECPointBI& result) const;
  // Whether U1 G + U2 Q, for an affine Q, is a finite point whose x, reduced
  // mod N, equals R: the last step of a signature check. This one reads the
  // point of LinearCombination.
  virtual bool LinearCombinationHasX(const TBigInteger& u1, const TBigInteger& u2,
                                     const TScECPointBI& q, const TBigInteger& r) const;
};

}  // namespace orvelle
