// Building the detail page: parse, cascade, computed styles and render-tree
// creation (with boxes that lay nothing out), one document per item.

#include <benchmark/benchmark.h>

#include "html/css/property_table.h"
#include "html/dom/default_style_sheet.h"
#include "html/dom/document.h"
#include "tests/html/support/detail_page.h"
#include "tests/html/support/fake_render_factory.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle {
namespace {

void BM_CreateDocumentDetailPage(benchmark::State& state) {
  InitCssTables();
  StartDocumentEngine();
  const std::string html = html_test::DetailPageHtml();
  if (html.empty()) {
    state.SkipWithError("detail_page.html not found");
    return;
  }
  html_test::ScopedFakeRenderFactory factory;
  html_test::FixedMetricsContainer container;
  for (auto _ : state) {
    auto document = TVellumDocument::CreateFromHtml(html, &container);
    benchmark::DoNotOptimize(document.get());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_CreateDocumentDetailPage);

}  // namespace
}  // namespace orvelle
