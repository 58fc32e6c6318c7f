// The main of every window test program: a QApplication on the offscreen
// platform with a fixed application font, so pixel probes do not depend on
// the machine's fonts and desktop settings.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <cstdlib>

#include "core/startup.h"
#include "security/runtime/name_resolver.h"
#include "tests/support/run_all_tests.h"
#include "ui/guarded.h"
#include "ui/html_engine_setup.h"
#include "ui/ui_resources.h"
#include "widgets/tree/check_images.h"
#include "widgets/tree/platform.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // No desktop setting may change the palette or the scale of the tests; a
  // test run at another scale names it in ORVELLE_UI_TEST_SCALE_FACTOR.
  const char* scale = std::getenv("ORVELLE_UI_TEST_SCALE_FACTOR");
  if (scale != nullptr && *scale != '\0') {
    setenv("QT_SCALE_FACTOR", scale, 1);
  } else {
    unsetenv("QT_SCALE_FACTOR");
  }
  ::testing::InitGoogleTest(&argc, argv);
  orvelle::TGuardedApplication app(argc, argv);
  QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  QFont font("DejaVu Sans");
  font.setPixelSize(12);
  font.setStyleHint(QFont::SansSerif);
  QApplication::setFont(font);
  orvelle::InitializeUiResources();
  orvelle::InitArborTreePlatform();
  orvelle::InitializeHtmlEngine();
  // Windows start the check thread: it checks with the real TLS services but
  // never asks the system's resolver about a name.
  orvelle::InitializeSecurityServices();
  auto resolver = std::make_shared<orvelle::StaticNameResolver>();
  resolver->Add("localhost", "127.0.0.1");
  orvelle::SetNameResolver(resolver);
  const int result = orvelle_test::RunAllTests();
  orvelle::SetNameResolver(nullptr);
  orvelle::FinalizeSecurityServices();
  orvelle::FinalizeHtmlEngine();
  orvelle::FreeCheckImageLists();
  return result;
}
