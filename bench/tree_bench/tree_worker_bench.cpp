// The position cache of a million visible rows: built synchronously on the
// UI thread, against the UI thread's wait when it stops the background
// builder in the middle of the same build. Both count a million items per
// iteration; the stop must stay far below the build.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <thread>

#include "bench/support/smoke.h"
#include "bench_strings.h"
#include "widgets/tree/string_tree.h"
#include "widgets/tree/worker_thread.h"

namespace orvelle {
namespace {

// A million even in a smoke run: a smaller build can end before the stop
// lands in its middle, which the stop benchmark waits for.
constexpr uint32_t kWorkerRows = 1000000;

void BM_ArborBuildPositionCacheSync1M(benchmark::State& state) {
  TArborStringTree tree;  // no window: nothing runs on the worker
  tree_bench::KeepAddedOrder(tree);
  tree.SetRootNodeCount(kWorkerRows);
  for (auto _ : state) {
    state.PauseTiming();
    tree.InvalidatePositionCache();
    tree.ValidatePositionCache();  // resets the resume point, asks for a build
    state.ResumeTiming();
    if (!tree.BuildPositionCache()) state.SkipWithError("no cache was built");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWorkerRows);
}
BENCHMARK(BM_ArborBuildPositionCacheSync1M)->Unit(benchmark::kMicrosecond);

void BM_ArborStopValidationDuringBuild1M(benchmark::State& state) {
  TArborStringTree tree;
  tree_bench::KeepAddedOrder(tree);
  tree.winId();  // with a window the worker builds
  tree.SetRootNodeCount(kWorkerRows);
  for (auto _ : state) {
    state.PauseTiming();
    // Until the stop lands in the middle of a build.
    for (;;) {
      tree.InvalidatePositionCache();
      tree.ValidatePositionCache();
      // Well into the walk.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (TWorkerThread::CurrentTree() == &tree) break;
      tree.StopCacheValidation();
    }
    state.ResumeTiming();
    tree.StopCacheValidation();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWorkerRows);
  QApplication::processEvents();
}
BENCHMARK(BM_ArborStopValidationDuringBuild1M)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(bench_support::FixedIterations(100));

}  // namespace
}  // namespace orvelle
