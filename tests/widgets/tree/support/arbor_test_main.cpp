// The tree tests run inside one QApplication on the offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "tests/support/run_all_tests.h"
#include "widgets/tree/check_images.h"
#include "widgets/tree/platform.h"

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  orvelle::InitArborTreePlatform();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = orvelle_test::RunAllTests();
  orvelle::FreeCheckImageLists();
  return result;
}
