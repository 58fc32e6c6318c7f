/*
 * Feeds images to the native container, mostly as data URIs built in memory, and checks the pixels
 * it draws on a Qt canvas, the sizes it reports and what it caches. Small helpers encode a QImage
 * or forge a PNG header and wrap the bytes as a URI. Tests draw first, call EndDraw and then read
 * the canvas image. Damaged, oversized and unsupported input has to yield handle 0, a size of 0 x
 * 0 and an untouched canvas. Case mapping and the conversion to premultiplied pixels are checked
 * as well.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>
#include <string>
#include <vector>

#include "html/css/background.h"
#include "html/paint/native_container.h"
#include "html/paint/qt/qt_canvas.h"
#include "html/paint/qt/qt_case_mapping.h"
#include "html/paint/qt/qt_image_source.h"
#include "html/paint/qt/support/qt_test_support.h"
#include "html/paint/text_case.h"

namespace orvelle {
namespace {

using test::kRedPixel;
using test::kWhitePixel;

// Encodes through a memory buffer. The result is raw file bytes kept in a string and may contain
// zeros, so callers must go by its size and not by a terminator.
std::string EncodeToText(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.write(image);
  return bytes.toStdString();
}

// Takes a view with a length, so zero bytes inside an image survive; a plain C string such as the
// SVG sources ends at its terminator.
std::string DataUri(std::string_view bytes, const char* type = "image/png") {
  const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return std::string("data:") + type + ";base64," + raw.toBase64().toStdString();
}

QImage Solid(int w, int h, QRgb color) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}

// A PNG that is all header: IHDR of Width x Height, then IEND.
std::string PngHeaderText(uint32_t width, uint32_t height) {
  // Lookup table for the CRC-32 that PNG stores after each chunk. The checksums have to be right,
  // or a decoder could refuse the file for them before the declared size matters.
  uint32_t table[256];
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  std::string out = "\x89PNG\r\n\x1A\n";
  // Writes one chunk: the length of the data as four big-endian bytes, then type and data, then
  // the checksum. The checksum covers type and data but not the length. The 13 bytes of IHDR give
  // the length 00 00 00 0D.
  const auto chunk = [&](const char* type, const std::string& data) {
    const uint32_t n = static_cast<uint32_t>(data.size());
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>(n >> s));
    const std::string body = std::string(type, 4) + data;
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : body) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    crc ^= 0xFFFFFFFFu;
    out += body;
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>(crc >> s));
  };
  std::string ihdr;
  for (uint32_t v : {width, height}) {
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<char>(v >> s));
  }
  // The explicit length keeps the three zero bytes, at which a plain C string would end. With
  // width and height this makes 4 + 4 + 5 = 13 bytes.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
  chunk("IHDR", ihdr);
  chunk("IEND", "");
  return out;
}

// The container draws on a canvas it was given by reference, so the canvas has to outlive it.
// TearDown releases the container first, and the order of the members gives the same result.
class NativeContainerQt : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureQtApp();
    canvas_ = test::WhiteCanvas(200, 100);
    container_ = std::make_unique<TVellumNativeContainer>(*canvas_);
  }
  void TearDown() override {
    // Tests that read pixels have already ended the drawing; the check avoids ending it twice.
    if (canvas_->IsDrawing()) canvas_->EndDraw();
    container_.reset();
  }
  std::unique_ptr<TVellumQtCanvas> canvas_;
  std::unique_ptr<TVellumNativeContainer> container_;
};

TEST_F(NativeContainerQt, CapitalizeWithQtCaseMapping) {
  // The case mapping is global. The old one is kept here and put back at the end so that other
  // tests are not affected.
  const TVellumCaseMapping previous = SetCaseMapping({});
  InstallQtCaseMapping();
  struct Case {
    const char* in;
    TVellumCssTextTransform transform;
    const char* out;
  };
  // The double space must survive capitalizing, and the capital sigma at the end of a word becomes
  // the ordinary small sigma, not the final form. Literals are split before a B because it would
  // otherwise be read as another hex digit.
  const Case cases[] = {
      {"\xC3\xA9lan  vital", TVellumCssTextTransform::Capitalize, "\xC3\x89lan  Vital"},
      {"\xC3\xA9t\xC3\xA9 \xD1\x8F", TVellumCssTextTransform::Uppercase,
       "\xC3\x89T\xC3\x89 \xD0\xAF"},
      {"\xC3\x80"
       "B\xCE\xA3",
       TVellumCssTextTransform::Lowercase,
       "\xC3\xA0"
       "b\xCF\x83"},
      // U+0250 (two bytes) upper-cases to U+2C6F (three bytes).
      {"\xC9\x90x", TVellumCssTextTransform::Capitalize, "\xE2\xB1\xAFx"},
  };
  for (const Case& c : cases) {
    // TransformText edits the string in place and may change its length, as in the last case,
    // where two bytes become three.
    std::string text = c.in;
    container_->TransformText(text, c.transform);
    EXPECT_EQ(text, c.out) << c.in;
  }
  SetCaseMapping(previous);
}

// The 10 px tile starts at x 30 but repeats both ways across the clip box, so x 0 and x 199 are
// red too. Vertically there is a single row, y 40 to 49, and the lines at 39 and 50 stay white.
TEST_F(NativeContainerQt, RepeatXDrawsOneRowAtTheImagesY) {
  const std::string tile = DataUri(EncodeToText(Solid(10, 10, qRgb(255, 0, 0)), "png"));
  TVellumBackgroundLayer layer;
  layer.BorderBox = layer.ClipBox = TVellumPosition{0, 0, 200, 100};
  layer.ImageBox = TVellumPosition{30, 40, 10, 10};
  layer.Repeat = TVellumCssBackgroundRepeat::RepeatX;
  container_->DrawImage(nullptr, layer, tile, "");
  canvas_->EndDraw();
  const QImage& image = canvas_->Image();
  for (int x : {0, 5, 29, 30, 100, 199}) {
    EXPECT_PIXEL(image, x, 40, kRedPixel, 2);
    EXPECT_PIXEL(image, x, 49, kRedPixel, 2);
    EXPECT_PIXEL(image, x, 39, kWhitePixel, 2);
    EXPECT_PIXEL(image, x, 50, kWhitePixel, 2);
  }
  test::MaybeSavePng(image, "native_container_repeat_x");
}

TEST_F(NativeContainerQt, RoundedImageLayerIsClipped) {
  const std::string red = DataUri(EncodeToText(Solid(10, 10, qRgb(255, 0, 0)), "png"));
  TVellumBackgroundLayer layer;
  layer.BorderBox = layer.ClipBox = TVellumPosition{20, 10, 160, 80};
  layer.ImageBox = TVellumPosition{20, 10, 10, 10};
  layer.Repeat = TVellumCssBackgroundRepeat::Repeat;
  layer.Radii = TVellumBorderRadii{30, 30, 30, 30, 30, 30, 30, 30};
  container_->DrawImage(nullptr, layer, red, "");
  canvas_->EndDraw();
  const QImage& image = canvas_->Image();
  // The corners are outside the rounded outline; the middle of each edge is inside.
  for (auto [x, y] : {std::pair{21, 11}, {178, 11}, {21, 88}, {178, 88}}) {
    EXPECT_PIXEL(image, x, y, kWhitePixel, 2);
  }
  for (auto [x, y] : {std::pair{100, 11}, {21, 50}, {178, 50}, {100, 88}, {100, 50}}) {
    EXPECT_PIXEL(image, x, y, kRedPixel, 2);
  }
  EXPECT_PIXEL(image, 19, 50, kWhitePixel, 2);  // outside the clip box
  test::MaybeSavePng(image, "native_container_rounded_layer");
}

TEST_F(NativeContainerQt, DecodedImagesAreCachedOnce) {
  const std::string uri = DataUri(EncodeToText(Solid(7, 3, qRgb(0, 0, 255)), "png"));
  TVellumSize size;
  container_->GetImageSize(uri, "", size);
  EXPECT_EQ(size.Width, 7);
  EXPECT_EQ(size.Height, 3);
  const TVellumImageHandle first = container_->LoadImageData(uri, "");
  EXPECT_EQ(container_->LoadImageData(uri, ""), first);
  // One size query and two loads of the same URI leave a single entry, so the size query and the
  // loads share the decoded image.
  EXPECT_EQ(container_->CachedImageCount(), 1u);
}

TEST(NativeContainerQtImageSource, ConversionMatchesTheCanvasDecoder) {
  test::EnsureQtApp();
  QImage image(3, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(255, 128, 0, 255));
  image.setPixel(1, 0, qRgba(200, 100, 50, 128));
  image.setPixel(2, 0, qRgba(10, 20, 30, 0));
  const TVellumQtImageSource source(image);
  const std::optional<TVellumBgraBuffer> buffer = ImageToBgraBuffer(source);
  ASSERT_TRUE(buffer);
  ASSERT_EQ(buffer->Width, 3);
  // B, G, R, A, premultiplied (rounded down).
  const std::vector<uint8_t> expected = {0, 128, 255, 255, 25, 50, 100, 128, 0, 0, 0, 0};
  EXPECT_EQ(buffer->Pixels, expected);
  EXPECT_EQ(source.Pixel(5, 0).A, 0);  // outside: nothing
}

// Page images are outside data: each of these gives no image and draws nothing.
TEST(ImageDecodeHostileContainer, RefusedAtTheContainer) {
  test::EnsureQtApp();
  // Varied pixels keep the compressed files from shrinking to almost nothing, so a cut or a
  // changed byte in the middle hits picture data.
  QImage noisy(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) noisy.setPixel(x, y, qRgb(x * 4, y * 4, (x * y) & 255));
  }
  const std::string png = EncodeToText(noisy, "png");
  const std::string jpeg = EncodeToText(noisy, "jpeg");
  const std::string bmp = EncodeToText(noisy, "bmp");
  std::string bad_png = png;
  bad_png[bad_png.size() / 2] = static_cast<char>(bad_png[bad_png.size() / 2] ^ 0xFF);
  // The lengths are passed explicitly here and below because the headers contain zero bytes.
  const std::string gif_cut = std::string("GIF89a\x02\x00\x01\x00\x80\x00\x00", 13);
  const std::string webp =
      std::string("RIFF\x28\x00\x00\x00WEBPVP8 \x14\x00\x00\x00", 20) + std::string(20, '\x07');
  const std::string xpm = "/* XPM */\nstatic char* x[] = {\"1 1 1 1\", \"a c #FF0000\", \"a\"};\n";
  // A little-endian TIFF header with one empty directory.
  const std::string tiff = std::string("II*\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00", 14);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"png declaring 30000 x 30000", PngHeaderText(30000, 30000)},
      {"png with damaged pixels", bad_png},
      {"png cut short", png.substr(0, png.size() / 2)},
      {"jpeg cut short", jpeg.substr(0, jpeg.size() / 2)},
      {"bmp cut short", bmp.substr(0, bmp.size() / 2)},
      {"gif without its image", gif_cut},
      {"webp header over garbage", webp},
      {"xpm", xpm},
      {"tiff", tiff},
  };
  auto canvas = test::WhiteCanvas(64, 64);
  TVellumNativeContainer container(*canvas);
  TVellumBackgroundLayer layer;
  layer.BorderBox = layer.ClipBox = layer.ImageBox = TVellumPosition{0, 0, 64, 64};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TBytes bytes(c.bytes.begin(), c.bytes.end());
    // Each input takes three ways in: directly as a stream, as a data URI and as a pending image
    // under its own name. Handle 0 means no image.
    EXPECT_EQ(container.LoadImageFromStream(bytes), 0u);
    const std::string stream_url = "#s" + std::to_string(n++);
    container.AddPendingImage(stream_url, bytes);
    for (const std::string& url : {DataUri(c.bytes), stream_url}) {
      // Starts at 1 x 1 so that the zeros below prove the call wrote the size.
      TVellumSize size{1, 1};
      container.GetImageSize(url, "", size);
      EXPECT_EQ(size.Width, 0);
      EXPECT_EQ(size.Height, 0);
      container.DrawImage(nullptr, layer, url, "");
    }
  }
  // A data URI of 65 MiB is refused before decoding.
  std::string huge = "data:image/png;base64,";
  // The letter A is a valid base64 character, so the content itself gives no reason to refuse the
  // text; its length does.
  huge.append(65u * 1024 * 1024, 'A');
  TVellumSize size{1, 1};
  container.GetImageSize(huge, "", size);
  EXPECT_EQ(size.Width, 0);
  container.DrawImage(nullptr, layer, huge, "");

  canvas->EndDraw();
  // Refused images leave no cache entry, even after being asked for and drawn. The samples below,
  // 9 px apart, check that the canvas is still white.
  EXPECT_EQ(container.CachedImageCount(), 0u);
  for (int y = 0; y < 64; y += 9) {
    for (int x = 0; x < 64; x += 9) EXPECT_PIXEL(canvas->Image(), x, y, kWhitePixel, 2);
  }
}

// An SVG image can be drawn at any size, but layout sees no larger image than
// a decoded one may be: its size is scaled down to the limits.
TEST(ImageDecodeHostileContainer, SvgImagesKeepWithinTheImageLimits) {
  test::EnsureQtApp();
  struct Case {
    const char* name;
    const char* svg;
    float w, h;
  };
  // A side of 100000 is cut to 16384, and the height shrinks by the same factor: 10 * 0.16384 is
  // 1.6, rounded to 2. Halves go to the even number, 20.5 to 20 and 9.5 to 10, and a size under
  // one pixel is raised to 1.
  const Case cases[] = {
      {"unterminated start tag", "<svg width=\"20355", 5792, 5792},
      {"one side too long", "<svg width='100000' height='10'/>", 16384, 2},
      {"a picture's own size", "<svg width='20.5' height='9.5'/>", 20, 10},
      {"under a pixel", "<svg width='0.2' height='0.3'/>", 1, 1},
  };
  auto canvas = test::WhiteCanvas(64, 64);
  TVellumNativeContainer container(*canvas);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string uri = DataUri(c.svg, "image/svg+xml");
    // Unlike the refused files above, even the cut-off SVG tag must give an image here; just its
    // size is limited.
    ASSERT_NE(container.LoadImageData(uri, ""), 0u);
    TVellumSize size;
    container.GetImageSize(uri, "", size);
    EXPECT_EQ(size.Width, c.w);
    EXPECT_EQ(size.Height, c.h);
    EXPECT_TRUE(
        ImageSizeAllowed(static_cast<int64_t>(size.Width), static_cast<int64_t>(size.Height)));
  }
  canvas->EndDraw();
}

}  // namespace
}  // namespace orvelle
