/*
 * Reference group law of y^2 = x^3 + ax + b modulo an odd prime, on big integers. Points are
 * Jacobian: (X, Y, Z) stands for (X/Z^2, Y/Z^3), and Z = 0 is infinity. DoublePoint and AddPoints
 * avoid inversions and leave Z arbitrary, so NormalizePoint must run before anything reads X and Y
 * as affine. PrepareField needs P and A loaded, and sets the engine that the inherited scalar
 * methods prefer to these formulas.
 */
#include "security/crypto/ec/ec_prime_curve.h"

#include "security/runtime/bytes.h"
#include "security/runtime/exceptions.h"

namespace orvelle {

namespace {

std::unique_ptr<TScCustomECCryptography> CreateFp() {
  return std::make_unique<TScECCryptographyFp>();
}

std::unique_ptr<TScCustomECCryptography> CreateFpFromParams(const TScECCurveInfo& row) {
  auto curve = std::make_unique<TScECCryptographyFp>();
  curve->InitFromParams(row);
  return curve;
}

// Both accessors below return the address of this one record, so their results compare equal as
// pointers.
const TScECCryptographyClassInfo kFpClass{"TScECCryptographyFp", &CreateFp, &CreateFpFromParams};

bool IsOne(const TBigInteger& v) {
  return !v.IsNegative() && v.BitCount() == 1;
}

}  // namespace

TScECCryptographyClass ECCryptographyFpClass() {
  return &kFpClass;
}

TScECCryptographyClass TScECCryptographyFp::ClassInfo() {
  return &kFpClass;
}

TScECCryptographyFp::~TScECCryptographyFp() = default;

void TScECCryptographyFp::PrepareField() {
  if (P.IsZero()) throw EScError(TScErrorCode::seECCryptographyNotInitialized);
  P.PrepareBarrett();
  engine_ = CreatePrimeFieldEngine(P, A);
}

void TScECCryptographyFp::NegatePoint(TScECPointBI& point) const {
  // Infinity is its own negative, and Y = 0 must stay 0, since P - 0 would leave the range 0..P-1.
  if (point.Y.IsZero() || point.Z.IsZero()) return;
  point.Y = P.Subtract(point.Y);
}

void TScECCryptographyFp::NormalizePoint(TScECPointBI& point) const {
  if (point.Z.IsZero()) throw EScError(TScErrorCode::sePointInfinitive);
  if (IsOne(point.Z)) return;
  // One inversion serves both coordinates: X is scaled by Z^-2 and Y by Z^-3.
  const TBigInteger i = point.Z.ModInverse(P);
  const TBigInteger i2 = MulMod(i, i);
  point.X = MulMod(point.X, i2);
  point.Y = MulMod(point.Y, MulMod(i2, i));
  point.Z = TBigInteger::CreateFromInt64(1);
}

// Z is ignored, so a projective point has to be normalized first.
bool TScECCryptographyFp::IsPointOnCurve(const TScECPointBI& point) const {
  const TBigInteger x = Reduce(point.X);
  const TBigInteger y = Reduce(point.Y);
  const TBigInteger lhs = MulMod(y, y);
  const TBigInteger rhs =
      Reduce(x.ModPow(TBigInteger::CreateFromInt64(3), P).Add(MulMod(Reduce(A), x)).Add(B));
  return lhs.IsEqual(rhs);
}

// On y^2 = x^3 + x + 1 modulo 23, (3, 10, 1) gives m = 5, s = 4 and the result (17, 21, 20), which
// normalizes to (7, 12).
void TScECCryptographyFp::DoublePoint(const TScECPointBI& a, TScECPointBI& result) const {
  if (a.Z.IsZero()) {
    result = TScECPointBI();
    return;
  }
  const bool affine = IsOne(a.Z);
  const TBigInteger& x = a.X;
  const TBigInteger& y = a.Y;
  TBigInteger m = MulMod(x, x).MultiplyInt64(3);
  if (affine) {
    m = Reduce(m.Add(A));
  } else {
    const TBigInteger z2 = MulMod(a.Z, a.Z);
    m = Reduce(m.Add(MulMod(Reduce(A), MulMod(z2, z2))));
  }
  // A point with Y = 0 has order two; Z becomes 0 here, which yields infinity without a special
  // case.
  const TBigInteger z3 = Reduce(affine ? y.ShiftLeft(1) : MulMod(y, a.Z).ShiftLeft(1));
  const TBigInteger y2 = MulMod(y, y);
  const TBigInteger s = Reduce(MulMod(x, y2).ShiftLeft(2));
  const TBigInteger x3 = Reduce(MulMod(m, m).Subtract(s.ShiftLeft(1)));
  const TBigInteger y3 =
      Reduce(MulMod(m, Reduce(s.Subtract(x3))).Subtract(MulMod(y2, y2).ShiftLeft(3)));
  // Stored last because result may be the same object as a, whose X and Y are read by reference
  // above.
  result.X = x3;
  result.Y = y3;
  result.Z = z3;
}

void TScECCryptographyFp::AddPoints(const TScECPointBI& a, const TScECPointBI& b,
                                    TScECPointBI& result) const {
  if (&a == &b || a.IsEqual(b)) {
    DoublePoint(a, result);
    return;
  }
  if (a.IsInfinity()) {
    result.Assign(&b);
    return;
  }
  if (b.IsInfinity()) {
    result.Assign(&a);
    return;
  }
  const bool z1One = IsOne(a.Z);
  const bool z2One = IsOne(b.Z);
  // Cross-scaling by the other point's Z powers brings both points to a common denominator, so u1,
  // u2 and s1, s2 compare directly; a Z of one saves the multiplications.
  TBigInteger u1 = a.X;
  TBigInteger s1 = a.Y;
  if (!z2One) {
    const TBigInteger z2sq = MulMod(b.Z, b.Z);
    u1 = MulMod(a.X, z2sq);
    s1 = MulMod(a.Y, MulMod(z2sq, b.Z));
  }
  TBigInteger u2 = b.X;
  TBigInteger s2 = b.Y;
  if (!z1One) {
    const TBigInteger z1sq = MulMod(a.Z, a.Z);
    u2 = MulMod(b.X, z1sq);
    s2 = MulMod(b.Y, MulMod(z1sq, a.Z));
  }
  const TBigInteger h = Reduce(u1.Subtract(u2));
  const TBigInteger r = Reduce(s1.Subtract(s2));
  // Equal x means either opposite points, whose sum is infinity, or one point under two different
  // Z values, where the addition formula would degenerate to zeros and doubling is needed.
  if (h.IsZero()) {
    if (!r.IsZero()) {
      result = TScECPointBI();
    } else {
      DoublePoint(a, result);
    }
    return;
  }
  const TBigInteger t = u1.Add(u2);
  const TBigInteger m = s1.Add(s2);
  TBigInteger z3 = h;
  if (!z1One) z3 = MulMod(z3, a.Z);
  if (!z2One) z3 = MulMod(z3, b.Z);
  const TBigInteger h2 = MulMod(h, h);
  const TBigInteger th2 = Reduce(t.Multiply(h2));
  const TBigInteger x3 = Reduce(MulMod(r, r).Subtract(th2));
  const TBigInteger v = Reduce(th2.Subtract(x3.ShiftLeft(1)));
  TBigInteger num = Reduce(MulMod(v, r).Subtract(Reduce(m.Multiply(MulMod(h2, h)))));
  // Halving modulo an odd p: an odd numerator becomes even by adding p.
  if (num.IsOdd()) num = num.Add(P);
  result.X = x3;
  // Modulo 7, a numerator of 3 becomes 10 and halves to 5, and 2 * 5 is 3 again.
  result.Y = num.ShiftRight(1);
  result.Z = z3;
}

}  // namespace orvelle
