#include "ui/svg_picture.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

#include "html/paint/qt/qt_svg_picture.h"

namespace orvelle {
namespace {

// Larger device pictures than this are not drawn (a window's worth of pixels
// many times over).
constexpr double kMaxDeviceSide = 16384;

// A picture drawn by the program's own SVG renderer: a QPainter canvas of its
// own renders it into an image at the painter's device pixels, which is then
// copied onto the painter.
class TOwnSvgPicture final : public TSvgPicture {
 public:
  bool Load(std::string_view data) {
    if (!picture_.Load(data)) return false;
    const TVellumSvgCanvasRenderer& r = picture_.Renderer();
    if (r.ViewBoxWidth() > 0 && r.ViewBoxHeight() > 0) {
      viewBox_ = QRectF(r.ViewBoxX(), r.ViewBoxY(), r.ViewBoxWidth(), r.ViewBoxHeight());
    } else {
      viewBox_ = QRectF(0, 0, picture_.Width(), picture_.Height());
    }
    return true;
  }

  QRectF ViewBox() const override { return viewBox_; }

  void Render(QPainter& painter, const QRectF& target) const override {
    if (viewBox_.isEmpty() || !target.isValid() || target.isEmpty()) return;
    // Logical coordinates to device pixels, the device pixel ratio included.
    const QTransform to_device = painter.deviceTransform();
    const double sx = target.width() / viewBox_.width();
    const double sy = target.height() / viewBox_.height();
    if (to_device.type() <= QTransform::TxScale && to_device.m11() > 0 &&
        to_device.m11() == to_device.m22()) {
      // Drawn in device pixels where the target lies, so edges are as sharp
      // as the device allows and the copy is one pixel for one.
      const QRectF device = to_device.mapRect(target);
      const QRect pixels = device.toAlignedRect();
      if (pixels.width() > kMaxDeviceSide || pixels.height() > kMaxDeviceSide) return;
      const QTransform place =
          QTransform::fromScale(sx * to_device.m11(), sy * to_device.m22()) *
          QTransform::fromTranslate(device.left() - pixels.left(), device.top() - pixels.top());
      const QImage& image =
          picture_.Render(pixels.size(), 1, place, 0, 0, static_cast<float>(viewBox_.width()),
                          static_cast<float>(viewBox_.height()));
      // At the device's pixel ratio the image is copied one pixel for one
      // from the logical point that lands on those pixels.
      QImage copy = image;
      copy.setDevicePixelRatio(to_device.m11());
      painter.drawImage(to_device.inverted().map(QPointF(pixels.topLeft())), copy);
      return;
    }
    // Rotated, mirrored or stretched: drawn at the target's device size and
    // placed by the painter.
    const double scale = std::sqrt(std::fabs(to_device.determinant()));
    const QSize size(static_cast<int>(std::ceil(target.width() * scale)),
                     static_cast<int>(std::ceil(target.height() * scale)));
    if (size.isEmpty() || size.width() > kMaxDeviceSide || size.height() > kMaxDeviceSide) return;
    const QTransform place =
        QTransform::fromScale(size.width() / viewBox_.width(), size.height() / viewBox_.height());
    const QImage& image =
        picture_.Render(size, 1, place, 0, 0, static_cast<float>(viewBox_.width()),
                        static_cast<float>(viewBox_.height()));
    painter.drawImage(target, image);
  }

 private:
  mutable TVellumQtSvgPicture picture_;
  QRectF viewBox_;
};

}  // namespace

std::unique_ptr<TSvgPicture> LoadSvgPicture(std::string_view data) {
  auto picture = std::make_unique<TOwnSvgPicture>();
  if (!picture->Load(data)) return nullptr;
  return picture;
}

bool HasSvgRenderer() {
  return true;
}

}  // namespace orvelle
