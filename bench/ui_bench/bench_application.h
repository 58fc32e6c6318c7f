// One offscreen application for a whole benchmark program, made by whichever
// benchmark runs first, with the program's resources loaded.
#pragma once

#include <QApplication>
#include <QCoreApplication>

#include <cstdlib>

#include "ui/ui_resources.h"

namespace orvelle {

inline void EnsureBenchApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "ui_bench";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  InitializeUiResources();
}

}  // namespace orvelle
