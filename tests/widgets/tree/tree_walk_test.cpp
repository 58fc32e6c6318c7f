// The walks against explicit pre- and post-order lists, and the row lookup
// against a brute-force recount.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "widgets/tree/string_tree.h"
#include "widgets/tree/support/arbor_test_support.h"

namespace orvelle {
namespace {

using test::DisplayedRows;
using test::PostOrder;
using test::PreOrder;
using test::ProbeTree;
using S = TArborNodeState;
using I = TArborNodeInitState;

// A tree that never builds a position cache, so every lookup walks.
class UncachedTree : public ProbeTree {
 protected:
  // Swallowing the request leaves tsUseCache unset and the cache empty, which the last test
  // confirms.
  void RequestPositionCacheBuild() override {}
};

// A seeded tree of three levels with collapsed, hidden and filtered nodes.
void BuildMixedTree(ProbeTree& tree, uint32_t seed) {
  // The same seed gives the same tree, since mt19937's sequence is fixed by the standard. Adding,
  // dropping or moving a draw changes all later ones and so the tree.
  std::mt19937 rng(seed);
  tree.OnInitNode = [](TBaseArborTree*, PArborNode parent, PArborNode node,
                       TArborNodeInitStates& s) {
    // Top-level nodes arrive with a null parent. Their children have a parent directly below the
    // root, whose own Parent is null, which gives level 1; anything deeper counts as 2.
    const uint32_t level = parent == nullptr ? 0 : (parent->Parent->Parent == nullptr ? 1 : 2);
    // Siblings with index 2, 5, 8 and so on stay leaves, and level 2 gets no children, which
    // limits the depth to three levels.
    if (level < 2 && node->Index % 3 != 2) s.insert(I::ivsHasChildren);
    // At level 0 this picks indices 2, 13, 24 and 35: 2 * 7 = 14, and 14 % 11 = 3. Deeper nodes
    // have indices 0 to 3 at most, none of which gives 3, so only top-level nodes are filtered.
    if ((node->Index * 7 + level) % 11 == 3) s.insert(I::ivsFiltered);
  };
  tree.OnInitChildren = [&rng](TBaseArborTree*, PArborNode, uint32_t& count) { count = rng() % 5; };
  tree.SetRootNodeCount(40);
  // The loop below reads ChildCount directly, so the children must have been created by then.
  tree.EnsureNodeInitialized(nullptr, true);
  std::vector<PArborNode> all = PreOrder(tree);
  for (PArborNode n : all) {
    // About two thirds of the nodes with children are toggled. A node without children draws no
    // number here, because && stops first.
    if (n->ChildCount > 0 && rng() % 3 != 0) tree.ToggleNode(n);
    if (rng() % 13 == 0) tree.SetVisible(n, false);
  }
  // The child handler holds a reference to the local rng, so it must not stay attached after this
  // function returns.
  tree.OnInitNode = nullptr;
  tree.OnInitChildren = nullptr;
}

template <class First, class Next>
std::vector<PArborNode> Collect(First first, Next next) {
  std::vector<PArborNode> out;
  for (PArborNode n = first(); n != nullptr; n = next(n)) {
    out.push_back(n);
    // Ends a walk that runs in a circle, so that it fails the comparison instead of hanging. The
    // mixed trees stay far below the limit, at no more than 40 + 160 + 640 nodes.
    if (out.size() > 100000) break;
  }
  return out;
}

TEST(ArborWalk, DepthFirstAndChildrenAbove) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    ProbeTree tree;
    BuildMixedTree(tree, seed);
    const std::vector<PArborNode> pre = PreOrder(tree);
    std::vector<PArborNode> reversed(pre.rbegin(), pre.rend());
    // The mixed tree is already initialised, so the walks with and without initialisation must
    // give the same list, hidden and filtered nodes included.
    EXPECT_EQ(Collect([&] { return tree.GetFirstNoInit(); },
                      [&](PArborNode n) { return tree.GetNextNoInit(n); }),
              pre);
    EXPECT_EQ(
        Collect([&] { return tree.GetFirst(); }, [&](PArborNode n) { return tree.GetNext(n); }),
        pre);
    EXPECT_EQ(Collect([&] { return tree.GetLastNoInit(); },
                      [&](PArborNode n) { return tree.GetPreviousNoInit(n); }),
              reversed);
    EXPECT_EQ(
        Collect([&] { return tree.GetLast(); }, [&](PArborNode n) { return tree.GetPrevious(n); }),
        reversed);

    auto& o = tree.TreeOptions();
    // The option alone does not change these walks: caConsider makes them honour it, while the
    // default and caIgnore keep parents before children.
    o.SetPaintOptions(o.PaintOptions() + TArborPaintOption::toChildrenAbove);
    const std::vector<PArborNode> post = PostOrder(tree);
    EXPECT_EQ(
        Collect([&] { return tree.GetFirstNoInit(TChildrenAbove::caConsider); },
                [&](PArborNode n) { return tree.GetNextNoInit(n, TChildrenAbove::caConsider); }),
        post);
    EXPECT_EQ(Collect([&] { return tree.GetFirst(TChildrenAbove::caConsider); },
                      [&](PArborNode n) { return tree.GetNext(n, TChildrenAbove::caConsider); }),
              post);
    std::vector<PArborNode> postReversed(post.rbegin(), post.rend());
    // The backward walk starts at the end of the expected list, which is never empty here because
    // the tree has 40 top-level nodes.
    EXPECT_EQ(Collect([&] { return post.back(); },
                      [&](PArborNode n) {
                        return tree.GetPreviousNoInit(n, TChildrenAbove::caConsider);
                      }),
              postReversed);
    EXPECT_EQ(
        Collect([&] { return tree.GetFirstNoInit(TChildrenAbove::caIgnore); },
                [&](PArborNode n) { return tree.GetNextNoInit(n, TChildrenAbove::caIgnore); }),
        pre)
        << "without the flag the option is ignored";
  }
}

TEST(ArborWalk, DisplayOrder) {
  for (uint32_t seed : {4u, 5u, 6u}) {
    SCOPED_TRACE(seed);
    ProbeTree tree;
    BuildMixedTree(tree, seed);
    for (bool above : {false, true}) {
      SCOPED_TRACE(above ? "children above" : "depth first");
      auto& o = tree.TreeOptions();
      // The visible walks take no flag for the order but follow this option, so it has to be set
      // before the rows are collected.
      o.SetPaintOptions(above ? o.PaintOptions() + TArborPaintOption::toChildrenAbove
                              : o.PaintOptions() - TArborPaintOption::toChildrenAbove);
      const std::vector<PArborNode> rows = DisplayedRows(tree, above);
      ASSERT_EQ(rows.size(), tree.VisibleCount());
      EXPECT_EQ(Collect([&] { return tree.GetFirstVisibleNoInit(); },
                        [&](PArborNode n) { return tree.GetNextVisibleNoInit(n); }),
                rows);
      EXPECT_EQ(Collect([&] { return tree.GetFirstVisible(); },
                        [&](PArborNode n) { return tree.GetNextVisible(n); }),
                rows);
      std::vector<PArborNode> enumerated;
      for (PArborNode n : tree.VisibleNodes()) enumerated.push_back(n);
      EXPECT_EQ(enumerated, rows);
      std::vector<PArborNode> reversed(rows.rbegin(), rows.rend());
      EXPECT_EQ(Collect([&] { return tree.GetLastVisibleNoInit(); },
                        [&](PArborNode n) { return tree.GetPreviousVisibleNoInit(n); }),
                reversed);
      EXPECT_EQ(Collect([&] { return tree.GetLastVisible(); },
                        [&](PArborNode n) { return tree.GetPreviousVisible(n); }),
                reversed);
    }
  }
}

TEST(ArborWalk, NoInitRaisesNothing) {
  ProbeTree tree;
  test::KeepAddedOrder(tree);
  int events = 0;
  tree.OnInitNode = [&](TBaseArborTree*, PArborNode, PArborNode, TArborNodeInitStates& s) {
    ++events;
    s.insert(I::ivsHasChildren);
  };
  tree.OnInitChildren = [&](TBaseArborTree* t, PArborNode n, uint32_t& count) {
    ++events;
    // Levels 0 and 1 get two children per node and level 2 gets none, so the full tree has 3 + 6 +
    // 12 = 21 nodes.
    count = t->GetNodeLevel(n) < 2 ? 2 : 0;
  };
  tree.SetRootNodeCount(3);
  // The empty loops are the test: walking alone must not raise an event. They have to run before
  // the loop over Nodes(), which initialises what it visits.
  for (PArborNode n = tree.GetFirstNoInit(); n != nullptr; n = tree.GetNextNoInit(n)) {
  }
  for (PArborNode n = tree.GetFirstVisibleNoInit(); n != nullptr;
       n = tree.GetNextVisibleNoInit(n)) {
  }
  tree.GetLastNoInit();
  tree.GetLastVisibleNoInit();
  EXPECT_EQ(events, 0);
  int visited = 0;
  for (PArborNode n : tree.Nodes()) {
    (void)n;
    ++visited;
  }
  EXPECT_EQ(visited, 3 + 6 + 12) << "the initialising walk creates the whole tree";
  // Nodes on the last level also claim children and are asked for a count, which is 0, so 21 nodes
  // raise 21 + 21 = 42 events.
  EXPECT_EQ(events, visited + visited) << "one init per node, one child query per node";
}

TEST(ArborWalk, SiblingAndParentQueries) {
  ProbeTree tree;
  tree.OnInitNode = [](TBaseArborTree*, PArborNode parent, PArborNode node,
                       TArborNodeInitStates& s) {
    if (parent == nullptr && node->Index == 0) s.insert(I::ivsFiltered);
  };
  tree.SetRootNodeCount(3);
  PArborNode first = tree.GetFirst();
  // A null parent stands for the top level. GetFirst() still returns the filtered node, whereas
  // the visible query passes on to its sibling.
  EXPECT_EQ(tree.GetFirstVisibleChild(nullptr), first->NextSibling)
      << "the filtered child is skipped";
  // A top-level node's visible parent is the hidden root node, not null.
  EXPECT_EQ(tree.GetVisibleParent(first), tree.RootNode());
  EXPECT_EQ(tree.GetPrevious(first), nullptr);
  EXPECT_EQ(tree.GetNext(tree.RootNode()->LastChild), nullptr);
  EXPECT_EQ(tree.GetFirstSelected(), nullptr);
}

// Rows of random heights in three levels; lookups by position and node
// against a recount, with the position cache and without it.
template <class Tree>
void CheckRowLookup(Tree& tree, int probes, uint32_t seed) {
  std::mt19937 rng(seed);
  tree.BeginUpdate();
  tree.SetRootNodeCount(1000);
  // Stepping by NextSibling keeps to the top level, so the new children get none of their own:
  // 1000 + 1000 * 99 = 100000 nodes.
  for (PArborNode top = tree.GetFirstNoInit(); top != nullptr; top = top->NextSibling) {
    tree.SetChildCount(top, 99);
  }
  for (PArborNode n = tree.GetFirstNoInit(); n != nullptr; n = tree.GetNextNoInit(n)) {
    // Heights run from 1 to 60. As none is 0, the row tops strictly increase and each position
    // belongs to exactly one row.
    tree.SetNodeHeight(n, 1 + rng() % 60);
    if (n->ChildCount > 0 && rng() % 4 != 0) tree.ToggleNode(n);
  }
  tree.EndUpdate();
  ASSERT_EQ(tree.TotalCount(), 100000u);
  const std::vector<PArborNode> rows = DisplayedRows(tree, false);
  ASSERT_EQ(rows.size(), tree.VisibleCount());
  std::vector<uint32_t> tops;
  uint32_t y = 0;
  for (PArborNode n : rows) {
    tops.push_back(y);
    y += n->NodeHeight;
  }
  // The root's TotalHeight includes the root's own default height on top of the rows.
  ASSERT_EQ(y + tree.DefaultNodeHeight(), tree.RootNode()->TotalHeight);
  for (int i = 0; i < probes; ++i) {
    // Up to 49 px past the last row are probed too, where no node may be found.
    const uint32_t position = rng() % (y + 50);
    // No row starts at -1, so a lookup that leaves top unset is noticed.
    int top = -1;
    PArborNode found = tree.GetNodeAt(0, static_cast<int>(position), false, top);
    // Finds the first row starting after the position; the row before it holds the position. With
    // tops 0, 20 and 50, position 20 gives index 2 - 1 = 1. The first top is 0, so the subtraction
    // cannot wrap.
    auto it = std::upper_bound(tops.begin(), tops.end(), position);
    const size_t index = static_cast<size_t>(it - tops.begin()) - 1;
    // Past the last row the index would still name that row, so this case must be handled before
    // the comparison.
    if (position >= y) {
      EXPECT_EQ(found, nullptr) << position;
      continue;
    }
    ASSERT_EQ(found, rows[index]) << position;
    EXPECT_EQ(top, static_cast<int>(tops[index]));
    // NodeTop() is checked on a separate random row, so it does not depend on the row just looked
    // up.
    const size_t other = rng() % rows.size();
    EXPECT_EQ(tree.NodeTop(rows[other]), tops[other]);
  }
}

TEST(ArborWalk, GetNodeAtWithPositionCache) {
  ProbeTree tree;
  CheckRowLookup(tree, 1500, 7);
  EXPECT_TRUE(tree.TreeStates().contains(TArborTreeState::tsUseCache));
  // The division rounds up to one entry for each started block of 2000 visible nodes: 2000 rows
  // need 1, 2001 need 2.
  EXPECT_EQ(tree.PositionCache().size(), (tree.VisibleCount() + 1999) / 2000);
}

TEST(ArborWalk, GetNodeAtWithoutPositionCache) {
  UncachedTree tree;
  // Each lookup here walks the nodes, so a probe costs far more than with the cache; raising 60
  // lengthens the test accordingly.
  CheckRowLookup(tree, 60, 8);
  EXPECT_FALSE(tree.TreeStates().contains(TArborTreeState::tsUseCache));
  EXPECT_TRUE(tree.PositionCache().empty());
}

}  // namespace
}  // namespace orvelle
