#pragma once

// Internal to security/crypto: point arithmetic of a prime-field curve
// y^2 = x^3 + a x + b in Jacobian coordinates over a fixed-width Montgomery
// field, shared by the generic engines of ec_prime_field.cpp and the P-256
// engine. Field is the generic Montgomery field of N words or the P-256
// field; both offer One, Add, Sub, Neg, Half, Mul, Sqr, Inverse, ToMont,
// FromMontWords, ToBig, IsZero, IsZeroMask, Equal and Select on their
// element type Element.

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "security/crypto/bigint/big_integer.h"
#include "security/crypto/ec/ec_field_engine.h"
#include "security/runtime/bytes.h"
#include "security/runtime/constant_time.h"

namespace orvelle {

template <class Field>
class TPrimePointArithmetic {
 public:
  using Element = typename Field::Element;

  // Jacobian coordinates: x = X/Z^2, y = Y/Z^3; Z = 0 is infinity.
  struct Point {
    Element X{}, Y{}, Z{};
  };
  // 1..16 times the point, for the secret-scalar multiplication.
  using FullTable = std::array<Point, kSecretTableSize>;
  // The odd multiples 1, 3, ..., 15 of a point, for width-4 wNAF digits.
  using OddTable = std::array<Point, 8>;

  TPrimePointArithmetic(Field field, const TBigInteger& p, const TBigInteger& a)
      : f_(std::move(field)), p_(p) {
    a_ = f_.ToMont(a.Mod(p));
    Element three{};
    Element minus3;
    f_.Add(three, f_.One(), f_.One());
    f_.Add(three, three, f_.One());
    f_.Neg(minus3, three);
    a_is_minus3_ = Field::Equal(a_, minus3);
  }

  const Field& F() const { return f_; }

  // The affine point (X, Y) with coordinates reduced into the field:
  // coordinates are field elements for every point the curve decoded, and
  // reducing keeps any other input inside the word range of the field.
  Point Load(const TBigInteger& x, const TBigInteger& y) const {
    Point r;
    r.X = f_.ToMont(x.Mod(p_));
    r.Y = f_.ToMont(y.Mod(p_));
    r.Z = f_.One();
    return r;
  }

  // The secret-scalar multiplication of TECFieldEngine::MultiplySecret.
  bool MultiplySecret(const TBigInteger& x, const TBigInteger& y, std::span<const int8_t> digits,
                      TBigInteger& resultX, TBigInteger& resultY) const {
    // The table comes from the public point, so building it may branch.
    FullTable table;
    table[0] = Load(x, y);
    for (size_t i = 1; i < table.size(); ++i) {
      if (i % 2 == 1) {
        Double(table[i], table[i / 2]);
      } else {
        Add(table[i], table[i - 1], table[0]);
      }
    }
    Point r;  // infinity
    Point t;
    for (size_t i = digits.size(); i-- > 0;) {
      for (int j = 0; j < kSecretWindowBits; ++j) Double(r, r);
      // |digit| - 1 selects the entry; digit 0 matches none and leaves the
      // all-zero point, which is infinity.
      const int64_t d = digits[i];
      const int64_t sign = d >> 63;
      const auto index = static_cast<uint64_t>(((d ^ sign) - sign) - 1);
      ct::TableLookup(&t.X[0], &table[0].X[0], table.size(), 3 * sizeof(Element) / sizeof(uint64_t),
                      index);
      Element negY;
      f_.Neg(negY, t.Y);
      Field::Select(static_cast<ct::TMask>(sign), t.Y, negY);
      AddSecret(r, r, t);
    }
    const bool finite = ToAffine(r, resultX, resultY);
    SecureZero(&r, sizeof r);
    SecureZero(&t, sizeof t);
    return finite;
  }

  // The public-scalar combination of TECFieldEngine::LinearCombination, in
  // Jacobian coordinates.
  Point Combine(const Point& p1, std::span<const int8_t> digits1, const Point& p2,
                std::span<const int8_t> digits2) const {
    OddTable table1;
    OddTable table2;
    BuildOddTable(p1, table1);
    BuildOddTable(p2, table2);
    Point r;
    for (size_t i = std::max(digits1.size(), digits2.size()); i-- > 0;) {
      Double(r, r);
      if (i < digits1.size()) AddDigit(r, table1, digits1[i]);
      if (i < digits2.size()) AddDigit(r, table2, digits2[i]);
    }
    return r;
  }

  // Whether the Jacobian point R is finite and its x, reduced mod N, equals
  // V (0 < V < N), for a public R: X is compared with V Z^2, and with
  // (V + N) Z^2 where that is still below p, which spares inverting Z. A
  // curve whose order is below p / 2 (more candidates) takes the inversion.
  bool XModNEquals(const Point& r, const TBigInteger& v, const TBigInteger& n) const {
    if (Field::IsZero(r.Z)) return false;
    if (n.ShiftLeft(1).LessThan(p_)) {
      TBigInteger x;
      TBigInteger y;
      return ToAffine(r, x, y) && x.Mod(n).IsEqual(v);
    }
    Element zz;
    f_.Sqr(zz, r.Z);
    for (TBigInteger candidate = v; candidate.LessThan(p_); candidate = candidate.Add(n)) {
      Element t;
      f_.Mul(t, f_.ToMont(candidate), zz);
      if (Field::Equal(t, r.X)) return true;
    }
    return false;
  }

  // Table[i] = (2i + 1) P for a public point.
  template <size_t Count>
  void BuildOddTable(const Point& p, std::array<Point, Count>& table) const {
    table[0] = p;
    Point twice;
    Double(twice, p);
    for (size_t i = 1; i < Count; ++i) Add(table[i], twice, table[i - 1]);
  }

  // r += digit x P from the table of odd multiples; public digits.
  template <size_t Count>
  void AddDigit(Point& r, const std::array<Point, Count>& table, int digit) const {
    if (digit == 0) return;
    const Point& t = table[static_cast<size_t>((digit < 0 ? -digit : digit) / 2)];
    if (digit > 0) {
      Add(r, r, t);
    } else {
      Point negated = t;
      f_.Neg(negated.Y, t.Y);
      Add(r, r, negated);
    }
  }

  // Whether the result is infinity is the caller's public outcome (it
  // raises), and the coordinates leave for variable-length big integers,
  // whose length shows whether a top word is zero: both are released here.
  bool ToAffine(const Point& r, TBigInteger& resultX, TBigInteger& resultY) const {
    if (ct::Declassify(Field::IsZeroMask(r.Z)) != 0) return false;
    Element zi, zi2, zi3, ax, ay;
    f_.Inverse(zi, r.Z);
    f_.Sqr(zi2, zi);
    f_.Mul(zi3, zi2, zi);
    f_.Mul(ax, r.X, zi2);
    f_.Mul(ay, r.Y, zi3);
    Element px = f_.FromMontWords(ax);
    Element py = f_.FromMontWords(ay);
    ct::Unpoison(px.data(), sizeof px);
    ct::Unpoison(py.data(), sizeof py);
    resultX = Field::ToBig(px);
    resultY = Field::ToBig(py);
    for (Element* v : {&zi, &zi2, &zi3, &ax, &ay, &px, &py}) SecureZero(v->data(), sizeof *v);
    return true;
  }

  // r = 2 p; r may alias p. Without a branch on the point: for infinity
  // (Z = 0) the formulas give Z3 = 2 Y Z = 0, infinity again.
  //   M = 3 X^2 + a Z^4, Z3 = 2 Y Z, T = (2Y)^2 = 4 Y^2, S = X T,
  //   X3 = M^2 - 2 S, Y3 = M (S - X3) - T^2 / 2.
  void Double(Point& r, const Point& p) const {
    Element m, t, y2, s, x3, y3, z3;
    if (a_is_minus3_) {
      // 3 X^2 - 3 Z^4 = 3 (X - Z^2)(X + Z^2)
      Element zz, l, u;
      f_.Sqr(zz, p.Z);
      f_.Sub(l, p.X, zz);
      f_.Add(u, p.X, zz);
      f_.Mul(t, l, u);
      f_.Add(m, t, t);
      f_.Add(m, m, t);
    } else {
      Element xx, zz, z4;
      f_.Sqr(xx, p.X);
      f_.Add(m, xx, xx);
      f_.Add(m, m, xx);
      if (!Field::IsZero(a_)) {
        f_.Sqr(zz, p.Z);
        f_.Sqr(z4, zz);
        f_.Mul(t, z4, a_);
        f_.Add(m, m, t);
      }
    }
    f_.Add(y2, p.Y, p.Y);
    f_.Mul(z3, y2, p.Z);
    f_.Sqr(t, y2);
    f_.Mul(s, p.X, t);
    f_.Sqr(t, t);
    f_.Half(t, t);  // 8 Y^4
    f_.Sqr(x3, m);
    f_.Sub(x3, x3, s);
    f_.Sub(x3, x3, s);
    f_.Sub(y3, s, x3);
    f_.Mul(y3, y3, m);
    f_.Sub(y3, y3, t);
    r.X = x3;
    r.Y = y3;
    r.Z = z3;
  }

  // r = p + q in constant time; r may alias p or q. The general formulas
  // run whatever the points are, and the exceptional cases are chosen by
  // mask: either point at infinity, or p = q (where the formulas fail and
  // the doubling is taken). For p = -q they already give Z3 = 0.
  void AddSecret(Point& r, const Point& p, const Point& q) const {
    TAddTerms t;
    Prepare(p, q, t);
    Point sum;
    Finish(sum, t);
    Point twice;
    Double(twice, p);
    const ct::TMask pInf = Field::IsZeroMask(p.Z);
    const ct::TMask qInf = Field::IsZeroMask(q.Z);
    const ct::TMask same = Field::IsZeroMask(t.H) & Field::IsZeroMask(t.R) & ~pInf & ~qInf;
    SelectPoint(same, sum, twice);
    SelectPoint(pInf, sum, q);
    SelectPoint(qInf, sum, p);
    r = sum;
  }

  static void SelectPoint(ct::TMask mask, Point& r, const Point& a) {
    Field::Select(mask, r.X, a.X);
    Field::Select(mask, r.Y, a.Y);
    Field::Select(mask, r.Z, a.Z);
  }

  // r = p + q for public points; r may alias p or q.
  void Add(Point& r, const Point& p, const Point& q) const {
    if (Field::IsZero(p.Z)) {
      r = q;
      return;
    }
    if (Field::IsZero(q.Z)) {
      r = p;
      return;
    }
    TAddTerms t;
    Prepare(p, q, t);
    if (!Exceptional(r, p, t)) Finish(r, t);
  }

  // r = p + (x, y) for a public affine point given by its coordinates (Z =
  // 1), with Y already negated where the caller subtracts; r may alias p.
  void AddAffine(Point& r, const Point& p, const Element& x, const Element& y) const {
    if (Field::IsZero(p.Z)) {
      r.X = x;
      r.Y = y;
      r.Z = f_.One();
      return;
    }
    // U1 = X1 and S1 = Y1 (Z2 = 1); U2 = x Z1^2, S2 = y Z1^3.
    TAddTerms t;
    Element z1z1, u2, s2;
    f_.Sqr(z1z1, p.Z);
    f_.Mul(u2, x, z1z1);
    f_.Mul(s2, y, p.Z);
    f_.Mul(s2, s2, z1z1);
    t.U1 = p.X;
    t.S1 = p.Y;
    t.Z1Z2 = p.Z;
    f_.Sub(t.H, u2, p.X);
    f_.Sub(t.R, s2, p.Y);
    if (!Exceptional(r, p, t)) Finish(r, t);
  }

 private:
  // The terms of the Jacobian addition (X1, Y1, Z1) + (X2, Y2, Z2):
  // U1 = X1 Z2^2, S1 = Y1 Z2^3, H = X2 Z1^2 - U1, R = Y2 Z1^3 - S1, and Z1 Z2.
  struct TAddTerms {
    Element U1, S1, H, R, Z1Z2;
  };

  void Prepare(const Point& p, const Point& q, TAddTerms& t) const {
    Element z1z1, z2z2, u2, s2;
    f_.Sqr(z1z1, p.Z);
    f_.Sqr(z2z2, q.Z);
    f_.Mul(t.U1, p.X, z2z2);
    f_.Mul(u2, q.X, z1z1);
    f_.Mul(t.S1, p.Y, q.Z);
    f_.Mul(t.S1, t.S1, z2z2);
    f_.Mul(s2, q.Y, p.Z);
    f_.Mul(s2, s2, z1z1);
    f_.Sub(t.H, u2, t.U1);
    f_.Sub(t.R, s2, t.S1);
    f_.Mul(t.Z1Z2, p.Z, q.Z);
  }

  // For public points: where H = 0 the points share x, so the sum is 2 p (R
  // = 0, the same point) or infinity; r is set and true returned.
  bool Exceptional(Point& r, const Point& p, const TAddTerms& t) const {
    if (!Field::IsZero(t.H)) return false;
    if (Field::IsZero(t.R)) {
      Double(r, p);
    } else {
      r = Point{};
    }
    return true;
  }

  // X3 = R^2 - H^3 - 2 U1 H^2, Y3 = R (U1 H^2 - X3) - S1 H^3, Z3 = Z1 Z2 H.
  void Finish(Point& r, const TAddTerms& t) const {
    Element hh, hhh, v, x3, y3, u;
    f_.Sqr(hh, t.H);
    f_.Mul(hhh, hh, t.H);
    f_.Mul(v, t.U1, hh);
    f_.Sqr(x3, t.R);
    f_.Sub(x3, x3, hhh);
    f_.Sub(x3, x3, v);
    f_.Sub(x3, x3, v);
    f_.Sub(u, v, x3);
    f_.Mul(y3, t.R, u);
    f_.Mul(u, t.S1, hhh);
    f_.Sub(y3, y3, u);
    f_.Mul(r.Z, t.Z1Z2, t.H);
    r.X = x3;
    r.Y = y3;
  }

  Field f_;
  TBigInteger p_;
  Element a_{};
  bool a_is_minus3_ = false;
};

}  // namespace orvelle
