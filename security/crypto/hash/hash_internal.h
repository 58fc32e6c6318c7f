#pragma once

// Internal to security/crypto.
//
// Byte-order and block-framing helpers shared by the hash implementations.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "security/crypto/byte_order.h"

namespace orvelle::hash_internal {

inline uint32_t Rotl32(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}
inline uint32_t Rotr32(uint32_t x, int n) {
  return (x >> n) | (x << (32 - n));
}
inline uint64_t Rotr64(uint64_t x, int n) {
  return (x >> n) | (x << (64 - n));
}

// Loads and stores in either byte order (byte_order.h).
using namespace byte_order;

// Feeds Count bytes of Data into a hash that works on whole Block-byte
// blocks. Total is the count of bytes absorbed before this call (so the
// buffer holds Total % Block of them) and is advanced here. A partly filled
// buffer is completed first; whole blocks then go straight from the caller's
// memory to Compress(blocks, n), and the tail stays in the buffer.
template <size_t Block, typename CompressFn>
inline void AbsorbBlocks(uint8_t (&buffer)[Block], uint64_t& total, const uint8_t* data,
                         size_t count, CompressFn&& compress) {
  if (data == nullptr || count == 0) return;
  size_t fill = static_cast<size_t>(total % Block);
  total += count;
  if (fill > 0) {
    size_t take = Block - fill;
    if (count < take) {
      std::memcpy(buffer + fill, data, count);
      return;
    }
    std::memcpy(buffer + fill, data, take);
    compress(buffer, size_t{1});
    data += take;
    count -= take;
  }
  if (size_t blocks = count / Block; blocks > 0) {
    compress(data, blocks);
    data += blocks * Block;
    count -= blocks * Block;
  }
  if (count > 0) std::memcpy(buffer, data, count);
}

// Appends the 0x80 byte after the Total % Block buffered bytes and zeroes the
// buffer up to LengthAt, where the caller stores the message length;
// compresses an extra block first when the length no longer fits.
template <size_t LengthAt, size_t Block, typename CompressFn>
inline void PadToLengthField(uint8_t (&buffer)[Block], uint64_t total, CompressFn&& compress) {
  static_assert(LengthAt < Block);
  size_t i = static_cast<size_t>(total % Block);
  buffer[i++] = 0x80;
  if (i > LengthAt) {
    std::memset(buffer + i, 0, Block - i);
    compress(buffer, size_t{1});
    i = 0;
  }
  std::memset(buffer + i, 0, LengthAt - i);
}

// SHA-256 round constants, shared by the portable and accelerated code.
extern const uint32_t kSha256K[64];

// Compression functions of SHA-1 and SHA-256 over Count whole 64-byte
// blocks. The *ShaNi variants need HasShaNi().
void Sha1CompressPortable(uint32_t state[5], const uint8_t* blocks, size_t count);
void Sha1CompressShaNi(uint32_t state[5], const uint8_t* blocks, size_t count);
void Sha256CompressPortable(uint32_t state[8], const uint8_t* blocks, size_t count);
void Sha256CompressShaNi(uint32_t state[8], const uint8_t* blocks, size_t count);

}  // namespace orvelle::hash_internal
