// Speed of the CSS tokenizer over the benchmark style sheet.

#include <benchmark/benchmark.h>

#include "bench_sheet.h"
#include "html/css/css_tokenizer.h"

namespace orvelle {
namespace {

void BM_TokenizeCss(benchmark::State& state) {
  std::string label;
  const std::string& sheet = css_bench::BenchStylesheet(&label);
  for (auto _ : state) benchmark::DoNotOptimize(TokenizeCss(sheet));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sheet.size()));
  state.SetLabel(label);
}
BENCHMARK(BM_TokenizeCss);

}  // namespace
}  // namespace orvelle
