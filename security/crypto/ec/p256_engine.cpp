#include "security/crypto/ec/p256_engine.h"

#include <algorithm>
#include <array>
#include <vector>

#include "security/crypto/cpu_features.h"
#include "security/crypto/ec/ec_prime_point_arithmetic.h"
#include "security/crypto/ec/p256_field.h"
#include "security/crypto/ec/p256_field_adx.h"

namespace orvelle {

namespace {

using p256::TFe;
template <class Kernel>
using TArithmetic = TPrimePointArithmetic<p256::TField<Kernel>>;
using TPortableArithmetic = TArithmetic<p256::TKernelPortable>;

// The standard base point, plain words least significant first.
constexpr TFe kGx = {0xF4A13945D898C296, 0x77037D812DEB33A0, 0xF8BCE6E563A440F2,
                     0x6B17D1F2E12C4247};
constexpr TFe kGy = {0xCBB6406837BF51F5, 0x2BCE33576B315ECE, 0x8EE7EB4A7C0F9E16,
                     0x4FE342E2FE1A7F9B};

// Signature checks take the base point's digits in width-7 non-adjacent
// form against a table of its odd multiples G, 3G, ..., 63G, affine, built
// once: a multiple of G costs about 32 additions (each without the Z of the
// table entry) instead of 43 with width 5, and no table of its own. The
// public key's digits keep width 5 and an 8-entry table built per check.
constexpr int kBaseWindow = 7;
constexpr size_t kBaseTableSize = size_t{1} << (kBaseWindow - 2);
constexpr int kPointWindow = 5;

struct TBaseEntry {
  TFe X;
  TFe Y;
};
using TBaseTable = std::array<TBaseEntry, kBaseTableSize>;

TBigInteger WordsToBig(const TFe& w) {
  return TBigInteger::FromWords(TBigIntegerWords(w.begin(), w.end()), false);
}

TBigInteger P256Prime() {
  return WordsToBig(p256::kPrime);
}

bool HasWords(const TBigInteger& v, const TFe& w) {
  const TBigIntegerWords& words = v.Words();
  return !v.IsNegative() && words.size() == w.size() &&
         std::equal(w.begin(), w.end(), words.begin());
}

// The odd multiples of G in Montgomery form (the same words for every
// kernel), computed on first use.
const TBaseTable& BaseTable() {
  static const TBaseTable table = [] {
    const TPortableArithmetic arithmetic(p256::TField<p256::TKernelPortable>(), P256Prime(),
                                         P256Prime().AddInt64(-3));
    const auto& f = arithmetic.F();
    std::array<TPortableArithmetic::Point, kBaseTableSize> jacobian;
    arithmetic.BuildOddTable(arithmetic.Load(WordsToBig(kGx), WordsToBig(kGy)), jacobian);
    TBaseTable affine;
    for (size_t i = 0; i < jacobian.size(); ++i) {
      // No multiple below the order is infinity, so every Z is invertible.
      TFe zi, zi2, zi3;
      f.Inverse(zi, jacobian[i].Z);
      f.Sqr(zi2, zi);
      f.Mul(zi3, zi2, zi);
      f.Mul(affine[i].X, jacobian[i].X, zi2);
      f.Mul(affine[i].Y, jacobian[i].Y, zi3);
    }
    return affine;
  }();
  return table;
}

class TP256Engine final : public TECFieldEngine {
 public:
  explicit TP256Engine(const TBigInteger& a)
      : portable_(p256::TField<p256::TKernelPortable>(), P256Prime(), a),
#ifdef ORVELLE_P256_ADX
        adx_(p256::TField<p256::TKernelAdx>(), P256Prime(), a),
#endif
        a_is_minus3_(a.Mod(P256Prime()).IsEqual(P256Prime().AddInt64(-3))) {
  }

  bool MultiplySecret(const TBigInteger& x, const TBigInteger& y, std::span<const int8_t> digits,
                      TBigInteger& resultX, TBigInteger& resultY) const override {
    return Dispatch([&](const auto& arithmetic) {
      return arithmetic.MultiplySecret(x, y, digits, resultX, resultY);
    });
  }

  bool LinearCombination(const TBigInteger& u1, const TBigInteger& x1, const TBigInteger& y1,
                         const TBigInteger& u2, const TBigInteger& x2, const TBigInteger& y2,
                         TBigInteger& resultX, TBigInteger& resultY) const override {
    return Dispatch([&](const auto& arithmetic) {
      return arithmetic.ToAffine(Combine(arithmetic, u1, x1, y1, u2, x2, y2), resultX, resultY);
    });
  }

  bool LinearCombinationHasX(const TBigInteger& u1, const TBigInteger& x1, const TBigInteger& y1,
                             const TBigInteger& u2, const TBigInteger& x2, const TBigInteger& y2,
                             const TBigInteger& v, const TBigInteger& n) const override {
    return Dispatch([&](const auto& arithmetic) {
      return arithmetic.XModNEquals(Combine(arithmetic, u1, x1, y1, u2, x2, y2), v, n);
    });
  }

 private:
  // The one place that chooses the field kernel, per operation, so that
  // TScopedPortableCrypto reaches engines made before it.
  template <class Op>
  bool Dispatch(const Op& op) const {
#ifdef ORVELLE_P256_ADX
    if (HasAdx()) return op(adx_);
#endif
    return op(portable_);
  }

  // U1 (X1, Y1) + U2 (X2, Y2) in Jacobian coordinates. The base table serves
  // P-256's own base point: with A = -3 a point fixes the curve, so these
  // coordinates name that curve's generator.
  template <class Arithmetic>
  typename Arithmetic::Point Combine(const Arithmetic& arithmetic, const TBigInteger& u1,
                                     const TBigInteger& x1, const TBigInteger& y1,
                                     const TBigInteger& u2, const TBigInteger& x2,
                                     const TBigInteger& y2) const {
    const std::vector<int8_t> digits2 = RecodeWNAF(u2.Words(), kPointWindow);
    if (!a_is_minus3_ || !HasWords(x1, kGx) || !HasWords(y1, kGy)) {
      return arithmetic.Combine(arithmetic.Load(x1, y1), RecodeWNAF(u1.Words(), kPointWindow),
                                arithmetic.Load(x2, y2), digits2);
    }
    const TBaseTable& base = BaseTable();
    const std::vector<int8_t> digits1 = RecodeWNAF(u1.Words(), kBaseWindow);
    typename Arithmetic::OddTable table;
    arithmetic.BuildOddTable(arithmetic.Load(x2, y2), table);
    typename Arithmetic::Point r;
    for (size_t i = std::max(digits1.size(), digits2.size()); i-- > 0;) {
      arithmetic.Double(r, r);
      const int d = i < digits1.size() ? digits1[i] : 0;
      if (d != 0) {
        const TBaseEntry& e = base[static_cast<size_t>((d < 0 ? -d : d) / 2)];
        if (d > 0) {
          arithmetic.AddAffine(r, r, e.X, e.Y);
        } else {
          TFe negY;
          arithmetic.F().Neg(negY, e.Y);
          arithmetic.AddAffine(r, r, e.X, negY);
        }
      }
      if (i < digits2.size()) arithmetic.AddDigit(r, table, digits2[i]);
    }
    return r;
  }

  TPortableArithmetic portable_;
#ifdef ORVELLE_P256_ADX
  TArithmetic<p256::TKernelAdx> adx_;
#endif
  bool a_is_minus3_;
};

}  // namespace

bool IsP256Prime(const TBigInteger& p) {
  return HasWords(p, p256::kPrime);
}

std::unique_ptr<TECFieldEngine> CreateP256Engine(const TBigInteger& a) {
  return std::make_unique<TP256Engine>(a);
}

}  // namespace orvelle
