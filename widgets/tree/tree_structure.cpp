// The node links, counters and visibility predicates of the tree.

#include "widgets/tree/base_tree.h"

namespace orvelle {

// While tsNeedRootCountUpdate is set, this reports the count requested during loading, not the
// children the root has yet: after a request for 100 it answers 100 even if the root is still
// empty.
uint32_t TBaseArborTree::RootNodeCount() const {
  return InState(TArborTreeState::tsNeedRootCountUpdate) ? loadedRootCount_ : root_->ChildCount;
}

void TBaseArborTree::SetRootNodeCount(uint32_t value) {
  if (loading_) {
    // Kept apart from the root's own count, which must match the children
    // the root has while anything walks or paints them.
    loadedRootCount_ = value;
    DoStateChange(TArborTreeState::tsNeedRootCountUpdate);
    return;
  }
  if (value == root_->ChildCount) return;
  BeginUpdate();
  try {
    StopCacheValidation();
    SetChildCount(root_, value);
  } catch (...) {
    // Closes the update on the failure path too, so BeginUpdate and EndUpdate stay balanced.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

uint32_t TBaseArborTree::GetChildCount(PArborNode node) const {
  if (node == nullptr) node = root_;
  return node->ChildCount;
}

// Grows the list by appending new records behind the last child and shrinks it by deleting from
// the end, so surviving children keep their order. Going from 3 to 5 children adds indices 3 and
// 4. A null node means the root.
void TBaseArborTree::SetChildCount(PArborNode node, uint32_t newCount) {
  if (options_->MiscOptions().contains(TArborMiscOption::toReadOnly)) return;
  if (node == nullptr) node = root_;
  if (newCount == 0) {
    DeleteChildren(node, false);
    return;
  }
  if (newCount == node->ChildCount) return;
  StopCacheValidation();
  if (newCount > node->ChildCount) {
    const uint32_t count = newCount - node->ChildCount;
    uint32_t index;
    if (node->LastChild != nullptr) {
      index = node->LastChild->Index + 1;
    } else {
      index = 0;
      node->States.insert(TArborNodeState::vsHasChildren);
    }
    node->States.erase(TArborNodeState::vsAllChildrenHidden);
    node->States.erase(TArborNodeState::vsHeightMeasured);
    const bool variableHeight =
        options_->MiscOptions().contains(TArborMiscOption::toVariableNodeHeight);
    // Heights are summed over the loop and passed up once, which spares a walk through the
    // ancestors for every new child.
    uint64_t newHeights = 0;
    for (uint32_t i = 0; i < count; ++i) {
      PArborNode child = NewNodeRecord();
      child->Index = index++;
      child->PrevSibling = node->LastChild;
      if (node->LastChild != nullptr) node->LastChild->NextSibling = child;
      child->Parent = node;
      node->LastChild = child;
      if (node->FirstChild == nullptr) node->FirstChild = child;
      if (variableHeight) {
        int height = child->NodeHeight;
        DoMeasureItem(canvas_, child, height);
        // NodeHeight has 16 bits. A measured 70000 becomes 65535 and -5 becomes 0, where a bare
        // cast would turn 70000 into 4464.
        height = std::clamp(height, 0, 0xFFFF);
        child->NodeHeight = static_cast<uint16_t>(height);
        child->TotalHeight = static_cast<uint32_t>(height);
      }
      newHeights += child->TotalHeight;
    }
    // A collapsed node's total height leaves out its children, so their heights matter here for an
    // expanded node alone. The visible count further needs the whole path to be shown, and takes
    // each new child as one visible row.
    if (node->States.contains(TArborNodeState::vsExpanded)) {
      ChangeTotalHeight(node, static_cast<int64_t>(newHeights), true);
      if (IsFullyVisible(node)) ChangeVisibleCount(count);
    }
    ChangeTotalCount(node, count, true);
    // Must be set before the sort below: Sort skips a list whose ChildCount is not above 1, and
    // SortChildren reserves its array from it.
    node->ChildCount = newCount;
    if (updateCount_ == 0 && AutoSortWanted()) {
      Sort(node, header_->SortColumn(), header_->SortDirection(), true);
    }
    InvalidatePositionCache();
  } else {
    while (node->ChildCount > newCount) DeleteNode(node->LastChild, true);
  }
  if (updateCount_ == 0) {
    ValidatePositionCache();
    UpdateScrollBars(true);
    Invalidate();
  }
  // The root is reported as null, in line with GetNodeParent, which does not hand out the root
  // either.
  StructureChange(node == root_ ? nullptr : node, TChangeReason::crChildAdded);
}

PArborNode TBaseArborTree::GetNodeParent(PArborNode node) const {
  if (node == nullptr || node == root_ || node->Parent == root_) return nullptr;
  return node->Parent;
}

// Top-level nodes have level 0 and their children level 1. Null and the root also give 0.
uint32_t TBaseArborTree::GetNodeLevel(PArborNode node) const {
  uint32_t level = 0;
  if (node == nullptr || node == root_) return 0;
  for (PArborNode run = node->Parent; run != root_ && run != nullptr; run = run->Parent) ++level;
  return level;
}

// Positive when node2 lies deeper: levels 1 and 3 give 2. A null on either side gives 0.
int TBaseArborTree::CountLevelDifference(PArborNode node1, PArborNode node2) const {
  if (node1 == nullptr || node2 == nullptr) return 0;
  return static_cast<int>(GetNodeLevel(node2)) - static_cast<int>(GetNodeLevel(node1));
}

bool TBaseArborTree::HasAncestor(PArborNode node, PArborNode ancestor) const {
  if (node == nullptr || ancestor == nullptr || node == ancestor) return false;
  for (PArborNode run = node; run != nullptr;) {
    // Tested before the root check, so the root itself is accepted as an ancestor. A node is not
    // its own ancestor.
    if (run == ancestor) return true;
    if (run == root_) break;
    run = run->Parent;
  }
  return false;
}

// Negative when node1 comes first in tree order, positive when it comes later. If neither node is
// an ancestor of the other, the deeper one is lifted to the other's level, then both climb until
// they are siblings and their indices decide. A node inside top-level branch 1 against top-level
// node 4 gives -3. Two different nodes must both be non-null and belong to the same tree.
int TBaseArborTree::CompareTreeOrder(PArborNode node1, PArborNode node2,
                                     TChildrenAbove childrenAbove) const {
  if (node1 == node2) return 0;
  const bool above = WalksChildrenAbove(childrenAbove);
  // Ancestors are settled first, because lifting the deeper node would end on the other node
  // itself and compare as equal.
  if (HasAncestor(node1, node2)) return above ? -1 : 1;
  if (HasAncestor(node2, node1)) return above ? 1 : -1;
  uint32_t level1 = GetNodeLevel(node1);
  uint32_t level2 = GetNodeLevel(node2);
  PArborNode run1 = node1;
  PArborNode run2 = node2;
  while (level1 > level2) {
    run1 = run1->Parent;
    --level1;
  }
  while (level2 > level1) {
    run2 = run2->Parent;
    --level2;
  }
  while (run1->Parent != run2->Parent) {
    run1 = run1->Parent;
    run2 = run2->Parent;
  }
  // Index is unsigned, so the difference is taken in 64 bits: 2 against 5 gives -3 instead of
  // wrapping.
  return static_cast<int>(static_cast<int64_t>(run1->Index) - static_cast<int64_t>(run2->Index));
}

// Adds the difference to the node and all its ancestors up to the root, whether expanded or not.
// An absolute value is first turned into a difference against the node's present count.
void TBaseArborTree::ChangeTotalCount(PArborNode node, int64_t value, bool relative) {
  const int64_t difference = relative ? value : value - static_cast<int64_t>(node->TotalCount);
  if (difference == 0) return;
  for (PArborNode run = node; run != nullptr; run = run->Parent) {
    run->TotalCount = static_cast<uint32_t>(static_cast<int64_t>(run->TotalCount) + difference);
  }
}

void TBaseArborTree::ChangeTotalHeight(PArborNode node, int64_t value, bool relative) {
  const int64_t difference = relative ? value : value - static_cast<int64_t>(node->TotalHeight);
  if (difference != 0) {
    PArborNode run = node;
    while (true) {
      run->TotalHeight = static_cast<uint32_t>(static_cast<int64_t>(run->TotalHeight) + difference);
      // The climb ends where a total is not part of the one above it: at a hidden node, at the
      // root or below a collapsed parent. Adding 40 to an expanded node under a collapsed parent
      // changes that node alone. The root test stands before the access to Parent.
      if (!run->States.contains(TArborNodeState::vsVisible) || run == root_ ||
          !run->Parent->States.contains(TArborNodeState::vsExpanded)) {
        break;
      }
      run = run->Parent;
    }
  }
  UpdateVerticalRange();
}

void TBaseArborTree::ChangeVisibleCount(int64_t delta) {
  visibleCount_ = static_cast<uint32_t>(static_cast<int64_t>(visibleCount_) + delta);
}

bool TBaseArborTree::IsFilteredOut(PArborNode node) const {
  return node != nullptr && node->States.contains(TArborNodeState::vsFiltered) &&
         !options_->PaintOptions().contains(TArborPaintOption::toShowFilteredNodes);
}

bool TBaseArborTree::IsVisibleAndUnfiltered(PArborNode node) const {
  return node->States.contains(TArborNodeState::vsVisible) && !IsFilteredOut(node);
}

// Checks the ancestors and not the node itself. For the root, or a node whose chain of parents
// does not reach the root, the loop runs out and the answer is false, hence the separate root case
// in IsFullyVisible.
bool TBaseArborTree::HasVisiblePath(PArborNode node) const {
  for (PArborNode run = node->Parent; run != nullptr; run = run->Parent) {
    if (run == root_) return true;
    if (!run->States.contains(TArborNodeState::vsExpanded) ||
        !run->States.contains(TArborNodeState::vsVisible)) {
      return false;
    }
  }
  return false;
}

// Filtering is not considered here, so callers that count rows also ask IsVisibleAndUnfiltered.
bool TBaseArborTree::IsFullyVisible(PArborNode node) const {
  return node->States.contains(TArborNodeState::vsVisible) &&
         (node == root_ || HasVisiblePath(node));
}

uint32_t TBaseArborTree::CountVisibleDescendants(PArborNode node) const {
  if (!node->States.contains(TArborNodeState::vsExpanded)) return 0;
  uint32_t count = 0;
  for (PArborNode child = node->FirstChild; child != nullptr; child = child->NextSibling) {
    // A hidden child cuts off its whole branch, while a filtered one is left out itself but its
    // descendants still count. One plain leaf, one hidden child and one filtered, expanded child
    // with two shown leaves give 3.
    if (!child->States.contains(TArborNodeState::vsVisible)) continue;
    count += CountVisibleDescendants(child);
    if (IsVisibleAndUnfiltered(child)) ++count;
  }
  return count;
}

void TBaseArborTree::UpdateAllChildrenHidden(PArborNode node) {
  if (node->ChildCount > 0) {
    bool anyShown = false;
    for (PArborNode child = node->FirstChild; child != nullptr; child = child->NextSibling) {
      if (IsVisibleAndUnfiltered(child)) {
        anyShown = true;
        break;
      }
    }
    node->States.set(TArborNodeState::vsAllChildrenHidden, !anyShown);
  } else {
    // Without child records the flag depends on vsHasChildren: a node that announces children not
    // yet created has it cleared, a true leaf has it set.
    node->States.set(TArborNodeState::vsAllChildrenHidden,
                     !node->States.contains(TArborNodeState::vsHasChildren));
  }
}

void TBaseArborTree::UpdateAllChildrenHiddenForAll() {
  for (PArborNode run = GetFirstNoInit(TChildrenAbove::caIgnore); run != nullptr;
       run = GetNextNoInit(run, TChildrenAbove::caIgnore)) {
    UpdateAllChildrenHidden(run);
  }
}

// Links a detached node, with its branch, beside or below Destination and brings indices, counts
// and heights up to date. Destination is the new sibling for the insert modes and the new parent
// for the add modes. Counters are changed through Target, whose root and visible count are the
// ones affected.
void TBaseArborTree::InternalConnectNode(PArborNode node, PArborNode destination,
                                         TBaseArborTree* target, TArborNodeAttachMode mode) {
  using enum TArborNodeAttachMode;
  PArborNode parent = nullptr;
  switch (mode) {
    case amInsertBefore: {
      parent = destination->Parent;
      node->PrevSibling = destination->PrevSibling;
      destination->PrevSibling = node;
      node->NextSibling = destination;
      node->Parent = parent;
      node->Index = destination->Index;
      if (node->PrevSibling == nullptr) {
        parent->FirstChild = node;
      } else {
        node->PrevSibling->NextSibling = node;
      }
      // The node takes over Destination's index, and Destination and its followers move up:
      // inserted before index 2, it becomes 2 and the old 2 becomes 3.
      for (PArborNode run = destination; run != nullptr; run = run->NextSibling) ++run->Index;
      break;
    }
    case amInsertAfter: {
      parent = destination->Parent;
      node->NextSibling = destination->NextSibling;
      destination->NextSibling = node;
      node->PrevSibling = destination;
      node->Parent = parent;
      if (node->NextSibling == nullptr) {
        parent->LastChild = node;
      } else {
        node->NextSibling->PrevSibling = node;
      }
      node->Index = destination->Index;
      // The loop starts at the node itself, so the index copied from Destination becomes one
      // higher: inserted after 2, it ends as 3.
      for (PArborNode run = node; run != nullptr; run = run->NextSibling) ++run->Index;
      break;
    }
    case amAddChildFirst: {
      parent = destination;
      node->PrevSibling = nullptr;
      node->NextSibling = destination->FirstChild;
      if (destination->FirstChild != nullptr) {
        destination->FirstChild->PrevSibling = node;
      } else {
        destination->LastChild = node;
      }
      destination->FirstChild = node;
      node->Parent = destination;
      node->Index = 0;
      for (PArborNode run = node->NextSibling; run != nullptr; run = run->NextSibling) ++run->Index;
      break;
    }
    case amAddChildLast: {
      parent = destination;
      node->NextSibling = nullptr;
      node->PrevSibling = destination->LastChild;
      if (destination->LastChild != nullptr) {
        destination->LastChild->NextSibling = node;
        node->Index = destination->LastChild->Index + 1;
      } else {
        destination->FirstChild = node;
        node->Index = 0;
      }
      destination->LastChild = node;
      node->Parent = destination;
      break;
    }
    case amNoWhere:
      break;
  }
  if (parent != nullptr) {
    ++parent->ChildCount;
    parent->States.insert(TArborNodeState::vsHasChildren);
    target->ChangeTotalCount(parent, node->TotalCount, true);
    if (parent->States.contains(TArborNodeState::vsExpanded) &&
        node->States.contains(TArborNodeState::vsVisible)) {
      target->ChangeTotalHeight(parent, node->TotalHeight, true);
      // Only rows on a shown path count as visible.
      if (target->IsFullyVisible(parent)) {
        target->ChangeVisibleCount(target->CountVisibleDescendants(node) +
                                   (target->IsVisibleAndUnfiltered(node) ? 1 : 0));
      }
    }
  }
  node->States.erase(TArborNodeState::vsChecking);
  node->States.erase(TArborNodeState::vsDeleting);
  node->States.erase(TArborNodeState::vsClearing);
  // The mode test comes first because parent is null for amNoWhere. A hidden or filtered node sets
  // the flag if it is the sole child; with siblings present, the flag stays as they left it.
  if (mode != amNoWhere && parent != target->root_) {
    if (target->IsVisibleAndUnfiltered(node)) {
      parent->States.erase(TArborNodeState::vsAllChildrenHidden);
    } else if (parent->ChildCount == 1) {
      parent->States.insert(TArborNodeState::vsAllChildrenHidden);
    }
  }
}

// Takes the node out of its sibling list and subtracts its branch from the parent's totals,
// leaving the node's own links as they were. Focus and range anchor are dealt with first, while
// the node is still linked. A node marked vsDeleting skips the unlinking and the counters.
void TBaseArborTree::InternalDisconnectNode(PArborNode node, bool keepFocus, bool reindex) {
  if (node == focusedNode_ && !keepFocus) {
    const PArborNode oldNode = focusedNode_;
    const TColumnIndex oldColumn = focusedColumn_;
    DoFocusNode(nullptr, false);
    DoFocusChange(oldNode, oldColumn);
  }
  if (node == rangeAnchor_) ResetRangeAnchor();
  PArborNode parent = node->Parent;
  if (!node->States.contains(TArborNodeState::vsDeleting)) {
    node->States.erase(TArborNodeState::vsChecking);
    --parent->ChildCount;
    // Height and visibility conditions are captured before the parent can lose vsExpanded below;
    // read afterwards, removal of the last child would leave its height and rows in the totals.
    const bool adjustHeight = parent->States.contains(TArborNodeState::vsExpanded) &&
                              node->States.contains(TArborNodeState::vsVisible);
    const bool wasShown = IsFullyVisible(node);
    const uint32_t shownCount =
        wasShown ? CountVisibleDescendants(node) + (IsVisibleAndUnfiltered(node) ? 1 : 0) : 0;
    if (parent->ChildCount == 0) {
      parent->States.erase(TArborNodeState::vsAllChildrenHidden);
      parent->States.erase(TArborNodeState::vsHasChildren);
      // The root stays expanded when it becomes empty, so nodes connected to it later still add
      // their height and rows.
      if (parent != root_) parent->States.erase(TArborNodeState::vsExpanded);
    }
    ChangeTotalCount(parent, -static_cast<int64_t>(node->TotalCount), true);
    if (adjustHeight) ChangeTotalHeight(parent, -static_cast<int64_t>(node->TotalHeight), true);
    if (wasShown) ChangeVisibleCount(-static_cast<int64_t>(shownCount));
    if (node->PrevSibling != nullptr) {
      node->PrevSibling->NextSibling = node->NextSibling;
    } else {
      parent->FirstChild = node->NextSibling;
    }
    if (node->NextSibling != nullptr) {
      node->NextSibling->PrevSibling = node->PrevSibling;
      // Removing index 1 from 0 to 3 renumbers 2 and 3 as 1 and 2. Without reindex the followers
      // keep their numbers, leaving a gap.
      if (reindex) {
        uint32_t index = node->Index;
        for (PArborNode run = node->NextSibling; run != nullptr; run = run->NextSibling) {
          run->Index = index++;
        }
      }
    } else {
      parent->LastChild = node->PrevSibling;
    }
  }
  // The parent's hidden-children flag follows the children that remain.
  if (parent != root_ && !parent->States.contains(TArborNodeState::vsClearing) &&
      parent->ChildCount > 0) {
    // During an update the need is just noted, which avoids a scan of the remaining siblings for
    // each removed node.
    if (updateCount_ == 0) {
      UpdateAllChildrenHidden(parent);
    } else {
      DoStateChange(TArborTreeState::tsUpdateHiddenChildrenNeeded);
    }
  }
}

}  // namespace orvelle
