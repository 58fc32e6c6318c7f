#pragma once

#include <cstddef>
#include <cstdint>

namespace orvelle::gcm_detail {

// Portable GHASH: the 16 multiples of H by every 4-bit value, indexed with
// the polynomial's lowest-degree bit as the nibble's top bit. Each entry is
// a field element as two big-endian halves.
struct TGHashTable {
  uint64_t hi[16];
  uint64_t lo[16];
};

void GHashBuildTable(const uint8_t h[16], TGHashTable& table);
// x := x * H.
void GHashMultiply(uint8_t x[16], const TGHashTable& table);
// acc := (... ((acc ^ B1) * H) ^ B2) * H ...) over whole 16-byte blocks.
void GHashBlocks(uint8_t acc[16], const uint8_t* data, size_t blocks, const TGHashTable& table);

}  // namespace orvelle::gcm_detail
