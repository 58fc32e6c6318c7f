// Check boxes and radio buttons: tri-state propagation, refusals, radio
// exclusivity, read-only trees, nested changes, and the click on a box.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widgets/tree/support/arbor_interaction_support.h"

namespace orvelle {
namespace {

using C = TCheckState;
using test::InteractionTree;

// A tri-state parent with three check-box children, three radio buttons
// below it, and an event log ("checking 1", "checked 0", ...) by node name.
class CheckTree : public InteractionTree {
 public:
  // Starts with no rows and no columns, so the seven nodes made here are the whole tree. The
  // handlers are set last, once the nodes they name exist.
  CheckTree() : InteractionTree(0, false) {
    parent = AddChild(nullptr);
    parent->CheckType = TCheckType::ctTriStateCheckBox;
    for (int i = 0; i < 3; ++i) {
      children.push_back(AddChild(parent));
      children.back()->CheckType = TCheckType::ctCheckBox;
    }
    for (int i = 0; i < 3; ++i) {
      radios.push_back(AddChild(nullptr));
      radios.back()->CheckType = TCheckType::ctRadioButton;
    }
    OnChecking = [this](TBaseArborTree*, PArborNode node, TCheckState&, bool& allowed) {
      // Logged before the refusal is decided, so a refused change still leaves its "checking"
      // entry, without a "checked" one to follow.
      log.push_back("checking " + Name(node));
      if (node == refuse) allowed = false;
      if (onChecking) onChecking(node);
    };
    OnChecked = [this](TBaseArborTree*, PArborNode node) {
      log.push_back("checked " + Name(node));
    };
  }
  std::string Name(PArborNode node) {
    if (node == parent) return "P";
    for (size_t i = 0; i < children.size(); ++i) {
      if (children[i] == node) return "c" + std::to_string(i);
    }
    for (size_t i = 0; i < radios.size(); ++i) {
      if (radios[i] == node) return "r" + std::to_string(i);
    }
    return "?";
  }
  std::vector<C> ChildStates() {
    std::vector<C> s;
    for (PArborNode c : children) s.push_back(c->CheckState);
    return s;
  }
  PArborNode parent = nullptr;
  std::vector<PArborNode> children;
  std::vector<PArborNode> radios;
  // The node whose changes OnChecking turns down; while it is null, none is refused.
  PArborNode refuse = nullptr;
  // Extra step for a test, run inside OnChecking after the log entry. It may stay empty.
  std::function<void(PArborNode)> onChecking;
  std::vector<std::string> log;
};

TEST(ArborCheck, TriStateParentChecksItsChildren) {
  CheckTree tree;
  tree.SetCheckState(tree.parent, C::csCheckedNormal);
  EXPECT_EQ(tree.parent->CheckState, C::csCheckedNormal);
  EXPECT_EQ(tree.ChildStates(), (std::vector<C>(3, C::csCheckedNormal)));
  // The parent's two events enclose those of its children: it is asked first and reported last,
  // when each child is already done.
  EXPECT_EQ(tree.log,
            (std::vector<std::string>{"checking P", "checking c0", "checked c0", "checking c1",
                                      "checked c1", "checking c2", "checked c2", "checked P"}));
  // The propagation state must not outlast the call.
  EXPECT_FALSE(tree.InState(TArborTreeState::tsCheckPropagation));
}

TEST(ArborCheck, OneRefusalLeavesTheParentMixed) {
  CheckTree tree;
  // With c1 refusing, two of three children end up checked, so the parent becomes mixed although
  // the call asked for checked.
  tree.refuse = tree.children[1];
  tree.SetCheckState(tree.parent, C::csCheckedNormal);
  EXPECT_EQ(tree.ChildStates(),
            (std::vector<C>{C::csCheckedNormal, C::csUncheckedNormal, C::csCheckedNormal}));
  EXPECT_EQ(tree.parent->CheckState, C::csMixedNormal);
}

TEST(ArborCheck, ChildrenDecideTheParent) {
  CheckTree tree;
  tree.SetCheckState(tree.children[0], C::csCheckedNormal);
  EXPECT_EQ(tree.parent->CheckState, C::csMixedNormal);
  tree.SetCheckState(tree.children[1], C::csCheckedNormal);
  EXPECT_EQ(tree.parent->CheckState, C::csMixedNormal);
  // Drops the events of the first two changes, so the log below holds those of the third alone.
  tree.log.clear();
  tree.SetCheckState(tree.children[2], C::csCheckedNormal);
  EXPECT_EQ(tree.parent->CheckState, C::csCheckedNormal) << "the last child checks the parent";
  // The parent changes between the child's two events, so a handler for "checked c2" already sees
  // the parent in its final state.
  EXPECT_EQ(tree.log,
            (std::vector<std::string>{"checking c2", "checking P", "checked P", "checked c2"}));
  tree.SetCheckState(tree.children[1], C::csUncheckedNormal);
  EXPECT_EQ(tree.parent->CheckState, C::csMixedNormal);
  // The count of checked children goes from two to one and then to none, and the parent leaves the
  // mixed state only at none.
  tree.SetCheckState(tree.children[0], C::csUncheckedNormal);
  tree.SetCheckState(tree.children[2], C::csUncheckedNormal);
  EXPECT_EQ(tree.parent->CheckState, C::csUncheckedNormal);
}

TEST(ArborCheck, RadioSiblingsAreUncheckedSilently) {
  CheckTree tree;
  tree.SetCheckState(tree.radios[0], C::csCheckedNormal);
  tree.log.clear();
  tree.SetCheckState(tree.radios[2], C::csCheckedNormal);
  EXPECT_EQ(tree.radios[0]->CheckState, C::csUncheckedNormal);
  EXPECT_EQ(tree.radios[2]->CheckState, C::csCheckedNormal);
  // No entry for r0, although it has just lost its check: the handlers hear of the button that was
  // set, not of the one cleared by it.
  EXPECT_EQ(tree.log, (std::vector<std::string>{"checking r2", "checked r2"}));
  EXPECT_EQ(tree.parent->CheckState, C::csUncheckedNormal) << "the tri-state box is no radio";
}

TEST(ArborCheck, ReadOnlyAndNestedChangesAreRefused) {
  CheckTree tree;
  auto& o = tree.TreeOptions();
  o.SetMiscOptions(o.MiscOptions() + TArborMiscOption::toReadOnly);
  tree.SetCheckState(tree.children[0], C::csCheckedNormal);
  EXPECT_EQ(tree.children[0]->CheckState, C::csUncheckedNormal);
  // Read-only stops the change before OnChecking is called, not merely before the state is stored.
  EXPECT_TRUE(tree.log.empty());
  o.SetMiscOptions(o.MiscOptions() - TArborMiscOption::toReadOnly);

  // A child's handler tries to change the parent whose change is running.
  bool nested = true;
  tree.onChecking = [&](PArborNode node) {
    if (node == tree.children[0]) nested = tree.ChangeCheckState(tree.parent, C::csUncheckedNormal);
  };
  tree.SetCheckState(tree.parent, C::csCheckedNormal);
  EXPECT_FALSE(nested);
  EXPECT_EQ(tree.parent->CheckState, C::csCheckedNormal);
  // Set directly on the node after c1 was checked. Unchecking the parent then clears c0 and c2 but
  // not c1, and one checked child out of three makes the parent mixed.
  tree.children[1]->States.insert(TArborNodeState::vsDisabled);
  tree.SetCheckState(tree.parent, C::csUncheckedNormal);
  EXPECT_EQ(tree.children[1]->CheckState, C::csCheckedNormal) << "a disabled child keeps its state";
  EXPECT_EQ(tree.parent->CheckState, C::csMixedNormal);
}

TEST(ArborCheck, ClickOnTheBox) {
  InteractionTree tree(4, false);
  auto& o = tree.TreeOptions();
  o.SetMiscOptions(o.MiscOptions() + TArborMiscOption::toCheckSupport);
  const C states[] = {C::csUncheckedNormal, C::csCheckedNormal, C::csMixedNormal,
                      C::csUncheckedNormal};
  for (int i = 0; i < 4; ++i) {
    // Row 2 starts out mixed, so it gets the tri-state type; the others are plain check boxes.
    // Types and states are written straight to the nodes, before the counting handler is in place.
    tree.Row(i)->CheckType = i == 2 ? TCheckType::ctTriStateCheckBox : TCheckType::ctCheckBox;
    tree.Row(i)->CheckState = states[i];
  }
  int checked = 0;
  tree.OnChecked = [&](TBaseArborTree*, PArborNode) { ++checked; };
  tree.Show(300, 150);
  THitInfo hit;
  const QPoint box = tree.RowPoint(0, 10);
  tree.GetHitTestInfoAt(box.x(), box.y(), true, hit);
  // The presses below rely on x = 10 lying on the check box, so the test stops here if it does
  // not.
  ASSERT_TRUE(hit.HitPositions.contains(THitPosition::hiOnItemCheckbox));
  tree.Press(tree.RowPoint(3, 10));
  // The press merely shows the pressed look; the new state and the single OnChecked call come with
  // the release. The picture is taken in between to catch that look.
  EXPECT_EQ(tree.Row(3)->CheckState, C::csUncheckedPressed);
  test::SaveTestPicture(tree.Shot(), "arbor_check_boxes");
  tree.Release(tree.RowPoint(3, 10));
  EXPECT_EQ(tree.Row(3)->CheckState, C::csCheckedNormal);
  EXPECT_EQ(checked, 1);
  // A release away from the box takes the press back.
  tree.Press(box);
  // The release lands on row 1 at x = 200, off the box that was pressed. Row 0 returns to its
  // unpressed state and the counter stays at 1.
  tree.Release(tree.RowPoint(1, 200));
  EXPECT_EQ(tree.Row(0)->CheckState, C::csUncheckedNormal);
  EXPECT_EQ(checked, 1);
  tree.Click(tree.RowPoint(2, 10));
  EXPECT_EQ(tree.Row(2)->CheckState, C::csUncheckedNormal) << "mixed goes to unchecked";
}

}  // namespace
}  // namespace orvelle
