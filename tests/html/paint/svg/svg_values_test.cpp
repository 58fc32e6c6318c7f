/*
 * Feeds text to the static value parsers of the SVG renderer and compares what comes back, with no
 * drawing and no renderer object. Most tests run a table of cases or a row of single calls, with
 * input that is well formed, borderline or broken. Broken input has to end in a defined result
 * such as 0, an empty list, false or the identity matrix, and oversized numbers have to stay
 * finite. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "html/paint/svg/svg_renderer_base.h"

namespace orvelle {
namespace {

using Svg = TVellumSvgRendererBase;

// The whole text has to be a plain decimal number. A blank at either end, a comma or an unfinished
// exponent gives 0 and not the part read so far: "1e" is 0, not 1. Past the float range the result
// is FLT_MAX with the sign kept.
TEST(SvgValues, ParseNumber) {
  struct Case {
    const char* text;
    float value;
  };
  const Case cases[] = {
      {"10", 10},
      {"-2.5", -2.5f},
      {"+3", 3},
      {".5", 0.5f},
      {"5.", 5},
      {"1e2", 100},
      {"1E-2", 0.01f},
      {"nan", 0},
      {"inf", 0},
      {"-inf", 0},
      {"0x10", 0},
      {"1,5", 0},
      {" 1", 0},
      {"1 ", 0},
      {"", 0},
      {".", 0},
      {"1e", 0},
      {"+-1", 0},
      {"1e39", FLT_MAX},
      {"-1e39", -FLT_MAX},
      {"1e-50", 0},
      {"0.000000000000000000000000000000000000000000000000001", 0},
      {"123456789012345678901234567890123456789012", FLT_MAX},
      {"1e999999999999999999999", FLT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const float v = Svg::ParseNumber(c.text);
    // Needed beside the comparison below: EXPECT_FLOAT_EQ accepts 4 ULPs, and infinity is one step
    // above FLT_MAX, so an overflow would pass there.
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_FLOAT_EQ(v, c.value);
  }
}

// Absolute units convert at 96 to the inch: 2pt is 2 * 96 / 72 = 2.667 and 3pc is 3 * 16 = 48.
// With no reference size, em, rem and % come back as bare factors, so 50% is 0.5. An unknown unit
// makes the whole length 0.
TEST(SvgValues, ParseLength) {
  struct Case {
    const char* text;
    float value;
  };
  const Case cases[] = {
      {"10", 10},
      {"1in", 96},
      {"2pt", 2.6666667f},
      {"3pc", 48},
      {"10mm", 37.795277f},
      {"1cm", 37.795277f},
      {"1.5em", 1.5f},
      {"2rem", 2},
      {"12PX", 0},
      {"12px", 12},
      {"50%", 0.5f},
      {"%", 0},
      {"10q", 0},
      {"auto", 0},
      {" \n7px\t", 7},
      {"", 0},
      {"px", 0},
      {"1e39in", FLT_MAX},
      {"-1e38in", -FLT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FLOAT_EQ(Svg::ParseLength(c.text), c.value);
  }
  // The second argument is what em, rem and % are multiplied by: 150% of 10 is 15. Absolute units
  // ignore it.
  EXPECT_FLOAT_EQ(Svg::ParseLengthRef("2em", 10), 20);
  EXPECT_FLOAT_EQ(Svg::ParseLengthRef("150%", 10), 15);
  EXPECT_FLOAT_EQ(Svg::ParseLengthRef("2rem ", 10), 20);
  EXPECT_FLOAT_EQ(Svg::ParseLengthRef("2EM", 10), 0);  // not a unit: case matters
  EXPECT_FLOAT_EQ(Svg::ParseLengthRef("2px", 10), 2);
  // Starts at 5 to show that a failed parse writes 0 instead of leaving the old value.
  float v = 5;
  EXPECT_FALSE(Svg::TryParseNumber("  ", v));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(Svg::TryParseNumber("a1", v));
  // Unlike ParseNumber, this one skips leading blanks and stops at the unit.
  EXPECT_TRUE(Svg::TryParseNumber(" -2px", v));
  EXPECT_FLOAT_EQ(v, -2);
  EXPECT_TRUE(Svg::TryParseNumber("+x", v));  // starts like a number: true, value 0
  EXPECT_EQ(v, 0);
}

TEST(SvgValues, NumberListsAndDashes) {
  EXPECT_EQ(Svg::ParseNumberList("1,2 3\t-4\n.5"), (TVellumSingleArray{1, 2, 3, -4, 0.5f}));
  EXPECT_EQ(Svg::ParseNumberList("1e2"), (TVellumSingleArray{1, 2}));  // no exponents
  // A sign parted from its digits by a blank does not negate them, so the last entry is 4. "1.2.3"
  // is not split into 1.2 and 0.3 either.
  EXPECT_EQ(Svg::ParseNumberList("1.2.3 x - 4"), (TVellumSingleArray{0, 4}));
  // One negative entry empties the whole dash list. A list of odd length is doubled so that dashes
  // and gaps pair up: 1,2,3 becomes six entries.
  EXPECT_EQ(Svg::ParseDashArray("5 -1"), TVellumSingleArray{});
  EXPECT_EQ(Svg::ParseDashArray("4"), (TVellumSingleArray{4, 4}));
  EXPECT_EQ(Svg::ParseDashArray("1,2,3"), (TVellumSingleArray{1, 2, 3, 1, 2, 3}));
  float x, y, w, h;
  Svg::ParseViewBox(" 1,2  3\t4 5", x, y, w, h);
  EXPECT_EQ((std::vector<float>{x, y, w, h}), (std::vector<float>{1, 2, 3, 4}));
  // The tokens are "0", "0\n10" and "20": the second reads as 0, 20 lands in the width, and the
  // height has no token left and is 0.
  Svg::ParseViewBox("0 0\n10 20", x, y, w, h);  // a line break does not separate
  EXPECT_EQ((std::vector<float>{x, y, w, h}), (std::vector<float>{0, 0, 20, 0}));
}

// Halves go to the even neighbour in both directions: 127.5 gives 128 (80) but 126.5 gives 126
// (7E). A var() resolves to its fallback, nested ones included, and without a fallback there is no
// colour.
TEST(SvgValues, ParseColor) {
  struct Case {
    const char* text;
    const char* hex;  // nullptr: no colour
  };
  const Case cases[] = {
      {"rgb(255 0 0 / 50%)", "FF000080"},
      {"rgba(0,0,0,0.5)", "00000080"},
      {"rgb(100%, 0%, 0%)", "FF0000FF"},
      {"RGB(300, -5, 127.5)", "FF0080FF"},  // clamped; 127.5 rounds to even
      {"rgb(126.5,0,0)", "7E0000FF"},
      {"rgb(1, 2)", nullptr},
      {"var(--c, red)", "FF0000FF"},
      {"var(--a, var(--b, #00f))", "0000FFFF"},
      {"var(--c)", nullptr},
      {"none", nullptr},
      {"  ", nullptr},
      {"#0f0", "00FF00FF"},
      {"Blue", "0000FFFF"},
      {"nonsense", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TVellumWebColor color;
    const bool ok = Svg::ParseColor(c.text, color);
    EXPECT_EQ(ok, c.hex != nullptr);
    // Compares only when both sides have a colour. A null hex must not reach the string
    // comparison, and a mismatch is already reported above.
    if (ok && c.hex) {
      EXPECT_EQ(color.ToHex(), c.hex);
    }
  }
}

// Quotes are stripped on either side of the "#", and a fallback colour after the closing bracket
// is dropped. Text without a "#" gives an empty id.
TEST(SvgValues, ExtractUrlId) {
  EXPECT_EQ(Svg::ExtractUrlId("url(#a)"), "a");
  EXPECT_EQ(Svg::ExtractUrlId("#a"), "a");
  EXPECT_EQ(Svg::ExtractUrlId("url( #grad ) red"), "grad");
  EXPECT_EQ(Svg::ExtractUrlId("url('#q')"), "q");
  EXPECT_EQ(Svg::ExtractUrlId("url(\"#q\") blue"), "q");
  EXPECT_EQ(Svg::ExtractUrlId("url(#'q')"), "q");
  EXPECT_EQ(Svg::ExtractUrlId("red"), "");
}

// V has to hold six values in the order A to F, as they are read through a bare pointer. The
// tolerance leaves room for the rounding of sines and tangents.
void ExpectMatrix(const TVellumSvgMatrix& m, std::initializer_list<float> v) {
  const float* want = v.begin();
  const float got[6] = {m.A, m.B, m.C, m.D, m.E, m.F};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << "component " << i;
}

TEST(SvgValues, ParseTransform) {
  ExpectMatrix(Svg::ParseTransform("translate(10)"), {1, 0, 0, 1, 10, 0});
  ExpectMatrix(Svg::ParseTransform("scale(2)"), {2, 0, 0, 2, 0, 0});
  // Missing arguments are not treated alike: an empty scale collapses everything to zero, while a
  // matrix with fewer than six numbers is ignored. Numbers after the sixth are dropped.
  ExpectMatrix(Svg::ParseTransform("scale()"), {0, 0, 0, 0, 0, 0});
  ExpectMatrix(Svg::ParseTransform("matrix(1 2 3 4)"), {1, 0, 0, 1, 0, 0});
  ExpectMatrix(Svg::ParseTransform("matrix(1,2,3,4,5,6,7)"), {1, 2, 3, 4, 5, 6});
  ExpectMatrix(Svg::ParseTransform("skewX(45)"), {1, 0, 1, 1, 0, 0});
  ExpectMatrix(Svg::ParseTransform("skewY(45)"), {1, 1, 0, 1, 0, 0});
  ExpectMatrix(Svg::ParseTransform("translate(1e1,-2E+1)"), {1, 0, 0, 1, 10, -20});
  ExpectMatrix(Svg::ParseTransform("bogus(1) translate(5 5) none"), {1, 0, 0, 1, 5, 5});
  // rotate(90, 50, 50) turns about (50, 50): (100, 50) goes to (50, 100).
  float x, y;
  Svg::ParseTransform("rotate(90, 50, 50)").Map(100, 50, x, y);
  EXPECT_NEAR(x, 50, 1e-4);
  EXPECT_NEAR(y, 100, 1e-4);
  // The list applies right to left.
  Svg::ParseTransform("translate(10, 20) scale(2)").Map(1, 1, x, y);
  // (1, 1) is scaled to (2, 2) and then moved; the other order would give (22, 42).
  EXPECT_FLOAT_EQ(x, 12);
  EXPECT_FLOAT_EQ(y, 22);
  // Huge factors saturate instead of becoming infinite or NaN.
  const TVellumSvgMatrix m =
      Svg::ParseTransform("scale(3e38) scale(3e38) skewX(90) translate(1e38)");
  for (float c : {m.A, m.B, m.C, m.D, m.E, m.F}) EXPECT_TRUE(std::isfinite(c));
  EXPECT_TRUE(Svg::ParseTransform("").IsIdentity());
  // A turn this small, with a sine of about 1.7e-7, counts as no transform.
  EXPECT_TRUE(Svg::ParseTransform("rotate(0.00001)").IsIdentity());
}

TEST(SvgValues, FontShorthandAndFamily) {
  TVellumSvgState s;
  Svg::ParseFontShorthand("bold 12px/1.5 Arial, sans-serif", s);
  EXPECT_EQ(s.FontWeight, 700);
  EXPECT_FLOAT_EQ(s.FontSize, 12);
  EXPECT_EQ(s.FontFamily, "Arial");
  // A fresh state, so that nothing set by the shorthand before can satisfy the checks below.
  s = TVellumSvgState();
  Svg::ParseFontShorthand("italic 600 2em 'Times New Roman'", s);
  EXPECT_TRUE(s.Italic);
  EXPECT_EQ(s.FontWeight, 600);
  EXPECT_FLOAT_EQ(s.FontSize, 32);
  EXPECT_EQ(s.FontFamily, "Times New Roman");
  s = TVellumSvgState();
  Svg::ParseFontShorthand("italic normal x-large", s);  // no size: family unchanged
  EXPECT_FALSE(s.Italic);
  EXPECT_EQ(s.FontFamily, "sans-serif");
  EXPECT_EQ(Svg::ParseFontFamily("\"DejaVu Sans\", serif"), "DejaVu Sans");
  EXPECT_EQ(Svg::ParseFontFamily("  Mono  "), "Mono");
}

// The last declaration of a name wins, even an empty one. Names match without regard to case or
// blanks, and the value runs from the first colon, so later colons stay in it.
TEST(SvgValues, StyleValue) {
  EXPECT_EQ(Svg::GetStyleValue("fill: red; FILL : blue ;stroke:x", "fill"), "blue");
  EXPECT_EQ(Svg::GetStyleValue("fill:red;fill:", "fill"), "");
  EXPECT_EQ(Svg::GetStyleValue("a:b:c", "a"), "b:c");
  EXPECT_EQ(Svg::GetStyleValue("", "a"), "");
}

}  // namespace
}  // namespace orvelle
