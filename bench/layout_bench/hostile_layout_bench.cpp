// Hostile documents through the whole path the layout fuzz target takes:
// parse and style, lay out at widths 0, 1, 320, 800 and 100,000, paint once
// and hit-test a grid of points. An iteration is all of it, so a walk that
// repeats per level shows wherever it sits. items = levels; the per-level
// time should stay flat from 3,000 levels to 33,333 (a 500 KB page).
//
// "<table><tr><td>" repeated: the tree builder stops nesting at its open
// element limit, so past about 127 levels every further table lands beside
// the others in the innermost cell, whose every enclosing table measures it.
// The hit test entered every one of those tables for every point, and each
// of the 127 tables around them walked all of them for its row extents;
// each is now a bounded look-up (hit areas of the children, a table's
// drawn extent kept per layout). Instructions per level, 3,000 / 20,000 /
// 33,333 levels (callgrind): 170k / 160k / 159k before, 53k / 39k / 38k
// after; the time per level then grew 2.4x from 3,000 to 20,000 levels
// with the cache misses of those walks, and grows 1.15x now.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/support/smoke.h"
#include "html/dom/document.h"
#include "html/layout/layout_engine.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle {
namespace {

std::string NestedTables(int64_t levels) {
  const std::string level = "<table><tr><td>";
  std::string html;
  html.reserve(level.size() * static_cast<size_t>(levels));
  for (int64_t i = 0; i < levels; ++i) html += level;
  return html;
}

// What html_layout_fuzzer does with one input.
void FuzzTargetPath(const std::string& html) {
  html_test::FixedMetricsContainer container;
  auto document = TVellumDocument::CreateFromHtml(html, &container);
  if (!document) return;
  for (const float width : {0.0f, 1.0f, 320.0f, 800.0f, 100000.0f}) {
    benchmark::DoNotOptimize(document->Render(width));
  }
  const TVellumPosition clip{0, 0, 100000, 600};
  document->Draw(nullptr, &clip, 0, 0);
  for (float y = 5; y < 600; y += 50) {
    for (float x = 5; x < 800; x += 50) {
      benchmark::DoNotOptimize(document->GetElementByPoint(x, y, x, y));
    }
  }
}

void BM_HostileNestedTables(benchmark::State& state) {
  StartLayoutEngine();
  const std::string html = NestedTables(state.range(0));
  for (auto _ : state) FuzzTargetPath(html);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(html.size()));
}
BENCHMARK(BM_HostileNestedTables)
    ->Apply(bench_support::Sizes<3000, 10000, 20000, 33333>)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvelle
