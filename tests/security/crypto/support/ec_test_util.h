#pragma once

// Helpers shared by the elliptic-curve tests (header only, so the other test
// programs of this folder do not pick it up).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "big_integer_test_util.h"
#include "security/crypto/curve25519/x25519.h"
#include "security/crypto/ec/elliptic_curve.h"
#include "security/runtime/hex.h"

namespace orvelle::ec_test {

inline TBytes Hex(std::string_view hex) {
  TBytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// Hexadecimal text as the 32 bytes of a Curve25519 scalar, point or key.
inline TCurve25519Bytes B32(const std::string& hex) {
  const TBytes b = HexToBytes(hex);
  TCurve25519Bytes r{};
  std::copy(b.begin(), b.end(), r.begin());
  return r;
}

inline TBigInteger Big(std::string_view hex) {
  return TBigInteger::CreateFromString(hex, 16);
}

// The curve of a row of the curve table through its big-integer interface
// (prime and binary rows alike).
inline std::unique_ptr<TScECCryptographyBI> Curve(TScECName name) {
  std::unique_ptr<TScCustomECCryptography> c = CreateECCryptography(name);
  return std::unique_ptr<TScECCryptographyBI>(static_cast<TScECCryptographyBI*>(c.release()));
}

inline std::string CurveName(TScECName name) {
  return std::string(ECCurveInfo(name).OId);
}

inline const TScECPointBI& AsBI(const TScCustomECPoint& p) {
  return dynamic_cast<const TScECPointBI&>(p);
}

inline std::unique_ptr<TScECPointBI> Mul(const TScECCryptographyBI& c, const TScECPointBI& p,
                                         const TBigInteger& k) {
  std::unique_ptr<TScCustomECPoint> r = c.MultiplyPoint(p, TScECPrivateKeyBI(k));
  return std::unique_ptr<TScECPointBI>(static_cast<TScECPointBI*>(r.release()));
}

// The generic wNAF ladder and signature check of TScECCryptographyBI over
// the big-integer point formulas of a table curve, without its fixed-width
// arithmetic: the reference the fast paths are held to. kClassName names the
// class (in ClassType and so in assignment errors).
template <const char* kClassName>
class TLadderCurve final : public TScECCryptographyBI {
 public:
  explicit TLadderCurve(TScECName name) : curve_(Curve(name)) {
    static const TScECCryptographyClassInfo info{kClassName, nullptr, nullptr};
    info_ = &info;
    SetSize(curve_->Size());
    P = curve_->P;
    A = curve_->A;
    B = curve_->B;
    N = curve_->N;
    G = curve_->G;
  }
  TScECCryptographyClass ClassType() const override { return info_; }
  void NegatePoint(TScECPointBI& p) const override { curve_->NegatePoint(p); }
  void AddPoints(const TScECPointBI& a, const TScECPointBI& b, TScECPointBI& r) const override {
    curve_->AddPoints(a, b, r);
  }
  void DoublePoint(const TScECPointBI& a, TScECPointBI& r) const override {
    curve_->DoublePoint(a, r);
  }
  void NormalizePoint(TScECPointBI& p) const override { curve_->NormalizePoint(p); }
  bool IsBinaryField() const override { return curve_->IsBinaryField(); }
  bool IsPointOnCurve(const TScECPointBI& p) const override { return curve_->IsPointOnCurve(p); }
  void PrepareField() override {}

 private:
  std::unique_ptr<TScECCryptographyBI> curve_;
  TScECCryptographyClass info_;
};

// k G by plain double-and-add over the curve's own AddPoints/DoublePoint,
// normalised: the reference the scalar multiplications are held to.
inline TScECPointBI DoubleAndAdd(const TScECCryptographyBI& c, const TBigInteger& k) {
  TScECPointBI acc;  // infinity
  for (int32_t bit = k.BitCount() - 1; bit >= 0; --bit) {
    c.DoublePoint(acc, acc);
    if (k.TestBit(static_cast<uint32_t>(bit))) c.AddPoints(acc, c.G, acc);
  }
  c.NormalizePoint(acc);
  return acc;
}

// For a spread of scalars k from 2 to 160 bits, k G from the curve's own
// multiplication and from Ladder (the generic ladder over the reference
// formulas) equal plain double-and-add, which is on the curve.
inline void ExpectMultiplesMatchDoubleAndAdd(const TScECCryptographyBI& c,
                                             const TScECCryptographyBI& ladder) {
  const char* scalars[] = {"2",
                           "3",
                           "11",
                           "1F",
                           "FFFF",
                           "123456789ABCDEF0123456789ABCDEF",
                           "8000000000000000000000000000000000000001"};
  for (const char* hex : scalars) {
    SCOPED_TRACE(hex);
    const TBigInteger k = Big(hex);
    const TScECPointBI acc = DoubleAndAdd(c, k);
    EXPECT_TRUE(c.IsPointOnCurve(acc));
    EXPECT_TRUE(Mul(c, c.G, k)->IsEqual(acc));
    EXPECT_TRUE(Mul(ladder, c.G, k)->IsEqual(acc));
  }
}

// The fixed-window multiplication of secret scalars meets P + P when the
// accumulated multiple equals the table entry it adds: for K = N + 2d with
// d = -N mod 32 in 1..16 the last step adds d G to (N + d) G = d G. The
// result must still be 2d G, as the reference ladder gives. Returns whether
// the curve's order allowed the case.
inline bool ExpectSecretMultiplyDoublesInPlace(const TScECCryptographyBI& c,
                                               const TScECCryptographyBI& ladder) {
  const int64_t d = (32 - static_cast<int64_t>(c.N.LowWord() % 32)) % 32;
  if (d < 1 || d > 16) return false;
  const TBigInteger k = c.N.AddInt64(2 * d);
  EXPECT_TRUE(Mul(c, c.G, k)->IsEqual(*Mul(ladder, c.G, TBigInteger::CreateFromInt64(2 * d))));
  return true;
}

// A published ECDH vector: D G encodes to PublicKey, and the x of D times
// the decoded PeerPublicKey, padded to the curve size, is Shared. Returns the
// peer point for further checks.
inline std::unique_ptr<TScCustomECPoint> ExpectECDHVector(const TScECCryptographyBI& c,
                                                          const TScECPrivateKeyBI& d,
                                                          std::string_view publicKey,
                                                          std::string_view peerPublicKey,
                                                          std::string_view shared) {
  EXPECT_EQ(c.EncodePoint(*c.MultiplyPoint(c.G, d)), Hex(publicKey));
  auto peer = c.DecodePoint(Hex(peerPublicKey));
  EXPECT_EQ(AsBI(*c.MultiplyPoint(*peer, d)).X.GetBytesPadded(c.Size()), Hex(shared));
  return peer;
}

// A fresh peer key pair: both sides of Diffie-Hellman reach the same point.
inline void ExpectDiffieHellmanAgrees(const TScCustomECCryptography& c,
                                      const TScECParameters& key) {
  TScECParameters peer;
  c.GenerateKeyPair(peer, nullptr);
  EXPECT_TRUE(c.MultiplyPoint(*key.PublicPoint, *peer.PrivateKey)
                  ->IsEqual(*c.MultiplyPoint(*peer.PublicPoint, *key.PrivateKey)));
}

// Sig verifies for Digest under Q, and not once the digest's first byte
// changes.
inline void ExpectVerifiesOnlyItsDigest(const TScCustomECCryptography& c, const TBytes& digest,
                                        const TBytes& sig, const TScCustomECPoint& q) {
  EXPECT_TRUE(c.VerifySignature(digest, sig, q));
  TBytes otherDigest = digest;
  otherDigest.front() ^= 1;
  EXPECT_FALSE(c.VerifySignature(otherDigest, sig, q));
}

// One curve object serves several threads at once (operations only read
// it): each verifies a signature and repeats a shared-secret product.
inline void ExpectOneCurveServesSeveralThreads(const TScCustomECCryptography& c,
                                               size_t digestSize) {
  TScECParameters key;
  c.GenerateKeyPair(key, nullptr);
  const TBytes digest(digestSize, 0x42);
  const TBytes sig = c.SignHash(digest, *key.PrivateKey, nullptr);
  const TBytes expected = c.EncodePoint(*c.MultiplyPoint(*key.PublicPoint, *key.PrivateKey));
  bigint_test::ExpectNoFailuresAcrossThreads(4, [&] {
    int failures = 0;
    for (int i = 0; i < 5; ++i) {
      if (!c.VerifySignature(digest, sig, *key.PublicPoint)) ++failures;
      if (c.EncodePoint(*c.MultiplyPoint(*key.PublicPoint, *key.PrivateKey)) != expected)
        ++failures;
    }
    return failures;
  });
}

}  // namespace orvelle::ec_test
