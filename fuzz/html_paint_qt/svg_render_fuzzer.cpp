// Loads arbitrary bytes as an SVG picture and draws it into a 64 x 64 image
// through the QPainter canvas. Every drawing must leave the canvas balanced.
//
//   LSAN_OPTIONS=suppressions=fuzz/html_paint_qt/lsan.supp
//     build/fuzz/fuzz/svg_render_fuzzer -dict=fuzz/html_paint_qt/svg.dict -max_len=4096 CORPUS

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "html/paint/qt/qt_svg_picture.h"

using namespace orvelle;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Lives for the whole run: fonts and images need the application.
  static QGuiApplication* app = new QGuiApplication(*argc, *argv);
  (void)app;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TVellumQtSvgPicture picture;
  if (!picture.Load(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  picture.Render(QSize(64, 64), 0, 0, 64, 64);
  if (picture.Canvas().LastPaintImbalance() != 0) std::abort();
  return 0;
}
