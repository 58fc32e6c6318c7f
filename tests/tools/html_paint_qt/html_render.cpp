// Renders an HTML file to a PNG with the engine's view core, as the window
// shows it: white background, no scroll bar, the page laid out at the
// image's width (over the zoom) and painted from its top. For comparing the engine with a reference
// browser and for looking at pages by hand.
//
//   html_render FILE --width W --height H --out PNG [--zoom Z]
//
// Exit codes: 0 written, 1 bad arguments or the PNG could not be written,
// 2 the file cannot be read, 3 binary content ("Binary content").
#include <QGuiApplication>
#include <QImage>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "html/base/content_sniffers.h"
#include "html/css/property_table.h"
#include "html/layout/layout_engine.h"
#include "html/paint/html_view_core.h"
#include "html/paint/qt/qt_canvas.h"
#include "html/paint/qt/qt_case_mapping.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: html_render FILE --width W --height H --out PNG [--zoom Z]\n");
  return 1;
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orvelle;
  std::string file, out;
  int width = 0, height = 0;
  double zoom = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--width" && has_value) {
      width = std::atoi(argv[++i]);
    } else if (arg == "--height" && has_value) {
      height = std::atoi(argv[++i]);
    } else if (arg == "--out" && has_value) {
      out = argv[++i];
    } else if (arg == "--zoom" && has_value) {
      zoom = std::atof(argv[++i]);
    } else if (file.empty() && arg.rfind("--", 0) != 0) {
      file = arg;
    } else {
      return Usage();
    }
  }
  if (file.empty() || out.empty() || width <= 0 || height <= 0 || width > 16384 || height > 16384 ||
      !std::isfinite(zoom) || zoom < 0.25 || zoom > 4) {
    return Usage();
  }

  std::string text;
  if (!ReadFile(file, text)) {
    std::fprintf(stderr, "html_render: cannot read %s\n", file.c_str());
    return 2;
  }
  // Offscreen unless a display is there.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QGuiApplication app(argc, argv);
  InitCssTables();
  StartLayoutEngine();
  InstallQtCaseMapping();

  TVellumQtCanvas canvas;
  canvas.SetSize(width, height, static_cast<float>(zoom));
  {
    // The view as the window shows it, without a scroll bar.
    TVellumHtmlViewCore view(&canvas);
    view.Host.GetClientWidth = [width] { return static_cast<float>(width); };
    view.Host.GetClientHeight = [height] { return static_cast<float>(height); };
    view.Host.GetBackgroundColor = [] { return TVellumWebColor::Create(255, 255, 255); };
    view.ScrollbarSettings().Mode = TVellumScrollbarMode::smNever;
    view.SetZoom(zoom);
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    try {
      view.LoadHtml(text, absolute.parent_path().string() + "/");
    } catch (const EVellumBinaryContent& e) {
      std::fprintf(stderr, "html_render: %s\n", e.Message().c_str());
      return 3;
    }
    view.Paint(nullptr);
  }
  const QImage image = canvas.Image().convertToFormat(QImage::Format_RGBA8888);
  if (!image.save(QString::fromStdString(out), "PNG")) {
    std::fprintf(stderr, "html_render: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
