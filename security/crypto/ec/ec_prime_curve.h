#pragma once

#include <memory>

#include "security/crypto/ec/ec_engine_curve.h"
#include "security/crypto/ec/ec_prime_field.h"

namespace orvelle {

// Curves y^2 = x^3 + a x + b over a prime field (the "secp" curves). The
// point operations below are the reference formulas on big integers;
// scalar multiplication and signature checks run on fixed-width Montgomery
// arithmetic prepared with the field, with the same results.
class TScECCryptographyFp final : public TScECCryptographyEngineBI {
 public:
  TScECCryptographyFp() = default;
  ~TScECCryptographyFp() override;

  static TScECCryptographyClass ClassInfo();
  TScECCryptographyClass ClassType() const override { return ClassInfo(); }

  void NegatePoint(TScECPointBI& point) const override;
  void AddPoints(const TScECPointBI& a, const TScECPointBI& b, TScECPointBI& result) const override;
  void DoublePoint(const TScECPointBI& a, TScECPointBI& result) const override;
  void NormalizePoint(TScECPointBI& point) const override;
  bool IsPointOnCurve(const TScECPointBI& point) const override;
  // A zero P raises seECCryptographyNotInitialized. Prepares the reduction
  // data and the fixed-width arithmetic for P and A, so P and A must not
  // change afterwards without calling it again.
  void PrepareField() override;

 private:
  TBigInteger Reduce(const TBigInteger& v) const { return v.Mod(P); }
  TBigInteger MulMod(const TBigInteger& a, const TBigInteger& b) const {
    return a.MultiplyMod(b, P);
  }
};

}  // namespace orvelle
