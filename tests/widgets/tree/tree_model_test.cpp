// The tree as a model: defaults, options, node data, initialisation,
// structure, heights and visibility. The trees here are never shown.

#include <gtest/gtest.h>

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "widgets/tree/string_tree.h"
#include "widgets/tree/support/arbor_test_support.h"

namespace orvelle {
namespace {

using test::CheckTreeInvariants;
using test::ProbeTree;
using S = TArborNodeState;
using I = TArborNodeInitState;

// Reads a tree that nothing has touched yet. The option sets further down are compared through
// bits() as raw masks, so these numbers depend on the position of an option in its enumeration as
// well as on which options are on.
TEST(ArborDefaults, NewTree) {
  TArborStringTree tree;
  EXPECT_FALSE(tree.HandleAllocated());
  EXPECT_EQ(tree.RootNodeCount(), 0u);
  EXPECT_EQ(tree.NodeDataSize(), -1);
  EXPECT_EQ(tree.DefaultNodeHeight(), 25u);
  EXPECT_EQ(tree.Density(), TArborDensity::vdStandard);
  EXPECT_EQ(tree.Indent(), 18u);
  EXPECT_EQ(tree.Margin(), 4);
  EXPECT_EQ(tree.TextMargin(), 4);
  EXPECT_EQ(tree.DragHeight(), 350);
  EXPECT_EQ(tree.DragWidth(), 200);
  EXPECT_EQ(tree.SelectionBlendFactor(), 128);
  EXPECT_EQ(tree.HintMode(), TArborHintMode::hmTooltip);
  EXPECT_EQ(tree.IncrementalSearch(), TArborIncrementalSearch::isNone);
  EXPECT_EQ(tree.IncrementalSearchStart(), TArborSearchStart::ssFocusedNode);
  EXPECT_EQ(tree.IncrementalSearchTimeout(), 1000u);
  EXPECT_EQ(tree.CheckImageKind(), TCheckImageKind::ckSystem);
  EXPECT_EQ(tree.NodeAlignment(), TArborNodeAlignment::naProportional);
  EXPECT_EQ(tree.DefaultPasteMode(), TArborNodeAttachMode::amAddChildLast);
  EXPECT_TRUE(tree.ShowHint());
  EXPECT_FALSE(tree.ParentShowHint()) << "written by the constructor, as SetShowHint does";
  EXPECT_FALSE(tree.ParentColor());
  EXPECT_EQ(tree.BorderStyle(), TBorderStyle::bsSingle);
  EXPECT_TRUE(tree.TabStop());
  EXPECT_EQ(tree.Align(), TAlign::alNone);
  EXPECT_EQ(tree.Anchors(), (TAnchors{TAnchorKind::akLeft, TAnchorKind::akTop}));
  EXPECT_EQ(tree.BorderSpacing(), TControlBorderSpacing{});
  EXPECT_EQ(tree.Action(), nullptr);
  EXPECT_EQ(tree.DragKind(), TDragKind::dkDrag);
  EXPECT_EQ(tree.AnimationDuration(), 200u);
  EXPECT_EQ(tree.AutoExpandDelay(), 1000u);
  EXPECT_EQ(tree.AutoScrollDelay(), 1000u);
  EXPECT_EQ(tree.AutoScrollInterval(), 1u);
  EXPECT_EQ(tree.ChangeDelay(), 0u);
  EXPECT_EQ(tree.FocusedColumn(), kNoColumn);
  EXPECT_EQ(tree.width(), 200);
  EXPECT_EQ(tree.height(), 100);
  EXPECT_EQ(tree.TreeOptions().PaintOptions().bits(), 0x1AB1u);
  EXPECT_EQ(tree.TreeOptions().AnimationOptions().bits(), 0u);
  EXPECT_EQ(tree.TreeOptions().AutoOptions().bits(), 0x359u);
  EXPECT_EQ(tree.TreeOptions().SelectionOptions().bits(), 0x244u);
  EXPECT_EQ(tree.TreeOptions().MiscOptions().bits(), 0x0Au);
  EXPECT_EQ(tree.TreeOptions().StringOptions(),
            TArborStringOptions{TArborStringOption::toAutoAcceptEditChange});
  // The internal root counts itself: with no nodes its TotalCount is 1 and its TotalHeight is its
  // own 25 px. The later tests rely on this when they add 25u to the height of the rows, while
  // tree.TotalCount() leaves the root out.
  EXPECT_EQ(tree.RootNode()->TotalCount, 1u);
  EXPECT_EQ(tree.RootNode()->TotalHeight, 25u);
  EXPECT_EQ(tree.DefaultText(), "Node");
  QWidget owner;
  // Declared after owner, so this tree is destroyed first, while the widget it was given still
  // exists.
  TArborStringTree owned(&owner);
  EXPECT_EQ(owned.DefaultText(), "");
}

TEST(ArborOptions, SetterSideEffects) {
  ProbeTree tree;
  auto& o = tree.TreeOptions();
  // The set passed in holds toFixedIndent alone, so toShowRoot can be there afterwards only
  // because the setter adds it.
  o.SetPaintOptions(TArborPaintOptions{TArborPaintOption::toFixedIndent});
  EXPECT_TRUE(o.PaintOptions().contains(TArborPaintOption::toShowRoot));

  // The duration setter also maintains toAnimatedToggle. A new tree has a duration of 200 but no
  // animation options, so the flag reacts to a call of the setter and not to the stored number: 0
  // leaves it off, 300 switches it on.
  tree.SetAnimationDuration(0);
  EXPECT_FALSE(o.AnimationOptions().contains(TArborAnimationOption::toAnimatedToggle));
  tree.SetAnimationDuration(300);
  EXPECT_TRUE(o.AnimationOptions().contains(TArborAnimationOption::toAnimatedToggle));

  tree.SetRootNodeCount(5);
  // Puts toMultiSelect back before selecting, because the step before may have removed it and the
  // second node could then not join the first. A failing ASSERT here leaves the lambda, not the
  // whole test.
  auto selectTwo = [&] {
    TArborSelectionOptions so = o.SelectionOptions();
    so.insert(TArborSelectionOption::toMultiSelect);
    o.SetSelectionOptions(so);
    tree.SetSelected(tree.GetFirst(), true);
    tree.SetSelected(tree.GetNext(tree.GetFirst()), true);
    ASSERT_EQ(tree.SelectedCount(), 2);
  };
  selectTwo();
  o.SetSelectionOptions(o.SelectionOptions() - TArborSelectionOption::toMultiSelect);
  EXPECT_EQ(tree.SelectedCount(), 0) << "toMultiSelect off clears";
  selectTwo();
  // A new constraint may forbid what is already selected, so the selection is dropped. Taking a
  // constraint away cannot make a selection invalid, which is why the next step keeps its node.
  o.SetSelectionOptions(o.SelectionOptions() + TArborSelectionOption::toLevelSelectConstraint);
  EXPECT_EQ(tree.SelectedCount(), 0) << "a constraint added clears";
  tree.SetSelected(tree.GetFirst(), true);
  o.SetSelectionOptions(o.SelectionOptions() - TArborSelectionOption::toLevelSelectConstraint);
  EXPECT_EQ(tree.SelectedCount(), 1) << "a constraint removed keeps";
  EXPECT_EQ(CheckTreeInvariants(tree), "");

  int focusEvents = 0;
  // Attached after the selecting above, so the count covers nothing but the two switches of
  // toExtendedFocus.
  tree.OnFocusChanged = [&](TBaseArborTree*, PArborNode, TColumnIndex) { ++focusEvents; };
  o.SetSelectionOptions(o.SelectionOptions() + TArborSelectionOption::toExtendedFocus);
  o.SetSelectionOptions(o.SelectionOptions() - TArborSelectionOption::toExtendedFocus);
  EXPECT_EQ(focusEvents, 0);
}

TEST(ArborOptions, ShowFilteredNodesRoundTrip) {
  ProbeTree tree;
  // Filters indexes 0, 3 and 6 of the nine top-level nodes. Index 1, which stays visible, gets
  // four children, of which 0 and 3 are filtered too. That leaves 8 of 13 nodes unfiltered, and
  // both levels take part in the round trip.
  tree.OnInitNode = [](TBaseArborTree*, PArborNode parent, PArborNode node,
                       TArborNodeInitStates& s) {
    if (node->Index % 3 == 0) s.insert(I::ivsFiltered);
    if (node->Index == 1 && parent == nullptr) s.insert(I::ivsHasChildren);
  };
  tree.OnInitChildren = [](TBaseArborTree*, PArborNode, uint32_t& count) { count = 4; };
  tree.SetRootNodeCount(9);
  tree.FullExpand();
  // Both totals are kept from before the switch, because the test is about returning to exactly
  // the same figures: heights added when filtered nodes appear must be taken off again when they
  // go.
  const uint32_t visible = tree.VisibleCount();
  const uint32_t height = tree.RootNode()->TotalHeight;
  ASSERT_EQ(CheckTreeInvariants(tree), "");
  auto& o = tree.TreeOptions();
  o.SetPaintOptions(o.PaintOptions() + TArborPaintOption::toShowFilteredNodes);
  EXPECT_GT(tree.VisibleCount(), visible);
  EXPECT_GT(tree.RootNode()->TotalHeight, height);
  EXPECT_EQ(CheckTreeInvariants(tree), "");
  o.SetPaintOptions(o.PaintOptions() - TArborPaintOption::toShowFilteredNodes);
  EXPECT_EQ(tree.VisibleCount(), visible);
  EXPECT_EQ(tree.RootNode()->TotalHeight, height);
  EXPECT_EQ(CheckTreeInvariants(tree), "");
}

// Uses a fresh tree for each rule, because the data size is settled when the first nodes are
// created: -1 stands for "not settled yet", and creating nodes replaces it.
TEST(ArborNodeData, SizeRules) {
  {
    TArborStringTree tree;
    tree.SetRootNodeCount(1);
    EXPECT_EQ(tree.NodeDataSize(), static_cast<int>(sizeof(void*))) << "room for one pointer";
  }
  {
    TArborStringTree tree;
    // Through the setter a negative size is stored as -1, the unsettled state. The same kind of
    // value from the handler below ends as 0, which is a settled size without data.
    tree.SetNodeDataSize(-5);
    EXPECT_EQ(tree.NodeDataSize(), -1);
  }
  {
    TArborStringTree tree;
    tree.OnGetNodeDataSize = [](TBaseArborTree*, int& size) { size = -64; };
    tree.SetRootNodeCount(2);
    EXPECT_EQ(tree.NodeDataSize(), 0) << "a negative answer counts as none";
    EXPECT_EQ(tree.GetNodeData(tree.GetFirst()), nullptr);
  }
  {
    TArborStringTree tree;
    tree.SetNodeDataSize(0);
    tree.SetRootNodeCount(2);
    EXPECT_EQ(tree.GetNodeData(tree.GetFirst()), nullptr);
    // Null and the internal root are accepted as arguments and give null, so callers may pass on
    // what a lookup returned.
    EXPECT_EQ(tree.GetNodeData(nullptr), nullptr);
    EXPECT_EQ(tree.GetNodeData(tree.RootNode()), nullptr);
  }
}

// A node's data space is fixed when the node is created, so a new size means new nodes. The tree
// goes from 3 top-level nodes and 1 child, 4 in total, to 3 fresh ones; pointers to nodes taken
// before the change must not be used after it.
TEST(ArborNodeData, ChangingTheSizeRecreatesTopLevelNodes) {
  TArborStringTree tree;
  test::KeepAddedOrder(tree);
  int inits = 0;
  tree.OnInitNode = [&](TBaseArborTree*, PArborNode, PArborNode, TArborNodeInitStates&) {
    ++inits;
  };
  tree.SetRootNodeCount(3);
  tree.AddChild(tree.GetFirst());
  ASSERT_EQ(tree.TotalCount(), 4u);
  tree.SetNodeDataSize(32);
  EXPECT_EQ(tree.RootNodeCount(), 3u);
  EXPECT_EQ(tree.TotalCount(), 3u) << "former children are gone";
  // Walks with the NoInit variants on purpose: GetFirst initialises the node it returns and would
  // set the very flag that is expected to be absent.
  for (PArborNode n = tree.GetFirstNoInit(); n != nullptr; n = tree.GetNextNoInit(n)) {
    EXPECT_FALSE(n->States.contains(S::vsInitialized));
  }
}

TEST(ArborNodeData, AddChildStoresAlignedData) {
  TArborStringTree tree;
  tree.SetNodeDataSize(static_cast<int>(sizeof(void*)));
  int payload[3] = {1, 2, 3};
  std::vector<PArborNode> freed;
  tree.OnFreeNode = [&](TBaseArborTree*, PArborNode n) { freed.push_back(n); };
  // The pointer itself is copied into the node's data, not the int it points to; that is why the
  // data is read back below as an int**.
  PArborNode n = tree.AddChild(nullptr, &payload[1]);
  void* data = tree.GetNodeData(n);
  ASSERT_NE(data, nullptr);
  // Callers may build their own types in this space, so it has to suit the strictest standard
  // alignment, not just that of a pointer.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % alignof(std::max_align_t), 0u);
  EXPECT_EQ(*static_cast<int**>(data), &payload[1]);
  EXPECT_TRUE(n->States.contains(S::vsOnFreeNodeCallRequired));

  // Four bytes are too few for a pointer on a 64-bit platform, which is what makes the next
  // AddChild throw. The change also recreates the nodes, so n is not used again and the last child
  // is fetched anew.
  tree.SetNodeDataSize(4);
  PArborNode second = tree.RootNode()->LastChild;
  // The inner catch checks the message and then rethrows, so that EXPECT_THROW still sees the
  // exception and can check its type.
  EXPECT_THROW(
      {
        try {
          tree.AddChild(nullptr, &payload[0]);
        } catch (const EArborTreeError& e) {
          EXPECT_STREQ(e.what(),
                       "Cannot set initial user data because there is not enough user data space "
                       "allocated.");
          throw;
        }
      },
      EArborTreeError);
  // The size check comes after the node has been linked in, so a caller that catches the exception
  // has one more node than before, without its data.
  EXPECT_NE(tree.RootNode()->LastChild, second) << "the node stays added";
}

TEST(ArborInit, LazyInitialisation) {
  ProbeTree tree;
  test::KeepAddedOrder(tree);
  std::vector<std::pair<PArborNode, bool>> inits;
  // Records the node and whether the call was marked as a repeat, so that both the number of calls
  // and their kind can be checked. Index 0 claims children, which prepares the child query further
  // down.
  tree.OnInitNode = [&](TBaseArborTree*, PArborNode, PArborNode node, TArborNodeInitStates& s) {
    inits.emplace_back(node, s.contains(I::ivsReInit));
    if (node->Index == 0) s.insert(I::ivsHasChildren);
  };
  bool answerZero = true;
  int childQueries = 0;
  tree.OnInitChildren = [&](TBaseArborTree*, PArborNode, uint32_t& count) {
    ++childQueries;
    count = answerZero ? 0 : 2;
  };
  tree.SetRootNodeCount(3);
  EXPECT_TRUE(inits.empty()) << "creation initialises nothing";
  // Fetching a node is what initialises it, and just that node: one entry is recorded although
  // three nodes exist.
  PArborNode first = tree.GetFirst();
  ASSERT_EQ(inits.size(), 1u);
  EXPECT_FALSE(inits[0].second);
  tree.GetFirst();
  EXPECT_EQ(inits.size(), 1u) << "once per node";
  tree.ReinitNode(first, false);
  ASSERT_EQ(inits.size(), 2u);
  EXPECT_TRUE(inits[1].second) << "re-initialisation is marked";

  // The node claims children but has none yet, so asking for the first one makes the tree call
  // OnInitChildren for the number.
  EXPECT_EQ(tree.GetFirstChild(first), nullptr);
  EXPECT_EQ(childQueries, 1);
  EXPECT_FALSE(first->States.contains(S::vsHasChildren)) << "an answer of 0 clears the flag";
  // The answer of 0 removed the flag, so it is put back by hand to ask again, this time without a
  // handler. With nobody to answer, the claim stays open and a handler set later can still supply
  // children.
  first->States.insert(S::vsHasChildren);
  tree.OnInitChildren = nullptr;
  EXPECT_EQ(tree.GetFirstChild(first), nullptr);
  EXPECT_TRUE(first->States.contains(S::vsHasChildren)) << "no handler keeps the flag";
  EXPECT_EQ(CheckTreeInvariants(tree), "");
}

TEST(ArborInit, FilteredNodeHasNoHeight) {
  ProbeTree tree;
  test::KeepAddedOrder(tree);
  tree.OnInitNode = [](TBaseArborTree*, PArborNode, PArborNode node, TArborNodeInitStates& s) {
    if (node->Index == 1) s.insert(I::ivsFiltered);
  };
  tree.SetRootNodeCount(3);
  EXPECT_EQ(tree.VisibleCount(), 3u);
  // Filtering is decided in OnInitNode, so until then all three rows count as visible.
  // Initialising the whole tree drops index 1, and the root goes from 25 + 3 * 25 = 100 to 75.
  tree.EnsureNodeInitialized(nullptr, true);
  EXPECT_EQ(tree.VisibleCount(), 2u);
  EXPECT_EQ(tree.RootNode()->TotalHeight, 25u + 2 * 25u);
  // Initialising it again does not take the height away twice.
  tree.ReinitNode(tree.GetFirst()->NextSibling, false);
  EXPECT_EQ(tree.RootNode()->TotalHeight, 25u + 2 * 25u);
  EXPECT_EQ(CheckTreeInvariants(tree), "");
}

TEST(ArborStructure, ChildCounts) {
  ProbeTree tree;
  int changes = 0;
  tree.OnStructureChange = [&](TBaseArborTree*, PArborNode, TChangeReason) { ++changes; };
  tree.SetRootNodeCount(3);
  // Three nodes created in one call are reported as one structure change.
  EXPECT_EQ(changes, 1);
  std::vector<uint32_t> indexes;
  for (PArborNode n = tree.GetFirstNoInit(); n != nullptr; n = tree.GetNextNoInit(n)) {
    indexes.push_back(n->Index);
    EXPECT_EQ(tree.GetNodeLevel(n), 0u);
    // GetNodeParent hides the internal root and gives null for a top-level node, although the
    // node's Parent field points to that root.
    EXPECT_EQ(tree.GetNodeParent(n), nullptr);
  }
  EXPECT_EQ(indexes, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(tree.RootNode()->TotalCount, 4u);
  EXPECT_EQ(tree.RootNode()->TotalHeight, 25u + 3 * 25u);
  tree.SetRootNodeCount(3);
  EXPECT_EQ(changes, 1) << "the same count changes nothing";

  PArborNode first = tree.GetFirst();
  PArborNode child = tree.AddChild(first);
  // Expands first while it has a child, so that the deletion below has both flags to clear.
  tree.ToggleNode(first);
  // The last of the three nodes goes to the front, so first moves from index 0 to 1. The indexes
  // are stored in the nodes, and a move has to renumber the siblings it passes.
  tree.MoveTo(tree.RootNode()->LastChild, first, TArborNodeAttachMode::amInsertBefore, false);
  EXPECT_EQ(tree.RootNode()->FirstChild->Index, 0u);
  EXPECT_EQ(first->Index, 1u);
  EXPECT_EQ(CheckTreeInvariants(tree), "");
  // Deleting the last child clears both flags of its parent; a node left expanded without children
  // would unfold by itself as soon as it got new ones.
  tree.DeleteNode(child);
  EXPECT_FALSE(first->States.contains(S::vsHasChildren));
  EXPECT_FALSE(first->States.contains(S::vsExpanded));
  tree.SetRootNodeCount(0);
  EXPECT_EQ(tree.TotalCount(), 0u);
  EXPECT_TRUE(tree.RootNode()->States.contains(S::vsExpanded)) << "the root stays expanded";
  EXPECT_EQ(CheckTreeInvariants(tree), "");
}

// A RootNodeCount set while the tree loads is applied at Loaded, to a
// read-only tree too; until then the tree keeps the nodes it has, so that
// a tree that had nodes ends up with the count and not with more nodes.
TEST(ArborStructure, RootNodeCountSetWhileLoading) {
  // before is the node count when loading begins, loaded the count set during loading. The cases
  // cover growing, shrinking and emptying.
  const struct {
    const char* name;
    uint32_t before;
    uint32_t loaded;
    bool readOnly;
  } cases[] = {
      {"a new tree", 0, 5, false},
      {"a new read-only tree", 0, 5, true},
      {"more nodes than it had", 3, 5, false},
      {"fewer nodes than it had", 3, 1, false},
      {"none of those it had", 3, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeTree tree;
    tree.SetRootNodeCount(c.before);
    int changes = 0;
    // Attached after the first SetRootNodeCount, so that building the starting nodes is not
    // counted.
    tree.OnStructureChange = [&](TBaseArborTree*, PArborNode, TChangeReason) { ++changes; };
    tree.BeginLoad();
    TCustomArborTreeOptions& options = tree.TreeOptions();
    if (c.readOnly) options.SetMiscOptions(options.MiscOptions() + TArborMiscOption::toReadOnly);
    tree.SetRootNodeCount(c.loaded);
    // While loading, the two counts differ: RootNodeCount returns the requested number and
    // TotalCount the nodes that exist. For "more nodes than it had" that is 5 against 3.
    EXPECT_EQ(tree.RootNodeCount(), c.loaded) << "reads back as set";
    EXPECT_EQ(tree.TotalCount(), c.before) << "no node comes or goes before Loaded";
    EXPECT_EQ(CheckTreeInvariants(tree), "");
    EXPECT_EQ(changes, 0);
    tree.Loaded();
    EXPECT_EQ(tree.RootNodeCount(), c.loaded);
    EXPECT_EQ(tree.TotalCount(), c.loaded);
    EXPECT_EQ(tree.VisibleCount(), c.loaded);
    EXPECT_EQ(CheckTreeInvariants(tree), "");
    // Loaded reports one change however far the count moves, for 3 to 5 as well as for 3 to 0.
    EXPECT_EQ(changes, 1);
    // Loaded has to create nodes in a read-only tree and still leave the option as it was set.
    EXPECT_EQ(options.MiscOptions().contains(TArborMiscOption::toReadOnly), c.readOnly);
  }
}

// Builds a with children a1 and a2, a21 below a2, and b after a. A negative result means that the
// first node comes earlier from top to bottom.
TEST(ArborStructure, CompareTreeOrderAndAncestors) {
  ProbeTree tree;
  tree.SetRootNodeCount(2);
  PArborNode a = tree.GetFirst();
  PArborNode b = a->NextSibling;
  PArborNode a1 = tree.AddChild(a);
  PArborNode a2 = tree.AddChild(a);
  PArborNode a21 = tree.AddChild(a2);
  struct Case {
    const char* name;
    PArborNode n1, n2;
    bool childrenAbove;
    int sign;
  };
  const Case cases[] = {
      {"same node", a, a, false, 0},
      {"parent and child", a, a1, false, -1},
      {"child and parent", a1, a, false, 1},
      {"siblings", a1, a2, false, -1},
      {"cousins by level", a21, b, false, -1},
      {"deep and shallow", b, a21, false, 1},
      {"children above, parent", a, a1, true, 1},
      {"children above, child", a1, a, true, -1},
  };
  auto& o = tree.TreeOptions();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets or clears the option for each case, so that no case inherits it from the one before. It
    // turns parent and child round: with children above, a comes after a1.
    o.SetPaintOptions(c.childrenAbove ? o.PaintOptions() + TArborPaintOption::toChildrenAbove
                                      : o.PaintOptions() - TArborPaintOption::toChildrenAbove);
    const int r = tree.CompareTreeOrder(c.n1, c.n2, TChildrenAbove::caConsider);
    // Reduces the result to -1, 0 or 1, since only its sign counts. For a21 and b, which lie on
    // different levels, the order is that of their top-level ancestors, a before b.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
  // The internal root counts as an ancestor here, although GetNodeParent does not show it. A node
  // is not its own ancestor.
  EXPECT_TRUE(tree.HasAncestor(a21, tree.RootNode()));
  EXPECT_TRUE(tree.HasAncestor(a21, a));
  EXPECT_FALSE(tree.HasAncestor(a, a));
  EXPECT_FALSE(tree.HasAncestor(a, a21));
  EXPECT_EQ(tree.GetNodeLevel(a21), 2u);
}

TEST(ArborHeights, Expansion) {
  ProbeTree tree;
  tree.SetRootNodeCount(1);
  PArborNode parent = tree.GetFirst();
  PArborNode node = tree.AddChild(parent);
  tree.ToggleNode(parent);
  for (int i = 0; i < 3; ++i) tree.SetNodeHeight(tree.AddChild(node), 20);
  // The three 20 px children sit under a collapsed node and add nothing yet: 25 for the root, 25
  // for parent and 25 for node make 75. Expanding node adds 60 to it and to both levels above, so
  // the root reaches 135.
  const uint32_t before = tree.RootNode()->TotalHeight;

  bool refuse = true;
  int expanded = 0;
  tree.OnExpanding = [&](TBaseArborTree*, PArborNode, bool& allowed) { allowed = !refuse; };
  tree.OnExpanded = [&](TBaseArborTree*, PArborNode) { ++expanded; };
  tree.ToggleNode(node);
  EXPECT_FALSE(node->States.contains(S::vsExpanded));
  EXPECT_EQ(expanded, 0);
  refuse = false;
  tree.ToggleNode(node);
  EXPECT_EQ(expanded, 1);
  EXPECT_EQ(node->TotalHeight, 25u + 60u);
  EXPECT_EQ(parent->TotalHeight, 25u + 25u + 60u);
  EXPECT_EQ(tree.RootNode()->TotalHeight, before + 60u);
  EXPECT_EQ(CheckTreeInvariants(tree), "");

  // A toggle from inside the node's own handler does nothing.
  tree.OnCollapsing = [&](TBaseArborTree* t, PArborNode n, bool&) { t->ToggleNode(n); };
  tree.ToggleNode(node);
  EXPECT_FALSE(node->States.contains(S::vsExpanded));
  EXPECT_EQ(tree.RootNode()->TotalHeight, before);
  EXPECT_EQ(CheckTreeInvariants(tree), "");
}

TEST(ArborHeights, FreeOnCollapseAsksAgain) {
  ProbeTree tree;
  int queries = 0;
  tree.OnInitNode = [](TBaseArborTree*, PArborNode, PArborNode node, TArborNodeInitStates& s) {
    // Marks top-level nodes alone: their Parent is the internal root, which has no parent itself.
    // The children must not claim children, or FullExpand would never finish, because the handler
    // below always answers 3.
    if (node->Parent->Parent == nullptr) s.insert(I::ivsHasChildren);
  };
  tree.OnInitChildren = [&](TBaseArborTree*, PArborNode, uint32_t& count) {
    ++queries;
    count = 3;
  };
  tree.SetRootNodeCount(4);
  tree.FullExpand();
  EXPECT_EQ(queries, 4) << "every node with children is asked";
  // Four top-level nodes with three children each: 4 + 4 * 3 = 16.
  EXPECT_EQ(tree.TotalCount(), 16u);
  for (PArborNode n = tree.GetFirstNoInit(); n != nullptr; n = tree.GetNextNoInit(n)) {
    // FullExpand marks the childless nodes as expanded too. The check after FullCollapse therefore
    // looks just at nodes that have children.
    EXPECT_TRUE(n->States.contains(S::vsExpanded));
  }
  auto& o = tree.TreeOptions();
  o.SetAutoOptions(o.AutoOptions() + TArborAutoOption::toAutoFreeOnCollapse);
  PArborNode first = tree.GetFirst();
  // Collapsing deletes the three children but keeps vsHasChildren. That flag is what makes the
  // next toggle ask OnInitChildren a fifth time and build the children again.
  tree.ToggleNode(first);
  EXPECT_EQ(first->ChildCount, 0u);
  EXPECT_TRUE(first->States.contains(S::vsHasChildren));
  tree.ToggleNode(first);
  EXPECT_EQ(queries, 5);
  EXPECT_EQ(first->ChildCount, 3u);
  EXPECT_EQ(CheckTreeInvariants(tree), "");
  tree.FullCollapse();
  for (PArborNode n = tree.GetFirstNoInit(); n != nullptr; n = tree.GetNextNoInit(n)) {
    EXPECT_FALSE(n->States.contains(S::vsExpanded) && n->ChildCount > 0);
  }
  EXPECT_EQ(tree.VisibleCount(), 4u);
  EXPECT_EQ(CheckTreeInvariants(tree), "");
}

TEST(ArborHeights, HidingAndShowing) {
  ProbeTree tree;
  tree.SetRootNodeCount(2);
  PArborNode parent = tree.GetFirst();
  PArborNode only = tree.AddChild(parent);
  tree.AddChild(only);
  tree.FullExpand();
  const uint32_t height = tree.RootNode()->TotalHeight;
  tree.SetVisible(only, false);
  // The hidden node takes its expanded child with it: 25 + 25 = 50 px off the root's height.
  EXPECT_EQ(tree.RootNode()->TotalHeight, height - 50);
  EXPECT_TRUE(parent->States.contains(S::vsAllChildrenHidden)) << "at once outside updates";
  tree.SetVisible(only, true);
  EXPECT_EQ(tree.RootNode()->TotalHeight, height);
  EXPECT_FALSE(parent->States.contains(S::vsAllChildrenHidden));

  tree.BeginUpdate();
  tree.SetVisible(only, false);
  // While updates are locked the flag may be out of date, so code between BeginUpdate and
  // EndUpdate must not rely on it.
  EXPECT_FALSE(parent->States.contains(S::vsAllChildrenHidden)) << "deferred inside updates";
  tree.EndUpdate();
  EXPECT_TRUE(parent->States.contains(S::vsAllChildrenHidden));
  EXPECT_EQ(CheckTreeInvariants(tree), "");
}

TEST(ArborHeights, RowHeightsAreClampedAndPropagated) {
  ProbeTree tree;
  tree.SetRootNodeCount(2);
  PArborNode n = tree.GetFirst();
  // A row height has an upper limit of 0xFFFF, so 100000 is stored as 65535. The totals must add
  // up the stored value, not the requested one: 25 + 65535 + 25.
  tree.SetNodeHeight(n, 100000);
  EXPECT_EQ(n->NodeHeight, 0xFFFFu);
  EXPECT_EQ(tree.RootNode()->TotalHeight, 25u + 0xFFFFu + 25u);
  tree.SetDefaultNodeHeight(70000);
  EXPECT_EQ(tree.DefaultNodeHeight(), 0xFFFFu);
  EXPECT_EQ(CheckTreeInvariants(tree), "");
  tree.SetDefaultNodeHeight(25);

  auto& o = tree.TreeOptions();
  o.SetMiscOptions(o.MiscOptions() + TArborMiscOption::toVariableNodeHeight);
  // Answers outside the range at both ends: 1 << 20 lies above the 0xFFFF limit, and -7, taken as
  // unsigned, would become a huge height.
  tree.OnMeasureItem = [](TBaseArborTree*, TArborCanvas&, PArborNode node, int& h) {
    h = node->Index == 0 ? 1 << 20 : -7;
  };
  tree.SetRootNodeCount(4);
  // Index 2 is one of the two nodes just added. It is reached without initialising it, and reading
  // its height has to give 0 for the handler's -7.
  PArborNode third = tree.GetFirstNoInit()->NextSibling->NextSibling;
  EXPECT_EQ(tree.NodeHeight(third), 0u);
  EXPECT_EQ(CheckTreeInvariants(tree), "");
}

TEST(ArborHeights, DensitySetsEveryRow) {
  ProbeTree tree;
  tree.SetRootNodeCount(3);
  tree.SetDensity(TArborDensity::vdCompact);
  EXPECT_EQ(tree.DefaultNodeHeight(), 18u);
  for (PArborNode n = tree.GetFirstNoInit(); n != nullptr; n = tree.GetNextNoInit(n)) {
    EXPECT_EQ(n->NodeHeight, 18u);
  }
  // Three rows and the internal root, which takes the new height as well: 4 * 18 = 72.
  EXPECT_EQ(tree.RootNode()->TotalHeight, 4 * 18u);
  EXPECT_EQ(CheckTreeInvariants(tree), "");
}

TEST(ArborHeights, PositionCacheEntries) {
  // The counts lie at and just past the cache's step of 2000 rows: 2000 needs no cache, 2001
  // starts a second entry and 4001 a third.
  for (uint32_t count : {2000u, 2001u, 4001u}) {
    SCOPED_TRACE(count);
    ProbeTree tree;
    tree.SetRootNodeCount(count);
    // A lookup that walks past more than 2000 rows builds the requested cache.
    int top = 0;
    // The first pixel below the last row forces a walk over all the rows, which is what sets off
    // the building of the cache.
    EXPECT_EQ(tree.GetNodeAt(0, static_cast<int>(count) * 25, false, top), nullptr);
    // Three pixels into the last row, now looked up with the cache in place. top must be the upper
    // edge of that row, for 4001 rows 4000 * 25 = 100000 and not 100003.
    EXPECT_EQ(tree.GetNodeAt(0, static_cast<int>(count - 1) * 25 + 3, false, top),
              tree.RootNode()->LastChild);
    EXPECT_EQ(top, static_cast<int>(count - 1) * 25);
    const auto& cache = tree.PositionCache();
    if (count == 2000) {
      EXPECT_TRUE(cache.empty());
      continue;
    }
    // One entry per started block of 2000 rows: (2001 + 1999) / 2000 = 2 and (4001 + 1999) / 2000
    // = 3. Entry 1 is thus row 2000, with its top at 50000.
    ASSERT_EQ(cache.size(), (count + 1999) / 2000);
    EXPECT_EQ(cache[0].Node, tree.GetFirstNoInit());
    EXPECT_EQ(cache[1].Node->Index, 2000u);
    EXPECT_EQ(cache[1].AbsoluteTop, 2000u * 25);
    EXPECT_TRUE(tree.TreeStates().contains(TArborTreeState::tsUseCache));
  }
}

TEST(ArborHeights, GetNodeAtEdges) {
  ProbeTree tree;
  int top = -1;
  EXPECT_EQ(tree.GetNodeAt(0, 0, false, top), nullptr);
  tree.SetRootNodeCount(4);
  EXPECT_EQ(tree.GetNodeAt(0, 0, false, top), tree.GetFirstNoInit());
  // Four rows cover 0 to 99. A position above them gives the first node, while 100, the first
  // pixel below, gives none.
  EXPECT_EQ(tree.GetNodeAt(0, -30, false, top), tree.GetFirstNoInit());
  EXPECT_EQ(tree.GetNodeAt(0, 99, false, top), tree.RootNode()->LastChild);
  EXPECT_EQ(tree.GetNodeAt(0, 100, false, top), nullptr);
}

}  // namespace
}  // namespace orvelle
