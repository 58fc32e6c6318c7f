// Drawing SVG pictures with the SVG canvas renderer on the QPainter canvas:
// the status dots at their table sizes, and one complex picture.
//
//   BM_RenderStatusDots   every SVG file under resources/ whose name begins
//                         with "dot", at 16 x 16 and 32 x 32; one item is one
//                         render of one file at one size
//   BM_RenderComplexSvg   ORVELLE_SVG_BENCH_FILE when set, else a generated
//                         512 x 512 picture (about 10,000 path segments)
//   BM_RenderUseFanOut    a hostile picture into 64 x 64: ten levels of ten
//                         uses each through groups (0) or symbols (1), every
//                         use translucent; the drawing stops at its element
//                         budget, and the two should cost the same
//
// Pictures load once, outside the timed loop; each iteration draws into a
// cleared image.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "html/paint/qt/qt_svg_picture.h"
#include "html/paint/svg/support/svg_hostile_pictures.h"

namespace orvelle {
namespace {

void EnsureApp() {
  if (QCoreApplication::instance()) return;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "svg_bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The dot used before the program has dot resources: a radial gradient, a
// stroke and a highlight.
constexpr const char* kBuiltInDot =
    "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16' viewBox='0 0 16 16'>"
    "<defs><radialGradient id='g' cx='0.4' cy='0.35' r='0.7'>"
    "<stop offset='0' stop-color='#9BE15D'/><stop offset='1' stop-color='#3F8F12'/>"
    "</radialGradient></defs>"
    "<circle cx='8' cy='8' r='7.25' fill='url(#g)' stroke='#2F6A0D' stroke-width='1.5'/>"
    "<ellipse cx='6.5' cy='5.5' rx='2.5' ry='1.5' fill='#FFFFFF' fill-opacity='0.6'/></svg>";

std::vector<std::string> DotFiles() {
  std::vector<std::string> texts;
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::path(ORVELLE_SOURCE_DIR) / "resources";
  std::vector<std::filesystem::path> paths;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (it->is_regular_file() && name.starts_with("dot") && name.ends_with(".svg")) {
      paths.push_back(it->path());
    }
  }
  std::sort(paths.begin(), paths.end());
  for (const auto& p : paths) texts.push_back(ReadText(p));
  return texts;
}

void BM_RenderStatusDots(benchmark::State& state) {
  EnsureApp();
  std::vector<std::string> files = DotFiles();
  const bool built_in = files.empty();
  if (built_in) files.push_back(kBuiltInDot);
  // One picture per file and size, so that no image is made inside the loop.
  struct TJob {
    std::unique_ptr<TVellumQtSvgPicture> Picture;
    int Size;
  };
  std::vector<TJob> jobs;
  for (const std::string& text : files) {
    for (int size : {16, 32}) {
      auto picture = std::make_unique<TVellumQtSvgPicture>();
      if (!picture->Load(text)) continue;
      jobs.push_back({std::move(picture), size});
    }
  }
  for (auto _ : state) {
    for (TJob& job : jobs) {
      const float s = static_cast<float>(job.Size);
      benchmark::DoNotOptimize(job.Picture->Render(QSize(job.Size, job.Size), 0, 0, s, s).bits());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(jobs.size()));
  state.SetLabel(built_in ? "1 built-in dot" : std::to_string(files.size()) + " files");
}
BENCHMARK(BM_RenderStatusDots)->Unit(benchmark::kMicrosecond);

// A deterministic pseudo-random sequence for the generated picture.
class TSequence {
 public:
  double Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state_ >> 11) / 9007199254740992.0;
  }
  double In(double low, double high) { return low + (high - low) * Next(); }
  int Int(int n) { return static_cast<int>(Next() * n) % n; }

 private:
  uint64_t state_ = 0x5EEDu;
};

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// A 1 x 1 grey PNG: a mask image (the mask scales it over the masked box).
constexpr const char* kGreyPixel =
    "data:image/png;base64,"
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGNYAAAAogCh3I2xzAAAAABJRU5ErkJggg==";

// A chart-like 512 x 512 picture: small closed shapes of every path
// command (arcs included), stroked series lines and rounded boxes, a dozen
// gradients, fill opacities, translucent rotated groups and one masked group.
std::string ComplexPicture() {
  TSequence r;
  std::string s =
      "<svg xmlns='http://www.w3.org/2000/svg' width='512' height='512' viewBox='0 0 512 512'>"
      "<defs>";
  for (int i = 0; i < 12; ++i) {
    const std::string id = "g" + std::to_string(i);
    const std::string a = "rgb(" + std::to_string(r.Int(256)) + "," + std::to_string(r.Int(256)) +
                          "," + std::to_string(r.Int(256)) + ")";
    const std::string b = "rgb(" + std::to_string(r.Int(256)) + "," + std::to_string(r.Int(256)) +
                          "," + std::to_string(r.Int(256)) + ")";
    const std::string stops = "<stop offset='0' stop-color='" + a +
                              "'/><stop offset='0.6' stop-color='" + b +
                              "' stop-opacity='0.8'/><stop offset='1' stop-color='" + a + "'/>";
    s += i % 2 ? "<radialGradient id='" + id + "'>" + stops + "</radialGradient>"
               : "<linearGradient id='" + id + "' x2='1' y2='1'>" + stops + "</linearGradient>";
  }
  s += "<mask id='m' x='0' y='0' width='512' height='512'><image x='0' y='0' width='512' "
       "height='512' href='" +
       std::string(kGreyPixel) + "'/></mask></defs>";
  int segments = 0;
  // Small closed shapes, every command.
  constexpr char kCommands[] = "LHVCSQTA";
  for (int shape = 0; shape < 700; ++shape) {
    const double x = r.In(10, 500), y = r.In(10, 500);
    std::string d = "M" + Num(x) + " " + Num(y);
    for (int k = 0; k < 8; ++k) {
      const char c = kCommands[(shape + k) % 8];
      const std::string p = Num(r.In(-8, 8)), q = Num(r.In(-8, 8));
      std::string seg;
      if (c == 'L' || c == 'T') {
        seg = "l" + p + " " + q;
      } else if (c == 'H') {
        seg = "h" + p;
      } else if (c == 'V') {
        seg = "v" + q;
      } else if (c == 'C') {
        seg = "c" + p + " " + q + " " + q + " " + p + " " + p + " " + p;
      } else if (c == 'S') {
        seg = "s" + q + " " + p + " " + p + " " + q;
      } else if (c == 'Q') {
        seg = "q" + p + " " + p + " " + q + " " + p;
      } else {
        seg = "a6 4 " + std::to_string(r.Int(90)) + " 0 1 " + p + " " + q;
      }
      d += " " + seg;
      ++segments;
    }
    d += "Z";
    s += "<path d='" + d + "' fill='url(#g" + std::to_string(shape % 12) + ")' fill-opacity='" +
         Num(r.In(0.3, 1)) + "'/>";
  }
  // Chart lines.
  for (int line = 0; line < 12; ++line) {
    std::string points;
    for (int i = 0; i < 300; ++i) {
      points += Num(10 + i * 1.65) + "," +
                Num(256 + 200 * std::sin(i * 0.05 + line) * r.In(0.8, 1)) + " ";
      ++segments;
    }
    s += "<polyline points='" + points + "' fill='none' stroke='rgb(" +
         std::to_string(40 + line * 15) + ",80,160)' stroke-width='1.5' stroke-linejoin='round'/>";
  }
  // Rounded boxes in translucent rotated groups.
  for (int group = 0; group < 4; ++group) {
    s += "<g opacity='0.7' transform='rotate(" + std::to_string(group * 7) + " 256 256)'>";
    for (int i = 0; i < 40; ++i) {
      s += "<rect x='" + Num(r.In(0, 460)) + "' y='" + Num(r.In(0, 480)) + "' width='" +
           Num(r.In(10, 50)) + "' height='" + Num(r.In(8, 30)) + "' rx='4' fill='#" +
           std::to_string(100000 + r.Int(800000)) + "' stroke='#333' stroke-width='0.8'/>";
      segments += 8;
    }
    s += "</g>";
  }
  s += "<g mask='url(#m)'>";
  for (int i = 0; i < 20; ++i) {
    s += "<circle cx='" + Num(r.In(0, 512)) + "' cy='" + Num(r.In(0, 512)) + "' r='" +
         Num(r.In(5, 30)) + "' fill='url(#g" + std::to_string(i % 12) + ")'/>";
    segments += 4;
  }
  s += "</g></svg>";
  return s;
}

void BM_RenderComplexSvg(benchmark::State& state) {
  EnsureApp();
  std::string text;
  std::string label = "generated 512 x 512";
  if (const char* file = std::getenv("ORVELLE_SVG_BENCH_FILE"); file && *file) {
    text = ReadText(file);
    label = std::filesystem::path(file).filename().string();
  } else {
    text = ComplexPicture();
  }
  TVellumQtSvgPicture picture;
  if (!picture.Load(text)) {
    state.SkipWithError("the picture does not load");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(picture.Render(QSize(512, 512), 0, 0, 512, 512).bits());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(label);
}
BENCHMARK(BM_RenderComplexSvg)->Unit(benchmark::kMillisecond);

void BM_RenderUseFanOut(benchmark::State& state) {
  EnsureApp();
  const bool symbols = state.range(0) != 0;
  TVellumQtSvgPicture picture;
  if (!picture.Load("<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>" +
                    SvgUseFanOut(symbols ? "symbol" : "g", 10, 10, "opacity='0.5'") + "</svg>")) {
    state.SkipWithError("the picture does not load");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(picture.Render(QSize(64, 64), 0, 0, 64, 64).bits());
  }
  state.SetItemsProcessed(state.iterations() * picture.Renderer().ElementsDrawn());
  state.counters["peak_layers"] = picture.Canvas().PeakLayerImages();
  state.SetLabel(symbols ? "symbols" : "groups");
}
BENCHMARK(BM_RenderUseFanOut)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvelle
