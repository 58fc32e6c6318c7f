/*
 * Parses an SVG text and draws it into the image of a canvas of its own. The renderer keeps a
 * pointer to that canvas, which is declared first and so outlives it. Load must succeed before
 * Render draws anything; otherwise Render returns just the cleared image.
 */
#include "html/paint/qt/qt_svg_picture.h"

namespace orvelle {

TVellumQtSvgPicture::TVellumQtSvgPicture() : renderer_(&canvas_) {
  canvas_.SetSize(0, 0, 1);
}

bool TVellumQtSvgPicture::Load(std::string_view data) {
  // The old picture goes first, so a failed load leaves none of it behind.
  renderer_.Clear();
  width_ = height_ = 0;
  loaded_ = !data.empty() && renderer_.LoadFromString(data, width_, height_);
  return loaded_;
}

const QImage& TVellumQtSvgPicture::Render(QSize size, float scale, const QTransform& transform,
                                          float x, float y, float w, float h) {
  canvas_.SetSize(size.width(), size.height(), scale);
  canvas_.SetScale(scale);
  canvas_.ClearImage();
  if (!loaded_ || canvas_.Image().isNull()) return canvas_.Image();
  canvas_.BeginDraw(nullptr);
  if (!transform.isIdentity()) {
    canvas_.Transform(static_cast<float>(transform.m11()), static_cast<float>(transform.m12()),
                      static_cast<float>(transform.m21()), static_cast<float>(transform.m22()),
                      static_cast<float>(transform.dx()), static_cast<float>(transform.dy()));
  }
  renderer_.Draw(x, y, w, h);
  canvas_.EndDraw();
  return canvas_.Image();
}

}  // namespace orvelle
