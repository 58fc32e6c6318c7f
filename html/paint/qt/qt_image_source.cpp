/*
 * Converts the image to RGBA64 once, so that Pixel can read straight 16-bit channels by index;
 * coordinates outside the image give a default pixel.
 */
#include "html/paint/qt/qt_image_source.h"

#include <QRgba64>

namespace orvelle {

TVellumQtImageSource::TVellumQtImageSource(const QImage& image)
    : image_(image.convertToFormat(QImage::Format_RGBA64)) {}

TVellumRgba64 TVellumQtImageSource::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return {};
  const QRgba64 p = reinterpret_cast<const QRgba64*>(image_.constScanLine(y))[x];
  return TVellumRgba64{p.red(), p.green(), p.blue(), p.alpha()};
}

}  // namespace orvelle
