// Adding, deleting, clearing and moving nodes.

#include <cstring>

#include "widgets/tree/base_tree.h"

namespace orvelle {

// Appends one node under parent and returns it, or null in read-only mode; a null parent means the
// root. SetChildCount does the creating, so the new node is picked up afterwards as parent's
// LastChild. Inside an outer update the sorting, repainting and scroll bar work is skipped.
PArborNode TBaseArborTree::AddChild(PArborNode parent, void* userData) {
  if (options_->MiscOptions().contains(TArborMiscOption::toReadOnly)) return nullptr;
  if (parent == nullptr) parent = root_;
  EnsureInitialized(parent);
  // The catch must lower the counter again: left above zero, it would hold back later refreshes.
  ++updateCount_;
  try {
    SetChildCount(parent, parent->ChildCount + 1);
    parent->States.erase(TArborNodeState::vsAllChildrenHidden);
  } catch (...) {
    --updateCount_;
    throw;
  }
  --updateCount_;
  FinishInternalUpdate();
  PArborNode result = parent->LastChild;
  if (userData != nullptr) {
    if (nodeDataSize_ < static_cast<int>(sizeof(void*))) {
      throw EArborTreeError(
          "Cannot set initial user data because there is not enough user data space allocated.");
    }
    // Copies the pointer value itself, not what it points to, into the node's data area; with
    // 8-byte pointers nodeDataSize_ must be at least 8.
    std::memcpy(reinterpret_cast<char*>(result) + UserDataOffset(), &userData, sizeof(userData));
    result->States.insert(TArborNodeState::vsOnFreeNodeCallRequired);
  }
  InvalidatePositionCache();
  if (updateCount_ == 0) {
    ValidatePositionCache();
    if (InState(TArborTreeState::tsStructureChangePending)) {
      DoStructureChange(parent == root_ ? nullptr : parent, TChangeReason::crChildAdded);
    }
    if (AutoSortWanted()) {
      Sort(parent, header_->SortColumn(), header_->SortDirection(), true);
    }
    InvalidateToBottom(parent);
    if (HandleAllocated()) UpdateScrollBars(true);
  }
  return result;
}

// Deletes node with its subtree; null and the root are ignored. When DeleteChildren is the caller,
// parent carries vsClearing, and notification, cache and scroll bar work are left to it, to be
// done once for the whole batch.
void TBaseArborTree::DeleteNode(PArborNode node, bool reindex) {
  if (node == nullptr || node == root_) return;
  if (options_->MiscOptions().contains(TArborMiscOption::toReadOnly)) return;
  PArborNode parent = node->Parent;
  const bool parentClearing = parent->States.contains(TArborNodeState::vsClearing);
  if (!parentClearing) {
    StructureChange(parent == root_ ? nullptr : parent, TChangeReason::crChildDeleted);
  }
  const int oldX = offsetX_;
  const int oldY = offsetY_;
  if (node->States.contains(TArborNodeState::vsSelected)) {
    if (updateCount_ > 0) {
      InternalRemoveFromSelection(node);
    } else {
      // tsSynchMode is left again only if this call entered it, so a caller already in that mode
      // keeps it.
      const bool wasSynch = InState(TArborTreeState::tsSynchMode);
      DoStateChange(TArborTreeState::tsSynchMode);
      try {
        RemoveFromSelection(node);
      } catch (...) {
        if (!wasSynch) LeaveState(TArborTreeState::tsSynchMode);
        throw;
      }
      if (!wasSynch) LeaveState(TArborTreeState::tsSynchMode);
    }
  }
  InvalidateToBottom(parent);
  CancelHint();
  if (!parentClearing) StopCacheValidation();
  // The subtree goes first, while node is still linked. DeleteChildren calls back into DeleteNode
  // for each child, so the pair recurses down to the leaves.
  DeleteChildren(node, false);
  InternalDisconnectNode(node, false, reindex);
  DoFreeNode(node);
  if (parentClearing) return;
  if (parent != root_) UpdateAllChildrenHidden(parent);
  InvalidatePositionCache();
  if (updateCount_ == 0) {
    ValidatePositionCache();
    UpdateScrollBars(true);
    // The earlier InvalidateToBottom covers only the area from parent down; a changed scroll
    // offset shifts everything, so the whole view is repainted.
    if (oldX != offsetX_ || oldY != offsetY_) Invalidate();
  }
}

// Deletes all children of node but keeps node itself; null means the root. The raised updateCount_
// makes the nested DeleteNode calls skip their own refresh, which then happens once at the end.
void TBaseArborTree::DeleteChildren(PArborNode node, bool resetHasChildren) {
  if (node == nullptr) node = root_;
  if (node->ChildCount == 0 || options_->MiscOptions().contains(TArborMiscOption::toReadOnly)) {
    if (resetHasChildren) node->States.erase(TArborNodeState::vsHasChildren);
    return;
  }
  const int oldX = offsetX_;
  const int oldY = offsetY_;
  ++updateCount_;
  try {
    StopCacheValidation();
    // Must be worked out before the loop, as vsExpanded is erased later. Children take up visible
    // rows only under the root or under an expanded, fully visible node.
    const bool shown = node == root_ ||
                       (IsFullyVisible(node) && node->States.contains(TArborNodeState::vsExpanded));
    node->States.insert(TArborNodeState::vsClearing);
    PArborNode child = node->LastChild;
    // Runs from last to first and saves the previous sibling beforehand, because DeleteNode frees
    // child. Clearing previous->NextSibling keeps the shortened list properly ended at each step.
    while (child != nullptr) {
      PArborNode previous = child->PrevSibling;
      if (shown && IsVisibleAndUnfiltered(child)) ChangeVisibleCount(-1);
      child->States.insert(TArborNodeState::vsDeleting);
      if (previous != nullptr) previous->NextSibling = nullptr;
      DeleteNode(child, true);
      child = previous;
    }
    node->States.erase(TArborNodeState::vsClearing);
    if (resetHasChildren) node->States.erase(TArborNodeState::vsHasChildren);
    if (node != root_) node->States.erase(TArborNodeState::vsExpanded);
    node->ChildCount = 0;
    // With no children left, the totals cover node alone: an unfiltered node of NodeHeight 20 ends
    // with TotalHeight 20 and TotalCount 1, a filtered one with 0 and 1. A node that is itself
    // being deleted gets plain assignments instead of the Change calls.
    if (node == root_) {
      node->TotalHeight = defaultNodeHeight_;
      node->TotalCount = 1;
    } else if (node->States.contains(TArborNodeState::vsDeleting)) {
      node->TotalHeight = node->NodeHeight;
      node->TotalCount = 1;
    } else {
      ChangeTotalHeight(node, IsFilteredOut(node) ? 0 : node->NodeHeight, false);
      ChangeTotalCount(node, 1, false);
    }
    node->FirstChild = nullptr;
    node->LastChild = nullptr;
  } catch (...) {
    --updateCount_;
    throw;
  }
  --updateCount_;
  FinishInternalUpdate();
  InvalidatePositionCache();
  if (updateCount_ == 0) {
    PackArray();
    ValidatePositionCache();
    UpdateScrollBars(true);
    if (oldX == offsetX_ && oldY == offsetY_) {
      InvalidateToBottom(node);
    } else {
      Invalidate();
    }
  }
  StructureChange(node, TChangeReason::crChildDeleted);
}

void TBaseArborTree::DeleteSelectedNodes() {
  if (selectionCount_ <= 0 || options_->MiscOptions().contains(TArborMiscOption::toReadOnly)) {
    return;
  }
  BeginUpdate();
  try {
    const std::vector<PArborNode> nodes = GetSortedSelection(true);
    // Reindexing is put off until the last deletion in a run of nodes sharing a parent. For A1,
    // A2, B1 under parents A and B, B1 is deleted with true, A2 with false and A1 with true. The
    // first node is handled after the loop, having no predecessor to compare with.
    for (size_t i = nodes.size(); i-- > 1;) {
      DeleteNode(nodes[i], nodes[i]->Parent != nodes[i - 1]->Parent);
    }
    if (!nodes.empty()) DeleteNode(nodes[0], true);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Empties the tree and scrolls back to the origin. Read-only mode blocks this unless the tree is
// being destroyed.
void TBaseArborTree::Clear() {
  if (options_->MiscOptions().contains(TArborMiscOption::toReadOnly) && !destroying_) return;
  BeginUpdate();
  try {
    StopCacheValidation();
    ClearSelection();
    // These members point at nodes about to be freed, so they are reset before DeleteChildren
    // runs.
    focusedNode_ = nullptr;
    hotNode_ = nullptr;
    dropTargetNode_ = nullptr;
    lastChangedNode_ = nullptr;
    rangeAnchor_ = nullptr;
    checkNode_ = nullptr;
    lastDropMode_ = TDropMode::dmNowhere;
    lastSearchNode_ = nullptr;
    lastHintNode_ = nullptr;
    heightTrackNode_ = nullptr;
    savedDropTarget_ = nullptr;
    dragSelection_.clear();
    DeleteChildren(root_, true);
    offsetX_ = 0;
    offsetY_ = 0;
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Moves source, or only its children when childrenOnly is set, to a place relative to target.
// DoNodeMoving can veto the move; DoNodeMoved follows for each node moved.
void TBaseArborTree::MoveTo(PArborNode source, PArborNode target, TArborNodeAttachMode mode,
                            bool childrenOnly) {
  if (mode == TArborNodeAttachMode::amNoWhere || source == nullptr || source == root_ ||
      options_->MiscOptions().contains(TArborMiscOption::toReadOnly)) {
    return;
  }
  // A node cannot move relative to itself, but its children can be placed before or after it,
  // becoming its siblings.
  if (target == source && !(childrenOnly && (mode == TArborNodeAttachMode::amInsertBefore ||
                                             mode == TArborNodeAttachMode::amInsertAfter))) {
    return;
  }
  TBaseArborTree* targetTree = this;
  if (target == nullptr) {
    target = root_;
    mode = TArborNodeAttachMode::amAddChildFirst;
  } else {
    targetTree = TreeFromNode(target);
  }
  // The root has no siblings, so before and after turn into first and last child.
  if (target == targetTree->root_) {
    if (mode == TArborNodeAttachMode::amInsertBefore) mode = TArborNodeAttachMode::amAddChildFirst;
    if (mode == TArborNodeAttachMode::amInsertAfter) mode = TArborNodeAttachMode::amAddChildLast;
  }
  if (target != targetTree->root_) {
    targetTree->EnsureInitialized(target);
    targetTree->EnsureChildrenCreated(target);
  }
  if (targetTree != this) throw EArborTreeError("Cross-tree moves are not supported");
  const bool allowed = DoNodeMoving(source, target == root_ ? nullptr : target);
  if (allowed) {
    // Attaching a node below its own descendant would cut the branch off in a cycle. The check
    // precedes any relinking, so the throw leaves the links as they were.
    if (target != source && HasAncestor(target, source)) {
      throw EArborTreeError("Target node cannot be a child node of the node to be moved.");
    }
    // Links are rewritten below; no cache build may walk them meanwhile.
    StopCacheValidation();
    if (!childrenOnly) {
      InternalDisconnectNode(source, true, true);
      InternalConnectNode(source, target, this, mode);
      DoNodeMoved(source);
    } else if (mode == TArborNodeAttachMode::amAddChildFirst) {
      // Each child is put in front of the earlier ones, so going backwards keeps the order: 3,
      // then 2, then 1 gives 1, 2, 3. Since all children leave source, none needs reindexing
      // there.
      for (PArborNode child = source->LastChild; child != nullptr;) {
        PArborNode previous = child->PrevSibling;
        InternalDisconnectNode(child, true, false);
        InternalConnectNode(child, target, this, mode);
        DoNodeMoved(child);
        child = previous;
      }
    } else {
      for (PArborNode child = source->FirstChild; child != nullptr;) {
        // Saved first, because connecting child to its new place rewrites its sibling links.
        PArborNode next = child->NextSibling;
        InternalDisconnectNode(child, true, false);
        InternalConnectNode(child, target, this, mode);
        DoNodeMoved(child);
        child = next;
      }
    }
  }
  InvalidatePositionCache();
  if (updateCount_ == 0 && allowed) {
    ValidatePositionCache();
    UpdateScrollBars(true);
    Invalidate();
  }
  // After a childrenOnly move source itself has stayed put, so null is reported instead.
  StructureChange(allowed && childrenOnly ? nullptr : source, TChangeReason::crNodeMoved);
}

}  // namespace orvelle
