#pragma once

#include <QImage>
#include <cstdint>
#include <span>

namespace orvelle {

// Encoded files larger than this are not read.
inline constexpr int64_t kMaxEncodedImageBytes = 64 * 1024 * 1024;

// Decodes frame 0 of a PNG, JPEG, BMP or GIF image in memory into
// premultiplied ARGB32, without auto-rotation. Only the reader of the
// sniffed format sees the data. A null image for anything else, for a size
// beyond the pixel limits (checked on the header, before any pixel buffer
// exists) and for data that is corrupt or cut short.
QImage DecodeRasterImage(std::span<const uint8_t> data);

}  // namespace orvelle
