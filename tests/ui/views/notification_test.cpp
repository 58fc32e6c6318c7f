// The notification window offscreen: flags, replacement, its timer, clicks
// and the placement beside the desktop's panel.

#include "ui/views/notification.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/dom/render_item.h"
#include "html/paint/html_view_core.h"
#include "html/paint/qt/html_view.h"
#include "ui/support/test_output.h"

namespace orvelle {
namespace {

using K = TStatusChangeKind;

// Tests share one program-wide current notification, reached through TfmNotification::Current().
// The fixture therefore removes whatever a test leaves open, so that the next test starts with no
// window on screen and no timer running.
class NotificationTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Deleted directly instead of closed, so a test that stops at a failed assertion leaves no
    // window behind either. The line after it then destroys windows that were closed and still
    // wait for their deferred deletion.
    if (TfmNotification* n = TfmNotification::Current()) delete n;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // A window with WA_DeleteOnClose is destroyed through a posted DeferredDelete event, and a test
  // body runs outside an event loop. The event has to be sent by hand, or a QPointer to a closed
  // window would still be set. The null receiver means the events of all objects.
  static void Flush() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(NotificationTest, NothingForAnEmptyList) {
  TfmNotification::ShowStatusNotification({});
  EXPECT_EQ(TfmNotification::Current(), nullptr);
}

TEST_F(NotificationTest, SizeFlagsAndAttributes) {
  TfmNotification::ShowStatusNotification({{"a", K::sckExpired}});
  TfmNotification* n = TfmNotification::Current();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->size(), QSize(320, 120));
  const Qt::WindowFlags flags = n->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::ToolTip));
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(n->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(n->testAttribute(Qt::WA_DeleteOnClose));
  // 230/255 is about 0.902. The tolerance covers an opacity stored in steps of 1/255, about 0.004
  // each.
  EXPECT_NEAR(n->windowOpacity(), 230.0 / 255.0, 0.01);
  EXPECT_TRUE(n->isVisible());
  EXPECT_EQ(n->View()->geometry(), n->rect());
  // One tick a second: with the close on the fifth tick, an untouched notification stays for about
  // five seconds.
  EXPECT_EQ(n->CloseTimer().interval(), 1000);
  EXPECT_TRUE(n->CloseTimer().isActive());
}

TEST_F(NotificationTest, ASecondOneReplacesTheFirstAtTheSamePlace) {
  TfmNotification::ShowStatusNotification({{"a", K::sckExpired}});
  // A QPointer turns null when the window is destroyed, so the replaced window can be checked
  // without touching freed memory. Its place must be read now, before the second call destroys it.
  QPointer<TfmNotification> first = TfmNotification::Current();
  const QPoint place = first->pos();
  TfmNotification::ShowStatusNotification({{"b", K::sckError}});
  Flush();
  EXPECT_TRUE(first.isNull());
  ASSERT_NE(TfmNotification::Current(), nullptr);
  // The place is computed from the window's size, so this holds because both one-line texts give
  // the same height.
  EXPECT_EQ(TfmNotification::Current()->pos(), place);
}

TEST_F(NotificationTest, FifthTickCloses) {
  TfmNotification::ShowStatusNotification({{"a", K::sckExpired}});
  QPointer<TfmNotification> n = TfmNotification::Current();
  // Ticks are called directly instead of waiting for the timer. Four must leave the window open;
  // the fifth closes it.
  for (int i = 0; i < 4; ++i) n->Tick();
  EXPECT_TRUE(n->isVisible());
  n->Tick();
  Flush();
  EXPECT_TRUE(n.isNull());
  EXPECT_EQ(TfmNotification::Current(), nullptr);
}

TEST_F(NotificationTest, ClickOnWindowOrViewCloses) {
  TfmNotification::ShowStatusNotification({{"a", K::sckExpired}});
  QPointer<TfmNotification> n = TfmNotification::Current();
  // QTest delivers the click to the widget it is given, so this one reaches the window itself
  // although the view covers its whole area. The second click below goes to the view, which is
  // where a real mouse click would land.
  QTest::mouseClick(n, Qt::LeftButton, {}, QPoint(2, 2));
  Flush();
  EXPECT_TRUE(n.isNull());
  TfmNotification::ShowStatusNotification({{"a", K::sckExpired}});
  n = TfmNotification::Current();
  QTest::mouseClick(n->View(), Qt::LeftButton, {}, QPoint(50, 50));
  Flush();
  EXPECT_TRUE(n.isNull());
}

// The window grows with its text, so a third line is not cut off, up to a
// limit past which the page scrolls.
TEST_F(NotificationTest, HeightFollowsTheTextUpToALimit) {
  const struct {
    const char* name;
    std::vector<TStatusChangeInfo> list;
    // Equal limits pin an exact height: 120 to 120 for the smallest window, kMaxHeight twice for
    // the largest. A minimum of 121 demands that the window has grown at all.
    int minHeight, maxHeight;
    bool scrolls;
  } cases[] = {
      {"one line", {{"a.example", K::sckExpired}}, 120, 120, false},
      {"three wrapped lines",
       {{"localhost", K::sckError},
        {"localhost", K::sckError},
        {"www.example.com", K::sckExpiring},
        {"mail.example.org", K::sckRecovery}},
       121,
       TfmNotification::kMaxHeight,
       false},
      {"more than fits",
       std::vector<TStatusChangeInfo>(
           {{"first-very-long-host-name.example.com", K::sckExpired},
            {"second-very-long-host-name.example.com", K::sckExpiring},
            {"third-very-long-host-name.example.com", K::sckError},
            {"fourth-very-long-host-name.example.com", K::sckRecovery},
            {"fifth-very-long-host-name.example.com", K::sckExpired},
            {"sixth-very-long-host-name.example.com", K::sckExpiring},
            {"seventh-very-long-host-name.example.com", K::sckError},
            {"eighth-very-long-host-name.example.com", K::sckRecovery},
            {"ninth host name with many words in it", K::sckExpired},
            {"tenth host name with many words in it", K::sckExpiring},
            {"eleventh host name with many words in it", K::sckError},
            {"twelfth host name with many words in it", K::sckRecovery}}),
       TfmNotification::kMaxHeight, TfmNotification::kMaxHeight, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pass replaces the window of the pass before, so the pointer has to be fetched again.
    TfmNotification::ShowStatusNotification(c.list);
    TfmNotification* n = TfmNotification::Current();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->width(), 320);
    EXPECT_GE(n->height(), c.minHeight);
    EXPECT_LE(n->height(), c.maxHeight);
    TVellumHtmlView& view = *n->View();
    EXPECT_EQ(view.geometry(), n->rect());
    view.grab();  // lays the page out at the window's size
    const TVellumHtmlViewCore& core = view.Core();
    if (c.scrolls) {
      EXPECT_GT(core.ContentHeight(), core.ViewHeight());
    } else {
      EXPECT_LE(core.ContentHeight(), core.ViewHeight()) << "text cut off";
    }
    // Placed by its own height.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      // The height matters here: above a bottom panel whose top is at 1040, a window 120 high
      // starts at 912, but one 200 high must start at 832 to keep the gap of 8.
      EXPECT_EQ(n->pos(),
                NotificationPosition(screen->geometry(), screen->availableGeometry(), n->size()));
    }
    testing::SaveTestPicture(n->grab().toImage(), QString("notification-") + c.name);
  }
}

// A long hyphenated host name wraps after its hyphens instead of running
// past the window's right edge.
TEST_F(NotificationTest, ALongHostNameWrapsAfterItsHyphens) {
  const std::string host = "very-long-host-name-of-a-server.example.com";
  TfmNotification::ShowStatusNotification({{host, K::sckExpired}});
  TfmNotification* n = TfmNotification::Current();
  ASSERT_NE(n, nullptr);
  TVellumHtmlView& view = *n->View();
  view.grab();  // lays the page out at the window's size
  TVellumDocument* document = view.GetDocument();
  ASSERT_NE(document, nullptr);
  float right = 0;
  std::set<float> host_lines;  // the tops of the host name's runs
  for (TVellumElement* e : document->AllElements()) {
    const TVellumRenderItem* item = e->RenderItem();
    // Only visible words count. Spaces are left out because one at the end of a line could reach
    // past the edge without any text being cut off.
    if (!e->IsText() || e->IsSpace() || item == nullptr || item->Skip) continue;
    float x = item->Pos.X, y = item->Pos.Y;
    // A render item's position is relative to its parent, so the offsets of all ancestors are
    // added to get page coordinates. A run at x 5 in a box at 10 inside a box at 20 starts at 35.
    for (const TVellumRenderItem* p = item->Parent(); p != nullptr; p = p->Parent()) {
      x += p->Pos.X;
      y += p->Pos.Y;
    }
    right = std::max(right, x + item->Pos.Width);
    const std::string text = e->GetText();
    // A run belongs to the host name if its text is a piece of it, such as "very-". Pieces on one
    // line share the same top and collapse to one entry in the set, so its size is the number of
    // lines.
    if (host.find(text) != std::string::npos) host_lines.insert(y);
  }
  EXPECT_LE(right, view.Core().ViewWidth());
  EXPECT_GE(host_lines.size(), 2u);
  testing::SaveTestPicture(n->grab().toImage(), "notification-long-host-name");
}

struct PlacementCase {
  const char* name;
  // The part of the screen that panels leave free; where it falls short of the screen shows which
  // edge has a panel.
  QRect available;
  QPoint expected;
};

TEST(NotificationPlacement, Table) {
  const QRect screen(0, 0, 1920, 1080);
  const QSize size(320, 120);
  // The gap is 8 on both axes. A top panel gives y = 32 + 8 = 40, a left one x = 64 + 8 = 72, a
  // right one x = 1856 - 320 - 8 = 1528. Without a panel the window goes to the bottom right. With
  // panels at top and bottom the bottom one decides: 32 + 1008 - 120 - 8 = 912.
  const PlacementCase cases[] = {
      // Panel below: right edge - 320 - 8, panel top - 120 - 8.
      {"bottom", QRect(0, 0, 1920, 1040), QPoint(1592, 912)},
      {"top", QRect(0, 32, 1920, 1048), QPoint(1592, 40)},
      {"left", QRect(64, 0, 1856, 1080), QPoint(72, 952)},
      {"right", QRect(0, 0, 1856, 1080), QPoint(1528, 952)},
      {"no inset", QRect(0, 0, 1920, 1080), QPoint(1592, 952)},
      {"two insets", QRect(0, 32, 1920, 1008), QPoint(1592, 912)},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NotificationPosition(screen, c.available, size), c.expected);
  }
}

// On a real X server (the program runs once more under xvfb-run): showing a
// notification leaves the keyboard focus in the window that had it.
TEST(NotificationFocus, ShowingLeavesTheFocusedWindow) {
  if (QGuiApplication::platformName() != "xcb") {
    GTEST_SKIP() << "needs a real X server: runs as NotificationFocus.UnderXvfb when xvfb-run "
                    "is installed (platform here: "
                 << QGuiApplication::platformName().toStdString() << ")";
  }
  QWidget window;
  window.setWindowTitle("focused");
  window.resize(300, 200);
  window.show();
  window.activateWindow();
  // Activation is asynchronous under X, so the focus must have arrived before it is recorded;
  // otherwise the comparison at the end would prove nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 5000)) << "the test window got no focus";
  QWindow* focused = QGuiApplication::focusWindow();
  ASSERT_EQ(focused, window.windowHandle());

  TfmNotification::ShowStatusNotification({{"a.example", TStatusChangeKind::sckExpired}});
  TfmNotification* n = TfmNotification::Current();
  ASSERT_NE(n, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(n, 5000));
  // A focus change would arrive as a later event, even after the window is exposed. The wait
  // processes events long enough for one to show up.
  QTest::qWait(200);
  EXPECT_TRUE(n->isVisible());
  EXPECT_EQ(QGuiApplication::focusWindow(), focused);
  EXPECT_TRUE(window.isActiveWindow());
  // This test has no fixture to clean up after it, so it removes the notification itself.
  delete n;
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace orvelle
