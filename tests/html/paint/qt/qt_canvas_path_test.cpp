#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "html/paint/qt/qt_canvas.h"
#include "html/paint/qt/support/qt_test_support.h"
#include "html/support/plain_colors.h"

namespace orvelle {
namespace {

using test::kBluePixel;
using test::kRedPixel;
using test::kWhitePixel;
using test::Rgba;
using test::WhiteCanvas;

using html_test::kBlue;
using html_test::kRed;
using test::kClear;

// A five-pointed star drawn in one stroke around (50, 50): its middle is
// wound twice.
void Star(TVellumCanvas& c) {
  for (int i = 0; i < 5; ++i) {
    const double a = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
    const float x = float(50 + 45 * std::cos(a)), y = float(50 + 45 * std::sin(a));
    if (i == 0) {
      c.MoveTo(x, y);
    } else {
      c.LineTo(x, y);
    }
  }
  c.ClosePath();
}

TEST(QtCanvasPath, FillRules) {
  for (uint8_t rule : {kFillRuleEvenOdd, uint8_t(0)}) {
    SCOPED_TRACE(int(rule));
    auto c = WhiteCanvas(100, 100);
    c->BeginPath();
    Star(*c);
    c->FillPath(kRed, rule);
    c->EndDraw();
    test::MaybeSavePng(c->Image(), rule ? "star_evenodd" : "star_nonzero");
    EXPECT_PIXEL(c->Image(), 50, 15, kRedPixel, 0);  // a point of the star
    EXPECT_PIXEL(c->Image(), 50, 52, rule == kFillRuleEvenOdd ? kWhitePixel : kRedPixel, 0);
  }
}

TEST(QtCanvasPath, FiguresAndConsumption) {
  auto c = WhiteCanvas(60, 60);
  // No figure open: LineTo is ignored; MoveTo starts a path by itself.
  c->LineTo(50, 50);
  c->MoveTo(10, 10);
  c->LineTo(30, 10);
  c->LineTo(30, 30);
  c->ClosePath();
  c->LineTo(10, 50);  // after ClosePath: ignored
  c->FillPath(kRed, 0);
  // A transparent fill still ends the path: the stroke has nothing to draw.
  c->MoveTo(40, 40);
  c->LineTo(55, 55);
  c->FillPath(kClear, 0);
  c->StrokePath(kBlue, 4);
  c->EndDraw();
  const QImage& img = c->Image();
  EXPECT_PIXEL(img, 27, 15, kRedPixel, 0);
  EXPECT_PIXEL(img, 12, 40, kWhitePixel, 0);
  EXPECT_PIXEL(img, 48, 48, kWhitePixel, 0);
  EXPECT_PIXEL(img, 50, 50, kWhitePixel, 0);

  // A path with a point that is not finite draws nothing.
  auto bad = WhiteCanvas(20, 20);
  const QImage white = bad->Image().copy();
  bad->MoveTo(0, 0);
  bad->LineTo(NAN, 10);
  bad->LineTo(20, 20);
  bad->FillStrokePath(kRed, kBlue, 0, 2);
  bad->EndDraw();
  EXPECT_EQ(bad->Image(), white);
}

TEST(QtCanvasPath, StrokeStyles) {
  TVellumQtCanvas c;
  const float dashes[] = {4, 2};
  c.SetLineDash(dashes, 3);
  QPen pen = c.MakeStrokeStyle(2);
  EXPECT_EQ(pen.dashPattern(), (QList<qreal>{2, 1}));  // in stroke widths
  EXPECT_DOUBLE_EQ(pen.dashOffset(), 1.5);
  EXPECT_DOUBLE_EQ(pen.miterLimit(), 4);
  EXPECT_EQ(pen.capStyle(), Qt::FlatCap);
  EXPECT_EQ(pen.joinStyle(), Qt::SvgMiterJoin);
  EXPECT_EQ(c.MakeStrokeStyle(0).style(), Qt::SolidLine);  // no width: solid
  const float odd[] = {3};
  c.SetLineDash(odd, 0);
  EXPECT_EQ(c.MakeStrokeStyle(1).dashPattern(), (QList<qreal>{3, 3}));
  const float negative[] = {5, -1};
  c.SetLineDash(negative, 0);
  EXPECT_EQ(c.MakeStrokeStyle(1).style(), Qt::SolidLine);
  c.ClearLineDash();
  c.SetLineStyle(TVellumLineCap::lcRound, TVellumLineJoin::ljRound);
  EXPECT_EQ(c.MakeStrokeStyle(1).capStyle(), Qt::RoundCap);
  EXPECT_EQ(c.MakeStrokeStyle(1).joinStyle(), Qt::RoundJoin);
  c.SetLineStyle(TVellumLineCap::lcSquare, TVellumLineJoin::ljBevel);
  EXPECT_EQ(c.MakeStrokeStyle(1).capStyle(), Qt::SquareCap);
  EXPECT_EQ(c.MakeStrokeStyle(1).joinStyle(), Qt::BevelJoin);

  // A sharp corner under miter limit 4 is bevelled; a right angle is mitred.
  auto img = WhiteCanvas(100, 60);
  img->SetLineStyle(TVellumLineCap::lcButt, TVellumLineJoin::ljMiter);
  img->MoveTo(10, 50);
  img->LineTo(25, 10);  // about 41 degrees at the top: miter ratio 2.9, kept
  img->LineTo(40, 50);
  img->StrokePath(kRed, 6);
  img->MoveTo(60, 50);
  img->LineTo(70, 10);  // about 28 degrees: ratio 4.1, bevelled
  img->LineTo(80, 50);
  img->StrokePath(kRed, 6);
  img->SetLineStyle(TVellumLineCap::lcButt, TVellumLineJoin::ljMiter);
  img->EndDraw();
  test::MaybeSavePng(img->Image(), "miters");
  EXPECT_PIXEL(img->Image(), 25, 4, kRedPixel, 40);   // the miter's tip reaches past the line
  EXPECT_PIXEL(img->Image(), 70, 3, kWhitePixel, 0);  // cut off at the bevel
}

TEST(QtCanvasPath, TransformsAndClips) {
  for (float scale : {1.0f, 1.5f}) {
    SCOPED_TRACE(scale);
    auto c = WhiteCanvas(int(80 * scale), int(80 * scale), scale);
    c->Save();
    c->Transform(2, 0, 0, 2, 10, 0);  // (1, 1) -> (12, 2)
    c->MoveTo(1, 1);
    c->LineTo(2, 1);
    c->LineTo(2, 2);
    c->LineTo(1, 2);
    c->FillPath(kBlue, 0);
    c->Restore();
    // A round clip: the square's corners are cut.
    c->Save();
    c->MoveTo(40, 20);
    c->CurveTo(51.05f, 20, 60, 28.95f, 60, 40);
    c->CurveTo(60, 51.05f, 51.05f, 60, 40, 60);
    c->CurveTo(28.95f, 60, 20, 51.05f, 20, 40);
    c->CurveTo(20, 28.95f, 28.95f, 20, 40, 20);
    c->ClosePath();
    c->ClipToPath(0);
    c->FillRect(kRed, 20, 20, 40, 40);
    c->Restore();
    c->FillRect(kRed, 70, 70, 5, 5);  // after Restore: no clip
    c->EndDraw();
    const QImage& img = c->Image();
    const auto px = [scale](float v) { return int(v * scale); };
    EXPECT_PIXEL(img, px(12.2f), px(2.2f), kBluePixel, 0);
    EXPECT_PIXEL(img, px(13.8f), px(3.8f), kBluePixel, 0);
    EXPECT_PIXEL(img, px(14.5f), px(2.5f), kWhitePixel, 0);
    EXPECT_PIXEL(img, px(40), px(40), kRedPixel, 0);
    EXPECT_PIXEL(img, px(21), px(21), kWhitePixel, 0);
    EXPECT_PIXEL(img, px(72), px(72), kRedPixel, 0);
  }
}

TEST(QtCanvasPath, GradientFillsAndStrokes) {
  TVellumLinearGradientLayer g;
  g.ColorPoints = {MakeColorPoint(0, kRed), MakeColorPoint(1, kBlue)};
  g.EndX = 1;  // a unit gradient placed by its transform ...
  g.HasTransform = true;
  g.Transform = {100, 0, 0, 1, 0, 0};  // ... across x 0..100
  auto c = WhiteCanvas(100, 40);
  c->MoveTo(0, 0);
  c->LineTo(100, 0);
  c->LineTo(100, 20);
  c->LineTo(0, 20);
  c->ClosePath();
  c->FillPathLinearGradient(g, 0);
  TVellumRadialGradientLayer r;
  r.ColorPoints = {MakeColorPoint(0, kRed), MakeColorPoint(1, kBlue)};
  r.CenterX = 50;
  r.CenterY = 30;
  r.RadiusX = r.RadiusY = 5;
  c->MoveTo(0, 30);
  c->LineTo(100, 30);
  c->StrokePathRadialGradient(r, 6);
  c->EndDraw();
  const QImage& img = c->Image();
  EXPECT_PIXEL(img, 1, 10, kRedPixel, 8);
  EXPECT_PIXEL(img, 50, 10, (Rgba{128, 0, 128, 255}), 6);
  EXPECT_PIXEL(img, 98, 10, kBluePixel, 8);
  EXPECT_PIXEL(img, 50, 30, kRedPixel, 40);
  EXPECT_PIXEL(img, 90, 30, kBluePixel, 0);
  EXPECT_PIXEL(img, 90, 35, kWhitePixel, 0);
}

}  // namespace
}  // namespace orvelle
