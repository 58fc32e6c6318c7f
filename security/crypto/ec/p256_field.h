#pragma once

// Internal to security/crypto: arithmetic modulo the P-256 prime
// p = 2^256 - 2^224 + 2^192 + 2^96 - 1 on four 64-bit words.
//
// Elements are kept in Montgomery form (a R mod p, R = 2^256) and always
// fully reduced, the same representation as the generic Montgomery field of
// ec_prime_field.cpp, so values pass between the two unchanged. The shape of
// p makes the reduction cheap: -p^-1 mod 2^64 is 1, so the reduction word is
// the low word itself, and adding it times p takes shifts and additions
// only (p's words are all ones, 2^32 - 1, zero and 2^64 - 2^32 + 1).
//
// The multiplication, squaring, addition and subtraction come from a kernel
// type: the portable one below and the MULX/ADX one in p256_field_adx.h,
// chosen by the P-256 engine's single dispatch point. No operation here
// branches on, or indexes memory by, an operand.

#include <array>
#include <cstddef>
#include <cstdint>

#include "security/crypto/bigint/big_integer.h"
#include "security/runtime/constant_time.h"

namespace orvelle::p256 {

using u128 = unsigned __int128;
using TFe = std::array<uint64_t, 4>;

inline constexpr TFe kPrime = {0xFFFFFFFFFFFFFFFF, 0x00000000FFFFFFFF, 0, 0xFFFFFFFF00000001};
// R mod p (one in Montgomery form) and R^2 mod p.
inline constexpr TFe kMontOne = {1, 0xFFFFFFFF00000000, 0xFFFFFFFFFFFFFFFF, 0x00000000FFFFFFFE};
inline constexpr TFe kMontR2 = {3, 0xFFFFFFFBFFFFFFFF, 0xFFFFFFFFFFFFFFFE, 0x00000004FFFFFFFD};

// The value held in five words (S4 at most 1 here) minus p where it is at
// least p: the last step of every operation, by mask.
inline __attribute__((always_inline)) void ReduceOnce(TFe& r, uint64_t s0, uint64_t s1, uint64_t s2,
                                                      uint64_t s3, uint64_t s4) {
  u128 d = static_cast<u128>(s0) - kPrime[0];
  const uint64_t d0 = static_cast<uint64_t>(d);
  d = static_cast<u128>(s1) - kPrime[1] - (static_cast<uint64_t>(d >> 64) & 1);
  const uint64_t d1 = static_cast<uint64_t>(d);
  d = static_cast<u128>(s2) - kPrime[2] - (static_cast<uint64_t>(d >> 64) & 1);
  const uint64_t d2 = static_cast<uint64_t>(d);
  d = static_cast<u128>(s3) - kPrime[3] - (static_cast<uint64_t>(d >> 64) & 1);
  const uint64_t d3 = static_cast<uint64_t>(d);
  const uint64_t borrow = static_cast<uint64_t>(d >> 64) & 1;
  // Keep the difference unless it borrowed past the top word S4.
  const ct::TMask keep = ct::MaskFromBit(borrow & (1 ^ s4));
  r[0] = ct::Select(keep, s0, d0);
  r[1] = ct::Select(keep, s1, d1);
  r[2] = ct::Select(keep, s2, d2);
  r[3] = ct::Select(keep, s3, d3);
}

// The portable kernel. The Montgomery multiplication scans operands: each
// round adds a times one word of b, then m p for m the low word, and drops
// that (now zero) word. The running value stays below 2p, so five words hold
// it after each round.
struct TKernelPortable {
  static inline __attribute__((always_inline)) void Mul(TFe& r, const TFe& a, const TFe& b) {
    uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
#pragma GCC unroll 4
    for (size_t i = 0; i < 4; ++i) {
      const uint64_t bi = b[i];
      u128 t = static_cast<u128>(a[0]) * bi + s0;
      s0 = static_cast<uint64_t>(t);
      t = static_cast<u128>(a[1]) * bi + s1 + static_cast<uint64_t>(t >> 64);
      s1 = static_cast<uint64_t>(t);
      t = static_cast<u128>(a[2]) * bi + s2 + static_cast<uint64_t>(t >> 64);
      s2 = static_cast<uint64_t>(t);
      t = static_cast<u128>(a[3]) * bi + s3 + static_cast<uint64_t>(t >> 64);
      s3 = static_cast<uint64_t>(t);
      s4 += static_cast<uint64_t>(t >> 64);
      Reduce(s0, s1, s2, s3, s4);
    }
    ReduceOnce(r, s0, s1, s2, s3, s4);
  }

  static inline __attribute__((always_inline)) void Sqr(TFe& r, const TFe& a) {
    // The product a a with each cross product taken once and doubled, then
    // four reduction rounds.
    u128 t = static_cast<u128>(a[0]) * a[1];
    uint64_t w1 = static_cast<uint64_t>(t);
    t = static_cast<u128>(a[0]) * a[2] + static_cast<uint64_t>(t >> 64);
    uint64_t w2 = static_cast<uint64_t>(t);
    t = static_cast<u128>(a[0]) * a[3] + static_cast<uint64_t>(t >> 64);
    uint64_t w3 = static_cast<uint64_t>(t);
    uint64_t w4 = static_cast<uint64_t>(t >> 64);
    t = static_cast<u128>(a[1]) * a[2] + w3;
    w3 = static_cast<uint64_t>(t);
    t = static_cast<u128>(a[1]) * a[3] + w4 + static_cast<uint64_t>(t >> 64);
    w4 = static_cast<uint64_t>(t);
    uint64_t w5 = static_cast<uint64_t>(t >> 64);
    t = static_cast<u128>(a[2]) * a[3] + w5;
    w5 = static_cast<uint64_t>(t);
    uint64_t w6 = static_cast<uint64_t>(t >> 64);
    const uint64_t w7 = w6 >> 63;
    w6 = (w6 << 1) | (w5 >> 63);
    w5 = (w5 << 1) | (w4 >> 63);
    w4 = (w4 << 1) | (w3 >> 63);
    w3 = (w3 << 1) | (w2 >> 63);
    w2 = (w2 << 1) | (w1 >> 63);
    w1 <<= 1;
    // Plus the squares on the diagonal.
    uint64_t w[8];
    u128 sq = static_cast<u128>(a[0]) * a[0];
    w[0] = static_cast<uint64_t>(sq);
    t = static_cast<u128>(w1) + static_cast<uint64_t>(sq >> 64);
    w[1] = static_cast<uint64_t>(t);
    sq = static_cast<u128>(a[1]) * a[1];
    t = static_cast<u128>(w2) + static_cast<uint64_t>(sq) + static_cast<uint64_t>(t >> 64);
    w[2] = static_cast<uint64_t>(t);
    t = static_cast<u128>(w3) + static_cast<uint64_t>(sq >> 64) + static_cast<uint64_t>(t >> 64);
    w[3] = static_cast<uint64_t>(t);
    sq = static_cast<u128>(a[2]) * a[2];
    t = static_cast<u128>(w4) + static_cast<uint64_t>(sq) + static_cast<uint64_t>(t >> 64);
    w[4] = static_cast<uint64_t>(t);
    t = static_cast<u128>(w5) + static_cast<uint64_t>(sq >> 64) + static_cast<uint64_t>(t >> 64);
    w[5] = static_cast<uint64_t>(t);
    sq = static_cast<u128>(a[3]) * a[3];
    t = static_cast<u128>(w6) + static_cast<uint64_t>(sq) + static_cast<uint64_t>(t >> 64);
    w[6] = static_cast<uint64_t>(t);
    w[7] = w7 + static_cast<uint64_t>(sq >> 64) + static_cast<uint64_t>(t >> 64);
    // Each round clears the lowest word and keeps the sum of the low half
    // below 2p, so the high half absorbs it with one carry word.
    uint64_t s0 = w[0], s1 = w[1], s2 = w[2], s3 = w[3], s4 = 0;
#pragma GCC unroll 4
    for (size_t i = 0; i < 4; ++i) Reduce(s0, s1, s2, s3, s4);
    t = static_cast<u128>(s0) + w[4];
    s0 = static_cast<uint64_t>(t);
    t = static_cast<u128>(s1) + w[5] + static_cast<uint64_t>(t >> 64);
    s1 = static_cast<uint64_t>(t);
    t = static_cast<u128>(s2) + w[6] + static_cast<uint64_t>(t >> 64);
    s2 = static_cast<uint64_t>(t);
    t = static_cast<u128>(s3) + w[7] + static_cast<uint64_t>(t >> 64);
    s3 = static_cast<uint64_t>(t);
    ReduceOnce(r, s0, s1, s2, s3, s4 + static_cast<uint64_t>(t >> 64));
  }

  // a + b and a - b for elements below p.
  static inline __attribute__((always_inline)) void Add(TFe& r, const TFe& a, const TFe& b) {
    u128 t = static_cast<u128>(a[0]) + b[0];
    const uint64_t s0 = static_cast<uint64_t>(t);
    t = static_cast<u128>(a[1]) + b[1] + static_cast<uint64_t>(t >> 64);
    const uint64_t s1 = static_cast<uint64_t>(t);
    t = static_cast<u128>(a[2]) + b[2] + static_cast<uint64_t>(t >> 64);
    const uint64_t s2 = static_cast<uint64_t>(t);
    t = static_cast<u128>(a[3]) + b[3] + static_cast<uint64_t>(t >> 64);
    ReduceOnce(r, s0, s1, s2, static_cast<uint64_t>(t), static_cast<uint64_t>(t >> 64));
  }

  static inline __attribute__((always_inline)) void Sub(TFe& r, const TFe& a, const TFe& b) {
    u128 t = static_cast<u128>(a[0]) - b[0];
    uint64_t d0 = static_cast<uint64_t>(t);
    t = static_cast<u128>(a[1]) - b[1] - (static_cast<uint64_t>(t >> 64) & 1);
    uint64_t d1 = static_cast<uint64_t>(t);
    t = static_cast<u128>(a[2]) - b[2] - (static_cast<uint64_t>(t >> 64) & 1);
    uint64_t d2 = static_cast<uint64_t>(t);
    t = static_cast<u128>(a[3]) - b[3] - (static_cast<uint64_t>(t >> 64) & 1);
    uint64_t d3 = static_cast<uint64_t>(t);
    // A borrow adds p back.
    const ct::TMask borrow = ct::MaskFromBit(static_cast<uint64_t>(t >> 64) & 1);
    t = static_cast<u128>(d0) + (kPrime[0] & borrow);
    r[0] = static_cast<uint64_t>(t);
    t = static_cast<u128>(d1) + (kPrime[1] & borrow) + static_cast<uint64_t>(t >> 64);
    r[1] = static_cast<uint64_t>(t);
    t = static_cast<u128>(d2) + static_cast<uint64_t>(t >> 64);
    r[2] = static_cast<uint64_t>(t);
    r[3] = d3 + (kPrime[3] & borrow) + static_cast<uint64_t>(t >> 64);
  }

 private:
  // (s4:s3:s2:s1:s0) := ((s4:s3:s2:s1:s0) + s0 p) / 2^64. With m = s0:
  // m p = m 2^256 - m 2^224 + m 2^192 + m 2^96 - m, and -m clears s0, so
  // what is left is m 2^32 at word 1 and m (2^64 - 2^32 + 1) at word 3.
  static inline __attribute__((always_inline)) void Reduce(uint64_t& s0, uint64_t& s1, uint64_t& s2,
                                                           uint64_t& s3, uint64_t& s4) {
    const uint64_t m = s0;
    const u128 mp3 = static_cast<u128>(m) * kPrime[3];
    u128 t = static_cast<u128>(s1) + (m << 32);
    s0 = static_cast<uint64_t>(t);
    t = static_cast<u128>(s2) + (m >> 32) + static_cast<uint64_t>(t >> 64);
    s1 = static_cast<uint64_t>(t);
    t = static_cast<u128>(s3) + static_cast<uint64_t>(mp3) + static_cast<uint64_t>(t >> 64);
    s2 = static_cast<uint64_t>(t);
    t = static_cast<u128>(s4) + static_cast<uint64_t>(mp3 >> 64) + static_cast<uint64_t>(t >> 64);
    s3 = static_cast<uint64_t>(t);
    s4 = static_cast<uint64_t>(t >> 64);
  }
};

// The field with the interface the prime-curve point arithmetic expects
// (that of the generic Montgomery field), its products from Kernel.
template <class Kernel>
class TField {
 public:
  using Element = TFe;

  TField() = default;

  const Element& One() const { return kMontOne; }

  static ct::TMask IsZeroMask(const Element& a) { return ct::IsZeroWords(a.data(), 4); }
  static bool IsZero(const Element& a) { return IsZeroMask(a) != 0; }
  static bool Equal(const Element& a, const Element& b) { return a == b; }
  static void Select(ct::TMask mask, Element& r, const Element& a) {
    ct::CondCopy(mask, r.data(), a.data(), 4);
  }

  static inline __attribute__((always_inline)) void Add(Element& r, const Element& a,
                                                        const Element& b) {
    Kernel::Add(r, a, b);
  }
  static inline __attribute__((always_inline)) void Sub(Element& r, const Element& a,
                                                        const Element& b) {
    Kernel::Sub(r, a, b);
  }

  static void Neg(Element& r, const Element& a) { Sub(r, Element{}, a); }

  // a / 2: a, or a + p where a is odd, shifted down one bit.
  static inline __attribute__((always_inline)) void Half(Element& r, const Element& a) {
    const ct::TMask odd = ct::MaskFromBit(a[0] & 1);
    u128 t = static_cast<u128>(a[0]) + (kPrime[0] & odd);
    const uint64_t s0 = static_cast<uint64_t>(t);
    t = static_cast<u128>(a[1]) + (kPrime[1] & odd) + static_cast<uint64_t>(t >> 64);
    const uint64_t s1 = static_cast<uint64_t>(t);
    t = static_cast<u128>(a[2]) + static_cast<uint64_t>(t >> 64);
    const uint64_t s2 = static_cast<uint64_t>(t);
    t = static_cast<u128>(a[3]) + (kPrime[3] & odd) + static_cast<uint64_t>(t >> 64);
    const uint64_t s3 = static_cast<uint64_t>(t);
    const uint64_t s4 = static_cast<uint64_t>(t >> 64);
    r[0] = (s0 >> 1) | (s1 << 63);
    r[1] = (s1 >> 1) | (s2 << 63);
    r[2] = (s2 >> 1) | (s3 << 63);
    r[3] = (s3 >> 1) | (s4 << 63);
  }

  static inline __attribute__((always_inline)) void Mul(Element& r, const Element& a,
                                                        const Element& b) {
    Kernel::Mul(r, a, b);
  }
  static inline __attribute__((always_inline)) void Sqr(Element& r, const Element& a) {
    Kernel::Sqr(r, a);
  }

  // a^(p-2) = a^-1 for a non-zero a (zero stays zero), by a fixed chain of
  // 255 squarings and 12 multiplications that follows the pattern of p - 2 =
  // FFFFFFFF 00000001 00000000 00000000 00000000 FFFFFFFF FFFFFFFF FFFFFFFD
  // (hexadecimal, in 32-bit blocks).
  static void Inverse(Element& r, const Element& a) {
    Element x2, x3, x6, x12, x15, x30, x32, t;
    Sqr(t, a);
    Mul(x2, t, a);  // a^(2^2 - 1)
    Sqr(t, x2);
    Mul(x3, t, a);
    SqrN(t, x3, 3);
    Mul(x6, t, x3);
    SqrN(t, x6, 6);
    Mul(x12, t, x6);
    SqrN(t, x12, 3);
    Mul(x15, t, x3);
    SqrN(t, x15, 15);
    Mul(x30, t, x15);
    SqrN(t, x30, 2);
    Mul(x32, t, x2);  // a^(2^32 - 1)
    SqrN(t, x32, 32);
    Mul(t, t, a);  // FFFFFFFF 00000001
    SqrN(t, t, 128);
    Mul(t, t, x32);  // ... 00000000 x 3, FFFFFFFF
    SqrN(t, t, 32);
    Mul(t, t, x32);  // FFFFFFFF
    SqrN(t, t, 30);
    Mul(t, t, x30);
    SqrN(t, t, 2);
    Mul(r, t, a);  // FFFFFFFD
  }

  static Element ToMont(const TBigInteger& v) {
    Element plain = Load(v);
    Element r;
    Mul(r, plain, kMontR2);
    return r;
  }
  static Element ToMontWords(const Element& plain) {
    Element r;
    Mul(r, plain, kMontR2);
    return r;
  }
  static Element FromMontWords(const Element& a) {
    Element r;
    Mul(r, a, Element{1, 0, 0, 0});
    return r;
  }
  static TBigInteger ToBig(const Element& a) {
    return TBigInteger::FromWords(TBigIntegerWords(a.begin(), a.end()), false);
  }

 private:
  static void SqrN(Element& r, const Element& a, int n) {
    Sqr(r, a);
    for (int i = 1; i < n; ++i) Sqr(r, r);
  }

  // The low four words of V; callers pass values below p.
  static Element Load(const TBigInteger& v) {
    Element r{};
    const TBigIntegerWords& w = v.Words();
    for (size_t i = 0; i < w.size() && i < 4; ++i) r[i] = w[i];
    return r;
  }
};

}  // namespace orvelle::p256
