/*
 * Checks the SSH wire encoding by writing values into a stream, comparing the bytes, and reading
 * them back through a reader in the same order. Fields carry no type tags, so each read must match
 * the write at that place. The remaining tests cover reads that run out of data and the growth of
 * the stream's buffer.
 */
#include "security/crypto/registry/ssh_data.h"

#include <gtest/gtest.h>

#include <functional>

#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

// Passes only if f raises EScError with seUnexpectedEOP; an exception of another type escapes to
// the test framework.
void ExpectEOP(const std::function<void()>& f) {
  try {
    f();
    ADD_FAILURE() << "no exception";
  } catch (const EScError& e) {
    EXPECT_EQ(e.ErrorCode(), TScErrorCode::seUnexpectedEOP) << e.what();
  }
}

TEST(SSHData, WriteMPInt) {
  struct MPIntCase {
    const char* name;
    TBytes magnitude;
    TBytes encoded;
  };
  // A top bit of 1 would mark the number as negative, so 0x80 gains a zero byte and its length
  // becomes 2. Zeros already in front are not stripped.
  const MPIntCase cases[] = {
      {"high bit set", {0x80}, {0, 0, 0, 2, 0, 0x80}},
      {"high bit clear", {0x7F}, {0, 0, 0, 1, 0x7F}},
      {"empty", {}, {0, 0, 0, 0}},
      {"leading zero kept", {0x00, 0x01}, {0, 0, 0, 2, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSSH2DataStream s;
    s.WriteMPInt(c.magnitude);
    EXPECT_EQ(s.ToBytes(), c.encoded);
  }
}

TEST(SSHData, RoundTrip) {
  TSSH2DataStream s;
  s.WriteBool(true);
  s.WriteBool(false);
  s.WriteByte(0xAB);
  s.WriteUInt32(0x01020304);
  s.WriteAsString(TBytes{'k', 'e', 'y'});
  s.WriteAString("h\xC3\xA9");
  // UTF-16 text goes out as UTF-8: U+00E9 becomes C3 A9, so three characters take five bytes.
  s.WriteWString(u"\u00E9t\u00E9");
  s.WriteWString(u"");
  s.WriteMPInt(TBytes{0x80, 0x01});
  s.WriteBitsMPInt(TBigInteger::CreateFromString("1FF", 16));
  s.WriteBitsMPInt(TBigInteger());
  s.WriteBytes(TBytes{9, 9});
  const TBytes data = s.ToBytes();
  EXPECT_EQ(s.Length(), static_cast<int32_t>(data.size()));

  TSSH2DataReader r(data);
  EXPECT_TRUE(r.ReadBool());
  EXPECT_FALSE(r.ReadBool());
  EXPECT_EQ(r.ReadByte(), 0xAB);
  EXPECT_EQ(r.ReadUInt32(), 0x01020304u);
  EXPECT_EQ(r.ReadString(), (TBytes{'k', 'e', 'y'}));
  EXPECT_EQ(r.ReadString(), (TBytes{'h', 0xC3, 0xA9}));
  EXPECT_EQ(r.ReadString(), (TBytes{0xC3, 0xA9, 't', 0xC3, 0xA9}));
  EXPECT_EQ(r.ReadString(), TBytes{});
  EXPECT_TRUE(r.ReadMPInt().IsEqual(TBigInteger::CreateFromString("8001", 16)));
  EXPECT_TRUE(r.ReadBitsMPInt().IsEqual(TBigInteger::CreateFromString("1FF", 16)));
  EXPECT_TRUE(r.ReadBitsMPInt().IsZero());
  // Two bytes left means the reads so far consumed exactly what was written.
  EXPECT_EQ(r.Rest(), 2);
  EXPECT_EQ(r.ReadToEnd(), (TBytes{9, 9}));
  EXPECT_EQ(r.Rest(), 0);
  r.Reset();
  EXPECT_EQ(r.Position(), 0);
}

// A failing read leaves the position where it was.
TEST(SSHData, ReadsPastTheEnd) {
  const TBytes three = {1, 2, 3};
  TSSHDataReader r(three);
  ExpectEOP([&] { r.ReadUInt32(); });
  EXPECT_EQ(r.Position(), 0);
  ExpectEOP([&] { r.ReadBytes(4); });
  ExpectEOP([&] { r.ReadBytes(-1); });
  EXPECT_EQ(r.ReadBytes(3).size(), 3u);
  ExpectEOP([&] { r.ReadByte(); });
  ExpectEOP([&] { r.ReadBool(); });

  const TBytes longString = {0, 0, 0, 5, 'a', 'b'};
  TSSHDataReader s(longString);
  ExpectEOP([&] { s.ReadString(); });
  // Still 0 rather than 4: a failed string read gives back its length prefix too.
  EXPECT_EQ(s.Position(), 0);
  const TBytes hugeString = {0xFF, 0xFF, 0xFF, 0xFF, 'a'};
  TSSHDataReader h(hugeString);
  ExpectEOP([&] { h.ReadString(); });
  const TBytes negativeBits = {0x80, 0, 0, 0, 1};
  TSSHDataReader b(negativeBits);
  ExpectEOP([&] { b.ReadBitsMPInt(); });
  EXPECT_EQ(b.Position(), 0);
  // The prefix counts bits here, so 9 bits need two bytes and only one follows.
  const TBytes shortBits = {0, 0, 0, 9, 1};
  TSSHDataReader sb(shortBits);
  ExpectEOP([&] { sb.ReadBitsMPInt(); });
  EXPECT_EQ(sb.Position(), 0);
}

TEST(SSHData, Growth) {
  TSSHDataStream s;
  EXPECT_EQ(s.Capacity(), 1024);
  s.WriteBytes(TBytes(1025, 1));
  // One byte too many adds 1024, not 1.
  EXPECT_EQ(s.Capacity(), 2048);
  s.WriteBytes(TBytes(5000, 2));
  EXPECT_EQ(s.Capacity(), 6025);  // grows by exactly what is missing
  EXPECT_EQ(s.Length(), 6025);
  s.Clear();
  EXPECT_EQ(s.Length(), 0);
  EXPECT_TRUE(s.ToBytes().empty());
  s.WriteByte(5);
  EXPECT_EQ(s.ToBytes(), TBytes{5});
}

}  // namespace
}  // namespace orvelle
