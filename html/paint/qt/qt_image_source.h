#pragma once

#include <QImage>

#include "html/dom/image_buffer.h"

namespace orvelle {

// A decoded QImage as the engine's pixel conversion reads it: straight
// (not premultiplied) 16-bit channels.
class TVellumQtImageSource : public TVellumImageSource {
 public:
  explicit TVellumQtImageSource(const QImage& image);
  int Width() const override { return image_.width(); }
  int Height() const override { return image_.height(); }
  TVellumRgba64 Pixel(int x, int y) const override;

 private:
  QImage image_;  // Format_RGBA64
};

}  // namespace orvelle
