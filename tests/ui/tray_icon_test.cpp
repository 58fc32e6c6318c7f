/*
 * Checks the text rule for tray hints and the object that wraps Qt's tray icon. The hint table
 * covers the title shown for an empty hint and the limit of 127 UTF-16 units, and a second test
 * follows a hint to the native tooltip. Clicks and menu events are emitted by hand on the native
 * objects while counters in the callbacks record what comes through. The picture checks need an
 * SVG renderer and are skipped without one.
 */
#include "ui/tray_icon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <string>

#include "core/os_util.h"
#include "ui/support/test_output.h"
#include "ui/svg_picture.h"

namespace orvelle {
namespace {

TEST(TrayIconHint, Table) {
  const std::string ascii128(128, 'x');
  const std::string ascii127(127, 'x');
  const std::string emoji = "\xF0\x9F\x94\x92";  // U+1F512, two UTF-16 units
  struct Case {
    const char* name;
    std::string hint;
    QString tip;
  };
  // The limit counts UTF-16 units, not bytes. In the last row two of the 70 letters give way to
  // the two bytes of one umlaut, so the hint has 64 + 1 + 68 = 133 units; the cut keeps 64 + 1 +
  // 62 = 127.
  const Case cases[] = {
      {"empty shows the title", "", "Orvelle"},
      {"short", "Orvelle: 3 hosts", "Orvelle: 3 hosts"},
      {"127 kept", ascii127, QString(127, 'x')},
      {"128 cut to 127", ascii128, QString(127, 'x')},
      // The pair would take units 127 and 128: it goes whole.
      {"pair across the limit", std::string(126, 'x') + emoji, QString(126, 'x')},
      // Units 126 and 127 hold the pair: it fits.
      {"pair at the end", std::string(125, 'x') + emoji + "y",
       QString(125, 'x') + QString::fromUtf8(emoji.c_str())},
      {"umlauts count once", std::string(64, 'x') + std::string(70, 'y').replace(0, 2, "\xC3\xA4"),
       QString(64, 'x') + QString::fromUtf8("\xC3\xA4") + QString(62, 'y')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString tip = TrayHintText(c.hint);
    EXPECT_EQ(tip, c.tip);
    EXPECT_LE(tip.size(), kMaxTrayHintUnits);
  }
}

TEST(TrayIcon, HintReachesTheTooltip) {
  TTrayIcon tray;
  EXPECT_EQ(tray.Hint(), "");
  EXPECT_EQ(tray.NativeIcon().toolTip(), "Orvelle");
  tray.SetHint(std::string(200, 'a'));
  // The full hint can still be read back; only the tooltip is shortened.
  EXPECT_EQ(tray.Hint(), std::string(200, 'a'));
  EXPECT_EQ(tray.NativeIcon().toolTip(), QString(127, 'a'));
  tray.SetHint("");
  EXPECT_EQ(tray.NativeIcon().toolTip(), "Orvelle");
}

TEST(TrayIcon, MenuClickAndPopupEvents) {
  TTrayIcon tray;
  QMenu menu;
  menu.addAction("Show");
  menu.addAction("Exit");
  int clicks = 0;
  int opened = 0;
  int closed = 0;
  tray.OnClick = [&] { ++clicks; };
  tray.OnPopupOpen = [&] { ++opened; };
  tray.OnPopupClose = [&] { ++closed; };

  tray.SetPopupMenu(&menu);
  EXPECT_EQ(tray.PopupMenu(), &menu);
  EXPECT_EQ(tray.NativeIcon().contextMenu(), &menu);

  // Only a plain left click counts.
  emit tray.NativeIcon().activated(QSystemTrayIcon::Trigger);
  // These three arrive after the one plain click and have to leave the counter at 1.
  emit tray.NativeIcon().activated(QSystemTrayIcon::Context);
  emit tray.NativeIcon().activated(QSystemTrayIcon::DoubleClick);
  emit tray.NativeIcon().activated(QSystemTrayIcon::MiddleClick);
  EXPECT_EQ(clicks, 1);

  // The menu is never really opened; its own signals are enough to drive the two callbacks.
  emit menu.aboutToShow();
  emit menu.aboutToHide();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(closed, 1);

  // A replaced menu no longer reports.
  QMenu other;
  tray.SetPopupMenu(&other);
  emit menu.aboutToShow();
  EXPECT_EQ(opened, 1);
  emit other.aboutToShow();
  EXPECT_EQ(opened, 2);
}

TEST(TrayIcon, VisibilityAndSupport) {
  // The offscreen platform has no notification area.
  EXPECT_FALSE(TTrayIcon::IsSupported());
  TTrayIcon tray;
  EXPECT_FALSE(tray.Visible());
  tray.SetVisible(true);
  EXPECT_TRUE(tray.Visible());
  // Showing twice and hiding once must end hidden, so the calls are not counted against each
  // other.
  tray.SetVisible(true);
  tray.SetVisible(false);
  EXPECT_FALSE(tray.Visible());
}

TEST(TrayIcon, IconFromTheApplicationPicture) {
  int width = 0;
  int height = 0;
  TTrayIcon tray;
  tray.GetIconSize(width, height);
  int expectedWidth = 0;
  int expectedHeight = 0;
  // The expected size comes from the same system query at run time, because it can differ between
  // machines. It needs no renderer and is therefore checked before the skip.
  GetOSUtil().GetSmallIconSize(expectedWidth, expectedHeight);
  EXPECT_EQ(width, expectedWidth);
  EXPECT_EQ(height, expectedHeight);
  if (!HasSvgRenderer()) GTEST_SKIP() << "no SVG renderer available";

  const QList<QSize> sizes = tray.Icon().availableSizes();
  for (int size : {16, 22, 24, 32, 44, 48, 64, 96}) {
    EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
  }
  EXPECT_FALSE(tray.NativeIcon().icon().isNull());
  // The picture fills the square: something is drawn in the middle.
  const QImage image = tray.Icon().pixmap(QSize(48, 48)).toImage();
  EXPECT_EQ(image.size(), QSize(48, 48));
  // An empty transparent pixmap would also have the right size, so the middle has to be painted.
  EXPECT_GT(image.pixelColor(24, 24).alpha(), 0);
  for (int size : {16, 22, 24, 32, 48, 96}) {
    testing::SaveTestPicture(tray.Icon().pixmap(QSize(size, size)).toImage(),
                             QString("tray-icon-%1").arg(size));
  }

  QIcon replaced(tray.Icon().pixmap(QSize(16, 16)));
  tray.SetIcon(replaced);
  // QIcon has no equality operator, so the new icon is recognised by its list of sizes, which
  // holds only 16 x 16.
  EXPECT_EQ(tray.NativeIcon().icon().availableSizes(), replaced.availableSizes());
}

}  // namespace
}  // namespace orvelle
