/*
 * Checks the Qt canvas's fills, gradients, borders and strokes by painting onto a white bitmap and
 * reading single pixels back. A typical test gets a canvas from WhiteCanvas, issues its drawing
 * calls, calls EndDraw, then compares chosen pixels with exact or near colours. Small helpers
 * build uniform radii, uniform borders and gradient points, so each test states only what it
 * varies. Several tests repeat at scale 1.5, where coordinates are given in canvas units but
 * pixels are probed in device units, so 10 units become pixel 15.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "html/paint/qt/qt_canvas.h"
#include "html/paint/qt/support/qt_test_support.h"
#include "html/support/plain_colors.h"

namespace orvelle {
namespace {

using test::kBluePixel;
using test::kRedPixel;
using test::kWhitePixel;
using test::PixelAt;
using test::Rgba;
using test::ToString;
using test::WhiteCanvas;

using html_test::kBlue;
using html_test::kRed;
using test::kClear;

// Sets both the X and Y radius of all four corners to r, so the corners are circular.
TVellumBorderRadii Radii(float r) {
  TVellumBorderRadii radii;
  radii.TopLeftX = radii.TopLeftY = radii.TopRightX = radii.TopRightY = r;
  radii.BottomRightX = radii.BottomRightY = radii.BottomLeftX = radii.BottomLeftY = r;
  return radii;
}

// Gives all four sides the same width, style and colour. The corner radii keep their defaults; a
// test that wants round corners sets Radii afterwards, and one that wants a side to differ
// overwrites it.
TVellumBorders Sides(float width, TVellumCssBorderStyle style, TVellumWebColor color) {
  TVellumBorders b;
  for (TVellumBorder* s : {&b.Left, &b.Top, &b.Right, &b.Bottom}) *s = {width, style, color};
  return b;
}

// Appends to the layer without clearing it and without sorting, so a second call extends the
// first, which the conic and GradientStops checks use, and out-of-order offsets reach the canvas
// as written.
template <typename Layer>
void AddPoints(Layer& layer, std::initializer_list<std::pair<float, TVellumWebColor>> points) {
  for (const auto& [offset, color] : points) {
    layer.ColorPoints.push_back(MakeColorPoint(offset, color));
  }
}

using test::Box;

TEST(QtCanvas, TransparentColoursTouchNothing) {
  auto canvas = WhiteCanvas(40, 40);
  // A separate copy is taken so that later drawing cannot change the reference image as well.
  const QImage before = canvas->Image().copy();
  const TVellumBorderRadii none;
  const float line[] = {0, 0, 30, 30};
  canvas->FillRect(kClear, 0, 0, 40, 40);
  canvas->FillRoundRect(Radii(5), kClear, 0, 0, 40, 40);
  canvas->FillEllipse(kClear, 0, 0, 40, 40);
  canvas->DrawEllipse(kClear, 0, 0, 40, 40, 3);
  canvas->DrawRect(kClear, 0, 0, 40, 40, 3);
  canvas->DrawLine(kClear, 4, 0, 0, 40, 40, 3);
  canvas->DrawPolyline(line, kClear, 3);
  canvas->DrawBorders(Sides(3, TVellumCssBorderStyle::Solid, kClear), Box(0, 0, 40, 40), false);
  (void)none;
  canvas->EndDraw();
  EXPECT_EQ(canvas->Image(), before);
}

TEST(QtCanvas, FillRectSnapsToDevicePixels) {
  // At 1.5, (0.2, 0.2, 10, 10) snaps to (0, 0, 10, 10): device pixels 0..14.
  auto canvas = WhiteCanvas(30, 30, 1.5f);
  canvas->FillRect(kRed, 0.2f, 0.2f, 10, 10);
  canvas->EndDraw();
  const QImage& img = canvas->Image();
  for (int i = 0; i <= 14; ++i) {
    EXPECT_PIXEL(img, i, 7, kRedPixel, 0);
    EXPECT_PIXEL(img, 7, i, kRedPixel, 0);
  }
  // Pixel 15 is the first one outside: the right edge is 10.2 * 1.5 = 15.3, which rounds to 15,
  // and the edge itself is exclusive.
  EXPECT_PIXEL(img, 15, 7, kWhitePixel, 0);
  EXPECT_PIXEL(img, 7, 15, kWhitePixel, 0);

  // Ties go to even: 0.5 -> 0 and 2.5 -> 2 at scale 1.
  auto one = WhiteCanvas(10, 10);
  // The bottom is 2.5 + 1 = 3.5, a tie that goes to 4, so a height of 1 covers two rows, 2 and 3.
  // Rounding ties upwards would give columns 1 and 2 of row 3 alone, and the probe at (0, 2) would
  // fail.
  one->FillRect(kRed, 0.5f, 2.5f, 2, 1);  // left 0.5 -> 0, right 2.5 -> 2, top 2, bottom 4
  one->EndDraw();
  EXPECT_PIXEL(one->Image(), 0, 2, kRedPixel, 0);
  EXPECT_PIXEL(one->Image(), 1, 3, kRedPixel, 0);
  EXPECT_PIXEL(one->Image(), 2, 2, kWhitePixel, 0);
  EXPECT_PIXEL(one->Image(), 0, 1, kWhitePixel, 0);
  EXPECT_PIXEL(one->Image(), 0, 4, kWhitePixel, 0);
  // The snapped rectangle must agree with the pixels just probed: columns 0 and 1, rows 2 and 3,
  // with the corner (2, 4) exclusive.
  EXPECT_EQ(one->SnapRect(0.5f, 2.5f, 2, 1), QRectF(QPointF(0, 2), QPointF(2, 4)));
}

TEST(QtCanvas, ConicWedges) {
  TVellumConicGradientLayer g;
  g.CenterX = 50;
  g.CenterY = 50;
  AddPoints(g, {{0, kRed}});
  auto canvas = WhiteCanvas(100, 100);
  canvas->FillConicGradient({}, g, 0, 0, 100, 100);  // one point: nothing
  EXPECT_PIXEL(canvas->Image(), 50, 10, kWhitePixel, 0);

  // This adds a second point to the same layer, which still holds the red one, so the gradient now
  // runs from red to blue.
  AddPoints(g, {{1, kBlue}});
  canvas->FillConicGradient({}, g, 0, 0, 100, 100);
  canvas->EndDraw();
  test::MaybeSavePng(canvas->Image(), "conic");
  const QImage& img = canvas->Image();
  // Just right of twelve o'clock: the first wedge; just left: the last.
  EXPECT_PIXEL(img, 50, 2, kRedPixel, 0);
  // The last wedge is one step short of the end colour, so a trace of red remains beside the full
  // red of the first wedge.
  EXPECT_PIXEL(img, 49, 2, (Rgba{1, 0, 254, 255}), 0);
  // A quarter of the way round, red is 255 * 0.75 = 191 and blue is 255 * 0.25 = 64.
  EXPECT_PIXEL(img, 98, 50, (Rgba{191, 0, 64, 255}), 1);  // three o'clock: a quarter
  // No seams: every pixel of the box is painted opaque, none white.
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      const Rgba p = PixelAt(img, x, y);
      // Neither red nor blue has any green, while white has 255, so a white background showing
      // through a seam, even partly blended, would lift G above 0.
      ASSERT_EQ(p.G, 0) << x << ", " << y << " " << ToString(p);
    }
  }

  TVellumConicGradientLayer c;
  c.CenterX = 5;
  c.CenterY = 5;
  // The farthest corner is about 7.07 from the centre, so a radius of 7.5 reaches past it and the
  // wedges cover the whole box. For the tiny box below, whose corners are only about 0.14 away,
  // the radius is still 1.
  EXPECT_FLOAT_EQ(TVellumQtCanvas::ConicWedgeRadius(c, 0, 0, 10, 10), 7.5f);
  c.CenterX = c.CenterY = 0.1f;
  EXPECT_FLOAT_EQ(TVellumQtCanvas::ConicWedgeRadius(c, 0, 0, 0.2f, 0.2f), 1);
}

TEST(QtCanvas, ConicStartsAtItsAngleAndStaysInTheBox) {
  TVellumConicGradientLayer g;
  g.CenterX = 30;
  g.CenterY = 30;
  g.StartAngle = 90;  // starts at three o'clock
  // Two points share offset 0.5, which makes a hard change of colour. Each half is then flat, so
  // the probes can demand exact colours.
  AddPoints(g, {{0, kRed}, {0.5f, kRed}, {0.5f, kBlue}, {1, kBlue}});
  auto canvas = WhiteCanvas(80, 80, 1.5f);
  canvas->FillConicGradient(Radii(3), g, 10, 10, 40, 40);
  canvas->EndDraw();
  const QImage& img = canvas->Image();
  // In device pixels the centre is (45, 45) and the box runs from 15 to 75, which is why columns
  // 14 and 76 must stay white. The sweep goes clockwise from three o'clock, so its first half lies
  // below the centre.
  EXPECT_PIXEL(img, 45, 60, kRedPixel, 0);    // below the centre: inside the first half
  EXPECT_PIXEL(img, 45, 20, kBluePixel, 0);   // above: the second half
  EXPECT_PIXEL(img, 14, 45, kWhitePixel, 0);  // outside the box
  EXPECT_PIXEL(img, 76, 45, kWhitePixel, 0);
}

TEST(QtCanvas, DoubleBorders) {
  for (float scale : {1.0f, 1.5f}) {
    SCOPED_TRACE(scale);
    auto canvas = WhiteCanvas(int(60 * scale), int(60 * scale), scale);
    TVellumBorders b;
    // The two lines cover 10..11 and 11..12 and so touch: a double border this thin looks like one
    // solid band of 2 units, and the probes at 10 and 11.5 are both red.
    b.Top = {2, TVellumCssBorderStyle::Double, kRed};  // two 1-unit lines 0.5 either side of y = 11
    b.Left = {6, TVellumCssBorderStyle::Double,
              kBlue};  // 2-unit lines 2 either side of x = 13: 10..12 and 14..16
    canvas->DrawBorders(b, Box(10, 10, 40, 40), false);
    canvas->EndDraw();
    const QImage& img = canvas->Image();
    // The added quarter moves some probes away from line edges at scale 1.5: 12.5 units is 18.75,
    // which becomes pixel 19 instead of 18, inside the gap 18..21. At scale 1 it changes none of
    // the pixels chosen below.
    const auto px = [scale](float v) { return int(std::floor(v * scale + 0.25f)); };
    EXPECT_PIXEL(img, px(30), px(10), kRedPixel, 0);
    EXPECT_PIXEL(img, px(30), px(11.5f), kRedPixel, 0);
    EXPECT_PIXEL(img, px(30), px(12.2f), kWhitePixel, 0);
    EXPECT_PIXEL(img, px(30), px(9.5f), kWhitePixel, 0);
    EXPECT_PIXEL(img, px(10.2f), px(30), kBluePixel, 0);
    EXPECT_PIXEL(img, px(11.5f), px(30), kBluePixel, 0);
    EXPECT_PIXEL(img, px(12.5f), px(30), kWhitePixel, 0);
    EXPECT_PIXEL(img, px(13.5f), px(30), kWhitePixel, 0);
    EXPECT_PIXEL(img, px(14.5f), px(30), kBluePixel, 0);
    EXPECT_PIXEL(img, px(15.5f), px(30), kBluePixel, 0);
    EXPECT_PIXEL(img, px(16.2f), px(30), kWhitePixel, 0);
  }
}

TEST(QtCanvas, RoundedBordersFollowTheTopSide) {
  // Top none: four straight sides, corners squared off.
  auto straight = WhiteCanvas(70, 70);
  TVellumBorders b = Sides(2, TVellumCssBorderStyle::Solid, kRed);
  // Only the style changes; the top side keeps its width of 2 and its colour, so it is the style
  // that must suppress it.
  b.Top.Style = TVellumCssBorderStyle::None;
  b.Radii = Radii(10);
  straight->DrawBorders(b, Box(10, 10, 50, 50), false);
  straight->EndDraw();
  // With a radius of 10 in force, this pixel would lie outside a rounded corner. Red here shows
  // that the radii were ignored.
  EXPECT_PIXEL(straight->Image(), 10, 59, kRedPixel, 0);  // bottom-left corner
  EXPECT_PIXEL(straight->Image(), 59, 59, kRedPixel, 0);
  EXPECT_PIXEL(straight->Image(), 35, 10, kWhitePixel, 0);  // no top side

  // Top solid: one rounded outline in the top colour, inside the box.
  for (float scale : {1.0f, 1.5f}) {
    SCOPED_TRACE(scale);
    auto rounded = WhiteCanvas(int(70 * scale), int(70 * scale), scale);
    // Assigning a fresh set of sides also resets the radii, so they have to be set again below.
    b = Sides(2, TVellumCssBorderStyle::Solid, kBlue);
    // Only the top is red. Finding red on the left and right sides shows that their own blue was
    // not used.
    b.Top.Color = kRed;
    b.Radii = Radii(10);
    rounded->DrawBorders(b, Box(10, 10, 50, 50), false);
    rounded->EndDraw();
    test::MaybeSavePng(rounded->Image(), scale == 1 ? "rounded_border" : "rounded_border_1_5");
    const QImage& img = rounded->Image();
    const auto px = [scale](float v) { return int(std::floor(v * scale)); };
    EXPECT_PIXEL(img, px(35), px(10.5f), kRedPixel, 0);  // the top band, 10..12
    EXPECT_PIXEL(img, px(35), px(11.5f), kRedPixel, 0);
    EXPECT_PIXEL(img, px(35), px(9.5f), kWhitePixel, 0);  // nothing outside the box
    EXPECT_PIXEL(img, px(35), px(12.5f), kWhitePixel, 0);
    EXPECT_PIXEL(img, px(10.5f), px(35), kRedPixel, 0);  // the left side takes the top colour
    EXPECT_PIXEL(img, px(59.5f), px(35), kRedPixel, 0);
    // The box corner is at (10, 10) and the curve's centre at (20, 20). This point is about 13.4
    // units from that centre, beyond the radius of 10, so it stays white.
    EXPECT_PIXEL(img, px(10.5f), px(10.5f), kWhitePixel, 0);  // the corner is round
  }
}

TEST(QtCanvas, InsetAndOutsetShading) {
  const TVellumWebColor c = TVellumWebColor::Create(200, 100, 50);
  // Dark halves each channel: 200, 100, 50 become 100, 50, 25. Light goes halfway to 255 and drops
  // the fraction: 200 + 55 / 2 gives 227, 100 + 155 / 2 gives 177, 50 + 205 / 2 gives 152.
  const Rgba dark{100, 50, 25, 255}, light{227, 177, 152, 255};
  for (const auto style : {TVellumCssBorderStyle::Inset, TVellumCssBorderStyle::Outset}) {
    SCOPED_TRACE(int(style));
    auto canvas = WhiteCanvas(60, 60);
    canvas->DrawBorders(Sides(4, style, c), Box(10, 10, 40, 40), false);
    canvas->EndDraw();
    const QImage& img = canvas->Image();
    const bool inset = style == TVellumCssBorderStyle::Inset;
    EXPECT_PIXEL(img, 30, 11, inset ? dark : light, 0);  // top
    EXPECT_PIXEL(img, 11, 30, inset ? dark : light, 0);  // left
    EXPECT_PIXEL(img, 48, 30, inset ? light : dark, 0);  // right
    EXPECT_PIXEL(img, 30, 48, inset ? light : dark, 0);  // bottom
  }
}

TEST(QtCanvas, RadialPadsWithTheLastColour) {
  TVellumRadialGradientLayer g;
  g.CenterX = 50;
  g.CenterY = 50;
  g.RadiusX = 20;
  g.RadiusY = 10;
  AddPoints(g, {{0, kRed}, {1, kBlue}});
  for (bool rounded : {false, true}) {
    SCOPED_TRACE(rounded);
    auto canvas = WhiteCanvas(100, 100);
    canvas->FillRadialGradient(rounded ? Radii(20) : TVellumBorderRadii{}, g, 0, 0, 100, 100);
    canvas->EndDraw();
    const QImage& img = canvas->Image();
    // The pixel's middle is half a unit off the centre on both axes, about 0.056 of the way out,
    // so red has already lost about 14 levels. The tolerance of 16 allows for that.
    EXPECT_PIXEL(img, 50, 50, kRedPixel, 16);  // 1.1 px from the centre
    EXPECT_PIXEL(img, 50, 5, kBluePixel, 0);   // outside the ellipse
    EXPECT_PIXEL(img, 75, 50, kBluePixel, 0);  // x beyond RadiusX
    // Half-way along each axis: RadiusX horizontally, RadiusY vertically.
    const Rgba h = PixelAt(img, 60, 50), v = PixelAt(img, 50, 55);
    EXPECT_NEAR(h.R, 127, 8) << ToString(h);
    // Half a pixel is a larger share of RadiusY than of RadiusX: the sample is at 5.5 / 10 = 0.55,
    // giving red near 115 instead of 127. Hence the wider tolerance than on the horizontal axis.
    EXPECT_NEAR(v.R, 127, 14) << ToString(v);
    // With a corner radius of 20, pixel (1, 1) falls outside the rounded corner; in the square box
    // it shows the padding colour.
    EXPECT_PIXEL(img, 1, 1, rounded ? kWhitePixel : kBluePixel, 0);
  }

  // A zero radius fills with the last colour.
  g.RadiusY = 0;
  auto zero = WhiteCanvas(20, 20);
  zero->FillRadialGradient({}, g, 0, 0, 20, 20);
  zero->EndDraw();
  EXPECT_PIXEL(zero->Image(), 10, 10, kBluePixel, 0);
}

// One gradient and the colours expected along it. The line is 100 pixels long, so a probe at x
// samples an offset of about x / 100.
struct StopsCase {
  const char* name;
  std::vector<std::pair<float, TVellumWebColor>> points;
  std::vector<std::pair<int, Rgba>> probes;  // x along a 0..100 line
};

TEST(QtCanvas, GradientStopsAreNormalised) {
  const TVellumWebColor green = TVellumWebColor::Create(0, 255, 0);
  // In the first case the points span -0.5 to 1.5, so offset 0 is a quarter of the way along: red
  // 191, blue 64. Clamping the offsets to 0 and 1 instead would give pure red there. In the third
  // case sorting gives red 0, green 0.2, blue 0.8, green 1, so x = 20 is green and x = 79 is blue.
  const StopsCase cases[] = {
      {"outside the range shape the inside",
       {{-0.5f, kRed}, {1.5f, kBlue}},
       {{0, {191, 0, 64, 255}}, {50, {128, 0, 128, 255}}, {99, {64, 0, 191, 255}}}},
      {"hard stop at equal offsets",
       {{0, kRed}, {0.5f, kRed}, {0.5f, kBlue}, {1, kBlue}},
       {{45, kRedPixel}, {48, kRedPixel}, {52, kBluePixel}, {55, kBluePixel}}},
      {"out of order sorted, equal kept in order",
       {{0, kRed}, {0.8f, kBlue}, {0.2f, green}, {1, green}},
       {{20, {0, 255, 0, 255}}, {79, kBluePixel}, {99, {0, 250, 5, 255}}}},
      {"all below 0 pads with the last",
       {{-2, kRed}, {-1, kBlue}},
       {{0, kBluePixel}, {99, kBluePixel}}},
  };
  for (const StopsCase& c : cases) {
    SCOPED_TRACE(c.name);
    TVellumLinearGradientLayer g;
    g.StartX = 0;
    g.EndX = 100;
    for (const auto& [o, col] : c.points) g.ColorPoints.push_back(MakeColorPoint(o, col));
    auto canvas = WhiteCanvas(100, 4);
    canvas->FillLinearGradient({}, g, 0, 0, 100, 4);
    canvas->EndDraw();
    for (const auto& [x, expected] : c.probes) EXPECT_PIXEL(canvas->Image(), x, 2, expected, 4);
  }

  TVellumLinearGradientLayer one;
  AddPoints(one, {{0, kRed}});
  // A single point makes no gradient, so the stop list comes back empty; once the second is
  // appended, two stops are expected.
  EXPECT_TRUE(TVellumQtCanvas::GradientStops(one).isEmpty());
  AddPoints(one, {{1, kBlue}});
  EXPECT_EQ(TVellumQtCanvas::GradientStops(one).size(), 2);

  // A line of zero length fills with the last colour.
  TVellumLinearGradientLayer flat;
  // Start and end coincide, so there is no direction to interpolate along.
  flat.StartX = flat.EndX = 5;
  AddPoints(flat, {{0, kRed}, {1, kBlue}});
  auto canvas = WhiteCanvas(10, 10);
  canvas->FillLinearGradient(Radii(2), flat, 0, 0, 10, 10);
  canvas->EndDraw();
  EXPECT_PIXEL(canvas->Image(), 5, 5, kBluePixel, 0);
}

// Lengths of the runs of non-white pixels along a row.
std::vector<int> InkRuns(const QImage& img, int y, int from, int to) {
  std::vector<int> runs;
  int run = 0;
  for (int x = from; x < to; ++x) {
    const Rgba p = PixelAt(img, x, y);
    if (p.G < 128) {
      ++run;
    } else if (run > 0) {
      runs.push_back(run);
      run = 0;
    }
  }
  // A run that reaches the end of the range meets no white pixel to close it, so it is added here.
  if (run > 0) runs.push_back(run);
  return runs;
}

TEST(QtCanvas, DottedAndDashedSides) {
  for (float scale : {1.0f, 1.5f}) {
    SCOPED_TRACE(scale);
    auto canvas = WhiteCanvas(int(130 * scale), int(40 * scale), scale);
    TVellumBorders dashed;
    dashed.Top = {4, TVellumCssBorderStyle::Dashed, kRed};
    canvas->DrawBorders(dashed, Box(0, 0, 128, 20), false);
    TVellumBorders dotted;
    dotted.Top = {4, TVellumCssBorderStyle::Dotted, kBlue};
    // The second box starts 20 units lower, so the dashed and dotted rows can be measured on one
    // canvas without overlapping.
    canvas->DrawBorders(dotted, Box(0, 20, 128, 20), false);
    canvas->EndDraw();
    test::MaybeSavePng(canvas->Image(), scale == 1 ? "dashes" : "dashes_1_5");
    const QImage& img = canvas->Image();
    // Dashes of two widths with gaps of two widths: 8 on, 8 off, 8 dashes.
    const std::vector<int> dashes = InkRuns(img, int(2 * scale), 0, int(128 * scale));
    ASSERT_EQ(dashes.size(), 8u);
    for (int r : dashes) EXPECT_NEAR(r, 8 * scale, 1);
    // Round dots one width across, every two widths: 16 dots (the first half
    // cut by the box edge).
    const std::vector<int> dots = InkRuns(img, int(22 * scale), 0, int(128 * scale));
    EXPECT_GE(dots.size(), 16u);
    EXPECT_LE(dots.size(), 17u);
    // The first and last runs are skipped because the box ends may cut those dots in half. A final
    // half dot at the right edge is also why 17 runs are accepted.
    for (size_t i = 1; i + 1 < dots.size(); ++i) EXPECT_NEAR(dots[i], 4 * scale, 1.5);
  }
}

TEST(QtCanvas, StrokeWidthsZeroAndNegativeDrawNothing) {
  auto canvas = WhiteCanvas(40, 40);
  const QImage before = canvas->Image().copy();
  const float pts[] = {0, 0, 30, 30, 5, 30};
  // NaN is included because every ordered comparison with it is false, so a plain test for a width
  // at or below zero would let it through.
  for (float w : {0.0f, -1.0f, NAN}) {
    canvas->DrawLine(kRed, 0, 0, 0, 30, 30, w);
    canvas->DrawLine(kRed, kLineStyleDotted, 0, 0, 30, 30, w);
    canvas->DrawRect(kRed, 5, 5, 20, 20, w);
    canvas->DrawEllipse(kRed, 5, 5, 20, 20, w);
    canvas->DrawPolyline(pts, kRed, w);
    canvas->DrawBorders(Sides(w, TVellumCssBorderStyle::Solid, kRed), Box(0, 0, 40, 40), false);
  }
  // A polyline of one point (three numbers) draws nothing either.
  canvas->DrawPolyline(std::span<const float>(pts, 3), kRed, 3);
  canvas->EndDraw();
  EXPECT_EQ(canvas->Image(), before);

  auto drawn = WhiteCanvas(40, 40);
  // Four numbers are the two points (0, 0) and (30, 30). This is the counterpart to the calls
  // above: the same function with a positive width does paint.
  drawn->DrawPolyline(std::span<const float>(pts, 4), kRed, 3);
  drawn->EndDraw();
  EXPECT_PIXEL(drawn->Image(), 15, 15, kRedPixel, 0);
}

TEST(QtCanvas, SimpleShapes) {
  auto canvas = WhiteCanvas(60, 60, 1.5f);
  canvas->FillEllipse(kRed, 0, 0, 20, 10);
  canvas->DrawRect(kBlue, 20, 20, 10, 10, 2);
  canvas->DrawLine(kBlue, kLineStyleDashed, 0, 35, 39, 35, 2);
  canvas->EndDraw();
  const QImage& img = canvas->Image();
  EXPECT_PIXEL(img, 15, 7, kRedPixel, 0);    // ellipse centre (10, 5)
  EXPECT_PIXEL(img, 1, 1, kWhitePixel, 0);   // outside its curve
  // At scale 1.5 the 2-unit stroke is 3 device pixels wide, from 28.5 to 31.5, so pixel 29 is
  // fully covered. Pixel (37, 37) is the middle of the rectangle, which is stroked and not filled.
  EXPECT_PIXEL(img, 29, 37, kBluePixel, 0);  // rect edge at x 20 (device 30), 2 wide centred
  EXPECT_PIXEL(img, 37, 37, kWhitePixel, 0);
  // The line lies at y = 35, device 52.5, and covers rows 51 to 53.
  EXPECT_PIXEL(img, 2, 52, kBluePixel, 0);  // the dashed line starts with a dash
}

}  // namespace
}  // namespace orvelle
