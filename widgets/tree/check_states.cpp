// Check boxes and radio buttons of nodes: the change of a state, tri-state
// propagation down to the children and up to the parent, exclusive radio
// buttons, and the press that a click or the Space key starts.

#include "widgets/tree/base_tree.h"

namespace orvelle {

TCheckState PressedCheckState(TCheckState state) {
  using enum TCheckState;
  // The check value stays the same and just the look changes; a state that is already pressed
  // comes back as it is.
  switch (state) {
    case csUncheckedNormal:
    case csUncheckedPressed:
      return csUncheckedPressed;
    case csCheckedNormal:
    case csCheckedPressed:
      return csCheckedPressed;
    case csMixedNormal:
    case csMixedPressed:
      return csMixedPressed;
  }
  return state;
}

TCheckState UnpressedCheckState(TCheckState state) {
  using enum TCheckState;
  switch (state) {
    case csUncheckedPressed:
      return csUncheckedNormal;
    case csCheckedPressed:
      return csCheckedNormal;
    case csMixedPressed:
      return csMixedNormal;
    default:
      return state;
  }
}

namespace {

bool IsBox(TCheckType type) {
  return type == TCheckType::ctTriStateCheckBox || type == TCheckType::ctCheckBox;
}

}  // namespace

void TBaseArborTree::SetCheckState(PArborNode node, TCheckState value) {
  if (node == nullptr || node == root_ || node->CheckState == value ||
      node->States.contains(TArborNodeState::vsDisabled)) {
    return;
  }
  // DoChecking can refuse the change. DoCheckClick does not ask again, so its callers must have
  // asked before.
  if (DoChecking(node, value)) DoCheckClick(node, value);
}

void TBaseArborTree::DoCheckClick(PArborNode node, TCheckState newCheckState) {
  if (ChangeCheckState(node, newCheckState)) DoChecked(node);
}

bool TBaseArborTree::ChangeCheckState(PArborNode node, TCheckState value) {
  using enum TCheckState;
  // vsChecking marks a node whose change is under way. It stops a change that travels down to the
  // children or up to the parent from entering the same node again.
  if (node == nullptr || node == root_ || node->States.contains(TArborNodeState::vsChecking)) {
    return false;
  }
  node->States.insert(TArborNodeState::vsChecking);
  struct Finish {
    TBaseArborTree* tree;
    PArborNode node;
    ~Finish() {
      node->States.erase(TArborNodeState::vsChecking);
      if (--tree->checkPropagationDepth_ == 0) {
        tree->LeaveState(TArborTreeState::tsCheckPropagation);
      }
    }
  };
  if (!node->States.contains(TArborNodeState::vsInitialized)) {
    InitNode(node);
  } else if (node->CheckState == value) {
    // Finish does not exist yet at this point, so the mark is removed by hand and the depth
    // counter is still untouched.
    node->States.erase(TArborNodeState::vsChecking);
    return false;
  }
  // Changes nest through children and parents. The outermost call enters tsCheckPropagation, and
  // Finish leaves it when the depth is back at 0, whichever way the function ends.
  if (checkPropagationDepth_++ == 0) DoStateChange(TArborTreeState::tsCheckPropagation);
  Finish finish{this, node};

  const bool tracking = options_->AutoOptions().contains(TArborAutoOption::toAutoTristateTracking);
  if (node->CheckType == TCheckType::ctTriStateCheckBox && tracking &&
      (value == csUncheckedNormal || value == csCheckedNormal) && node->ChildCount > 0) {
    EnsureChildrenInitialized(node);
    for (PArborNode child = node->FirstChild; child != nullptr; child = child->NextSibling) {
      if (IsBox(child->CheckType)) SetCheckState(child, value);
    }
    // Children that are disabled or refuse keep their state, so the result is counted instead of
    // assumed. Checking a node with three boxes, one of them disabled and unchecked, gives 2
    // checked and 1 unchecked, so the node becomes mixed.
    int unchecked = 0;
    int checked = 0;
    int mixed = 0;
    for (PArborNode child = node->FirstChild; child != nullptr; child = child->NextSibling) {
      if (!IsBox(child->CheckType)) continue;
      switch (child->CheckState) {
        case csUncheckedNormal:
          ++unchecked;
          break;
        case csCheckedNormal:
          ++checked;
          break;
        case csMixedNormal:
          ++mixed;
          break;
        default:
          break;
      }
    }
    if (mixed > 0 || (checked > 0 && unchecked > 0)) {
      value = csMixedNormal;
    } else if (checked > 0 && unchecked == 0) {
      value = csCheckedNormal;
    }
  } else if (node->CheckType == TCheckType::ctRadioButton && value == csCheckedNormal) {
    // The siblings are unchecked directly, without events.
    for (PArborNode run = node->Parent->FirstChild; run != nullptr; run = run->NextSibling) {
      // This clears the node's own button as well, so its new state has to be stored after the
      // loop.
      if (run->CheckType == TCheckType::ctRadioButton) run->CheckState = csUncheckedNormal;
    }
    Invalidate();
  }
  node->CheckState = value;

  bool result = true;
  PArborNode parent = node->Parent;
  if (parent != root_) {
    EnsureInitialized(parent);
    // A parent marked vsChecking is the one that started this change and counts its children
    // itself, so it is not updated from here.
    if (tracking && !parent->States.contains(TArborNodeState::vsChecking) &&
        !parent->States.contains(TArborNodeState::vsDisabled) && IsBox(node->CheckType) &&
        parent->CheckType == TCheckType::ctTriStateCheckBox) {
      result = CheckParentCheckState(node, value);
    }
  }
  InvalidateNode(node);
  return result;
}

bool TBaseArborTree::CheckParentCheckState(PArborNode node, TCheckState newCheckState) {
  PArborNode parent = node->Parent;
  int count = 0;
  int checked = 0;
  bool mixed = false;
  for (PArborNode run = parent->FirstChild; run != nullptr; run = run->NextSibling) {
    if (!IsBox(run->CheckType)) continue;
    // The node counts with its new state, the siblings with their stored one. Two checked out of
    // three boxes make the parent mixed, all three make it checked, and none checked or mixed
    // makes it unchecked.
    const TCheckState state = run == node ? newCheckState : run->CheckState;
    ++count;
    if (state == TCheckState::csCheckedNormal || state == TCheckState::csCheckedPressed) ++checked;
    if (state == TCheckState::csMixedNormal) mixed = true;
  }
  TCheckState parentState = TCheckState::csCheckedNormal;
  if (checked == 0 && !mixed) {
    parentState = TCheckState::csUncheckedNormal;
  } else if (checked < count) {
    parentState = TCheckState::csMixedNormal;
  }
  if (!DoChecking(parent, parentState)) return false;
  // This runs ChangeCheckState on the parent, which looks at its own parent in turn, so the change
  // climbs level by level.
  DoCheckClick(parent, parentState);
  return true;
}

bool TBaseArborTree::StartCheckPress(PArborNode node, TArborTreeState pendingState) {
  // One press can be pending at a time, since checkNode_ and pendingCheckState_ hold a single node
  // and its target state.
  if (InState(TArborTreeState::tsKeyCheckPending) ||
      InState(TArborTreeState::tsMouseCheckPending) ||
      node->States.contains(TArborNodeState::vsDisabled)) {
    return false;
  }
  TCheckState next = NextCheckState(node->CheckType, node->CheckState);
  // Permission is asked when the press starts, so a refused box does not even look pressed, and
  // FinishCheckPress can apply the change without asking.
  if (!DoChecking(node, next)) return false;
  DoStateChange(pendingState);
  checkNode_ = node;
  pendingCheckState_ = next;
  node->CheckState = PressedCheckState(node->CheckState);
  InvalidateNode(node);
  return true;
}

void TBaseArborTree::FinishCheckPress(bool complete) {
  DoStateChange({}, TArborTreeStates{TArborTreeState::tsKeyCheckPending,
                                     TArborTreeState::tsMouseCheckPending});
  PArborNode node = checkNode_;
  // Cleared before the change is applied, so handlers that run during it find no pending node.
  checkNode_ = nullptr;
  if (node == nullptr) return;
  // An abandoned press skips this, and the lines below turn the pressed look back into the old
  // state: csUncheckedPressed becomes csUncheckedNormal.
  if (complete) DoCheckClick(node, pendingCheckState_);
  // A refused change must not leave the box looking pressed.
  node->CheckState = UnpressedCheckState(node->CheckState);
  InvalidateNode(node);
}

}  // namespace orvelle
