// Whole pages: the detail page with 300 history rows (built from text and
// laid out, and laid out again at another width), a generated 1.5 MB
// document, and relayout of its first unit repeated k times. A relayout is
// Render alone; its per-byte time should stay flat as the document grows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/support/smoke.h"
#include "bench_page.h"
#include "html/css/property_table.h"
#include "html/dom/document.h"
#include "tests/html/support/detail_page.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle {
namespace {

constexpr int kHistoryRows = 300;
constexpr size_t kUnitBytes = 192 * 1024;
constexpr int kUnits = 8;  // 8 × 192 KB = 1.5 MB

// A small deterministic generator (no page is copied from anywhere).
class Words {
 public:
  explicit Words(uint32_t seed) : state_(seed) {}
  uint32_t Next(uint32_t n) {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) % n;
  }
  const char* Word() {
    static const char* const kWords[] = {
        "certificate", "chain",   "issuer", "host",      "expires", "grade",  "cipher",
        "suite",       "trusted", "root",   "handshake", "server",  "client", "key",
        "signature",   "valid",   "until",  "renewed",   "the",     "a",      "of",
        "and",         "with",    "every",  "check",     "history", "record", "port",
        "name",        "subject", "serial", "revoked",   "stapled", "policy", "OCSP"};
    return kWords[Next(sizeof(kWords) / sizeof(kWords[0]))];
  }
  std::string Sentence(int words) {
    std::string s;
    for (int i = 0; i < words; ++i) {
      if (i > 0) s += ' ';
      s += Word();
    }
    return s;
  }

 private:
  uint32_t state_;
};

const char kLargeStyle[] =
    "<style>body{font-family:sans-serif;font-size:14px;margin:8px}"
    "h2{font-size:18px;margin:12px 0 6px}p{margin:4px 0;line-height:1.4}"
    ".note{float:right;width:160px;margin:0 0 6px 10px;padding:4px;border:1px solid #ccc}"
    ".card{position:relative;padding:6px;border:1px solid #ddd;margin:6px 0}"
    ".badge{position:absolute;top:2px;right:4px;padding:0 4px;font-size:11px;background:#eee}"
    ".row{display:flex;gap:6px;align-items:center;margin:4px 0}"
    ".row>div{flex:1 1 auto;padding:2px 4px}"
    ".certs{width:100%;border-collapse:collapse;font-size:13px}"
    ".certs td,.certs th{padding:2px 6px;border-bottom:1px solid #eee;text-align:left}"
    "ul{margin:4px 0;padding-left:20px}code{font-family:monospace}</style>";

// One section: heading, paragraphs with inline markup and a float, a list, a
// table of certificate-like rows, a flex row and a card with a positioned badge.
std::string Section(Words& w, int index) {
  std::string s = "<div class=\"section\"><h2>Section " + std::to_string(index) + ": " +
                  w.Sentence(3) + "</h2>";
  s += "<div class=\"note\">" + w.Sentence(12) + "</div>";
  for (int p = 0; p < 3; ++p) {
    s += "<p>" + w.Sentence(8) + " <b>" + w.Sentence(2) + "</b> " + w.Sentence(6) +
         " <a href=\"#s" + std::to_string(index) + "\">" + w.Sentence(2) + "</a> " + w.Sentence(5) +
         " <i>" + w.Sentence(3) + "</i> <code>" + w.Word() + "</code> " + w.Sentence(7) +
         " <span>" + w.Sentence(4) + "</span> " + w.Sentence(6) + ".</p>";
  }
  s += "<ul>";
  for (int i = 0; i < 4; ++i) s += "<li>" + w.Sentence(4 + static_cast<int>(w.Next(6))) + "</li>";
  s += "</ul><table class=\"certs\"><tr><th>Host</th><th>Grade</th><th>Subject</th>"
       "<th>Not before</th><th>Not after</th><th>Days</th></tr>";
  for (int r = 0; r < 6; ++r) {
    const std::string host = std::string(w.Word()) + std::to_string(w.Next(100)) + ".example.org";
    s += "<tr><td>" + host + ":443</td><td>" + std::string(1, static_cast<char>('A' + w.Next(4))) +
         "</td><td>CN=" + host + ", O=Example Organisation</td><td>" +
         std::to_string(1 + w.Next(28)) + " Jan 2026 00:00</td><td>" +
         std::to_string(1 + w.Next(28)) + " Dec 2026 00:00</td><td style=\"text-align:right\">" +
         std::to_string(w.Next(400)) + "</td></tr>";
  }
  s += "</table><div class=\"row\"><div>" + w.Sentence(2) + "</div><div>" + w.Sentence(5) +
       "</div><div style=\"flex:0 0 60px\">" + w.Word() + "</div></div>";
  s += "<div class=\"card\"><span class=\"badge\">" + std::string(w.Word()) + "</span><p>" +
       w.Sentence(14) + "</p></div></div>";
  return s;
}

// Unit Index of the large document: whole sections up to about 192 KB.
std::string LargeUnit(int index) {
  Words w(static_cast<uint32_t>(7919 * (index + 1)));
  std::string unit;
  for (int k = 0; unit.size() < kUnitBytes; ++k) unit += Section(w, index * 1000 + k);
  return unit;
}

std::string LargeDocument(const std::string& body) {
  return "<html><head>" + std::string(kLargeStyle) + "</head><body>" + body + "</body></html>";
}

using layout_bench::Build;
using layout_bench::Page;
using layout_bench::StartEngines;

void Relayout(benchmark::State& state, Page& page) {
  bool narrow = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(page.Document->Render(narrow ? 640 : 800));
    narrow = !narrow;
  }
}

void BM_LayoutDetailPage(benchmark::State& state) {
  StartEngines();
  const std::string html = html_test::DetailPageHtml(kHistoryRows);
  html_test::FixedMetricsContainer container;
  for (auto _ : state) {
    auto document = TVellumDocument::CreateFromHtml(html, &container);
    benchmark::DoNotOptimize(document->Render(800));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LayoutDetailPage)->Unit(benchmark::kMillisecond);

void BM_LayoutDetailPageRelayout(benchmark::State& state) {
  Page page = Build(html_test::DetailPageHtml(kHistoryRows));
  Relayout(state, page);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LayoutDetailPageRelayout)->Unit(benchmark::kMillisecond);

void BM_LayoutLargeDocument(benchmark::State& state) {
  StartEngines();
  std::string body;
  for (int u = 0; u < kUnits; ++u) body += LargeUnit(u);
  const std::string html = LargeDocument(body);
  html_test::FixedMetricsContainer container;
  for (auto _ : state) {
    auto document = TVellumDocument::CreateFromHtml(html, &container);
    benchmark::DoNotOptimize(document->Render(800));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(html.size()));
}
BENCHMARK(BM_LayoutLargeDocument)->Unit(benchmark::kMillisecond);

// The time per byte steps up from 1x to 2x and stays linear from there
// (4.6, 18.7, 37.5, 75.7 ms at 1x, 2x, 4x, 8x in one loaded run), but the
// work does not: a render runs 44.7M instructions per unit at 1x, 44.8M at
// 2x, 44.9M at 4x and 45.1M at 8x (callgrind). It is the cache: a render
// reads about 26 MB per unit, so 1x stays in a 32 MB last-level cache and
// 2x no longer does (simulated data misses per unit and render in a 32 MB
// cache: 7.8k at 1x, 169k at 2x, 371k at 4x, 403k at 8x).
void BM_RelayoutScaling(benchmark::State& state) {
  const std::string unit = LargeUnit(0);
  std::string body;
  for (int64_t k = 0; k < state.range(0); ++k) body += unit;
  Page page = Build(LargeDocument(body));
  Relayout(state, page);
  state.SetBytesProcessed(state.iterations() * state.range(0) * static_cast<int64_t>(unit.size()));
}
BENCHMARK(BM_RelayoutScaling)
    ->Apply(bench_support::Sizes<1, 2, 4, 8>)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvelle
