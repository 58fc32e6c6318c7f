// Check boxes and radio buttons of nodes: the change of a state, tri-state
// propagation down to the children and up to the parent, exclusive radio
// buttons, and the press that a click or the Space key starts.

#include "widgets/tree/base_tree.h"

namespace orvelle {

using C = TCheckState;
using S = TArborNodeState;
using T = TArborTreeState;

TCheckState PressedCheckState(TCheckState state) {
  switch (state) {
    case C::csUncheckedNormal:
    case C::csUncheckedPressed:
      return C::csUncheckedPressed;
    case C::csCheckedNormal:
    case C::csCheckedPressed:
      return C::csCheckedPressed;
    case C::csMixedNormal:
    case C::csMixedPressed:
      return C::csMixedPressed;
  }
  return state;
}

TCheckState UnpressedCheckState(TCheckState state) {
  switch (state) {
    case C::csUncheckedPressed:
      return C::csUncheckedNormal;
    case C::csCheckedPressed:
      return C::csCheckedNormal;
    case C::csMixedPressed:
      return C::csMixedNormal;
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
      node->States.contains(S::vsDisabled)) {
    return;
  }
  if (DoChecking(node, value)) DoCheckClick(node, value);
}

void TBaseArborTree::DoCheckClick(PArborNode node, TCheckState newCheckState) {
  if (ChangeCheckState(node, newCheckState)) DoChecked(node);
}

bool TBaseArborTree::ChangeCheckState(PArborNode node, TCheckState value) {
  if (node == nullptr || node == root_ || node->States.contains(S::vsChecking)) return false;
  node->States.insert(S::vsChecking);
  struct Finish {
    TBaseArborTree* tree;
    PArborNode node;
    ~Finish() {
      node->States.erase(S::vsChecking);
      if (--tree->checkPropagationDepth_ == 0) tree->LeaveState(T::tsCheckPropagation);
    }
  };
  if (!node->States.contains(S::vsInitialized)) {
    InitNode(node);
  } else if (node->CheckState == value) {
    node->States.erase(S::vsChecking);
    return false;
  }
  if (checkPropagationDepth_++ == 0) DoStateChange(T::tsCheckPropagation);
  Finish finish{this, node};

  const bool tracking = options_->AutoOptions().contains(TArborAutoOption::toAutoTristateTracking);
  if (node->CheckType == TCheckType::ctTriStateCheckBox && tracking &&
      (value == C::csUncheckedNormal || value == C::csCheckedNormal) && node->ChildCount > 0) {
    EnsureChildrenInitialized(node);
    for (PArborNode child = node->FirstChild; child != nullptr; child = child->NextSibling) {
      if (IsBox(child->CheckType)) SetCheckState(child, value);
    }
    int unchecked = 0;
    int checked = 0;
    int mixed = 0;
    for (PArborNode child = node->FirstChild; child != nullptr; child = child->NextSibling) {
      if (!IsBox(child->CheckType)) continue;
      switch (child->CheckState) {
        case C::csUncheckedNormal:
          ++unchecked;
          break;
        case C::csCheckedNormal:
          ++checked;
          break;
        case C::csMixedNormal:
          ++mixed;
          break;
        default:
          break;
      }
    }
    if (mixed > 0 || (checked > 0 && unchecked > 0)) {
      value = C::csMixedNormal;
    } else if (checked > 0 && unchecked == 0) {
      value = C::csCheckedNormal;
    }
  } else if (node->CheckType == TCheckType::ctRadioButton && value == C::csCheckedNormal) {
    // The siblings are unchecked directly, without events.
    for (PArborNode run = node->Parent->FirstChild; run != nullptr; run = run->NextSibling) {
      if (run->CheckType == TCheckType::ctRadioButton) run->CheckState = C::csUncheckedNormal;
    }
    Invalidate();
  }
  node->CheckState = value;

  bool result = true;
  PArborNode parent = node->Parent;
  if (parent != root_) {
    EnsureInitialized(parent);
    if (tracking && !parent->States.contains(S::vsChecking) &&
        !parent->States.contains(S::vsDisabled) && IsBox(node->CheckType) &&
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
    const TCheckState state = run == node ? newCheckState : run->CheckState;
    ++count;
    if (state == C::csCheckedNormal || state == C::csCheckedPressed) ++checked;
    if (state == C::csMixedNormal) mixed = true;
  }
  TCheckState parentState = C::csCheckedNormal;
  if (checked == 0 && !mixed) {
    parentState = C::csUncheckedNormal;
  } else if (checked < count) {
    parentState = C::csMixedNormal;
  }
  if (!DoChecking(parent, parentState)) return false;
  DoCheckClick(parent, parentState);
  return true;
}

bool TBaseArborTree::StartCheckPress(PArborNode node, TArborTreeState pendingState) {
  if (InState(T::tsKeyCheckPending) || InState(T::tsMouseCheckPending) ||
      node->States.contains(S::vsDisabled)) {
    return false;
  }
  TCheckState next = NextCheckState(node->CheckType, node->CheckState);
  if (!DoChecking(node, next)) return false;
  DoStateChange(pendingState);
  checkNode_ = node;
  pendingCheckState_ = next;
  node->CheckState = PressedCheckState(node->CheckState);
  InvalidateNode(node);
  return true;
}

void TBaseArborTree::FinishCheckPress(bool complete) {
  DoStateChange({}, TArborTreeStates{T::tsKeyCheckPending, T::tsMouseCheckPending});
  PArborNode node = checkNode_;
  checkNode_ = nullptr;
  if (node == nullptr) return;
  if (complete) DoCheckClick(node, pendingCheckState_);
  // A refused change must not leave the box looking pressed.
  node->CheckState = UnpressedCheckState(node->CheckState);
  InvalidateNode(node);
}

}  // namespace orvelle
