/*
 * Checks that the installed hooks answer icon size and window darkness with Qt's own values, and
 * scans the sources of the lower layers for Qt includes.
 */
#include "ui/qt_os_hooks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStyle>

#include "core/os_util.h"

namespace orvelle {
namespace {

TEST(QtOSUtilHooks, SmallIconSizeAndWindowColourComeFromQt) {
  InstallQtOSUtilHooks();
  int w = 0, h = 0;
  GetOSUtil().GetSmallIconSize(w, h);
  const int expected = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
  EXPECT_EQ(w, expected);
  EXPECT_EQ(h, expected);
  // A lightness below one half counts as dark, so the test follows whatever palette the desktop
  // gives.
  const bool paletteDark = QApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
  EXPECT_EQ(GetOSUtil().IsWindowColorDark(), paletteDark);
  RemoveQtOSUtilHooks();
}

// Qt stays in the window layers: the security code, the monitoring core and
// the engine's CSS, document and layout layers build without it.
TEST(QtOSUtilHooks, NoQtIncludeBelowTheWindowLayers) {
  // Matches a capital Q and letters up to a closing mark or slash, so both <QFile> and
  // <QtCore/QFile> are caught while <queue> is not. The multiline option lets ^ match at every
  // line, not just at the start of the file.
  const QRegularExpression qtInclude(R"(^\s*#\s*include\s*[<"]Q[A-Za-z]*[>"/])",
                                     QRegularExpression::MultilineOption);
  for (const char* folder : {"security", "core", "html/css", "html/dom", "html/layout"}) {
    const QString root = QString(ORVELLE_SOURCE_DIR) + "/" + folder;
    QDirIterator it(root, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      QFile source(file);
      ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << file.toStdString();
      EXPECT_FALSE(qtInclude.match(QString::fromUtf8(source.readAll())).hasMatch())
          << file.toStdString();
    }
  }
}

}  // namespace
}  // namespace orvelle
