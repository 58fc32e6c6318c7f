/*
 * Checks conversions between byte arrays, UTF-8 in 8-bit strings and UTF-16 in wide strings, then
 * a string builder and small text helpers. What becomes of input that does not fit is part of the
 * contract: it turns into U+FFFD or a question mark, or the bytes are kept as they are. Positions
 * in strings count from 1, while indexes into byte arrays count from 0.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "security/runtime/encoding.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/string_utils.h"
#include "security/support/byte_lists.h"

namespace orvelle {
namespace {

using security_test::B;

TEST(Encoding, BigEndianUnicode) {
  const Encoding& be = Encoding::BigEndianUnicode();
  EXPECT_EQ(be.GetBytesWide(u"AB"), B({0x00, 0x41, 0x00, 0x42}));
  EXPECT_EQ(be.GetWideString(B({0x00, 0x41, 0x00, 0x42})), u"AB");
  EXPECT_EQ(be.GetWideString(B({0x00, 0x41, 0x00})), u"A");  // odd byte dropped
  // 8-bit strings are UTF-8; a character outside the BMP is a surrogate pair.
  EXPECT_EQ(be.GetBytes("\xC3\xA9\xF0\x9F\x98\x80"), B({0x00, 0xE9, 0xD8, 0x3D, 0xDE, 0x00}));
  // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
  // give DE00.
  EXPECT_EQ(be.GetString(B({0x00, 0xE9, 0xD8, 0x3D, 0xDE, 0x00})), "\xC3\xA9\xF0\x9F\x98\x80");
  // An unpaired surrogate from outside becomes U+FFFD, never raw bytes.
  EXPECT_EQ(be.GetString(B({0xD8, 0x00, 0x00, 0x41})),
            "\xEF\xBF\xBD"
            "A");
  // Each UTF-16 unit takes two bytes, so 3 units need 6 bytes, while 5 bytes hold 2 whole units
  // and a remainder that does not count.
  EXPECT_EQ(be.GetMaxByteCount(3), 6);
  EXPECT_EQ(be.GetMaxCharCount(5), 2);
  EXPECT_EQ(Encoding::Unicode().GetBytesWide(u"A"), B({0x41, 0x00}));
}

TEST(Encoding, Utf8) {
  const Encoding& u = Encoding::UTF8();
  const std::string bad = "a\xFF\xC0\x80z";
  EXPECT_EQ(u.GetBytes(bad), TBytes(bad.begin(), bad.end()));
  EXPECT_EQ(u.GetString(TBytes(bad.begin(), bad.end())), bad);  // bytes kept as they are
  // FF and C0 cannot occur in valid UTF-8 and 80 is a continuation byte with no start, so each of
  // the three becomes its own U+FFFD.
  EXPECT_EQ(u.GetWideString(TBytes(bad.begin(), bad.end())), u"a\uFFFD\uFFFD\uFFFDz");
  EXPECT_EQ(u.GetBytesWide(u"\u00E9"), B({0xC3, 0xA9}));
  EXPECT_EQ(u.GetStringRange(B({'a', 'b', 'c'}), 1, 2), "bc");
  // Both accessors return the same object, not merely equal ones.
  EXPECT_EQ(&Encoding::GetUTF8(), &Encoding::UTF8());
}

TEST(Encoding, RangesAreChecked) {
  const Encoding& u = Encoding::UTF8();
  TBytes buf(3, 0xEE);
  // "é" is two bytes; at index 2 of a 3-byte array it is one byte short.
  try {
    u.GetBytesWideRange(u"x\u00E9", 2, 1, buf, 2);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid buffer length");
  }
  EXPECT_EQ(buf, TBytes(3, 0xEE));  // nothing written
  // One index lower the character fits: C3 A9 fill the last two bytes and the first keeps its EE.
  // The result is the number of bytes written.
  EXPECT_EQ(u.GetBytesWideRange(u"x\u00E9", 2, 1, buf, 1), 2);
  EXPECT_EQ(buf, B({0xEE, 0xC3, 0xA9}));
  EXPECT_EQ(u.GetBytesRange("hello", 2, 3, buf, 0), 3);
  EXPECT_EQ(buf, B({'e', 'l', 'l'}));
  EXPECT_THROW(u.GetBytesRange("hello", 0, 1, buf, 0), ArgumentException);  // 1-based
  // Three characters from position 4 would need a sixth one, and "hello" has five.
  EXPECT_THROW(u.GetBytesRange("hello", 4, 3, buf, 0), ArgumentException);
  EXPECT_THROW(u.GetStringRange(buf, 2, 2), ArgumentException);
}

TEST(Encoding, DefaultIsLatin1) {
  const Encoding& d = Encoding::Default();
  EXPECT_EQ(d.GetString(B({'A', 0xE9, 0xFF})), "A\xC3\xA9\xC3\xBF");
  // The three UTF-8 bytes of the euro sign make one question mark, since whole characters are
  // replaced and not bytes. The surrogate pair below likewise gives a single one.
  EXPECT_EQ(d.GetBytes("A\xC3\xA9\xE2\x82\xAC"), B({'A', 0xE9, '?'}));  // euro sign: no byte
  EXPECT_EQ(Encoding::ASCII().GetBytes("PEM"), B({'P', 'E', 'M'}));
  EXPECT_EQ(Encoding::ASCII().GetBytesWide(u"\U0001F600"), B({'?'}));
}

TEST(AnsiStringBuilder, GrowsByHalfTheOldCapacity) {
  AnsiStringBuilder sb(4);
  sb.Append("abc");
  EXPECT_EQ(sb.Capacity(), 4);
  sb.Append("def");
  // The current length 3, the 3 characters to add and half the old capacity of 4.
  EXPECT_EQ(sb.Capacity(), 3 + 3 + 2);
  sb.Append("");
  EXPECT_EQ(sb.ToString(), "abcdef");
  sb.SetLength(2);
  EXPECT_EQ(sb.ToString(), "ab");
  // The requested 20 is counted on top of the current length 2, and half the old capacity of 8 is
  // added, so the capacity is 26 and not 24.
  sb.SetLength(20);  // free room 6 < 20: 20 + 2 + 4
  EXPECT_EQ(sb.Capacity(), 26);
  EXPECT_EQ(sb.Length(), 20);
}

TEST(StringUtils, SameTextAscii) {
  EXPECT_TRUE(SameTextAscii("cn", "CN"));
  EXPECT_TRUE(SameTextAscii("", ""));
  EXPECT_FALSE(SameTextAscii("CN", "CNx"));
  // These are 0x40 and 0x60, which differ in the same bit as "A" and "a", so folding by that bit
  // alone would wrongly match them.
  EXPECT_FALSE(SameTextAscii("@", "`"));  // only letters fold
  // Bytes above ASCII compare exactly: no locale folding of UTF-8.
  EXPECT_FALSE(SameTextAscii("\xC3\xA4", "\xC3\x84"));
}

TEST(StringUtils, TrimControlChars) {
  struct Case {
    std::string_view in;
    std::string_view both;
    std::string_view right;
  };
  // Rows with a NUL give their length, because a plain literal would end there. Codes up to 32 are
  // trimmed; 0x7F lies above that, so trimming from the right stops at it and keeps the blank
  // before it.
  const Case cases[] = {
      {"", "", ""},
      {" \t\r\n", "", ""},
      {std::string_view("\0a\x1F b \x7F ", 8), "a\x1F b \x7F",
       std::string_view("\0a\x1F b \x7F", 7)},
      {"\t x\ty \n", "x\ty", "\t x\ty"},
      // "!" is code 33 and stays; UTF-8 bytes are never taken for blanks.
      {"!\xC3\xA4 ", "!\xC3\xA4", "!\xC3\xA4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimControlChars(c.in), c.both);
    EXPECT_EQ(TrimRightControlChars(c.in), c.right);
  }
}

TEST(StringUtils, Helpers) {
  EXPECT_EQ(CopyLeft("abcdef", 3), "abc");
  EXPECT_EQ(CopyLeft("ab", 5), "ab");
  struct Case {
    const char* sub;
    const char* s;
    int offset;
    int pos;
  };
  // Offsets and results count from 1, and 0 means not found. From offset 3 the "b" at position 2
  // is already passed, so the one at 5 is found; an offset beyond the end gives 0 and no error.
  const Case cases[] = {{"b", "abcabc", 1, 2}, {"b", "abcabc", 3, 5}, {"b", "abcabc", 6, 0},
                        {"B", "abc", 1, 0},    {"c", "abc", 9, 0},    {"abc", "abc", 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sub) + " in " + c.s);
    EXPECT_EQ(FindSubstringFrom(c.sub, c.s, c.offset), c.pos);
  }
  EXPECT_EQ(ConvertToWideChars("a\xC3\xA9"), u"a\u00E9");
  TByteSet set;
  set.set('x');
  EXPECT_TRUE(IsCharInSet('x', set));
  EXPECT_FALSE(IsCharInSet('y', set));

  std::ostringstream out;
  WriteLine(out, "a\xC3\xA9");
  WriteLine(out, "");
  EXPECT_EQ(out.str(), "a\xC3\xA9\n\n");
}

}  // namespace
}  // namespace orvelle
