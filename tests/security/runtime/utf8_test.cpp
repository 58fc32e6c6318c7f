/*
 * Checks the UTF-8 helpers against byte strings written as escapes. One test repairs ill-formed
 * input and runs the validator over the same rows. The other converts to UTF-16 and back, then
 * tries surrogates and numbers that have no encoding.
 */
#include <gtest/gtest.h>

#include "security/runtime/utf8.h"

namespace orvelle {
namespace {

const char* const kFFFD = "\xEF\xBF\xBD";

TEST(Utf8, SanitizeReplacesEachIllFormedSequence) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const std::string r = kFFFD;
  // The count of replacements depends on how far a sequence was still possible: E2 82 cut short
  // gives one for both bytes, but A0 can't follow ED, so ED A0 80 gives three.
  const Case cases[] = {
      {"ascii", "plain <b>", "plain <b>"},
      {"two/three/four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"genuine U+FFFD kept", r, r},
      {"stray continuation",
       "a\x80"
       "b",
       "a" + r + "b"},
      {"overlong slash", "\xC0\xAF", r + r},
      {"overlong three-byte", "\xE0\x80\xAF", r + r + r},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", r + r + r + r},
      {"surrogate D800", "\xED\xA0\x80", r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"F5 lead", "\xF5\x80", r + r},
      {"truncated at end", "ab\xE2\x82", "ab" + r},
      {"truncated before ASCII", "\xE2\x82<", r + "<"},
      {"FF byte", "\xFF", r},
      {"NUL is text", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SanitizeUtf8(c.in), c.out);
    // A row whose two columns are equal is well-formed, so the comparison is also the validator's
    // expected answer.
    EXPECT_EQ(IsValidUtf8(c.in), c.in == c.out);
    EXPECT_TRUE(IsValidUtf8(SanitizeUtf8(c.in)));
  }
}

TEST(Utf8, Utf16RoundTripAndLoneSurrogates) {
  const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const std::u16string wide = u"A\u00E9\u20AC\U0001F600";
  EXPECT_EQ(Utf8ToUtf16(text), wide);
  EXPECT_EQ(Utf16ToUtf8(wide), text);
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), kFFFD);
  EXPECT_EQ(Utf16ToUtf8(u"x" + std::u16string(1, char16_t(0xD83D))), std::string("x") + kFFFD);
  std::string out;
  // A surrogate, then one past the last code point, 0x10FFFF.
  AppendUtf8(out, 0xD800);
  AppendUtf8(out, 0x110000);
  EXPECT_EQ(out, std::string(kFFFD) + kFFFD);
}

}  // namespace
}  // namespace orvelle
