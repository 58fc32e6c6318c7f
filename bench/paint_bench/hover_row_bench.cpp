// One hover change over a 500-row table with a tr:hover rule: the mouse
// moves from one row to the next, the document moves :hover and restyles
// what depends on it. Laid out once through the native container on the Qt
// canvas. One item = one hover change.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_app.h"
#include "html/dom/document.h"
#include "html/dom/render_item.h"
#include "html/paint/native_container.h"
#include "html/paint/qt/qt_canvas.h"

namespace orvelle {
namespace {

std::string RowsPage(int rows) {
  std::string html =
      // The table parts are blocks and cells inline blocks, so the rows get
      // boxes whatever table layout costs: this measures the hover change.
      "<!DOCTYPE html><html><head><style>table,tbody,tr{display:block} "
      "td{display:inline-block;padding:2px 6px} tr:hover{background:#def}"
      "tr:hover td{color:#036}</style></head><body><table>";
  for (int i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    html += "<tr><td>host" + n + ".example.org</td><td>443</td><td>valid</td><td>" + n +
            " days</td></tr>";
  }
  return html + "</table></body></html>";
}

void BM_HoverRow(benchmark::State& state) {
  paint_bench::StartEngine();
  TVellumQtCanvas canvas;
  canvas.SetSize(800, 1000, 1);
  TVellumNativeContainer container(canvas);
  auto document = TVellumDocument::CreateFromHtml(RowsPage(500), &container);
  if (!document) {
    state.SkipWithError("no page");
    return;
  }
  document->Render(800);
  // The vertical middle of each row's first cell, in document coordinates.
  std::vector<std::pair<float, float>> points;
  for (TVellumElement* e : document->AllElements()) {
    if (e->GetTagName() != "td" || e->RenderItem() == nullptr || e->IndexInParent() != 0) {
      continue;
    }
    TVellumPosition box = e->RenderItem()->BorderBox();
    for (const TVellumRenderItem* p = e->RenderItem()->Parent(); p != nullptr; p = p->Parent()) {
      box.X += p->Pos.X;
      box.Y += p->Pos.Y;
    }
    points.emplace_back(box.X + 2, box.Y + box.Height / 2);
  }
  if (points.size() < 2) {
    state.SkipWithError("the rows have no boxes");
    return;
  }
  std::vector<TVellumPosition> redraw;
  size_t i = 0;
  for (auto _ : state) {
    const auto [x, y] = points[i];
    benchmark::DoNotOptimize(document->OnMouseOver(redraw, x, y, x, y));
    i = (i + 1) % points.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::to_string(points.size()) + " rows");
}
BENCHMARK(BM_HoverRow)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvelle
