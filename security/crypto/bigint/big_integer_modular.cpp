// Modular arithmetic of TBigInteger: the cached reduction data of a modulus,
// Barrett reduction, modular exponentiation and inversion.

#include <algorithm>
#include <memory>

#include "security/crypto/bigint/big_integer.h"
#include "security/crypto/bigint/big_integer_internal.h"
#include "security/crypto/bigint/big_integer_limbs.h"
#include "security/runtime/constant_time.h"
#include "security/runtime/exceptions.h"

namespace orvelle {

using bigint::DLimb;
using bigint::Limb;
using bigint::TLimbBuffer;

namespace {

// x = x * 2^bits mod m for x < m (n words), by doublings with a masked
// subtraction.
void ShiftModPow2(Limb* x, const Limb* m, size_t n, int bits) {
  TLimbBuffer d(n);
  for (int i = 0; i < bits; ++i) {
    const Limb carry = bigint::AddN(x, x, x, n);
    const Limb borrow = bigint::SubN(d.data(), x, m, n);
    const ct::TMask use_d = ct::IsNonZero(carry) | ct::IsZero(borrow);
    for (size_t j = 0; j < n; ++j) x[j] = ct::Select(use_d, d[j], x[j]);
  }
}

TBigIntegerModulusData BuildModulusData(const TBigIntegerWords& m) {
  TBigIntegerModulusData d;
  const size_t k = m.size();
  d.m = m;
  // 2^(128k): one word 1 above 2k zero words.
  TBigIntegerWords power(2 * k + 1, 0);
  power[2 * k] = 1;
  TBigIntegerWords rr;
  bigint::DivModMag(power, m, &d.mu, &rr);
  d.odd = (m[0] & 1) != 0;
  if (d.odd) {
    d.minv = bigint::MontgomeryInverse(m[0]);
    rr.resize(k, 0);
    d.rr = std::move(rr);
    TBigIntegerWords r(k + 1, 0);
    r[k] = 1;
    TBigIntegerWords one;
    bigint::DivModMag(r, m, nullptr, &one);
    one.resize(k, 0);
    d.one = std::move(one);
    if (k == 16 || k == 32) {
      // 2^(128k) mod m to 2^(2 * 52 * (20 or 40)) mod m: 32 or 64 doublings.
      d.rr52 = d.rr;
      ShiftModPow2(d.rr52.data(), d.m.data(), k, k == 16 ? 32 : 64);
    }
  }
  return d;
}

// out[0..k) = x mod m for x of at most 2k words.
void BarrettReduceLimbs(const TBigIntegerModulusData& d, const Limb* x, size_t xn, Limb* out) {
  const size_t k = d.m.size();
  xn = bigint::Significant(x, xn);
  std::fill(out, out + k, 0);
  if (xn < k) {
    // Fewer words than the modulus: already below it.
    std::copy(x, x + xn, out);
    return;
  }
  const size_t q1n = xn - (k - 1);
  const size_t mun = d.mu.size();
  TLimbBuffer q2(q1n + mun);
  bigint::Mul(q2.data(), x + (k - 1), q1n, d.mu.data(), mun);
  const size_t q2n = q1n + mun;
  TLimbBuffer r(k + 1);
  std::copy(x, x + std::min(xn, k + 1), r.data());
  if (q2n > k + 1) {
    TLimbBuffer r2(k + 1);
    bigint::MulLow(r2.data(), k + 1, q2.data() + (k + 1), q2n - (k + 1), d.m.data(), k);
    // Wraps modulo 2^(64(k+1)) by design.
    bigint::SubN(r.data(), r.data(), r2.data(), k + 1);
  }
  while (bigint::Compare(r.data(), bigint::Significant(r.data(), k + 1), d.m.data(), k) >= 0) {
    Limb borrow = bigint::SubN(r.data(), r.data(), d.m.data(), k);
    r[k] -= borrow;
  }
  std::copy(r.data(), r.data() + k, out);
}

// Bits [pos, pos + width) of an exponent.
unsigned ExponentBits(const TBigIntegerWords& e, size_t pos, unsigned width) {
  size_t w = pos / 64;
  unsigned b = pos % 64;
  DLimb chunk = w < e.size() ? e[w] : 0;
  if (w + 1 < e.size()) chunk |= static_cast<DLimb>(e[w + 1]) << 64;
  return static_cast<unsigned>(chunk >> b) & ((1u << width) - 1);
}

unsigned WindowFor(size_t bits) {
  if (bits > 1024) return 6;
  if (bits > 512) return 5;
  if (bits > 128) return 4;
  return 3;
}

// Montgomery products modulo one modulus: the fixed-size kernels where the
// word count has them, else the general word loops. Q is the kernels'
// scratch, wiped by its owner.
class TMontgomeryOps {
 public:
  TMontgomeryOps(const TBigIntegerModulusData& d, Limb* q)
      : m_(d.m.data()), k_(d.m.size()), minv_(d.minv), fixed_(bigint::MontKernelsFor(k_)), q_(q) {}

  void Mul(Limb* r, const Limb* a, const Limb* b) const {
    if (fixed_.mul != nullptr) {
      fixed_.mul(r, a, b, m_, minv_, q_);
    } else {
      bigint::MontMul(r, a, b, m_, k_, minv_);
    }
  }
  // x / R mod m: out of Montgomery form.
  void FromMontgomery(Limb* x) const {
    TLimbBuffer t(2 * k_);
    std::copy(x, x + k_, t.data());
    if (fixed_.mul != nullptr) {
      // Times 1.
      t[k_] = 1;
      fixed_.mul(x, x, t.data() + k_, m_, minv_, q_);
    } else {
      bigint::MontReduce(x, t.data(), m_, k_, minv_);
    }
  }
  void Sqr(Limb* r, const Limb* a) const {
    if (fixed_.sqr != nullptr) {
      fixed_.sqr(r, a, a, m_, minv_, q_);
    } else {
      bigint::MontSqr(r, a, m_, k_, minv_);
    }
  }

 private:
  const Limb* m_;
  size_t k_;
  Limb minv_;
  bigint::TMontKernels fixed_;
  Limb* q_;
};

// base^e mod m with Montgomery arithmetic; base below 2^(64k), e > 0.
TBigInteger MontgomeryPow(const TBigIntegerModulusData& d, const TBigIntegerWords& base,
                          const TBigIntegerWords& e, size_t bits) {
  const size_t k = d.m.size();
  TLimbBuffer scratch(k);
  const TMontgomeryOps mont(d, scratch.data());
  TLimbBuffer bm(k);
  std::copy(base.begin(), base.end(), bm.data());
  mont.Mul(bm.data(), bm.data(), d.rr.data());
  TLimbBuffer acc(k);
  if (bits <= 32) {
    // Public exponents (65537 and the like): plain left-to-right binary.
    std::copy(bm.data(), bm.data() + k, acc.data());
    for (size_t i = bits - 1; i-- > 0;) {
      mont.Sqr(acc.data(), acc.data());
      if (((e[i / 64] >> (i % 64)) & 1) != 0) mont.Mul(acc.data(), acc.data(), bm.data());
    }
  } else {
    // Fixed window: every window costs the same squarings and one
    // multiplication, and the table entry is read by scanning all of them,
    // so neither branches nor addresses follow the exponent's bits.
    const unsigned w = WindowFor(bits);
    const size_t entries = size_t{1} << w;
    TLimbBuffer table(entries * k);
    std::copy(d.one.begin(), d.one.end(), table.data());
    std::copy(bm.data(), bm.data() + k, table.data() + k);
    for (size_t i = 2; i < entries; ++i) {
      // Even entries as squares (cheaper than products).
      if (i % 2 == 0) {
        mont.Sqr(table.data() + i * k, table.data() + (i / 2) * k);
      } else {
        mont.Mul(table.data() + i * k, table.data() + (i - 1) * k, bm.data());
      }
    }
    TLimbBuffer sel(k);
    auto select = [&](unsigned digit) {
      ct::TableLookup(sel.data(), table.data(), entries, k, digit);
    };
    const size_t windows = (bits + w - 1) / w;
    select(ExponentBits(e, (windows - 1) * w, w));
    std::copy(sel.data(), sel.data() + k, acc.data());
    for (size_t i = windows - 1; i-- > 0;) {
      for (unsigned s = 0; s < w; ++s) mont.Sqr(acc.data(), acc.data());
      select(ExponentBits(e, i * w, w));
      mont.Mul(acc.data(), acc.data(), sel.data());
    }
  }
  mont.FromMontgomery(acc.data());
  // The result leaves for a variable-length big integer, whose length shows
  // whether its top words are zero: that much is released here.
  ct::Unpoison(acc.data(), k * sizeof(Limb));
  return bigint::MakeFromLimbs(acc.data(), k, false);
}

// base^e mod m through the vector exponentiation (16- or 32-word odd
// modulus); publicBits as for ModPowIfmaSingle.
TBigInteger VectorMontgomeryPow(const TBigIntegerModulusData& d, const TBigIntegerWords& base,
                                const TBigIntegerWords& e, size_t publicBits) {
  const size_t k = d.m.size();
  TLimbBuffer b(k);
  TLimbBuffer x(k);
  TLimbBuffer r(k);
  std::copy(base.begin(), base.end(), b.data());
  std::copy(e.begin(), e.end(), x.data());
  bigint::ModPowIfmaSingle(k, {b.data(), x.data(), d.m.data(), d.rr52.data(), d.minv, r.data()},
                           publicBits);
  // As in MontgomeryPow: the result's length is released.
  ct::Unpoison(r.data(), k * sizeof(Limb));
  return bigint::MakeFromLimbs(r.data(), k, false);
}

// base^e mod m for an even modulus, with Barrett reduction.
TBigInteger BarrettPow(const TBigIntegerModulusData& d, const TBigIntegerWords& base,
                       const TBigIntegerWords& e, size_t bits) {
  const size_t k = d.m.size();
  TLimbBuffer acc(k);
  TLimbBuffer b(k);
  TLimbBuffer prod(2 * k);
  std::copy(base.begin(), base.end(), b.data());
  std::copy(b.data(), b.data() + k, acc.data());
  for (size_t i = bits - 1; i-- > 0;) {
    bigint::Sqr(prod.data(), acc.data(), k);
    BarrettReduceLimbs(d, prod.data(), 2 * k, acc.data());
    if (((e[i / 64] >> (i % 64)) & 1) != 0) {
      bigint::Mul(prod.data(), acc.data(), k, b.data(), k);
      BarrettReduceLimbs(d, prod.data(), 2 * k, acc.data());
    }
  }
  return bigint::MakeFromLimbs(acc.data(), k, false);
}

// x = x - y mod m for x, y < m.
void SubMod(Limb* x, const Limb* y, const Limb* m, size_t n) {
  if (bigint::SubN(x, x, y, n) != 0) bigint::AddN(x, x, m, n);
}

// x / 2^k mod m for x < m (n words), m odd, 0 < k < 64, where mNegInv is
// -m^-1 mod 2^64: x + q m with q = x mNegInv mod 2^k is a multiple of 2^k
// below 2^k m, so the shifted value is below m.
void DivPow2Mod(Limb* x, const Limb* m, size_t n, Limb mNegInv, unsigned k) {
  const Limb q = (x[0] * mNegInv) & ((Limb{1} << k) - 1);
  Limb carry = 0;
  for (size_t i = 0; i < n; ++i) {
    const DLimb t = static_cast<DLimb>(q) * m[i] + x[i] + carry;
    x[i] = static_cast<Limb>(t);
    carry = static_cast<Limb>(t >> 64);
  }
  for (size_t i = 0; i + 1 < n; ++i) x[i] = (x[i] >> k) | (x[i + 1] << (64 - k));
  x[n - 1] = (x[n - 1] >> k) | (carry << (64 - k));
}

// Removes the factors 2 of a non-zero u (n words), dividing its
// coefficient x by the same power of two mod m.
void StripTwos(Limb* u, Limb* x, const Limb* m, size_t n, Limb mNegInv) {
  while ((u[0] & 1) == 0) {
    const unsigned k = u[0] == 0 ? 63 : static_cast<unsigned>(__builtin_ctzll(u[0]));
    for (size_t i = 0; i + 1 < n; ++i) u[i] = (u[i] >> k) | (u[i + 1] << (64 - k));
    u[n - 1] >>= k;
    DivPow2Mod(x, m, n, mNegInv, k);
  }
}

// a^-1 mod m for an odd m > 1 and 0 <= a < m, by binary extended Euclid on
// word arrays: u and v stay odd, the larger loses the smaller and then its
// factors 2 at once; throughout, x1 * a = u and x2 * a = v (mod m). They
// meet at gcd(a, m). Variable time: for public values.
TBigInteger BinaryModInverse(const TBigIntegerWords& a, const TBigIntegerWords& mod) {
  const size_t n = mod.size();
  const Limb* m = mod.data();
  // -m^-1 mod 2^64 by Newton's iteration.
  Limb inv = 1;
  for (int i = 0; i < 7; ++i) inv *= 2 - m[0] * inv;
  const Limb mNegInv = ~inv + 1;
  TLimbBuffer u(n);
  TLimbBuffer v(n);
  TLimbBuffer x1(n);
  TLimbBuffer x2(n);
  std::copy(a.begin(), a.end(), u.data());
  std::copy(mod.begin(), mod.end(), v.data());
  x1[0] = 1;
  if (bigint::Significant(u.data(), n) == 0) RaiseScError(TScErrorCode::seValueHasNoInverse);
  StripTwos(u.data(), x1.data(), m, n, mNegInv);
  for (;;) {
    const int order = bigint::Compare(u.data(), bigint::Significant(u.data(), n), v.data(),
                                      bigint::Significant(v.data(), n));
    if (order == 0) {
      if (u[0] != 1 || bigint::Significant(u.data() + 1, n - 1) != 0)
        RaiseScError(TScErrorCode::seValueHasNoInverse);
      return bigint::MakeFromLimbs(x1.data(), n, false);
    }
    if (order > 0) {
      bigint::SubN(u.data(), u.data(), v.data(), n);
      SubMod(x1.data(), x2.data(), m, n);
      StripTwos(u.data(), x1.data(), m, n, mNegInv);
    } else {
      bigint::SubN(v.data(), v.data(), u.data(), n);
      SubMod(x2.data(), x1.data(), m, n);
      StripTwos(v.data(), x2.data(), m, n, mNegInv);
    }
  }
}

}  // namespace

void TBigInteger::PrepareBarrett() const {
  if (modulus_data_.load(std::memory_order_acquire) != nullptr) return;
  if (words_.empty()) RaiseScError(TScErrorCode::seInvalidInputArgs);
  // Built outside any lock; when two threads race, one result is published
  // and the other discarded. Both are identical.
  auto data = std::make_unique<TBigIntegerModulusData>(BuildModulusData(words_));
  const TBigIntegerModulusData* expected = nullptr;
  if (modulus_data_.compare_exchange_strong(expected, data.get(), std::memory_order_acq_rel,
                                            std::memory_order_acquire)) {
    data.release();
  }
}

const TBigIntegerModulusData& TBigInteger::ModulusData() const {
  const TBigIntegerModulusData* d = modulus_data_.load(std::memory_order_acquire);
  if (d == nullptr) RaiseScError(TScErrorCode::seInvalidInputArgs);
  return *d;
}

TBigInteger TBigInteger::BarrettReduce(const TBigInteger& modulus) const {
  const TBigIntegerModulusData& d = modulus.ModulusData();
  const size_t k = d.m.size();
  // Barrett's bound needs x < 2^(128k); anything else takes the division.
  if (negative_ || words_.size() > 2 * k) return Mod(modulus);
  TLimbBuffer out(k);
  BarrettReduceLimbs(d, words_.data(), words_.size(), out.data());
  return bigint::MakeFromLimbs(out.data(), k, false);
}

TBigInteger TBigInteger::MultiplyMod(const TBigInteger& other, const TBigInteger& modulus) const {
  const TBigIntegerModulusData& d = modulus.ModulusData();
  const size_t k = d.m.size();
  const size_t an = words_.size();
  const size_t bn = other.words_.size();
  if (negative_ || other.negative_ || an > k || bn > k) {
    return Multiply(other).BarrettReduce(modulus);
  }
  if (an == 0 || bn == 0) return TBigInteger();
  TLimbBuffer prod(an + bn);
  bigint::Mul(prod.data(), words_.data(), an, other.words_.data(), bn);
  TLimbBuffer out(k);
  BarrettReduceLimbs(d, prod.data(), an + bn, out.data());
  return bigint::MakeFromLimbs(out.data(), k, false);
}

TBigInteger TBigInteger::ModPow(const TBigInteger& exponent, const TBigInteger& modulus) const {
  if (exponent.negative_) RaiseScError(TScErrorCode::seNotPositiveExponents);
  if (modulus.words_.empty()) {
    throw EScError("Invalid input arguments: the modulus is zero", {},
                   TScErrorCode::seInvalidInputArgs);
  }
  // Everything is 0 modulo 1.
  if (modulus.words_.size() == 1 && modulus.words_[0] == 1) return TBigInteger();
  TBigInteger positive;
  const TBigInteger* m = &modulus;
  if (modulus.negative_) {
    positive = modulus.Negate();
    m = &positive;
  }
  m->PrepareBarrett();
  const TBigIntegerModulusData& d = m->ModulusData();
  if (exponent.words_.empty()) return CreateFromInt64(1);
  // Exponents of up to 32 bits are public ones (65537 and the like); that an
  // exponent is that short is released. Longer ones may be secret: their
  // windows follow the word count, not the position of the top bit.
  const bool shortExponent =
      ct::Declassify(exponent.words_.size() == 1 && (exponent.words_[0] >> 32) == 0);
  const size_t bits =
      shortExponent ? static_cast<size_t>(exponent.BitCount()) : 64 * exponent.words_.size();
  if (d.odd && !negative_ && words_.size() <= d.m.size()) {
    // The base may be a secret (a signature nonce): it goes into Montgomery
    // form as it is, without comparing it with the modulus first. Montgomery
    // multiplication by R^2 mod m reduces any value below R = 2^(64k).
    if (words_.empty()) return TBigInteger();
    if (!d.rr52.empty() && exponent.words_.size() <= d.m.size() && bigint::ModPowIfmaAvailable()) {
      return VectorMontgomeryPow(d, words_, exponent.words_, shortExponent ? bits : 0);
    }
    return MontgomeryPow(d, words_, exponent.words_, bits);
  }
  // A negative base is taken modulo m first: its power is the mathematical one.
  TBigInteger base = negative_ ? Mod(*m) : Compare(*m) >= 0 ? BarrettReduce(*m) : *this;
  if (base.words_.empty()) return TBigInteger();
  if (d.odd) return MontgomeryPow(d, base.words_, exponent.words_, bits);
  return BarrettPow(d, base.words_, exponent.words_, static_cast<size_t>(exponent.BitCount()));
}

namespace {

// A value padded to K words.
void Pad(const TBigInteger& v, Limb* out, size_t k) {
  std::fill(out, out + k, 0);
  std::copy(v.Words().begin(), v.Words().end(), out);
}

// The result leaves for a variable-length big integer, whose length shows
// whether its top words are zero: that much is released here.
TBigInteger Release(Limb* r, size_t k) {
  ct::Unpoison(r, k * sizeof(Limb));
  return bigint::MakeFromLimbs(r, k, false);
}

// Whether ModPowPair can take the paired 1024-bit path for this operand:
// an odd positive modulus of 16 words, a non-negative base of at most 16
// words (it need not be below the modulus), and an exponent longer than the
// public ones and of at most 16 words. Only word counts, signs and oddness
// (all public) are looked at.
bool PairOperandFits(const TBigInteger& base, const TBigInteger& exponent,
                     const TBigInteger& modulus) {
  const auto& m = modulus.Words();
  const auto& e = exponent.Words();
  if (modulus.IsNegative() || m.size() != 16 || (m[0] & 1) == 0) return false;
  if (base.IsNegative() || base.Words().size() > 16) return false;
  if (exponent.IsNegative() || e.empty() || e.size() > 16) return false;
  return !ct::Declassify(e.size() == 1 && (e[0] >> 32) == 0);
}

}  // namespace

void TBigInteger::ModPowPair(const TBigInteger& base1, const TBigInteger& exponent1,
                             const TBigInteger& modulus1, const TBigInteger& base2,
                             const TBigInteger& exponent2, const TBigInteger& modulus2,
                             TBigInteger& result1, TBigInteger& result2) {
  if (!bigint::ModPowIfmaAvailable() || !PairOperandFits(base1, exponent1, modulus1) ||
      !PairOperandFits(base2, exponent2, modulus2)) {
    TBigInteger r1 = base1.ModPow(exponent1, modulus1);
    result2 = base2.ModPow(exponent2, modulus2);
    result1 = std::move(r1);
    return;
  }
  const TBigInteger* bases[2] = {&base1, &base2};
  const TBigInteger* exponents[2] = {&exponent1, &exponent2};
  const TBigInteger* moduli[2] = {&modulus1, &modulus2};
  TLimbBuffer words(4 * 16);
  bigint::TModPowIfmaOperand ops[2];
  for (int j = 0; j < 2; ++j) {
    moduli[j]->PrepareBarrett();
    const TBigIntegerModulusData& d = moduli[j]->ModulusData();
    Limb* base = words.data() + (2 * j) * 16;
    Limb* exp = base + 16;
    Pad(*bases[j], base, 16);
    Pad(*exponents[j], exp, 16);
    ops[j] = {base, exp, d.m.data(), d.rr52.data(), d.minv, nullptr};
  }
  TLimbBuffer out(2 * 16);
  ops[0].result = out.data();
  ops[1].result = out.data() + 16;
  bigint::ModPow1024PairIfma(ops[0], ops[1]);
  result1 = Release(out.data(), 16);
  result2 = Release(out.data() + 16, 16);
}

namespace {

// Checks the operands of the constant-time operations: signs, an odd
// modulus, word counts (all public).
void CheckConstantTimeOperands(const TBigInteger& a, const TBigInteger& b,
                               const TBigInteger& modulus) {
  if (modulus.IsNegative() || !modulus.IsOdd() || a.IsNegative() || b.IsNegative()) {
    RaiseScError(TScErrorCode::seInvalidInputArgs);
  }
  const size_t k = modulus.Words().size();
  if (a.Words().size() > k || b.Words().size() > k) RaiseScError(TScErrorCode::seInvalidInputArgs);
  modulus.PrepareBarrett();
}

}  // namespace

TBigInteger TBigInteger::MultiplyModConstantTime(const TBigInteger& other,
                                                 const TBigInteger& modulus) const {
  CheckConstantTimeOperands(*this, other, modulus);
  const TBigIntegerModulusData& d = modulus.ModulusData();
  const size_t k = d.m.size();
  TLimbBuffer a(k);
  TLimbBuffer b(k);
  TLimbBuffer r(k);
  Pad(*this, a.data(), k);
  Pad(other, b.data(), k);
  // a b / R, then times R^2 / R: a b mod m. With b below m the first
  // product needs only the one final subtraction, whatever a is below R.
  bigint::MontMul(r.data(), a.data(), b.data(), d.m.data(), k, d.minv);
  bigint::MontMul(r.data(), r.data(), d.rr.data(), d.m.data(), k, d.minv);
  return Release(r.data(), k);
}

TBigInteger TBigInteger::AddModConstantTime(const TBigInteger& other,
                                            const TBigInteger& modulus) const {
  CheckConstantTimeOperands(*this, other, modulus);
  const TBigIntegerModulusData& d = modulus.ModulusData();
  const size_t k = d.m.size();
  TLimbBuffer a(k);
  TLimbBuffer b(k);
  TLimbBuffer u(k);
  Pad(*this, a.data(), k);
  Pad(other, b.data(), k);
  const Limb carry = bigint::AddN(a.data(), a.data(), b.data(), k);
  const Limb borrow = bigint::SubN(u.data(), a.data(), d.m.data(), k);
  // The sum minus m, unless that borrowed without a carry out of the sum.
  const ct::TMask useU = ct::IsNonZero(carry) | ct::IsZero(borrow);
  for (size_t i = 0; i < k; ++i) a[i] = ct::Select(useU, u[i], a[i]);
  return Release(a.data(), k);
}

TBigInteger TBigInteger::ModInverse(const TBigInteger& modulus) const {
  if (modulus.negative_ || modulus.words_.empty()) RaiseScError(TScErrorCode::seInvalidInputArgs);
  if (modulus.words_.size() == 1 && modulus.words_[0] == 1) return TBigInteger();
  if (modulus.IsOdd()) return BinaryModInverse(Mod(modulus).words_, modulus.words_);
  // Extended Euclid, tracking only the coefficient of Self:
  // a = x0 * Self (mod m), b = x1 * Self (mod m).
  TBigInteger a = modulus;
  TBigInteger b = Mod(modulus);
  TBigInteger x0;
  TBigInteger x1 = CreateFromInt64(1);
  TBigInteger q;
  TBigInteger r;
  while (!b.IsZero()) {
    a.DivMod(b, q, r);
    TBigInteger x2 = x0.Subtract(q.Multiply(x1));
    a = std::move(b);
    b = std::move(r);
    x0 = std::move(x1);
    x1 = std::move(x2);
  }
  if (a.words_.size() != 1 || a.words_[0] != 1) RaiseScError(TScErrorCode::seValueHasNoInverse);
  return x0.Mod(modulus);
}

}  // namespace orvelle
