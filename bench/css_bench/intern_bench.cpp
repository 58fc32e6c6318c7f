// Speed of identifier interning: every name the CSS tokenizer and the
// selector matcher meet goes through InternStringId.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "html/css/string_id.h"

namespace orvelle {
namespace {

// Predefined names and page-style class names, in mixed case, all already
// interned: the steady state of a styled page.
std::vector<std::string> MixedCaseNames() {
  std::vector<std::string> names;
  for (int32_t id = 0; id < kVellumPredefinedStringIdCount; ++id) names.push_back(StringIdName(id));
  const char* const parts[] = {"btn",    "card",    "nav",   "header", "item", "list",
                               "active", "primary", "col",   "row",    "icon", "title",
                               "grade",  "dot",     "panel", "chain"};
  for (const char* a : parts) {
    for (const char* b : parts) names.push_back(std::string(a) + "-" + b);
  }
  std::mt19937 rng(7);
  for (auto& n : names) {
    for (char& c : n) {
      if (c >= 'a' && c <= 'z' && (rng() & 1)) c = static_cast<char>(c - 32);
    }
    InternStringId(n);
  }
  return names;
}

void BM_InternStringId(benchmark::State& state) {
  InitStringIds();
  const std::vector<std::string> names = MixedCaseNames();
  for (auto _ : state) {
    for (const auto& n : names) benchmark::DoNotOptimize(InternStringId(n));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_InternStringId);

}  // namespace
}  // namespace orvelle
