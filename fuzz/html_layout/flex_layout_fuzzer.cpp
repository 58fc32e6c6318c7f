// Flex layout from arbitrary bytes: the input is a page whose every div is a
// flex container (its first byte picks row or column, wrapping and a width),
// laid out with the layout engine and the fixed-metrics test container at
// two widths. Every box must come out with finite geometry.
// Seeds: fuzz/html_layout/seeds/flex_layout_fuzzer/ (the Chromium reference
// pages work too).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "html/css/property_table.h"
#include "html/dom/document.h"
#include "html/layout/layout_engine.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace {

bool Finite(const orvelle::TVellumRenderItem* root) {
  std::vector<const orvelle::TVellumRenderItem*> todo{root};
  while (!todo.empty()) {
    const orvelle::TVellumRenderItem* b = todo.back();
    todo.pop_back();
    for (float v :
         {b->Pos.X, b->Pos.Y, b->Pos.Width, b->Pos.Height, b->Margins.Left, b->Margins.Top}) {
      if (!std::isfinite(v)) return false;
    }
    for (const auto& c : b->Children()) todo.push_back(c.get());
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvelle;
  static const bool ready = [] {
    InitCssTables();
    StartLayoutEngine();
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  std::string html = "<style>div{display:flex;flex-direction:";
  html += (pick & 1) != 0 ? "column" : "row";
  html += (pick & 2) != 0 ? ";flex-wrap:wrap" : "";
  html += (pick & 4) != 0 ? ";height:200px" : "";
  html += "}</style>";
  html.append(reinterpret_cast<const char*>(data + 1), size - 1);
  html_test::FixedMetricsContainer container;
  auto document = TVellumDocument::CreateFromHtml(html, &container);
  if (!document) return 0;
  for (float width : {800.0f, (pick & 8) != 0 ? 0.0f : 37.0f}) {
    document->Render(width);
    if (document->RootRenderItem() != nullptr && !Finite(document->RootRenderItem())) std::abort();
  }
  return 0;
}
