/*
 * Checks the conversion of images with 16-bit channels into premultiplied 8-bit BGRA buffers, and
 * the sizes it refuses. FakeImage serves pixels from a vector and counts the reads, so a test can
 * tell whether a refused image was touched at all.
 */
#include <gtest/gtest.h>

#include <vector>

#include "html/dom/image_buffer.h"

namespace orvelle {
namespace {

class FakeImage : public TVellumImageSource {
 public:
  FakeImage(int w, int h, std::vector<TVellumRgba64> pixels = {})
      : w_(w), h_(h), pixels_(std::move(pixels)) {}
  int Width() const override { return w_; }
  int Height() const override { return h_; }
  TVellumRgba64 Pixel(int x, int y) const override {
    // Counted in a const method, hence the mutable field. An image made without pixels must not be
    // read, as the index below would lie outside the empty vector.
    ++reads;
    return pixels_[static_cast<size_t>(y * w_ + x)];
  }
  mutable size_t reads = 0;

 private:
  int w_, h_;
  std::vector<TVellumRgba64> pixels_;
};

TEST(ImageBuffer, PremultipliesWithTheHighByte) {
  // Only the high byte of a channel counts, and the division rounds down. In the last pixel alpha
  // is 0x7F = 127 and red 0xC8 = 200, so 200 * 127 / 255 = 99; green gives 100 * 127 / 255 = 49
  // and blue 0. The bytes come out as blue, green, red, alpha.
  const FakeImage image(4, 1,
                        {{0xFFFF, 0x8000, 0x1234, 0x0000},    // alpha 0: all zero
                         {0x12FF, 0x34FF, 0x56FF, 0xFFFF},    // alpha 255: unchanged
                         {0xFFFF, 0x0000, 0x0000, 0x8000},    // half-transparent red
                         {0xC8C8, 0x6400, 0x0100, 0x7F7F}});  // c * 127 / 255, down
  const auto out = ImageToBgraBuffer(image);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Width, 4);
  EXPECT_EQ(out->Height, 1);
  EXPECT_EQ(out->Stride, 16);
  const std::vector<uint8_t> expected = {0, 0, 0,   0,   0x56, 0x34, 0x12, 255,
                                         0, 0, 128, 128, 0,    49,   99,   127};
  EXPECT_EQ(out->Pixels, expected);
}

TEST(ImageBuffer, TopRowFirst) {
  const FakeImage image(1, 2, {{0xFF00, 0, 0, 0xFF00}, {0, 0, 0xFF00, 0xFF00}});
  const auto out = ImageToBgraBuffer(image);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Pixels, (std::vector<uint8_t>{0, 0, 255, 255, 255, 0, 0, 255}));
}

TEST(ImageBuffer, EmptyAndOversizedImagesGiveNothing) {
  EXPECT_FALSE(ImageToBgraBuffer(FakeImage(0, 5)));
  EXPECT_FALSE(ImageToBgraBuffer(FakeImage(5, -1)));
  // A hostile size: nothing is read and nothing allocated.
  const FakeImage huge(70000, 70000);
  EXPECT_FALSE(ImageToBgraBuffer(huge));
  EXPECT_EQ(huge.reads, 0u);
  // Each limit plus one.
  EXPECT_FALSE(ImageToBgraBuffer(FakeImage(kMaxImageSide + 1, 1)));
  EXPECT_FALSE(ImageToBgraBuffer(FakeImage(1, kMaxImageSide + 1)));
  EXPECT_FALSE(ImageToBgraBuffer(FakeImage(8193, 8192)));  // 256 MiB + 32 KiB
}

TEST(ImageBuffer, LargestSideWithinTheByteLimit) {
  std::vector<TVellumRgba64> row(kMaxImageSide, TVellumRgba64{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
  // The limit itself is still accepted; only one pixel more is refused.
  const auto out = ImageToBgraBuffer(FakeImage(kMaxImageSide, 1, row));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Pixels.size(), static_cast<size_t>(kMaxImageSide) * 4);
}

}  // namespace
}  // namespace orvelle
