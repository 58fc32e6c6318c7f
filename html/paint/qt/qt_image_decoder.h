#pragma once

#include <QImage>
#include <cstdint>
#include <span>

namespace orvelle {

// The encoded formats the engine reads itself, by their first bytes.
enum class TVellumImageFormat : uint8_t { ifUnknown, ifPng, ifJpeg, ifBmp, ifGif };

// PNG (89 50 4E 47), JPEG (FF D8 FF), BMP ("BM") or GIF ("GIF8"); at least four bytes.
TVellumImageFormat SniffRasterFormat(std::span<const uint8_t> data);

// Encoded files larger than this are not read.
inline constexpr int64_t kMaxEncodedImageBytes = 64 * 1024 * 1024;

// Decodes frame 0 of a PNG, JPEG, BMP or GIF image in memory into
// premultiplied ARGB32, without auto-rotation. Only the reader of the
// sniffed format sees the data. A null image for anything else, for a size
// beyond the pixel limits (checked on the header, before any pixel buffer
// exists) and for data that is corrupt or cut short.
QImage DecodeRasterImage(std::span<const uint8_t> data);

}  // namespace orvelle
