/*
 * Shows a small window with a page of status changes beside the desktop panel and closes it after
 * a number of timer ticks or a click. ShowStatusNotification drives it: it closes the previous
 * window, builds a new one, loads the page, fits the height to the laid-out content, then places
 * and shows it. The order matters, since the height comes from the loaded page and the position
 * from the final size. A static guarded pointer tracks the current window.
 */
#include "ui/views/notification.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/dom/render_item.h"
#include "html/paint/qt/html_view.h"
#include "ui/color_schemes.h"
#include "ui/guarded.h"
#include "ui/views/detail_pages.h"
#include "ui/views/page_view.h"
#include "ui/views/tile_drawing.h"

namespace orvelle {

namespace {

constexpr int kMargin = 8;

// QPointer turns null by itself when the window is destroyed, so Current does not answer a
// dangling pointer after the timer or a click closed it.
QPointer<TfmNotification>& CurrentNotification() {
  static QPointer<TfmNotification> current;
  return current;
}

}  // namespace

TPanelEdge PanelEdge(const QRect& screen, const QRect& available, QRect& panel) {
  const int left = available.left() - screen.left();
  const int top = available.top() - screen.top();
  // QRect's right and bottom are inclusive in both rectangles, so the difference is the plain
  // inset. On a 1920x1080 screen with the upper 1040 rows available, bottom is 1079 - 1039 = 40
  // and the strip starts at row 1040.
  const int right = screen.right() - available.right();
  const int bottom = screen.bottom() - available.bottom();
  const int insets = (left > 0) + (top > 0) + (right > 0) + (bottom > 0);
  // panel is left untouched here, so a caller must not read it for peNone.
  if (insets != 1) return TPanelEdge::peNone;
  if (left > 0) {
    panel = QRect(screen.left(), screen.top(), left, screen.height());
    return TPanelEdge::peLeft;
  }
  if (top > 0) {
    panel = QRect(screen.left(), screen.top(), screen.width(), top);
    return TPanelEdge::peTop;
  }
  if (right > 0) {
    panel = QRect(available.right() + 1, screen.top(), right, screen.height());
    return TPanelEdge::peRight;
  }
  panel = QRect(screen.left(), available.bottom() + 1, screen.width(), bottom);
  return TPanelEdge::peBottom;
}

QPoint NotificationPosition(const QRect& screen, const QRect& available, const QSize& size) {
  QRect panel;
  // Exclusive right and bottom edges, as the placement rules count them.
  const int w = size.width();
  const int h = size.height();
  switch (PanelEdge(screen, available, panel)) {
    case TPanelEdge::peTop:
      return {panel.left() + panel.width() - w - kMargin, panel.top() + panel.height() + kMargin};
    case TPanelEdge::peBottom:
      // With a 1920x40 strip at row 1040, a 320x120 window lands at x = 1920 - 320 - 8 = 1592 and
      // y = 1040 - 120 - 8 = 912.
      return {panel.left() + panel.width() - w - kMargin, panel.top() - h - kMargin};
    case TPanelEdge::peLeft:
      return {panel.left() + panel.width() + kMargin, panel.top() + panel.height() - h - kMargin};
    case TPanelEdge::peRight:
      return {panel.left() - w - kMargin, panel.top() + panel.height() - h - kMargin};
    case TPanelEdge::peNone:
      break;
  }
  return {available.left() + available.width() - w - kMargin,
          available.top() + available.height() - h - kMargin};
}

TfmNotification::TfmNotification()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus) {
  setObjectName("fmNotification");
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(kWidth, kHeight);
  setWindowOpacity(kOpacity);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new TVellumHtmlView(this);
  view_->setObjectName("hvNotification");
  view_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(view_);
  // The view covers the window and receives the clicks as a child widget, so it needs its own way
  // to CloseNow besides mouseReleaseEvent.
  view_->OnClick = [this](TVellumHtmlView&) { CloseNow(); };
  timer_.setInterval(kTickInterval);
  QObject::connect(&timer_, &QTimer::timeout, this, GuardedSlot([this] { Tick(); }));
  timer_.start();
}

int TfmNotification::FittingHeight(int available) {
  // kHeight wins when less room than that is available, which keeps the bounds of the clamp below
  // in order.
  const int limit = std::max(kHeight, std::min(kMaxHeight, available));
  TVellumDocument* document = view_->GetDocument();
  if (document == nullptr) return kHeight;
  // Laid out as the view inside its frame will show it. The page's body
  // fills the window however little it holds: the content ends where the
  // lowest box inside the body ends.
  const int frame = 2 * view_->frameWidth();
  document->Render(static_cast<float>(kWidth - frame));
  float bottom = 0;
  for (TVellumElement* element : document->AllElements()) {
    const TVellumRenderItem* item = element->RenderItem();
    if (item == nullptr || element->Parent() == nullptr ||
        element->Parent()->GetTagName() != "body") {
      continue;
    }
    float top = item->MarginBox().Y;
    // Positions are relative to the parent box, so the offsets of all ancestors are added to reach
    // page coordinates.
    for (const TVellumRenderItem* p = item->Parent(); p != nullptr; p = p->Parent()) {
      top += p->Pos.Y;
    }
    bottom = std::max(bottom, top + item->MarginBox().Height);
  }
  // Rounding up keeps the last partial pixel row: a bottom of 200.3 with a frame of 2 gives 203.
  return std::clamp(static_cast<int>(std::ceil(bottom)) + frame, kHeight, limit);
}

TfmNotification* TfmNotification::Current() {
  return CurrentNotification().data();
}

void TfmNotification::Tick() {
  ++tickCount_;
  if (tickCount_ >= kClosingTick) CloseNow();
}

void TfmNotification::CloseNow() {
  // Delete-on-close frees the window later, from the event loop, so a click handler still running
  // inside it can return; the stopped timer sends no tick meanwhile.
  timer_.stop();
  close();
}

void TfmNotification::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  CloseNow();
}

void TfmNotification::ShowStatusNotification(const std::vector<TStatusChangeInfo>& list) {
  if (list.empty()) return;
  if (TfmNotification* old = CurrentNotification().data()) {
    old->CloseNow();
    // Closed with delete-on-close: the deletion is deferred, the pointer must
    // not keep naming it.
    CurrentNotification() = nullptr;
  }
  auto* window = new TfmNotification();
  CurrentNotification() = window;
  const TGraphColorScheme scheme = CurrentColorScheme();
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, SchemeColor(scheme.Background()));
  window->setPalette(palette);
  window->setAutoFillBackground(true);
  SetPageBackground(*window->view_, scheme);
  window->view_->LoadHtml(NotificationPage(list, scheme), std::string());
  QScreen* screen = QGuiApplication::primaryScreen();
  const int available =
      screen != nullptr ? screen->availableGeometry().height() - 2 * kMargin : kMaxHeight;
  window->setFixedSize(kWidth, window->FittingHeight(available));
  if (screen != nullptr) {
    window->move(
        NotificationPosition(screen->geometry(), screen->availableGeometry(), window->size()));
  }
  window->show();
}

}  // namespace orvelle
