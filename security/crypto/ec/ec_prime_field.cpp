#include "security/crypto/ec/ec_prime_field.h"

#include <array>
#include <cstddef>

#include "security/crypto/ec/ec_prime_point_arithmetic.h"
#include "security/crypto/ec/p256_engine.h"
#include "security/runtime/constant_time.h"

namespace orvelle {

namespace {

using u128 = unsigned __int128;

// GF(p) in Montgomery form over N 64-bit words (R = 2^(64 N)).
template <size_t N>
class TMontgomeryField {
 public:
  using Element = std::array<uint64_t, N>;

  explicit TMontgomeryField(const TBigInteger& p) {
    p_ = Load(p);
    // -p^-1 mod 2^64 by Newton's iteration (p is odd).
    uint64_t inv = 1;
    for (int i = 0; i < 7; ++i) inv *= 2 - p_[0] * inv;
    n0_ = ~inv + 1;
    r2_ = Load(TBigInteger::CreateFromInt64(1).ShiftLeft(static_cast<int32_t>(128 * N)).Mod(p));
    Element plain{};
    plain[0] = 1;
    Mul(one_, plain, r2_);
    p_minus2_ = Load(p.AddInt64(-2));
  }

  const Element& One() const { return one_; }

  // Elements are always fully reduced, so zero and equality are plain word
  // comparisons. The masks read every word.
  static ct::TMask IsZeroMask(const Element& a) { return ct::IsZeroWords(a.data(), N); }
  static bool IsZero(const Element& a) { return IsZeroMask(a) != 0; }
  static bool Equal(const Element& a, const Element& b) { return a == b; }
  static void Select(ct::TMask mask, Element& r, const Element& a) {
    ct::CondCopy(mask, r.data(), a.data(), N);
  }

  // The field operations below never branch on their operands.
  void Add(Element& r, const Element& a, const Element& b) const {
    Element t;
    uint64_t carry = 0;
    for (size_t i = 0; i < N; ++i) {
      const u128 s = static_cast<u128>(a[i]) + b[i] + carry;
      t[i] = static_cast<uint64_t>(s);
      carry = static_cast<uint64_t>(s >> 64);
    }
    Element u;
    const uint64_t borrow = SubWords(u, t, p_);
    // The sum minus p, unless that borrowed without a carry out of the sum.
    const ct::TMask useU = ct::IsNonZero(carry) | ct::IsZero(borrow);
    for (size_t i = 0; i < N; ++i) r[i] = ct::Select(useU, u[i], t[i]);
  }

  void Sub(Element& r, const Element& a, const Element& b) const {
    Element t;
    const ct::TMask borrow = ct::MaskFromBit(SubWords(t, a, b));
    uint64_t carry = 0;
    for (size_t i = 0; i < N; ++i) {
      const u128 s = static_cast<u128>(t[i]) + (p_[i] & borrow) + carry;
      t[i] = static_cast<uint64_t>(s);
      carry = static_cast<uint64_t>(s >> 64);
    }
    r = t;
  }

  void Neg(Element& r, const Element& a) const {
    const Element zero{};
    Sub(r, zero, a);
  }

  // a / 2: a, or a + p where a is odd, shifted down one bit.
  void Half(Element& r, const Element& a) const {
    const ct::TMask odd = ct::MaskFromBit(a[0] & 1);
    Element t;
    uint64_t carry = 0;
    for (size_t i = 0; i < N; ++i) {
      const u128 s = static_cast<u128>(a[i]) + (p_[i] & odd) + carry;
      t[i] = static_cast<uint64_t>(s);
      carry = static_cast<uint64_t>(s >> 64);
    }
    for (size_t i = 0; i + 1 < N; ++i) r[i] = (t[i] >> 1) | (t[i + 1] << 63);
    r[N - 1] = (t[N - 1] >> 1) | (carry << 63);
  }

  // Montgomery product a b R^-1 mod p, column by column (finely integrated
  // product scanning): the product and the reduction share one three-word
  // accumulator, which keeps the intermediate words in registers.
  [[gnu::always_inline]] inline void Mul(Element& r, const Element& a, const Element& b) const {
    uint64_t m[N];
    Element lo;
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
    Element u;
    const uint64_t borrow = SubWords(u, lo, p_);
    const ct::TMask useU = ct::IsNonZero(hi) | ct::IsZero(borrow);
    for (size_t i = 0; i < N; ++i) r[i] = ct::Select(useU, u[i], lo[i]);
  }

  void Sqr(Element& r, const Element& a) const {
    Mul(r, a, a);
  }

  // a^(p-2) = a^-1 for a non-zero a. The branches follow the public
  // exponent only.
  void Inverse(Element& r, const Element& a) const {
    Element acc = one_;
    bool started = false;
    for (size_t i = N; i-- > 0;) {
      for (int bit = 63; bit >= 0; --bit) {
        if (started) Sqr(acc, acc);
        if (((p_minus2_[i] >> bit) & 1) != 0) {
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

  Element ToMont(const TBigInteger& v) const {
    Element plain = Load(v);
    Element r;
    Mul(r, plain, r2_);
    return r;
  }

  Element FromMontWords(const Element& a) const {
    Element plain{};
    plain[0] = 1;
    Element r;
    Mul(r, a, plain);
    return r;
  }

  static TBigInteger ToBig(const Element& a) {
    return TBigInteger::FromWords(TBigIntegerWords(a.begin(), a.end()), false);
  }

 private:
  static Element Load(const TBigInteger& v) {
    Element r{};
    const TBigIntegerWords& w = v.Words();
    for (size_t i = 0; i < w.size() && i < N; ++i) r[i] = w[i];
    return r;
  }

  static uint64_t SubWords(Element& r, const Element& a, const Element& b) {
    uint64_t borrow = 0;
    for (size_t i = 0; i < N; ++i) {
      const u128 d = static_cast<u128>(a[i]) - b[i] - borrow;
      r[i] = static_cast<uint64_t>(d);
      borrow = static_cast<uint64_t>(d >> 64) & 1;
    }
    return borrow;
  }

  Element p_{};
  Element r2_{};
  Element one_{};
  Element p_minus2_{};
  uint64_t n0_ = 0;
};

// The engine of a prime field of N words: the shared point arithmetic on
// the generic Montgomery field.
template <size_t N>
class TPrimeCurveEngine final : public TECFieldEngine {
 public:
  TPrimeCurveEngine(const TBigInteger& p, const TBigInteger& a)
      : arithmetic_(TMontgomeryField<N>(p), p, a) {}

  bool MultiplySecret(const TBigInteger& x, const TBigInteger& y, std::span<const int8_t> digits,
                      TBigInteger& resultX, TBigInteger& resultY) const override {
    return arithmetic_.MultiplySecret(x, y, digits, resultX, resultY);
  }

  bool LinearCombination(const TBigInteger& u1, const TBigInteger& x1, const TBigInteger& y1,
                         const TBigInteger& u2, const TBigInteger& x2, const TBigInteger& y2,
                         TBigInteger& resultX, TBigInteger& resultY) const override {
    return arithmetic_.ToAffine(Combine(u1, x1, y1, u2, x2, y2), resultX, resultY);
  }

  bool LinearCombinationHasX(const TBigInteger& u1, const TBigInteger& x1, const TBigInteger& y1,
                             const TBigInteger& u2, const TBigInteger& x2, const TBigInteger& y2,
                             const TBigInteger& v, const TBigInteger& n) const override {
    return arithmetic_.XModNEquals(Combine(u1, x1, y1, u2, x2, y2), v, n);
  }

 private:
  using Point = typename TPrimePointArithmetic<TMontgomeryField<N>>::Point;

  Point Combine(const TBigInteger& u1, const TBigInteger& x1, const TBigInteger& y1,
                const TBigInteger& u2, const TBigInteger& x2, const TBigInteger& y2) const {
    return arithmetic_.Combine(arithmetic_.Load(x1, y1), RecodeWNAF(u1.Words(), 5),
                               arithmetic_.Load(x2, y2), RecodeWNAF(u2.Words(), 5));
  }

  TPrimePointArithmetic<TMontgomeryField<N>> arithmetic_;
};

template <size_t N>
std::unique_ptr<TECFieldEngine> MakeEngine(const TBigInteger& p, const TBigInteger& a) {
  return std::make_unique<TPrimeCurveEngine<N>>(p, a);
}

}  // namespace

std::unique_ptr<TECFieldEngine> CreatePrimeFieldEngine(const TBigInteger& p, const TBigInteger& a) {
  if (p.IsNegative() || !p.IsOdd() || p.BitCount() < 3) return nullptr;
  if (IsP256Prime(p)) return CreateP256Engine(a);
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
