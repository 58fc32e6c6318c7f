// Rendering a 1920 x 1080 tree of a million rows into an image, against
// QTreeView on the same data. Only the named step is timed.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>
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

// Image and widgets share this size, so one render covers the whole target and both libraries
// paint the same area.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The image is made by the first call and drawn over by later ones, so repeated renders do not pay
// for an allocation.
void Render(QWidget& widget) {
  static QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  widget.render(&target);
}

// A one-column string tree over the strings, default options less toAutoSort.
std::unique_ptr<TArborStringTree> MakeTree() {
  auto tree = std::make_unique<TArborStringTree>();
  KeepAddedOrder(*tree);
  TArborHeader& h = tree->Header();
  // 1920 - 40 = 1880 pixels, which leaves 40 of the tree's width outside the column.
  h.Columns().Add()->SetWidth(kWidth - 40);
  h.SetOptions(h.Options() + TArborHeaderOption::hoVisible);
  tree->resize(kWidth, kHeight);
  // The handlers are stored in the tree itself, so they take a plain pointer: the object stays
  // where it is when the unique_ptr is returned, and it outlives them.
  TArborStringTree* t = tree.get();
  // Node data is read as a pointer to a string, hence the double dereference. Nothing checks it
  // for null, so it must be set before a row is painted or compared.
  tree->OnGetText = [t](TBaseArborTree*, PArborNode node, TColumnIndex, TVSTTextType,
                        std::string& text) { text = **t->GetNodeData<const std::string*>(node); };
  // The sign of std::string::compare is the result: negative puts a before b, zero means equal
  // texts.
  tree->OnCompareNodes = [t](TBaseArborTree*, PArborNode a, PArborNode b, TColumnIndex, int& r) {
    r = (*t->GetNodeData<const std::string*>(a))->compare(**t->GetNodeData<const std::string*>(b));
  };
  tree->SetRootNodeCount(kRows);
  return tree;
}

std::unique_ptr<QStandardItemModel> MakeModel() {
  auto model = std::make_unique<QStandardItemModel>(0, 1);
  for (const std::string& s : Strings()) {
    // The model takes ownership of the item.
    model->appendRow(new QStandardItem(QString::fromStdString(s)));
  }
  return model;
}

// Assigning and sorting happen with the timer stopped, so the timed part is the single render that
// follows a sort.
void BM_ArborFirstPaintAfterSort1M(benchmark::State& state) {
  auto tree = MakeTree();
  tree->show();
  for (auto _ : state) {
    state.PauseTiming();
    AssignStrings(*tree);
    tree->SortTree(0, TSortDirection::sdAscending, true);
    tree->InvalidateNode(tree->GetFirstNoInit());  // forget cached widths of the first rows
    state.ResumeTiming();
    Render(*tree);
  }
  state.SetItemsProcessed(state.iterations());
}
// A fixed count keeps the library from choosing the iterations by timed work alone, which would
// leave the long untimed sort out of account.
BENCHMARK(BM_ArborFirstPaintAfterSort1M)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench_support::FixedIterations(3));

void BM_QtTreeViewFirstPaintAfterSort1M(benchmark::State& state) {
  // Qt frees a sorted model of a million rows in quadratic time (minutes),
  // so the model stays alive until the program ends.
  QStandardItemModel* model = MakeModel().release();
  // The view does not own its model, so its destruction at the end of the function leaves the
  // model alone.
  QTreeView view;
  view.setModel(model);
  // Lets Qt take the height of one row for all instead of asking for each.
  view.setUniformRowHeights(true);
  view.resize(kWidth, kHeight);
  view.show();
  for (auto _ : state) {
    state.PauseTiming();
    // After a sort, item(i) is whatever item now stands in row i. Writing string i there brings
    // back the unsorted order, so each sort starts from the same input.
    for (int i = 0; i < kRows; ++i) model->item(i)->setText(QString::fromStdString(Strings()[i]));
    model->sort(0);
    state.ResumeTiming();
    Render(view);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QtTreeViewFirstPaintAfterSort1M)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench_support::FixedIterations(2));

void BM_ArborScrollPaint1M(benchmark::State& state) {
  auto tree = MakeTree();
  AssignStrings(*tree);
  tree->show();
  // The first paint is done here, so the loop times only paints after a scroll.
  Render(*tree);
  // The fixed seed gives the same sequence of positions in every run.
  std::mt19937 rng(7);
  for (auto _ : state) {
    state.PauseTiming();
    // Scrolling down is a negative offset. The remainder is unsigned, so it is cast before the
    // minus sign; with a million rows the result lies between -24,999,999 and 0, well within int.
    tree->SetOffsetY(-static_cast<int>(rng() % (kRows * 25u)));
    state.ResumeTiming();
    Render(*tree);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ArborScrollPaint1M)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench_support::FixedIterations(50));

void BM_QtTreeViewScrollPaint1M(benchmark::State& state) {
  QStandardItemModel* model = MakeModel().release();
  QTreeView view;
  view.setModel(model);
  view.setUniformRowHeights(true);
  view.resize(kWidth, kHeight);
  view.show();
  Render(view);
  std::mt19937 rng(7);
  for (auto _ : state) {
    state.PauseTiming();
    // A number from 0 to kRows - 1; Qt clamps values beyond the scroll bar's maximum.
    view.verticalScrollBar()->setValue(static_cast<int>(rng() % kRows));
    state.ResumeTiming();
    Render(view);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QtTreeViewScrollPaint1M)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench_support::FixedIterations(50));

// Each iteration needs a new tree: nodes get their children on demand, and a tree expanded once
// would have no initialisation left to time.
void BM_ArborFullExpandPaint1M(benchmark::State& state) {
  const std::vector<std::string>& strings = Strings();
  for (auto _ : state) {
    state.PauseTiming();
    auto tree = std::make_unique<TArborStringTree>();
    KeepAddedOrder(*tree);
    tree->resize(kWidth, kHeight);
    // Only top-level nodes, which have no parent, announce children. Without the test every child
    // would ask for 999 more and the expansion would not stop at two levels.
    tree->OnInitNode = [](TBaseArborTree*, PArborNode parent, PArborNode, TArborNodeInitStates& s) {
      if (parent == nullptr) s.insert(TArborNodeInitState::ivsHasChildren);
    };
    // 1000 top-level nodes and 1000 * 999 children make the 1,000,000 items counted below.
    tree->OnInitChildren = [](TBaseArborTree*, PArborNode, uint32_t& count) { count = 999; };
    // A node at level 1 with index 5 shows string 1005, the same under every parent. The remainder
    // keeps the index inside a shorter list.
    tree->OnGetText = [&strings](TBaseArborTree* t, PArborNode node, TColumnIndex, TVSTTextType,
                                 std::string& text) {
      text = strings[(t->GetNodeLevel(node) * 1000 + node->Index) % strings.size()];
    };
    tree->SetRootNodeCount(1000);
    tree->show();
    state.ResumeTiming();
    tree->FullExpand();
    Render(*tree);
    state.PauseTiming();
    // Freeing the million nodes is kept out of the measured time.
    tree.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_ArborFullExpandPaint1M)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench_support::FixedIterations(2));

void BM_QtTreeViewExpandAllPaint1M(benchmark::State& state) {
  const std::vector<std::string>& strings = Strings();
  auto* model = new QStandardItemModel(0, 1);  // kept alive: see above
  for (int r = 0; r < 1000; ++r) {
    auto* parent = new QStandardItem(QString::fromStdString(strings[static_cast<size_t>(r)]));
    QList<QStandardItem*> children;
    // Every parent gets the same child texts, strings 1000 to 1998, so the list must hold at least
    // 1999.
    for (int c = 0; c < 999; ++c) {
      children.append(
          new QStandardItem(QString::fromStdString(strings[static_cast<size_t>(1000 + c)])));
    }
    // The children are attached before the parent joins the model, which then sees one insertion
    // for the whole branch.
    parent->appendRows(children);
    model->appendRow(parent);
  }
  QTreeView view;
  view.setModel(model);
  view.setUniformRowHeights(true);
  view.resize(kWidth, kHeight);
  view.show();
  for (auto _ : state) {
    state.PauseTiming();
    // Collapsing is untimed and gives each expandAll a closed tree; unlike the tree above, the
    // model and its items are reused.
    view.collapseAll();
    state.ResumeTiming();
    view.expandAll();
    Render(view);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_QtTreeViewExpandAllPaint1M)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench_support::FixedIterations(2));

}  // namespace
}  // namespace orvelle
