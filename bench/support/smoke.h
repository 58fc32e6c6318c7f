#pragma once

// The smoke run of a benchmark program: the tests run every program once
// with ORVELLE_BENCH_SMOKE set (bench/CMakeLists.txt), so that one that
// crashes or that a sanitizer reports fails them; what it measures there
// means nothing. There a benchmark with a fixed count of iterations runs
// once, one over a million rows takes ten thousand, and one registered over
// several sizes runs the smallest only.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

namespace orvelle::bench_support {

inline bool SmokeRun() {
  return std::getenv("ORVELLE_BENCH_SMOKE") != nullptr;
}

// Count, or 1 in a smoke run.
inline benchmark::IterationCount FixedIterations(benchmark::IterationCount count) {
  return SmokeRun() ? 1 : count;
}

// Rows, or a hundredth of them in a smoke run.
template <class T>
T BenchRows(T rows) {
  return SmokeRun() ? rows / 100 : rows;
}

// Registers the benchmark over each size, smallest first, or over the first
// only in a smoke run: BENCHMARK(BM_Name)->Apply(Sizes<1000, 10000>).
template <int64_t... kSizes>
void Sizes(benchmark::internal::Benchmark* b) {
  for (const int64_t size : {kSizes...}) {
    b->Arg(size);
    if (SmokeRun()) break;
  }
}

}  // namespace orvelle::bench_support
