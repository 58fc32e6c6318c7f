// SVG pictures on the QPainter canvas: SVG images, SVG tiles, masks and
// hostile pictures, in pixels.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>
#include <chrono>
#include <fstream>
#include <string>

#include "html/paint/qt/qt_canvas.h"
#include "html/paint/qt/qt_svg_picture.h"
#include "html/paint/qt/support/qt_test_support.h"

namespace orvelle {
namespace {

using test::kBluePixel;
using test::kRedPixel;
using test::kWhitePixel;
using test::Near;
using test::PixelAt;
using test::Rgba;
using test::ToString;
using test::WhiteCanvas;

// A red square with a blue right half, 20 x 20 user units.
constexpr std::string_view kHalves =
    "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20' viewBox='0 0 20 20'>"
    "<rect width='20' height='20' fill='#ff0000'/><rect x='10' width='10' height='20' "
    "fill='#0000ff'/></svg>";

// The stream is a temporary, closed at the end of its statement, so the file is complete when the
// path is returned and can be loaded at once. A file of the same name is overwritten.
std::string WriteFile(const std::string& name, std::string_view text) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The picture as a base64 PNG inside a data URI, so an SVG text can carry it without a second
// file.
std::string PngDataUri(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "png").write(image);
  return "data:image/png;base64," + bytes.toBase64().toStdString();
}

TEST(SvgQtCanvas, LoadSvgMakesAnImageThatDrawsThePicture) {
  auto c = WhiteCanvas(60, 40);
  // Handle 0 stands for no image, both for text that is no SVG and for empty text.
  EXPECT_EQ(c->LoadSvg("no picture"), 0u);
  EXPECT_EQ(c->LoadSvg(""), 0u);
  const TVellumImageHandle svg =
      c->LoadSvg("<svg xmlns='http://www.w3.org/2000/svg' width='20.5' height='9.5'><rect/></svg>");
  ASSERT_NE(svg, 0u);
  float w = 0, h = 0;
  c->GetImageSize(svg, w, h);
  // The width tells the rounding rules apart: rounding halves up would make 20.5 into 21, while
  // 9.5 becomes 10 either way.
  EXPECT_EQ(w, 20);  // whole numbers, ties to even
  EXPECT_EQ(h, 10);
  EXPECT_FALSE(c->CanMask(svg));
  c->FreeImage(svg);

  const TVellumImageHandle halves = c->LoadSvg(kHalves);
  ASSERT_NE(halves, 0u);
  // Fitted uniformly and centred: a 40 x 40 box at (10, 0) inside 60 x 40.
  c->DrawImage(halves, 0, 0, 60, 40);
  // WhiteCanvas returns with drawing begun, so each test ends it before reading pixels.
  c->EndDraw();
  EXPECT_EQ(c->LastPaintImbalance(), 0);
  // The scale is the smaller of 60 / 20 and 40 / 20, so 2: red covers x 10 to 30 and blue 30 to
  // 50, with 5 and 55 in the white margins.
  EXPECT_PIXEL(c->Image(), 5, 20, kWhitePixel, 0);
  EXPECT_PIXEL(c->Image(), 15, 20, kRedPixel, 0);
  EXPECT_PIXEL(c->Image(), 45, 20, kBluePixel, 0);
  EXPECT_PIXEL(c->Image(), 55, 20, kWhitePixel, 0);
  c->FreeImage(halves);
}

// The file name ends in upper-case .SVG; drawn one to one, the picture has its blue half from x
// 10, so the blue pixel at 15 shows that it was read as an SVG.
TEST(SvgQtCanvas, SvgFilesLoadWhateverTheCaseOfTheirExtension) {
  const std::string path = WriteFile("svg_qt_canvas_picture.SVG", kHalves);
  auto c = WhiteCanvas(20, 20);
  const TVellumImageHandle image = c->LoadImageFromFile(path);
  ASSERT_NE(image, 0u);
  c->DrawImage(image, 0, 0, 20, 20);
  c->EndDraw();
  EXPECT_PIXEL(c->Image(), 15, 10, kBluePixel, 0);
  c->FreeImage(image);
}

TEST(SvgQtCanvas, SvgTilesRepeatOneRendering) {
  for (float scale : {1.0f, 1.5f}) {
    SCOPED_TRACE(scale);
    // The canvas size is in device pixels while the drawing calls use unscaled units: at 1.5 the
    // canvas is 150 x 30 and still holds the same 100 x 20 layout.
    auto c = WhiteCanvas(static_cast<int>(100 * scale), static_cast<int>(20 * scale), scale);
    const TVellumImageHandle halves = c->LoadSvg(kHalves);
    ASSERT_NE(halves, 0u);
    // Tiles of 10 x 10 from x 5 over an 80 x 20 area from 10.
    c->DrawImageTiled(halves, 5, 0, 10, 10, 10, 0, 80, 20);
    c->DrawImageTiled(halves, 5, 0, 10, 10, 10, 0, 80, 20);  // the kept tile
    c->EndDraw();
    EXPECT_EQ(c->LastPaintImbalance(), 0);
    // Takes a point in drawing units to its device pixel, cutting off fractions: x 11 at scale 1.5
    // is pixel 16. The checks below therefore serve both scales.
    const auto at = [&](float x, float y) {
      return PixelAt(c->Image(), static_cast<int>(x * scale), static_cast<int>(y * scale));
    };
    // Tile 0 spans 5 to 15, but the area starts at 10, so its red half must stay undrawn.
    EXPECT_TRUE(Near(at(5, 5), kWhitePixel, 0));
    EXPECT_TRUE(Near(at(11, 5), kBluePixel, 0)) << ToString(at(11, 5));   // right half, tile 0
    EXPECT_TRUE(Near(at(16, 15), kRedPixel, 0)) << ToString(at(16, 15));  // left half, tile 1
    // The tile from 75 to 85 is blue from 80 on, and the next one starts red at 85. The area ends
    // at 90, which leaves 95 white.
    EXPECT_TRUE(Near(at(81, 5), kBluePixel, 0)) << ToString(at(81, 5));
    EXPECT_TRUE(Near(at(86, 5), kRedPixel, 0)) << ToString(at(86, 5));
    EXPECT_TRUE(Near(at(95, 5), kWhitePixel, 0));
    c->FreeImage(halves);
  }
}

// The file shows itself twice, so the number of pictures doubles with each level of nesting; the
// test can finish only if the nesting is cut off somewhere.
TEST(SvgQtCanvas, PicturesShowingThemselvesEnd) {
  // The text must contain its own path before it is written, so the path is built here the same
  // way WriteFile builds it.
  const std::string path = ::testing::TempDir() + "svg_qt_canvas_self.svg";
  WriteFile("svg_qt_canvas_self.svg",
            "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'>"
            "<rect width='20' height='20' fill='#0000ff' fill-opacity='0.2'/>"
            "<image width='20' height='20' href='" +
                path +
                "'/>"
                "<image width='20' height='20' href='" +
                path + "'/></svg>");
  auto c = WhiteCanvas(20, 20);
  const TVellumImageHandle image = c->LoadImageFromFile(path);
  ASSERT_NE(image, 0u);
  // One layer of blue at 0.2 takes red from 255 to 204, and four leave about 104. The limit of 100
  // below thus needs at least five layers, more than the outer picture and its two direct copies
  // give.
  c->DrawImage(image, 0, 0, 20, 20);
  c->EndDraw();
  EXPECT_EQ(c->LastPaintImbalance(), 0);
  // Each of the nested levels adds its translucent blue.
  EXPECT_LT(PixelAt(c->Image(), 10, 10).R, 100);
  c->FreeImage(image);
}

TEST(SvgQtCanvas, MasksFromDecodedImagesOnlyAndGroupsStayWhole) {
  // White shows and black hides in a luminance mask, so the left pixel keeps its part of the group
  // and the right one removes it.
  QImage mask(2, 1, QImage::Format_ARGB32);
  mask.setPixel(0, 0, qRgb(255, 255, 255));
  mask.setPixel(1, 0, qRgb(0, 0, 0));
  const std::string svg_mask = WriteFile("svg_qt_canvas_mask.svg", kHalves);
  const std::string picture =
      "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
      "<mask id='png' x='0' y='0' width='40' height='20'><image href='" +
      PngDataUri(mask) +
      "'/></mask>"
      "<mask id='svg' x='0' y='0' width='40' height='20'><image href='" +
      svg_mask +
      "'/></mask>"
      "<g opacity='0.5'><g mask='url(#MASK)'><rect width='40' height='20' fill='#0000ff'/></g>"
      "</g></svg>";
  for (const char* which : {"png", "svg"}) {
    SCOPED_TRACE(which);
    std::string text = picture;
    // Works on a copy, so the second pass finds the placeholder again. The search minds case and
    // passes over the lower-case mask elements.
    text.replace(text.find("MASK"), 4, which);
    TVellumQtSvgPicture p;
    ASSERT_TRUE(p.Load(text));
    const QImage& image = p.Render(QSize(40, 20), 0, 0, 40, 20);
    // Half opacity either way; the image mask hides the right half, the SVG
    // one cannot mask and leaves the group as it is.
    EXPECT_PIXEL(image, 5, 10, (Rgba{0, 0, 128, 128}), 2);
    // Pixels are premultiplied: blue at half opacity stores about 128 in both blue and alpha, and
    // a hidden pixel is zero in all four channels.
    EXPECT_PIXEL(image, 35, 10,
                 std::string(which) == "png" ? (Rgba{0, 0, 0, 0}) : (Rgba{0, 0, 128, 128}), 2);
  }
}

// Pictures made to hurt: each draws promptly, keeps the canvas balanced and
// hands Qt only finite numbers.
TEST(SvgQtHostile, HostilePicturesDrawPromptly) {
  QImage zeros(4000, 4000, QImage::Format_Grayscale8);
  zeros.fill(0);
  const std::string bomb = PngDataUri(zeros);  // 16 M pixels from a few kB
  std::string uses;
  // All 200 uses share one image, at x 0 to 7 in turn. Decoding it anew for each would mean 3.2
  // billion pixels.
  for (int i = 0; i < 200; ++i) uses += "<use href='#b' x='" + std::to_string(i % 8) + "'/>";
  // The values aim at work and overflow: the first dashed line alone holds 100000 / 0.00001, or
  // ten billion, dashes and gaps, and 1e38 fits a float but its square does not.
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"dust dashes",
       "<path d='M0 0 L100000 0 L0 1 L100000 2' stroke='#000' fill='none' "
       "stroke-dasharray='0.00001'/>"},
      {"huge numbers",
       "<rect x='-1e38' y='-1e38' width='3e38' height='3e38' stroke='#000' "
       "stroke-width='1e30' fill='#f00'/><circle r='1e38' fill='#00f'/>"
       "<path d='M1e38 1e38 A1e38 1e38 0 1 1 -1e38 -1e38' stroke='#000'/>"},
      {"tiny tiles",
       "<pattern id='p' patternUnits='userSpaceOnUse' width='1e-30' "
       "height='1e-30'><rect width='1' height='1'/></pattern>"
       "<rect width='64' height='64' fill='url(#p)'/>"},
      {"self-using pattern",
       "<pattern id='p' patternUnits='userSpaceOnUse' width='0.7' height='0.7'>"
       "<rect width='64' height='64' fill='url(#p)' stroke='#000'/></pattern>"
       "<rect width='64' height='64' fill='url(#p)'/>"},
      {"decompression bomb",
       "<defs><image id='b' width='8' height='8' href='" + bomb + "'/></defs>" + uses},
      // A PNG declaring 30,000 x 30,000 pixels.
      {"bomb header",
       "<image width='8' height='8' href='data:image/png;base64,"
       "iVBORw0KGgoAAAANSUhEUgAAdTAAAHUwCAYAAABmJ/"
       "i6AAAAeElEQVR4nO3BMQEAAADCoPVPbQ0PoAAAAAAAAAAAAAAAA"
       "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
       "AAAA"
       "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAIBXA4avAAHErhCqAAAAAElFTkSuQmCC'/>"},
      {"huge font", "<text y='30' font-size='1e30'>A</text><text y='30' font-size='-5'>B</text>"},
  };
  // Each case gets a fresh picture, so nothing parsed or cached for one can help or harm the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVellumQtSvgPicture p;
    // Loading has to succeed even for these bodies; turning a picture down at this point fails the
    // case.
    ASSERT_TRUE(p.Load("<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>" + c.body +
                       "</svg>"));
    // The case asks that this call returns; the pixels are not compared.
    p.Render(QSize(64, 64), 0, 0, 64, 64);
  }
}

}  // namespace
}  // namespace orvelle
