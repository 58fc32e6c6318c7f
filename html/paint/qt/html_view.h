#pragma once

#include <QPoint>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/paint/html_view_core.h"
#include "html/paint/qt/control_base.h"
#include "security/runtime/types.h"

namespace orvelle {

class TVellumDocument;
class TVellumElement;

// QTimer-backed timers for the view core, owned by Parent's object tree.
TVellumViewTimerFactory QtViewTimerFactory(QObject* parent);

// Shows one HTML page or SVG picture rendered by the engine and reports
// clicks. Everything about content, layout, painting, scrolling and input
// lives in the view core; the widget answers the core's questions about the
// window and forwards Qt's events in device pixels.
//
//   auto* view = new TVellumHtmlView(parent);
//   view->OnElementClick = [](TVellumHtmlView& view, TVellumElement* el) { ... };
//   view->LoadHtml(html, base_url);
//   TVellumDocument* document = view->GetDocument();  // to edit the page
class TVellumHtmlView : public TVellumCustomControl {
  Q_OBJECT

 public:
  using TAnchorClickEvent = std::function<void(TVellumHtmlView& sender, const std::string& url)>;
  // True: the click was handled and does not bubble further.
  using TElementClickEvent = std::function<bool(TVellumHtmlView& sender, TVellumElement* element)>;
  using TFetchUrlEvent = std::function<void(TVellumHtmlView& sender, const std::string& url,
                                            TBytes& stream, bool& success)>;
  using TNotifyEvent = std::function<void(TVellumHtmlView& sender)>;
  using TMouseEvent = std::function<void(TVellumHtmlView& sender, Qt::MouseButton button,
                                         Qt::KeyboardModifiers modifiers, int x, int y)>;
  using TMouseMoveEvent =
      std::function<void(TVellumHtmlView& sender, Qt::KeyboardModifiers modifiers, int x, int y)>;
  // True keeps the wheel event from the page.
  using TMouseWheelEvent = std::function<bool(
      TVellumHtmlView& sender, Qt::KeyboardModifiers modifiers, int delta, QPoint position)>;

  explicit TVellumHtmlView(QWidget* parent = nullptr);
  ~TVellumHtmlView() override;

  // Shows Html; relative references resolve against BaseUrl. Raises
  // EVellumBinaryContent "Binary content" for binary text (the view is then
  // empty).
  void LoadHtml(std::string_view html, const std::string& base_url);
  // The shown document; null while none (or an SVG picture) is shown.
  TVellumDocument* GetDocument() const;

  const std::vector<std::string>& Lines() const;
  void SetLines(std::vector<std::string> lines);
  const std::string& BaseUrl() const;
  void SetBaseUrl(const std::string& url);
  const std::string& UserCss() const;
  void SetUserCss(const std::string& css);
  double Zoom() const;
  void SetZoom(double zoom);
  TVellumHtmlViewCore& Core() { return *core_; }

  // Events of the page.
  TAnchorClickEvent OnAnchorClick;
  TElementClickEvent OnElementClick;
  TFetchUrlEvent OnFetchUrl;
  TNotifyEvent OnBeforeParse;
  TNotifyEvent OnAfterParse;
  TNotifyEvent OnBeforePaint;
  TNotifyEvent OnAfterPaint;
  TNotifyEvent OnScrollChanged;
  // Events of the widget (positions in logical pixels of the widget).
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseWheelEvent OnMouseWheel;
  TNotifyEvent OnResize;

  // Where the input method shows its window: the focused input's caret in
  // widget coordinates.
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  const QTimer& CaretTimer() const { return caret_timer_; }

 protected:
  void PaintContent(QPainter& painter) override;
  void DoMouseLeave() override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  // Tab reaches the page first: it moves focus between its focusable
  // elements, and past the last one on to the window's next widget.
  bool event(QEvent* event) override;
  // Focus that comes by Tab (Shift+Tab) lands on the page's first (last)
  // focusable element.
  void focusInEvent(QFocusEvent* event) override;

 private:
  // A widget position as device pixels of the client area.
  QPoint DevicePoint(const QPointF& position) const;
  void MouseButtonDown(QMouseEvent* event, bool double_click);
  void UpdateImePosition();
  std::optional<QRectF> CaretRect() const;

  QTimer caret_timer_;
  std::unique_ptr<TVellumHtmlViewCore> core_;
  bool left_pressed_ = false;
};

}  // namespace orvelle
