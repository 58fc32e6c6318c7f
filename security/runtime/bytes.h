#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "security/runtime/types.h"

namespace orvelle {

// Byte order and byte-array helpers. Offsets are 0-based. Operations that
// take a count check it against the arrays and raise ArgumentException when
// it does not fit, rather than read or write past the end.

inline uint32_t RotateLeft32(uint32_t value, unsigned count) {
  return std::rotl(value, static_cast<int>(count % 32));
}

// The four low bits of Value in reverse order.
inline uint32_t ReverseNibble(uint32_t value) {
  return ((value & 1) << 3) | ((value & 2) << 1) | ((value & 4) >> 1) | ((value & 8) >> 3);
}

inline uint32_t SwapBytes32(uint32_t value) {
  return __builtin_bswap32(value);
}
// The 64-bit value Low + 2^32 High with its byte order reversed.
inline uint64_t SwapBytes64(uint32_t low, uint32_t high) {
  return __builtin_bswap64(static_cast<uint64_t>(high) << 32 | low);
}
inline uint64_t SwapBytes64(uint64_t value) {
  return __builtin_bswap64(value);
}

// Count words copied with each word's bytes reversed; Source and Dest may be
// the same array.
void SwapWords32(std::span<const uint32_t> source, std::span<uint32_t> dest, size_t count);
void SwapWords64(std::span<const uint64_t> source, std::span<uint64_t> dest, size_t count);

// XORs Count bytes of Source into Dest from byte 4 x WordOffset on.
void XorBuffer(std::span<uint8_t> dest, size_t wordOffset, std::span<const uint8_t> source,
               size_t count);

// 0 when the first Count bytes are equal, else B[i] - A[i] at the first
// difference.
int CompareBytes(std::span<const uint8_t> a, std::span<const uint8_t> b, size_t count);
inline int CompareMemBytes(std::span<const uint8_t> a, std::span<const uint8_t> b, size_t count) {
  return CompareBytes(a, b, count);
}
// The OR of A[i] XOR B[i] over all Count pairs: 0 exactly when equal. Reads
// every pair whatever the data, for comparing MACs and tags.
int CompareBytesConstantTime(std::span<const uint8_t> a, std::span<const uint8_t> b, size_t count);

// Reverses Count bytes from Offset in place.
void ReverseBytes(std::span<uint8_t> buffer, size_t offset, size_t count);

void WriteInt32LE(uint32_t value, std::span<uint8_t> bytes, size_t offset);
void WriteInt32BE(uint32_t value, std::span<uint8_t> buffer, size_t offset);
void WriteInt64BE(std::span<uint8_t> buffer, size_t offset, uint64_t value);
uint32_t ReadInt32BE(std::span<const uint8_t> buffer, size_t offset);
uint32_t ReadInt32LE(std::span<const uint8_t> buffer, size_t offset);
uint64_t ReadInt64BE(std::span<const uint8_t> buffer, size_t offset);

namespace Buffer {
// Copies Count bytes; the ranges may overlap (a memory move).
void BlockCopy(std::span<const uint8_t> src, size_t srcOffset, std::span<uint8_t> dst,
               size_t dstOffset, size_t count);
}  // namespace Buffer

// Blocks of process heap and copies between them and byte arrays, for code
// that hands raw memory to other interfaces. A block is owned by its handle;
// FreeHGlobal frees it at once.
namespace Marshal {
using THGlobal = std::unique_ptr<uint8_t[]>;
// A new block of Size bytes, zeroed.
THGlobal AllocHGlobal(size_t size);
void FreeHGlobal(THGlobal& block);
// Gives back a pointer that was only lent out: nothing to do here.
inline void ReleasePointer(const void* /*pointer*/) {}
// Copy Length bytes; nothing when Length is 0 or negative. A range outside
// the array raises ArgumentException.
void CopyToPointer(std::span<const uint8_t> source, int startIndex, void* dest, int length);
void CopyFromPointer(const void* source, std::span<uint8_t> dest, int startIndex, int length);
}  // namespace Marshal

// The address Offset bytes after (or, negative, before) P, whatever P points
// to: raw memory is walked in bytes.
inline void* OffsetPointer(void* p, std::ptrdiff_t offset) {
  return static_cast<uint8_t*>(p) + offset;
}
inline const void* OffsetPointer(const void* p, std::ptrdiff_t offset) {
  return static_cast<const uint8_t*>(p) + offset;
}

inline constexpr bool IsLittleEndian() {
  return std::endian::native == std::endian::little;
}

// Overwrites memory with zeros in a way the optimiser keeps, for secrets.
void SecureZero(void* data, size_t size);
inline void WipeBytes(TBytes& bytes) {
  SecureZero(bytes.data(), bytes.size());
  bytes.clear();
}

// An allocator that zeroes memory before giving it back, so that a
// container of secrets never leaves them in freed memory (also when it
// grows and moves).
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, size_t n) noexcept {
    SecureZero(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

// Bytes of a secret; zeroed when freed.
using TSecureBytes = std::vector<uint8_t, WipingAllocator<uint8_t>>;

// Zeroes the bytes and empties the container (clear alone would leave them
// in its capacity until it is freed).
inline void WipeBytes(TSecureBytes& bytes) {
  SecureZero(bytes.data(), bytes.size());
  bytes.clear();
}

// A copy of secret bytes in a wiping container.
inline TSecureBytes SecureCopy(std::span<const uint8_t> bytes) {
  return TSecureBytes(bytes.begin(), bytes.end());
}

}  // namespace orvelle
