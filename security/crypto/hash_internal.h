#pragma once

// Byte-order helpers shared by the hash implementations.

#include <cstdint>
#include <cstring>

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

inline uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t LoadBE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint64_t LoadBE64(const uint8_t* p) {
  return (uint64_t(LoadBE32(p)) << 32) | LoadBE32(p + 4);
}
inline void StoreLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline void StoreBE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
inline void StoreBE64(uint8_t* p, uint64_t v) {
  StoreBE32(p, uint32_t(v >> 32));
  StoreBE32(p + 4, uint32_t(v));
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
