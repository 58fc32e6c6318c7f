/*
 * Exercises colour parsing, comparison, hex output and HSL conversion, mostly through tables whose
 * rows pair an input with its expected result. The parser and the name lookup both answer with a
 * bool and write the colour through an out parameter, so the tests look at the return value and
 * the channels separately. The named colours are tested twice: once by feeding the table's own row
 * names back into the lookup, and once against a JSON list of keywords read from the test data
 * directory.
 */
#include "html/css/web_color.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

#include "support/css_test_data.h"

namespace orvelle {
namespace {

void ExpectColor(const TVellumWebColor& c, int r, int g, int b, int a) {
  EXPECT_EQ(c.Red, r);
  EXPECT_EQ(c.Green, g);
  EXPECT_EQ(c.Blue, b);
  EXPECT_EQ(c.Alpha, a);
}

TEST(WebColor, ParseTable) {
  struct Case {
    const char* text;
    bool ok;
    int r, g, b, a;
  };
  // A short form doubles each digit: "#abc" gives 0xAA, 0xBB, 0xCC, or 170, 187, 204. Without
  // alpha digits the colour is opaque; the "d" of "#abcd" gives 0xDD, or 221.
  const Case cases[] = {
      {"#abc", true, 170, 187, 204, 255},
      {"#abcd", true, 170, 187, 204, 221},
      {"#00ff0080", true, 0, 255, 0, 128},
      {"#A0B1C2", true, 160, 177, 194, 255},
      {"add", true, 170, 221, 221, 255},  // hexadecimal without "#"
      {"deadbeef", true, 222, 173, 190, 239},
      {"#abcde", false, 0, 0, 0, 0},
      {"#ggg", false, 0, 0, 0, 0},
      {"#", false, 0, 0, 0, 0},
      {" \n red\t\f", true, 255, 0, 0, 255},
      {"RED", true, 255, 0, 0, 255},
      {"transparent", true, 0, 0, 0, 0},
      {"rebeccapurple", true, 102, 51, 153, 255},
      {"grey", true, 128, 128, 128, 255},
      {"notacolour", false, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0},
      {" \t ", false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A failed parse must leave the out colour as it was.
    TVellumWebColor color = TVellumWebColor::Create(1, 2, 3, 4);
    EXPECT_EQ(ParseWebColor(c.text, color), c.ok);
    if (c.ok) {
      ExpectColor(color, c.r, c.g, c.b, c.a);
      EXPECT_FALSE(color.IsCurrentColor);
    } else {
      ExpectColor(color, 1, 2, 3, 4);
    }
  }
}

TEST(WebColor, CurrentColorAndComparison) {
  TVellumWebColor color;
  ASSERT_TRUE(ParseWebColor(" CurrentColor ", color));
  EXPECT_TRUE(color.IsCurrentColor);
  // The channels hold opaque black as a placeholder, so code that must tell currentColor from real
  // black has to read the flag.
  ExpectColor(color, 0, 0, 0, 255);
  // The flag is not compared.
  EXPECT_TRUE(TVellumWebColor::Equal(color, TVellumWebColor::Black()));
  EXPECT_FALSE(TVellumWebColor::NotEqual(color, TVellumWebColor::Black()));
  EXPECT_TRUE(TVellumWebColor::NotEqual(TVellumWebColor::Transparent(), TVellumWebColor::Black()));
}

TEST(WebColor, ToHex) {
  EXPECT_EQ(TVellumWebColor::Create(255, 0, 0, 255).ToHex(), "FF0000FF");
  // Zero alpha drops the last two digits, while an alpha of 1 still writes "01".
  EXPECT_EQ(TVellumWebColor::Create(255, 0, 0, 0).ToHex(), "FF0000");
  EXPECT_EQ(TVellumWebColor::Create(10, 171, 205, 1).ToHex(), "0AABCD01");
}

TEST(WebColor, HslToRgb) {
  struct Case {
    double h, s, l, r, g, b;
  };
  // Hue is in degrees and wraps both ways: 600 - 360 and -480 + 720 are both 240, blue. Saturation
  // and lightness are percentages, the results run from 0 to 1.
  const Case cases[] = {
      {120, 100, 50, 0, 1, 0}, {-120, 100, 50, 0, 0, 1}, {240, 100, 50, 0, 0, 1},
      {600, 100, 50, 0, 0, 1}, {-480, 100, 50, 0, 0, 1}, {0, 0, 50, 0.5, 0.5, 0.5},
      {0, 100, 25, 0.5, 0, 0}, {360, 100, 50, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "hsl " << c.h << " " << c.s << " " << c.l);
    double r, g, b;
    HslToRgb(c.h, c.s, c.l, r, g, b);
    EXPECT_NEAR(r, c.r, 1e-9);
    EXPECT_NEAR(g, c.g, 1e-9);
    EXPECT_NEAR(b, c.b, 1e-9);
  }
}

TEST(WebColor, NameTableHasEveryRowOnce) {
  ASSERT_EQ(NamedColorRowCount(), 149);
  EXPECT_EQ(NamedColorRowName(0), "transparent");
  for (int row = 0; row < NamedColorRowCount(); ++row) {
    TVellumWebColor color;
    EXPECT_TRUE(ParseColorName(NamedColorRowName(row), color)) << NamedColorRowName(row);
  }
}

// The plain-name cases of the published keyword tests; escaped and commented
// inputs need the tokenizer and run in the syntax conformance runner.
TEST(WebColor, PublishedColorKeywords) {
  const auto path = css_test::CssParsingTestsDir() / "color3_keywords.json";
  CSS_TEST_REQUIRE_FILE(path);
  const auto cases = nlohmann::json::parse(css_test::ReadTextFile(path));
  int checked = 0;
  for (size_t i = 0; i + 1 < cases.size(); i += 2) {
    const std::string input = cases[i].get<std::string>();
    bool plain = !input.empty();
    // The unsigned char matters: std::isalpha is undefined for negative values, which bytes above
    // 127 would be in a signed char.
    for (unsigned char c : input) plain = plain && std::isalpha(c) && c < 128;
    if (!plain) continue;
    SCOPED_TRACE(input);
    TVellumWebColor color = TVellumWebColor::Create(1, 2, 3, 4);
    const auto& expected = cases[i + 1];
    // A null expectation means the keyword must be refused.
    ASSERT_EQ(ParseColorName(input, color), !expected.is_null());
    if (!expected.is_null()) {
      // Alpha is listed as a fraction, so 1 becomes 255.
      const int alpha = static_cast<int>(std::lround(expected[3].get<double>() * 255));
      ExpectColor(color, expected[0].get<int>(), expected[1].get<int>(), expected[2].get<int>(),
                  alpha);
    }
    ++checked;
  }
  // Guards against a filter or data file that leaves almost nothing to check.
  EXPECT_GT(checked, 400);
}

}  // namespace
}  // namespace orvelle
