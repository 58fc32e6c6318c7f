#include "security/crypto/curve25519/ed25519_scalar.h"

#include "security/crypto/byte_order.h"
#include "security/runtime/bytes.h"
#include "security/runtime/constant_time.h"

namespace orvelle::ed25519 {

namespace {

using u128 = unsigned __int128;

// l and floor(2^512 / l) in 64-bit words, least significant first.
constexpr uint64_t kL[4] = {0x5812631a5cf5d3ed, 0x14def9dea2f79cd6, 0, 0x1000000000000000};
constexpr uint64_t kMu[5] = {0xed9ce5a30a2c131b, 0x2106215d086329a7, 0xffffffffffffffeb,
                             0xffffffffffffffff, 0x000000000000000f};

// r (5 words, below 3l) := r - l when r >= l, without branching.
void CondSubL(uint64_t r[5]) {
  uint64_t t[5];
  uint64_t borrow = 0;
  for (int i = 0; i < 5; ++i) {
    const uint64_t li = i < 4 ? kL[i] : 0;
    const u128 d = u128(r[i]) - li - borrow;
    t[i] = static_cast<uint64_t>(d);
    borrow = static_cast<uint64_t>(d >> 64) & 1;
  }
  // borrow = 1: r < l, keep r.
  const ct::TMask keep = ct::MaskFromBit(borrow);
  for (int i = 0; i < 5; ++i) r[i] = ct::Select(keep, r[i], t[i]);
}

// Barrett reduction of an eight-word X (HAC 14.42 with b = 2^64, k = 4):
// q = floor(floor(x / b^3) mu / b^5) is at most 2 below floor(x / l), so
// x - q l mod b^5 lies below 3l and two conditional subtractions finish.
void Reduce512(uint64_t out[4], const uint64_t x[8]) {
  uint64_t q2[10] = {};
  for (int i = 0; i < 5; ++i) {
    uint64_t carry = 0;
    for (int j = 0; j < 5; ++j) {
      const u128 t = u128(x[3 + i]) * kMu[j] + q2[i + j] + carry;
      q2[i + j] = static_cast<uint64_t>(t);
      carry = static_cast<uint64_t>(t >> 64);
    }
    q2[i + 5] = carry;
  }
  const uint64_t* q3 = q2 + 5;
  // r2 = q3 l mod b^5
  uint64_t r2[5] = {};
  for (int i = 0; i < 5; ++i) {
    uint64_t carry = 0;
    for (int j = 0; i + j < 5 && j < 4; ++j) {
      const u128 t = u128(q3[i]) * kL[j] + r2[i + j] + carry;
      r2[i + j] = static_cast<uint64_t>(t);
      carry = static_cast<uint64_t>(t >> 64);
    }
    if (i + 4 < 5) r2[i + 4] += carry;
  }
  uint64_t r[5];
  uint64_t borrow = 0;
  for (int i = 0; i < 5; ++i) {
    const u128 d = u128(x[i]) - r2[i] - borrow;
    r[i] = static_cast<uint64_t>(d);
    borrow = static_cast<uint64_t>(d >> 64) & 1;
  }
  // A final borrow means the difference wrapped modulo b^5, which is the
  // value wanted.
  CondSubL(r);
  CondSubL(r);
  for (int i = 0; i < 4; ++i) out[i] = r[i];
  SecureZero(q2, sizeof q2);
  SecureZero(r, sizeof r);
}

}  // namespace

void ScReduce(uint8_t s[64]) {
  uint64_t x[8], r[4];
  for (int i = 0; i < 8; ++i) x[i] = byte_order::LoadLE64(s + 8 * i);
  Reduce512(r, x);
  for (int i = 0; i < 4; ++i) byte_order::StoreLE64(s + 8 * i, r[i]);
  for (int i = 32; i < 64; ++i) s[i] = 0;
  SecureZero(x, sizeof x);
  SecureZero(r, sizeof r);
}

void ScMulAdd(uint8_t s[32], const uint8_t a[32], const uint8_t b[32], const uint8_t c[32]) {
  uint64_t av[4], bv[4], x[8] = {}, r[4];
  for (int i = 0; i < 4; ++i) {
    av[i] = byte_order::LoadLE64(a + 8 * i);
    bv[i] = byte_order::LoadLE64(b + 8 * i);
    x[i] = byte_order::LoadLE64(c + 8 * i);
  }
  // a b + c < 2^512 for any 256-bit a, b, c.
  for (int i = 0; i < 4; ++i) {
    uint64_t carry = 0;
    for (int j = 0; j < 4; ++j) {
      const u128 t = u128(av[i]) * bv[j] + x[i + j] + carry;
      x[i + j] = static_cast<uint64_t>(t);
      carry = static_cast<uint64_t>(t >> 64);
    }
    x[i + 4] = carry;  // not written by earlier rows (C fills words 0..3)
  }
  Reduce512(r, x);
  for (int i = 0; i < 4; ++i) byte_order::StoreLE64(s + 8 * i, r[i]);
  SecureZero(av, sizeof av);
  SecureZero(x, sizeof x);
  SecureZero(r, sizeof r);
}

bool ScIsCanonical(const uint8_t s[32]) {
  for (int i = 3; i >= 0; --i) {
    const uint64_t w = byte_order::LoadLE64(s + 8 * i);
    if (w != kL[i]) return w < kL[i];
  }
  return false;  // equal to l
}

}  // namespace orvelle::ed25519
