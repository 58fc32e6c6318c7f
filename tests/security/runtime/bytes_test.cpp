/*
 * Pins down the low-level byte helpers: comparison, rotation and byte order, access at an offset,
 * XOR and overlapping copies, hex text and wiped buffers. The tests use small inputs with exact
 * results, and several step just past the end of a buffer to see ArgumentException raised. The
 * values fix conventions that callers depend on, such as the sign of a comparison or the unit of
 * an offset.
 */
#include <gtest/gtest.h>

#include "security/runtime/bytes.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/hex.h"
#include "security/support/byte_lists.h"

namespace orvelle {
namespace {

using security_test::B;

TEST(Bytes, CompareBytes) {
  // The result is the second array's byte minus the first's where they first differ: 5 - 2 = 3
  // here and 1 - 9 = -8 below, the opposite sign to memcmp.
  EXPECT_EQ(CompareBytes(B({1, 2}), B({1, 5}), 2), 3);
  EXPECT_EQ(CompareBytes(B({1, 2}), B({1, 5}), 1), 0);
  EXPECT_EQ(CompareBytes(B({9}), B({1}), 1), -8);
  EXPECT_THROW(CompareBytes(B({1}), B({1, 2}), 2), ArgumentException);

  TBytes a(16, 0x5A);
  TBytes b = a;
  EXPECT_EQ(CompareBytesConstantTime(a, b, 16), 0);
  b[15] ^= 0x01;
  // Only zero or nonzero is expected, not a distance. The changed bit is in the last byte, so a
  // comparison that stops short would be noticed.
  EXPECT_NE(CompareBytesConstantTime(a, b, 16), 0);
}

TEST(Bytes, OrderAndBitHelpers) {
  EXPECT_EQ(RotateLeft32(0x80000001u, 1), 0x00000003u);
  // The count works modulo 32: 32 changes nothing and 36 turns by 4. A plain C++ shift by 32 would
  // be undefined.
  EXPECT_EQ(RotateLeft32(0x12345678u, 32), 0x12345678u);
  EXPECT_EQ(RotateLeft32(0x12345678u, 36), 0x23456781u);
  EXPECT_EQ(ReverseNibble(0x1), 0x8u);
  EXPECT_EQ(ReverseNibble(0x6), 0x6u);
  EXPECT_EQ(ReverseNibble(0x3), 0xCu);
  EXPECT_EQ(SwapBytes32(0x11223344u), 0x44332211u);
  // The low word comes first: the two form 0x1122334455667788, which is then reversed.
  EXPECT_EQ(SwapBytes64(0x55667788u, 0x11223344u), 0x8877665544332211ull);

  std::vector<uint32_t> words{0x11223344u, 0xAABBCCDDu};
  SwapWords32(words, words, 2);  // in place
  EXPECT_EQ(words[0], 0x44332211u);
  EXPECT_EQ(words[1], 0xDDCCBBAAu);

  TBytes buf(10, 0);
  WriteInt32BE(0x01020304u, buf, 0);
  WriteInt32LE(0x01020304u, buf, 4);
  EXPECT_EQ(buf, B({1, 2, 3, 4, 4, 3, 2, 1, 0, 0}));
  EXPECT_EQ(ReadInt32BE(buf, 0), 0x01020304u);
  EXPECT_EQ(ReadInt32LE(buf, 4), 0x01020304u);
  EXPECT_THROW(WriteInt32BE(1, buf, 7), ArgumentException);
  TBytes b8(8);
  // The parameter order differs: buffer, offset, value here, but value, buffer, offset in the
  // 32-bit writers.
  WriteInt64BE(b8, 0, 0x0102030405060708ull);
  EXPECT_EQ(b8, B({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(ReadInt64BE(b8, 0), 0x0102030405060708ull);
  ReverseBytes(b8, 2, 3);
  EXPECT_EQ(b8, B({1, 2, 5, 4, 3, 6, 7, 8}));
}

TEST(Bytes, XorBufferAndBlockCopy) {
  TBytes dest(11, 0xFF);
  TBytes src{1, 2, 3, 4, 5, 6, 7};
  // The offset counts 4-byte words, not bytes: 1 means byte 4, and 4 + 7 = 11 just fills dest.
  // Offset 2 would reach 8 + 7 = 15 and is refused below.
  XorBuffer(dest, 1, src, 7);  // whole word, then three bytes
  EXPECT_EQ(dest, B({0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8}));
  EXPECT_THROW(XorBuffer(dest, 2, src, 7), ArgumentException);

  TBytes m{1, 2, 3, 4, 5};
  // A simple forward copy would read bytes it had just written and give 1, 1, 1, 1, 1.
  Buffer::BlockCopy(m, 0, m, 1, 4);  // overlapping
  EXPECT_EQ(m, B({1, 1, 2, 3, 4}));
  EXPECT_THROW(Buffer::BlockCopy(m, 2, m, 0, 4), ArgumentException);
}

TEST(Bytes, OffsetPointerCountsBytes) {
  // Offsets count bytes whatever the pointer's type; a negative one goes back.
  const uint32_t words[4] = {0x03020100u, 0x07060504u, 0x0B0A0908u, 0x0F0E0D0Cu};
  for (std::ptrdiff_t offset : {0, 1, 4, 7, 15}) {
    SCOPED_TRACE(offset);
    const void* at = OffsetPointer(words, offset);
    EXPECT_EQ(*static_cast<const uint8_t*>(at), offset);  // little-endian words
    EXPECT_EQ(OffsetPointer(at, -offset), static_cast<const void*>(words));
  }
  // With Marshal: the second half of a heap block read back into an array.
  Marshal::THGlobal block = Marshal::AllocHGlobal(8);
  Marshal::CopyToPointer(B({1, 2, 3, 4}), 0, OffsetPointer(block.get(), 4), 4);
  TBytes back(4);
  Marshal::CopyFromPointer(OffsetPointer(static_cast<const void*>(block.get()), 4), back, 0, 4);
  EXPECT_EQ(back, B({1, 2, 3, 4}));
  // This byte lies outside the copied half; expecting 0 means that AllocHGlobal must hand out
  // zero-filled memory.
  EXPECT_EQ(block[3], 0);
}

TEST(Hex, BytesToHex) {
  EXPECT_EQ(BytesToHex(B({0x0A, 0xFF, 0x00})), "0aff00");
  EXPECT_EQ(BytesToHex(TBytes{}), "");
}

TEST(Hex, FingerprintSeparator) {
  struct Case {
    TBytes data;
    const char* sep;
    const char* text;
  };
  const Case cases[] = {
      {B({0x0A, 0xFF}), ":", "0a:ff"},
      {B({0xAB}), ":", "ab"},
      {TBytes{}, ":", ""},
      {B({1, 2, 3}), "-x", "01-02-03"},  // only the first character counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(BytesToHexWithSeparator(c.data, c.sep), c.text);
  }
  try {
    BytesToHexWithSeparator(B({1}), "");
    FAIL();
  } catch (const Exception& e) {
    // The exact class name is checked because a descendant of Exception would be caught here as
    // well.
    EXPECT_STREQ(e.ClassName(), "Exception");
    EXPECT_EQ(e.Message(), "Invalid input arguments");
  }
}

TEST(Hex, HexToBytes) {
  struct Case {
    const char* text;
    TBytes bytes;
  };
  const Case cases[] = {
      {"", {}},
      {"0aFF", B({0x0A, 0xFF})},
      {"abc", B({0x0A, 0xBC})},  // odd: first byte from the first digit alone
      {"0102g30405", B({0x01, 0x02, 0x00, 0x00, 0x00})},  // stops at the bad pair
      {"z1", B({0x00})},
      {"x12", B({0x00, 0x00})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HexToBytes(c.text), c.bytes);
    // Longer than the longest result and filled with 9, so that a missed resize or an unwritten
    // byte shows up.
    TBytes out{9, 9, 9, 9, 9, 9, 9};
    HexToBytes(c.text, out);
    EXPECT_EQ(out, c.bytes);
  }
}

TEST(Bytes, SecureBytesAndWipe) {
  TBytes secret{1, 2, 3};
  WipeBytes(secret);
  EXPECT_TRUE(secret.empty());
  TSecureBytes key(32, 0x42);
  key.resize(64);  // grows through the wiping allocator
  EXPECT_EQ(key[0], 0x42);
}

}  // namespace
}  // namespace orvelle
