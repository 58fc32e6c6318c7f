#include "html/paint/qt/support/qt_test_support.h"

#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <sstream>

// fontconfig keeps a few allocations of its configuration until exit on
// purpose; LeakSanitizer reads these at start-up.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace orvelle::test {

void EnsureQtApp() {
  if (QCoreApplication::instance()) return;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "paint_test";
  static char* argv[] = {name, nullptr};
  // Lives until the program ends; Qt wants the application to outlast every
  // font and image the tests make.
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

Rgba PixelAt(const QImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return {};
  const uchar* p = image.constScanLine(y) + 4 * x;
  return Rgba{p[2], p[1], p[0], p[3]};  // stored B, G, R, A
}

std::string ToString(const Rgba& p) {
  std::ostringstream s;
  s << "(" << p.R << ", " << p.G << ", " << p.B << ", " << p.A << ")";
  return s.str();
}

bool Near(const Rgba& a, const Rgba& b, int tolerance) {
  return std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance &&
         std::abs(a.B - b.B) <= tolerance && std::abs(a.A - b.A) <= tolerance;
}

std::unique_ptr<TVellumQtCanvas> WhiteCanvas(int width, int height, float scale) {
  EnsureQtApp();
  auto canvas = std::make_unique<TVellumQtCanvas>();
  canvas->SetSize(width, height, scale);
  canvas->SetScale(scale);
  canvas->BeginDraw(nullptr);
  canvas->FillRect(TVellumWebColor::Create(255, 255, 255), 0, 0, width / scale + 1,
                   height / scale + 1);
  return canvas;
}

void MaybeSavePng(const QImage& image, const std::string& name) {
  const char* dir = std::getenv("ORVELLE_PAINT_PNG_DIR");
  if (!dir || !*dir) return;
  // ORVELLE_PAINT_PNG_ZOOM blows the pixels up (nearest neighbour) for close looks.
  const char* zoom_text = std::getenv("ORVELLE_PAINT_PNG_ZOOM");
  const int zoom = zoom_text ? std::max(1, std::atoi(zoom_text)) : 1;
  const QImage out = zoom == 1 ? image : image.scaled(image.size() * zoom);
  out.save(QString::fromStdString(std::string(dir) + "/" + name + ".png"), "PNG");
}

}  // namespace orvelle::test
