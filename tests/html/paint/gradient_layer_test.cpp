/*
 * Checks how parsed CSS gradients turn into paintable layers: colour points along a line from 0 to
 * 1, plus the geometry of linear, radial and conic gradients. CSS text goes through ParseCssTokens
 * and ParseGradient into a TVellumGradient, the builder for its kind makes a layer from that and a
 * box, and the tests read the layer's fields. The first suite compares them with worked values;
 * GradientLayerHostile feeds long stop lists, tiny repeat periods, NaN, infinity and empty boxes
 * and expects bounded, finite results. The tests share pure helpers and constants but no state, so
 * their order does not matter.
 */
#include "html/css/gradient_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "html/css/css_parser.h"
#include "html/css/string_id.h"
#include "html/support/plain_colors.h"

namespace orvelle {
namespace {

using html_test::kRed;
constexpr TVellumWebColor kGreen = TVellumWebColor::Create(0, 128, 0);
using html_test::kBlue;
// Differs from kGreen (0, 128, 0), so a stop that took the current colour cannot be mistaken for a
// stop written as green.
constexpr TVellumWebColor kLime = TVellumWebColor::Create(0, 255, 0);

// The text must normalise to exactly one component, the gradient function with its arguments
// inside. On failure the expectation prints the text and g is returned as far as it was filled, so
// the calling test runs on.
TVellumGradient Gradient(std::string_view css) {
  const auto tokens = ParseCssTokens(css, kNormalizeComponents + kNormalizeRemoveWhitespace);
  TVellumGradient g;
  EXPECT_TRUE(tokens.size() == 1 && ParseGradient(tokens[0].get(), g)) << css;
  return g;
}

TVellumPosition Box(float x, float y, float w, float h) {
  TVellumPosition p;
  p.Init(x, y, w, h);
  return p;
}

// The points of any kind of gradient over Box, lime as the current colour.
std::vector<TVellumColorPoint> Points(std::string_view css,
                                      TVellumPosition box = Box(0, 0, 100, 100)) {
  const TVellumGradient g = Gradient(css);
  std::unique_ptr<TVellumGradientBase> layer;
  // A builder returns null for a gradient of another kind, so the kind picks the builder. If no
  // layer results, the failure is recorded and an empty list comes back, which a caller's size
  // check reports instead of a null pointer being read.
  if (g.IsLinear()) layer = MakeLinearLayer(g, box, kLime);
  if (g.IsRadial()) layer = MakeRadialLayer(g, box, kLime);
  if (g.IsConic()) layer = MakeConicLayer(g, box, kLime);
  EXPECT_TRUE(layer) << css;
  return layer ? layer->ColorPoints : std::vector<TVellumColorPoint>{};
}

struct P {
  float offset;
  TVellumWebColor color;
};

bool SameColor(const TVellumWebColor& a, const TVellumWebColor& b) {
  return TVellumWebColor::Equal(a, b);
}

// Keeps red, green and blue and clears just the alpha. This is what a transparent stop is expected
// to become beside a coloured one: it fades through the neighbour's colour, not through the black
// of CSS transparent.
TVellumWebColor Faded(TVellumWebColor c) {
  c.Alpha = 0;
  return c;
}

struct PointsCase {
  const char* css;
  std::vector<P> expected;
};

TEST(GradientLayer, ColorPointsTable) {
  // The default line runs down the 100 px box, so 10px gives 0.1, while a conic 90deg is 90 / 360
  // = 0.25. A first stop after 0 or a last stop before 1 is repeated at that end, and unplaced
  // stops share the gap evenly: green between 50% and 100% lands at 0.75. A transparent stop
  // between two colours splits into two points at one offset, one per neighbour. Repeating red
  // 50%, blue 75% has the period 0.25 and is copied back to 0 as well as on to 1, giving four
  // periods of two points.
  const PointsCase cases[] = {
      {"linear-gradient(red, blue)", {{0, kRed}, {1, kBlue}}},
      {"linear-gradient(red, green, blue)", {{0, kRed}, {0.5f, kGreen}, {1, kBlue}}},
      {"linear-gradient(red 50%, green, blue 100%)",
       {{0, kRed}, {0.5f, kRed}, {0.75f, kGreen}, {1, kBlue}}},
      {"linear-gradient(red, green, blue, red, green)",
       {{0, kRed}, {0.25f, kGreen}, {0.5f, kBlue}, {0.75f, kRed}, {1, kGreen}}},
      {"linear-gradient(red 10px, blue 50px)",  // 100 px line
       {{0, kRed}, {0.1f, kRed}, {0.5f, kBlue}, {1, kBlue}}},
      {"linear-gradient(red, transparent, blue)",
       {{0, kRed}, {0.5f, Faded(kRed)}, {0.5f, Faded(kBlue)}, {1, kBlue}}},
      {"linear-gradient(transparent, blue)", {{0, Faded(kBlue)}, {1, kBlue}}},
      {"linear-gradient(red, transparent)", {{0, kRed}, {1, Faded(kRed)}}},
      {"linear-gradient(currentcolor, blue)", {{0, kLime}, {1, kBlue}}},
      {"linear-gradient(blue 80%, red 20%)",  // out of order stays out of order
       {{0, kBlue}, {0.8f, kBlue}, {0.2f, kRed}, {1, kRed}}},
      {"repeating-linear-gradient(red 0%, blue 25%)",
       {{0, kRed},
        {0.25f, kBlue},
        {0.25f, kRed},
        {0.5f, kBlue},
        {0.5f, kRed},
        {0.75f, kBlue},
        {0.75f, kRed},
        {1, kBlue}}},
      {"repeating-linear-gradient(red 50%, blue 75%)",
       {{0, kRed},
        {0.25f, kBlue},
        {0.25f, kRed},
        {0.5f, kBlue},
        {0.5f, kRed},
        {0.75f, kBlue},
        {0.75f, kRed},
        {1, kBlue}}},
      {"repeating-linear-gradient(red, blue)", {{0, kRed}, {1, kBlue}}},
      {"conic-gradient(red 90deg, blue 180deg)",
       {{0, kRed}, {0.25f, kRed}, {0.5f, kBlue}, {1, kBlue}}},
      {"conic-gradient(red 25%, blue)", {{0, kRed}, {0.25f, kRed}, {1, kBlue}}},
      {"radial-gradient(circle 40px, red 10px, blue)",  // offsets along the 40 px radius
       {{0, kRed}, {0.25f, kRed}, {1, kBlue}}},
  };
  for (const PointsCase& c : cases) {
    SCOPED_TRACE(c.css);
    const auto points = Points(c.css);
    // Must be fatal: the loop below indexes the expected list by the actual count, so a longer
    // result would read past its end.
    ASSERT_EQ(points.size(), c.expected.size());
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_NEAR(points[i].Offset, c.expected[i].offset, 1e-6) << "point " << i;
      EXPECT_TRUE(SameColor(points[i].Color, c.expected[i].color)) << "point " << i;
    }
  }
}

TEST(GradientLayer, HintsAndFunctions) {
  // A hint makes no point of its own. It is stored on the colour point before it, so three list
  // entries give two points and the 30% sits on red.
  const auto hinted = Points("linear-gradient(red, 30%, blue)");
  ASSERT_EQ(hinted.size(), 2u);
  EXPECT_TRUE(hinted[0].HasHint);
  EXPECT_FLOAT_EQ(hinted[0].Hint, 0.3f);
  EXPECT_FALSE(hinted[1].HasHint);

  TVellumLinearGradientLayer layer;
  const TVellumGradient g = Gradient("linear-gradient(red, blue)");
  // The resolver returns false when it has nothing to build from: a property name that is not a
  // gradient function, an empty stop list, or, further down, a list with a hint but no colour.
  EXPECT_FALSE(ResolveColorPoints(layer, vsid_background_color, g.ColorStops, kLime, 100));
  EXPECT_FALSE(ResolveColorPoints(layer, vsid_linear_gradient, {}, kLime, 100));
  const TVellumGradient only_hint = [] {
    TVellumGradient h;
    h.ColorStops.push_back(TVellumGradientColorStop::MakeHint(
        TVellumCssLength::Make(50, TVellumCssUnits::cssUnitsPercentage)));
    return h;
  }();
  EXPECT_FALSE(ResolveColorPoints(layer, vsid_linear_gradient, only_hint.ColorStops, kLime, 100));

  // Builders answer only for their own kind.
  EXPECT_FALSE(MakeRadialLayer(g, Box(0, 0, 10, 10), kLime));
  EXPECT_FALSE(MakeConicLayer(g, Box(0, 0, 10, 10), kLime));
  EXPECT_FALSE(MakeLinearLayer(Gradient("radial-gradient(red, blue)"), Box(0, 0, 10, 10), kLime));
}

TEST(GradientLayer, LengthToOffset) {
  using U = TVellumCssUnits;
  // A percentage does not depend on the line, so it gives 0.25 even when the length is 0.
  EXPECT_FLOAT_EQ(LengthToOffset(TVellumCssLength::Make(25, U::cssUnitsPercentage), 0), 0.25f);
  // Pixels are divided by the line length: 25 / 200 = 0.125.
  EXPECT_FLOAT_EQ(LengthToOffset(TVellumCssLength::Make(25, U::cssUnitsPx), 200), 0.125f);
  // On a line of length 0 the division is skipped and the pixel count comes back as it is.
  EXPECT_FLOAT_EQ(LengthToOffset(TVellumCssLength::Make(25, U::cssUnitsPx), 0), 25);
  // On a 100 px line a pixel and a percent weigh the same, so the two parts add up to 30 of 100.
  // On a line of length 0 a calc value gives 0, unlike the plain pixel value above.
  EXPECT_FLOAT_EQ(LengthToOffset(TVellumCssLength::FromCalc(20, 10), 100), 0.3f);
  EXPECT_FLOAT_EQ(LengthToOffset(TVellumCssLength::FromCalc(20, 10), 0), 0);
}

// One expected gradient line: the angle is in degrees, clockwise from straight up, and y grows
// downwards, so angle 0 starts at the bottom and ends at the top.
struct LineCase {
  float angle;
  TVellumPoint start, end;
};

TEST(GradientLayer, GradientLine) {
  // Right angles are exact; 200 x 100 box.
  const LineCase exact[] = {
      {0, {0, 100}, {0, 0}},   {90, {0, 0}, {200, 0}},  {180, {0, 0}, {0, 100}},
      {270, {200, 0}, {0, 0}}, {-90, {200, 0}, {0, 0}}, {450, {0, 0}, {200, 0}},
  };
  // The quarter turns run along the edge x = 0 or y = 0 instead of through the centre, which
  // paints the same because the colour is constant across the line. Comparing with EXPECT_EQ
  // leaves no room for the small remainders of sine and cosine. The angles -90 and 450 must match
  // 270 and 90, so whole turns do not count.
  for (const LineCase& c : exact) {
    SCOPED_TRACE(c.angle);
    TVellumPoint s, e;
    GradientLine(200, 100, c.angle, s, e);
    EXPECT_EQ(s.X, c.start.X);
    EXPECT_EQ(s.Y, c.start.Y);
    EXPECT_EQ(e.X, c.end.X);
    EXPECT_EQ(e.Y, c.end.Y);
  }

  // 45 degrees in a square runs corner to corner.
  TVellumPoint s, e;
  GradientLine(100, 100, 45, s, e);
  EXPECT_NEAR(s.X, 0, 1e-4);
  EXPECT_NEAR(s.Y, 100, 1e-4);
  EXPECT_NEAR(e.X, 100, 1e-4);
  EXPECT_NEAR(e.Y, 0, 1e-4);

  // Any angle: |W sin a| + |H cos a| long, through the centre.
  for (float a : {30.0f, 135.0f, 200.0f, 333.0f}) {
    SCOPED_TRACE(a);
    GradientLine(200, 100, a, s, e);
    const double rad = a * std::acos(-1.0) / 180;
    // At 30 degrees the length is 200 * 0.5 + 100 * 0.866 = 186.6. The reference is computed in
    // double, and the tolerance covers the float end points.
    EXPECT_NEAR(std::hypot(e.X - s.X, e.Y - s.Y),
                std::fabs(200 * std::sin(rad)) + std::fabs(100 * std::cos(rad)), 1e-3);
    EXPECT_NEAR((s.X + e.X) / 2, 100, 1e-3);
    EXPECT_NEAR((s.Y + e.Y) / 2, 50, 1e-3);
  }
}

// Gets the CSS angle back from the end points. Passing x first and negated y second makes atan2
// measure clockwise from straight up: a line to the right gives 90, one to the top 0. The result
// lies between -180 and 180, so lines that point left have negative angles.
double LayerAngle(const TVellumLinearGradientLayer& l) {
  return std::atan2(double{l.EndX} - l.StartX, -(double{l.EndY} - l.StartY)) * 180 /
         std::acos(-1.0);
}

TEST(GradientLayer, LinearBuilderDirections) {
  const TVellumPosition box = Box(10, 20, 200, 100);
  const auto right = MakeLinearLayer(Gradient("linear-gradient(to right, red, blue)"), box, kLime);
  ASSERT_TRUE(right);
  // The box spans x from 10 to 210. Both ends keep y = 20 because a quarter-turn line runs along
  // the top edge, offset by the box's position.
  EXPECT_EQ(right->StartX, 10);
  EXPECT_EQ(right->StartY, 20);
  EXPECT_EQ(right->EndX, 210);
  EXPECT_EQ(right->EndY, 20);

  const auto plain = MakeLinearLayer(Gradient("linear-gradient(red, blue)"), box, kLime);
  // Without a direction the line runs from top to bottom, here from 20 to 20 + 100.
  EXPECT_EQ(plain->StartY, 20);
  EXPECT_EQ(plain->EndY, 120);

  struct Corner {
    const char* css;
    double angle;
  };
  // A corner keyword does not aim along the diagonal, which would be 63.435 degrees in this box.
  // The line stands at a right angle to the other diagonal, so the 50% colour passes through the
  // two neighbouring corners, and 90 - 63.435 = 26.565. The other three corners mirror this angle,
  // and the order of the two keywords makes no difference.
  const double corner = 90 - std::atan2(200.0, 100.0) * 180 / std::acos(-1.0);  // 26.565
  const Corner corners[] = {
      {"linear-gradient(to top right, red, blue)", corner},
      {"linear-gradient(to bottom right, red, blue)", 180 - corner},
      {"linear-gradient(to bottom left, red, blue)", -(180 - corner)},
      {"linear-gradient(to left top, red, blue)", -corner},
  };
  for (const Corner& c : corners) {
    SCOPED_TRACE(c.css);
    const auto l = MakeLinearLayer(Gradient(c.css), box, kLime);
    ASSERT_TRUE(l);
    EXPECT_NEAR(LayerAngle(*l), c.angle, 1e-3);
  }
  EXPECT_NEAR(corner, 26.565, 1e-3);

  // The perpendicular at the end of "to top right" passes through the top
  // right corner: the corner's projection on the line is the end point.
  const auto tr = MakeLinearLayer(Gradient("linear-gradient(to top right, red, blue)"), box, kLime);
  const double dx = tr->EndX - tr->StartX, dy = tr->EndY - tr->StartY;
  // The quotient is the corner's position along the line as a fraction. The line runs from (70,
  // 150) to (150, -10), so for the corner (210, 20) it is (140 * 80 + 130 * 160) / (80 * 80 + 160
  // * 160) = 32000 / 32000 = 1.
  EXPECT_NEAR(((210 - tr->StartX) * dx + (20 - tr->StartY) * dy) / (dx * dx + dy * dy), 1, 1e-5);
}

// Expected centre and radii in pixels; for a circle both radii are equal.
struct RadialCase {
  const char* css;
  float cx, cy, rx, ry;
};

TEST(GradientLayer, RadialSizesAndCentres) {
  // 200 x 100 box at the origin; the centre is (100, 50) unless placed.
  const double corner = std::hypot(100.0, 50.0);
  // Without a size keyword the farthest corner counts. An ellipse through a corner keeps the
  // proportions of the matching side ellipse, so its radii are the side distances times the square
  // root of 2: at (20, 30) the closest sides 20 and 30 give 28.28 and 42.43, the farthest 180 and
  // 70 give 254.56 and 98.99. Percentage radii refer to width and height in turn. A centre on an
  // edge may give a radius of 0, and the closest-corner ellipse at left center then loses both
  // radii.
  const RadialCase cases[] = {
      {"radial-gradient(circle closest-side, red, blue)", 100, 50, 50, 50},
      {"radial-gradient(circle farthest-side, red, blue)", 100, 50, 100, 100},
      {"radial-gradient(circle closest-corner, red, blue)", 100, 50, float(corner), float(corner)},
      {"radial-gradient(circle, red, blue)", 100, 50, float(corner), float(corner)},
      {"radial-gradient(ellipse closest-side, red, blue)", 100, 50, 100, 50},
      {"radial-gradient(ellipse farthest-side, red, blue)", 100, 50, 100, 50},
      {"radial-gradient(ellipse closest-corner, red, blue)", 100, 50, 141.42136f, 70.71068f},
      {"radial-gradient(red, blue)", 100, 50, 141.42136f, 70.71068f},
      {"radial-gradient(circle closest-side at 20px 30px, red, blue)", 20, 30, 20, 20},
      {"radial-gradient(circle farthest-side at 20px 30px, red, blue)", 20, 30, 180, 180},
      {"radial-gradient(circle closest-corner at 20px 30px, red, blue)", 20, 30,
       float(std::hypot(20.0, 30.0)), float(std::hypot(20.0, 30.0))},
      {"radial-gradient(ellipse closest-corner at 20px 30px, red, blue)", 20, 30, 28.284271f,
       42.426407f},
      {"radial-gradient(ellipse farthest-corner at 20px 30px, red, blue)", 20, 30, 254.55844f,
       98.994949f},
      {"radial-gradient(circle at left top, red, blue)", 0, 0, float(std::hypot(200.0, 100.0)),
       float(std::hypot(200.0, 100.0))},
      {"radial-gradient(circle at right bottom, red, blue)", 200, 100,
       float(std::hypot(200.0, 100.0)), float(std::hypot(200.0, 100.0))},
      {"radial-gradient(closest-side at 25% 100%, red, blue)", 50, 100, 50, 0},
      {"radial-gradient(closest-corner at left center, red, blue)", 0, 50, 0, 0},
      {"radial-gradient(circle 40px, red, blue)", 100, 50, 40, 40},
      {"radial-gradient(50% 25%, red, blue)", 100, 50, 100, 25},
      {"radial-gradient(30px 10px at left top, red, blue)", 0, 0, 30, 10},
  };
  for (const RadialCase& c : cases) {
    SCOPED_TRACE(c.css);
    const auto l = MakeRadialLayer(Gradient(c.css), Box(0, 0, 200, 100), kLime);
    ASSERT_TRUE(l);
    EXPECT_NEAR(l->CenterX, c.cx, 1e-3);
    EXPECT_NEAR(l->CenterY, c.cy, 1e-3);
    EXPECT_NEAR(l->RadiusX, c.rx, 1e-3);
    EXPECT_NEAR(l->RadiusY, c.ry, 1e-3);
  }
  // The box's position moves the centre with it.
  const auto moved =
      MakeRadialLayer(Gradient("radial-gradient(circle 5px at 10px 20px, red, blue)"),
                      Box(100, 200, 50, 50), kLime);
  EXPECT_EQ(moved->CenterX, 110);
  EXPECT_EQ(moved->CenterY, 220);
}

TEST(GradientLayer, Conic) {
  const auto l = MakeConicLayer(Gradient("conic-gradient(from 45deg at 25% 50%, red, blue)"),
                                Box(0, 0, 200, 100), kLime);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->CenterX, 50);
  EXPECT_EQ(l->CenterY, 50);
  EXPECT_EQ(l->StartAngle, 45);
  // The centre is 25% of 200 and 50% of 100, so the farthest corner is 150 across and 50 down; the
  // radius must reach it.
  EXPECT_NEAR(l->Radius, std::hypot(150.0, 50.0), 1e-3);
}

TEST(GradientLayerHostile, TenThousandStopsStayLinear) {
  // Parsing supplies the kind and direction; the stops are then replaced by 10000 without
  // positions, alternating red and transparent.
  TVellumGradient g = Gradient("linear-gradient(red, blue)");
  g.ColorStops.clear();
  for (int i = 0; i < 10000; ++i) {
    g.ColorStops.push_back(
        TVellumGradientColorStop::MakeColor(i % 2 ? TVellumWebColor::Transparent() : kRed));
  }
  const auto l = MakeLinearLayer(g, Box(0, 0, 100, 100), kLime);
  ASSERT_TRUE(l);
  // Every stop kept; each transparent stop inside the list becomes two
  // points (the last one stays one).
  EXPECT_EQ(l->ColorPoints.size(), 10000u + 4999u);
  EXPECT_EQ(l->ColorPoints.front().Offset, 0);
  EXPECT_EQ(l->ColorPoints.back().Offset, 1);
  for (size_t i = 1; i < l->ColorPoints.size(); ++i) {
    // Equal neighbours are allowed, since the two points of a split transparent stop share one
    // offset. The check is fatal so that one bad run of offsets does not print thousands of
    // failures.
    ASSERT_GE(l->ColorPoints[i].Offset, l->ColorPoints[i - 1].Offset) << i;
  }
}

TEST(GradientLayerHostile, RepeatingLimits) {
  using U = TVellumCssUnits;
  TVellumGradient g = Gradient("repeating-linear-gradient(red 0%, blue 50%)");
  // The period becomes 1e-7 of the line. Filling it would take about ten million periods of two
  // points each, so the expansion has to stop at the cap.
  g.ColorStops[1].Position = TVellumCssLength::Make(1e-5f, U::cssUnitsPercentage);  // 1e-7
  auto l = MakeLinearLayer(g, Box(0, 0, 100, 100), kLime);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->ColorPoints.size(), kMaxRepeatedColorPoints);

  // A zero period: as given, no expansion.
  l = MakeLinearLayer(Gradient("repeating-linear-gradient(red 20%, blue 20%)"), Box(0, 0, 100, 100),
                      kLime);
  ASSERT_TRUE(l);
  // Not even the extra points at 0 and 1 are added here, as they would be for a gradient that does
  // not repeat.
  ASSERT_EQ(l->ColorPoints.size(), 2u);
  EXPECT_FLOAT_EQ(l->ColorPoints[0].Offset, 0.2f);
  EXPECT_FLOAT_EQ(l->ColorPoints[1].Offset, 0.2f);

  // A negative period (stops given backwards) does not expand either.
  std::vector<TVellumColorPoint> back{MakeColorPoint(0.5f, kRed), MakeColorPoint(0.25f, kBlue)};
  // The period is last minus first, 0.25 - 0.5 = -0.25; stepping by it would never reach the end
  // of the line.
  RepeatColorPoints(back);
  EXPECT_EQ(back.size(), 2u);
}

TEST(GradientLayerHostile, NonFiniteInputsGiveFiniteLayers) {
  using U = TVellumCssUnits;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  TVellumGradient g = Gradient("linear-gradient(red 10%, green 20%, blue 30%)");
  g.ColorStops[0].Position = TVellumCssLength::Make(nan, U::cssUnitsPercentage);
  g.ColorStops[1].Position = TVellumCssLength::Make(inf, U::cssUnitsPx);
  g.ColorStops[2].Position = TVellumCssLength::Make(-inf, U::cssUnitsPercentage);
  const auto l = MakeLinearLayer(g, Box(0, 0, 100, 100), kLime);
  ASSERT_TRUE(l);
  for (const TVellumColorPoint& p : l->ColorPoints) {
    EXPECT_TRUE(std::isfinite(p.Offset));
    EXPECT_LE(std::fabs(p.Offset), kMaxColorPointOffset);
  }
  // The points keep the order of the stops: the clamped negative offset stays third and is not
  // sorted to the front.
  EXPECT_EQ(l->ColorPoints[0].Offset, 0);  // NaN became 0
  EXPECT_EQ(l->ColorPoints[1].Offset, kMaxColorPointOffset);
  EXPECT_EQ(l->ColorPoints[2].Offset, -kMaxColorPointOffset);
  // A tiny line turns a pixel position into a huge ratio.
  EXPECT_EQ(LengthToOffset(TVellumCssLength::Make(10, U::cssUnitsPx), 1e-40f),
            kMaxColorPointOffset);
  // A NaN inside a calc value also ends as 0.
  EXPECT_EQ(LengthToOffset(TVellumCssLength::FromCalc(nan, 0), 5), 0);

  // A repeating gradient whose stops lie far out still ends.
  TVellumGradient far = Gradient("repeating-linear-gradient(red 10%, blue 20%)");
  far.ColorStops[0].Position = TVellumCssLength::Make(-inf, U::cssUnitsPercentage);
  const auto lf = MakeLinearLayer(far, Box(0, 0, 100, 100), kLime);
  ASSERT_TRUE(lf);
  EXPECT_LE(lf->ColorPoints.size(), kMaxRepeatedColorPoints);

  // Radii of a lying box or an explicit NaN length are finite and not negative.
  TVellumGradient r = Gradient("radial-gradient(30px 10px, red, blue)");
  r.RadiusX = TVellumCssLength::Make(nan, U::cssUnitsPx);
  r.RadiusY = TVellumCssLength::Make(-5, U::cssUnitsPx);
  const auto lr = MakeRadialLayer(r, Box(0, 0, 100, 100), kLime);
  EXPECT_EQ(lr->RadiusX, 0);
  EXPECT_EQ(lr->RadiusY, 0);
  const auto ln =
      MakeRadialLayer(Gradient("radial-gradient(red, blue)"), Box(0, 0, inf, nan), kLime);
  EXPECT_TRUE(std::isfinite(ln->RadiusX) && std::isfinite(ln->RadiusY));

  // A 0 x 0 box gives degenerate but finite layers.
  const auto z =
      MakeLinearLayer(Gradient("linear-gradient(45deg, red, blue)"), Box(5, 5, 0, 0), kLime);
  ASSERT_TRUE(z);
  // The 0 x 0 box gives a line of length 0 at any angle, so both ends fall on the box's own
  // position.
  EXPECT_EQ(z->StartX, 5);
  EXPECT_EQ(z->EndX, 5);
  const auto zr = MakeRadialLayer(Gradient("radial-gradient(red, blue)"), Box(5, 5, 0, 0), kLime);
  EXPECT_EQ(zr->RadiusX, 0);
  EXPECT_EQ(zr->RadiusY, 0);
  const auto zc = MakeConicLayer(Gradient("conic-gradient(red, blue)"), Box(5, 5, 0, 0), kLime);
  EXPECT_EQ(zc->Radius, 0);
}

}  // namespace
}  // namespace orvelle
