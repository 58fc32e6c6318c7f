#include "security/crypto/ec/ec_prime_field.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "security/runtime/bytes.h"
#include "security/runtime/constant_time.h"

namespace orvelle {

namespace {

using u128 = unsigned __int128;

// GF(p) in Montgomery form over N 64-bit words (R = 2^(64 N)).
template <size_t N>
class TMontgomeryField {
 public:
  using Fe = std::array<uint64_t, N>;

  explicit TMontgomeryField(const TBigInteger& p) {
    p_ = Load(p);
    // -p^-1 mod 2^64 by Newton's iteration (p is odd).
    uint64_t inv = 1;
    for (int i = 0; i < 7; ++i) inv *= 2 - p_[0] * inv;
    n0_ = ~inv + 1;
    r2_ = Load(TBigInteger::CreateFromInt64(1).ShiftLeft(static_cast<int32_t>(128 * N)).Mod(p));
    Fe plain{};
    plain[0] = 1;
    Mul(one_, plain, r2_);
    pMinus2_ = Load(p.AddInt64(-2));
  }

  const Fe& One() const { return one_; }

  // Elements are always fully reduced, so zero and equality are plain word
  // comparisons. The masks read every word.
  static ct::TMask IsZeroMask(const Fe& a) { return ct::IsZeroWords(a.data(), N); }
  static bool IsZero(const Fe& a) { return IsZeroMask(a) != 0; }
  static bool Equal(const Fe& a, const Fe& b) { return a == b; }
  static void Select(ct::TMask mask, Fe& r, const Fe& a) {
    ct::CondCopy(mask, r.data(), a.data(), N);
  }

  // The field operations below never branch on their operands.
  void Add(Fe& r, const Fe& a, const Fe& b) const {
    Fe t;
    uint64_t carry = 0;
    for (size_t i = 0; i < N; ++i) {
      const u128 s = static_cast<u128>(a[i]) + b[i] + carry;
      t[i] = static_cast<uint64_t>(s);
      carry = static_cast<uint64_t>(s >> 64);
    }
    Fe u;
    const uint64_t borrow = SubWords(u, t, p_);
    // The sum minus p, unless that borrowed without a carry out of the sum.
    const ct::TMask useU = ct::IsNonZero(carry) | ct::IsZero(borrow);
    for (size_t i = 0; i < N; ++i) r[i] = ct::Select(useU, u[i], t[i]);
  }

  void Sub(Fe& r, const Fe& a, const Fe& b) const {
    Fe t;
    const ct::TMask borrow = ct::MaskFromBit(SubWords(t, a, b));
    uint64_t carry = 0;
    for (size_t i = 0; i < N; ++i) {
      const u128 s = static_cast<u128>(t[i]) + (p_[i] & borrow) + carry;
      t[i] = static_cast<uint64_t>(s);
      carry = static_cast<uint64_t>(s >> 64);
    }
    r = t;
  }

  void Neg(Fe& r, const Fe& a) const {
    const Fe zero{};
    Sub(r, zero, a);
  }

  // Montgomery product a b R^-1 mod p, column by column (finely integrated
  // product scanning): the product and the reduction share one three-word
  // accumulator, which keeps the intermediate words in registers.
  [[gnu::always_inline]] inline void Mul(Fe& r, const Fe& a, const Fe& b) const {
    uint64_t m[N];
    Fe lo;
    u128 acc = 0;
    uint64_t top = 0;
    // The carry out of the 128-bit sum comes from the add-with-carry, not a
    // comparison, which the compiler would turn into a branch on the data.
    const auto mac = [&acc, &top](uint64_t x, uint64_t y) {
      const u128 p = static_cast<u128>(x) * y;
      top += __builtin_add_overflow(acc, p, &acc) ? 1 : 0;
    };
    const auto shift = [&acc, &top]() {
      acc = (acc >> 64) | (static_cast<u128>(top) << 64);
      top = 0;
    };
#pragma GCC unroll 9
    for (size_t i = 0; i < N; ++i) {
#pragma GCC unroll 9
      for (size_t j = 0; j <= i; ++j) mac(a[j], b[i - j]);
#pragma GCC unroll 9
      for (size_t j = 0; j < i; ++j) mac(m[j], p_[i - j]);
      m[i] = static_cast<uint64_t>(acc) * n0_;
      mac(m[i], p_[0]);  // clears the low word
      shift();
    }
#pragma GCC unroll 9
    for (size_t i = N; i < 2 * N - 1; ++i) {
#pragma GCC unroll 9
      for (size_t j = i - N + 1; j < N; ++j) {
        mac(a[j], b[i - j]);
        mac(m[j], p_[i - j]);
      }
      lo[i - N] = static_cast<uint64_t>(acc);
      shift();
    }
    lo[N - 1] = static_cast<uint64_t>(acc);
    // The result is below 2p; one conditional subtraction finishes it.
    const auto hi = static_cast<uint64_t>(acc >> 64);
    Fe u;
    const uint64_t borrow = SubWords(u, lo, p_);
    const ct::TMask useU = ct::IsNonZero(hi) | ct::IsZero(borrow);
    for (size_t i = 0; i < N; ++i) r[i] = ct::Select(useU, u[i], lo[i]);
  }

  void Sqr(Fe& r, const Fe& a) const {
    Mul(r, a, a);
  }

  // a^(p-2) = a^-1 for a non-zero a. The branches follow the public
  // exponent only.
  void Inverse(Fe& r, const Fe& a) const {
    Fe acc = one_;
    bool started = false;
    for (size_t i = N; i-- > 0;) {
      for (int bit = 63; bit >= 0; --bit) {
        if (started) Sqr(acc, acc);
        if (((pMinus2_[i] >> bit) & 1) != 0) {
          if (started)
            Mul(acc, acc, a);
          else
            acc = a;
          started = true;
        }
      }
    }
    r = acc;
  }

  Fe ToMont(const TBigInteger& v) const {
    Fe plain = Load(v);
    Fe r;
    Mul(r, plain, r2_);
    return r;
  }

  Fe FromMontWords(const Fe& a) const {
    Fe plain{};
    plain[0] = 1;
    Fe r;
    Mul(r, a, plain);
    return r;
  }

  static TBigInteger ToBig(const Fe& a) {
    return TBigInteger::FromWords(TBigIntegerWords(a.begin(), a.end()), false);
  }

 private:
  static Fe Load(const TBigInteger& v) {
    Fe r{};
    const TBigIntegerWords& w = v.Words();
    for (size_t i = 0; i < w.size() && i < N; ++i) r[i] = w[i];
    return r;
  }

  static uint64_t SubWords(Fe& r, const Fe& a, const Fe& b) {
    uint64_t borrow = 0;
    for (size_t i = 0; i < N; ++i) {
      const u128 d = static_cast<u128>(a[i]) - b[i] - borrow;
      r[i] = static_cast<uint64_t>(d);
      borrow = static_cast<uint64_t>(d >> 64) & 1;
    }
    return borrow;
  }

  Fe p_{};
  Fe r2_{};
  Fe one_{};
  Fe pMinus2_{};
  uint64_t n0_ = 0;
};

template <size_t N>
class TPrimeCurveEngine final : public TECFieldEngine {
  using Field = TMontgomeryField<N>;
  using Fe = typename Field::Fe;

  // Jacobian coordinates: x = X/Z^2, y = Y/Z^3; Z = 0 is infinity.
  struct Point {
    Fe X{}, Y{}, Z{};
  };
  using Table = std::array<Point, 8>;
  // 1..16 times the point, for the secret-scalar multiplication.
  using FullTable = std::array<Point, kSecretTableSize>;

 public:
  TPrimeCurveEngine(const TBigInteger& p, const TBigInteger& a) : f_(p), p_(p) {
    a_ = f_.ToMont(a.Mod(p));
    Fe three{};
    Fe minus3;
    f_.Add(three, f_.One(), f_.One());
    f_.Add(three, three, f_.One());
    f_.Neg(minus3, three);
    aIsMinus3_ = Field::Equal(a_, minus3);
  }

  bool MultiplySecret(const TBigInteger& x, const TBigInteger& y, std::span<const int8_t> digits,
                      TBigInteger& resultX, TBigInteger& resultY) const override {
    // The table comes from the public point, so building it may branch.
    FullTable table;
    table[0].X = f_.ToMont(x.Mod(p_));
    table[0].Y = f_.ToMont(y.Mod(p_));
    table[0].Z = f_.One();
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
      ct::TableLookup(&t.X[0], &table[0].X[0], table.size(), 3 * N, index);
      Fe negY;
      f_.Neg(negY, t.Y);
      Field::Select(static_cast<ct::TMask>(sign), t.Y, negY);
      AddSecret(r, r, t);
    }
    const bool finite = ToAffine(r, resultX, resultY);
    SecureZero(&r, sizeof r);
    SecureZero(&t, sizeof t);
    return finite;
  }

  bool LinearCombination(const TBigInteger& x1, const TBigInteger& y1,
                         std::span<const int8_t> digits1, const TBigInteger& x2,
                         const TBigInteger& y2, std::span<const int8_t> digits2,
                         TBigInteger& resultX, TBigInteger& resultY) const override {
    Table table1;
    Table table2;
    BuildTable(x1, y1, table1);
    BuildTable(x2, y2, table2);
    Point r;
    for (size_t i = std::max(digits1.size(), digits2.size()); i-- > 0;) {
      Double(r, r);
      if (i < digits1.size()) AddDigit(r, table1, digits1[i]);
      if (i < digits2.size()) AddDigit(r, table2, digits2[i]);
    }
    return ToAffine(r, resultX, resultY);
  }

 private:
  void BuildTable(const TBigInteger& x, const TBigInteger& y, Table& table) const {
    // Coordinates are field elements for every point the curve decoded;
    // reducing keeps any other input inside the word range of the field.
    table[0].X = f_.ToMont(x.Mod(p_));
    table[0].Y = f_.ToMont(y.Mod(p_));
    table[0].Z = f_.One();
    Point twice;
    Double(twice, table[0]);
    for (size_t i = 1; i < table.size(); ++i) Add(table[i], twice, table[i - 1]);
  }

  void AddDigit(Point& r, const Table& table, int digit) const {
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
    Fe zi, zi2, zi3, ax, ay;
    f_.Inverse(zi, r.Z);
    f_.Sqr(zi2, zi);
    f_.Mul(zi3, zi2, zi);
    f_.Mul(ax, r.X, zi2);
    f_.Mul(ay, r.Y, zi3);
    Fe px = f_.FromMontWords(ax);
    Fe py = f_.FromMontWords(ay);
    ct::Unpoison(px.data(), sizeof px);
    ct::Unpoison(py.data(), sizeof py);
    resultX = Field::ToBig(px);
    resultY = Field::ToBig(py);
    for (Fe* v : {&zi, &zi2, &zi3, &ax, &ay, &px, &py}) SecureZero(v->data(), sizeof *v);
    return true;
  }

  // r = 2 p; r may alias p. Without a branch: for infinity (Z = 0) the
  // formulas give Z3 = 2 Y Z = 0, infinity again.
  void Double(Point& r, const Point& p) const {
    Fe yy, s, m, t, x3, y3, z3;
    f_.Sqr(yy, p.Y);
    f_.Mul(s, p.X, yy);
    f_.Add(s, s, s);
    f_.Add(s, s, s);  // S = 4 X Y^2
    if (aIsMinus3_) {
      // 3 X^2 - 3 Z^4 = 3 (X - Z^2)(X + Z^2)
      Fe zz, l, u;
      f_.Sqr(zz, p.Z);
      f_.Sub(l, p.X, zz);
      f_.Add(u, p.X, zz);
      f_.Mul(t, l, u);
      f_.Add(m, t, t);
      f_.Add(m, m, t);
    } else {
      Fe xx, zz, z4;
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
    f_.Sqr(x3, m);
    f_.Sub(x3, x3, s);
    f_.Sub(x3, x3, s);
    f_.Mul(z3, p.Y, p.Z);
    f_.Add(z3, z3, z3);
    f_.Sqr(yy, yy);  // Y^4
    f_.Add(yy, yy, yy);
    f_.Add(yy, yy, yy);
    f_.Add(yy, yy, yy);  // 8 Y^4
    f_.Sub(t, s, x3);
    f_.Mul(y3, m, t);
    f_.Sub(y3, y3, yy);
    r.X = x3;
    r.Y = y3;
    r.Z = z3;
  }

  // r = p + q in constant time; r may alias p or q. The general formulas
  // run whatever the points are, and the exceptional cases are chosen by
  // mask: either point at infinity, or p = q (where the formulas fail and
  // the doubling is taken). For p = -q they already give Z3 = 0.
  void AddSecret(Point& r, const Point& p, const Point& q) const {
    Fe z1z1, z2z2, u1, u2, s1, s2, h, rr;
    f_.Sqr(z1z1, p.Z);
    f_.Sqr(z2z2, q.Z);
    f_.Mul(u1, p.X, z2z2);
    f_.Mul(u2, q.X, z1z1);
    f_.Mul(s1, p.Y, q.Z);
    f_.Mul(s1, s1, z2z2);
    f_.Mul(s2, q.Y, p.Z);
    f_.Mul(s2, s2, z1z1);
    f_.Sub(h, u2, u1);
    f_.Sub(rr, s2, s1);
    Point sum;
    Fe hh, hhh, v, t;
    f_.Sqr(hh, h);
    f_.Mul(hhh, hh, h);
    f_.Mul(v, u1, hh);
    f_.Sqr(sum.X, rr);
    f_.Sub(sum.X, sum.X, hhh);
    f_.Sub(sum.X, sum.X, v);
    f_.Sub(sum.X, sum.X, v);
    f_.Sub(t, v, sum.X);
    f_.Mul(sum.Y, rr, t);
    f_.Mul(t, s1, hhh);
    f_.Sub(sum.Y, sum.Y, t);
    f_.Mul(sum.Z, p.Z, q.Z);
    f_.Mul(sum.Z, sum.Z, h);
    Point twice;
    Double(twice, p);
    const ct::TMask pInf = Field::IsZeroMask(p.Z);
    const ct::TMask qInf = Field::IsZeroMask(q.Z);
    const ct::TMask same = Field::IsZeroMask(h) & Field::IsZeroMask(rr) & ~pInf & ~qInf;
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
    Fe z1z1, z2z2, u1, u2, s1, s2, h, rr;
    f_.Sqr(z1z1, p.Z);
    f_.Sqr(z2z2, q.Z);
    f_.Mul(u1, p.X, z2z2);
    f_.Mul(u2, q.X, z1z1);
    f_.Mul(s1, p.Y, q.Z);
    f_.Mul(s1, s1, z2z2);
    f_.Mul(s2, q.Y, p.Z);
    f_.Mul(s2, s2, z1z1);
    f_.Sub(h, u2, u1);
    f_.Sub(rr, s2, s1);
    if (Field::IsZero(h)) {
      if (Field::IsZero(rr)) {
        Double(r, p);
      } else {
        r = Point{};
      }
      return;
    }
    Fe hh, hhh, v, x3, y3, z3, t;
    f_.Sqr(hh, h);
    f_.Mul(hhh, hh, h);
    f_.Mul(v, u1, hh);
    f_.Sqr(x3, rr);
    f_.Sub(x3, x3, hhh);
    f_.Sub(x3, x3, v);
    f_.Sub(x3, x3, v);
    f_.Sub(t, v, x3);
    f_.Mul(y3, rr, t);
    f_.Mul(t, s1, hhh);
    f_.Sub(y3, y3, t);
    f_.Mul(z3, p.Z, q.Z);
    f_.Mul(z3, z3, h);
    r.X = x3;
    r.Y = y3;
    r.Z = z3;
  }

  Field f_;
  TBigInteger p_;
  Fe a_{};
  bool aIsMinus3_ = false;
};

template <size_t N>
std::unique_ptr<TECFieldEngine> MakeEngine(const TBigInteger& p, const TBigInteger& a) {
  return std::make_unique<TPrimeCurveEngine<N>>(p, a);
}

}  // namespace

std::unique_ptr<TECFieldEngine> CreatePrimeFieldEngine(const TBigInteger& p, const TBigInteger& a) {
  if (p.IsNegative() || !p.IsOdd() || p.BitCount() < 3) return nullptr;
  switch (p.Words().size()) {
    case 1:
      return MakeEngine<1>(p, a);
    case 2:
      return MakeEngine<2>(p, a);
    case 3:
      return MakeEngine<3>(p, a);
    case 4:
      return MakeEngine<4>(p, a);
    case 5:
      return MakeEngine<5>(p, a);
    case 6:
      return MakeEngine<6>(p, a);
    case 7:
      return MakeEngine<7>(p, a);
    case 8:
      return MakeEngine<8>(p, a);
    case 9:
      return MakeEngine<9>(p, a);
    default:
      return nullptr;
  }
}

}  // namespace orvelle
