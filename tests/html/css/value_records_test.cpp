/*
 * Checks the small value records used for layout and painting, such as boxes, margins, containing
 * blocks, baselines, corner radii and borders, and the sniffers that recognise binary content and
 * SVG text. The tests fill a record by hand, apply an operation and compare its fields, often
 * reusing the record so that later steps start from earlier results. Many inputs sit on an edge:
 * halves, touching boxes, NaN, negative sizes and the last byte that is examined.
 */
#include "html/css/value_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "html/base/content_sniffers.h"

namespace orvelle {
namespace {

// Ordered comparisons with NaN are false and NaN is not equal to itself, so the cases that use it
// depend on how a condition is phrased.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(Position, RoundSnapsEdgesHalvesToEven) {
  TVellumPosition p;
  // Round snaps the edges, and the size is what lies between them, so boxes that share an edge
  // still share it afterwards. A height of 1 can shrink to 0 that way.
  p.Init(0.5f, 1.5f, 1.0f, 1.0f);
  p.Round();
  // X 0.5 -> 0, right edge 1.5 -> 2, Y 1.5 -> 2, bottom edge 2.5 -> 2.
  EXPECT_EQ(p.X, 0);
  EXPECT_EQ(p.Y, 2);
  EXPECT_EQ(p.Width, 2);
  EXPECT_EQ(p.Height, 0);
  p.Init(-0.5f, 2.5f, 3.0f, 0.2f);
  p.Round();
  EXPECT_EQ(p.X, 0);      // -0.5 -> -0
  EXPECT_EQ(p.Width, 2);  // right edge 2.5 -> 2
  EXPECT_EQ(p.Y, 2);
  EXPECT_EQ(p.Height, 1);  // bottom 2.7 -> 3
}

TEST(Position, IntersectsAndPointInside) {
  TVellumPosition a, b;
  a.Init(0, 0, 10, 10);
  b.Init(10, 0, 5, 5);
  EXPECT_TRUE(a.Intersects(b));  // touching edges
  b.Init(10.5f, 0, 5, 5);
  EXPECT_FALSE(a.Intersects(b));
  // NaN gives no intersection, whether it is in the argument's width or in the receiver's
  // position.
  b.Init(2, 2, kNaN, 1);
  EXPECT_FALSE(a.Intersects(b));
  b.Init(kNaN, 2, 1, 1);
  EXPECT_FALSE(b.Intersects(a));

  EXPECT_TRUE(a.IsPointInside(0, 0));
  EXPECT_TRUE(a.IsPointInside(9.99f, 9.99f));
  // The right and bottom edges are outside, unlike in Intersects, so a point on the border of two
  // adjacent boxes belongs to one of them only.
  EXPECT_FALSE(a.IsPointInside(10, 5));
  EXPECT_FALSE(a.IsPointInside(5, 10));
  EXPECT_FALSE(a.IsPointInside(-0.01f, 5));
}

TEST(Position, MarginsAddAndSubtract) {
  TVellumPosition p;
  p.Init(10, 20, 100, 50);
  // The order is left, right, top, bottom, so the width is 1 + 2 and the height 3 + 4. Adding them
  // moves X from 10 to 9 and Y from 20 to 17 while the box grows by 3 and 7.
  const TVellumMargins m{1, 2, 3, 4};
  EXPECT_EQ(m.Width(), 3);
  EXPECT_EQ(m.Height(), 7);
  p.AddMargins(m);
  EXPECT_EQ(p.X, 9);
  EXPECT_EQ(p.Y, 17);
  EXPECT_EQ(p.Width, 103);
  EXPECT_EQ(p.Height, 57);
  p.SubtractMargins(m);
  // Subtracting the same margins restores the box: 10 + 100 and 20 + 50.
  EXPECT_EQ(p.Right(), 110);
  EXPECT_EQ(p.Bottom(), 70);
}

TEST(ContainingBlock, NewWidthKeepsTheDifference) {
  TVellumContainingBlockContext c;
  c.Init();
  EXPECT_EQ(c.Width.ValueType, TVellumValueType::cbAuto);
  EXPECT_EQ(c.MaxHeight.ValueType, TVellumValueType::cbNone);
  c.Width = TVellumTypedValue::Make(500, TVellumValueType::cbAbsolute);
  c.RenderWidth = TVellumTypedValue::Make(480, TVellumValueType::cbAbsolute);
  // The render width was 20 less than the width, and that gap carries over: 300 - 20 = 280.
  const auto n = c.NewWidth(300, {TVellumSizeModeFlag::smWidthImposed});
  EXPECT_EQ(n.Width.Value, 300);
  EXPECT_EQ(n.RenderWidth.Value, 280);
  EXPECT_EQ(n.SizeMode.bits(), 1u);
  // The flags are the mode's bits 1, 2 and 4.
  const auto h = c.NewWidthHeight(
      300, 90, {TVellumSizeModeFlag::smWidthImposed, TVellumSizeModeFlag::smHeightImposed});
  EXPECT_EQ(h.SizeMode.bits(), 3u);
  EXPECT_EQ(TVellumSizeModeFlags{TVellumSizeModeFlag::smMeasureContent}.bits(), 4u);
  EXPECT_EQ(h.Height.Value, 90);
  EXPECT_EQ(h.Height.ValueType, TVellumValueType::cbAuto);  // the type is kept
  EXPECT_EQ(h.RenderWidth.Value, 280);
}

TEST(SmallValues, CachedBaselineDefault) {
  TVellumCachedValue cache;
  cache.Init();
  cache.SetValue(12.5f, 3.25f);
  EXPECT_TRUE(cache.IsValid);
  // Only the flag is cleared. Key and value stay readable, so IsValid has to be checked before
  // they are used.
  cache.Invalidate();
  EXPECT_FALSE(cache.IsValid);
  EXPECT_EQ(cache.Key, 12.5f);  // float keys: 12.5 and 12 are different
  EXPECT_EQ(cache.Value, 3.25f);

  TVellumBaseline base;
  base.SetValue(10, TVellumBaseline::Anchor::kTop);
  EXPECT_EQ(base.OffsetFromTop(50), 10);
  base.Adjust(4, 6);
  EXPECT_EQ(base.Value, -4);
  base.SetValue(10, TVellumBaseline::Anchor::kBottom);
  // A bottom anchor measures upwards, so 10 in a box 50 high is 40 from the top.
  EXPECT_EQ(base.OffsetFromTop(50), 40);
  base.Adjust(4, 6);
  EXPECT_EQ(base.Value, 6);

  TVellumDefValue d;
  d.InitDefault(5);
  EXPECT_TRUE(d.IsDefault());
  d.SetValue(6);
  EXPECT_FALSE(d.IsDefault());
  EXPECT_EQ(d.Value(), 6);

  TVellumFontMetrics fm;
  fm.Ascent = 20;
  fm.Descent = 4;
  fm.CalcShifts();
  EXPECT_FLOAT_EQ(fm.SubShift, 5);
  EXPECT_FLOAT_EQ(fm.SuperShift, 7);
  EXPECT_EQ(fm.BaseLine(), 4);
}

TEST(BorderRadii, FitToBox) {
  TVellumBorderRadii r;
  r.TopLeftX = 80;
  r.TopLeftY = 30;
  r.BottomRightX = 10;
  r.BottomRightY = 10;
  // A corner may take up half the box, here 50 by 20. The factors are 50/80 = 0.625 and 20/30 =
  // 0.667, and the smaller one scales both radii, which keeps the shape of the curve: 30 * 0.625 =
  // 18.75.
  r.FitToBox(100, 40);
  EXPECT_FLOAT_EQ(r.TopLeftX, 50);
  EXPECT_FLOAT_EQ(r.TopLeftY, 18.75f);
  EXPECT_EQ(r.BottomRightX, 10);  // the other corners are not touched
  EXPECT_EQ(r.BottomRightY, 10);

  struct Case {
    const char* name;
    float rx, ry, w, h, ex, ey;
  };
  // A NaN or negative radius becomes 0 while the other axis keeps its value. A box side that is
  // NaN or negative brings a radius down to 0, and a zero radius stays 0 without a division
  // spoiling it.
  const Case cases[] = {
      {"zero radius, negative box", 0, 0, -10, -10, 0, 0},
      {"x only, negative box", 5, 0, -10, 20, 0, 0},
      {"y only fits", 0, 8, 10, 20, 0, 8},
      {"NaN radius", kNaN, 4, 100, 100, 0, 4},
      {"NaN box", 4, 4, kNaN, 100, 0, 0},
      {"negative radius", -3, 4, 100, 100, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVellumBorderRadii k;
    k.TopRightX = c.rx;
    k.TopRightY = c.ry;
    k.FitToBox(c.w, c.h);
    EXPECT_EQ(k.TopRightX, c.ex);
    EXPECT_EQ(k.TopRightY, c.ey);
  }
}

TEST(BorderRadii, SubtractAndCalc) {
  TVellumBorderRadii r;
  r.TopLeftX = r.TopLeftY = 10;
  r.BottomRightX = 1;
  EXPECT_TRUE(r.IsNonZero());
  // Each corner loses the borders it touches: the top left loses 3 and 4, and the bottom right X
  // loses 5 from 1, which would be -4.
  r.SubtractBorders(TVellumMargins{3, 5, 4, 2});
  EXPECT_EQ(r.TopLeftX, 7);
  EXPECT_EQ(r.TopLeftY, 6);
  EXPECT_EQ(r.BottomRightX, 0);  // clamped
  r.Clear();
  EXPECT_FALSE(r.IsNonZero());

  using U = TVellumCssUnits;
  // The entries are x and y pairs, one pair for each corner. Percentages of x refer to the width
  // and those of y to the height, so 50% gives 100 and 50.
  const TVellumCssLength radii[8] = {TVellumCssLength::Make(50, U::cssUnitsPercentage),
                                     TVellumCssLength::Make(50, U::cssUnitsPercentage),
                                     TVellumCssLength::Make(4, U::cssUnitsPx),
                                     TVellumCssLength::Make(4, U::cssUnitsPx),
                                     {},
                                     {},
                                     {},
                                     {}};
  const auto c = CalcBorderRadii(radii, 200, 100);
  EXPECT_EQ(c.TopLeftX, 100);
  EXPECT_EQ(c.TopLeftY, 50);
  EXPECT_EQ(c.TopRightX, 4);
}

TEST(Borders, ShadeInsetOutset) {
  TVellumBorders b;
  for (TVellumBorder* side : {&b.Left, &b.Top, &b.Right, &b.Bottom}) {
    side->Width = 1;
    side->Style = TVellumCssBorderStyle::Inset;
    side->Color = TVellumWebColor::Create(200, 100, 0, 77);
  }
  // Set on one side so that the check below shows the flag being cleared; the shaded colour is now
  // a fixed one.
  b.Right.Color.IsCurrentColor = true;
  b.ShadeInsetOutset();
  const auto expect = [](const TVellumBorder& s, int r, int g, int bl) {
    EXPECT_EQ(s.Style, TVellumCssBorderStyle::Solid);
    EXPECT_EQ(s.Color.Red, r);
    EXPECT_EQ(s.Color.Green, g);
    EXPECT_EQ(s.Color.Blue, bl);
    EXPECT_EQ(s.Color.Alpha, 77);
    EXPECT_FALSE(s.Color.IsCurrentColor);
  };
  // Inset darkens top and left to half, and moves bottom and right halfway to 255, rounded down:
  // (200 + 255) / 2 = 227. Alpha is kept.
  expect(b.Top, 100, 50, 0);
  expect(b.Left, 100, 50, 0);
  expect(b.Bottom, 227, 177, 127);
  expect(b.Right, 227, 177, 127);

  TVellumBorders o;
  o.Top.Style = TVellumCssBorderStyle::Outset;
  o.Top.Color = TVellumWebColor::Create(255, 255, 255);
  o.Bottom.Style = TVellumCssBorderStyle::Outset;
  o.Bottom.Color = TVellumWebColor::Create(255, 255, 255);
  o.Left.Style = TVellumCssBorderStyle::Double;  // untouched
  o.ShadeInsetOutset();
  // Outset swaps the two: the top gets the light shade and the bottom the dark one, 255 / 2 = 127.
  EXPECT_EQ(o.Top.Color.Red, 255);  // lightened, never above 255
  EXPECT_EQ(o.Bottom.Color.Red, 127);
  EXPECT_EQ(o.Left.Style, TVellumCssBorderStyle::Double);
}

TEST(Borders, FromCssAndHasWidth) {
  TVellumCssBorders css;
  EXPECT_FALSE(css.HasWidth());
  css.Top.Width = TVellumCssLength::Make(2, TVellumCssUnits::cssUnitsPx);
  css.Top.Style = TVellumCssBorderStyle::Solid;
  css.Left.Width = TVellumCssLength::Predefined(1);  // a keyword reads 0
  EXPECT_TRUE(css.HasWidth());
  const auto b = TVellumBorders::FromCss(css);
  EXPECT_EQ(b.Top.Width, 2);
  EXPECT_EQ(b.Left.Width, 0);
  EXPECT_EQ(b.Top.Style, TVellumCssBorderStyle::Solid);
  EXPECT_TRUE(b.HasWidth());
  TVellumBorders n;
  EXPECT_FALSE(n.HasWidth());
  // NaN counts as a width, as a test for "not 0" would have it; a test for "above 0" would say no.
  n.Bottom.Width = kNaN;
  EXPECT_TRUE(n.HasWidth());
}

TEST(Sniffers, BinaryContent) {
  EXPECT_FALSE(IsBinaryContent(""));
  // Blank control characters and bytes above 127, here a UTF-8 letter, count as text.
  EXPECT_FALSE(IsBinaryContent("text\t\n\v\f\r \xC3\xA4"));
  std::string text(5000, 'a');
  text[4999] = '\0';
  EXPECT_FALSE(IsBinaryContent(text));  // past the first 4096 bytes
  // Index 4095 is the last byte examined, so the escape character there is found.
  text[4095] = 27;
  EXPECT_TRUE(IsBinaryContent(text));
  EXPECT_TRUE(IsBinaryContent(std::string("a\x08", 2)));
  // Built by count, because a "\0" literal passed as a C string would be empty.
  EXPECT_TRUE(IsBinaryContent(std::string(1, '\0')));
}

TEST(Sniffers, SvgText) {
  struct Case {
    const char* name;
    const char* text;
    bool svg;
  };
  // Blanks, the XML prolog, closed comments and the doctype are skipped, and the first thing after
  // them must be the svg tag, in either case. "<sv" is too short to hold it.
  const Case cases[] = {
      {"prolog", "<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE svg PUBLIC \"x\">\n<SVG>", true},
      {"html first", "<html><svg></svg></html>", false},
      {"leading blanks", " \r\n\t<svg", true},
      {"just the tag", "<svg", true},
      {"three bytes", "<sv", false},
      {"unterminated comment", "<!-- <svg>", false},
      {"text first", "hello <svg>", false},
      {"lone <", "    <", false},
      {"blanks only", "       ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsSvgText(c.text), c.svg);
  }
  EXPECT_EQ(EVellumBinaryContent().Message(), "Binary content");
}

}  // namespace
}  // namespace orvelle
