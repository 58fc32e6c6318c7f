/*
 * Draws a framed widget in two steps: paintEvent has the subclass's PaintContent fill the client
 * area, then draws the frame on top. While there is no canvas, the plain background colour is
 * painted instead. Exceptions from painting and from the mouse-leave hook end at the application's
 * exception handler and don't pass into Qt's event loop.
 */
#include "html/paint/qt/control_base.h"

#include <QPaintEvent>
#include <QPainter>
#include <exception>

#include "security/runtime/dispatcher.h"

namespace orvelle {

TVellumControlBase::TVellumControlBase(QWidget* parent) : QFrame(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Made here so that derived constructors can already use Canvas(). A virtual call from a
  // constructor runs this class's version.
  CreateCanvas();
}

TVellumControlBase::~TVellumControlBase() = default;

void TVellumControlBase::CreateCanvas() {
  canvas_ = std::make_unique<TVellumQtCanvas>();
}

float TVellumControlBase::GetScaleFactor() const {
  return static_cast<float>(devicePixelRatioF());
}

TVellumWebColor TVellumControlBase::ColorToWebColor() const {
  return ColorRefToWebColor(color_);
}

TVellumWebColor TVellumControlBase::ColorRefToWebColor(const QColor& color) {
  // The colour's own alpha is dropped: half-transparent red becomes (255, 0, 0, 255).
  const QColor rgb = color.toRgb();
  return TVellumWebColor::Create(static_cast<uint8_t>(rgb.red()), static_cast<uint8_t>(rgb.green()),
                                 static_cast<uint8_t>(rgb.blue()), 255);
}

void TVellumControlBase::SetColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void TVellumControlBase::paintEvent(QPaintEvent*) {
  try {
    QPainter painter(this);
    if (canvas_) {
      PaintContent(painter);
    } else {
      painter.fillRect(contentsRect(), color_);
    }
    drawFrame(&painter);
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
}

TVellumCustomControl::TVellumCustomControl(QWidget* parent) : TVellumControlBase(parent) {
  setFocusPolicy(Qt::StrongFocus);
}

void TVellumCustomControl::SetEngineCursor(TVellumCursorKind kind) {
  // In the order of TVellumCursorKind.
  static constexpr Qt::CursorShape kShapes[] = {
      Qt::ArrowCursor, Qt::PointingHandCursor, Qt::IBeamCursor, Qt::CrossCursor, Qt::SizeAllCursor};
  const auto index = static_cast<size_t>(kind);
  // A kind past the table gets the arrow, so 5 does not read beyond the array.
  setCursor(index < std::size(kShapes) ? kShapes[index] : Qt::ArrowCursor);
}

void TVellumCustomControl::leaveEvent(QEvent* event) {
  TVellumControlBase::leaveEvent(event);
  try {
    DoMouseLeave();
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
}

}  // namespace orvelle
