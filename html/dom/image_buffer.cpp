/*
 * Turns a decoded image into one packed block of premultiplied BGRA bytes. The size checks come
 * before the resize, so an empty or oversized image costs no memory, and a single pass then fills
 * the rows in order.
 */
#include "html/dom/image_buffer.h"

namespace orvelle {

std::optional<TVellumBgraBuffer> ImageToBgraBuffer(const TVellumImageSource& image) {
  const int width = image.Width();
  const int height = image.Height();
  if (width <= 0 || height <= 0) return std::nullopt;
  if (width > kMaxImageSide || height > kMaxImageSide) return std::nullopt;
  // In 64 bits: a 32-bit stride times height wraps for a hostile size.
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  // The side limits alone would let through about 4 GB. An image of 8192 by 8192 is exactly 256
  // MiB and still passes.
  if (bytes > kMaxImageBytes) return std::nullopt;
  TVellumBgraBuffer out;
  out.Width = width;
  out.Height = height;
  out.Stride = width * 4;
  out.Pixels.resize(static_cast<size_t>(bytes));
  uint8_t* p = out.Pixels.data();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, p += 4) {
      const TVellumRgba64 px = image.Pixel(x, y);
      const unsigned a = px.A >> 8;
      unsigned r = px.R >> 8, g = px.G >> 8, b = px.B >> 8;
      if (a == 0) {
        r = g = b = 0;
      } else if (a != 255) {
        // With r = 200 and a = 128 this is 25600 / 255 = 100. The result can't exceed a.
        r = r * a / 255;
        g = g * a / 255;
        b = b * a / 255;
      }
      p[0] = static_cast<uint8_t>(b);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(r);
      p[3] = static_cast<uint8_t>(a);
    }
  }
  return out;
}

}  // namespace orvelle
