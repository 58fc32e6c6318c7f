// The position-cache worker: its lifetime follows the trees, it builds the
// caches of large trees off the UI thread with the synchronous result, and
// stops, edits and destruction in the middle of a build wait for it briefly
// and never see a stale state change.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "widgets/tree/support/arbor_test_support.h"
#include "widgets/tree/worker_thread.h"

namespace orvelle {
namespace {

using test::ProbeTree;

// A one-shot gate the worker waits at inside a build until the test opens
// it or the tree asks the build to stop.
struct BuildLatch {
  std::mutex m;
  std::condition_variable cv;
  bool armed = false;
  bool entered = false;
  bool open = false;
  std::atomic<bool> left{false};
};

class WorkerTree : public ProbeTree {
 public:
  explicit WorkerTree(uint32_t rows = 0, std::shared_ptr<BuildLatch> latch = nullptr)
      : latch_(std::move(latch)) {
    // The first build is the latched one, not one that a sort stopped.
    test::KeepAddedOrder(*this);
    winId();  // the worker only serves trees with a window
    if (rows > 0) SetRootNodeCount(rows);
  }
  using TBaseArborTree::InState;

  bool BuildPositionCache() override {
    if (latch_ != nullptr) {
      std::unique_lock l(latch_->m);
      if (latch_->armed) {
        latch_->armed = false;
        latch_->entered = true;
        latch_->cv.notify_all();
        // Waits for the test, but leaves as soon as a stop is requested (the
        // builder checks the same flag at every node).
        while (!latch_->open && !IsValidationStopRequested()) {
          latch_->cv.wait_for(l, std::chrono::milliseconds(1));
        }
      }
    }
    const bool built = ProbeTree::BuildPositionCache();
    if (latch_ != nullptr) latch_->left = true;
    return built;
  }

  // Serves events until the worker's final state change arrived.
  bool WaitForCache(int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      QApplication::processEvents();
      if (InState(TArborTreeState::tsUseCache) && !InState(TArborTreeState::tsValidating)) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

 private:
  std::shared_ptr<BuildLatch> latch_;
};

void WaitEntered(BuildLatch& latch) {
  std::unique_lock l(latch.m);
  ASSERT_TRUE(latch.cv.wait_for(l, std::chrono::seconds(10), [&] { return latch.entered; }));
}

void Open(BuildLatch& latch) {
  std::lock_guard g(latch.m);
  latch.open = true;
}

// What the cache must hold, counted independently: every 2000th displayed
// row with its top (nothing at 2000 rows or fewer).
std::vector<TArborCacheEntry> ExpectedCache(TBaseArborTree& tree) {
  const std::vector<PArborNode> rows = test::DisplayedRows(tree, false);
  if (rows.size() <= kCacheThreshold) return {};
  std::vector<TArborCacheEntry> out;
  uint32_t top = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i % kCacheThreshold == 0) out.push_back({rows[i], top});
    top += rows[i]->NodeHeight;
  }
  return out;
}

void ExpectCache(const std::vector<TArborCacheEntry>& actual,
                 const std::vector<TArborCacheEntry>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].Node, expected[i].Node) << i;
    EXPECT_EQ(actual[i].AbsoluteTop, expected[i].AbsoluteTop) << i;
  }
}

TEST(ArborWorker, TreesKeepItAndTheLastReleaseEndsIt) {
  ASSERT_FALSE(TWorkerThread::Exists());
  auto a = std::make_unique<WorkerTree>();
  auto b = std::make_unique<WorkerTree>();
  EXPECT_TRUE(TWorkerThread::Exists());
  EXPECT_EQ(TWorkerThread::ReferenceCount(), 2);
  a.reset();
  EXPECT_TRUE(TWorkerThread::Exists());
  EXPECT_EQ(TWorkerThread::ReferenceCount(), 1);
  b.reset();
  EXPECT_FALSE(TWorkerThread::Exists());
}

TEST(ArborWorker, OnlyTreesAboveTheThresholdGetACache) {
  WorkerTree big(kCacheThreshold + 1);
  ASSERT_TRUE(big.WaitForCache());
  EXPECT_EQ(big.PositionCache().size(), 2u);
  ExpectCache(big.PositionCache(), ExpectedCache(big));

  WorkerTree small(kCacheThreshold);
  QApplication::processEvents();
  EXPECT_TRUE(small.PositionCache().empty());
  EXPECT_EQ(TWorkerThread::QueuedCount(&small), 0u);
}

TEST(ArborWorker, AWaitingTreeIsQueuedOnce) {
  auto latch = std::make_shared<BuildLatch>();
  latch->armed = true;
  WorkerTree busy(kCacheThreshold + 1, latch);
  WaitEntered(*latch);
  EXPECT_EQ(TWorkerThread::CurrentTree(), &busy);

  WorkerTree waiting;
  TWorkerThread::AddTree(&waiting, 1);
  TWorkerThread::AddTree(&waiting, 2);
  EXPECT_EQ(TWorkerThread::QueuedCount(&waiting), 1u);
  EXPECT_TRUE(TWorkerThread::RemoveTree(&waiting));
  EXPECT_EQ(TWorkerThread::QueuedCount(&waiting), 0u);
  Open(*latch);
  EXPECT_TRUE(busy.WaitForCache());
}

TEST(ArborWorker, DestroyingATreeMidBuildWaitsForTheWorker) {
  auto latch = std::make_shared<BuildLatch>();
  latch->armed = true;
  auto tree = std::make_unique<WorkerTree>(3 * kCacheThreshold, latch);
  WorkerTree keeper;  // keeps the worker alive past the tree
  WaitEntered(*latch);
  EXPECT_FALSE(latch->left);
  tree.reset();  // never opens the latch: the stop request frees the worker
  EXPECT_TRUE(latch->left);
  EXPECT_EQ(TWorkerThread::CurrentTree(), nullptr);
  // The stopped build's state changes were for a tree that is gone.
  QApplication::processEvents();
}

TEST(ArborWorker, AnEditMidBuildStopsAndRevalidates) {
  auto latch = std::make_shared<BuildLatch>();
  latch->armed = true;
  WorkerTree tree(3 * kCacheThreshold, latch);
  WaitEntered(*latch);
  // The worker's "validating" change of the stopped run is still queued.
  PArborNode added = tree.AddChild(tree.GetFirstChild(tree.RootNode()));
  ASSERT_NE(added, nullptr);
  EXPECT_TRUE(latch->left);
  EXPECT_FALSE(tree.InState(TArborTreeState::tsUseCache));
  tree.FullExpand();
  ASSERT_TRUE(tree.WaitForCache());
  ExpectCache(tree.PositionCache(), ExpectedCache(tree));
  // A change posted by an earlier run arriving now is dropped.
  QApplication::postEvent(&tree, new TArborChangeStateEvent(0, 2, 0, true, false));
  QApplication::processEvents();
  EXPECT_TRUE(tree.InState(TArborTreeState::tsUseCache));
}

TEST(ArborWorker, SelectingAndPaintingDuringABuild) {
  auto latch = std::make_shared<BuildLatch>();
  latch->armed = true;
  WorkerTree tree(10 * kCacheThreshold, latch);
  tree.TreeOptions().SetSelectionOptions(tree.TreeOptions().SelectionOptions() +
                                         TArborSelectionOption::toMultiSelect);
  tree.resize(300, 200);
  WaitEntered(*latch);
  Open(*latch);
  // While the worker walks: selection, focus and painting change node states
  // the walk does not depend on.
  tree.SelectAll(false);
  tree.SetFocusedNode(tree.GetFirst());
  tree.viewport()->grab();
  ASSERT_TRUE(tree.WaitForCache());
  ExpectCache(tree.PositionCache(), ExpectedCache(tree));
  EXPECT_EQ(tree.SelectedCount(), static_cast<int>(10 * kCacheThreshold));
}

TEST(ArborWorker, RandomTreesGetTheSynchronousEntries) {
  std::mt19937 rng(4711);
  for (int round = 0; round < 4; ++round) {
    WorkerTree tree;
    tree.BeginUpdate();
    std::vector<PArborNode> nodes;
    const int count = 4000 + static_cast<int>(rng() % 6000);
    for (int i = 0; i < count; ++i) {
      PArborNode parent = nodes.empty() || rng() % 3 == 0 ? nullptr : nodes[rng() % nodes.size()];
      nodes.push_back(tree.AddChild(parent));
    }
    for (PArborNode n : nodes) {
      if (rng() % 4 == 0) tree.SetNodeHeight(n, 1 + rng() % 40);
    }
    tree.FullExpand();
    for (PArborNode n : nodes) {
      if (rng() % 9 == 0 && tree.GetExpanded(n)) tree.ToggleNode(n);
    }
    tree.EndUpdate();
    const std::vector<TArborCacheEntry> expected = ExpectedCache(tree);
    if (expected.empty()) continue;
    ASSERT_TRUE(tree.WaitForCache()) << round;
    ExpectCache(tree.PositionCache(), expected);
  }
}

}  // namespace
}  // namespace orvelle
