/*
 * Checks how the Qt canvas loads, copies, draws, tiles and masks images, and how the decoder
 * behaves on oversized, damaged or unsuitable input. Test images are made in memory: Encode turns
 * a QImage into file bytes, while kGif and PngHeader are assembled by hand. Loading yields a
 * handle, with 0 meaning failure, and a handle must be freed on the canvas. The fixture does this
 * for handles passed through Keep, and the hostile-input tests free their own. Decoded pixels are
 * read straight from the handle, and drawn ones from a white canvas after EndDraw.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QBuffer>
#include <QImageWriter>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "html/paint/qt/qt_canvas.h"
#include "html/paint/qt/qt_image_decoder.h"
#include "html/paint/qt/support/qt_test_support.h"
#include "html/support/plain_colors.h"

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

using html_test::kBlue;

// Returns the image as the bytes of a file in the given format. A negative quality leaves the
// writer's default. The check is an EXPECT because ASSERT can only be used in functions that
// return void.
std::vector<uint8_t> Encode(const QImage& image, const char* format, int quality = -1) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (quality >= 0) writer.setQuality(quality);
  EXPECT_TRUE(writer.write(image)) << format;
  return {bytes.begin(), bytes.end()};
}

// 32 x 16: the top half in four 8-pixel bands, red, green, blue and
// half-transparent orange; the bottom half white. Bands this wide survive
// JPEG's colour subsampling.
QImage Sample() {
  // The format is not premultiplied, so the half-transparent band stores 200, 100, 50 as written;
  // premultiplying is left to the decoding under test.
  QImage img(32, 16, QImage::Format_ARGB32);
  img.fill(Qt::white);
  const QRgb bands[] = {qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 255), qRgba(0, 0, 255, 255),
                        qRgba(200, 100, 50, 128)};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 32; ++x) img.setPixel(x, y, bands[x / 8]);
  }
  return img;
}

// A GIF of 2 x 1 pixels, red and blue, written by hand (GIF89a).
const std::vector<uint8_t> kGif = {'G',  'I', 'F',  '8',  '9', 'a',  2, 0, 1, 0,
                                   0x80, 0,   0,  // screen 2 x 1, 2-colour table
                                   0xFF, 0,   0,    0,    0,   0xFF,              // red, blue
                                   ',',  0,   0,    0,    0,   2,    0, 1, 0, 0,  // image 2 x 1
                                   2,    2,   0x44, 0x0A, 0,  // LZW: clear, 0, 1, end
                                   ';'};

// Owns one canvas and the handles to release on it. TearDown runs before the members are
// destroyed, so the canvas is still alive when the images are freed.
class QtCanvasImage : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureQtApp(); }
  void TearDown() override {
    for (TVellumImageHandle h : images_) canvas_.FreeImage(h);
  }
  // Records a handle for freeing and passes it on, so it can wrap any load call. A failed load
  // returns 0 and is not recorded. A handle kept here must not also be freed by the test.
  TVellumImageHandle Keep(TVellumImageHandle h) {
    if (h) images_.push_back(h);
    return h;
  }
  TVellumImageHandle Load(const std::vector<uint8_t>& bytes) {
    return Keep(canvas_.LoadImageFromStream(bytes));
  }
  TVellumQtCanvas canvas_;
  std::vector<TVellumImageHandle> images_;
};

// A handle is the address of a TVellumQtImage, so it can be read directly without drawing. It must
// be non-zero and not yet freed; tests assert on the handle first where a load might fail.
Rgba ImagePixel(TVellumImageHandle h, int x, int y) {
  return PixelAt(reinterpret_cast<const TVellumQtImage*>(h)->Image, x, y);
}

TEST_F(QtCanvasImage, DecodesTheEngineFormats) {
  const QImage sample = Sample();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int tolerance;
  };
  // BMP and JPEG get a copy without alpha. JPEG is lossy, so it alone needs a wide tolerance.
  const Case cases[] = {
      {"png", Encode(sample, "png"), 0},
      {"bmp", Encode(sample.convertToFormat(QImage::Format_RGB32), "bmp"), 0},
      {"jpeg", Encode(sample.convertToFormat(QImage::Format_RGB32), "jpeg", 95), 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TVellumImageHandle h = Load(c.bytes);
    ASSERT_NE(h, 0u);
    float w = 0, hgt = 0;
    canvas_.GetImageSize(h, w, hgt);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(hgt, 16);
    // The probes sit well inside their areas: x = 3 in the red band 0..7, x = 19 in the blue band
    // 16..23, and y = 12 in the white lower half. That keeps JPEG's bleeding at band edges out of
    // the result.
    EXPECT_TRUE(Near(ImagePixel(h, 3, 3), kRedPixel, c.tolerance)) << ToString(ImagePixel(h, 3, 3));
    EXPECT_TRUE(Near(ImagePixel(h, 19, 3), kBluePixel, c.tolerance))
        << ToString(ImagePixel(h, 19, 3));
    EXPECT_TRUE(Near(ImagePixel(h, 4, 12), kWhitePixel, c.tolerance));
  }
  // PNG keeps alpha, premultiplied: (200, 100, 50) at 128 -> (100, 50, 25).
  const TVellumImageHandle png = Load(Encode(sample, "png"));
  EXPECT_TRUE(Near(ImagePixel(png, 27, 3), (Rgba{100, 50, 25, 128}), 1))
      << ToString(ImagePixel(png, 27, 3));

  const TVellumImageHandle gif = Load(kGif);
  ASSERT_NE(gif, 0u);
  EXPECT_EQ(ImagePixel(gif, 0, 0), kRedPixel);
  EXPECT_EQ(ImagePixel(gif, 1, 0), kBluePixel);

  // Both start at 1 so that reading 0 afterwards proves the call wrote them for the null handle.
  float w = 1, h = 1;
  canvas_.GetImageSize(0, w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST_F(QtCanvasImage, FilesAndTheSvgRoute) {
  // Stands in for the SVG loader: it records the text it was given and returns 0, so no handle is
  // created and nothing needs freeing.
  class SvgSpy : public TVellumQtCanvas {
   public:
    TVellumImageHandle LoadSvg(std::string_view data) override {
      svg_text = std::string(data);
      return 0;
    }
    std::string svg_text;
  };
  SvgSpy spy;
  const std::string dir = ::testing::TempDir();
  // The suffix is in capitals, so the file must reach LoadSvg whatever the case of its extension.
  const std::string svg = dir + "canvas_image_X.SVG";
  {
    // The enclosing braces close the stream, and so flush the text to disk, before the canvas
    // opens the file.
    std::ofstream out(svg, std::ios::binary);
    out << "<svg width='4' height='2'/>";
  }
  EXPECT_EQ(spy.LoadImageFromFile(svg), 0u);
  EXPECT_EQ(spy.svg_text, "<svg width='4' height='2'/>");
  spy.svg_text.clear();
  EXPECT_EQ(spy.LoadImageFromStream(std::vector<uint8_t>(spy.svg_text.begin(), spy.svg_text.end())),
            0u);

  // Extensions do not choose the decoder: the content does.
  const std::string png = dir + "canvas_image_really_png.jpg";
  {
    const std::vector<uint8_t> bytes = Encode(Sample(), "png");
    // The temporary stream is closed at the end of this statement, so the PNG is complete before
    // it is loaded.
    std::ofstream(png, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  const TVellumImageHandle h = Keep(canvas_.LoadImageFromFile(png));
  ASSERT_NE(h, 0u);
  EXPECT_EQ(ImagePixel(h, 3, 3), kRedPixel);
  EXPECT_EQ(canvas_.LoadImageFromFile(dir + "canvas_image_missing.png"), 0u);
  EXPECT_EQ(canvas_.LoadImageFromFile(dir + "canvas_image_missing.webp"), 0u);
  // Devices and folders are not image files: /dev/zero never ends.
  EXPECT_EQ(canvas_.LoadImageFromFile("/dev/zero"), 0u);
  EXPECT_EQ(canvas_.LoadImageFromFile(dir), 0u);
  std::remove(svg.c_str());
  std::remove(png.c_str());
}

TEST_F(QtCanvasImage, PixelsAreCopied) {
  // 32 bytes in all: two rows of 16, each holding 12 bytes of pixels and 4 of padding. A copy that
  // ignored the stride would take row 1 from byte 12 and miss the blue pixel at byte 16.
  std::vector<uint8_t> px(3 * 2 * 4 + 8, 0);  // stride 16 for 3 pixels a row
  for (int i = 0; i < 2; ++i) {
    px[i * 16 + 0] = 255;  // blue byte
    px[i * 16 + 3] = 255;
  }
  const TVellumImageHandle h = Keep(canvas_.CreateImageFromPixels(3, 2, px.data(), 16));
  ASSERT_NE(h, 0u);
  // Clearing the blue byte in the caller's buffer must not show in the image; if the image still
  // pointed at this memory, the next check would read black.
  px[0] = 0;  // the caller keeps its buffer
  EXPECT_EQ(ImagePixel(h, 0, 0), kBluePixel);
  EXPECT_EQ(ImagePixel(h, 0, 1), kBluePixel);
  EXPECT_EQ(canvas_.CreateImageFromPixels(3, 2, px.data(), 11), 0u);  // stride below 4 x 3
  EXPECT_EQ(canvas_.CreateImageFromPixels(0, 2, px.data(), 16), 0u);
  EXPECT_EQ(canvas_.CreateImageFromPixels(3, 2, nullptr, 16), 0u);
  // One pixel over the width limit of 16384. The buffer holds only 32 bytes, far less than the row
  // claims, so the size has to be refused before any pixel is read.
  EXPECT_EQ(canvas_.CreateImageFromPixels(16385, 1, px.data(), 16385 * 4), 0u);
}

TEST_F(QtCanvasImage, DrawingScalingAndTiling) {
  // 2 x 2 checker: red, blue / blue, red.
  const uint8_t px[] = {0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255};
  const TVellumImageHandle h = Keep(canvas_.CreateImageFromPixels(2, 2, px, 8));
  for (float scale : {1.0f, 1.5f}) {
    SCOPED_TRACE(scale);
    auto c = WhiteCanvas(int(60 * scale), int(60 * scale), scale);
    c->DrawImage(h, 0, 0, 20, 20);  // each source pixel becomes 10 x 10
    c->DrawImageTiled(h, 3, 3, 4, 4, 30, 30, 20, 20);
    // The null image here and the zero-width tile below both aim at the box 0..20 by 40..60, so
    // the single white probe at (10, 45) covers both.
    c->DrawImageTiled(0, 0, 0, 4, 4, 0, 40, 20, 20);
    c->DrawImageTiled(h, 0, 40, 0, 4, 0, 40, 20, 20);  // a zero tile draws nothing
    c->EndDraw();
    test::MaybeSavePng(c->Image(), scale == 1 ? "images" : "images_1_5");
    const QImage& img = c->Image();
    const auto px_at = [scale](float v) { return int(v * scale); };
    EXPECT_PIXEL(img, px_at(3), px_at(3), kRedPixel, 24);
    EXPECT_PIXEL(img, px_at(16), px_at(3), kBluePixel, 24);
    EXPECT_PIXEL(img, px_at(21), px_at(3), kWhitePixel, 0);
    // The tiles (3, 3) + 4k repeat over 30..50 with a period of 4 units.
    for (float y : {31.0f, 35.0f, 42.0f}) {
      for (float x : {31.0f, 36.0f, 43.0f}) {
        // Four units are exactly 4 or 6 device pixels at the two scales, so both probes fall at
        // the same place within their tiles. Equality alone would also hold if nothing had been
        // drawn, so the next line rules out white.
        EXPECT_EQ(PixelAt(img, px_at(x), px_at(y)), PixelAt(img, px_at(x + 4), px_at(y + 4)));
        EXPECT_NE(PixelAt(img, px_at(x), px_at(y)), kWhitePixel);
      }
    }
    EXPECT_PIXEL(img, px_at(29.5f), px_at(40), kWhitePixel, 0);
    EXPECT_PIXEL(img, px_at(50.5f), px_at(40), kWhitePixel, 0);
    EXPECT_PIXEL(img, px_at(10), px_at(45), kWhitePixel, 0);
  }
}

TEST_F(QtCanvasImage, MasksUseTheRedChannel) {
  // 2 x 1 mask image from a PNG: red on the left, black on the right.
  QImage mask_src(2, 1, QImage::Format_ARGB32);
  mask_src.setPixel(0, 0, qRgb(255, 0, 0));
  // This pixel is cyan: no red, but green and blue in full. A mask taken from brightness, alpha or
  // another channel would let paint through here.
  mask_src.setPixel(1, 0, qRgb(0, 255, 255));
  const TVellumImageHandle mask = Load(Encode(mask_src, "png"));
  ASSERT_NE(mask, 0u);
  const uint8_t px[] = {0, 0, 255, 255, 0, 0, 255, 255};
  const TVellumImageHandle from_pixels = Keep(canvas_.CreateImageFromPixels(2, 1, px, 8));

  auto c = WhiteCanvas(80, 40);
  // Full opacity changes no colours; the layer is there to be the outer level that the mask calls
  // must leave open.
  c->PushOpacity(1);
  c->PushMask(mask, 0, 0, 40, 40);
  c->FillRect(kBlue, 0, 0, 80, 40);
  // Unlike the PNG, an image made from raw pixels does not act as a mask. Its PopMask must still
  // be matched to it: if that call removed the real mask, the next one would have nothing of its
  // own to pop.
  c->PushMask(from_pixels, 0, 0, 40, 40);  // pushes nothing ...
  c->PopMask();                            // ... and so pops nothing
  c->PopMask();
  // The strip at 60..80 lies outside the mask's 0..40, so it shows only if the mask has really
  // been popped.
  c->FillRect(TVellumWebColor::Create(255, 0, 0), 60, 0, 20, 40);  // still inside the opacity layer
  c->PopOpacity();
  c->EndDraw();
  EXPECT_EQ(c->LastPaintImbalance(), 0);
  test::MaybeSavePng(c->Image(), "mask");
  const QImage& img = c->Image();
  EXPECT_PIXEL(img, 5, 20, kBluePixel, 0);    // red in the mask: kept
  EXPECT_PIXEL(img, 35, 20, kWhitePixel, 0);  // black in the mask: gone
  EXPECT_PIXEL(img, 50, 20, kWhitePixel, 0);  // outside the mask: gone
  EXPECT_PIXEL(img, 70, 20, kRedPixel, 0);
}

// A PNG that is all header: IHDR of Width x Height, then IEND.
std::vector<uint8_t> PngHeader(uint32_t width, uint32_t height) {
  // The CRC-32 table is filled on first use. Entry 1 serves as the flag because it is non-zero
  // once computed, whereas entry 0 is 0 even in a finished table.
  static uint32_t table[256];
  if (!table[1]) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
  }
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // Appends one PNG chunk: big-endian length, four-letter type, data, then a CRC over type and
  // data but not the length. The CRCs must be right, or the header could be refused for a bad
  // checksum and the size limit would go untested.
  const auto chunk = [&](const char* type, std::vector<uint8_t> data) {
    const uint32_t n = uint32_t(data.size());
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(n >> s));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : body) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    crc ^= 0xFFFFFFFFu;
    out.insert(out.end(), body.begin(), body.end());
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(crc >> s));
  };
  std::vector<uint8_t> ihdr;
  for (uint32_t v : {width, height}) {
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(uint8_t(v >> s));
  }
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
  chunk("IHDR", ihdr);
  chunk("IEND", {});
  return out;
}

// The peak resident memory of this process, which Linux reports in kilobytes. It is a high-water
// mark and does not fall when memory is freed.
long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST(ImageDecodeHostile, SizeLimitsBeforeAnyPixels) {
  test::EnsureQtApp();
  TVellumQtCanvas canvas;
  // Taken once Qt and the canvas exist, so their start-up cost is not counted, and before the
  // large images below raise the peak.
  const long before = PeakRssKb();
  EXPECT_EQ(canvas.LoadImageFromStream(PngHeader(30000, 30000)), 0u);
  // At 4 bytes a pixel, 30000 x 30000 would need 3.6 billion bytes. Staying under 32 MiB of growth
  // shows that the size was refused before such a buffer was filled.
  EXPECT_LT(PeakRssKb() - before, 32 * 1024);
  struct Case {
    uint32_t w, h;
    bool allowed;
  };
  // Only the header is checked here: the allowed sizes still fail, later,
  // for want of pixel data.
  const Case cases[] = {{16385, 1, false}, {1, 16385, false}, {16384, 2049, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    EXPECT_TRUE(DecodeRasterImage(PngHeader(c.w, c.h)).isNull());
  }
  // The limits themselves pass.
  QImage edge(16384, 1, QImage::Format_ARGB32);
  edge.fill(Qt::red);
  const TVellumImageHandle h = canvas.LoadImageFromStream(Encode(edge, "png"));
  EXPECT_NE(h, 0u);
  canvas.FreeImage(h);
  QImage big(16384, 2048, QImage::Format_RGB32);
  big.fill(Qt::blue);
  const QImage decoded = DecodeRasterImage(Encode(big, "png"));
  EXPECT_EQ(decoded.size(), QSize(16384, 2048));
}

// Takes the bytes by value, so the caller's file stays whole. The minimum keeps a large count from
// padding the data with zeros.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t keep) {
  bytes.resize(std::min(bytes.size(), keep));
  return bytes;
}

TEST(ImageDecodeHostile, CorruptAndTruncatedData) {
  test::EnsureQtApp();
  QImage noisy(64, 64, QImage::Format_RGB32);
  // The colours vary across the image, so the encoders produce a real body of pixel data for the
  // cuts and the damage to land in.
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) noisy.setPixel(x, y, qRgb(x * 4, y * 4, (x * y) & 255));
  }
  const std::vector<uint8_t> png = Encode(noisy, "png");
  const std::vector<uint8_t> jpeg = Encode(noisy, "jpeg", 90);
  const std::vector<uint8_t> bmp = Encode(noisy, "bmp");
  std::vector<uint8_t> bad_crc = png;
  // The offset is 8 bytes of signature, 4 of length, 4 of type and 13 of IHDR data, 29 in all,
  // which is the first byte of the CRC.
  bad_crc[29] ^= 0x55;  // IHDR's CRC
  std::vector<uint8_t> bad_data = png;
  bad_data[bad_data.size() / 2] ^= 0xFF;  // inside the compressed pixels
  // This is a complete 1 x 1 XPM image, not a damaged one, so its case checks that the format
  // itself is refused.
  const std::string xpm = "/* XPM */\nstatic char* x[] = {\"1 1 1 1\", \"a c #FF0000\", \"a\"};\n";
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // The cuts end at different depths. Twenty bytes of PNG stop inside IHDR, after the width. The
  // GIF less four bytes loses its pixel codes as well as the trailer. The BMP misses a single
  // byte, so even an almost complete image must give 0 and not a partly filled picture.
  const Case cases[] = {
      {"empty", {}},
      {"png with a bad CRC", bad_crc},
      {"png with damaged pixels", bad_data},
      {"png cut short", Cut(png, png.size() / 2)},
      {"png cut at the header", Cut(png, 20)},
      {"jpeg cut short", Cut(jpeg, jpeg.size() / 2)},
      {"jpeg cut at the header", Cut(jpeg, 30)},
      {"bmp cut short", Cut(bmp, bmp.size() / 2)},
      {"bmp one byte short", Cut(bmp, bmp.size() - 1)},
      {"jpeg without its end marker", Cut(jpeg, jpeg.size() - 2)},
      {"gif cut short", Cut(kGif, kGif.size() - 4)},
      {"webp header over garbage",
       {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8',
        ' ', 20,  0,   0,   0,  1, 2, 3, 4,   5,   6,   7,   8,   9,   10}},
      {"xpm text", {xpm.begin(), xpm.end()}},
      {"random bytes", {0x89, 'P', 'N', 'G', 1, 2, 3}},
  };
  TVellumQtCanvas canvas;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TVellumImageHandle h = canvas.LoadImageFromStream(c.bytes);
    EXPECT_EQ(h, 0u);
    // The handle should be 0 here, so this also exercises freeing a null handle. If a case did
    // decode, the image would be released and the loop would go on.
    canvas.FreeImage(h);
  }
  // The files as they are decode.
  // A GIF whose first frame is whole decodes without its trailer.
  const std::vector<uint8_t> no_trailer = Cut(kGif, kGif.size() - 1);
  // Without this, the failures above could come from bad source files and prove nothing about the
  // damage. The GIF lacks only its last byte, the trailer, so its pixel data is still complete.
  for (const auto* bytes : {&png, &jpeg, &bmp, &no_trailer}) {
    const TVellumImageHandle h = canvas.LoadImageFromStream(*bytes);
    EXPECT_NE(h, 0u);
    canvas.FreeImage(h);
  }
  const std::string empty = ::testing::TempDir() + "canvas_image_empty.png";
  { std::ofstream(empty, std::ios::binary); }
  // The file exists but holds no bytes, which is a different path from the missing files tested
  // earlier.
  EXPECT_EQ(canvas.LoadImageFromFile(empty), 0u);
  std::remove(empty.c_str());
}

}  // namespace
}  // namespace orvelle
