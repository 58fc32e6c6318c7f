#pragma once

#include <cstdint>

namespace orvelle {

// Decoded images are refused above these sizes, before any pixel buffer
// exists: at most 16,384 pixels a side and 128 MiB of B, G, R, A pixels.
inline constexpr int64_t kMaxImageDimension = 16384;
inline constexpr int64_t kMaxImagePixels = 33554432;
inline constexpr bool ImageSizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageDimension && height <= kMaxImageDimension &&
         width * height <= kMaxImagePixels;
}

}  // namespace orvelle
