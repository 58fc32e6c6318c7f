/*
 * Does point arithmetic on binary-field curves with big integers, where adding or subtracting
 * field elements is a plain XOR. PrepareField has to run before the point operations: it records
 * the size of the coefficient a, which then sends each addition or doubling to the Lopez-Dahab or
 * the affine formulas. Lopez-Dahab results keep whatever Z the formulas give until NormalizePoint
 * divides it out, and Z = 0 stands for infinity. The class record near the top supplies two
 * factories, one for an empty curve object and one that loads a parameter row.
 */
#include "security/crypto/ec/ec_binary_curve.h"

#include "security/runtime/bytes.h"
#include "security/runtime/exceptions.h"

namespace orvelle {

namespace {

std::unique_ptr<TScCustomECCryptography> CreateF2m() {
  return std::make_unique<TScECCryptographyF2m>();
}

std::unique_ptr<TScCustomECCryptography> CreateF2mFromParams(const TScECCurveInfo& row) {
  auto curve = std::make_unique<TScECCryptographyF2m>();
  curve->InitFromParams(row);
  return curve;
}

const TScECCryptographyClassInfo kF2mClass{"TScECCryptographyF2m", &CreateF2m,
                                           &CreateF2mFromParams};

// A bit count of 1 leaves only the magnitude 1; the sign test excludes -1.
bool IsIntegerOne(const TBigInteger& v) {
  return !v.IsNegative() && v.BitCount() == 1;
}

TBigInteger One() {
  return TBigInteger::CreateFromInt64(1);
}

}  // namespace

TScECCryptographyClass ECCryptographyF2mClass() {
  return &kF2mClass;
}

TScECCryptographyClass TScECCryptographyF2m::ClassInfo() {
  return &kF2mClass;
}

TScECCryptographyF2m::~TScECCryptographyF2m() = default;

void TScECCryptographyF2m::PrepareField() {
  // A zero coefficient a is a valid curve (the Koblitz curves); only a
  // missing polynomial means the object was never given parameters.
  if (P.IsZero()) throw EScError(TScErrorCode::seECCryptographyNotInitialized);
  P.PrepareFieldPolynomial();
  // a = 0 gives 0 and a = 1 gives 1, both Lopez-Dahab; a = z, the integer 2, gives 2 and selects
  // the affine formulas.
  a_category_ = A.BitCount();
  // Null when the degree m of P is outside 64..575 or a middle term exceeds m - 64; for m = 163,
  // middle terms up to 99 pass.
  engine_ = CreateBinaryFieldEngine(P, A, B);
}

void TScECCryptographyF2m::NegatePoint(TScECPointBI& point) const {
  if (point.Z.IsZero()) return;
  if (!IsIntegerOne(point.Z)) NormalizePoint(point);
  // -(x, y) = (x, x + y) holds for affine coordinates only; with another Z the added term would be
  // X Z.
  point.Y.XorInPlace(point.X);
}

void TScECCryptographyF2m::NormalizePoint(TScECPointBI& point) const {
  if (point.Z.IsZero()) throw EScError(TScErrorCode::sePointInfinitive);
  if (IsIntegerOne(point.Z)) return;
  const TBigInteger i = point.Z.FieldInverse(P);
  point.X = Mul(point.X, i);
  point.Y = Mul(point.Y, Sqr(i));
  point.Z = One();
}

// Z is not read: X and Y are taken as affine, so a projective point must be normalized first.
bool TScECCryptographyF2m::IsPointOnCurve(const TScECPointBI& point) const {
  // y^2 + xy = x^3 + a x^2 + b, evaluated as ((x + a) x + y) x + b + y^2.
  const TBigInteger& x = point.X;
  const TBigInteger& y = point.Y;
  TBigInteger t = Mul(x.Xor(A), x);
  t.XorInPlace(y);
  t = Mul(t, x);
  t.XorInPlace(B);
  t.XorInPlace(Sqr(y));
  return t.IsZero();
}

void TScECCryptographyF2m::AddPoints(const TScECPointBI& a, const TScECPointBI& b,
                                     TScECPointBI& result) const {
  if (UsesLopezDahab()) {
    AddLopezDahab(a, b, result);
  } else {
    AddAffine(a, b, result);
  }
}

void TScECCryptographyF2m::DoublePoint(const TScECPointBI& a, TScECPointBI& result) const {
  if (UsesLopezDahab()) {
    DoubleLopezDahab(a, result);
  } else {
    AddAffine(a, a, result);
  }
}

void TScECCryptographyF2m::AddAffine(const TScECPointBI& a, const TScECPointBI& b,
                                     TScECPointBI& result) const {
  if (a.IsInfinity()) {
    result.Assign(&b);
    return;
  }
  if (b.IsInfinity()) {
    result.Assign(&a);
    return;
  }
  const TBigInteger& x1 = a.X;
  const TBigInteger& y1 = a.Y;
  const TBigInteger& x2 = b.X;
  const TBigInteger& y2 = b.Y;
  // Built in locals because result may be the same object as an operand, whose coordinates are
  // still read below.
  TBigInteger x3;
  TBigInteger y3;
  if (x1.IsEqual(x2)) {
    // Equal x: either B = -A, or B = A and this is a doubling; a point with
    // x = 0 is its own negation.
    if (!y1.IsEqual(y2) || x2.IsZero()) {
      result = TScECPointBI();
      return;
    }
    // Tangent slope lambda = x1 + y1/x1; the test above has ruled out x1 = 0. Then x3 = lambda^2 +
    // lambda + a and y3 = x1^2 + (lambda + 1) x3.
    TBigInteger lambda = y1.FieldDivide(x1, P);
    lambda.XorInPlace(x1);
    x3 = Sqr(lambda);
    x3.XorInPlace(lambda);
    x3.XorInPlace(A);
    lambda.XorInPlace(One());
    y3 = Mul(lambda, x3);
    y3.XorInPlace(Sqr(x1));
  } else {
    const TBigInteger dx = x1.Xor(x2);
    const TBigInteger lambda = y1.Xor(y2).FieldDivide(dx, P);
    x3 = Sqr(lambda);
    x3.XorInPlace(lambda);
    x3.XorInPlace(dx);
    x3.XorInPlace(A);
    y3 = Mul(lambda, x1.Xor(x3));
    y3.XorInPlace(x3);
    y3.XorInPlace(y1);
  }
  result.X = std::move(x3);
  result.Y = std::move(y3);
  result.Z = One();
}

void TScECCryptographyF2m::AddLopezDahab(const TScECPointBI& a, const TScECPointBI& b,
                                         TScECPointBI& result) const {
  if (a.IsInfinity()) {
    result.Assign(&b);
    return;
  }
  if (b.IsInfinity()) {
    result.Assign(&a);
    return;
  }
  // Mixed addition: the second operand must be affine.
  if (!IsIntegerOne(b.Z)) throw EScError(TScErrorCode::seInvalidInputArgs);
  const TBigInteger& x2 = b.X;
  const TBigInteger& y2 = b.Y;
  const TBigInteger z1sq = Sqr(a.Z);
  // d1 = Z1 (x1 + x2) and e1 = Z1^2 (y1 + y2) in affine terms, so each is zero exactly when that
  // coordinate agrees, found without a division.
  TBigInteger d1 = Mul(a.Z, x2);
  d1.XorInPlace(a.X);
  TBigInteger e1 = Mul(z1sq, y2);
  e1.XorInPlace(a.Y);
  if (d1.IsZero()) {
    if (!e1.IsZero()) {
      result = TScECPointBI();
    } else {
      // Same point: the general formulas would give Z3 = 0, infinity, so double instead, from the
      // affine operand.
      DoubleLopezDahab(b, result);
    }
    return;
  }
  TBigInteger c = Mul(a.Z, d1);
  TBigInteger z3 = Sqr(c);
  const TBigInteger d = Mul(c, e1);
  // z3 and d needed c = Z1 d1 unchanged, so a Z1^2 may be added only now; with a = 1 that term is
  // z1sq itself.
  if (a_category_ == 1) c.XorInPlace(z1sq);
  const TBigInteger e = Mul(Sqr(d1), c);
  TBigInteger x3 = Sqr(e1);
  x3.XorInPlace(d);
  x3.XorInPlace(e);
  TBigInteger f = Mul(x2, z3);
  f.XorInPlace(x3);
  TBigInteger y3 = Mul(d.Xor(z3), f);
  y3.XorInPlace(Mul(x2.Xor(y2), Sqr(z3)));
  result.X = std::move(x3);
  result.Y = std::move(y3);
  result.Z = std::move(z3);
}

void TScECCryptographyF2m::DoubleLopezDahab(const TScECPointBI& a, TScECPointBI& result) const {
  if (a.IsInfinity()) {
    result = TScECPointBI();
    return;
  }
  // A point with x = 0 doubles to infinity through Z3 = 0.
  const TBigInteger x1sq = Sqr(a.X);
  const TBigInteger z1sq = Sqr(a.Z);
  TBigInteger z3 = Mul(x1sq, z1sq);
  const TBigInteger bz14 = Mul(B, Sqr(z1sq));
  TBigInteger x3 = Sqr(x1sq);
  x3.XorInPlace(bz14);
  TBigInteger t = Sqr(a.Y);
  t.XorInPlace(bz14);
  if (a_category_ == 1) t.XorInPlace(z3);
  // Y3 = b Z1^4 Z3 + X3 (Y1^2 + b Z1^4 + a Z3), the bracket being t.
  TBigInteger y3 = Mul(bz14, z3);
  y3.XorInPlace(Mul(x3, t));
  result.X = std::move(x3);
  result.Y = std::move(y3);
  result.Z = std::move(z3);
}

}  // namespace orvelle
