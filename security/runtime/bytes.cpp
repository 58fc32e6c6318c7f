/*
 * Byte-level helpers for swapping, XOR, comparison, endian conversion, block copies and wiping.
 * The functions that work on spans pass their ranges to CheckFits before touching data, so a bad
 * range raises ArgumentException and leaves the destination unchanged. Offsets and counts are in
 * elements of the span, except for the word offset of XorBuffer. The Marshal copies also take a
 * raw pointer, whose size cannot be checked here.
 */
#include "security/runtime/bytes.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

void CheckFits(size_t size, size_t offset, size_t count, const char* what) {
  // Subtracting instead of adding avoids wraparound: with size 16, offset 8 and a count of
  // SIZE_MAX, offset + count would wrap to 7 and pass, while size - offset = 8 refuses it. The
  // first test keeps that subtraction from going below zero.
  if (offset > size || count > size - offset) {
    throw ArgumentException(std::string(what) + ": range is outside the array");
  }
}

}  // namespace

void SwapWords32(std::span<const uint32_t> source, std::span<uint32_t> dest, size_t count) {
  CheckFits(source.size(), 0, count, "SwapWords32");
  CheckFits(dest.size(), 0, count, "SwapWords32");
  // Each word is read before its own slot is written, so source and dest may be the same array.
  for (size_t i = 0; i < count; ++i) dest[i] = __builtin_bswap32(source[i]);
}

void SwapWords64(std::span<const uint64_t> source, std::span<uint64_t> dest, size_t count) {
  CheckFits(source.size(), 0, count, "SwapWords64");
  CheckFits(dest.size(), 0, count, "SwapWords64");
  for (size_t i = 0; i < count; ++i) dest[i] = __builtin_bswap64(source[i]);
}

void XorBuffer(std::span<uint8_t> dest, size_t wordOffset, std::span<const uint8_t> source,
               size_t count) {
  // The offset counts 32-bit words while count is in bytes: wordOffset 2 starts at byte 8.
  const size_t start = wordOffset * 4;
  CheckFits(dest.size(), start, count, "XorBuffer");
  CheckFits(source.size(), 0, count, "XorBuffer");
  uint8_t* d = dest.data() + start;
  const uint8_t* s = source.data();
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    uint32_t a, b;
    // memcpy allows unaligned addresses, which a cast to uint32_t* would not. A count of 10 takes
    // two rounds here and leaves 2 bytes to the loop below.
    std::memcpy(&a, d + i, 4);
    std::memcpy(&b, s + i, 4);
    a ^= b;
    std::memcpy(d + i, &a, 4);
  }
  for (; i < count; ++i) d[i] ^= s[i];
}

int CompareBytes(std::span<const uint8_t> a, std::span<const uint8_t> b, size_t count) {
  CheckFits(a.size(), 0, count, "CompareBytes");
  CheckFits(b.size(), 0, count, "CompareBytes");
  for (size_t i = 0; i < count; ++i) {
    // The sign follows b minus a, the reverse of memcmp: 1 in a against 3 in b returns 2.
    if (a[i] != b[i]) return static_cast<int>(b[i]) - static_cast<int>(a[i]);
  }
  return 0;
}

int CompareBytesConstantTime(std::span<const uint8_t> a, std::span<const uint8_t> b, size_t count) {
  CheckFits(a.size(), 0, count, "CompareBytesConstantTime");
  CheckFits(b.size(), 0, count, "CompareBytesConstantTime");
  // volatile keeps the compiler from stopping early once a difference shows.
  volatile uint8_t acc = 0;
  // Gathers the differing bits of every pair, so the time depends on count and not on where the
  // data differ. The result tells only equal (0) from different: differences 01 and 04 give 05,
  // with no ordering.
  for (size_t i = 0; i < count; ++i) acc = acc | static_cast<uint8_t>(a[i] ^ b[i]);
  return acc;
}

void ReverseBytes(std::span<uint8_t> buffer, size_t offset, size_t count) {
  CheckFits(buffer.size(), offset, count, "ReverseBytes");
  std::reverse(buffer.begin() + static_cast<ptrdiff_t>(offset),
               buffer.begin() + static_cast<ptrdiff_t>(offset + count));
}

void WriteInt32LE(uint32_t value, std::span<uint8_t> bytes, size_t offset) {
  CheckFits(bytes.size(), offset, 4, "WriteInt32LE");
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void WriteInt32BE(uint32_t value, std::span<uint8_t> buffer, size_t offset) {
  CheckFits(buffer.size(), offset, 4, "WriteInt32BE");
  // The shift falls from 24 to 0, so 0x01020304 is stored as 01 02 03 04; WriteInt32LE stores 04
  // 03 02 01.
  for (int i = 0; i < 4; ++i) buffer[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

void WriteInt64BE(std::span<uint8_t> buffer, size_t offset, uint64_t value) {
  CheckFits(buffer.size(), offset, 8, "WriteInt64BE");
  for (int i = 0; i < 8; ++i) buffer[offset + i] = static_cast<uint8_t>(value >> (56 - 8 * i));
}

uint32_t ReadInt32BE(std::span<const uint8_t> buffer, size_t offset) {
  CheckFits(buffer.size(), offset, 4, "ReadInt32BE");
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | buffer[offset + i];
  return v;
}

uint32_t ReadInt32LE(std::span<const uint8_t> buffer, size_t offset) {
  CheckFits(buffer.size(), offset, 4, "ReadInt32LE");
  uint32_t v = 0;
  // Starts at the highest offset because the last byte is the most significant and must be shifted
  // furthest.
  for (int i = 3; i >= 0; --i) v = v << 8 | buffer[offset + i];
  return v;
}

uint64_t ReadInt64BE(std::span<const uint8_t> buffer, size_t offset) {
  CheckFits(buffer.size(), offset, 8, "ReadInt64BE");
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | buffer[offset + i];
  return v;
}

void Buffer::BlockCopy(std::span<const uint8_t> src, size_t srcOffset, std::span<uint8_t> dst,
                       size_t dstOffset, size_t count) {
  CheckFits(src.size(), srcOffset, count, "BlockCopy");
  CheckFits(dst.size(), dstOffset, count, "BlockCopy");
  // memmove keeps the result right when src and dst overlap in one array.
  if (count > 0) std::memmove(dst.data() + dstOffset, src.data() + srcOffset, count);
}

Marshal::THGlobal Marshal::AllocHGlobal(size_t size) {
  // The empty parentheses zero-fill the block; without them its content would be indeterminate.
  return THGlobal(new uint8_t[size]());
}

void Marshal::FreeHGlobal(THGlobal& block) {
  block.reset();
}

void Marshal::CopyToPointer(std::span<const uint8_t> source, int startIndex, void* dest,
                            int length) {
  // A length of zero or less is a silent no-op, decided before startIndex is looked at. For a
  // positive length the caller must guarantee that many writable bytes at dest.
  if (length <= 0) return;
  if (startIndex < 0) throw ArgumentException("CopyToPointer: range is outside the array");
  CheckFits(source.size(), size_t(startIndex), size_t(length), "CopyToPointer");
  std::memmove(dest, source.data() + startIndex, size_t(length));
}

void Marshal::CopyFromPointer(const void* source, std::span<uint8_t> dest, int startIndex,
                              int length) {
  if (length <= 0) return;
  if (startIndex < 0) throw ArgumentException("CopyFromPointer: range is outside the array");
  CheckFits(dest.size(), size_t(startIndex), size_t(length), "CopyFromPointer");
  // Only dest is range-checked; source must have length readable bytes.
  std::memmove(dest.data() + startIndex, source, size_t(length));
}

void SecureZero(void* data, size_t size) {
  // explicit_bzero is not optimised away, as a memset on memory that is never read again may be.
  if (data != nullptr && size > 0) explicit_bzero(data, size);
}

}  // namespace orvelle
