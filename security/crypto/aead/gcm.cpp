#include "security/crypto/aead/gcm.h"

#include "security/crypto/bigint/big_integer_limbs.h"
#include "security/crypto/byte_order.h"
#include "security/runtime/bytes.h"

namespace orvelle::gcm_detail {

namespace {

using byte_order::LoadBE64;
using byte_order::StoreBE64;

inline uint64_t ReverseBits(uint64_t v) {
  v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
  v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
  v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
  return __builtin_bswap64(v);
}

// A block in GCM's order to x^i at bit i, and back (the same reversal).
inline void FromBlock(const uint8_t* b, uint64_t& hi, uint64_t& lo) {
  hi = ReverseBits(LoadBE64(b + 8));
  lo = ReverseBits(LoadBE64(b));
}
inline void ToBlock(uint8_t* b, uint64_t hi, uint64_t lo) {
  StoreBE64(b, ReverseBits(lo));
  StoreBE64(b + 8, ReverseBits(hi));
}

// (hi, lo) := (hi, lo) * H mod x^128 + x^7 + x^2 + x + 1.
void Multiply(uint64_t& hi, uint64_t& lo, const TGHashKey& h) {
  // Karatsuba: three 64x64 products for the 256-bit product p3..p0.
  uint64_t l1, l0, h1, h0, m1, m0;
  bigint::ClmulPortable(lo, h.lo, l1, l0);
  bigint::ClmulPortable(hi, h.hi, h1, h0);
  bigint::ClmulPortable(lo ^ hi, h.lo ^ h.hi, m1, m0);
  m0 ^= l0 ^ h0;
  m1 ^= l1 ^ h1;
  uint64_t p0 = l0;
  uint64_t p1 = l1 ^ m0;
  uint64_t p2 = h0 ^ m1;
  const uint64_t p3 = h1;
  // x^128 = x^7 + x^2 + x + 1: fold the top word into the two below it,
  // then the next one (which the first fold may have reached) likewise.
  p1 ^= p3 ^ (p3 << 1) ^ (p3 << 2) ^ (p3 << 7);
  p2 ^= (p3 >> 63) ^ (p3 >> 62) ^ (p3 >> 57);
  p0 ^= p2 ^ (p2 << 1) ^ (p2 << 2) ^ (p2 << 7);
  p1 ^= (p2 >> 63) ^ (p2 >> 62) ^ (p2 >> 57);
  hi = p1;
  lo = p0;
}

}  // namespace

void GHashInit(const uint8_t h[16], TGHashKey& key) {
  FromBlock(h, key.hi, key.lo);
}

void GHashBlocks(uint8_t acc[16], const uint8_t* data, size_t blocks, const TGHashKey& key) {
  if (blocks == 0) return;
  uint64_t hi, lo;
  FromBlock(acc, hi, lo);
  for (size_t b = 0; b < blocks; ++b, data += 16) {
    uint64_t dh, dl;
    FromBlock(data, dh, dl);
    hi ^= dh;
    lo ^= dl;
    Multiply(hi, lo, key);
  }
  ToBlock(acc, hi, lo);
  SecureZero(&hi, sizeof hi);
  SecureZero(&lo, sizeof lo);
}

}  // namespace orvelle::gcm_detail
