// Adding, deleting, moving and sorting nodes, update brackets and the
// merged notifications.

#include <gtest/gtest.h>

#include <QFont>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "widgets/tree/string_tree.h"
#include "widgets/tree/support/arbor_test_support.h"

namespace orvelle {
namespace {

using test::CheckTreeInvariants;
using test::KeepAddedOrder;
using test::ProbeTree;
using test::ScopedFakeTimers;
using S = TArborNodeState;
using M = TArborNodeAttachMode;

// Top-level nodes labelled by the integer in their user data.
class LabelledTree : public ProbeTree {
 public:
  // The data size is set before a node exists, because Add writes an int into the data of the node
  // it has just made.
  LabelledTree() { SetNodeDataSize(sizeof(int)); }
  // The label is written only after AddChild has returned, so a handler that AddChild itself
  // raises would find the node still unlabelled. It needs a tree that accepts edits: a read-only
  // one returns nullptr from AddChild, which leaves no node to label.
  PArborNode Add(int label, PArborNode parent = nullptr) {
    PArborNode n = AddChild(parent);
    *GetNodeData<int>(n) = label;
    return n;
  }
  int Label(PArborNode n) { return *GetNodeData<int>(n); }
  // Follows NextSibling through one level only, with nullptr meaning the top level. The NoInit
  // access keeps the check from initialising the nodes it looks at.
  std::vector<int> Labels(PArborNode parent = nullptr) {
    std::vector<int> out;
    for (PArborNode n = GetFirstChildNoInit(parent); n != nullptr; n = n->NextSibling) {
      out.push_back(Label(n));
    }
    return out;
  }
  // Walks the nodes of all levels and returns the first match, or nullptr when there is none. With
  // duplicate labels the later nodes cannot be reached this way, so tests that call it keep their
  // labels unique.
  PArborNode Find(int label) {
    for (PArborNode n = GetFirstNoInit(); n != nullptr; n = GetNextNoInit(n)) {
      if (Label(n) == label) return n;
    }
    return nullptr;
  }
};

TEST(ArborEdit, AddAndDelete) {
  LabelledTree tree;
  PArborNode a = tree.Add(1);
  EXPECT_EQ(a->Index, 0u);
  EXPECT_EQ(tree.RootNodeCount(), 1u);
  tree.Add(2);
  tree.Add(3);
  tree.Add(4);
  // Node 2 gets the focus because it is the one deleted next; the tree must drop its focus pointer
  // along with the node.
  tree.SetFocusedNode(tree.Find(2));
  EXPECT_EQ(tree.FocusedNode(), tree.Find(2));
  tree.DeleteNode(tree.Find(2));
  EXPECT_EQ(tree.FocusedNode(), nullptr) << "deleting the focused node leaves none";
  // The second argument turns re-indexing off. With 2 gone, the nodes 1, 3, 4 have the indexes 0,
  // 1, 2; taking 3 out this way leaves 4 at index 2, although it is now at position 1.
  tree.DeleteNode(tree.Find(3), false);
  EXPECT_EQ(tree.Find(4)->Index, 2u) << "no re-indexing leaves a gap: position 1 keeps index 2";
  // Starting from an empty tree removes the index gap made above, which would otherwise disturb
  // the invariant check at the end.
  tree.SetRootNodeCount(0);
  for (int i = 0; i < 6; ++i) tree.Add(i);
  auto& o = tree.TreeOptions();
  o.SetSelectionOptions(o.SelectionOptions() + TArborSelectionOption::toMultiSelect);
  // The two selected nodes are not neighbours, so their deletion leaves two separate holes to
  // close: 0 1 2 3 4 5 becomes 0 2 3 5.
  tree.SetSelected(tree.Find(1), true);
  tree.SetSelected(tree.Find(4), true);
  tree.DeleteSelectedNodes();
  EXPECT_EQ(tree.Labels(), (std::vector<int>{0, 2, 3, 5}));
  EXPECT_EQ(tree.SelectedCount(), 0);
  EXPECT_EQ(CheckTreeInvariants(tree), "") << "indexes are contiguous again";
}

TEST(ArborEdit, FreeNodeOncePerEligibleDescendant) {
  LabelledTree tree;
  // The expected free order is the reverse of the order of adding, so the children must stay as
  // they were added.
  KeepAddedOrder(tree);
  PArborNode top = tree.Add(1);
  PArborNode a = tree.Add(2, top);
  tree.Add(3, a);
  tree.Add(4, a);
  PArborNode silent = tree.AddChild(top);  // never initialised, data never taken
  (void)silent;
  tree.GetFirst();
  std::vector<PArborNode> freed;
  std::vector<int> labels;
  // The handler reads the label of the node being freed, so the node's data must still be intact
  // when OnFreeNode is raised.
  tree.OnFreeNode = [&](TBaseArborTree*, PArborNode n) {
    freed.push_back(n);
    labels.push_back(tree.Label(n));
  };
  tree.DeleteNode(top);
  // Deletion runs backwards through the children of 1. The untouched node comes last and is passed
  // over without an event, then 2 is handled with its own children first, giving 4, 3, 2 and
  // finally 1.
  EXPECT_EQ(labels, (std::vector<int>{4, 3, 2, 1}))
      << "children last to first, each before its parent";
  EXPECT_EQ(tree.TotalCount(), 0u);
}

TEST(ArborEdit, ReadOnlyTreeIgnoresEditsButFreesOnDestruction) {
  // The counter lives outside the inner block because the tree's destructor still raises
  // OnFreeNode, and the final check runs after that.
  int freed = 0;
  {
    LabelledTree tree;
    // Add takes the data of each node to store the label. That is enough to make all five eligible
    // for OnFreeNode, although just the first one gets initialised.
    for (int i = 0; i < 5; ++i) tree.Add(i);
    tree.GetFirst();  // initialises the first node only
    tree.OnFreeNode = [&](TBaseArborTree*, PArborNode) { ++freed; };
    auto& o = tree.TreeOptions();
    // Read-only is switched on only after the nodes are in, since from here on AddChild returns
    // nullptr.
    o.SetMiscOptions(o.MiscOptions() + TArborMiscOption::toReadOnly);
    tree.Clear();
    EXPECT_EQ(tree.TotalCount(), 5u);
    EXPECT_EQ(tree.AddChild(nullptr), nullptr);
    // Each kind of edit is tried in turn: clearing, adding, deleting and shrinking the root count.
    // All must leave the five nodes in place and free none.
    tree.DeleteNode(tree.GetFirst());
    tree.SetRootNodeCount(1);
    EXPECT_EQ(tree.TotalCount(), 5u);
    EXPECT_EQ(freed, 0);
  }
  EXPECT_EQ(freed, 5) << "every node whose data was taken or that was initialised";
}

// One row of the move table. Nodes are named by label, because each row builds its own tree and
// pointers would not carry over; 0 is free to mean nil since no node has that label.
struct MoveCase {
  const char* name;
  int source;
  int target;  // 0: nil
  M mode;
  // When set, the children of the source move and the source itself stays where it is, which is
  // why source and target may then be the same node.
  bool childrenOnly;
  std::vector<int> top;      // labels of the top level afterwards
  std::vector<int> under10;  // labels under node 10 afterwards
};

TEST(ArborEdit, MoveToOrders) {
  // Top level 10, 20, 30; 10 has children 11, 12, 13.
  const MoveCase cases[] = {
      {"to nil is the first top-level node",
       30,
       0,
       M::amInsertAfter,
       false,
       {30, 10, 20},
       {11, 12, 13}},
      {"before a sibling", 30, 20, M::amInsertBefore, false, {10, 30, 20}, {11, 12, 13}},
      {"after a sibling", 10, 30, M::amInsertAfter, false, {20, 30, 10}, {11, 12, 13}},
      {"as first child", 20, 10, M::amAddChildFirst, false, {10, 30}, {20, 11, 12, 13}},
      {"as last child", 20, 10, M::amAddChildLast, false, {10, 30}, {11, 12, 13, 20}},
      {"children after their parent reverse",
       10,
       10,
       M::amInsertAfter,
       true,
       {10, 13, 12, 11, 20, 30},
       {}},
      {"children before their parent keep order",
       10,
       10,
       M::amInsertBefore,
       true,
       {11, 12, 13, 10, 20, 30},
       {}},
      {"children as first children keep order", 10, 30, M::amAddChildFirst, true, {10, 20, 30}, {}},
      {"a node onto itself does nothing",
       20,
       20,
       M::amInsertAfter,
       false,
       {10, 20, 30},
       {11, 12, 13}},
  };
  // Each row gets a fresh tree, so the result of one move is not the starting point of the next.
  // The trace names the row when a check fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LabelledTree tree;
    PArborNode ten = tree.Add(10);
    tree.Add(20);
    tree.Add(30);
    for (int l : {11, 12, 13}) tree.Add(l, ten);
    tree.FullExpand();
    int moved = 0;
    std::vector<std::pair<PArborNode, TChangeReason>> changes;
    tree.OnNodeMoved = [&](TBaseArborTree*, PArborNode) { ++moved; };
    tree.OnStructureChange = [&](TBaseArborTree*, PArborNode n, TChangeReason r) {
      changes.emplace_back(n, r);
    };
    // Moving the children of 10 behind 10 reverses them, as if each were put directly after the
    // same target: 10 11, then 10 12 11, then 10 13 12 11. Put before 10, they keep their order,
    // because each one lands behind the one before it.
    tree.MoveTo(tree.Find(c.source), c.target == 0 ? nullptr : tree.Find(c.target), c.mode,
                c.childrenOnly);
    EXPECT_EQ(tree.Labels(), c.top);
    EXPECT_EQ(tree.Labels(ten), c.under10);
    EXPECT_EQ(CheckTreeInvariants(tree), "");
    // This leaves out the row that moves a node onto itself; the number of change events is
    // checked only where something moves.
    if (c.source != c.target || c.childrenOnly) {
      ASSERT_EQ(changes.size(), 1u);
      EXPECT_EQ(changes[0].second, TChangeReason::crNodeMoved);
      // A move of children reports no single node, so the event carries nullptr; a move of one
      // node reports that node.
      EXPECT_EQ(changes[0].first, c.childrenOnly ? nullptr : tree.Find(c.source));
    }
  }
}

TEST(ArborEdit, MoveToErrorsAndRefusal) {
  LabelledTree tree;
  PArborNode a = tree.Add(1);
  PArborNode a1 = tree.Add(2, a);
  try {
    tree.MoveTo(a, a1, M::amInsertBefore, false);
    // Reached only when MoveTo did not throw. ADD_FAILURE records the error and lets the rest of
    // the test run.
    ADD_FAILURE() << "no error";
  } catch (const EArborTreeError& e) {
    EXPECT_STREQ(e.what(), "Target node cannot be a child node of the node to be moved.");
  }
  // The target must belong to a second tree, so that MoveTo meets a node that is valid but
  // foreign.
  LabelledTree other;
  PArborNode b = other.Add(9);
  try {
    tree.MoveTo(a, b, M::amInsertBefore, false);
    ADD_FAILURE() << "no error";
  } catch (const EArborTreeError& e) {
    EXPECT_STREQ(e.what(), "Cross-tree moves are not supported");
  }
  std::vector<TChangeReason> reasons;
  // The refusal is installed only after the two error cases, which are therefore raised with no
  // handler involved.
  tree.OnNodeMoving = [](TBaseArborTree*, PArborNode, PArborNode, bool& allowed) {
    allowed = false;
  };
  tree.OnStructureChange = [&](TBaseArborTree*, PArborNode n, TChangeReason r) {
    EXPECT_EQ(n, a1);
    reasons.push_back(r);
  };
  tree.MoveTo(a1, nullptr, M::amAddChildFirst, false);
  EXPECT_EQ(reasons, (std::vector<TChangeReason>{TChangeReason::crNodeMoved}))
      << "a refused move is still reported";
  // The move would have taken a1 out from under a, so an unchanged parent shows that the refusal
  // held even though the change was reported.
  EXPECT_EQ(a1->Parent, a);
  EXPECT_EQ(CheckTreeInvariants(tree), "");
}

TEST(ArborEdit, HostTableReorder) {
  // Move the selected rows one after another below a drop target, as the
  // host table does, and compare with a model of the order.
  LabelledTree tree;
  for (int i = 0; i < 50; ++i) tree.Add(i);
  auto& o = tree.TreeOptions();
  o.SetSelectionOptions(o.SelectionOptions() + TArborSelectionOption::toMultiSelect);
  // Row 3 lies above the target 10 and rows 17 and 31 lie below it, so the moves go both down and
  // up the list.
  for (int l : {3, 17, 31}) tree.SetSelected(tree.Find(l), true);
  std::vector<int> model;
  for (int i = 0; i < 50; ++i) model.push_back(i);
  PArborNode target = tree.Find(10);
  tree.BeginUpdate();
  // The insertion point moves on with each row. Inserting every row after the fixed target would
  // bring them out reversed, as 31, 17, 3.
  PArborNode after = target;
  // The selection is fetched once, before the first move, so the moves inside the loop do not
  // change the list being walked.
  for (PArborNode n : tree.GetSortedSelection(true)) {
    tree.MoveTo(n, after, M::amInsertAfter, false);
    after = n;
  }
  tree.EndUpdate();
  for (int l : {3, 17, 31}) model.erase(std::find(model.begin(), model.end(), l));
  // The position of 10 is looked up after the erasures, because removing 3 has shifted it. The
  // model then reads 9, 10, 3, 17, 31, 11 around the target.
  model.insert(std::find(model.begin(), model.end(), 10) + 1, {3, 17, 31});
  EXPECT_EQ(tree.Labels(), model);
  EXPECT_EQ(tree.SelectedCount(), 3);
  EXPECT_EQ(CheckTreeInvariants(tree), "");
}

// ---- Sorting ------------------------------------------------------------------------

TEST(ArborSort, StableInBothDirections) {
  LabelledTree tree;
  // Labels: key * 10 + original position; equal keys compare as 0.
  const std::vector<int> keys = {3, 1, 2, 1, 3, 2, 1};
  // This gives the labels 30, 11, 22, 13, 34, 25, 16. The last digit records where a node started
  // and so makes the order of equal keys visible.
  for (size_t i = 0; i < keys.size(); ++i) tree.Add(keys[i] * 10 + static_cast<int>(i));
  int compares = 0;
  tree.OnCompareNodes = [&](TBaseArborTree*, PArborNode a, PArborNode b, TColumnIndex, int& r) {
    ++compares;
    // Integer division drops the position digit, so 11 and 13 compare as equal and only stability
    // can keep 11 in front.
    r = tree.Label(a) / 10 - tree.Label(b) / 10;
  };
  tree.SortTree(0, TSortDirection::sdAscending, true);
  EXPECT_EQ(tree.Labels(), (std::vector<int>{11, 13, 16, 22, 25, 30, 34}));
  tree.SortTree(0, TSortDirection::sdDescending, true);
  // Descending is not the ascending list read backwards: 30 still precedes 34, and 11, 13, 16 keep
  // their order within key 1.
  EXPECT_EQ(tree.Labels(), (std::vector<int>{30, 34, 22, 25, 11, 13, 16}));
  // Sorting ascending first changes the order, so that the sdNone result below cannot simply be
  // left over from the descending sort.
  tree.SortTree(0, TSortDirection::sdAscending, true);
  tree.SortTree(0, TSortDirection::sdNone, true);
  EXPECT_EQ(tree.Labels(), (std::vector<int>{30, 34, 22, 25, 11, 13, 16}))
      << "sdNone sorts descending";
  // Four sorts of seven nodes, each allowed 7 * 3 = 21 comparisons, so 84 in all.
  EXPECT_LE(compares, 4 * 7 * 3);
  EXPECT_EQ(CheckTreeInvariants(tree), "");

  // The tree is in descending order at this point, so an ascending sort that did any work without
  // a handler would show.
  tree.OnCompareNodes = nullptr;
  tree.SortTree(0, TSortDirection::sdAscending, true);
  EXPECT_EQ(tree.Labels(), (std::vector<int>{30, 34, 22, 25, 11, 13, 16}))
      << "no handler, no change";
}

// A list that is in order already (a refresh sorting rows that kept their
// order) costs one comparison per node, and a list in reverse order still
// sorts stably.
TEST(ArborSort, ListInOrderComparesEachNeighbourOnce) {
  LabelledTree tree;
  constexpr int kCount = 1000;
  // Labels come in runs of three, 0 0 0 1 1 1 and so on up to 333, so the list in order also
  // contains equal neighbours.
  for (int i = 0; i < kCount; ++i) tree.Add(i / 3);
  int compares = 0;
  tree.OnCompareNodes = [&](TBaseArborTree*, PArborNode a, PArborNode b, TColumnIndex, int& r) {
    ++compares;
    r = tree.Label(a) - tree.Label(b);
  };
  const std::vector<int> inOrder = tree.Labels();
  tree.SortTree(0, TSortDirection::sdAscending, true);
  EXPECT_EQ(tree.Labels(), inOrder);
  // A thousand nodes have 999 neighbouring pairs. This must be checked before the second sort,
  // which goes on adding to the same counter.
  EXPECT_LT(compares, kCount);
  tree.SortTree(0, TSortDirection::sdDescending, true);
  std::vector<int> reversed = inOrder;
  // Nodes with equal labels look alike in this list, so the plain reverse is the expected result
  // for the descending sort.
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(tree.Labels(), reversed);
  EXPECT_EQ(CheckTreeInvariants(tree), "");
}

TEST(ArborSort, OneNodeAndCollapsedBranches) {
  LabelledTree tree;
  int operations = 0;
  tree.OnStartOperation = [&](TBaseArborTree*, TArborOperationKind) { ++operations; };
  tree.Add(1);
  // With a single node there is nothing to order, and the sort must not even announce an
  // operation.
  tree.SortTree(0, TSortDirection::sdAscending, true);
  EXPECT_EQ(operations, 0);

  PArborNode parent = tree.Add(2);
  // The children go in before the compare handler is set, so they keep the order 5, 3, 4 until a
  // sort reaches them.
  for (int l : {5, 3, 4}) tree.Add(l, parent);
  tree.OnCompareNodes = [&](TBaseArborTree*, PArborNode a, PArborNode b, TColumnIndex, int& r) {
    r = tree.Label(a) - tree.Label(b);
  };
  tree.SortTree(0, TSortDirection::sdAscending, true);
  EXPECT_EQ(tree.Labels(parent), (std::vector<int>{5, 3, 4})) << "collapsed branches wait";
  // The column has to exist before it can be named as the sort column; expanding the parent then
  // sorts its children by it.
  tree.Header().Columns().Add();
  tree.Header().SetSortColumn(0);
  tree.ToggleNode(parent);
  EXPECT_EQ(tree.Labels(parent), (std::vector<int>{3, 4, 5})) << "sorted when expanded";
  EXPECT_EQ(CheckTreeInvariants(tree), "");
}

// A tree without columns and without a sort column sorts automatically:
// the compare event orders the nodes for column -1 when an update ends,
// when a node is added alone and when a node expands.
TEST(ArborSort, AutoSortWithoutAColumn) {
  ProbeTree tree;
  // The node data holds one pointer, the address of a label in kLabels, instead of the label
  // itself.
  tree.SetNodeDataSize(static_cast<int>(sizeof(void*)));
  ASSERT_EQ(tree.Header().Columns().Count(), 0);
  ASSERT_EQ(tree.Header().SortColumn(), kNoColumn);
  ASSERT_TRUE(tree.TreeOptions().AutoOptions().contains(TArborAutoOption::toAutoSort));
  // The nodes keep addresses into this array. Being static, it outlives the tree, which is
  // declared before it in the same function.
  static const int kLabels[] = {5, 2, 8, 1, 4, 9, 3, 7};
  auto add = [&](int i, PArborNode parent = nullptr) {
    // The label goes in together with the node, so the compare handler can already read it when a
    // single add sorts at once. Writing it after AddChild has returned would be too late for that.
    return tree.AddChild(parent, const_cast<int*>(&kLabels[i]));
  };
  // Two steps of indirection: the node data gives the stored pointer, and the pointer gives the
  // label.
  auto label = [&](PArborNode n) { return **tree.GetNodeData<const int*>(n); };
  auto labels = [&](PArborNode parent) {
    std::vector<int> out;
    for (PArborNode n = tree.GetFirstChildNoInit(parent); n != nullptr; n = n->NextSibling) {
      out.push_back(label(n));
    }
    return out;
  };
  std::vector<TColumnIndex> columns;
  tree.OnCompareNodes = [&](TBaseArborTree*, PArborNode a, PArborNode b, TColumnIndex column,
                            int& r) {
    columns.push_back(column);
    r = label(a) - label(b);
  };

  tree.BeginUpdate();
  for (int i = 0; i < 4; ++i) add(i);
  EXPECT_EQ(labels(nullptr), (std::vector<int>{5, 2, 8, 1})) << "not while the update runs";
  tree.EndUpdate();
  EXPECT_EQ(labels(nullptr), (std::vector<int>{1, 2, 5, 8})) << "sorted when it ends";

  add(4);
  EXPECT_EQ(labels(nullptr), (std::vector<int>{1, 2, 4, 5, 8})) << "a node alone takes its place";

  // Children added in an update under a collapsed node wait for it to expand.
  PArborNode parent = tree.GetFirstChildNoInit(nullptr);
  tree.BeginUpdate();
  // Entries 5 to 7 are the labels 9, 3, 7, which are out of order, so the sort on expanding has
  // something to change.
  for (int i = 5; i < 8; ++i) add(i, parent);
  tree.EndUpdate();
  EXPECT_EQ(labels(parent), (std::vector<int>{9, 3, 7})) << "collapsed branches wait";
  tree.ToggleNode(parent);
  EXPECT_EQ(labels(parent), (std::vector<int>{3, 7, 9})) << "sorted when expanded";

  // all_of is true for an empty range, so the next check would prove nothing if the handler had
  // never been called.
  ASSERT_FALSE(columns.empty());
  EXPECT_TRUE(std::all_of(columns.begin(), columns.end(), [](TColumnIndex c) { return c == -1; }));
  EXPECT_EQ(CheckTreeInvariants(tree), "");
}

// ---- Update brackets and notifications --------------------------------------------------

TEST(ArborUpdate, UpdatingSequence) {
  ProbeTree tree;
  std::vector<TArborUpdateState> states;
  tree.OnUpdating = [&](TBaseArborTree*, TArborUpdateState s) { states.push_back(s); };
  tree.BeginUpdate();
  tree.BeginUpdate();
  tree.EndUpdate();
  tree.EndUpdate();
  using U = TArborUpdateState;
  // Only the outermost pair reports usBegin and usEnd; the nested BeginUpdate and EndUpdate each
  // report usUpdate.
  EXPECT_EQ(states, (std::vector<U>{U::usBegin, U::usUpdate, U::usUpdate, U::usEnd}));
  tree.EndUpdate();
  EXPECT_EQ(tree.UpdateCount(), 0) << "an extra EndUpdate clamps";
}

TEST(ArborUpdate, NotificationsMerge) {
  ProbeTree tree;
  std::vector<std::pair<PArborNode, TChangeReason>> changes;
  int onChange = 0;
  tree.OnStructureChange = [&](TBaseArborTree*, PArborNode n, TChangeReason r) {
    changes.emplace_back(n, r);
  };
  tree.OnChange = [&](TBaseArborTree*, PArborNode) { ++onChange; };
  tree.BeginUpdate();
  for (int i = 0; i < 100; ++i) tree.AddChild(nullptr);
  // The selection change happens inside the same bracket, so OnChange is held back and merged
  // separately from the structure changes.
  tree.SetSelected(tree.GetFirst(), true);
  EXPECT_TRUE(changes.empty());
  tree.EndUpdate();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].second, TChangeReason::crAccumulated);
  EXPECT_EQ(onChange, 1);

  // The merged entry has to go first, otherwise the size check below would count it too.
  changes.clear();
  tree.AddChild(nullptr);
  ASSERT_EQ(changes.size(), 1u) << "without a delay at once";
  EXPECT_EQ(changes[0].second, TChangeReason::crChildAdded) << "a single change keeps its reason";
}

TEST(ArborUpdate, StateChangeOnlyForRealChanges) {
  ProbeTree tree;
  int calls = 0;
  tree.OnStateChange = [&](TBaseArborTree*, TArborTreeStates, TArborTreeStates) { ++calls; };
  tree.BeginUpdate();
  EXPECT_EQ(calls, 1);
  // The tree is already in the updating state, so the nested bracket changes no state and the
  // count stays at 1.
  tree.BeginUpdate();
  EXPECT_EQ(calls, 1) << "entering a state that is set raises nothing";
  tree.EndUpdate();
  tree.EndUpdate();
  EXPECT_FALSE(tree.TreeStates().contains(TArborTreeState::tsUpdating));
}

TEST(ArborUpdate, ChangeDelayMergesOnTheTimer) {
  // Declared before the tree and so destroyed after it: the fake timers are still in place while
  // the tree shuts down.
  ScopedFakeTimers timers;
  ProbeTree tree;
  tree.winId();  // timers belong to the window
  ASSERT_TRUE(tree.HandleAllocated());
  tree.SetChangeDelay(250);
  std::vector<PArborNode> changed;
  tree.OnChange = [&](TBaseArborTree*, PArborNode n) { changed.push_back(n); };
  tree.SetRootNodeCount(3);
  PArborNode a = tree.GetFirst();
  PArborNode c = a->NextSibling->NextSibling;
  tree.SetSelected(a, true);
  tree.SetSelected(a->NextSibling, true);
  tree.SetSelected(c, true);
  EXPECT_TRUE(changed.empty());
  EXPECT_TRUE(timers->Running(&tree, kChangeTimer));
  // The extra parentheses are needed because the comma inside the braces would otherwise split the
  // macro's arguments.
  EXPECT_EQ((timers->timers[{&tree, kChangeTimer}].interval), 250u);
  // The test fires the timer by hand, so no real time passes. Until then the three selections stay
  // pending, and only the last node, c, is reported.
  timers->Fire(&tree, kChangeTimer);
  EXPECT_EQ(changed, (std::vector<PArborNode>{c})) << "one OnChange for the last node";
  EXPECT_FALSE(timers->Running(&tree, kChangeTimer));

  std::vector<TChangeReason> reasons;
  tree.OnStructureChange = [&](TBaseArborTree*, PArborNode, TChangeReason r) {
    reasons.push_back(r);
  };
  tree.DeleteNode(tree.GetFirst());
  // GetFirst is asked again because the node it returned before is gone. Two deletions of one kind
  // still merge into crAccumulated.
  tree.DeleteNode(tree.GetFirst());
  EXPECT_TRUE(reasons.empty());
  timers->Fire(&tree, kStructureChangeTimer);
  EXPECT_EQ(reasons, (std::vector<TChangeReason>{TChangeReason::crAccumulated}));
}

// ---- Enumerations ------------------------------------------------------------------------

TEST(ArborEnumeration, Walks) {
  ProbeTree tree;
  int count = 0;
  // An empty tree must give a range whose loop body never runs.
  for (PArborNode n : tree.Nodes()) {
    (void)n;
    ++count;
  }
  EXPECT_EQ(count, 0);

  // The filter is applied while a node is being initialised, so the handler must be in place
  // before the nodes are first visited.
  tree.OnInitNode = [](TBaseArborTree*, PArborNode, PArborNode n, TArborNodeInitStates& s) {
    if (n->Index == 2 || n->Index == 3) s.insert(TArborNodeInitState::ivsFiltered);
  };
  tree.SetRootNodeCount(6);
  auto& o = tree.TreeOptions();
  o.SetSelectionOptions(o.SelectionOptions() + TArborSelectionOption::toMultiSelect);
  PArborNode fifth = tree.GetFirstNoInit();
  // Four steps from index 0 lead to index 4. The NoInit start and the plain sibling links leave
  // the nodes uninitialised on the way.
  for (int i = 0; i < 4; ++i) fifth = fifth->NextSibling;
  // Index 4 is selected before index 0, so the result 0, 4 can come only from tree order and not
  // from the order of selecting.
  tree.SetSelected(fifth, true);
  tree.SetSelected(tree.GetFirstNoInit(), true);
  std::vector<uint32_t> selected;
  for (PArborNode n : tree.SelectedNodes()) {
    selected.push_back(n->Index);
    EXPECT_TRUE(n->States.contains(S::vsInitialized));
  }
  EXPECT_EQ(selected, (std::vector<uint32_t>{0, 4})) << "tree order";

  std::vector<uint32_t> visible;
  // The filtered nodes 2 and 3 are adjacent, so stepping on from 1 has to pass over two nodes in a
  // row to reach 4.
  for (PArborNode n : tree.VisibleNodes()) visible.push_back(n->Index);
  EXPECT_EQ(visible, (std::vector<uint32_t>{0, 1, 4, 5})) << "filtered neighbours skipped";

  TNodeEnumeration e = tree.Nodes();
  TNodeEnumerator it = e.GetEnumerator();
  int steps = 0;
  while (it.MoveNext()) ++steps;
  EXPECT_EQ(steps, 6);
  // Asking again past the end must keep returning false and not start over.
  EXPECT_FALSE(it.MoveNext());
  EXPECT_FALSE(it.MoveNext());
}

}  // namespace
}  // namespace orvelle

namespace orvelle {
namespace {

TEST(ArborEdit, AssignCopiesSettingsNotNodes) {
  LabelledTree source;
  KeepAddedOrder(source);  // the copy's fresh nodes are not sorted either
  for (int i = 0; i < 5; ++i) source.Add(i);
  // One source node gets initialised here, so the check that the copy's nodes are uninitialised
  // has something to tell apart.
  source.GetFirst();
  source.SetIndent(30);
  source.SetEmptyListMessage("nothing");
  auto& so = source.TreeOptions();
  so.SetSelectionOptions(so.SelectionOptions() + TArborSelectionOption::toMultiSelect);
  // The copy is a plain ProbeTree that sets no data size of its own, so the size found below must
  // come from the source.
  ProbeTree copy;
  copy.Assign(source);
  EXPECT_EQ(copy.RootNodeCount(), 5u);
  EXPECT_EQ(copy.NodeDataSize(), static_cast<int>(sizeof(int)));
  EXPECT_EQ(copy.Indent(), 30u);
  EXPECT_EQ(copy.EmptyListMessage(), "nothing");
  EXPECT_TRUE(copy.TreeOptions().SelectionOptions().contains(TArborSelectionOption::toMultiSelect));
  // The walk has to use the NoInit calls, because an initialising walk would itself set the state
  // that is tested.
  for (PArborNode n = copy.GetFirstNoInit(); n != nullptr; n = copy.GetNextNoInit(n)) {
    EXPECT_FALSE(n->States.contains(S::vsInitialized));
  }
}

// The owned parts, the image lists, the menus and the colours come along.
TEST(ArborEdit, AssignCopiesPartsListsAndColours) {
  ProbeTree source;
  ArborImageList images(16, 16);
  ArborImageList stateImages(12, 12);
  ArborImageList headerImages(10, 10);
  QMenu menu;
  QMenu headerMenu;
  source.SetColor(RGBColor(1, 2, 3));
  source.Colors().Set(TArborColors::GridLineColor, RGBColor(4, 5, 6));
  source.SetDragCursor(crHSplit);
  source.SetImages(&images);
  source.SetStateImages(&stateImages);
  source.SetImagesWidth(24);
  source.SetStateImagesWidth(20);
  source.SetPopupMenu(&menu);
  source.ScrollBarOptions().SetScrollBars(TScrollStyle::ssVertical);
  TArborHeader& h = source.Header();
  for (const char* text : {"Host", "Expires"}) h.Columns().Add()->SetText(text);
  h.Columns().Items(1)->SetWidth(120);
  h.SetOptions(h.Options() + TArborHeaderOption::hoVisible);
  h.SetHeight(31);
  // Both columns are added before index 1 is used as the main and the sort column.
  h.SetMainColumn(1);
  h.SetSortColumn(1);
  h.SetImages(&headerImages);
  h.SetPopupMenu(&headerMenu);

  ProbeTree copy;
  copy.Assign(source);
  EXPECT_EQ(copy.Color(), RGBColor(1, 2, 3));
  EXPECT_EQ(copy.Colors().Get(TArborColors::GridLineColor), RGBColor(4, 5, 6));
  EXPECT_EQ(copy.DragCursor(), crHSplit);
  // These checks compare addresses: the copy refers to the same image lists and menus as the
  // source and does not duplicate them.
  EXPECT_EQ(copy.Images(), &images);
  EXPECT_EQ(copy.StateImages(), &stateImages);
  EXPECT_EQ(copy.ImagesWidth(), 24);
  EXPECT_EQ(copy.StateImagesWidth(), 20);
  EXPECT_EQ(copy.PopupMenu(), &menu);
  EXPECT_EQ(copy.ScrollBarOptions().ScrollBars(), TScrollStyle::ssVertical);
  const TArborHeader& c = copy.Header();
  // An assertion, because the lines below index into the columns and must not run when these were
  // not copied.
  ASSERT_EQ(c.Columns().Count(), 2);
  EXPECT_EQ(c.Columns().Items(0)->Text(), "Host");
  EXPECT_EQ(c.Columns().Items(1)->Width(), 120);
  EXPECT_TRUE(c.Options().contains(TArborHeaderOption::hoVisible));
  EXPECT_EQ(c.Height(), 31);
  EXPECT_EQ(c.MainColumn(), 1);
  EXPECT_EQ(c.SortColumn(), 1);
  EXPECT_EQ(c.Images(), &headerImages);
  EXPECT_EQ(c.PopupMenu(), &headerMenu);
}

// The control platform's properties come along on their Qt counterparts:
// alignment and anchors, frame, room inside it, size limits, own palette,
// font and direction, the hint link to the parent, the drag kind, the tab
// stop and the place in the tab chain, and the source's own visibility and
// enabled state, here before anything is shown and with the source under a
// disabled parent.
TEST(ArborEdit, AssignCopiesThePlatformProperties) {
  QWidget sourceParent;
  QPushButton a("a", &sourceParent);
  QPushButton b("b", &sourceParent);
  // Allocated without a matching delete, since a Qt parent widget deletes its children.
  auto* source = new ProbeTree(&sourceParent);
  // This makes the source disabled only through its parent. Its own state stays enabled, and that
  // is what the copy must take over.
  sourceParent.setEnabled(false);
  source->SetAlign(TAlign::alBottom);
  source->SetAnchors(TAnchors{TAnchorKind::akRight, TAnchorKind::akBottom});
  source->SetTabStop(false);
  // The source was created after two buttons, so moving it to the front gives a tab position that
  // differs from its natural one.
  source->SetTabOrder(0);
  ASSERT_EQ(source->TabOrder(), 0);
  source->setFrameStyle(QFrame::Box | QFrame::Plain);
  source->setLineWidth(3);
  source->SetBorderWidth(5);
  source->setMinimumSize(50, 40);
  source->setMaximumSize(600, 500);
  QPalette palette = source->palette();
  palette.setColor(QPalette::Base, QColor(1, 2, 3));
  source->setPalette(palette);
  QFont font = source->font();
  font.setPixelSize(17);
  source->setFont(font);
  source->SetBiDiMode(TBiDiMode::bdRightToLeft);
  source->SetShowHint(false);
  source->SetDragKind(TDragKind::dkDock);

  QWidget copyParent;
  copyParent.resize(300, 200);
  QPushButton c("c", &copyParent);
  // Created between the buttons c and d, the copy starts at tab position 1, so position 0 after
  // the assignment is a real change.
  auto* copy = new ProbeTree(&copyParent);
  QPushButton d("d", &copyParent);
  ASSERT_EQ(copy->TabOrder(), 1);
  copy->Assign(*source);
  EXPECT_EQ(copy->Align(), TAlign::alBottom);
  EXPECT_EQ(copy->Anchors(), (TAnchors{TAnchorKind::akRight, TAnchorKind::akBottom}));
  // Bottom alignment takes the full width of 300, and with a height of 100 the top edge is at 200
  // - 100 = 100.
  EXPECT_EQ(copy->geometry(), QRect(0, 100, 300, 100)) << "at its own parent's bottom";
  EXPECT_EQ(copy->BorderStyle(), TBorderStyle::bsSingle);
  EXPECT_FALSE(copy->TabStop());
  EXPECT_EQ(copy->frameShape(), QFrame::Box);
  EXPECT_EQ(copy->frameShadow(), QFrame::Plain);
  EXPECT_EQ(copy->lineWidth(), 3);
  EXPECT_EQ(copy->BorderWidth(), 5);
  // The viewport starts behind the frame line of 3 and the border of 5, so 8 pixels in from each
  // edge.
  EXPECT_EQ(copy->viewport()->geometry().topLeft(), QPoint(3 + 5, 3 + 5)) << "inside the frame";
  EXPECT_EQ(copy->minimumSize(), QSize(50, 40));
  EXPECT_EQ(copy->maximumSize(), QSize(600, 500));
  EXPECT_FALSE(copy->ParentColor());
  EXPECT_EQ(copy->palette().color(QPalette::Base), QColor(1, 2, 3));
  EXPECT_FALSE(copy->ParentFont());
  EXPECT_EQ(copy->font().pixelSize(), 17);
  EXPECT_FALSE(copy->ParentBiDiMode());
  EXPECT_EQ(copy->BiDiMode(), TBiDiMode::bdRightToLeft);
  EXPECT_EQ(copy->layoutDirection(), Qt::RightToLeft);
  EXPECT_FALSE(copy->ShowHint());
  EXPECT_FALSE(copy->ParentShowHint());
  EXPECT_EQ(copy->DragKind(), TDragKind::dkDock);
  EXPECT_EQ(copy->TabOrder(), 0);
  // isHidden tells whether the widget itself was hidden. isVisible would be false here in any
  // case, as the parent has not been shown yet.
  EXPECT_FALSE(copy->isHidden());
  EXPECT_TRUE(copy->isEnabled());

  // A source hidden and disabled itself gives a copy that is so too.
  auto* hiddenSource = new ProbeTree(&sourceParent);
  hiddenSource->hide();
  hiddenSource->setEnabled(false);
  hiddenSource->SetBorderStyle(TBorderStyle::bsNone);
  auto* hiddenCopy = new ProbeTree(&copyParent);
  hiddenCopy->Assign(*hiddenSource);
  EXPECT_TRUE(hiddenCopy->isHidden());
  EXPECT_FALSE(hiddenCopy->isEnabled());
  EXPECT_EQ(hiddenCopy->BorderStyle(), TBorderStyle::bsNone);
  EXPECT_EQ(hiddenCopy->frameShape(), QFrame::NoFrame);

  copyParent.show();
  // Showing a window takes effect through the event loop, so visibility is checked only once the
  // window is exposed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&copyParent));
  EXPECT_TRUE(copy->isVisible()) << "shown with its parent";
  EXPECT_FALSE(hiddenCopy->isVisible());
}

// A read-only tree takes nothing: the assignment of the platform refuses.
TEST(ArborEdit, ReadOnlyTreeRefusesAssign) {
  TArborStringTree source;
  source.SetIndent(30);
  TArborStringTree copy;
  auto& o = copy.TreeOptions();
  o.SetMiscOptions(o.MiscOptions() + TArborMiscOption::toReadOnly);
  try {
    copy.Assign(source);
    FAIL() << "assigned";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TArborStringTree to a TArborStringTree");
  }
  // The copy never had its indent set, so 18 is its initial value; 30 would mean that part of the
  // assignment got through.
  EXPECT_EQ(copy.Indent(), 18u);
}

// The colour a tree takes from a parent's palette colour.
TColor ColorOf(const QColor& c) {
  // QColor returns its channels as int in the range 0 to 255, so the casts lose nothing; alpha is
  // left out.
  return RGBColor(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
                  static_cast<uint8_t>(c.blue()));
}

// A source that follows its parent's colour, palette, font and direction
// makes a copy that follows its own parent's, also when the copy had its own
// before: a copied font or palette must not cut the copy off from later
// changes.
TEST(ArborEdit, AssignKeepsFollowingTheParent) {
  QWidget sourceParent;
  QFont sourceFont = sourceParent.font();
  // The font sizes all differ: 11 at the source's parent, 19 at the copies' parent, 23 for the
  // copy's own font. The size read later therefore tells where it came from.
  sourceFont.setPixelSize(11);
  sourceParent.setFont(sourceFont);
  auto* source = new ProbeTree(&sourceParent);
  source->SetParentColor(true);

  QWidget copyParent;
  QFont copyFont = copyParent.font();
  copyFont.setPixelSize(19);
  copyParent.setFont(copyFont);
  copyParent.setLayoutDirection(Qt::RightToLeft);
  auto* follower = new ProbeTree(&copyParent);
  auto* owner = new ProbeTree(&copyParent);
  QFont own = owner->font();
  own.setPixelSize(23);
  // From here on this tree has a font, palette and direction of its own, which the assignment must
  // drop again.
  owner->setFont(own);
  QPalette ownPalette = owner->palette();
  ownPalette.setColor(QPalette::Base, QColor(9, 8, 7));
  owner->setPalette(ownPalette);
  owner->SetBiDiMode(TBiDiMode::bdLeftToRight);
  owner->setLayoutDirection(Qt::LeftToRight);
  ASSERT_FALSE(owner->ParentFont());

  for (ProbeTree* copy : {follower, owner}) {
    SCOPED_TRACE(copy == follower ? "a copy that followed its parent" : "a copy with its own");
    copy->Assign(*source);
    EXPECT_TRUE(copy->ParentFont());
    EXPECT_TRUE(copy->ParentColor());
    EXPECT_EQ(copy->Color(), ColorOf(copyParent.palette().color(QPalette::Window)));
    EXPECT_TRUE(copy->ParentBiDiMode());
    // The size is 19, from the copy's own parent. A value of 11 would mean that the source's
    // inherited font had been copied as a fixed one.
    EXPECT_EQ(copy->font().pixelSize(), 19);
    EXPECT_EQ(copy->palette().color(QPalette::Base), copyParent.palette().color(QPalette::Base));
    EXPECT_EQ(copy->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(copy->BiDiMode(), TBiDiMode::bdRightToLeft);
  }
  // The parent changes again after the assignment. Only copies that are still linked to it pick up
  // the new size, direction and colour, so this tells a live link from a value that merely matched
  // once.
  copyFont.setPixelSize(21);
  copyParent.setFont(copyFont);
  copyParent.setLayoutDirection(Qt::LeftToRight);
  QPalette copyPalette = copyParent.palette();
  copyPalette.setColor(QPalette::Window, QColor(12, 34, 56));
  copyParent.setPalette(copyPalette);
  for (ProbeTree* copy : {follower, owner}) {
    EXPECT_EQ(copy->Color(), RGBColor(12, 34, 56));
    EXPECT_EQ(copy->font().pixelSize(), 21);
    EXPECT_EQ(copy->BiDiMode(), TBiDiMode::bdLeftToRight);
  }
}

}  // namespace
}  // namespace orvelle
