#pragma once

// Internal to security/crypto/bigint.
//
// Fused Montgomery multiplication and squaring for a word count fixed at
// compile time, by product scanning: column k of the product a*b (or a*a)
// and of the reduction q*m is summed into a three-word accumulator, the
// reduction word q[k] is chosen so that the column's low word becomes zero,
// and the accumulator moves one word down. No temporary product of 2n words
// is written, nothing is allocated, and the work depends on the word count
// only: no branch or address follows the operands' values.
//
// The step that adds one 128-bit product to the accumulator is a template
// parameter, so the same column code makes the portable kernels and the
// kernels that use the x86-64 MULX instruction (big_integer_montgomery_adx.cpp).

#include <cstddef>
#include <utility>

#include "security/crypto/bigint/big_integer_limbs.h"
#include "security/runtime/constant_time.h"

namespace orvelle::bigint {

// Three-word accumulator (t2:t1:t0) += x * y, in plain C++.
struct TPortableMulAcc {
  static inline __attribute__((always_inline)) void Add(Limb& t0, Limb& t1, Limb& t2, Limb x,
                                                        Limb y) {
    const DLimb p = static_cast<DLimb>(x) * y;
    DLimb s = static_cast<DLimb>(t0) + static_cast<Limb>(p);
    t0 = static_cast<Limb>(s);
    s = static_cast<DLimb>(t1) + static_cast<Limb>(p >> 64) + static_cast<Limb>(s >> 64);
    t1 = static_cast<Limb>(s);
    t2 += static_cast<Limb>(s >> 64);
  }
  // (t2:t1:t0) += 2 * (u2:u1:u0).
  static inline __attribute__((always_inline)) void AddTwice(Limb& t0, Limb& t1, Limb& t2, Limb u0,
                                                             Limb u1, Limb u2) {
    const Limb d2 = (u2 << 1) | (u1 >> 63);
    const Limb d1 = (u1 << 1) | (u0 >> 63);
    const Limb d0 = u0 << 1;
    DLimb s = static_cast<DLimb>(t0) + d0;
    t0 = static_cast<Limb>(s);
    s = static_cast<DLimb>(t1) + d1 + static_cast<Limb>(s >> 64);
    t1 = static_cast<Limb>(s);
    t2 += d2 + static_cast<Limb>(s >> 64);
  }
};

// r = t - m when the value hi:t (n words and a top word) is at least m, else
// t; chosen by mask. d is n words of scratch. r may alias t.
inline __attribute__((always_inline)) void MontFinalSubtract(Limb* r, const Limb* t, Limb hi,
                                                             const Limb* m, size_t n, Limb* d) {
  Limb borrow = 0;
  for (size_t i = 0; i < n; ++i) {
    const DLimb x = static_cast<DLimb>(t[i]) - m[i] - borrow;
    d[i] = static_cast<Limb>(x);
    borrow = static_cast<Limb>(x >> 64) & 1;
  }
  // Keep t only when it was below m: no top word and a borrow.
  const ct::TMask keep_t = ct::IsZero(hi) & ct::MaskFromBit(borrow);
  for (size_t i = 0; i < n; ++i) r[i] = ct::Select(keep_t, t[i], d[i]);
}

// Column K of the product and of the reduction (see MontColumns).
template <size_t N, bool kSquare, class Acc, size_t K>
inline __attribute__((always_inline)) void MontColumn(Limb* r, const Limb* a, const Limb* b,
                                                      const Limb* m, Limb minv, Limb* q, Limb& t0,
                                                      Limb& t1, Limb& t2) {
  constexpr size_t lo = K < N ? 0 : K - N + 1;
  constexpr size_t hi = K < N ? K : N - 1;
  if constexpr (kSquare) {
    // Off-diagonal products once, doubled, then the square on the diagonal.
    Limb u0 = 0;
    Limb u1 = 0;
    Limb u2 = 0;
#pragma GCC unroll 64
    for (size_t i = lo; 2 * i < K; ++i) Acc::Add(u0, u1, u2, a[i], a[K - i]);
    Acc::AddTwice(t0, t1, t2, u0, u1, u2);
    if constexpr (K % 2 == 0) Acc::Add(t0, t1, t2, a[K / 2], a[K / 2]);
  } else {
#pragma GCC unroll 64
    for (size_t j = lo; j <= hi; ++j) Acc::Add(t0, t1, t2, a[j], b[K - j]);
  }
  if constexpr (K < N) {
#pragma GCC unroll 64
    for (size_t j = 0; j < K; ++j) Acc::Add(t0, t1, t2, q[j], m[K - j]);
    q[K] = t0 * minv;
    Acc::Add(t0, t1, t2, q[K], m[0]);
  } else {
#pragma GCC unroll 64
    for (size_t j = lo; j <= hi; ++j) Acc::Add(t0, t1, t2, q[j], m[K - j]);
    r[K - N] = t0;
  }
  t0 = t1;
  t1 = t2;
  t2 = 0;
}

template <size_t N, bool kSquare, class Acc, size_t... K>
inline __attribute__((always_inline)) void MontColumnList(Limb* r, const Limb* a, const Limb* b,
                                                          const Limb* m, Limb minv, Limb* q,
                                                          Limb& t0, Limb& t1, Limb& t2,
                                                          std::index_sequence<K...>) {
  (MontColumn<N, kSquare, Acc, K>(r, a, b, m, minv, q, t0, t1, t2), ...);
}

// r = a * b / 2^(64N) mod m (kSquare: b is ignored and a * a is taken), for
// a, b below m or, for one of them, below 2^(64N) with the other below m.
// q is N words of scratch (it ends holding values derived from the
// operands; the caller wipes it). r may alias a or b: r[i] is written only
// after the last column that reads a[i] and b[i]. Every column is unrolled,
// so every index is a constant.
template <size_t N, bool kSquare, class Acc>
inline __attribute__((always_inline)) void MontColumns(Limb* r, const Limb* a, const Limb* b,
                                                       const Limb* m, Limb minv, Limb* q) {
  Limb t0 = 0;
  Limb t1 = 0;
  Limb t2 = 0;
  MontColumnList<N, kSquare, Acc>(r, a, b, m, minv, q, t0, t1, t2,
                                  std::make_index_sequence<2 * N - 1>());
  r[N - 1] = t0;
  MontFinalSubtract(r, r, t1, m, N, q);
}

}  // namespace orvelle::bigint
