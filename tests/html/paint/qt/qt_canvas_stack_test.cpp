/*
 * Checks how the canvas keeps its stack of saves, clips, transforms and opacity layers, and how it
 * copes with extreme or non-finite input. A test draws on a canvas of its own, calls EndDraw, then
 * compares single pixels of Image() and, in the stack tests, the counters LastPaintImbalance and
 * LiveLayerImages. Drawing takes canvas units while Image() is read in device pixels, so tests at
 * scale 1.5 multiply their sample points by the scale. Colours are chosen so that a lost clip, a
 * leaked transform or a wrong opacity changes a sampled pixel.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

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

using test::Box;

TEST(QtCanvasStack, SeventySavesKeepTheOuterState) {
  for (float scale : {1.0f, 1.5f}) {
    SCOPED_TRACE(scale);
    auto canvas = WhiteCanvas(int(100 * scale), int(100 * scale), scale);
    canvas->Save();
    // Pushed before the translation, so this clip stays at 0..50 in canvas units while the later
    // drawing is shifted by 5.
    canvas->PushClip(Box(0, 0, 50, 50), {});
    canvas->Transform(1, 0, 0, 1, 5, 5);
    for (int i = 0; i < 70; ++i) {
      canvas->Save();
      canvas->Transform(1, 0, 0, 1, 1, 0);
      // The left edge moves right by 1 each round: at i = 44 it stands at 5 + 45 = 50, where the
      // outer clip ends, so from there on nothing is visible. The fill after the loop shows only
      // if the Restores bring the outer clip back.
      canvas->PushClip(Box(0, 0, 60 - i * 0.5f, 60), {});
    }
    for (int i = 0; i < 70; ++i) canvas->Restore();
    canvas->FillRect(kRed, 0, 0, 100, 100);  // at (5, 5) by the outer transform, clipped to 50
    canvas->Restore();
    canvas->FillRect(kBlue, 80, 80, 10, 10);  // no clip, no translation any more
    canvas->EndDraw();
    EXPECT_EQ(canvas->LastPaintImbalance(), 0);
    const QImage& img = canvas->Image();
    // At 1.5 the edge at 5 falls inside pixel 7 (7.5). The samples 4.5 and 5.5 become pixels 6 and
    // 8, which miss that blended pixel and allow a tolerance of 0.
    const auto px = [scale](float v) { return int(v * scale); };
    EXPECT_PIXEL(img, px(4.5f), px(20), kWhitePixel, 0);
    EXPECT_PIXEL(img, px(5.5f), px(20), kRedPixel, 0);
    EXPECT_PIXEL(img, px(49.5f), px(49.5f), kRedPixel, 0);
    EXPECT_PIXEL(img, px(50.5f), px(20), kWhitePixel, 0);
    EXPECT_PIXEL(img, px(80.5f), px(80.5f), kBluePixel, 0);
    EXPECT_PIXEL(img, px(79.5f), px(80.5f), kWhitePixel, 0);
  }
}

TEST(QtCanvasStack, ClipAfterLayerPopsFirst) {
  auto canvas = WhiteCanvas(60, 60);
  canvas->Save();
  canvas->PushOpacity(0.5f);
  canvas->PushClip(Box(0, 0, 20, 20), {});
  canvas->FillRect(kRed, 0, 0, 40, 40);
  // One Restore has to end both the clip and the layer pushed since the Save, the clip first
  // because it lies inside the layer.
  canvas->Restore();
  canvas->FillRect(kBlue, 30, 30, 10, 10);  // full opacity, unclipped
  canvas->EndDraw();
  EXPECT_EQ(canvas->LastPaintImbalance(), 0);
  EXPECT_EQ(canvas->LiveLayerImages(), 0);
  const QImage& img = canvas->Image();
  EXPECT_PIXEL(img, 10, 10, (Rgba{255, 128, 128, 255}), 1);
  EXPECT_PIXEL(img, 25, 25, kWhitePixel, 0);
  EXPECT_PIXEL(img, 35, 35, kBluePixel, 0);

  // A clip pushed inside a layer without a Save of its own ends with the layer.
  auto c2 = WhiteCanvas(60, 60);
  c2->PushOpacity(1);
  c2->PushClip(Box(0, 0, 10, 10), {});
  c2->PopOpacity();
  c2->FillRect(kRed, 0, 0, 60, 60);
  c2->EndDraw();
  EXPECT_EQ(c2->LastPaintImbalance(), 0);
  EXPECT_PIXEL(c2->Image(), 50, 50, kRedPixel, 0);
}

TEST(QtCanvasStack, EndDrawClosesWhatIsLeftOpen) {
  auto canvas = WhiteCanvas(40, 40);
  canvas->Save();
  canvas->PushClip(Box(0, 0, 10, 10), {});
  canvas->PushOpacity(0.5f);
  canvas->FillRect(kRed, 0, 0, 40, 40);
  canvas->EndDraw();  // as if the paint threw before its Restore
  // The Save, the clip and the opacity layer count one each.
  EXPECT_EQ(canvas->LastPaintImbalance(), 3);
  EXPECT_EQ(canvas->LiveLayerImages(), 0);
  EXPECT_PIXEL(canvas->Image(), 5, 5, (Rgba{255, 128, 128, 255}), 1);  // the layer was drawn
  EXPECT_PIXEL(canvas->Image(), 20, 20, kWhitePixel, 0);

  canvas->BeginDraw(nullptr);  // the next paint starts clean
  canvas->FillRect(kBlue, 0, 0, 40, 40);
  // The surplus Restore and PopOpacity must not count as imbalance either, so the result below is
  // 0.
  canvas->Restore();  // one too many: nothing to undo
  canvas->PopOpacity();
  canvas->EndDraw();
  EXPECT_EQ(canvas->LastPaintImbalance(), 0);
  EXPECT_PIXEL(canvas->Image(), 20, 20, kBluePixel, 0);
}

// Both rectangles are painted opaque into one layer, which is blended once: 255 * 0.5 gives 128 in
// green and blue. Blending each rectangle at 0.5 by itself would leave about 64 where they
// overlap.
TEST(QtCanvasStack, GroupOpacityDoesNotDarkenOverlaps) {
  for (float scale : {1.0f, 1.5f}) {
    SCOPED_TRACE(scale);
    auto canvas = WhiteCanvas(int(100 * scale), int(100 * scale), scale);
    canvas->PushOpacity(0.5f);
    canvas->FillRect(kRed, 0, 0, 60, 60);
    canvas->FillRect(kRed, 40, 40, 60, 60);
    canvas->PopOpacity();
    canvas->EndDraw();
    test::MaybeSavePng(canvas->Image(), scale == 1 ? "group_opacity" : "group_opacity_1_5");
    const QImage& img = canvas->Image();
    const Rgba half{255, 128, 128, 255};
    EXPECT_PIXEL(img, int(10 * scale), int(10 * scale), half, 1);
    EXPECT_PIXEL(img, int(50 * scale), int(50 * scale), half, 1);  // the overlap
    EXPECT_PIXEL(img, int(90 * scale), int(10 * scale), kWhitePixel, 0);
  }
}

TEST(QtCanvasStack, TransformsAndLayersInsideClips) {
  // A layer inside a clipped, translated state draws where its content
  // lands, and a transform set inside the layer outlives it as canvas state.
  auto canvas = WhiteCanvas(80, 80, 1.5f);
  canvas->Save();
  canvas->Transform(1, 0, 0, 1, 10, 10);
  canvas->PushClip(Box(0, 0, 30, 30), {});
  canvas->PushOpacity(1);
  canvas->FillRect(kRed, 5, 5, 40, 40);
  // PopOpacity ends the layer but not this translation; only the Restore further down undoes it.
  canvas->Transform(1, 0, 0, 1, 0, 100);
  canvas->PopOpacity();
  canvas->FillRect(kBlue, 0, -100, 5, 5);  // (10, 10) again through both translations
  canvas->Restore();
  canvas->EndDraw();
  const QImage& img = canvas->Image();
  EXPECT_PIXEL(img, 16, 16, kBluePixel, 0);   // canvas (10.7, 10.7)
  EXPECT_PIXEL(img, 30, 30, kRedPixel, 0);    // canvas (20, 20)
  EXPECT_PIXEL(img, 61, 30, kWhitePixel, 0);  // canvas (40.7, 20): beyond the clip
  EXPECT_PIXEL(img, 30, 61, kWhitePixel, 0);
}

TEST(QtCanvasHostile, TenThousandNestedLayers) {
  auto canvas = WhiteCanvas(50, 50);
  // Only the first 20 layers change the colour; the rest have opacity 1 and just add depth. The
  // layer images must stop at the cap while the pushes and pops still pair up.
  for (int i = 0; i < 10000; ++i) canvas->PushOpacity(i < 20 ? 0.98f : 1.0f);
  EXPECT_LE(canvas->LiveLayerImages(), kMaxLayerImages);
  canvas->FillRect(kRed, 0, 0, 50, 50);
  for (int i = 0; i < 10000; ++i) canvas->PopOpacity();
  EXPECT_EQ(canvas->LiveLayerImages(), 0);
  canvas->EndDraw();
  EXPECT_EQ(canvas->LastPaintImbalance(), 0);
  EXPECT_EQ(canvas->PeakLayerImages(), kMaxLayerImages);
  // 0.98^20: about two thirds of the red (each 8-bit layer rounds a little).
  const Rgba p = PixelAt(canvas->Image(), 25, 25);
  EXPECT_EQ(p.R, 255);
  // Green is 0 in the red and 255 in the white below, so it shows how much white comes through:
  // 255 * (1 - 0.668) is about 85.
  EXPECT_NEAR(p.G, 255 * (1 - std::pow(0.98, 20)), 12) << ToString(p);
}

TEST(QtCanvasHostile, LyingRadiiAndRectangles) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float radius;
    Rgba corner;  // the pixel just inside the top-left corner
  };
  const Case cases[] = {
      {"1e30 makes a capsule", 1e30f, kWhitePixel},
      {"NaN is 0", nan, kRedPixel},
      {"inf is 0", inf, kRedPixel},
      {"negative is 0", -5, kRedPixel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVellumBorderRadii r;
    r.TopLeftX = r.TopLeftY = r.TopRightX = r.TopRightY = c.radius;
    r.BottomLeftX = r.BottomLeftY = r.BottomRightX = r.BottomRightY = c.radius;
    auto canvas = WhiteCanvas(120, 70);
    canvas->FillRoundRect(r, kRed, 10, 10, 100, 50);
    TVellumBorders b;
    b.Top = {2, TVellumCssBorderStyle::Solid, kBlue};
    b.Radii = r;
    canvas->DrawBorders(b, Box(10, 10, 100, 50), false);
    canvas->EndDraw();
    const QImage& img = canvas->Image();
    EXPECT_PIXEL(img, 60, 35, kRedPixel, 0);
    EXPECT_PIXEL(img, 60, 10, kBluePixel, 0);  // the top edge is straight in the middle
    // The expected corner also picks the branch: white stands for the rounded case, red for the
    // square ones.
    if (c.corner == kWhitePixel) {
      EXPECT_PIXEL(img, 12, 12, kWhitePixel, 0);
      EXPECT_PIXEL(img, 11, 35, kBluePixel, 0);  // the capsule's end, half the height round
    } else {
      EXPECT_PIXEL(img, 10, 10, kBluePixel, 0);
      // The top border is 2 thick and covers rows 10 and 11, so row 12 is the first to show the
      // fill.
      EXPECT_PIXEL(img, 12, 12, kRedPixel, 0);
    }
  }

  auto canvas = WhiteCanvas(40, 40);
  // A deep copy, so that later drawing cannot alter the reference.
  const QImage before = canvas->Image().copy();
  canvas->FillRect(kRed, nan, 0, 10, 10);
  canvas->FillRect(kRed, 0, 0, inf, 10);
  canvas->FillEllipse(kRed, 0, 0, nan, 10);
  canvas->DrawLine(kRed, kLineStyleDotted, 0, 0, nan, 10, 2);
  canvas->DrawBorders(
      [] {
        TVellumBorders b;
        b.Top = {2, TVellumCssBorderStyle::Solid, kRed};
        return b;
      }(),
      Box(nan, 0, 10, 10), false);
  canvas->Transform(nan, 0, 0, 1, 0, 0);      // ignored
  canvas->PushClip(Box(nan, 0, 10, 10), {});  // clips everything
  // Would paint the whole canvas if the clip with the NaN edge were dropped instead of treated as
  // empty.
  canvas->FillRect(kRed, 0, 0, 40, 40);
  canvas->EndDraw();
  EXPECT_EQ(canvas->Image(), before);

  // Huge rectangles and lines are clamped, not lost or garbled.
  auto huge = WhiteCanvas(40, 40, 1.5f);
  huge->FillRect(kRed, -1e30f, -1e30f, 2e30f, 2e30f);
  huge->DrawLine(kBlue, kLineStyleDotted, -1e30f, 5, 1e30f, 5, 2);
  // A dash pattern followed along the full 2e30 length would practically never end, so returning
  // from these calls is part of the test.
  huge->DrawLine(kBlue, kLineStyleDashed, 5, -1e30f, 5, 1e30f, 0.01f);
  huge->EndDraw();
  EXPECT_PIXEL(huge->Image(), 39, 39, kRedPixel, 0);
}

TEST(QtCanvasHostile, TenThousandPointGradient) {
  TVellumLinearGradientLayer g;
  g.EndX = 200;
  for (int i = 0; i < 10000; ++i) {
    g.ColorPoints.push_back(MakeColorPoint(i / 9999.0f, i % 2 ? kRed : kBlue));
  }
  auto canvas = WhiteCanvas(200, 10);
  canvas->FillLinearGradient({}, g, 0, 0, 200, 10);
  canvas->EndDraw();
  // About 50 stops fall on each pixel, so the exact mix is left open. Any mix of opaque red and
  // blue has no green and full alpha.
  const Rgba p = PixelAt(canvas->Image(), 100, 5);
  EXPECT_EQ(p.G, 0);
  EXPECT_EQ(p.A, 255);
}

TEST(QtCanvasHostile, LargeSurfaceConic) {
  test::EnsureQtApp();
  TVellumQtCanvas canvas;
  canvas.SetSize(4096, 4096, 1);
  canvas.BeginDraw(nullptr);
  TVellumConicGradientLayer g;
  g.CenterX = g.CenterY = 2048;
  g.ColorPoints = {MakeColorPoint(0, kRed), MakeColorPoint(1, kBlue)};
  canvas.FillConicGradient({}, g, 0, 0, 4096, 4096);
  canvas.EndDraw();
  EXPECT_PIXEL(canvas.Image(), 2050, 0, kRedPixel, 0);
  // The sweep starts at the top and runs clockwise, so the top-left corner is at 315 / 360 =
  // 0.875: red 255 * 0.125 = 32, blue 223.
  EXPECT_PIXEL(canvas.Image(), 0, 0, (Rgba{32, 0, 223, 255}), 2);  // 315 degrees
  EXPECT_EQ(PixelAt(canvas.Image(), 4095, 4095).A, 255);
}

}  // namespace
}  // namespace orvelle
