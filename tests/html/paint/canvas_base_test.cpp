/*
 * Exercises what the canvas base class and its helpers do on their own, through a recording canvas
 * that logs the primitive calls reaching it and counts text measurements. Most tests make one
 * high-level call and compare the logged sequence and arguments, clearing the log between steps so
 * that earlier calls do not mix in. The others check state kept in the base, such as cached text
 * widths, stroke settings and the scale, or the limits put on image sizes and tile counts. Bad
 * input is expected to end in no drawing, a zero handle or a clamped size.
 */
#include "html/seams/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "html/base/webp_decoder.h"
#include "html/paint/support/recording_canvas.h"

namespace orvelle {
namespace {

using test::TRecordedCall;
using test::TRecordingCanvas;

// The recording canvas starts at 8 px a character, so "hello" is 40. MeasureCount tells a cached
// answer from a measured one where the width alone could not.
TEST(CanvasBase, TextWidthMeasuresOncePerFontAndText) {
  TRecordingCanvas canvas;
  TVellumFontDescription desc;
  desc.Size = 16;
  TVellumFontMetrics m;
  const TVellumFontHandle a = canvas.CreateFont(desc, m);
  const TVellumFontHandle b = canvas.CreateFont(desc, m);
  EXPECT_EQ(canvas.TextWidth("hello", a), 40);
  EXPECT_EQ(canvas.TextWidth("hello", a), 40);
  EXPECT_EQ(canvas.MeasureCount, 1);
  // Same description but another handle: widths are kept by handle, not by what the font looks
  // like.
  canvas.TextWidth("hello", b);  // another font measures on its own
  canvas.TextWidth("hell", a);
  EXPECT_EQ(canvas.MeasureCount, 3);

  // A released font's handle value comes back for the next font; its widths
  // must not.
  canvas.ReleaseFont(a);
  EXPECT_EQ(canvas.Count("DeleteFont"), 1u);
  // Makes a stale width visible: a new measurement of "hello" gives 50, a leftover one would still
  // say 40.
  canvas.ChWidth = 10;
  const TVellumFontHandle again = canvas.CreateFont(desc, m);
  // Stops the test if the handle value was not reused, since the checks after it would then prove
  // nothing about old widths.
  ASSERT_EQ(again, a);
  EXPECT_EQ(canvas.TextWidth("hello", again), 50);
  EXPECT_EQ(canvas.MeasureCount, 4);
  // Measured again, it would be 50 by now; releasing one font must leave the widths of the others
  // alone.
  EXPECT_EQ(canvas.TextWidth("hello", b), 40);  // b kept its cache

  canvas.ClearTextWidthCache();
  canvas.TextWidth("hello", b);
  EXPECT_EQ(canvas.MeasureCount, 5);
  EXPECT_EQ(canvas.TextWidth("", b), 0);
}

TEST(CanvasBase, DrawImageTiledCoversTheArea) {
  TRecordingCanvas canvas;
  const TVellumImageHandle img = canvas.AddImage(10, 10);
  // The tile origin lies right of and below the area: the first column and
  // row are negative, and the tiles still cover (0, 0)..(25, 15).
  canvas.DrawImageTiled(img, 12, 7, 10, 10, 0, 0, 25, 15);
  const auto draws = canvas.Named("DrawImage");
  ASSERT_EQ(draws.size(), 4u * 2u);  // columns -2..1, rows -1..0
  EXPECT_EQ(draws.front().Args, (std::vector<float>{float(img), -8, -3, 10, 10}));
  EXPECT_EQ(draws.back().Args, (std::vector<float>{float(img), 22, 7, 10, 10}));
  float min_x = 1e9, min_y = 1e9, max_x = -1e9, max_y = -1e9;
  for (const TRecordedCall& c : draws) {
    min_x = std::min(min_x, c.Args[1]);
    min_y = std::min(min_y, c.Args[2]);
    max_x = std::max(max_x, c.Args[1] + c.Args[3]);
    max_y = std::max(max_y, c.Args[2] + c.Args[4]);
  }
  EXPECT_LE(min_x, 0);
  EXPECT_LE(min_y, 0);
  EXPECT_GE(max_x, 25);
  EXPECT_GE(max_y, 15);

  struct Case {
    const char* name;
    TVellumImageHandle image;
    float tw, th, aw, ah;
  };
  // NaN needs its own case because any ordered comparison with it is false, so a plain "width <=
  // 0" test would let it through.
  const Case nothing[] = {
      {"no image", 0, 10, 10, 20, 20},        {"zero tile width", img, 0, 10, 20, 20},
      {"negative tile", img, 10, -1, 20, 20}, {"NaN tile", img, NAN, 10, 20, 20},
      {"empty area", img, 10, 10, 0, 20},
  };
  for (const Case& c : nothing) {
    SCOPED_TRACE(c.name);
    canvas.ClearCalls();
    canvas.DrawImageTiled(c.image, 0, 0, c.tw, c.th, 0, 0, c.aw, c.ah);
    EXPECT_EQ(canvas.Count("DrawImage"), 0u);
  }
}

TEST(CanvasBase, DefaultBehaviours) {
  TRecordingCanvas canvas;
  TVellumFontMetrics m;
  m.Ascent = 12.8f;
  m.Height = 19.2f;
  // The baseline is at 100 and the ascent is 12.8, so the text box starts at 87.2 and is one font
  // height tall. Its width of 1000000 is there to keep the box from limiting the text.
  canvas.DrawTextBaseline("Ab", 3, m, TVellumWebColor::Black(), 5, 100);
  const auto text = canvas.Named("DrawText");
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0].Text, "Ab");
  EXPECT_EQ(text[0].Args[5], 5);
  EXPECT_FLOAT_EQ(text[0].Args[6], 100 - 12.8f);  // the box's top
  EXPECT_EQ(text[0].Args[7], 1000000);
  EXPECT_FLOAT_EQ(text[0].Args[8], 19.2f);

  canvas.ClearCalls();
  // The base version also begins a new path, so later segments do not join on to the old one.
  canvas.ClearPath();
  EXPECT_EQ(canvas.Sequence(), "ClearPath BeginPath");
  EXPECT_FALSE(canvas.BeginBlendMode(TVellumBlendMode::bmOverlay));
  canvas.ClearCalls();
  // The default strokes nothing, but it still drops the path, as the sequence shows; otherwise the
  // path would leak into the next fill or stroke.
  canvas.StrokePathLinearGradient(TVellumLinearGradientLayer{}, 2);
  EXPECT_EQ(canvas.Sequence(), "StrokePathLinearGradient ClearPath BeginPath");

  // Stroke state lives in the base and survives Save/Restore.
  const float dashes[] = {4, 2};
  canvas.SetLineStyle(TVellumLineCap::lcRound, TVellumLineJoin::ljBevel);
  canvas.SetLineDash(dashes, 1.5f);
  canvas.Save();
  canvas.Restore();
  EXPECT_EQ(canvas.LineCap(), TVellumLineCap::lcRound);
  EXPECT_EQ(canvas.LineJoin(), TVellumLineJoin::ljBevel);
  EXPECT_EQ(canvas.Dash(), (std::vector<float>{4, 2}));
  EXPECT_EQ(canvas.DashOffset(), 1.5f);
  canvas.ClearLineDash();
  EXPECT_TRUE(canvas.Dash().empty());
  EXPECT_EQ(canvas.DashOffset(), 0);
  EXPECT_EQ(canvas.Scale(), 1.0f);
  canvas.SetScale(1.5f);
  EXPECT_EQ(canvas.Scale(), 1.5f);
}

// The fallback clips to the path and then fills a huge box with the gradient. Save and Restore
// keep the clip, and the transform if there is one, from affecting later drawing.
TEST(CanvasBase, PathGradientFillsClipThenFill) {
  TRecordingCanvas canvas;
  TVellumLinearGradientLayer linear;
  canvas.FillPathLinearGradient(linear, kFillRuleEvenOdd);
  EXPECT_EQ(canvas.Sequence(), "FillPathLinearGradient Save ClipToPath FillLinearGradient Restore");
  const auto fill = canvas.Named("FillLinearGradient");
  // The first eight arguments are corner radii and the next four the box: from -1000000, a size of
  // 2000000 reaches +1000000 on both axes.
  EXPECT_EQ(std::vector<float>(fill[0].Args.begin() + 8, fill[0].Args.begin() + 12),
            (std::vector<float>{-1000000, -1000000, 2000000, 2000000}));
  EXPECT_EQ(canvas.Named("ClipToPath")[0].Args[0], kFillRuleEvenOdd);

  // With a gradient transform, the unit box (-1, -1, 3, 3) in gradient space.
  TVellumRadialGradientLayer radial;
  radial.HasTransform = true;
  radial.Transform = {2, 0, 0, 3, 10, 20};
  canvas.ClearCalls();
  canvas.FillPathRadialGradient(radial, 0);
  // Transform comes after ClipToPath, so it applies to the gradient fill and not to the clipping
  // step.
  EXPECT_EQ(canvas.Sequence(),
            "FillPathRadialGradient Save ClipToPath Transform FillRadialGradient Restore");
  EXPECT_EQ(canvas.Named("Transform")[0].Args, (std::vector<float>{2, 0, 0, 3, 10, 20}));
  const auto rfill = canvas.Named("FillRadialGradient");
  EXPECT_EQ(std::vector<float>(rfill[0].Args.begin() + 8, rfill[0].Args.begin() + 12),
            (std::vector<float>{-1, -1, 3, 3}));
  // Zero radii keep the filled box square; rounded corners would cut into the shape the clip
  // gives.
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(rfill[0].Args[i], 0) << "radius " << i;
}

// A side may be at most 16384 and the area at most 16384 * 2048 = 33554432 pixels, with at least
// one pixel a side.
TEST(CanvasBase, FitImageSizeKeepsPicturesWithinTheImageLimits) {
  struct Case {
    const char* name;
    double w, h;
    int32_t fit_w, fit_h;
  };
  // For 100000 x 10 the factor is 0.16384, which turns 10 into 1.6 and rounds to 2. When the area
  // is the limit the result is rounded down: 5792 squared fits and 5793 squared does not. For
  // 16384 x 4000 the factor is the root of 0.512, about 0.7155, giving 11723 x 2862.
  const Case cases[] = {
      {"within the limits, ties to even", 20.5, 9.5, 20, 10},
      {"at both limits", 16384, 2048, 16384, 2048},
      {"one side too long", 100000, 10, 16384, 2},
      {"too many pixels, rounded down to fit", 20355, 20355, 5792, 5792},
      {"too many pixels, shape kept", 16384, 4000, 11723, 2862},
      {"beyond the float range", 1e39, 1e39, 5792, 5792},
      {"under a pixel", 0.2, 0.3, 1, 1},
      {"nothing", 0, -5, 1, 1},
      {"not numbers", NAN, INFINITY, 1, 16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at a value no case expects, so an output that is never written fails the comparison.
    int32_t w = -1, h = -1;
    FitImageSize(c.w, c.h, w, h);
    EXPECT_EQ(w, c.fit_w);
    EXPECT_EQ(h, c.fit_h);
    EXPECT_TRUE(ImageSizeAllowed(w, h));
  }
}

TEST(CanvasBase, LoadWebPFileWithoutDecoderGivesNoImage) {
  TRecordingCanvas canvas;
  EXPECT_EQ(canvas.LoadWebPFile("/nonexistent/file.webp"), 0u);
  const std::string path = ::testing::TempDir() + "canvas_base_empty.webp";
  { std::ofstream(path, std::ios::binary); }
  EXPECT_EQ(canvas.LoadWebPFile(path), 0u);  // empty file
  {
    // The inner scope closes the stream, which flushes it to disk before the file is loaded.
    std::ofstream out(path, std::ios::binary);
    out << "RIFF\x10\0\0\0WEBPVP8 garbage";
  }
  EXPECT_EQ(canvas.LoadWebPFile(path), 0u);
  // Checked over all three attempts: none of them got as far as creating an image.
  EXPECT_EQ(canvas.Count("CreateImageFromPixels"), 0u);
  std::remove(path.c_str());
}

// Tiles of 0.001 over 1000 x 1000 would mean a million columns and a million rows, so the loop has
// to stop at the cap instead of running through them.
TEST(GradientLayerHostile, TinyTileDrawsAtMostTheCap) {
  TRecordingCanvas canvas;
  const TVellumImageHandle img = canvas.AddImage(1, 1);
  canvas.DrawImageTiled(img, 0, 0, 0.001f, 0.001f, 0, 0, 1000, 1000);
  EXPECT_EQ(canvas.Count("DrawImage"), size_t(kMaxDrawnTiles));
  canvas.ClearCalls();
  // A huge area with an empty width never walks its rows.
  canvas.DrawImageTiled(img, 0, 0, 0.001f, 0.001f, 0, 0, 0, 1e30f);
  EXPECT_EQ(canvas.Count("DrawImage"), 0u);
}

}  // namespace
}  // namespace orvelle
