#pragma once

#include <cstdint>
#include <optional>

#include "security/runtime/types.h"

namespace orvelle {

// One pixel of a decoded image, 16 bits a channel, not premultiplied.
struct TVellumRgba64 {
  uint16_t R = 0, G = 0, B = 0, A = 0;
};

// A decoded image as the pixel conversion reads it; the Qt layer adapts its
// decoded images to this.
class TVellumImageSource {
 public:
  virtual ~TVellumImageSource() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual TVellumRgba64 Pixel(int x, int y) const = 0;
};

// 32-bit premultiplied BGRA, rows top to bottom, Stride = Width * 4 bytes.
struct TVellumBgraBuffer {
  TBytes Pixels;
  int Width = 0;
  int Height = 0;
  int Stride = 0;
};

// Images larger than these give no buffer.
inline constexpr int kMaxImageSide = 32767;
inline constexpr uint64_t kMaxImageBytes = 256ull << 20;

// Converts an image to premultiplied BGRA: each channel's high byte; alpha 0
// gives all zero, alpha 255 leaves the colour as it is, otherwise each colour
// byte becomes c * a / 255 rounded down. Nothing for an empty image or one
// beyond the limits.
std::optional<TVellumBgraBuffer> ImageToBgraBuffer(const TVellumImageSource& image);

}  // namespace orvelle
