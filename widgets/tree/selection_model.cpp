// The selection array (sorted by node address) and the focus.

#include <QGuiApplication>
#include <algorithm>

#include "widgets/tree/base_tree.h"

namespace orvelle {

namespace {

// Addresses are compared as integers because the language leaves the order of two unrelated
// pointers unspecified under a plain less-than.
uintptr_t Key(PArborNode n) {
  return reinterpret_cast<uintptr_t>(n);
}
// Removed entries keep their place (and the order) with the lowest bit set
// until the array is packed.
bool IsMarked(PArborNode n) {
  return (Key(n) & 1) != 0;
}
// Relies on node addresses being even, so that the lowest bit is free. The result is a placeholder
// for ordering and must not be dereferenced.
PArborNode Marked(PArborNode n) {
  return reinterpret_cast<PArborNode>(Key(n) | 1);
}

}  // namespace

// Binary search by address. On a hit, index is the entry's position; on a miss it is where the
// node would have to be inserted to keep the order. Negative bounds stand for the whole array. An
// empty array gives a high bound of -1, so the loop is skipped and index becomes 0. A marked entry
// differs from its node's key by one and therefore counts as a miss.
bool TBaseArborTree::FindNodeInSelection(PArborNode node, int& index, int lowBound,
                                         int highBound) const {
  if (highBound < 0) highBound = static_cast<int>(selection_.size()) - 1;
  if (lowBound < 0) lowBound = 0;
  int low = lowBound;
  int high = highBound;
  const uintptr_t key = Key(node);
  while (low <= high) {
    const int mid = (low + high) / 2;
    const uintptr_t k = Key(selection_[static_cast<size_t>(mid)]);
    if (k < key) {
      low = mid + 1;
    } else if (k > key) {
      high = mid - 1;
    } else {
      index = mid;
      return true;
    }
  }
  index = low;
  return false;
}

// Filters the items, flags the accepted ones, then merges them into the sorted array in one pass.
// Returns false if nothing new was accepted. It neither checks selectionLocked_ nor repaints nor
// reports a change; that is left to the callers. forceInsert bypasses the disabled, level and
// sibling tests, but nodes already selected are still skipped.
bool TBaseArborTree::InternalAddToSelection(PArborNode* items, int count, bool forceInsert) {
  const TArborSelectionOptions so = options_->SelectionOptions();
  std::vector<PArborNode> added;
  added.reserve(static_cast<size_t>(count));
  if (!forceInsert && count > 0) {
    // A level of -1 means that no level is fixed yet, so the first item decides which level the
    // selection may hold until ResetRangeAnchor clears it.
    if (so.contains(TArborSelectionOption::toLevelSelectConstraint) && selectionLevel_ == -1) {
      selectionLevel_ = static_cast<int>(GetNodeLevel(items[0]));
    }
    // The sibling test below reads rangeAnchor_->Parent, so an anchor must exist before the loop
    // starts.
    if (so.contains(TArborSelectionOption::toSiblingSelectConstraint) && rangeAnchor_ == nullptr) {
      rangeAnchor_ = items[0];
    }
  }
  for (int i = 0; i < count; ++i) {
    PArborNode n = items[i];
    if (n->States.contains(TArborNodeState::vsSelected)) continue;
    if (!forceInsert) {
      if (n->States.contains(TArborNodeState::vsDisabled)) continue;
      if (so.contains(TArborSelectionOption::toLevelSelectConstraint) &&
          static_cast<int>(GetNodeLevel(n)) != selectionLevel_) {
        continue;
      }
      if (so.contains(TArborSelectionOption::toSiblingSelectConstraint) &&
          n->Parent != rangeAnchor_->Parent) {
        continue;
      }
    }
    // Setting the flag inside the loop also drops duplicates: a second occurrence of the same node
    // in items is already selected when it is reached.
    n->States.insert(TArborNodeState::vsSelected);
    added.push_back(n);
    if (OnAddToSelection) OnAddToSelection(this, n);
  }
  if (added.empty()) return false;
  // The merge needs both sequences in ascending address order, while the items arrive in whatever
  // order the caller collected them.
  if (added.size() > 1) QuickSortNodes(added.data(), 0, static_cast<int>(added.size()) - 1);
  // Merge from the back into the grown array.
  const size_t oldSize = selection_.size();
  selection_.resize(oldSize + added.size());
  size_t i = oldSize;
  size_t j = added.size();
  size_t k = selection_.size();
  // Filling from the end avoids overwriting entries not yet moved. With 10, 30 selected and 20, 40
  // added, the writes are 40, 30, 20; then j is 0 and the 10 is already in place. That is why the
  // loop can stop once the added nodes run out.
  while (j > 0) {
    if (i > 0 && Key(selection_[i - 1]) > Key(added[j - 1])) {
      selection_[--k] = selection_[--i];
    } else {
      selection_[--k] = added[--j];
    }
  }
  selectionCount_ += static_cast<int>(added.size());
  return true;
}

bool TBaseArborTree::AddToSelection(PArborNode node) {
  if (selectionLocked_) return false;
  PArborNode single = node;
  if (!InternalAddToSelection(&single, 1, false)) return false;
  InvalidateNode(node);
  Change(node);
  return true;
}

// Batch counterpart of AddToSelection: a single node is repainted and reported by itself, a larger
// batch causes one full repaint and one Change with nullptr. selectionLocked_ is not tested here,
// so callers have to do that first.
bool TBaseArborTree::AddNodesToSelection(PArborNode* nodes, int count, bool forceInsert) {
  if (!InternalAddToSelection(nodes, count, forceInsert)) return false;
  if (count == 1) {
    InvalidateNode(nodes[0]);
    Change(nodes[0]);
  } else {
    Invalidate();
    Change(nullptr);
  }
  return true;
}

// Removes one node at once by erasing its entry, which shifts the later ones down. Range
// operations use InternalRemoveFromSelection instead and pack afterwards.
void TBaseArborTree::RemoveFromSelection(PArborNode node) {
  if (selectionLocked_ || !Selected(node)) return;
  node->States.erase(TArborNodeState::vsSelected);
  int index = 0;
  if (FindNodeInSelection(node, index, -1, -1)) {
    selection_.erase(selection_.begin() + index);
    if (selectionCount_ > 0) --selectionCount_;
  }
  if (selectionCount_ == 0) ResetRangeAnchor();
  // The count is already reduced here, so this runs when at most one node is left, and a successor
  // is noted for EnsureNodeSelected.
  if (selectionCount_ <= 1) UpdateNextNodeToSelect(node);
  DoRemoveFromSelection(node);
  Change(node);
}

// Marks the entry instead of erasing it, so positions stay stable during a range operation. Node
// 0x2000 becomes 0x2001, which still sorts before a neighbour at 0x2010, so later searches keep
// working. Callers must run PackArray when they are done.
void TBaseArborTree::InternalRemoveFromSelection(PArborNode node) {
  int index = 0;
  if (!FindNodeInSelection(node, index, -1, -1)) return;
  node->States.erase(TArborNodeState::vsSelected);
  selection_[static_cast<size_t>(index)] = Marked(node);
  if (selectionCount_ > 0) --selectionCount_;
  DoRemoveFromSelection(node);
  AdviseChangeEvent(false, node, TChangeReason::crIgnore);
}

// remove_if keeps the remaining entries in their relative order, so the array stays sorted for the
// binary search. The count is then taken afresh from the array size.
void TBaseArborTree::PackArray() {
  selection_.erase(std::remove_if(selection_.begin(), selection_.end(), IsMarked),
                   selection_.end());
  selectionCount_ = static_cast<int>(selection_.size());
}

// Drops the whole selection without repainting or calling Change, so SelectNodes can clear and
// refill as one step. It also resets the range anchor; a caller that still needs the old anchor
// must save it first.
void TBaseArborTree::InternalClearSelection() {
  if (updateCount_ > 0) PackArray();
  for (size_t i = selection_.size(); i-- > 0;) {
    PArborNode n = selection_[i];
    // A marked entry has had its flag removed already, and its altered address must not be
    // dereferenced.
    if (IsMarked(n)) continue;
    n->States.erase(TArborNodeState::vsSelected);
    DoRemoveFromSelection(n);
  }
  ResetRangeAnchor();
  selection_.clear();
  selectionCount_ = 0;
  LeaveState(TArborTreeState::tsClearPending);
}

void TBaseArborTree::ClearSelection() {
  if (selectionLocked_ || selectionCount_ <= 0 || destroying_) return;
  if (updateCount_ == 0 && HandleAllocated() && visibleCount_ > 0) Invalidate();
  InternalClearSelection();
  Change(nullptr);
}

bool TBaseArborTree::Selected(PArborNode node) const {
  return node != nullptr && node->States.contains(TArborNodeState::vsSelected);
}

void TBaseArborTree::SetSelected(PArborNode node, bool value) {
  if (selectionLocked_ || node == nullptr || node == root_ || Selected(node) == value) return;
  if (value) {
    if (selectionCount_ == 0) {
      // The anchor is set before the node is added, so the sibling constraint compares the node
      // with itself and cannot reject it.
      rangeAnchor_ = node;
    } else if (!options_->SelectionOptions().contains(TArborSelectionOption::toMultiSelect)) {
      ClearSelection();
    }
    AddToSelection(node);
    TArborTreeColumns& columns = header_->Columns();
    const TColumnIndex main = header_->MainColumn();
    // Selecting a node also repairs the focused column if it is unset, invalid or hidden. The main
    // column is preferred when it is visible and may take the focus; otherwise a visible column is
    // looked up.
    if (main >= 0 &&
        (focusedColumn_ < 0 || !columns.IsValidColumn(focusedColumn_) ||
         !columns.Items(focusedColumn_)->Options().contains(TArborColumnOption::coVisible))) {
      const TArborColumnOptions mo = columns.Items(main)->Options();
      if (mo.contains(TArborColumnOption::coVisible) &&
          mo.contains(TArborColumnOption::coAllowFocus)) {
        focusedColumn_ = main;
      } else {
        focusedColumn_ = columns.FirstVisibleColumn(true);
      }
    }
    if (rangeAnchor_ == nullptr) rangeAnchor_ = node;
  } else {
    RemoveFromSelection(node);
    if (selectionCount_ == 0) ResetRangeAnchor();
  }
  if (IsFullyVisible(node) && !IsFilteredOut(node)) InvalidateNode(node);
}

// Collects the unselected nodes first and adds them in one batch, giving one sort, one merge and
// at most one change report. The level, sibling and disabled filters still apply, so "all" means
// all that the options permit.
void TBaseArborTree::SelectAll(bool visibleOnly) {
  if (!options_->SelectionOptions().contains(TArborSelectionOption::toMultiSelect) ||
      selectionLocked_) {
    return;
  }
  ClearTempCache();
  if (visibleOnly) {
    for (PArborNode run =
             GetFirstVisible(nullptr, TChildrenAbove::caConsider, TFilteredNodes::fnSkip);
         run != nullptr; run = GetNextVisible(run, TChildrenAbove::caConsider)) {
      if (!run->States.contains(TArborNodeState::vsSelected)) InternalCacheNode(run);
    }
  } else {
    for (PArborNode run = GetFirst(TChildrenAbove::caIgnore); run != nullptr;
         run = GetNext(run, TChildrenAbove::caIgnore)) {
      if (!run->States.contains(TArborNodeState::vsSelected)) InternalCacheNode(run);
    }
  }
  AddNodesToSelection(tempNodeCache_.data(), tempNodeCount_, false);
  ClearTempCache();
  Invalidate();
}

// Returns the selection in tree order, which the address-sorted array cannot supply, by walking
// the tree and testing the flag. With resolve set, descendants of a selected node are left out: if
// A, its child A1 and A's sibling B are selected, the result is A, B.
std::vector<PArborNode> TBaseArborTree::GetSortedSelection(bool resolve) {
  std::vector<PArborNode> result;
  if (selectionCount_ <= 0) return result;
  result.reserve(static_cast<size_t>(selectionCount_));
  PArborNode run = GetFirstNoInit(TChildrenAbove::caIgnore);
  while (run != nullptr) {
    if (run->States.contains(TArborNodeState::vsSelected)) {
      result.push_back(run);
      if (resolve) {
        // Skip the selected node's descendants.
        PArborNode next = nullptr;
        // Climbs until a node or one of its ancestors has a next sibling. Reaching root_ leaves
        // next at nullptr, which ends the outer loop.
        for (PArborNode up = run; up != root_; up = up->Parent) {
          if (up->NextSibling != nullptr) {
            next = up->NextSibling;
            break;
          }
        }
        run = next;
        continue;
      }
    }
    run = GetNextNoInit(run, TChildrenAbove::caIgnore);
  }
  return result;
}

// Makes the focused node, possibly nullptr, the start of the next range and lets the next added
// node fix the level again.
void TBaseArborTree::ResetRangeAnchor() {
  rangeAnchor_ = focusedNode_;
  selectionLevel_ = -1;
}

// Picks the replacement in the order next sibling, previous sibling, parent, first child. The
// parent is skipped when it is root_, since SetSelected refuses that node.
void TBaseArborTree::UpdateNextNodeToSelect(PArborNode node) {
  if (!options_->SelectionOptions().contains(TArborSelectionOption::toAlwaysSelectNode)) return;
  if (node->NextSibling != nullptr) {
    nextNodeToSelect_ = node->NextSibling;
  } else if (node->PrevSibling != nullptr) {
    nextNodeToSelect_ = node->PrevSibling;
  } else if (node->Parent != root_) {
    nextNodeToSelect_ = node->Parent;
  } else {
    nextNodeToSelect_ = GetFirstChild(node);
  }
}

void TBaseArborTree::EnsureNodeSelected() {
  if (!options_->SelectionOptions().contains(TArborSelectionOption::toAlwaysSelectNode) ||
      selectionCount_ > 0 || selectionLocked_) {
    return;
  }
  if (nextNodeToSelect_ != nullptr) {
    SetSelected(nextNodeToSelect_, true);
  } else if (hasFocus()) {
    // The lookup may find no node in an empty tree; SetSelected ignores nullptr.
    SetSelected(GetFirstVisible(nullptr, TChildrenAbove::caConsider, TFilteredNodes::fnSkip), true);
  }
}

// The vector's size serves as capacity, and tempNodeCount_ tells how many slots are filled, so
// readers must go by the count. Growth runs 0, 100, 110, 121; from 100 on a tenth is at least 10,
// so there is room for the new node.
void TBaseArborTree::InternalCacheNode(PArborNode node) {
  if (tempNodeCount_ == static_cast<int>(tempNodeCache_.size())) {
    const size_t length = tempNodeCache_.size();
    tempNodeCache_.resize(length < 100 ? 100 : length + length / 10);
  }
  tempNodeCache_[static_cast<size_t>(tempNodeCount_++)] = node;
}

void TBaseArborTree::ClearTempCache() {
  tempNodeCache_.clear();
  tempNodeCount_ = 0;
}

// ---- Focus -------------------------------------------------------------------------

void TBaseArborTree::SetFocusedNode(PArborNode value) {
  // DoFocusNode can be refused, so the change is reported after checking that the requested node
  // really took the focus and differs from the earlier one. root_ counts as nullptr.
  const PArborNode was = focusedNode_;
  DoFocusNode(value, true);
  if (focusedNode_ == (value == root_ ? nullptr : value) && focusedNode_ != was) {
    DoFocusChange(focusedNode_, focusedColumn_);
  }
}

void TBaseArborTree::SetFocusedColumn(TColumnIndex value) {
  if (focusedColumn_ == value) return;
  if (!DoFocusChanging(focusedNode_, focusedNode_, focusedColumn_, value)) return;
  Invalidate();
  focusedColumn_ = value;
  if (focusedNode_ != nullptr) {
    ScrollIntoView(
        focusedNode_,
        options_->SelectionOptions().contains(TArborSelectionOption::toCenterScrollIntoView), true);
  }
  if (dropTargetNode_ != nullptr) InvalidateNode(dropTargetNode_);
  DoFocusChange(focusedNode_, focusedColumn_);
}

void TBaseArborTree::SetFocusedNodeAndColumn(PArborNode node, TColumnIndex column) {
  const TColumnIndex oldColumn = focusedColumn_;
  const PArborNode oldNode = focusedNode_;
  // The column is set ahead of the node so that DoFocusNode already works with it. If the node
  // change is refused, the old column is put back below.
  if (header_->Columns().IsValidColumn(column)) focusedColumn_ = column;
  DoFocusNode(node, true);
  if (focusedNode_ == (node == root_ ? nullptr : node)) {
    if (focusedNode_ != oldNode || focusedColumn_ != oldColumn) {
      DoFocusChange(focusedNode_, focusedColumn_);
    }
  } else {
    focusedColumn_ = oldColumn;
  }
}

// Moves the focus without calling DoFocusChange, which is left to the callers. With ask set,
// DoFocusChanging can refuse, and nothing has been modified at that point.
void TBaseArborTree::DoFocusNode(PArborNode node, bool ask) {
  if (node == root_) node = nullptr;
  if (node != focusedNode_) {
    if (ask && !DoFocusChanging(focusedNode_, node, focusedColumn_, focusedColumn_)) return;
    if (focusedNode_ != nullptr) {
      // With auto expand, moving to a sibling collapses the node being left. Toggling is correct
      // here because the node is known to be expanded; in the other cases a repaint suffices.
      if (options_->AutoOptions().contains(TArborAutoOption::toAutoExpand) && node != nullptr &&
          node->Parent == focusedNode_->Parent &&
          focusedNode_->States.contains(TArborNodeState::vsExpanded)) {
        ToggleNode(focusedNode_);
      } else {
        InvalidateNode(focusedNode_);
      }
    }
    focusedNode_ = node;
    if (focusedNode_ != nullptr) {
      if (header_->UseColumns() && !header_->Columns().IsValidColumn(focusedColumn_)) {
        focusedColumn_ = header_->MainColumn();
      }
      if (options_->AutoOptions().contains(TArborAutoOption::toAutoExpand) &&
          !focusedNode_->States.contains(TArborNodeState::vsExpanded)) {
        ToggleNode(focusedNode_);
      }
      InvalidateNode(focusedNode_);
      if (updateCount_ == 0) {
        const TArborSelectionOptions so = options_->SelectionOptions();
        // Centring is suppressed while a mouse button is down, so a click does not pull the node
        // away to the middle of the view.
        ScrollIntoView(focusedNode_,
                       so.contains(TArborSelectionOption::toCenterScrollIntoView) &&
                           QGuiApplication::mouseButtons() == Qt::NoButton,
                       !so.contains(TArborSelectionOption::toFullRowSelect));
      }
    }
  }
  // While nothing is selected the anchor follows the focus, so a later range starts at the focused
  // node.
  if (selectionCount_ == 0) ResetRangeAnchor();
}

}  // namespace orvelle

// ---- Ranges and gestures ---------------------------------------------------------

namespace orvelle {

// Selects the visible nodes from one end to the other, in either direction. An unusable start is
// replaced by the visible node before it, or else by the first visible one. addOnly keeps the
// existing selection.
void TBaseArborTree::SelectNodes(PArborNode startNode, PArborNode endNode, bool addOnly) {
  if (selectionLocked_) return;
  if (startNode == nullptr || startNode == root_ || !IsFullyVisible(startNode)) {
    PArborNode previous = startNode != nullptr && startNode != root_
                              ? GetPreviousVisible(startNode, TChildrenAbove::caConsider)
                              : nullptr;
    startNode = previous != nullptr
                    ? previous
                    : GetFirstVisible(nullptr, TChildrenAbove::caConsider, TFilteredNodes::fnSkip);
  }
  if (startNode == nullptr || endNode == nullptr || endNode == root_) return;
  // The walk below goes forward only, so the earlier node has to come first.
  if (CompareTreeOrder(startNode, endNode, TChildrenAbove::caConsider) > 0)
    std::swap(startNode, endNode);
  // Clearing resets rangeAnchor_ to the focused node. The saved value is restored at the end if
  // that node is still selected, so repeated Shift selections extend from the same point.
  const PArborNode anchor = rangeAnchor_;
  if (!addOnly) InternalClearSelection();
  ClearTempCache();
  for (PArborNode run = startNode; run != nullptr;
       run = GetNextVisible(run, TChildrenAbove::caConsider)) {
    InternalCacheNode(run);
    if (run == endNode) break;
  }
  AddNodesToSelection(tempNodeCache_.data(), tempNodeCount_, false);
  ClearTempCache();
  if (anchor != nullptr && Selected(anchor)) rangeAnchor_ = anchor;
}

void TBaseArborTree::RemoveSelectionRange(PArborNode startNode, PArborNode endNode) {
  if (selectionLocked_) return;
  if (startNode == nullptr || startNode == root_) {
    startNode = GetFirstChild(root_);
  } else if (!IsFullyVisible(startNode)) {
    PArborNode previous = GetPreviousVisible(startNode, TChildrenAbove::caConsider);
    startNode = previous != nullptr ? previous : GetFirstChild(root_);
  }
  if (startNode == nullptr || endNode == nullptr || endNode == root_) return;
  if (CompareTreeOrder(startNode, endNode, TChildrenAbove::caConsider) > 0)
    std::swap(startNode, endNode);
  for (PArborNode run = startNode; run != nullptr;
       run = GetNextVisible(run, TChildrenAbove::caConsider)) {
    // Unselected nodes in the range are not found in the array and are passed over without effect.
    InternalRemoveFromSelection(run);
    if (run == endNode) break;
  }
  PackArray();
}

void TBaseArborTree::HandleClickSelection(PArborNode lastFocused, PArborNode newNode,
                                          TShiftState shift, bool dragPending) {
  (void)lastFocused;
  const TArborSelectionOptions so = options_->SelectionOptions();
  if (shift.contains(TShiftStateFlag::ssCtrl)) {
    if (shift.contains(TShiftStateFlag::ssShift)) {
      SelectNodes(rangeAnchor_, newNode, true);
    } else {
      // Under the sibling constraint the anchor's parent decides which nodes may be added, so a
      // Ctrl click must not move the anchor.
      if (!so.contains(TArborSelectionOption::toSiblingSelectConstraint)) rangeAnchor_ = newNode;
      if (dragPending) {
        // The toggle waits for the release: a drag keeps the node selected.
        DoStateChange(TArborTreeState::tsToggleFocusedSelection);
      } else if (Selected(newNode)) {
        RemoveFromSelection(newNode);
      } else {
        AddToSelection(newNode);
      }
    }
    Invalidate();
  } else if (shift.contains(TShiftStateFlag::ssShift)) {
    if (rangeAnchor_ == nullptr) rangeAnchor_ = GetFirstChild(root_);
    // Plain Shift replaces the selection with the range, whereas Ctrl and Shift together add the
    // range to it.
    SelectNodes(rangeAnchor_, newNode, false);
    Invalidate();
  } else {
    // A plain click adds the node and makes it the anchor; this branch does not clear nodes
    // selected earlier.
    if (!Selected(newNode)) {
      AddToSelection(newNode);
      InvalidateNode(newNode);
    }
    rangeAnchor_ = newNode;
  }
}

// Inverts the visible nodes between two points around the anchor, for growing or shrinking a
// range. With anchor B and B to D selected, going from D back to C gives the range C to D: C lies
// after the anchor and is left alone, D is toggled off.
void TBaseArborTree::ToggleSelection(PArborNode startNode, PArborNode endNode) {
  if (selectionLocked_) return;
  if (startNode == nullptr || startNode == root_) {
    startNode = GetFirstChild(root_);
  } else if (!IsFullyVisible(startNode)) {
    PArborNode previous = GetPreviousVisible(startNode, TChildrenAbove::caConsider);
    if (previous != nullptr) startNode = previous;
  }
  if (startNode == nullptr || endNode == nullptr || endNode == root_) return;
  const int order = CompareTreeOrder(startNode, endNode, TChildrenAbove::caConsider);
  if (order == 0) return;
  if (order > 0) std::swap(startNode, endNode);
  ClearTempCache();
  // Deselection happens at once by marking, while nodes to be selected are cached and added
  // together after the array is packed.
  auto toggle = [this](PArborNode node) {
    if (Selected(node)) {
      InternalRemoveFromSelection(node);
    } else {
      InternalCacheNode(node);
    }
  };
  const PArborNode anchor = rangeAnchor_;
  // The start is toggled if it precedes the anchor, and the end further down if it follows the
  // anchor. The end nearer to the anchor thus keeps its state.
  if (anchor == nullptr || CompareTreeOrder(startNode, anchor, TChildrenAbove::caConsider) < 0) {
    toggle(startNode);
  }
  for (PArborNode run = GetNextVisible(startNode, TChildrenAbove::caConsider);
       run != nullptr && run != endNode; run = GetNextVisible(run, TChildrenAbove::caConsider)) {
    toggle(run);
  }
  if (anchor == nullptr || CompareTreeOrder(endNode, anchor, TChildrenAbove::caConsider) > 0)
    toggle(endNode);
  // Packing comes before the batch add, so the merge works on an array without marked entries.
  PackArray();
  // The anchor must stay selected even when the range crosses it. It may already be in the cache
  // from the walk; the duplicate is dropped in InternalAddToSelection.
  if (anchor != nullptr && !Selected(anchor)) InternalCacheNode(anchor);
  AddNodesToSelection(tempNodeCache_.data(), tempNodeCount_, false);
  ClearTempCache();
}

// Returns true when the action is one handled here, even if it changed nothing, for example
// because multiple selection is off.
bool TBaseArborTree::ExecuteAction(TArborEditAction action) {
  switch (action) {
    case TArborEditAction::SelectAll:
      SelectAll(false);
      return true;
    case TArborEditAction::Delete:
      DeleteSelectedNodes();
      return true;
    case TArborEditAction::Other:
      break;
  }
  return false;
}

}  // namespace orvelle
