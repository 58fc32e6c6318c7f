#include "security/crypto/ec/ec_binary_field.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "security/crypto/bigint/big_integer_limbs.h"
#include "security/runtime/bytes.h"
#include "security/runtime/constant_time.h"
#include "security/runtime/exceptions.h"

#if defined(__x86_64__) || defined(__i386__)
#include <wmmintrin.h>
#define ORVELLE_EC_BINARY_CLMUL 1
#endif

namespace orvelle {

namespace {

using Limb = uint64_t;

// r[0..2n) = a * b over GF(2)[z], one word product at a time.
void ClmulWordsPortable(Limb* r, const Limb* a, const Limb* b, size_t n) {
  std::fill(r, r + 2 * n, Limb{0});
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      Limb hi;
      Limb lo;
      bigint::ClmulPortable(a[i], b[j], hi, lo);
      r[i + j] ^= lo;
      r[i + j + 1] ^= hi;
    }
  }
}

#ifdef ORVELLE_EC_BINARY_CLMUL
// The same with the carry-less multiply instruction, kept in one function so
// that the word products are not calls.
__attribute__((target("pclmul,sse2"))) void ClmulWordsHardware(Limb* r, const Limb* a,
                                                               const Limb* b, size_t n) {
  std::fill(r, r + 2 * n, Limb{0});
  for (size_t i = 0; i < n; ++i) {
    const __m128i x = _mm_set_epi64x(0, static_cast<long long>(a[i]));
    for (size_t j = 0; j < n; ++j) {
      const __m128i p =
          _mm_clmulepi64_si128(x, _mm_set_epi64x(0, static_cast<long long>(b[j])), 0x00);
      r[i + j] ^= static_cast<Limb>(_mm_cvtsi128_si64(p));
      r[i + j + 1] ^= static_cast<Limb>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(p, p)));
    }
  }
}
#else
void ClmulWordsHardware(Limb* r, const Limb* a, const Limb* b, size_t n) {
  ClmulWordsPortable(r, a, b, n);
}
#endif

// GF(2^m) = GF(2)[z] / F on N words; elements are always reduced (degree
// below m), so equality is equality of the words.
template <size_t N>
class TBinaryField {
 public:
  using Element = std::array<Limb, N>;

  // Bits: the set bits of F, highest first.
  TBinaryField(const std::vector<int32_t>& bits, bool hardware)
      : m_(static_cast<size_t>(bits[0])), hardware_(hardware) {
    for (size_t i = 1; i < bits.size(); ++i) low_.push_back(static_cast<size_t>(bits[i]));
  }

  static ct::TMask IsZeroMask(const Element& a) { return ct::IsZeroWords(a.data(), N); }
  static bool IsZero(const Element& a) { return IsZeroMask(a) != 0; }
  static void Select(ct::TMask mask, Element& r, const Element& a) {
    ct::CondCopy(mask, r.data(), a.data(), N);
  }
  static bool IsOne(const Element& a) {
    Limb acc = a[0] ^ 1;
    for (size_t i = 1; i < N; ++i) acc |= a[i];
    return acc == 0;
  }
  static void Add(Element& r, const Element& a, const Element& b) {
    for (size_t i = 0; i < N; ++i) r[i] = a[i] ^ b[i];
  }
  static void AddTo(Element& r, const Element& a) {
    for (size_t i = 0; i < N; ++i) r[i] ^= a[i];
  }

  void Mul(Element& r, const Element& a, const Element& b) const {
    Limb t[2 * N];
    if (hardware_) {
      ClmulWordsHardware(t, a.data(), b.data(), N);
    } else {
      ClmulWordsPortable(t, a.data(), b.data(), N);
    }
    Reduce(r, t);
  }

  void Sqr(Element& r, const Element& a) const {
    Limb t[2 * N];
    for (size_t i = 0; i < N; ++i) {
      t[2 * i] = bigint::Spread32(a[i] & 0xFFFFFFFFu);
      t[2 * i + 1] = bigint::Spread32(a[i] >> 32);
    }
    Reduce(r, t);
  }

  // a^-1 = a^(2^m - 2) = (a^(2^(m-1) - 1))^2, the inner power built along the
  // bits of m - 1 from b_k = a^(2^k - 1): b_2k = b_k^(2^k) b_k and
  // b_(k+1) = b_k^2 a. Zero maps to zero; callers never invert it.
  void Inv(Element& r, const Element& a) const {
    const size_t e = m_ - 1;
    int top = 63 - __builtin_clzll(e);
    Element beta = a;
    size_t k = 1;
    for (int bit = top - 1; bit >= 0; --bit) {
      Element t = beta;
      for (size_t i = 0; i < k; ++i) Sqr(t, t);
      Mul(beta, t, beta);
      k *= 2;
      if (((e >> bit) & 1) != 0) {
        Sqr(beta, beta);
        Mul(beta, beta, a);
        ++k;
      }
    }
    Sqr(r, beta);
  }

  // A coordinate as a field element; like the big-integer field operations
  // it refuses a negative value rather than read its magnitude.
  Element Load(const TBigInteger& value, const TBigInteger& f) const {
    if (value.IsNegative()) throw EScError(TScErrorCode::seInvalidInputArgs);
    const TBigInteger reduced =
        value.BitCount() > static_cast<int32_t>(m_) ? value.FieldReduce(f) : value;
    Element r{};
    const TBigIntegerWords& w = reduced.Words();
    std::copy(w.begin(), w.end(), r.begin());
    return r;
  }

  static TBigInteger Store(const Element& a) {
    return TBigInteger::FromWords(TBigIntegerWords(a.begin(), a.end()), false);
  }

 private:
  // r = t mod F for t of 2N words (t is destroyed). The middle terms of F lie
  // at least 64 below m, so folding a word never reaches that word again.
  // Every word is folded, zero or not, so the time does not depend on t.
  void Reduce(Element& r, Limb* t) const {
    const size_t mw = m_ / 64;
    const unsigned mb = m_ % 64;
    for (size_t i = 2 * N - 1; i > mw; --i) {
      const Limb w = t[i];
      t[i] = 0;
      for (size_t term : low_) bigint::XorShifted(t, w, 64 * i - m_ + term);
    }
    const Limb w = t[mw] >> mb;
    t[mw] &= (Limb{1} << mb) - 1;
    for (size_t term : low_) bigint::XorShifted(t, w, term);
    std::copy(t, t + N, r.begin());
    SecureZero(t, 2 * N * sizeof(Limb));
  }

  size_t m_;
  std::vector<size_t> low_;
  bool hardware_;
};

template <size_t N>
class TBinaryCurveEngine final : public TECFieldEngine {
  using Field = TBinaryField<N>;
  using Element = typename Field::Element;

  // Lopez-Dahab coordinates: x = X/Z, y = Y/Z^2; Z = 0 is infinity.
  struct Point {
    Element X{};
    Element Y{};
    Element Z{};
    bool IsInfinity() const { return Field::IsZero(Z); }
  };

  // An affine point of a precomputed table.
  struct Affine {
    Element x{};
    Element y{};
    bool infinity = true;
  };

 public:
  TBinaryCurveEngine(const TBigInteger& p, const TBigInteger& a, const TBigInteger& b,
                     bool hardware)
      : f_(p.GetFieldPolynomialBits(), hardware), p_(p) {
    p_.PrepareFieldPolynomial();
    a_ = f_.Load(a, p_);
    b_ = f_.Load(b, p_);
    a_zero_ = Field::IsZero(a_);
    a_one_ = Field::IsOne(a_);
    b_one_ = Field::IsOne(b_);
  }

  bool MultiplySecret(const TBigInteger& x, const TBigInteger& y, std::span<const int8_t> digits,
                      TBigInteger& resultX, TBigInteger& resultY) const override {
    // 1..16 times the public point, affine, each with a mask that is all
    // ones for a finite entry; read as one block of words by the scan.
    struct Entry {
      Element x{};
      Element y{};
      Limb finite = 0;
    };
    static_assert(sizeof(Entry) == (2 * N + 1) * sizeof(Limb));
    std::array<Entry, kSecretTableSize> table;
    {
      std::array<Affine, kSecretTableSize> affine;
      BuildMultiples(affine, x, y);
      for (size_t i = 0; i < table.size(); ++i) {
        table[i].x = affine[i].x;
        table[i].y = affine[i].y;
        table[i].finite = affine[i].infinity ? 0 : ~Limb{0};
      }
    }
    Point r;  // infinity
    Entry t;
    for (size_t i = digits.size(); i-- > 0;) {
      for (int j = 0; j < kSecretWindowBits; ++j) Double(r, r);
      const int64_t d = digits[i];
      const int64_t sign = d >> 63;
      const auto index = static_cast<uint64_t>(((d ^ sign) - sign) - 1);
      ct::TableLookup(&t.x[0], &table[0].x[0], table.size(), 2 * N + 1, index);
      // -(x, y) = (x, x + y).
      Element negY;
      Field::Add(negY, t.x, t.y);
      Field::Select(static_cast<ct::TMask>(sign), t.y, negY);
      AddSecret(r, r, t.x, t.y, t.finite);
    }
    const bool finite = Finish(r, resultX, resultY);
    SecureZero(&t, sizeof t);
    SecureZero(table.data(), sizeof(table));
    return finite;
  }

  bool LinearCombination(const TBigInteger& u1, const TBigInteger& x1, const TBigInteger& y1,
                         const TBigInteger& u2, const TBigInteger& x2, const TBigInteger& y2,
                         TBigInteger& resultX, TBigInteger& resultY) const override {
    const std::vector<int8_t> digits1 = RecodeWNAF(u1.Words(), 5);
    const std::vector<int8_t> digits2 = RecodeWNAF(u2.Words(), 5);
    std::array<Affine, 8> table1;
    std::array<Affine, 8> table2;
    BuildTable(table1, x1, y1);
    BuildTable(table2, x2, y2);
    Point r;
    for (size_t i = std::max(digits1.size(), digits2.size()); i-- > 0;) {
      Double(r, r);
      if (i < digits1.size()) AddDigit(r, table1, digits1[i]);
      if (i < digits2.size()) AddDigit(r, table2, digits2[i]);
    }
    return Finish(r, resultX, resultY);
  }

 private:
  void MulA(Element& r, const Element& v) const {
    if (a_one_) {
      r = v;
    } else {
      f_.Mul(r, a_, v);
    }
  }

  // r = 2 p without a branch on p: for infinity (Z = 0) the formulas give
  // Z3 = X^2 Z^2 = 0, infinity again.
  void Double(Point& r, const Point& p) const {
    Element x1sq;
    Element z1sq;
    Element bz14;
    Element z3;
    f_.Sqr(x1sq, p.X);
    f_.Sqr(z1sq, p.Z);
    f_.Mul(z3, x1sq, z1sq);
    f_.Sqr(bz14, z1sq);
    if (!b_one_) f_.Mul(bz14, bz14, b_);
    Element x3;
    f_.Sqr(x3, x1sq);
    Field::AddTo(x3, bz14);
    Element t;
    f_.Sqr(t, p.Y);
    Field::AddTo(t, bz14);
    if (!a_zero_) {
      Element az3;
      MulA(az3, z3);
      Field::AddTo(t, az3);
    }
    Element y3;
    f_.Mul(y3, bz14, z3);
    f_.Mul(t, x3, t);
    Field::AddTo(y3, t);
    r.X = x3;
    r.Y = y3;
    r.Z = z3;
  }

  // r = p + (x2, y2) in constant time for an affine second operand that is
  // finite where the mask Finite2 is set, infinity elsewhere. The general
  // formulas run whatever the points are; the exceptional cases are chosen
  // by mask: either point at infinity, or p = (x2, y2), where the doubling
  // is taken. For p = -(x2, y2) the formulas already give Z3 = 0.
  void AddSecret(Point& r, const Point& p, const Element& x2, const Element& y2,
                 Limb finite2) const {
    Element z1sq, d1, e1;
    f_.Sqr(z1sq, p.Z);
    f_.Mul(d1, p.Z, x2);
    Field::AddTo(d1, p.X);
    f_.Mul(e1, z1sq, y2);
    Field::AddTo(e1, p.Y);
    Point sum;
    SumMixed(sum, p.Z, d1, e1, z1sq, x2, y2);
    Point q;
    q.X = x2;
    q.Y = y2;
    q.Z[0] = finite2 & 1;
    Point twice;
    Double(twice, q);
    const ct::TMask pInf = Field::IsZeroMask(p.Z);
    const ct::TMask qInf = ~static_cast<ct::TMask>(finite2);
    const ct::TMask same = Field::IsZeroMask(d1) & Field::IsZeroMask(e1) & ~pInf & ~qInf;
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

  // The general case of the mixed addition (X1, Y1, Z1) + (x2, y2) from
  // D1 = Z1 x2 + X1, E1 = Z1^2 y2 + Y1 and Z1^2; no branch on the values.
  void SumMixed(Point& r, const Element& z1, const Element& d1, const Element& e1,
                const Element& z1sq, const Element& x2, const Element& y2) const {
    Element c;
    Element z3;
    Element d;
    f_.Mul(c, z1, d1);
    f_.Sqr(z3, c);
    f_.Mul(d, c, e1);
    if (!a_zero_) {
      Element az;
      MulA(az, z1sq);
      Field::AddTo(c, az);
    }
    Element e;
    f_.Sqr(e, d1);
    f_.Mul(e, e, c);
    Element x3;
    f_.Sqr(x3, e1);
    Field::AddTo(x3, d);
    Field::AddTo(x3, e);
    Element fv;
    f_.Mul(fv, x2, z3);
    Field::AddTo(fv, x3);
    Element y3;
    Field::Add(y3, d, z3);
    f_.Mul(y3, y3, fv);
    Element g;
    Element z3sq;
    f_.Sqr(z3sq, z3);
    Field::Add(g, x2, y2);
    f_.Mul(g, g, z3sq);
    Field::AddTo(y3, g);
    r.X = x3;
    r.Y = y3;
    r.Z = z3;
  }

  // r = p + (x2, y2) for an affine, finite second operand.
  void AddMixed(Point& r, const Point& p, const Element& x2, const Element& y2) const {
    if (p.IsInfinity()) {
      r.X = x2;
      r.Y = y2;
      r.Z = Element{};
      r.Z[0] = 1;
      return;
    }
    Element z1sq;
    Element d1;
    Element e1;
    f_.Sqr(z1sq, p.Z);
    f_.Mul(d1, p.Z, x2);
    Field::AddTo(d1, p.X);
    f_.Mul(e1, z1sq, y2);
    Field::AddTo(e1, p.Y);
    if (Field::IsZero(d1)) {
      if (!Field::IsZero(e1)) {
        r = Point{};
        return;
      }
      Point q;
      q.X = x2;
      q.Y = y2;
      q.Z[0] = 1;
      Double(r, q);
      return;
    }
    SumMixed(r, p.Z, d1, e1, z1sq, x2, y2);
  }

  // r += Digit x Point from the table of odd multiples; the negation of an
  // affine point is (x, x + y).
  void AddDigit(Point& r, const std::array<Affine, 8>& table, int digit) const {
    if (digit == 0) return;
    const Affine& t = table[static_cast<size_t>((digit < 0 ? -digit : digit) / 2)];
    if (t.infinity) return;
    if (digit > 0) {
      AddMixed(r, r, t.x, t.y);
    } else {
      Element negY;
      Field::Add(negY, t.x, t.y);
      AddMixed(r, r, t.x, negY);
    }
  }

  // Table[i] = (i + 1) (x, y), affine, for the secret-scalar
  // multiplication; from the public point, so it may branch.
  void BuildMultiples(std::array<Affine, kSecretTableSize>& table, const TBigInteger& x,
                      const TBigInteger& y) const {
    Point start;
    start.X = f_.Load(x, p_);
    start.Y = f_.Load(y, p_);
    start.Z[0] = 1;
    std::array<Point, kSecretTableSize> sums;
    sums[0] = start;
    for (size_t i = 1; i < sums.size(); ++i) AddMixed(sums[i], sums[i - 1], start.X, start.Y);
    // Montgomery's trick over the finite entries: one inversion for all.
    std::array<Element, kSecretTableSize> prefix;
    Element acc{};
    acc[0] = 1;
    for (size_t i = 0; i < sums.size(); ++i) {
      if (!sums[i].IsInfinity()) f_.Mul(acc, acc, sums[i].Z);
      prefix[i] = acc;
    }
    Element inv;
    f_.Inv(inv, acc);
    for (size_t i = sums.size(); i-- > 0;) {
      if (sums[i].IsInfinity()) {
        table[i] = Affine{};
        continue;
      }
      Element zi;
      if (i > 0) {
        f_.Mul(zi, inv, prefix[i - 1]);
        f_.Mul(inv, inv, sums[i].Z);
      } else {
        zi = inv;
      }
      Element zi2;
      f_.Sqr(zi2, zi);
      f_.Mul(table[i].x, sums[i].X, zi);
      f_.Mul(table[i].y, sums[i].Y, zi2);
      table[i].infinity = false;
    }
  }

  // Table[i] = (2i + 1) (x, y), affine. 2P is made affine first so that
  // every entry is one mixed addition away from the previous one, and the
  // seven sums are then made affine together with a single inversion.
  void BuildTable(std::array<Affine, 8>& table, const TBigInteger& x, const TBigInteger& y) const {
    table[0].x = f_.Load(x, p_);
    table[0].y = f_.Load(y, p_);
    table[0].infinity = false;
    Point twice;
    Point start;
    start.X = table[0].x;
    start.Y = table[0].y;
    start.Z[0] = 1;
    Double(twice, start);
    if (twice.IsInfinity()) {
      // A point of order 2: every odd multiple is the point itself.
      for (size_t i = 1; i < table.size(); ++i) table[i] = table[0];
      return;
    }
    Element tx;
    Element ty;
    ToAffine(twice, tx, ty);
    std::array<Point, 8> sums;
    sums[0] = start;
    for (size_t i = 1; i < sums.size(); ++i) AddMixed(sums[i], sums[i - 1], tx, ty);
    // Montgomery's trick: prefix[i] = product of the finite Z up to i.
    std::array<Element, 8> prefix;
    Element acc{};
    acc[0] = 1;
    for (size_t i = 1; i < sums.size(); ++i) {
      if (!sums[i].IsInfinity()) f_.Mul(acc, acc, sums[i].Z);
      prefix[i] = acc;
    }
    Element inv;
    f_.Inv(inv, acc);
    for (size_t i = sums.size(); i-- > 1;) {
      if (sums[i].IsInfinity()) {
        table[i].infinity = true;
        continue;
      }
      Element zi;
      if (i > 1) {
        f_.Mul(zi, inv, prefix[i - 1]);
        f_.Mul(inv, inv, sums[i].Z);
      } else {
        zi = inv;
      }
      Element zi2;
      f_.Sqr(zi2, zi);
      f_.Mul(table[i].x, sums[i].X, zi);
      f_.Mul(table[i].y, sums[i].Y, zi2);
      table[i].infinity = false;
    }
    SecureZero(sums.data(), sizeof(sums));
  }

  void ToAffine(const Point& p, Element& x, Element& y) const {
    Element i;
    Element i2;
    f_.Inv(i, p.Z);
    f_.Sqr(i2, i);
    f_.Mul(x, p.X, i);
    f_.Mul(y, p.Y, i2);
  }

  // Whether the result is infinity is the caller's public outcome (it
  // raises), and the coordinates leave for variable-length big integers,
  // whose length shows whether a top word is zero: both are released here.
  bool Finish(Point& r, TBigInteger& resultX, TBigInteger& resultY) const {
    if (ct::Declassify(Field::IsZeroMask(r.Z)) != 0) return false;
    Element x;
    Element y;
    ToAffine(r, x, y);
    ct::Unpoison(x.data(), sizeof x);
    ct::Unpoison(y.data(), sizeof y);
    resultX = Field::Store(x);
    resultY = Field::Store(y);
    SecureZero(&r, sizeof r);
    SecureZero(&x, sizeof x);
    SecureZero(&y, sizeof y);
    return true;
  }

  Field f_;
  TBigInteger p_;  // prepared, to reduce outsized inputs
  Element a_{};
  Element b_{};
  bool a_zero_ = false;
  bool a_one_ = false;
  bool b_one_ = false;
};

template <size_t N>
std::unique_ptr<TECFieldEngine> Make(const TBigInteger& p, const TBigInteger& a,
                                     const TBigInteger& b, bool hardware) {
  return std::make_unique<TBinaryCurveEngine<N>>(p, a, b, hardware);
}

}  // namespace

std::unique_ptr<TECFieldEngine> CreateBinaryFieldEngine(const TBigInteger& p, const TBigInteger& a,
                                                        const TBigInteger& b) {
  if (p.IsNegative() || a.IsNegative() || b.IsNegative()) return nullptr;
  const std::vector<int32_t> bits = p.GetFieldPolynomialBits();
  const int32_t m = bits[0];
  if (m < 64 || m > 575 || bits.back() != 0) return nullptr;
  for (size_t i = 1; i < bits.size(); ++i)
    if (bits[i] > m - 64) return nullptr;
  const bool hardware = bigint::ClmulHardwareAvailable() && !bigint::PortableClmulForced();
  switch (m / 64 + 1) {
    case 2:
      return Make<2>(p, a, b, hardware);
    case 3:
      return Make<3>(p, a, b, hardware);
    case 4:
      return Make<4>(p, a, b, hardware);
    case 5:
      return Make<5>(p, a, b, hardware);
    case 6:
      return Make<6>(p, a, b, hardware);
    case 7:
      return Make<7>(p, a, b, hardware);
    case 8:
      return Make<8>(p, a, b, hardware);
    case 9:
      return Make<9>(p, a, b, hardware);
    default:
      return nullptr;
  }
}

}  // namespace orvelle
