#pragma once

#include <QColor>
#include <QFrame>
#include <memory>

#include "html/css/web_color.h"
#include "html/paint/cursor_kind.h"
#include "html/paint/qt/qt_canvas.h"

namespace orvelle {

// A framed widget that draws its client area through the engine's canvas:
// the canvas paints every pixel into its backing image, which the widget
// blits, so nothing is erased first.
class TVellumControlBase : public QFrame {
  Q_OBJECT

 public:
  explicit TVellumControlBase(QWidget* parent = nullptr);
  ~TVellumControlBase() override;

  // Makes the drawing canvas (a Qt canvas here).
  virtual void CreateCanvas();
  TVellumQtCanvas* Canvas() const { return canvas_.get(); }
  // Device pixels per logical pixel of the screen the widget is on.
  virtual float GetScaleFactor() const;
  // The widget's background colour as the engine's colour.
  virtual TVellumWebColor ColorToWebColor() const;
  static TVellumWebColor ColorRefToWebColor(const QColor& color);
  const QColor& Color() const { return color_; }
  void SetColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Draws the client area (contentsRect()) with the painter.
  virtual void PaintContent(QPainter& painter) = 0;

 private:
  std::unique_ptr<TVellumQtCanvas> canvas_;
  QColor color_ = Qt::white;
};

// A focusable control that tells the engine's cursor kinds apart and hears
// when the mouse leaves.
class TVellumCustomControl : public TVellumControlBase {
  Q_OBJECT

 public:
  explicit TVellumCustomControl(QWidget* parent = nullptr);

  // Engine cursor kinds 0..4: arrow, pointing hand, I-beam, cross, size-all.
  void SetEngineCursor(TVellumCursorKind kind);

 protected:
  virtual void DoMouseLeave() {}
  void leaveEvent(QEvent* event) override;
};

}  // namespace orvelle
