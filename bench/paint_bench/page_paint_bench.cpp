// Painting the detail page (tests/html/dom/fixtures/detail_page.html) through
// the native container on the Qt canvas into 800 x 1000: paint only (laid
// out once), and the whole road from text to pixels. /2 doubles the history
// rows. One item = one page.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_app.h"
#include "html/css/property_table.h"
#include "html/dom/document.h"
#include "html/layout/layout_engine.h"
#include "html/paint/native_container.h"
#include "html/paint/qt/qt_canvas.h"
#include "tests/html/support/detail_page.h"

namespace orvelle {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 1000;

std::string Page(int factor) {
  return factor == 1 ? html_test::DetailPageHtml() : html_test::DetailPageHtml(50 * factor);
}

void Paint(TVellumQtCanvas& canvas, TVellumDocument& document) {
  canvas.BeginDraw(nullptr);
  canvas.FillRect(TVellumWebColor::Create(255, 255, 255), 0, 0, kWidth, kHeight);
  const TVellumPosition clip{0, 0, kWidth, kHeight};
  document.Draw(nullptr, &clip, 0, 0);
  canvas.EndDraw();
}

void BM_PaintDetailPage(benchmark::State& state) {
  paint_bench::EnsureApp();
  InitCssTables();
  StartLayoutEngine();
  const std::string html = Page(static_cast<int>(state.range(0)));
  TVellumQtCanvas canvas;
  canvas.SetSize(kWidth, kHeight, 1);
  TVellumNativeContainer container(canvas);
  auto document = TVellumDocument::CreateFromHtml(html, &container);
  if (html.empty() || !document) {
    state.SkipWithError("no detail page");
    return;
  }
  document->Render(kWidth);
  for (auto _ : state) Paint(canvas, *document);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaintDetailPage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_FullDetailPage(benchmark::State& state) {
  paint_bench::EnsureApp();
  InitCssTables();
  StartLayoutEngine();
  const std::string html = Page(static_cast<int>(state.range(0)));
  TVellumQtCanvas canvas;
  canvas.SetSize(kWidth, kHeight, 1);
  TVellumNativeContainer container(canvas);
  if (html.empty()) {
    state.SkipWithError("no detail page");
    return;
  }
  for (auto _ : state) {
    auto document = TVellumDocument::CreateFromHtml(html, &container);
    document->Render(kWidth);
    Paint(canvas, *document);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FullDetailPage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvelle
