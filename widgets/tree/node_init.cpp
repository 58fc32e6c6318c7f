// Lazy initialisation of nodes and their children.

#include "widgets/tree/base_tree.h"

namespace orvelle {

// Fills in nodes on demand: state marks and children are set through handler calls when something
// first asks for them. The Ensure methods test the marks and call InitNode or InitChildren where
// work is still open, while the Reinit methods run them again for nodes already done. InitNode
// turns the handler's flags into marks, totals and selection; InitChildren creates the children.
// InitNode has to come first, because it may set the vsHasChildren mark that InitChildren tests.
void TBaseArborTree::InitNode(PArborNode node) {
  TArborNodeInitStates initStates;
  if (node->States.contains(TArborNodeState::vsInitialized)) {
    initStates.insert(TArborNodeInitState::ivsReInit);
  }
  // Marked first, so that a handler walking the tree does not initialise it again.
  node->States.insert(TArborNodeState::vsInitialized);
  PArborNode parent = node->Parent == root_ ? nullptr : node->Parent;
  DoInitNode(parent, node, initStates);
  // The flags only add marks: a re-initialisation that leaves one out does not take the mark away.
  if (initStates.contains(TArborNodeInitState::ivsDisabled)) {
    node->States.insert(TArborNodeState::vsDisabled);
  }
  if (initStates.contains(TArborNodeInitState::ivsHasChildren)) {
    node->States.insert(TArborNodeState::vsHasChildren);
  }
  if (initStates.contains(TArborNodeInitState::ivsSelected)) {
    PArborNode single = node;
    InternalAddToSelection(&single, 1, false);
  }
  if (initStates.contains(TArborNodeInitState::ivsMultiline)) {
    node->States.insert(TArborNodeState::vsMultiline);
  }
  // A node filtered again on re-initialisation is already accounted for.
  if (initStates.contains(TArborNodeInitState::ivsFiltered) &&
      !node->States.contains(TArborNodeState::vsFiltered)) {
    node->States.insert(TArborNodeState::vsFiltered);
    if (!options_->PaintOptions().contains(TArborPaintOption::toShowFilteredNodes)) {
      StopCacheValidation();
      // Takes out this row's own height only; its children keep their share in the totals.
      ChangeTotalHeight(node, -static_cast<int64_t>(node->NodeHeight), true);
      if (IsFullyVisible(node)) ChangeVisibleCount(-1);
      InvalidatePositionCache();
      UpdateScrollBars(true);
      // The parent's button shows whether any child is left to show.
      if (node->Parent != root_) {
        if (updateCount_ == 0) {
          UpdateAllChildrenHidden(node->Parent);
        } else {
          DoStateChange(TArborTreeState::tsUpdateHiddenChildrenNeeded);
        }
      }
    }
  }
  // Opening goes through ToggleNode, so its handlers and totals take part. A node already open is
  // not closed when the flag is missing; its children are asked for again instead.
  if (node->States.contains(TArborNodeState::vsExpanded) !=
      initStates.contains(TArborNodeInitState::ivsExpanded)) {
    if (initStates.contains(TArborNodeInitState::ivsExpanded)) {
      ToggleNode(node);
    } else if (node->States.contains(TArborNodeState::vsHasChildren)) {
      InitChildren(node);
    }
  }
}

// Does nothing for null and the root, so the walks can pass a pointer unchecked. It is const for
// const callers, hence the cast.
void TBaseArborTree::EnsureInitialized(PArborNode node) const {
  if (node != nullptr && node != root_ && !node->States.contains(TArborNodeState::vsInitialized)) {
    const_cast<TBaseArborTree*>(this)->InitNode(node);
  }
}

// The handler is offered the present count and may change it. A count of 0 also erases
// vsHasChildren, so EnsureChildrenCreated does not ask again.
void TBaseArborTree::InitChildren(PArborNode node) {
  if (node == nullptr || node == root_ || !node->States.contains(TArborNodeState::vsHasChildren)) {
    return;
  }
  uint32_t count = node->ChildCount;
  if (DoInitChildren(node, count)) {
    SetChildCount(node, count);
    if (count == 0) node->States.erase(TArborNodeState::vsHasChildren);
  }
}

void TBaseArborTree::EnsureChildrenCreated(PArborNode node) {
  if (node != nullptr && node->States.contains(TArborNodeState::vsHasChildren) &&
      node->ChildCount == 0) {
    InitChildren(node);
  }
}

void TBaseArborTree::ReinitNode(PArborNode node, bool recursive) {
  if (node != nullptr && node != root_) {
    node->States.erase(TArborNodeState::vsChecking);
    node->States.erase(TArborNodeState::vsDeleting);
    // Lets the next height query measure the row again. vsInitialized stays set, so InitNode
    // passes ivsReInit.
    node->States.erase(TArborNodeState::vsHeightMeasured);
    InitNode(node);
  }
  if (recursive) ReinitChildren(node, true);
}

void TBaseArborTree::ReinitChildren(PArborNode node, bool recursive) {
  if (node == nullptr) node = root_;
  InitChildren(node);
  for (PArborNode child = node->FirstChild; child != nullptr;) {
    // Read before the handlers run, so the loop does not touch child again after ReinitNode.
    PArborNode next = child->NextSibling;
    ReinitNode(child, recursive);
    child = next;
  }
}

void TBaseArborTree::EnsureNodeInitialized(PArborNode node, bool recursive) {
  if (node == nullptr) node = root_;
  if (node != root_ && !node->States.contains(TArborNodeState::vsInitialized)) InitNode(node);
  if (!recursive) return;
  EnsureChildrenCreated(node);
  for (PArborNode child = node->FirstChild; child != nullptr; child = child->NextSibling) {
    EnsureNodeInitialized(child, true);
  }
}

// Leaves node itself uninitialised; without recursive the work stops at its direct children.
void TBaseArborTree::EnsureChildrenInitialized(PArborNode node, bool recursive) {
  if (node == nullptr) node = root_;
  if (node == root_) {
    // The root's children exist already.
  } else {
    EnsureChildrenCreated(node);
  }
  for (PArborNode child = node->FirstChild; child != nullptr; child = child->NextSibling) {
    EnsureNodeInitialized(child, recursive);
  }
}

void TBaseArborTree::ResetNode(PArborNode node) {
  if (node == nullptr || node == root_) {
    Clear();
    return;
  }
  // Called while the children still exist. With vsInitialized erased below, the next access counts
  // as a first initialisation, without ivsReInit.
  DoReset(node);
  DeleteChildren(node, false);
  node->States.erase(TArborNodeState::vsInitialized);
  node->States.erase(TArborNodeState::vsChecking);
  node->States.erase(TArborNodeState::vsDeleting);
  if (node->States.contains(TArborNodeState::vsExpanded)) {
    // Collapsed now: the row's height chain no longer holds children.
    node->States.erase(TArborNodeState::vsExpanded);
  }
  node->States.erase(TArborNodeState::vsHasChildren);
  node->States.erase(TArborNodeState::vsHeightMeasured);
  InvalidateNode(node);
}

}  // namespace orvelle
