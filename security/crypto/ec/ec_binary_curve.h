#pragma once

#include <memory>

#include "security/crypto/ec/ec_binary_field.h"
#include "security/crypto/ec/ec_engine_curve.h"

namespace orvelle {

// Curves y^2 + xy = x^3 + a x^2 + b over GF(2^m) in polynomial basis (the
// "sect" curves). Field elements are TBigInteger values read as polynomials
// (bit i is the coefficient of z^i); P is the reduction polynomial.
//
// Curves with a = 0 or a = 1 keep projective points in Lopez-Dahab
// coordinates (x = X/Z, y = Y/Z^2), so additions and doublings need no
// inversion; the others stay affine (every result has Z = 1) and pay one
// field division per operation. The point operations below are the reference
// formulas on big integers; scalar multiplication and signature checks run
// on fixed-width field elements prepared with the field, with the same
// results.
class TScECCryptographyF2m final : public TScECCryptographyEngineBI {
 public:
  TScECCryptographyF2m() = default;
  ~TScECCryptographyF2m() override;

  static TScECCryptographyClass ClassInfo();
  TScECCryptographyClass ClassType() const override { return ClassInfo(); }

  // In place; a projective point is normalized first, so it comes out
  // affine.
  void NegatePoint(TScECPointBI& point) const override;
  // On the Lopez-Dahab curves B must be affine (or infinity), else
  // seInvalidInputArgs. Result may be the same object as A.
  void AddPoints(const TScECPointBI& a, const TScECPointBI& b, TScECPointBI& result) const override;
  void DoublePoint(const TScECPointBI& a, TScECPointBI& result) const override;
  void NormalizePoint(TScECPointBI& point) const override;
  bool IsBinaryField() const override { return true; }
  bool IsPointOnCurve(const TScECPointBI& point) const override;
  // Without P or A raises seECCryptographyNotInitialized; a reduction
  // polynomial of other than 3 or 5 terms seInvalidInputArgs.
  void PrepareField() override;

  // Bit count of A: 0 or 1 selects the Lopez-Dahab formulas, more the affine
  // ones. Set by PrepareField.
  int32_t ACategory() const { return a_category_; }

 private:
  bool UsesLopezDahab() const { return a_category_ <= 1; }
  TBigInteger Mul(const TBigInteger& x, const TBigInteger& y) const {
    return x.FieldMultiply(y, P);
  }
  TBigInteger Sqr(const TBigInteger& x) const { return x.FieldSquare(P); }

  void AddAffine(const TScECPointBI& a, const TScECPointBI& b, TScECPointBI& result) const;
  void AddLopezDahab(const TScECPointBI& a, const TScECPointBI& b, TScECPointBI& result) const;
  void DoubleLopezDahab(const TScECPointBI& a, TScECPointBI& result) const;

  int32_t a_category_ = 0;
};

}  // namespace orvelle
