// Layout scaling: floats (siblings, and inside one paragraph), nested
// shrink-to-fit boxes, text pages, nested and long tables, and the
// positioned layer's paint and hit walks. Each builds its page once; an
// iteration is Render alone (alternating widths where the memo would
// otherwise keep the layout).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/support/smoke.h"
#include "bench_page.h"

namespace orvelle {
namespace {

using layout_bench::Build;
using layout_bench::Page;

std::string Repeat(const std::string& s, int64_t n) {
  std::string out;
  for (int64_t i = 0; i < n; ++i) out += s;
  return out;
}

void RenderLoop(benchmark::State& state, Page& page, int64_t items, float a, float b) {
  bool flip = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(page.Document->Render(flip ? a : b));
    flip = !flip;
  }
  state.SetItemsProcessed(state.iterations() * items);
}

void BM_LayoutFloats(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::string body;
  for (int64_t i = 0; i < n; ++i) {
    body += "<div style=\"float:" + std::string(i % 2 ? "right" : "left") +
            ";width:" + std::to_string(20 + i * 37 % 90) +
            "px;height:" + std::to_string(5 + i * 13 % 30) + "px\"></div>";
  }
  Page page = Build("<div style=\"width:500px\">" + body + "</div>");
  RenderLoop(state, page, n, 800, 640);
}
BENCHMARK(BM_LayoutFloats)->Apply(bench_support::Sizes<1000, 10000>);

// Floats met inside one paragraph, left and right between the words, all on
// one line as wide as the page: each float narrows the line that already
// holds every word before it. items = floats.
void BM_LayoutFloatsInParagraph(benchmark::State& state) {
  const int64_t n = state.range(0);
  Page page = Build("<p style=\"text-align:center\">" +
                    Repeat("word <span style=\"float:left;width:13px;height:9px\"></span>words "
                           "<i style=\"float:right;width:21px;height:5px\"></i>",
                           n / 2) +
                    "</p>");
  RenderLoop(state, page, n, 2000000, 1800000);
}
BENCHMARK(BM_LayoutFloatsInParagraph)
    ->Apply(bench_support::Sizes<1000, 10000>)
    ->Unit(benchmark::kMillisecond);

void BM_LayoutNestedShrinkToFit(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::string open, close;
  for (int64_t i = 0; i < n; ++i) {
    open += i % 2 ? "<span style=\"display:inline-block\">" : "<div style=\"float:left\">";
    close = (i % 2 ? "</span>" : "</div>") + close;
  }
  Page page = Build(open + "a few words" + close);
  RenderLoop(state, page, n, 800, 640);
}
BENCHMARK(BM_LayoutNestedShrinkToFit)->Apply(bench_support::Sizes<8, 16, 32>);

void BM_LayoutTextPage(benchmark::State& state) {
  const std::string paragraph =
      "<p>Certificates <span>expire</span> on a <a href=\"#\">schedule</a>, and <b>every</b> "
      "host <i>has</i> one <span style=\"display:inline-block;width:40px\">tag</span> "
      "<span style=\"float:right;width:30px\">f</span> to watch over time.</p>";
  const std::string page_html = Repeat(paragraph, 200 * 1024 / paragraph.size());
  Page page = Build(Repeat(page_html, state.range(0)));
  RenderLoop(state, page, 1, 800, 640);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page_html.size()) *
                          state.range(0));
}
BENCHMARK(BM_LayoutTextPage)->Apply(bench_support::Sizes<1, 8>);

void BM_LayoutNestedTables(benchmark::State& state) {
  const int64_t n = state.range(0);
  Page page =
      Build(Repeat("<table><tr><td>a b c</td><td>", n) + "x" + Repeat("</td></tr></table>", n));
  RenderLoop(state, page, n, 800, 640);
}
BENCHMARK(BM_LayoutNestedTables)->Apply(bench_support::Sizes<8, 16, 32>);

// The time per row grows with the table (1.57x per row at 8,000 rows in one
// loaded run, 1.11x in another) but the work does not: a render runs 35.4k
// instructions per row at 1,000 rows and at 8,000 (callgrind; the first
// render after loading 44.1k at both). It is the cache: a render reads
// about 28 KB per row, so 1,000 rows stay in a 32 MB last-level cache and
// 8,000 do not (simulated data misses per row and render in a 32 MB
// cache: 16 at 1,000 rows, 445 at 8,000).
void BM_LayoutLongTable(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::string row =
      "<tr><td>A</td><td>OK</td><td>CN=mail.example.org</td><td>1 Jan 2026 00:00</td>"
      "<td>2 Jan 2026 00:00</td><td style=\"text-align:right\">12</td></tr>";
  Page page =
      Build("<table style=\"width:100%;border-collapse:collapse\">" + Repeat(row, n) + "</table>");
  RenderLoop(state, page, n, 800, 640);
}
BENCHMARK(BM_LayoutLongTable)->Apply(bench_support::Sizes<1000, 8000>);

void BM_PaintWalkPositioned(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::string body;
  for (int64_t i = 0; i < n; ++i) {
    body += "<div style=\"position:absolute;z-index:" + std::to_string(i * 7919 % n) +
            ";left:" + std::to_string(i % 700) + "px;top:" + std::to_string(i % 500) +
            "px;width:20px;height:20px\"></div>";
  }
  Page page = Build("<div style=\"position:relative\">" + body + "</div>");
  page.Document->Render(800);
  const TVellumPosition clip{0, 0, 800, 600};
  for (auto _ : state) {
    page.Document->Draw(nullptr, &clip, 0, 0);
    for (int i = 0; i < 100; ++i) {
      const float x = static_cast<float>(i * 7 % 800), y = static_cast<float>(i * 5 % 600);
      benchmark::DoNotOptimize(page.Document->GetElementByPoint(x, y, x, y));
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PaintWalkPositioned)->Apply(bench_support::Sizes<1000, 10000>);

}  // namespace
}  // namespace orvelle
