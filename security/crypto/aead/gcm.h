#pragma once

// Internal to security/crypto: the portable GHASH of GCM, in constant time.

#include <cstddef>
#include <cstdint>

namespace orvelle::gcm_detail {

// The hash key H as a polynomial with the coefficient of x^i at bit i (GCM
// writes it the other way round: x^0 is the top bit of the first byte).
struct TGHashKey {
  uint64_t hi = 0;  // x^64 .. x^127
  uint64_t lo = 0;  // x^0 .. x^63
};

void GHashInit(const uint8_t h[16], TGHashKey& key);
// acc := (... ((acc ^ B1) * H) ^ B2) * H ...) over whole 16-byte blocks.
// The products are carry-less multiplications made of integer
// multiplications (bigint::ClmulPortable): no table is indexed by H or the
// data.
void GHashBlocks(uint8_t acc[16], const uint8_t* data, size_t blocks, const TGHashKey& key);

}  // namespace orvelle::gcm_detail
