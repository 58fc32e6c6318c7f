// The main of every window test program: a QApplication on the offscreen
// platform with a fixed application font, so pixel probes do not depend on
// the machine's fonts and desktop settings.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <cstdlib>

#include "ui/guarded.h"
#include "ui/ui_resources.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // No desktop setting may change the palette or the scale of the tests.
  unsetenv("QT_SCALE_FACTOR");
  ::testing::InitGoogleTest(&argc, argv);
  orvelle::TGuardedApplication app(argc, argv);
  QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  QFont font("DejaVu Sans");
  font.setPixelSize(12);
  font.setStyleHint(QFont::SansSerif);
  QApplication::setFont(font);
  orvelle::InitializeUiResources();
  return RUN_ALL_TESTS();
}
