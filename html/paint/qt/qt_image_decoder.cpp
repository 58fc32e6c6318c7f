#include "html/paint/qt/qt_image_decoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "html/base/content_sniffers.h"
#include "html/seams/canvas.h"

namespace orvelle {
namespace {

uint32_t Le32(std::span<const uint8_t> d, size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t{d[at + 3]} << 24;
}

uint16_t Le16(std::span<const uint8_t> d, size_t at) {
  return static_cast<uint16_t>(d[at] | d[at + 1] << 8);
}

// A JPEG whose scan never ends is cut short (the reader would fill the rest
// with grey): after the first start-of-scan marker an end-of-image marker
// must follow. Entropy-coded data cannot hold one, since it stuffs every FF.
bool JpegComplete(std::span<const uint8_t> d) {
  size_t i = 2;
  while (i + 1 < d.size() && !(d[i] == 0xFF && d[i + 1] == 0xDA)) ++i;
  for (i += 2; i + 1 < d.size(); ++i) {
    if (d[i] == 0xFF && d[i + 1] == 0xD9) return true;
  }
  return false;
}

// An uncompressed BMP holds all its rows (the reader would leave the
// missing ones empty); run-length ones are left to the reader.
bool BmpComplete(std::span<const uint8_t> d) {
  if (d.size() < 26) return false;
  const uint64_t offset = Le32(d, 10);
  const uint32_t header = Le32(d, 14);
  uint64_t width = 0, height = 0, bits = 0, compression = 0;
  if (header == 12) {
    width = Le16(d, 18);
    height = Le16(d, 20);
    bits = d.size() >= 26 ? Le16(d, 24) : 0;
  } else {
    if (d.size() < 34) return false;
    const int32_t w = static_cast<int32_t>(Le32(d, 18));
    const int32_t h = static_cast<int32_t>(Le32(d, 22));
    width = static_cast<uint64_t>(w < 0 ? -int64_t{w} : w);
    height = static_cast<uint64_t>(h < 0 ? -int64_t{h} : h);
    bits = Le16(d, 28);
    compression = Le32(d, 30);
  }
  if (compression != 0 && compression != 3) return true;  // BI_RGB and BI_BITFIELDS only
  if (width > uint64_t{kMaxImageDimension} || height > uint64_t{kMaxImageDimension}) return false;
  const uint64_t row = (width * bits + 31) / 32 * 4;
  return offset + row * height <= d.size();
}

}  // namespace

QImage DecodeRasterImage(std::span<const uint8_t> data) {
  if (data.empty() || static_cast<int64_t>(data.size()) > kMaxEncodedImageBytes) return {};
  const char* format = nullptr;
  switch (SniffImageFormat(data)) {
    case TVellumImageFormat::ifPng:
      format = "png";
      break;
    case TVellumImageFormat::ifJpeg:
      format = "jpeg";
      break;
    case TVellumImageFormat::ifBmp:
      format = "bmp";
      break;
    case TVellumImageFormat::ifGif:
      format = "gif";
      break;
    case TVellumImageFormat::ifSvg:
    case TVellumImageFormat::ifWebP:
    case TVellumImageFormat::ifUnknown:
      return {};
  }
  // The reader's own limit is the engine's, in case a header lies about its size.
  QImageReader::setAllocationLimit(static_cast<int>(kMaxImagePixels * 4 / (1024 * 1024)));
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                                   static_cast<qsizetype>(data.size()));
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer, format);
  reader.setDecideFormatFromContent(false);
  reader.setAutoDetectImageFormat(false);
  reader.setAutoTransform(false);
  if (format[0] == 'j' && !JpegComplete(data)) return {};
  if (format[0] == 'b' && !BmpComplete(data)) return {};
  if (!reader.canRead()) return {};
  const QSize size = reader.size();
  if (!size.isValid() || !ImageSizeAllowed(size.width(), size.height())) return {};
  QImage image;
  if (!reader.read(&image) || image.isNull()) return {};
  if (!ImageSizeAllowed(image.width(), image.height())) return {};
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace orvelle
