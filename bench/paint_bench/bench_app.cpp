/*
 * Starts what the paint benchmarks share: one Qt application, made on the first call and reused
 * after that, then the page engine's tables and layers on top of it.
 */
#include "bench_app.h"

#include <QGuiApplication>
#include <cstdlib>

#include "html/css/property_table.h"
#include "html/dom/default_style_sheet.h"
#include "html/layout/layout_engine.h"

namespace orvelle::paint_bench {

void EnsureApp() {
  if (QCoreApplication::instance()) return;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Static because QGuiApplication keeps using argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "paint_bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

void StartEngine() {
  EnsureApp();
  InitCssTables();
  StartDocumentEngine();
  StartLayoutEngine();
}

}  // namespace orvelle::paint_bench
