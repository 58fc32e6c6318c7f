// TBigInteger read as a polynomial over GF(2), reduced modulo a trinomial or
// pentanomial: the field arithmetic of the binary elliptic curves.

#include <algorithm>
#include <atomic>
#include <memory>

#include "security/crypto/bigint/big_integer.h"
#include "security/crypto/bigint/big_integer_internal.h"
#include "security/crypto/bigint/big_integer_limbs.h"
#include "security/runtime/exceptions.h"

namespace orvelle {

using bigint::Limb;
using bigint::TLimbBuffer;

namespace {

// Reduces x (n words, n >= words of the degree + 2) modulo the polynomial
// whose set bits are given, highest first.
void ReduceWords(Limb* x, size_t n, const std::vector<int32_t>& bits) {
  const size_t m = static_cast<size_t>(bits[0]);
  const size_t mw = m / 64;
  const unsigned mb = m % 64;
  // z^m = sum of the lower terms, so every bit at m + j folds back onto
  // the lower terms shifted by j. Words are folded from the top down; a fold
  // can land in the word being folded when a middle term lies close to the
  // degree, hence the inner loop.
  for (size_t i = n; i-- > mw + 1;) {
    while (x[i] != 0) {
      Limb w = x[i];
      x[i] = 0;
      for (size_t t = 1; t < bits.size(); ++t) {
        bigint::XorShifted(x, w, 64 * i - m + static_cast<size_t>(bits[t]));
      }
    }
  }
  for (;;) {
    Limb w = x[mw] >> mb;
    if (w == 0) break;
    x[mw] &= mb == 0 ? 0 : (~Limb{0} >> (64 - mb));
    for (size_t t = 1; t < bits.size(); ++t) bigint::XorShifted(x, w, static_cast<size_t>(bits[t]));
  }
}

size_t BitLength(const Limb* x, size_t n) {
  n = bigint::Significant(x, n);
  return n == 0 ? 0 : 64 * (n - 1) + 64 - static_cast<size_t>(__builtin_clzll(x[n - 1]));
}

void CheckPolynomial(const TBigInteger& x) {
  if (x.IsNegative()) RaiseScError(TScErrorCode::seInvalidInputArgs);
}

}  // namespace

void TBigInteger::PrepareFieldPolynomial() const {
  if (field_data_.load(std::memory_order_acquire) != nullptr) return;
  auto data = std::make_unique<TFieldPolynomialData>();
  if (!negative_) {
    for (size_t i = words_.size(); i-- > 0;) {
      for (int b = 63; b >= 0; --b) {
        if (((words_[i] >> b) & 1) != 0) data->bits.push_back(static_cast<int32_t>(64 * i) + b);
      }
    }
  }
  if (data->bits.size() != 3 && data->bits.size() != 5)
    RaiseScError(TScErrorCode::seInvalidInputArgs);
  const TFieldPolynomialData* expected = nullptr;
  if (field_data_.compare_exchange_strong(expected, data.get(), std::memory_order_acq_rel,
                                          std::memory_order_acquire)) {
    data.release();
  }
}

const TFieldPolynomialData& TBigInteger::FieldData() const {
  const TFieldPolynomialData* d = field_data_.load(std::memory_order_acquire);
  if (d == nullptr) RaiseScError(TScErrorCode::seInvalidInputArgs);
  return *d;
}

std::vector<int32_t> TBigInteger::GetFieldPolynomialBits() const {
  PrepareFieldPolynomial();
  return FieldData().bits;
}

namespace {

// Reduces a word array modulo F into a new value.
TBigInteger ReduceToValue(Limb* x, size_t n, const TFieldPolynomialData& f) {
  ReduceWords(x, n, f.bits);
  return bigint::MakeFromLimbs(x, n, false);
}

size_t WorkWords(size_t n, const TFieldPolynomialData& f) {
  return std::max(n, static_cast<size_t>(f.bits[0]) / 64 + 2);
}

}  // namespace

TBigInteger TBigInteger::FieldReduce(const TBigInteger& f) const {
  const TFieldPolynomialData& fd = f.FieldData();
  CheckPolynomial(*this);
  TLimbBuffer x(WorkWords(words_.size(), fd));
  std::copy(words_.begin(), words_.end(), x.data());
  return ReduceToValue(x.data(), x.size(), fd);
}

TBigInteger TBigInteger::FieldSquare(const TBigInteger& f) const {
  const TFieldPolynomialData& fd = f.FieldData();
  CheckPolynomial(*this);
  TLimbBuffer x(WorkWords(2 * words_.size(), fd));
  for (size_t i = 0; i < words_.size(); ++i) {
    x[2 * i] = bigint::Spread32(words_[i] & 0xFFFFFFFFu);
    x[2 * i + 1] = bigint::Spread32(words_[i] >> 32);
  }
  return ReduceToValue(x.data(), x.size(), fd);
}

TBigInteger TBigInteger::FieldMultiply(const TBigInteger& other, const TBigInteger& f) const {
  if (&other == this) return FieldSquare(f);
  const TFieldPolynomialData& fd = f.FieldData();
  CheckPolynomial(*this);
  CheckPolynomial(other);
  const size_t an = words_.size();
  const size_t bn = other.words_.size();
  TLimbBuffer x(WorkWords(an + bn, fd));
  const bool hardware = bigint::ClmulHardwareAvailable() && !bigint::PortableClmulForced();
  for (size_t i = 0; i < an; ++i) {
    for (size_t j = 0; j < bn; ++j) {
      Limb hi;
      Limb lo;
      if (hardware) {
        bigint::ClmulHardware(words_[i], other.words_[j], hi, lo);
      } else {
        bigint::ClmulPortable(words_[i], other.words_[j], hi, lo);
      }
      x[i + j] ^= lo;
      x[i + j + 1] ^= hi;
    }
  }
  return ReduceToValue(x.data(), x.size(), fd);
}

TBigInteger TBigInteger::FieldInverse(const TBigInteger& f) const {
  const TFieldPolynomialData& fd = f.FieldData();
  TBigInteger a = FieldReduce(f);
  const size_t n = f.words_.size();
  TLimbBuffer u(n);
  TLimbBuffer v(n);
  TLimbBuffer g1(n);
  TLimbBuffer g2(n);
  std::copy(a.words_.begin(), a.words_.end(), u.data());
  std::copy(f.words_.begin(), f.words_.end(), v.data());
  g1[0] = 1;
  size_t du = BitLength(u.data(), n);
  size_t dv = static_cast<size_t>(fd.bits[0]) + 1;
  // Binary inversion: u = g1 * a and v = g2 * a (mod F) throughout, while the
  // degrees of u and v fall until u is 1. A zero u means no inverse: a is 0
  // or shares a factor with F.
  for (;;) {
    if (du == 0) RaiseScError(TScErrorCode::seInvalidInputArgs);
    while ((u[0] & 1) == 0) {
      for (size_t i = 0; i + 1 < n; ++i) u[i] = (u[i] >> 1) | (u[i + 1] << 63);
      u[n - 1] >>= 1;
      --du;
      if ((g1[0] & 1) != 0) {
        for (size_t i = 0; i < n; ++i) g1[i] ^= f.words_[i];
      }
      for (size_t i = 0; i + 1 < n; ++i) g1[i] = (g1[i] >> 1) | (g1[i + 1] << 63);
      g1[n - 1] >>= 1;
    }
    if (du == 1) return bigint::MakeFromLimbs(g1.data(), n, false);
    if (du < dv) {
      for (size_t i = 0; i < n; ++i) {
        std::swap(u[i], v[i]);
        std::swap(g1[i], g2[i]);
      }
      std::swap(du, dv);
    }
    for (size_t i = 0; i < n; ++i) {
      u[i] ^= v[i];
      g1[i] ^= g2[i];
    }
    if (du == dv) du = BitLength(u.data(), (du + 63) / 64);
  }
}

TBigInteger TBigInteger::FieldDivide(const TBigInteger& other, const TBigInteger& f) const {
  return FieldMultiply(other.FieldInverse(f), f);
}

}  // namespace orvelle
