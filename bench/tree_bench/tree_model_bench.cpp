// Filling and sorting a million rows of one text column, against
// QStandardItemModel on the same seeded strings. Rates are items per second.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardItemModel>
#include <random>
#include <string>
#include <vector>

#include "bench/support/smoke.h"
#include "bench_strings.h"
#include "widgets/tree/string_tree.h"

namespace orvelle {
namespace {

using tree_bench::AssignStrings;
using tree_bench::KeepAddedOrder;
using tree_bench::kRows;
using tree_bench::Strings;

// Converted once, on the first call, and kept until the program ends. Row i holds the same text as
// Strings()[i], so both sides work on equal input.
const QStringList& QtStrings() {
  static const QStringList strings = [] {
    QStringList out;
    out.reserve(kRows);
    for (const std::string& s : Strings()) out.push_back(QString::fromStdString(s));
    return out;
  }();
  return strings;
}

void BM_ArborFill1M(benchmark::State& state) {
  // Builds the shared strings before the clock runs; otherwise the first AssignStrings below would
  // pay for generating them.
  Strings();
  for (auto _ : state) {
    state.PauseTiming();
    auto tree = std::make_unique<TArborStringTree>();
    KeepAddedOrder(*tree);
    state.ResumeTiming();
    tree->BeginUpdate();
    tree->SetRootNodeCount(kRows);
    tree->EndUpdate();
    // Timed because the Qt side also sets its text while filling. Only pointers are stored, into a
    // static vector that outlives the tree.
    AssignStrings(*tree);
    state.PauseTiming();
    tree.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ArborFill1M)->Unit(benchmark::kMillisecond);

void BM_QtStandardModelFill1M(benchmark::State& state) {
  const QStringList& strings = QtStrings();
  for (auto _ : state) {
    // An unsorted model is freed quickly; the freeing is not timed.
    state.PauseTiming();
    auto model = std::make_unique<QStandardItemModel>(0, 1);
    state.ResumeTiming();
    // The model takes ownership of each item, so the reset below frees them all.
    for (const QString& s : strings) model->appendRow(new QStandardItem(s));
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
  // Two full iterations count as 2 x 1,000,000 items, a smoke run as 1 x 10,000.
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_QtStandardModelFill1M)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench_support::FixedIterations(2));

void BM_ArborSort1M(benchmark::State& state) {
  TArborStringTree tree;
  KeepAddedOrder(tree);
  tree.Header().Columns().Add();
  tree.SetRootNodeCount(kRows);
  // Follows the pointer in each node's data, so AssignStrings must have run before any sort. The
  // column is ignored, as there is only one.
  tree.OnCompareNodes = [&tree](TBaseArborTree*, PArborNode a, PArborNode b, TColumnIndex,
                                int& result) {
    result = (*tree.GetNodeData<const std::string*>(a))
                 ->compare(**tree.GetNodeData<const std::string*>(b));
  };
  for (auto _ : state) {
    state.PauseTiming();
    // The walk follows the current node order, so whichever node the last sort put first gets
    // strings[0] again.
    AssignStrings(tree);  // the same seeded order before every sort
    state.ResumeTiming();
    tree.SortTree(0, TSortDirection::sdAscending, true);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ArborSort1M)->Unit(benchmark::kMillisecond);

void BM_QtStandardModelSort1M(benchmark::State& state) {
  const QStringList& strings = QtStrings();
  // Qt frees a sorted model of a million rows in quadratic time (minutes),
  // so this one stays alive until the program ends.
  auto* model = new QStandardItemModel(0, 1);
  for (const QString& s : strings) model->appendRow(new QStandardItem(s));
  for (auto _ : state) {
    state.PauseTiming();
    // Sorting moves the items, so the text is rewritten by row: row i gets strings[i] back,
    // whichever item now sits there.
    for (int i = 0; i < kRows; ++i) model->item(i)->setText(strings[i]);
    state.ResumeTiming();
    model->sort(0);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_QtStandardModelSort1M)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench_support::FixedIterations(2));

}  // namespace
}  // namespace orvelle

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin when constructed. A value
  // already set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Takes Qt's own options out of argc and argv, leaving the rest for the benchmark library to
  // parse.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
