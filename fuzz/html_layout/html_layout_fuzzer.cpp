// A whole document from arbitrary bytes, laid out by the layout engine with
// the fixed-metrics test container at widths 0, 1, 320, 800 and 100,000;
// painted into the recording container and hit-tested on a coarse grid.
// Seeds: every layout golden page (fuzz/html_layout/make_seeds.sh DIR);
// dictionary: fuzz/html_layout/html_layout.dict. fuzz/CMakeLists.txt gives
// the whole command line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "html/css/property_table.h"
#include "html/dom/document.h"
#include "html/layout/layout_engine.h"
#include "tests/html/support/fixed_metrics_container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvelle;
  static const bool ready = [] {
    InitCssTables();
    StartLayoutEngine();
    return true;
  }();
  (void)ready;
  html_test::FixedMetricsContainer container;
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  auto document = TVellumDocument::CreateFromHtml(html, &container);
  if (!document) return 0;
  for (const float width : {0.0f, 1.0f, 320.0f, 800.0f, 100000.0f}) {
    document->Render(width);
    if (!std::isfinite(document->ContentHeight()) || !std::isfinite(document->ContentWidth())) {
      std::abort();
    }
  }
  const TVellumPosition clip{0, 0, 100000, 600};
  document->Draw(nullptr, &clip, 0, 0);
  for (float y = 5; y < 600; y += 50) {
    for (float x = 5; x < 800; x += 50) document->GetElementByPoint(x, y, x, y);
  }
  return 0;
}
