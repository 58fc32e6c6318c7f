// Painting the detail page (tests/html/dom/fixtures/detail_page.html) through
// the native container on the Qt canvas into 800 x 1000: paint only (laid
// out once), and the whole road from text to pixels. /2 doubles the history
// rows. One item = one page. BM_ScrollDetailPage: the view core with the /2
// page, 40 px further down per iteration and one repaint (item = a scroll
// repaint; no layout may run while scrolling).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_app.h"
#include "html/dom/document.h"
#include "html/paint/html_view_core.h"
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
  paint_bench::StartEngine();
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
  paint_bench::StartEngine();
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

void BM_ScrollDetailPage(benchmark::State& state) {
  paint_bench::StartEngine();
  const std::string html = Page(2);
  TVellumQtCanvas canvas;
  canvas.SetSize(kWidth, kHeight, 1);
  TVellumHtmlViewCore core(&canvas);
  core.Host.GetClientWidth = [] { return static_cast<float>(kWidth); };
  core.Host.GetClientHeight = [] { return static_cast<float>(kHeight); };
  core.LoadHtml(html, "");
  core.Paint(nullptr);
  TVellumDocument* document = core.GetDocument();
  if (html.empty() || document == nullptr) {
    state.SkipWithError("no detail page");
    return;
  }
  const uint64_t layouts = document->RenderGeneration();
  const float range = core.ContentHeight() - kHeight;
  for (auto _ : state) {
    const float next = core.ScrollY() + 40;
    core.SetScrollY(next > range ? 0 : next);
    core.Paint(nullptr);
  }
  if (document->RenderGeneration() != layouts) state.SkipWithError("a scroll laid the page out");
  state.SetItemsProcessed(state.iterations());
  state.counters["content_height"] = core.ContentHeight();
}
BENCHMARK(BM_ScrollDetailPage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvelle
