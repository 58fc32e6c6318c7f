// Flex and grid layout: nested row containers (each level a text item and a growing
// item holding the next level) and one wrapping container of many items of
// varied sizes and orders. Only Render is timed; the per-item (per-level)
// time should stay flat as the count grows.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "bench/support/smoke.h"
#include "html/dom/document.h"
#include "html/layout/layout_engine.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle {
namespace {

constexpr float kWidth = 1200;

void RenderLoop(benchmark::State& state, const std::string& html, int64_t items) {
  StartLayoutEngine();
  html_test::FixedMetricsContainer container;
  container.viewport_width = kWidth;
  auto document = TVellumDocument::CreateFromHtml(html, &container);
  for (auto _ : state) benchmark::DoNotOptimize(document->Render(kWidth));
  state.SetItemsProcessed(state.iterations() * items);
  StopLayoutEngine();
}

void BM_LayoutNestedFlex(benchmark::State& state) {
  const auto levels = static_cast<int>(state.range(0));
  std::string html = R"(<body style="margin:0">)";
  for (int i = 0; i < levels; ++i) {
    html += R"(<div style="display:flex"><div>ab</div><div style="flex-grow:1">)";
  }
  html += "end";
  for (int i = 0; i < levels; ++i) html += "</div></div>";
  RenderLoop(state, html, levels);
}
BENCHMARK(BM_LayoutNestedFlex)
    ->Apply(bench_support::Sizes<8, 16, 32>)
    ->Unit(benchmark::kMicrosecond);

// The time per item grows with the count (1.66x per item at 10,000 in one
// loaded run, 1.21x in another) but the work does not: a render runs 2,575
// instructions per item at 1,000 items and 2,578 at 10,000 (callgrind). It
// is the cache: a render reads about 2 KB per item, so most of 1,000 items
// stay in a 1 MB second-level cache and 10,000 do not (simulated data
// misses per item and render: 6.2 and 31 in a 1 MB cache, 1.4 and 1.4 in a
// 32 MB one).
void BM_LayoutFlexItems(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  std::mt19937 random(42);
  std::string html = R"(<body style="margin:0"><div style="display:flex;flex-wrap:wrap;gap:4px">)";
  for (int i = 0; i < n; ++i) {
    html += "<div style=\"width:" + std::to_string(20 + random() % 80) +
            "px;height:" + std::to_string(5 + random() % 20) +
            "px;order:" + std::to_string(random() % 5) + (i % 3 == 0 ? ";flex-grow:1" : "") +
            "\"></div>";
  }
  html += "</div>";
  RenderLoop(state, html, n);
}
BENCHMARK(BM_LayoutFlexItems)
    ->Apply(bench_support::Sizes<1000, 10000>)
    ->Unit(benchmark::kMillisecond);

// A three-column grid of n auto-placed items, every seventh spanning two.
void BM_LayoutGridItems(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  std::string html =
      R"(<body style="margin:0"><div style="display:grid;grid-template-columns:1fr 2fr auto;gap:2px">)";
  for (int i = 0; i < n; ++i) {
    html += i % 7 == 0 ? R"(<div style="grid-column:span 2;height:3px"></div>)"
                       : R"(<div style="height:4px">ab</div>)";
  }
  html += "</div>";
  RenderLoop(state, html, n);
}
BENCHMARK(BM_LayoutGridItems)
    ->Apply(bench_support::Sizes<1000, 10000>)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvelle
