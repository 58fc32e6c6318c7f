#pragma once

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "ui/views/status_change.h"

namespace orvelle {

class TVellumHtmlView;

// Where the desktop's panel sits, taken from the primary screen's full and
// available rectangles.
enum class TPanelEdge { peNone, peLeft, peTop, peRight, peBottom };

// The one side where the available area is inset from the screen gives the
// panel's edge and its rectangle (the inset strip); no inset, or insets on
// several sides, give peNone.
TPanelEdge PanelEdge(const QRect& screen, const QRect& available, QRect& panel);
// The top-left corner of a window of Size beside the panel, 8 pixels away;
// without a panel the bottom-right corner of the available area.
QPoint NotificationPosition(const QRect& screen, const QRect& available, const QSize& size);

// A small borderless window that summarises status changes beside the
// desktop's panel, never takes the focus and closes itself after five
// seconds or when clicked. At most one is on screen.
class TfmNotification : public QWidget {
 public:
  static constexpr int kWidth = 320;
  // The least height; a longer summary makes the window taller, up to the
  // most, beyond which its page scrolls.
  static constexpr int kHeight = 120;
  static constexpr int kMaxHeight = 360;
  static constexpr int kTickInterval = 1000;  // ms
  static constexpr int kClosingTick = 5;
  static constexpr double kOpacity = 230.0 / 255.0;

  // Shows the list (nothing for an empty one), replacing the window on screen.
  static void ShowStatusNotification(const std::vector<TStatusChangeInfo>& list);
  // The window on screen, or null.
  static TfmNotification* Current();

  TVellumHtmlView* View() const { return view_; }
  QTimer& CloseTimer() { return timer_; }
  int TickCount() const { return tickCount_; }
  // One tick of the close timer (the timer calls it; tests may too).
  void Tick();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TfmNotification();
  void CloseNow();
  // The height that shows the whole page loaded in the view, between
  // kHeight and kMaxHeight (and no more than Available).
  int FittingHeight(int available);

  TVellumHtmlView* view_ = nullptr;
  QTimer timer_;
  int tickCount_ = 0;
};

}  // namespace orvelle
