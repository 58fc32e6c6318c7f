// The selection model: clicks and keys with Shift and Ctrl on a shown tree,
// ranges over expanded, collapsed and filtered nodes, the constraints, and
// how often each selection event is raised.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "widgets/tree/support/arbor_interaction_support.h"

namespace orvelle {
namespace {

using SO = TArborSelectionOption;
using Names = std::vector<std::string>;

// Top-level rows r0 .. r5; r1 has the children r1a and r1b; r3 is filtered
// out, so no range ever reaches it.
class SelectionTree : public test::InteractionTree {
 public:
  // The base class makes the six top-level rows. The handlers are set before the two children are
  // added, so nodes initialised from then on pass through OnInitNode.
  SelectionTree() : InteractionTree(6) {
    OnInitNode = [this](TBaseArborTree*, PArborNode parent, PArborNode node,
                        TArborNodeInitStates& states) {
      if (parent == nullptr && node->Index == 3) states.insert(TArborNodeInitState::ivsFiltered);
      // The name is compared while the node is being initialised, so a case has to set disabled
      // before it touches that node.
      if (disabled == Name(node)) states.insert(TArborNodeInitState::ivsDisabled);
    };
    OnAddToSelection = [this](TBaseArborTree*, PArborNode) { ++added; };
    OnRemoveFromSelection = [this](TBaseArborTree*, PArborNode) { ++removed; };
    OnChange = [this](TBaseArborTree*, PArborNode node) { changed.push_back(node); };
    AddChild(Row(1));
    AddChild(Row(1));
  }
  // The handlers use this object, which is gone before the base frees the nodes.
  ~SelectionTree() override {
    OnInitNode = nullptr;
    OnAddToSelection = nullptr;
    OnRemoveFromSelection = nullptr;
    OnChange = nullptr;
  }

  // Builds the name from the node's current position: a top-level node is r plus its index, a
  // deeper one adds a letter to its parent's name, so index 1 under r1 gives r1b. Names therefore
  // shift when an earlier sibling is deleted, while node pointers do not.
  std::string Name(PArborNode node) const {
    if (node == nullptr) return "nil";
    if (node->Parent == RootNode()) return "r" + std::to_string(node->Index);
    return Name(node->Parent) + static_cast<char>('a' + node->Index);
  }
  // Searches by current name and returns null when nothing matches. After a deletion the same name
  // can lead to another node.
  PArborNode Find(const std::string& name) {
    for (PArborNode n = GetFirst(); n != nullptr; n = GetNext(n)) {
      if (Name(n) == name) return n;
    }
    return nullptr;
  }
  // The middle of the node's row (viewport coordinates), in the third column.
  QPoint At(const std::string& name) {
    const TRect r = GetDisplayRect(Find(name), kNoColumn, false);
    return QPoint(300, (r.Top + r.Bottom) / 2);
  }
  // Lists the selection in tree order, whatever the order of the clicks, so expected lists can be
  // written from top to bottom.
  Names SelectedNames() {
    Names result;
    for (PArborNode n = GetFirstSelected(); n != nullptr; n = GetNextSelected(n)) {
      result.push_back(Name(n));
    }
    return result;
  }
  // Forgets the events so far but leaves the selection and the anchor alone, which lets a test
  // count a single gesture.
  void ResetCounts() {
    added = 0;
    removed = 0;
    changed.clear();
  }

  using TBaseArborTree::HandleClickSelection;
  using TBaseArborTree::RemoveSelectionRange;

  std::string disabled;
  int added = 0;
  int removed = 0;
  // The node passed to each OnChange call, in order. The tests count and compare these pointers
  // and do not follow them.
  std::vector<PArborNode> changed;
};

// ---- Gestures ---------------------------------------------------------------------------

enum class Act { Click, Key, Delete };
// One input described as data, so a whole gesture fits in a table row. Which members count depends
// on act: node for Click and Delete, key for Key, modifiers for Click and Key.
struct Step {
  Act act;
  const char* node = nullptr;  // clicked or deleted
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  Qt::Key key = Qt::Key_unknown;
};
// Click, Key and Delete just describe a step; the Gestures test carries it out on the tree.
Step Click(const char* node, Qt::KeyboardModifiers m = Qt::NoModifier) {
  return Step{Act::Click, node, m};
}
Step Key(Qt::Key key, Qt::KeyboardModifiers m = Qt::NoModifier) {
  return Step{Act::Key, nullptr, m, key};
}
Step Delete(const char* node) {
  return Step{Act::Delete, node};
}

using test::kCtrl;
using test::kShift;

// The events are counted over the last step only.
struct GestureCase {
  const char* name;
  // When false, the test expands r1 before the tree is shown, so r1a and r1b take part in ranges
  // and key movement.
  bool collapsed;  // r1 stays collapsed
  std::vector<Step> steps;
  Names selected;
  // added and removed count single nodes, changes counts OnChange calls. A range of five rows can
  // thus be 5 added with 1 change.
  int added;
  int removed;
  int changes;
};

// Plain Shift clears the old range before it builds the new one, so rows in both are counted
// twice. Click r2, Shift r5 selects r2, r4 and r5; Shift r1a then removes these 3 and adds r1a,
// r1b and r2. Ctrl+Shift clears nothing: with the anchor on r2, a range to r5 adds just r4 and r5.
// Shift with an arrow key touches the one row that enters or leaves the range.
const GestureCase kGestureCases[] = {
    {"a click selects its row", false, {Click("r2")}, {"r2"}, 1, 0, 1},
    {"a click moves the selection: one change to clear, one to add",
     false,
     {Click("r2"), Click("r4")},
     {"r4"},
     1,
     1,
     2},
    // It shrinks the selection to itself: out and back in, and no change.
    {"a click on the only selected row reports no change",
     false,
     {Click("r2"), Click("r2")},
     {"r2"},
     1,
     1,
     0},
    {"Ctrl adds a row", false, {Click("r2"), Click("r4", kCtrl)}, {"r2", "r4"}, 1, 0, 1},
    {"Ctrl toggles a selected row off",
     false,
     {Click("r2"), Click("r4", kCtrl), Click("r2", kCtrl)},
     {"r4"},
     0,
     1,
     1},
    // The range is cleared and rebuilt: the anchor leaves and comes back.
    {"Shift spans expanded children and skips the filtered row",
     false,
     {Click("r1"), Click("r4", kShift)},
     {"r1", "r1a", "r1b", "r2", "r4"},
     5,
     1,
     1},
    {"Shift skips the children of a collapsed node",
     true,
     {Click("r0"), Click("r2", kShift)},
     {"r0", "r1", "r2"},
     3,
     1,
     1},
    {"Shift upwards from the anchor",
     false,
     {Click("r4"), Click("r1b", kShift)},
     {"r1b", "r2", "r4"},
     3,
     1,
     1},
    {"Shift replaces the previous range",
     false,
     {Click("r2"), Click("r5", kShift), Click("r1a", kShift)},
     {"r1a", "r1b", "r2"},
     3,
     3,
     1},
    {"Ctrl+Shift adds a range to the selection",
     false,
     {Click("r0"), Click("r2", kCtrl), Click("r5", kCtrl | kShift)},
     {"r0", "r2", "r4", "r5"},
     2,
     0,
     1},
    // With the anchor gone, the range starts at the first top-level node.
    {"Shift without an anchor starts at the first row",
     true,
     {Click("r2"), Click("r5", kCtrl), Delete("r5"), Click("r4", kShift)},
     {"r0", "r1", "r2", "r4"},
     4,
     1,
     1},
    {"Shift+Down extends past the filtered row",
     false,
     {Click("r2"), Key(Qt::Key_Down, kShift)},
     {"r2", "r4"},
     1,
     0,
     1},
    {"Shift+Up back towards the anchor shrinks the range",
     false,
     {Click("r2"), Key(Qt::Key_Down, kShift), Key(Qt::Key_Down, kShift), Key(Qt::Key_Up, kShift)},
     {"r2", "r4"},
     0,
     1,
     1},
    {"Shift+Down enters the children of an expanded node",
     false,
     {Click("r1"), Key(Qt::Key_Down, kShift)},
     {"r1", "r1a"},
     1,
     0,
     1},
    {"Shift+Down passes over a collapsed node's children",
     true,
     {Click("r1"), Key(Qt::Key_Down, kShift)},
     {"r1", "r2"},
     1,
     0,
     1},
    {"a plain arrow key clears the selection and selects the new focus",
     false,
     {Click("r2"), Click("r4", kCtrl), Key(Qt::Key_Up)},
     {"r2"},
     1,
     2,
     2},
    {"Ctrl+A selects the shown rows only",
     true,
     {Click("r2"), Key(Qt::Key_A, kCtrl)},
     {"r0", "r1", "r2", "r4", "r5"},
     4,
     0,
     1},
};

// Each case gets a new tree, so neither selection nor anchor carries over.
TEST(ArborSelection, Gestures) {
  for (const GestureCase& c : kGestureCases) {
    SCOPED_TRACE(c.name);
    SelectionTree tree;
    // Rows start collapsed, so one toggle expands r1. It happens before Show and before any step.
    if (!c.collapsed) tree.ToggleNode(tree.Find("r1"));
    tree.Show();
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      // Clears the counters right before the last step; the earlier steps just prepare the
      // selection.
      if (i + 1 == c.steps.size()) tree.ResetCounts();
      switch (step.act) {
        case Act::Click:
          // The row is located when its step runs, because an earlier step may have moved or
          // renumbered it.
          tree.Click(tree.At(step.node), step.modifiers);
          break;
        case Act::Key:
          tree.Key(step.key, step.modifiers);
          break;
        case Act::Delete:
          tree.DeleteNode(tree.Find(step.node));
          break;
      }
    }
    EXPECT_EQ(tree.SelectedNames(), c.selected);
    EXPECT_EQ(tree.added, c.added) << "OnAddToSelection";
    EXPECT_EQ(tree.removed, c.removed) << "OnRemoveFromSelection";
    EXPECT_EQ(static_cast<int>(tree.changed.size()), c.changes) << "OnChange";
    // Checked on top of the selection, so a gesture that picks the right rows but leaves the tree
    // inconsistent still fails.
    EXPECT_EQ(test::CheckTreeInvariants(tree), "");
  }
}

TEST(ArborSelection, ChangeDelayReportsAGestureOnce) {
  test::ScopedFakeTimers timers;
  SelectionTree tree;
  tree.SetChangeDelay(100);
  tree.Show();
  tree.Click(tree.At("r2"));
  // Delivers the change from the first click, so it cannot mix with the one under test.
  timers->Fire(&tree, kChangeTimer);
  tree.ResetCounts();
  // Without a delay this click raises two changes, one for clearing r2 and one for adding r4, as
  // the gesture table shows. The delay folds them into one that names r4, while the add and remove
  // events still come once for each node.
  tree.Click(tree.At("r4"));
  EXPECT_TRUE(tree.changed.empty()) << "waits for the delay";
  timers->Fire(&tree, kChangeTimer);
  EXPECT_EQ(tree.changed, (std::vector<PArborNode>{tree.Find("r4")}));
  EXPECT_EQ(tree.added, 1);
  EXPECT_EQ(tree.removed, 1);
}

TEST(ArborSelection, CtrlClickOnADraggableRowTogglesOnRelease) {
  SelectionTree tree;
  // With automatic dragging a press on a selected row may be the start of a drag, so the toggle
  // has to wait for the release.
  tree.SetDragMode(TArborDragMode::dmAutomatic);
  tree.Show();
  tree.Click(tree.At("r2"));
  tree.Click(tree.At("r4"), kCtrl);
  // r2 is already selected, and the press leaves it so. The state flag remembers that a toggle is
  // due.
  tree.Press(tree.At("r2"), kCtrl);
  EXPECT_EQ(tree.SelectedNames(), (Names{"r2", "r4"})) << "a drag may still take it";
  EXPECT_TRUE(tree.InState(TArborTreeState::tsToggleFocusedSelection));
  // No drag took place, so the release carries out the toggle and clears the flag.
  tree.Release(tree.At("r2"), kCtrl);
  EXPECT_EQ(tree.SelectedNames(), (Names{"r4"}));
  EXPECT_FALSE(tree.InState(TArborTreeState::tsToggleFocusedSelection));
}

TEST(ArborSelection, RefusedFocusKeepsSelectionAndFocus) {
  SelectionTree tree;
  tree.Show();
  tree.Click(tree.At("r2"));
  int focusChanges = 0;
  // Both handlers are installed after the click on r2, so that first focus change is neither
  // counted nor filtered.
  tree.OnFocusChanged = [&](TBaseArborTree*, PArborNode, TColumnIndex) { ++focusChanges; };
  tree.OnFocusChanging = [&](TBaseArborTree*, PArborNode, PArborNode newNode, TColumnIndex,
                             TColumnIndex, bool& allowed) { allowed = tree.Name(newNode) != "r4"; };
  tree.Click(tree.At("r4"));
  tree.Key(Qt::Key_End);
  EXPECT_EQ(tree.FocusedNode(), tree.Find("r5")) << "the handler lets End reach r5";
  tree.Click(tree.At("r4"));
  EXPECT_EQ(tree.FocusedNode(), tree.Find("r5"));
  EXPECT_EQ(tree.SelectedNames(), (Names{"r5"}));
  // Of the three attempts just End moves the focus; both clicks on r4 are refused and report
  // nothing.
  EXPECT_EQ(focusChanges, 1);
}

// ---- The model without input ----------------------------------------------------------

struct ModelCase {
  const char* name;
  // Works on a tree that has not been shown, with r1 collapsed and r3 filtered out.
  std::function<void(SelectionTree&)> act;
  Names selected;
};

// The cases call the model directly, without mouse or keys. SelectAll(false) takes in every node,
// even r3, while SelectAll(true) and ranges keep to shown ones. Cases that need r1a or r1b on
// display toggle r1 first.
const ModelCase kModelCases[] = {
    {"without toMultiSelect a second node replaces the first",
     [](SelectionTree& t) {
       t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() - SO::toMultiSelect);
       t.SetSelected(t.Find("r0"), true);
       t.SetSelected(t.Find("r2"), true);
     },
     {"r2"}},
    {"SelectAll needs toMultiSelect",
     [](SelectionTree& t) {
       t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() - SO::toMultiSelect);
       t.SelectAll(false);
     },
     {}},
    {"SelectAll of every node reaches under collapsed parents",
     [](SelectionTree& t) { t.SelectAll(false); },
     {"r0", "r1", "r1a", "r1b", "r2", "r3", "r4", "r5"}},
    {"SelectAll of shown nodes skips collapsed children and filtered rows",
     [](SelectionTree& t) { t.SelectAll(true); },
     {"r0", "r1", "r2", "r4", "r5"}},
    {"the level constraint keeps SelectAll on the first node's level",
     [](SelectionTree& t) {
       t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() +
                                           SO::toLevelSelectConstraint);
       t.SelectAll(false);
     },
     {"r0", "r1", "r2", "r3", "r4", "r5"}},
    {"the level constraint pins the level of the first selected node",
     [](SelectionTree& t) {
       t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() +
                                           SO::toLevelSelectConstraint);
       t.ToggleNode(t.Find("r1"));
       // Selecting r1a first fixes the level at that of r1's children, so the SelectAll that
       // follows adds r1b and no top-level row.
       t.SetSelected(t.Find("r1a"), true);
       t.SelectAll(true);
     },
     {"r1a", "r1b"}},
    {"the sibling constraint keeps a range among the anchor's siblings",
     [](SelectionTree& t) {
       t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() +
                                           SO::toSiblingSelectConstraint);
       // r1 is expanded on purpose: without the constraint the range from r0 to r4 would take in
       // r1a and r1b too.
       t.ToggleNode(t.Find("r1"));
       t.SetSelected(t.Find("r0"), true);
       t.HandleClickSelection(nullptr, t.Find("r4"), TShiftState{TShiftStateFlag::ssShift}, false);
     },
     {"r0", "r1", "r2", "r4"}},
    {"a range leaves disabled nodes out",
     [](SelectionTree& t) {
       // Set before r2 is looked up, while the node can still be initialised as disabled. The
       // range then lacks r2 for this reason and r3 because it is filtered.
       t.disabled = "r2";
       t.SetSelected(t.Find("r0"), true);
       t.HandleClickSelection(nullptr, t.Find("r5"), TShiftState{TShiftStateFlag::ssShift}, false);
     },
     {"r0", "r1", "r4", "r5"}},
    {"a locked selection ignores every request",
     [](SelectionTree& t) {
       t.SetSelected(t.Find("r0"), true);
       // Under the lock, adding, removing, selecting all and clearing are each tried once, and r0
       // has to survive them all.
       t.SetSelectionLocked(true);
       t.SetSelected(t.Find("r2"), true);
       t.SetSelected(t.Find("r0"), false);
       t.SelectAll(false);
       t.ClearSelection();
       t.SetSelectionLocked(false);
     },
     {"r0"}},
    {"nil and the root are never selected",
     [](SelectionTree& t) {
       t.SetSelected(nullptr, true);
       t.SetSelected(t.RootNode(), true);
     },
     {}},
    {"RemoveSelectionRange deselects the shown nodes between two nodes",
     [](SelectionTree& t) {
       t.ToggleNode(t.Find("r1"));
       t.SelectAll(false);
       // The ends are given in reverse, so the range must work in either direction. r1a, r1b, r2
       // and r4 leave; r3 lies between them but stays selected because it is not shown.
       t.RemoveSelectionRange(t.Find("r4"), t.Find("r1a"));
     },
     {"r0", "r1", "r3", "r5"}},
    {"ExecuteAction selects all and deletes the selected nodes",
     [](SelectionTree& t) {
       EXPECT_TRUE(t.ExecuteAction(TArborEditAction::SelectAll));
       EXPECT_FALSE(t.ExecuteAction(TArborEditAction::Other));
       // Taking r0 out of the selection spares it from the deletion, which is why one top-level
       // node is left.
       t.SetSelected(t.Find("r0"), false);
       EXPECT_TRUE(t.ExecuteAction(TArborEditAction::Delete));
       EXPECT_EQ(t.RootNodeCount(), 1u);
     },
     {}},
    {"with toAlwaysSelectNode deleting the selected node selects its next sibling",
     [](SelectionTree& t) {
       t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() +
                                           SO::toAlwaysSelectNode);
       t.SetSelected(t.Find("r4"), true);
       // r5 moves up to index 4 and so answers to the name r4 in the expected list.
       t.DeleteNode(t.Find("r4"));
     },
     {"r4"}},  // the former r5, renumbered
    {"with toAlwaysSelectNode collapsing hands the selection to the parent",
     [](SelectionTree& t) {
       t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() +
                                           SO::toAlwaysSelectNode);
       t.ToggleNode(t.Find("r1"));
       t.SetSelected(t.Find("r1b"), true);
       // The second toggle collapses r1 and hides the selected r1b, so the selection passes to r1,
       // the node still on display.
       t.ToggleNode(t.Find("r1"));
     },
     {"r1"}},
};

// Runs each case on its own tree, so options changed by one do not reach the next.
TEST(ArborSelection, Model) {
  for (const ModelCase& c : kModelCases) {
    SCOPED_TRACE(c.name);
    SelectionTree tree;
    c.act(tree);
    EXPECT_EQ(tree.SelectedNames(), c.selected);
    EXPECT_EQ(test::CheckTreeInvariants(tree), "");
  }
}

TEST(ArborSelection, AnchorFollowsTheFocusWhenTheSelectionEmpties) {
  SelectionTree tree;
  tree.SetSelected(tree.Find("r2"), true);
  // Moving the focus alone leaves the anchor where the selection put it, so focus and anchor now
  // differ. The last check needs that difference to tell which one is used.
  tree.SetFocusedNode(tree.Find("r4"));
  EXPECT_EQ(tree.RangeAnchor(), tree.Find("r2"));
  tree.SetSelected(tree.Find("r2"), false);
  EXPECT_EQ(tree.RangeAnchor(), tree.Find("r4")) << "the last node left: anchor := focus";
}

TEST(ArborSelection, SortedSelectionResolvesDescendants) {
  SelectionTree tree;
  // Selects parents and children together, filtered r3 included, which gives the resolving call
  // something to drop.
  tree.SelectAll(false);
  std::vector<std::string> all;
  for (PArborNode n : tree.GetSortedSelection(false)) all.push_back(tree.Name(n));
  EXPECT_EQ(all, (Names{"r0", "r1", "r1a", "r1b", "r2", "r3", "r4", "r5"}));
  std::vector<std::string> resolved;
  // With true, a node whose ancestor is also selected is left out: r1a and r1b go because r1
  // stands for them. An operation on whole branches then meets each node once.
  for (PArborNode n : tree.GetSortedSelection(true)) resolved.push_back(tree.Name(n));
  EXPECT_EQ(resolved, (Names{"r0", "r1", "r2", "r3", "r4", "r5"}));
}

}  // namespace
}  // namespace orvelle
