/*
 * Tests the CSS value parsers: lengths and calc(), colours, angles, positions and sizes, borders,
 * lists, font families, URLs and rounding to integers. The larger tests walk a table of CSS text:
 * Values turns the text into component tokens, a parser reads the first token or the whole list,
 * and the verdict and outputs are compared with the row. The verdict is asserted first, so a wrong
 * one ends the test before its outputs are looked at. Some cases also pin down what a failed parse
 * leaves in its outputs.
 */
#include "html/css/value_parsing.h"

#include <gtest/gtest.h>

#include "html/css/css_parser.h"
#include "support/style_test_util.h"

namespace orvelle {
namespace {

using namespace css_test;
using U = TVellumCssUnits;

// Whitespace tokens are removed, so tokens[0] is the first real component and the consumed counts
// in the tests below do not include blanks.
TVellumCssTokenList Values(std::string_view css) {
  return ParseCssTokens(css, kNormalizeComponents + kNormalizeRemoveWhitespace);
}

TEST(ValueParsing, LengthFlags) {
  struct Case {
    const char* css;
    uint8_t flags;  // the bits of the accept set
    const char* keywords;
    bool ok;
    TVellumCssLength expected;
  };
  // Going by the rows, 1 admits lengths, 2 percentages, 4 numbers and 8 integers, while 16 refuses
  // negative values. So 19 is 16 + 2 + 1 and turns down -5px, and 18 turns down -50%. A bare 0
  // becomes 0px even with 2 alone, but 5 needs the 4. Keywords are matched against the
  // semicolon-separated list.
  const Case cases[] = {
      {"0", 2, "", true, Px(0)},
      {"-5px", 19, "", false, {}},
      {"5", 3, "", false, {}},
      {"5", 7, "", true, Num(5)},
      {"2.0", 8, "", false, {}},
      {"2", 8, "", true, Num(2)},
      {"12Q", 1, "", false, {}},
      {"3fr", 1, "", true, TVellumCssLength::Make(3, U::cssUnitsFr)},
      {"3PX", 1, "", true, Px(3)},
      {"2vmin", 1, "", true, TVellumCssLength::Make(2, U::cssUnitsVmin)},
      {"50%", 1, "", false, {}},
      {"-50%", 18, "", false, {}},
      {"-50%", 2, "", true, Pct(-50)},
      {"auto", 3, "x;auto", true, Key(1)},
      {"inherit", 3, "x;auto", false, {}},
      {"calc(10px + 5px)", 1, "", true, Px(15)},
      {"calc(10px)", 4, "", false, {}},        // calc() needs lengths or percentages
      {"calc(-10px)", 17, "", true, Px(-10)},  // the sign bit is not applied to calc()
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.css << " flags " << int(c.flags));
    const auto tokens = Values(c.css);
    // No row expects Key(99), so it shows whether the parser wrote to l.
    TVellumCssLength l = Key(99);
    ASSERT_EQ(ParseCssLength(tokens[0].get(), TVellumLengthAccepts(c.flags), c.keywords, l), c.ok);
    // A failed parse must leave the output as it was.
    EXPECT_EQ(l, c.ok ? c.expected : Key(99));
  }
}

TEST(ValueParsing, Calc) {
  struct Case {
    const char* css;
    bool ok;
    TVellumCssLength expected;
  };
  // The inch case is 96 + 2.667 = 98.667, doubled to 197.333. 3e38 * 10 is too big for a float but
  // not for a double, so it fails as a final result yet may appear on the way to 0. Nine factors
  // of 3e38 make about 2e346, which is beyond a double too, and the difference of two infinities
  // is not a number. calc(1em) fails here because no unit context is passed.
  const Case cases[] = {
      {"calc(100% - 20px)", true, TVellumCssLength::FromCalc(-20, 100)},
      {"calc(10px + 5px)", true, Px(15)},
      {"calc(50% * 2)", true, Pct(100)},
      {"calc(2 * 3px)", true, Px(6)},
      {"calc(10px / 0)", false, {}},
      {"calc(10px / 2%)", false, {}},
      {"calc(10px 20px)", true, Px(10)},  // a trailing token is ignored
      {"calc((1in + 2pt) * 2)", true, Px(197.333333f)},
      {"calc(1em)", false, {}},
      {"calc(10px +)", false, {}},
      {"calc()", false, {}},
      {"calc(3e38px * 10)", false, {}},  // overflows a float
      {"calc(3e38px * 10 - 3e38px * 10)", true, Px(0)},
      {"calc(3e38px * 3e38 * 3e38 * 3e38 * 3e38 * 3e38 * 3e38 * 3e38 * 3e38 - 3e38px * 3e38 * 3e38 "
       "* 3e38 * 3e38 * 3e38 * 3e38 * 3e38 * 3e38)",
       false,
       {}},  // inf - inf
      {"calc(calc(1px + 1px) * 3)", true, Px(6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.css);
    const auto tokens = Values(c.css);
    TVellumCssLength l;
    ASSERT_EQ(ParseCssLength(tokens[0].get(), kLengthOrPercentage, {}, l), c.ok);
    if (c.ok) {
      EXPECT_EQ(l.Units(), c.expected.Units());
      // The tolerance is for the repeating 197.333; units and percentage must match exactly.
      EXPECT_NEAR(l.Val(), c.expected.Val(), 1e-3);
      EXPECT_EQ(l.CalcPercentPart(), c.expected.CalcPercentPart());
    }
  }
  // With a context, relative units resolve to pixels: 1em is 20, 10vmin is a tenth of the smaller
  // side and so 60, and 1vw is 8, which makes 72.
  TVellumUnitContext units;
  units.EmBase = 20;
  units.ViewportWidth = 800;
  units.ViewportHeight = 600;
  const auto rel = Values("calc(1em + 10vmin - 1vw)");
  TVellumCssLength l;
  ASSERT_TRUE(ParseCssLength(rel[0].get(), kLengthDimensions, {}, l, &units));
  EXPECT_FLOAT_EQ(l.Val(), 20 + 60 - 8);
}

TEST(ValueParsing, Colors) {
  struct Case {
    const char* css;
    bool ok;
    int r, g, b, a;
  };
  // Channels outside the range are clamped, so 300 becomes 255 and -20 becomes 0. In #0f08 each
  // digit is doubled, so the final 8 is hex 88, or 136. Half a turn is 180 degrees, which is cyan.
  // Too few or too many arguments fail.
  const Case cases[] = {
      {"rgb(255, 0, 0)", true, 255, 0, 0, 255},
      {"rgb(100%, 0%, 0%)", true, 255, 0, 0, 255},
      {"rgba(0, 0, 255, 0.5)", true, 0, 0, 255, 128},  // 127.5 to even
      {"rgb(126.5, 0, 0)", true, 126, 0, 0, 255},      // halves to even, not away from zero
      {"rgb(127.5, 0, 0)", true, 128, 0, 0, 255},
      {"rgb(300, -20, 0)", true, 255, 0, 0, 255},
      {"rgb(255, 0)", false, 0, 0, 0, 0},
      {"rgb(1, 2, 3, 4, 5)", false, 0, 0, 0, 0},
      {"hsl(120, 100%, 50%)", true, 0, 255, 0, 255},
      {"hsl(0.5turn, 100%, 50%)", true, 0, 255, 255, 255},
      {"hsla(240, 100%, 50%, 0)", true, 0, 0, 255, 0},
      {"#0f08", true, 0, 255, 0, 136},
      {"Crimson", true, 220, 20, 60, 255},
      {"rgb()", false, 0, 0, 0, 0},
      {"foo(1, 2, 3)", false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.css);
    const auto tokens = Values(c.css);
    // No row expects a channel of 1, so a parser that returned true without writing the colour
    // would be caught.
    TVellumWebColor color = TVellumWebColor::Create(1, 1, 1, 1);
    ASSERT_EQ(ParseCssColor(tokens[0].get(), color), c.ok);
    if (c.ok) {
      EXPECT_EQ(color.Red, c.r);
      EXPECT_EQ(color.Green, c.g);
      EXPECT_EQ(color.Blue, c.b);
      EXPECT_EQ(color.Alpha, c.a);
    }
  }
  // The attribute parser reads the functional forms too.
  TVellumWebColor color;
  // This parser takes raw text instead of tokens and accepts blanks around it.
  ASSERT_TRUE(ParseWebColor(" rgba(10, 20, 30, 1) ", color));
  EXPECT_EQ(color.Blue, 30);
  EXPECT_FALSE(ParseWebColor("rgb(10, 20)", color));
  // Blue is still 30 from the call before, so the failed parse did not touch the colour.
  EXPECT_EQ(color.Blue, 30);
  TVellumWebColor dec;
  // For a decoration colour, auto stands for the current colour.
  ASSERT_TRUE(ParseDecorationColor(Values("auto")[0].get(), dec));
  EXPECT_TRUE(dec.IsCurrentColor);
}

TEST(ValueParsing, Angles) {
  struct Case {
    const char* css;
    bool ok;
    float degrees;
  };
  // A full circle is 1turn, 400grad or 100%, so 0.25turn, 100grad and 25% all give 90. Only zero
  // may go without a unit.
  const Case cases[] = {
      {"0.25turn", true, 90},       {"100grad", true, 90}, {"0", true, 0},    {"5", false, 0},
      {"3.14159265rad", true, 180}, {"45DEG", true, 45},   {"25%", true, 90}, {"1px", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.css);
    float d = -1;
    ASSERT_EQ(ParseCssAngle(Values(c.css)[0].get(), CssPercentages::Yes, d), c.ok);
    if (c.ok) {
      EXPECT_NEAR(d, c.degrees, 1e-3);
    }
  }
  float d;
  // The same 25% was accepted in the table; the argument alone decides.
  EXPECT_FALSE(ParseCssAngle(Values("25%")[0].get(), CssPercentages::No, d));
}

TEST(ValueParsing, Positions) {
  struct Case {
    const char* css;
    bool ok;
    TVellumCssLength x, y;
    size_t consumed;
  };
  // A single keyword leaves the other axis at 50%. In "center left" the keywords are swapped,
  // since left can only be horizontal. Once a length is present the order is fixed as x then y, so
  // "left 20px" works and "20px left" fails.
  const Case cases[] = {
      {"top", true, Pct(50), Pct(0), 1},      {"center left", true, Pct(0), Pct(50), 2},
      {"left top", true, Pct(0), Pct(0), 2},  {"top top", false, {}, {}, 0},
      {"left 20px", true, Pct(0), Px(20), 2}, {"bottom right", true, Pct(100), Pct(100), 2},
      {"10px 30%", true, Px(10), Pct(30), 2}, {"20px left", false, {}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.css);
    const auto tokens = Values(c.css);
    size_t i = 0;
    TVellumCssLength x, y;
    ASSERT_EQ(ParsePosition(tokens, i, x, CssConvertKeywords::Yes, y), c.ok);
    if (c.ok) {
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(y, c.y);
      EXPECT_EQ(i, c.consumed);
    }
  }
  // Sizes.
  auto tokens = Values("cover 10px");
  // cover stands alone, so the index stops at 1 and 10px is left for the caller. The keyword is
  // stored in the height as well.
  size_t i = 0;
  TVellumCssSize size;
  ASSERT_TRUE(ParseBackgroundSize(tokens, i, size));
  EXPECT_EQ(i, 1u);
  EXPECT_EQ(size.Height, Key(1));
  tokens = Values("50%");
  i = 0;
  ASSERT_TRUE(ParseBackgroundSize(tokens, i, size));
  EXPECT_EQ(size.Width, Pct(50));
  // A missing height is filled in with keyword 0.
  EXPECT_EQ(size.Height, Key(0));
  // Position and size, and a "/" without a size.
  tokens = Values("center / 10px 20px");
  i = 0;
  TVellumCssLength x, y;
  ASSERT_TRUE(ParsePositionAndSize(tokens, i, x, y, size));
  // The slash counts as a token: center, slash, 10px and 20px make 4.
  EXPECT_EQ(i, 4u);
  EXPECT_EQ(size.Height, Px(20));
  tokens = Values("center / red");
  i = 0;
  // A slash promises a size, so "red" fails the whole parse and the index goes nowhere, even
  // though center was valid.
  EXPECT_FALSE(ParsePositionAndSize(tokens, i, x, y, size));
  EXPECT_EQ(i, 0u);
}

TEST(ValueParsing, BordersListsAndFonts) {
  TVellumCssLength w;
  int32_t style;
  TVellumWebColor color;
  // The parts may come in any order; the style is returned as a number, 4 for solid.
  ASSERT_TRUE(ParseBorderSide(Values("solid red 2px"), w, style, color));
  EXPECT_EQ(w, Px(2));
  EXPECT_EQ(style, 4);
  EXPECT_EQ(color.Red, 255);
  EXPECT_FALSE(ParseBorderSide(Values("red blue"), w, style, color));
  // The missing colour becomes the current colour instead of keeping the red of the earlier call.
  ASSERT_TRUE(ParseBorderSide(Values("thick"), w, style, color));
  EXPECT_EQ(w, Px(5));
  EXPECT_TRUE(color.IsCurrentColor);

  TVellumCssLength four[4];
  // The result is the number of values read. 0 means failure, both for an empty list and for a
  // fifth value that the array of four could not hold.
  EXPECT_EQ(ParseLengthList(Values("1px 2px 3px"), kLengthOrPercentage, {}, four), 3);
  EXPECT_EQ(ParseLengthList(Values("1px 2px 3px 4px 5px"), kLengthOrPercentage, {}, four), 0);
  EXPECT_EQ(ParseLengthList(Values(""), kLengthOrPercentage, {}, four), 0);
  EXPECT_EQ(ParseBorderWidthList(Values("thin medium"), four), 2);
  EXPECT_EQ(four[1], Px(3));

  std::string family;
  // Quotes are dropped and the names are joined with a bare comma.
  ASSERT_TRUE(ParseFontFamily(Values("'Segoe UI', Arial, sans-serif"), 0, family));
  EXPECT_EQ(family, "Segoe UI,Arial,sans-serif");
  // Whitespace tokens are kept here, unlike in Values, and the double blank inside the name still
  // comes out as one.
  ASSERT_TRUE(
      ParseFontFamily(ParseCssTokens("Times  New Roman , serif", kNormalizeComponents), 0, family));
  EXPECT_EQ(family, "Times New Roman,serif");
  // A list is refused as a whole when it has a reserved word as a name, an empty entry or a word
  // after a quoted name.
  EXPECT_FALSE(ParseFontFamily(Values("Arial, inherit"), 0, family));
  EXPECT_FALSE(ParseFontFamily(Values("Arial,,serif"), 0, family));
  EXPECT_FALSE(ParseFontFamily(Values("'a' b"), 0, family));

  std::string url;
  // Blanks are trimmed both around the quotes and inside them.
  EXPECT_TRUE(ParseUrlValue(Values("url( ' a.png ' )")[0].get(), url));
  EXPECT_EQ(url, "a.png");
  EXPECT_TRUE(ParseUrlValue(Values("src(\"b\")")[0].get(), url));
  EXPECT_FALSE(ParseUrlValue(Values("url('a' 'b')")[0].get(), url));
  // none is a valid image and yields an empty URL, replacing the earlier one.
  EXPECT_TRUE(ParseImageUrl(Values("none")[0].get(), url));
  EXPECT_EQ(url, "");

  // Halves go to the even neighbour, and values out of range stop at the limits. The lowest limit
  // is written as a subtraction because 2147483648 does not fit an int.
  EXPECT_EQ(RoundToInt32(2.5), 2);
  EXPECT_EQ(RoundToInt32(-1e20), -2147483647 - 1);
  EXPECT_EQ(RoundToInt32(1e20), 2147483647);
}

}  // namespace
}  // namespace orvelle
