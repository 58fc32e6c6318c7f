// svg_render: draws an SVG picture with the engine's renderer on the QPainter
// canvas and writes a PNG, for comparing pictures by hand with a reference
// renderer.
//
//   svg_render FILE --width W --height H --out PNG
//
// The picture is fitted into (0, 0, W, H) of a transparent W x H image at
// scale 1. Prints one JSON line {"loaded":…,"width":…,"height":…} with the
// picture's intrinsic size. The exit status is 0 whenever it ran (the PNG is
// transparent when the picture did not load), 2 for usage errors, an
// unreadable FILE or an unwritable PNG.

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "html/paint/qt/qt_svg_picture.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: svg_render FILE --width W --height H --out PNG\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* file = nullptr;
  const char* out = nullptr;
  int width = 0, height = 0;
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--width") == 0 && has_value) {
      width = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--height") == 0 && has_value) {
      height = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--out") == 0 && has_value) {
      out = argv[++i];
    } else if (!file && argv[i][0] != '-') {
      file = argv[i];
    } else {
      return Usage();
    }
  }
  if (!file || !out || width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    return Usage();
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "svg_render: cannot read %s\n", file);
    return 2;
  }
  const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  orvelle::TVellumQtSvgPicture picture;
  const bool loaded = picture.Load(data);
  const QImage& image = picture.Render(QSize(width, height), 0, 0, static_cast<float>(width),
                                       static_cast<float>(height));
  if (!image.save(QString::fromLocal8Bit(out), "PNG")) {
    std::fprintf(stderr, "svg_render: cannot write %s\n", out);
    return 2;
  }
  std::printf("{\"loaded\":%s,\"width\":%.9g,\"height\":%.9g}\n", loaded ? "true" : "false",
              static_cast<double>(picture.Width()), static_cast<double>(picture.Height()));
  return 0;
}
