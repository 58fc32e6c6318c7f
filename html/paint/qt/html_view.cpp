/*
 * Connects a page view core to a Qt widget. The constructor gives the core its host callbacks
 * (size, scale, cursor, clipboard, timers) and relays the core's events to the widget's handlers.
 * After that, Qt events go down into the core, converted from logical to device pixels or view
 * units, and the core asks for repaints through update(), which come back through PaintContent.
 * Handler bodies run inside Guarded, so an exception leaves the result at "not handled". The core
 * is used from construction until the destructor resets it.
 */
#include "html/paint/qt/html_view.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <chrono>
#include <cmath>
#include <exception>

#include "html/paint/qt/qt_case_mapping.h"
#include "html/paint/qt/qt_clipboard.h"
#include "security/runtime/date_time.h"
#include "security/runtime/dispatcher.h"
#include "widgets/base/qt_keys.h"

namespace orvelle {

namespace {

// The caret is toggled once per interval, so a full on-and-off cycle takes 1060 ms.
constexpr int kCaretBlinkMs = 530;

class TQtViewTimer final : public TVellumViewTimer {
 public:
  TQtViewTimer(QObject* parent, std::function<void()> tick) : timer_(new QTimer(parent)) {
    // The timer is also the connection's context object, so deleting it ends the connection
    // together with the stored tick.
    QObject::connect(timer_, &QTimer::timeout, timer_, [tick = std::move(tick)] {
      try {
        tick();
      } catch (...) {
        HandleApplicationException(std::current_exception());
      }
    });
  }
  // Deleting a child takes it off its parent's list, so the parent does not delete it again. This
  // holds as long as the wrapper goes before the parent does.
  ~TQtViewTimer() override { delete timer_; }
  TQtViewTimer(const TQtViewTimer&) = delete;
  TQtViewTimer& operator=(const TQtViewTimer&) = delete;

  void SetInterval(int milliseconds) override { timer_->setInterval(milliseconds); }
  int Interval() const override { return timer_->interval(); }
  void Start() override {
    // QTimer::start() on a running timer would begin the interval anew; the check lets the current
    // period run out undisturbed.
    if (!timer_->isActive()) timer_->start();
  }
  void Stop() override { timer_->stop(); }
  bool Running() const override { return timer_->isActive(); }

 private:
  QTimer* timer_;
};

// Runs an event handler's body; what escapes goes to the application's
// exception handler, since Qt does not expect exceptions from handlers.
template <typename F>
void Guarded(F&& body) {
  try {
    body();
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
}

}  // namespace

TVellumViewTimerFactory QtViewTimerFactory(QObject* parent) {
  // Keeps the bare parent pointer, so the parent must still exist whenever the factory is called.
  return [parent](std::function<void()> tick) -> std::unique_ptr<TVellumViewTimer> {
    return std::make_unique<TQtViewTimer>(parent, std::move(tick));
  };
}

TVellumHtmlView::TVellumHtmlView(QWidget* parent) : TVellumCustomControl(parent) {
  InstallQtCaseMapping();
  InstallQtClipboard();
  setFrameShape(QFrame::StyledPanel);
  setMouseTracking(true);
  setAttribute(Qt::WA_InputMethodEnabled);
  SetColor(Qt::white);
  resize(400, 300);

  // The canvas belongs to the base class, which is built before the core and destroyed after it,
  // so the pointer stays good for the core's whole life.
  core_ = std::make_unique<TVellumHtmlViewCore>(Canvas(), QtViewTimerFactory(this));
  core_->SetSender(this);
  TVellumHtmlViewHost& host = core_->Host;
  host.Invalidate = [this] { update(); };
  host.SetCursor = [this](TVellumCursorKind kind) { SetEngineCursor(kind); };
  host.SetFocus = [this] { setFocus(Qt::MouseFocusReason); };
  // Client sizes are in device pixels and leave out the frame: a contents width of 398 at scale
  // 1.5 gives 597.
  host.GetClientWidth = [this] {
    return static_cast<float>(contentsRect().width() * GetScaleFactor());
  };
  host.GetClientHeight = [this] {
    return static_cast<float>(contentsRect().height() * GetScaleFactor());
  };
  host.GetScaleFactor = [this] { return GetScaleFactor(); };
  host.GetBackgroundColor = [this] { return ColorToWebColor(); };
  host.CopyToClipboard = [](const std::string& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
      clipboard->setText(QString::fromStdString(text));
    }
  };
  host.GetTickCount = [] {
    const auto since = GetClock()->SteadyNow().time_since_epoch();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  };
  // Starting over puts the next toggle a full interval away, so the caret does not change state
  // right after a restart.
  host.RestartCaretTimer = [this] {
    caret_timer_.stop();
    caret_timer_.start();
  };
  host.UpdateImePosition = [this] { UpdateImePosition(); };

  // The page's events reach the widget's with the widget as sender.
  core_->OnAnchorClick = [this](void*, const std::string& url) {
    // The handler is looked up when the event fires, so it can be assigned or replaced after
    // construction.
    if (OnAnchorClick) OnAnchorClick(*this, url);
  };
  core_->OnElementClick = [this](void*, TVellumElement* element) {
    // Without a handler the answer is false, and the click goes on bubbling.
    return OnElementClick ? OnElementClick(*this, element) : false;
  };
  core_->OnFetchUrl = [this](void*, const std::string& url, TBytes& stream, bool& success) {
    // With no handler, stream and success keep the values the caller gave them.
    if (OnFetchUrl) OnFetchUrl(*this, url, stream, success);
  };
  // Captures a pointer to the member and not a copy of the handler, which is still empty at this
  // point.
  auto forward = [this](TNotifyEvent TVellumHtmlView::*event) {
    return [this, event](void*) {
      if (this->*event) (this->*event)(*this);
    };
  };
  core_->OnBeforeParse = forward(&TVellumHtmlView::OnBeforeParse);
  core_->OnAfterParse = forward(&TVellumHtmlView::OnAfterParse);
  core_->OnBeforePaint = forward(&TVellumHtmlView::OnBeforePaint);
  core_->OnAfterPaint = forward(&TVellumHtmlView::OnAfterPaint);
  core_->OnScrollChanged = forward(&TVellumHtmlView::OnScrollChanged);

  caret_timer_.setInterval(kCaretBlinkMs);
  connect(&caret_timer_, &QTimer::timeout, this,
          [this] { Guarded([this] { core_->ToggleCaret(); }); });
  caret_timer_.start();
}

TVellumHtmlView::~TVellumHtmlView() {
  // The timer stops first so that no toggle can reach a core that is gone. The core then goes
  // while the widget, its canvas and its handlers still exist. From here on core_ is null, which
  // CaretRect and DoMouseLeave check for.
  caret_timer_.stop();
  core_.reset();
}

// --- Properties ------------------------------------------------------------------------

void TVellumHtmlView::LoadHtml(std::string_view html, const std::string& base_url) {
  core_->LoadHtml(html, base_url);
}

TVellumDocument* TVellumHtmlView::GetDocument() const {
  return core_->GetDocument();
}
const std::vector<std::string>& TVellumHtmlView::Lines() const {
  return core_->Lines();
}
void TVellumHtmlView::SetLines(std::vector<std::string> lines) {
  core_->SetLines(std::move(lines));
}
const std::string& TVellumHtmlView::BaseUrl() const {
  return core_->BaseUrl();
}
void TVellumHtmlView::SetBaseUrl(const std::string& url) {
  core_->SetBaseUrl(url);
}
const std::string& TVellumHtmlView::UserCss() const {
  return core_->UserCss();
}
void TVellumHtmlView::SetUserCss(const std::string& css) {
  core_->SetUserCss(css);
}
double TVellumHtmlView::Zoom() const {
  return core_->Zoom();
}
void TVellumHtmlView::SetZoom(double zoom) {
  core_->SetZoom(zoom);
}

// --- Painting ----------------------------------------------------------------------------

void TVellumHtmlView::PaintContent(QPainter& painter) {
  const QRect client = contentsRect();
  if (client.isEmpty()) return;
  const float scale = GetScaleFactor();
  TVellumQtCanvas& canvas = *Canvas();
  // The canvas must have its size before the core paints. A client area of 398 x 298 at scale 1.5
  // gives 597 x 447 device pixels.
  canvas.SetSize(static_cast<int32_t>(std::lround(client.width() * scale)),
                 static_cast<int32_t>(std::lround(client.height() * scale)), scale);
  core_->Paint(nullptr);
  QImage image = canvas.Image();
  // With the ratio set, the 597 pixels cover 398 logical ones again; without it the picture would
  // be drawn 1.5 times too large.
  image.setDevicePixelRatio(scale);
  painter.drawImage(client.topLeft(), image);
}

// --- Input ---------------------------------------------------------------------------------

QPoint TVellumHtmlView::DevicePoint(const QPointF& position) const {
  // Takes off the frame offset before scaling: (11, 21) with the contents at (1, 1) and scale 2
  // becomes (20, 40).
  const QPointF client = position - QPointF(contentsRect().topLeft());
  const double scale = GetScaleFactor();
  return QPoint(static_cast<int>(std::lround(client.x() * scale)),
                static_cast<int>(std::lround(client.y() * scale)));
}

void TVellumHtmlView::resizeEvent(QResizeEvent* event) {
  TVellumCustomControl::resizeEvent(event);
  Guarded([this] {
    // The handler runs before the core takes in the new size, so changes it makes are already in
    // place by then.
    if (OnResize) OnResize(*this);
    core_->Resize();
  });
}

bool TVellumHtmlView::event(QEvent* event) {
  // QWidget::event() uses Tab to move the focus before keyPressEvent() would see it, so the key
  // has to be caught here. Ctrl+Tab, Alt+Tab and a view without a document take the normal route.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && GetDocument() != nullptr) {
      keyPressEvent(key);
      if (key->isAccepted()) return true;
      // The page let go of the focus: the widget's own Tab handling moves
      // it on. Accepted, so that the key does not go on to the parent too,
      // which would move the focus once more.
      key->accept();
    }
  }
  return TVellumCustomControl::event(event);
}

void TVellumHtmlView::focusInEvent(QFocusEvent* event) {
  TVellumCustomControl::focusInEvent(event);
  Guarded([&] {
    // Other reasons, such as a mouse click or window activation, leave the page's own focus as it
    // is.
    if (event->reason() == Qt::TabFocusReason) {
      core_->EnterFocus(TVellumFocusEntry::feFirst);
    } else if (event->reason() == Qt::BacktabFocusReason) {
      core_->EnterFocus(TVellumFocusEntry::feLast);
    }
  });
}

void TVellumHtmlView::keyPressEvent(QKeyEvent* event) {
  bool handled = false;
  Guarded([&] {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const TVirtualKey key = VirtualKeyFromQtKey(event->key());
    const TShiftState shift = KeyShiftStateFromQt(event->key(), modifiers);
    // The key is offered as a command first and as text only if the page did not take it, so one
    // press is not used twice.
    if (key != TVirtualKey::vkNone) {
      handled = core_->KeyDown(key, shift, (modifiers & Qt::ControlModifier) != 0);
    }
    // Ctrl and Alt combinations are not typed as text, and isPrint() keeps out control characters
    // such as the "\r" of Enter.
    if (!handled && !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
      const QString text = event->text();
      if (!text.isEmpty() && text.at(0).isPrint()) handled = core_->TextInput(text.toStdString());
    }
  });
  if (handled) {
    event->accept();
  } else {
    // An ignored key goes on to the parent widget. The Tab handling in event() also reads this
    // flag to learn whether the page kept the key.
    event->ignore();
  }
}

void TVellumHtmlView::inputMethodEvent(QInputMethodEvent* event) {
  Guarded([&] {
    // Only committed text reaches the page. While a composition is still in progress the commit
    // string is empty and nothing is entered.
    if (!event->commitString().isEmpty()) core_->TextInput(event->commitString().toStdString());
  });
  event->accept();
}

std::optional<QRectF> TVellumHtmlView::CaretRect() const {
  float x = 0, y = 0, height = 0;
  // No rectangle when the core is gone or reports no focused caret.
  if (!core_ || !core_->GetFocusedCaret(x, y, height)) return std::nullopt;
  // Logical widget pixels: CSS pixels times the zoom.
  const double zoom = core_->Zoom();
  // Scrolling is taken off before zooming: y 120 with scroll 100, zoom 1.5 and origin 1 gives 1 +
  // 20 * 1.5 = 31, and a height of 16 becomes 24. The width stays at 1.
  const QPointF origin = contentsRect().topLeft();
  return QRectF(origin.x() + x * zoom, origin.y() + (y - core_->ScrollY()) * zoom, 1,
                height * zoom);
}

QVariant TVellumHtmlView::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImCursorRectangle) {
    if (const std::optional<QRectF> caret = CaretRect()) return *caret;
    return QRectF();
  }
  if (query == Qt::ImEnabled) return true;
  return TVellumCustomControl::inputMethodQuery(query);
}

void TVellumHtmlView::UpdateImePosition() {
  // Makes Qt ask inputMethodQuery() for the caret again. Input method queries go to the focused
  // object, so without focus there is nothing to refresh.
  if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

// Shared by press and double click, because Qt sends a double click in place of the second press.
// OnMouseDown is therefore raised for both, with OnDblClick after it and the core last.
void TVellumHtmlView::MouseButtonDown(QMouseEvent* event, bool double_click) {
  Guarded([&] {
    const QPointF position = event->position();
    if (OnMouseDown) {
      OnMouseDown(*this, event->button(), event->modifiers(), std::lround(position.x()),
                  std::lround(position.y()));
    }
    if (double_click && OnDblClick) OnDblClick(*this);
    // Remembered until the left button's release, which needs it to tell a click from a release
    // whose press happened elsewhere.
    if (event->button() == Qt::LeftButton) left_pressed_ = true;
    const QPoint device = DevicePoint(position);
    core_->MouseDown(event->button() == Qt::LeftButton, double_click, device.x(), device.y());
  });
}

void TVellumHtmlView::mousePressEvent(QMouseEvent* event) {
  MouseButtonDown(event, false);
}

void TVellumHtmlView::mouseDoubleClickEvent(QMouseEvent* event) {
  MouseButtonDown(event, true);
}

void TVellumHtmlView::mouseMoveEvent(QMouseEvent* event) {
  Guarded([&] {
    const QPointF position = event->position();
    if (OnMouseMove) {
      OnMouseMove(*this, event->modifiers(), std::lround(position.x()), std::lround(position.y()));
    }
    const QPoint device = DevicePoint(position);
    core_->MouseMove(device.x(), device.y());
  });
}

void TVellumHtmlView::mouseReleaseEvent(QMouseEvent* event) {
  Guarded([&] {
    const QPointF position = event->position();
    const bool left = event->button() == Qt::LeftButton;
    // Worked out before the flag is cleared. A press that is dragged out of the widget and
    // released there is not a click.
    const bool click = left && left_pressed_ && rect().contains(position.toPoint());
    if (left) left_pressed_ = false;
    if (OnMouseUp) {
      OnMouseUp(*this, event->button(), event->modifiers(), std::lround(position.x()),
                std::lround(position.y()));
    }
    const QPoint device = DevicePoint(position);
    core_->MouseUp(left, device.x(), device.y());
    // Raised last, once the core has dealt with the release.
    if (click && OnClick) OnClick(*this);
  });
}

void TVellumHtmlView::wheelEvent(QWheelEvent* event) {
  bool handled = false;
  Guarded([&] {
    const int delta = event->angleDelta().y();
    const QPointF position = event->position();
    // The handler sees the event first, even one with no vertical movement. If it returns true,
    // the event is accepted and the page does not scroll.
    if (OnMouseWheel && OnMouseWheel(*this, event->modifiers(), delta, position.toPoint())) {
      handled = true;
      return;
    }
    // A purely horizontal wheel movement stays unhandled and goes on to the parent.
    if (delta == 0) return;
    // View units: device pixels over the effective scale, i.e. logical
    // pixels over the zoom.
    const QPointF client = position - QPointF(contentsRect().topLeft());
    // Qt's position is already logical, so only the zoom is divided out: x 300 at zoom 1.5 becomes
    // 200.
    const double zoom = core_->Zoom();
    handled = core_->MouseWheel(delta, (event->modifiers() & Qt::ControlModifier) != 0,
                                static_cast<int>(std::lround(client.x() / zoom)),
                                static_cast<int>(std::lround(client.y() / zoom)));
  });
  if (handled) {
    event->accept();
  } else {
    event->ignore();
  }
}

void TVellumHtmlView::enterEvent(QEnterEvent* event) {
  TVellumCustomControl::enterEvent(event);
  Guarded([this] {
    if (OnMouseEnter) OnMouseEnter(*this);
  });
}

void TVellumHtmlView::DoMouseLeave() {
  // Needs no Guarded of its own, since leaveEvent() in the base class calls it inside a try block.
  if (OnMouseLeave) OnMouseLeave(*this);
  if (core_) core_->MouseLeave();
}

}  // namespace orvelle
