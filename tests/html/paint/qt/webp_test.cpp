#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "html/base/webp_decoder.h"
#include "html/paint/qt/qt_canvas.h"
#include "html/paint/qt/qt_image_decoder.h"
#include "html/paint/qt/support/qt_test_support.h"

namespace orvelle {
namespace {

TEST(WebP, PremultiplyVectors) {
  uint8_t px[] = {10, 20, 30, 128, 40, 50, 60, 0, 1, 2, 3, 255, 255, 255, 255, 1};
  PremultiplyBgra(px, 4);
  const uint8_t expected[] = {5, 10, 15, 128, 0, 0, 0, 0, 1, 2, 3, 255, 1, 1, 1, 1};
  EXPECT_EQ(std::vector<uint8_t>(px, px + 16), std::vector<uint8_t>(expected, expected + 16));
}

// A smooth 48 x 32 picture with an alpha ramp, so lossy coding stays close.
QImage Source() {
  QImage img(48, 32, QImage::Format_ARGB32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 48; ++x) img.setPixel(x, y, qRgba(x * 5, y * 8, 200 - x * 2, 255 - y * 4));
  }
  return img;
}

class WebPFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureQtApp();
    if (std::system("cwebp -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "cwebp is missing";
    ASSERT_TRUE(IsWebPAvailable()) << "libwebp.so.7 could not be loaded";
    // Tests may run at once in separate processes: each keeps its own files.
    dir_ = ::testing::TempDir() + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           "_";
    png_ = dir_ + "webp_source.png";
    ASSERT_TRUE(Source().save(QString::fromStdString(png_), "PNG"));
  }
  void TearDown() override {
    for (const std::string& f : files_) std::remove(f.c_str());
    std::remove(png_.c_str());
  }
  // The bytes of the picture coded by cwebp with Options.
  std::vector<uint8_t> Make(const std::string& name, const std::string& options) {
    const std::string out = dir_ + name;
    files_.push_back(out);
    const std::string cmd = "cwebp -quiet " + options + " '" + png_ + "' -o '" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    QFile f(QString::fromStdString(out));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return {b.begin(), b.end()};
  }
  std::string dir_, png_;
  std::vector<std::string> files_;
};

// The largest difference of any byte against the premultiplied source.
int MaxDifference(const uint8_t* pixels, int width, int height) {
  const QImage src = Source().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  int worst = 0;
  for (int y = 0; y < height; ++y) {
    const uchar* s = src.constScanLine(y);
    for (int i = 0; i < width * 4; ++i) {
      worst = std::max(worst, std::abs(int(s[i]) - int(pixels[(y * width) * 4 + i])));
    }
  }
  return worst;
}

TEST_F(WebPFiles, LosslessAndLossyDecode) {
  struct Case {
    const char* name;
    const char* options;
    int tolerance;
  };
  for (const Case& c :
       {Case{"lossless.webp", "-lossless -exact", 1}, Case{"lossy.webp", "-q 95", 8}}) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = Make(c.name, c.options);
    ASSERT_FALSE(bytes.empty());
    int32_t w = 0, h = 0;
    uint8_t* pixels = nullptr;
    ASSERT_TRUE(DecodeWebP(bytes.data(), bytes.size(), w, h, pixels));
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 32);
    // Qt premultiplies with its own rounding; one step of difference is allowed.
    EXPECT_LE(MaxDifference(pixels, w, h), c.tolerance);
    FreeWebP(pixels);

    // Cut short, the data is refused.
    for (size_t keep : {bytes.size() / 2, size_t(30), size_t(12)}) {
      EXPECT_FALSE(DecodeWebP(bytes.data(), keep, w, h, pixels)) << keep;
      EXPECT_EQ(pixels, nullptr);
      EXPECT_EQ(w, 0);
    }
  }
}

TEST_F(WebPFiles, CanvasLoadsWebPFilesAfterItsOwnReaders) {
  Make("canvas.webp", "-lossless -exact");
  TVellumQtCanvas canvas;
  const TVellumImageHandle h = canvas.LoadImageFromFile(dir_ + "canvas.webp");
  ASSERT_NE(h, 0u);
  float w = 0, hh = 0;
  canvas.GetImageSize(h, w, hh);
  EXPECT_EQ(w, 48);
  EXPECT_EQ(hh, 32);
  const TVellumQtImage* img = reinterpret_cast<const TVellumQtImage*>(h);
  EXPECT_TRUE(img->FromDecoder);
  canvas.FreeImage(h);
  // The base loader makes an image from pixels.
  const TVellumImageHandle base = canvas.LoadWebPFile(dir_ + "canvas.webp");
  ASSERT_NE(base, 0u);
  EXPECT_FALSE(reinterpret_cast<const TVellumQtImage*>(base)->FromDecoder);
  canvas.FreeImage(base);
  // The stream reader does not take WebP: the container offers it to the
  // WebP decoder itself.
  const std::vector<uint8_t> bytes = Make("stream.webp", "-lossless");
  EXPECT_EQ(canvas.LoadImageFromStream(bytes), 0u);
  // A ".webp" name that cannot be opened is simply no image.
  EXPECT_EQ(canvas.LoadImageFromFile(dir_ + "missing.webp"), 0u);
}

TEST(ImageDecodeHostile, WebPHeaderLimits) {
  if (!IsWebPAvailable()) GTEST_SKIP() << "libwebp.so.7 could not be loaded";
  // A lossless header (VP8L) that declares 16,384 x 16,384 over no data:
  // refused at the header, before the library allocates anything.
  const uint32_t w = 16384 - 1, h = 16384 - 1;
  const uint32_t bits = w | (h << 14);
  std::vector<uint8_t> d = {'R',
                            'I',
                            'F',
                            'F',
                            26,
                            0,
                            0,
                            0,
                            'W',
                            'E',
                            'B',
                            'P',
                            'V',
                            'P',
                            '8',
                            'L',
                            14,
                            0,
                            0,
                            0,
                            0x2F,
                            uint8_t(bits),
                            uint8_t(bits >> 8),
                            uint8_t(bits >> 16),
                            uint8_t(bits >> 24),
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0};
  int32_t width = 0, height = 0;
  uint8_t* pixels = nullptr;
  EXPECT_FALSE(DecodeWebP(d.data(), d.size(), width, height, pixels));
  EXPECT_EQ(pixels, nullptr);
  EXPECT_FALSE(DecodeWebP(nullptr, 10, width, height, pixels));
  EXPECT_FALSE(DecodeWebP(d.data(), 0, width, height, pixels));
  FreeWebP(nullptr);
}

}  // namespace
}  // namespace orvelle
