// Lays a page out with the fixed-metrics test container and prints every
// element's border box (and, with --hits, the element under each point of a
// grid) as one JSON object, so a layout fault reproduces by hand. Paths
// deeper than kDumpPathSteps steps keep their last steps behind "/...(N)"
// (N steps left out): a page nested thousands of levels deep then dumps in
// a size that grows with the page, not with the square of its depth.
//
//   layout_dump [--width W] [--height H] [--hits STEP] FILE
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "html/dom/document.h"
#include "html/layout/layout_engine.h"
#include "tests/html/support/fixed_metrics_container.h"
#include "tests/html/support/layout_json.h"

namespace {

// Deeper than any layout test's path.
constexpr size_t kDumpPathSteps = 48;

int Usage() {
  std::fprintf(stderr, "usage: layout_dump [--width W] [--height H] [--hits STEP] FILE\n");
  return 2;
}

bool ReadNumber(const char* text, float& out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(v >= 0) || v > 1e7) return false;
  out = static_cast<float>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  float width = 800, height = 600, hits = 0;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--width" || arg == "--height" || arg == "--hits") && i + 1 < argc) {
      float& target = arg == "--width" ? width : arg == "--height" ? height : hits;
      if (!ReadNumber(argv[++i], target)) return Usage();
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else if (path.empty()) {
      path = arg;
    } else {
      return Usage();
    }
  }
  if (path.empty()) return Usage();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "layout_dump: cannot read %s\n", path.c_str());
    return 2;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  orvelle::StartLayoutEngine();
  orvelle::html_test::FixedMetricsContainer container;
  container.viewport_width = width;
  container.viewport_height = height;
  const std::string dir =
      path.find('/') == std::string::npos ? "" : path.substr(0, path.rfind('/') + 1);
  container.document_dir = dir;
  auto document = orvelle::TVellumDocument::CreateFromHtml(buffer.str(), &container);
  if (!document) {
    std::fputs("{\"width\": 0, \"height\": 0,\n \"elements\": [],\n \"hits\": []}\n", stdout);
    return 0;
  }
  document->Render(width);
  std::fputs(
      orvelle::html_test::LayoutDumpJson(*document, width, height, hits, kDumpPathSteps).c_str(),
      stdout);
  return 0;
}
