// The raisers: one virtual operation per event, setting the default answer
// before the handler runs.

#include <QMenu>
#include <algorithm>

#include "widgets/tree/base_tree.h"

namespace orvelle {

void TBaseArborTree::DoAdvancedHeaderDraw(THeaderPaintInfo& paintInfo,
                                          THeaderPaintElements elements) {
  if (OnAdvancedHeaderDraw) OnAdvancedHeaderDraw(header_.get(), paintInfo, elements);
}

void TBaseArborTree::DoAfterCellPaint(TArborCanvas& canvas, PArborNode node, TColumnIndex column,
                                      const TRect& cellRect) {
  if (OnAfterCellPaint) OnAfterCellPaint(this, canvas, node, column, cellRect);
}

void TBaseArborTree::DoAfterItemErase(TArborCanvas& canvas, PArborNode node,
                                      const TRect& itemRect) {
  if (OnAfterItemErase) OnAfterItemErase(this, canvas, node, itemRect);
}

void TBaseArborTree::DoAfterItemPaint(TArborCanvas& canvas, PArborNode node,
                                      const TRect& itemRect) {
  if (OnAfterItemPaint) OnAfterItemPaint(this, canvas, node, itemRect);
}

void TBaseArborTree::DoAfterPaint(TArborCanvas& canvas) {
  if (OnAfterPaint) OnAfterPaint(this, canvas);
}

// Refuses by default, so a tree without an OnDragAllowed handler answers false for every node.
bool TBaseArborTree::DoBeforeDrag(PArborNode node, TColumnIndex column) {
  bool allowed = false;
  if (OnDragAllowed) OnDragAllowed(this, node, column, allowed);
  return allowed;
}

// The handler adjusts contentRect through the reference. Without a handler this returns before
// touching the canvas, so the canvas font changes only when someone listens.
void TBaseArborTree::DoBeforeCellPaint(TArborCanvas& canvas, PArborNode node, TColumnIndex column,
                                       TArborCellPaintMode mode, const TRect& cellRect,
                                       TRect& contentRect) {
  if (!OnBeforeCellPaint) return;
  // A measuring call holds back viewport updates while the handler runs. With updateCount_ above
  // zero the flag is left alone, so this call cannot switch updates on in the middle of a running
  // update.
  const bool suppress = mode == TArborCellPaintMode::cpmGetContentMargin && isVisible() &&
                        HandleAllocated() && updateCount_ == 0;
  if (suppress) viewport()->setUpdatesEnabled(false);
  // The handler starts from the control's own font, not from what an earlier cell left behind; the
  // colour already set on the canvas is kept.
  canvas.Font().Assign(font(), canvas.Font().Color());
  try {
    OnBeforeCellPaint(this, canvas, node, column, mode, cellRect, contentRect);
  } catch (...) {
    // An exception from the handler must not leave the viewport with updates off.
    if (suppress) viewport()->setUpdatesEnabled(true);
    throw;
  }
  if (suppress) viewport()->setUpdatesEnabled(true);
}

void TBaseArborTree::DoBeforeItemErase(TArborCanvas& canvas, PArborNode node, const TRect& itemRect,
                                       TColor& color, TItemEraseAction& eraseAction) {
  if (OnBeforeItemErase) OnBeforeItemErase(this, canvas, node, itemRect, color, eraseAction);
}

bool TBaseArborTree::DoBeforeItemPaint(TArborCanvas& canvas, PArborNode node,
                                       const TRect& itemRect) {
  bool customDraw = false;
  if (OnBeforeItemPaint) OnBeforeItemPaint(this, canvas, node, itemRect, customDraw);
  return customDraw;
}

void TBaseArborTree::DoBeforePaint(TArborCanvas& canvas) {
  if (OnBeforePaint) OnBeforePaint(this, canvas);
}

void TBaseArborTree::DoCanSplitterResizeNode(TPoint p, PArborNode node, TColumnIndex column,
                                             bool& allowed) {
  if (OnCanSplitterResizeNode) OnCanSplitterResizeNode(this, p, node, column, allowed);
}

// Ends a pending change. The timer is stopped first so that it cannot raise the change once more;
// tsChangePending and lastChangedNode_ are cleared only after the handler, which therefore still
// runs in the pending state.
void TBaseArborTree::DoChange(PArborNode node) {
  StopTimer(kChangeTimer);
  if (OnChange) OnChange(this, node);
  LeaveState(TArborTreeState::tsChangePending);
  lastChangedNode_ = nullptr;
}

void TBaseArborTree::DoChecked(PArborNode node) {
  if (OnChecked) OnChecked(this, node);
}

// A read-only tree refuses before the handler is asked. Otherwise the handler may veto, or put
// another state into newCheckState, which goes back to the caller.
bool TBaseArborTree::DoChecking(PArborNode node, TCheckState& newCheckState) {
  if (options_->MiscOptions().contains(TArborMiscOption::toReadOnly)) return false;
  bool allowed = true;
  if (OnChecking) OnChecking(this, node, newCheckState, allowed);
  return allowed;
}

// With toAlwaysSelectNode the selection must not vanish into the collapsed branch. If B, a child
// of A, is the first selected node and A collapses, A is selected in its place. Only the first
// selected node is looked at here.
void TBaseArborTree::DoCollapsed(PArborNode node) {
  if (OnCollapsed) OnCollapsed(this, node);
  if (options_->SelectionOptions().contains(TArborSelectionOption::toAlwaysSelectNode)) {
    PArborNode first = GetFirstSelected(TChildrenAbove::caIgnore);
    if (first != nullptr && !IsFullyVisible(first)) {
      PArborNode parent = GetVisibleParent(first, TFilteredNodes::fnSkip);
      // The parent is selected before the node is deselected, so the selection is not empty in
      // between. When the search ends at root_ nothing replaces the node, and the count check
      // below makes up for it.
      if (parent != root_) SetSelected(parent, true);
      SetSelected(first, false);
    }
    if (selectionCount_ == 0) EnsureNodeSelected();
  }
}

bool TBaseArborTree::DoCollapsing(PArborNode node) {
  bool allowed = true;
  if (OnCollapsing) OnCollapsing(this, node, allowed);
  return allowed;
}

void TBaseArborTree::DoColumnClick(TColumnIndex column, TShiftState shift) {
  if (OnColumnClick) OnColumnClick(this, column, shift);
}

void TBaseArborTree::DoColumnDblClick(TColumnIndex column, TShiftState shift) {
  if (OnColumnDblClick) OnColumnDblClick(this, column, shift);
}

// Does nothing while loading or before the window handle exists, and OnColumnResize is not raised
// then either.
void TBaseArborTree::DoColumnResize(TColumnIndex column) {
  if (loading_ || !HandleAllocated()) return;
  // A multiline node's height depends on the width it wraps in, so its measured mark is dropped
  // and the height counts as unknown again. Only initialized nodes are visited.
  for (PArborNode run = GetFirstInitialized(TChildrenAbove::caIgnore); run != nullptr;
       run = GetNextInitialized(run, TChildrenAbove::caIgnore)) {
    if (run->States.contains(TArborNodeState::vsMultiline)) {
      run->States.erase(TArborNodeState::vsHeightMeasured);
    }
  }
  UpdateHorizontalScrollBar(true);
  if (column >= 0) {
    header_->InvalidateColumnWithGroup(column);
  }
  Invalidate();
  // In the middle of a header resize the event is withheld, though the layout work above is done
  // all the same.
  if (OnColumnResize && !header_->States().contains(THeaderState::hsResizing)) {
    OnColumnResize(header_.get(), column);
  }
}

// Without a handler every pair compares as equal.
int TBaseArborTree::DoCompare(PArborNode node1, PArborNode node2, TColumnIndex column) {
  int result = 0;
  if (OnCompareNodes) OnCompareNodes(this, node1, node2, column, result);
  return result;
}

void TBaseArborTree::DoBeforeDrawLineImage(PArborNode node, int level, int& posX) {
  if (OnBeforeDrawTreeLine) OnBeforeDrawTreeLine(this, node, level, posX);
}

bool TBaseArborTree::DoDragOver(QObject* source, TShiftState shift, TDragState state, TPoint pt,
                                TDropMode mode) {
  bool accept = false;
  if (OnDragOver) OnDragOver(this, source, shift, state, pt, mode, accept);
  return accept;
}

void TBaseArborTree::DoDragDrop(QObject* source, TShiftState shift, TPoint pt, TDropMode mode) {
  if (OnDragDrop) OnDragDrop(this, source, shift, pt, mode);
}

void TBaseArborTree::DoEndOperation(TArborOperationKind kind) {
  if (OnEndOperation) OnEndOperation(this, kind);
}

void TBaseArborTree::DoExpanded(PArborNode node) {
  if (OnExpanded) OnExpanded(this, node);
}

bool TBaseArborTree::DoExpanding(PArborNode node) {
  bool allowed = true;
  if (OnExpanding) OnExpanding(this, node, allowed);
  return allowed;
}

void TBaseArborTree::DoFocusChange(PArborNode node, TColumnIndex column) {
  if (OnFocusChanged) OnFocusChanged(this, node, column);
}

// Staying in the same column does not involve the header: 1 to 1 starts as allowed, 1 to 2 starts
// with AllowFocus(2). The handler has the last word and can also permit a column the header
// refuses.
bool TBaseArborTree::DoFocusChanging(PArborNode oldNode, PArborNode newNode, TColumnIndex oldColumn,
                                     TColumnIndex newColumn) {
  bool allowed = oldColumn == newColumn || header_->AllowFocus(newColumn);
  if (OnFocusChanging) OnFocusChanging(this, oldNode, newNode, oldColumn, newColumn, allowed);
  return allowed;
}

// Clears the members that point to the node, selects a replacement while node->Parent can still be
// read, raises OnFreeNode on an intact record, and only then frees it. A new member that remembers
// a node has to be cleared here too, or it would point to freed memory.
void TBaseArborTree::DoFreeNode(PArborNode node) {
  if (node == lastChangedNode_) lastChangedNode_ = nullptr;
  if (node == hotNode_) hotNode_ = nullptr;
  if (node == dropTargetNode_) dropTargetNode_ = nullptr;
  if (node == lastStructureChangeNode_) lastStructureChangeNode_ = nullptr;
  // This has to come before the selection step below, which would otherwise pick the dying node as
  // its own replacement.
  if (node == nextNodeToSelect_) nextNodeToSelect_ = nullptr;
  if (node == checkNode_) checkNode_ = nullptr;
  if (node == lastSearchNode_) lastSearchNode_ = nullptr;
  if (node == lastHintNode_) lastHintNode_ = nullptr;
  if (node == heightTrackNode_) heightTrackNode_ = nullptr;
  if (node == savedDropTarget_) savedDropTarget_ = nullptr;
  // However often the node is listed, every entry goes, and the others keep their order.
  if (!dragSelection_.empty()) {
    dragSelection_.erase(std::remove(dragSelection_.begin(), dragSelection_.end(), node),
                         dragSelection_.end());
  }
  if (node == focusedNode_) focusedNode_ = nullptr;
  if (node == rangeAnchor_) rangeAnchor_ = nullptr;
  const bool alwaysSelect =
      options_->SelectionOptions().contains(TArborSelectionOption::toAlwaysSelectNode);
  // A replacement is needed only when the first selected node is the one leaving. During an update
  // neither this nor the EnsureNodeSelected call at the end runs.
  if (updateCount_ == 0 && alwaysSelect && selectionCount_ > 0 &&
      node == GetFirstSelected(TChildrenAbove::caIgnore)) {
    // A successor chosen earlier wins; otherwise the parent takes over and is remembered. For a
    // top-level node the parent is root_, which becomes nullptr here, so the choice is left to
    // EnsureNodeSelected.
    if (nextNodeToSelect_ != nullptr) {
      SetSelected(nextNodeToSelect_, true);
    } else {
      PArborNode parent = node->Parent == root_ ? nullptr : node->Parent;
      nextNodeToSelect_ = parent;
      if (parent != nullptr) SetSelected(parent, true);
    }
  }
  // A node that was never initialized is reported only when it carries vsOnFreeNodeCallRequired,
  // so a handler cannot count on one call for each node.
  if (node->States.contains(TArborNodeState::vsInitialized) ||
      node->States.contains(TArborNodeState::vsOnFreeNodeCallRequired)) {
    if (OnFreeNode) OnFreeNode(this, node);
  }
  FreeNodeRecord(node);
  // The node is gone by now and must not be used. During destruction no other node is selected,
  // since the rest go as well.
  if (updateCount_ == 0 && !destroying_) EnsureNodeSelected();
}

TCursor TBaseArborTree::DoGetCursor(TCursor cursor) {
  if (OnGetCursor) OnGetCursor(this, cursor);
  return cursor;
}

TCursor TBaseArborTree::DoGetHeaderCursor(TCursor cursor) {
  if (OnGetHeaderCursor) OnGetHeaderCursor(header_.get(), cursor);
  return cursor;
}

void TBaseArborTree::DoGetHintSize(PArborNode node, TColumnIndex column, TRect& r) {
  if (OnGetHintSize) OnGetHintSize(this, node, column, r);
}

// When both events are set only OnGetImageIndexEx is asked, and it alone can name an image list;
// otherwise nullptr goes back. index and ghosted keep the caller's values unless a handler changes
// them.
ArborImageList* TBaseArborTree::DoGetImageIndex(PArborNode node, TArborImageKind kind,
                                                TColumnIndex column, bool& ghosted, int& index) {
  ArborImageList* list = nullptr;
  if (OnGetImageIndexEx) {
    OnGetImageIndexEx(this, node, kind, column, ghosted, index, list);
  } else if (OnGetImageIndex) {
    OnGetImageIndex(this, node, kind, column, ghosted, index);
  }
  return list;
}

void TBaseArborTree::DoGetImageText(PArborNode node, TArborImageKind kind, TColumnIndex column,
                                    std::string& imageText) {
  if (OnGetImageText) OnGetImageText(this, node, kind, column, imageText);
}

// Gives the control's own hint_, whatever the node and column. lineBreakStyle is overwritten, so
// an override that calls this first, as the draw tree's does, has to set its own style afterwards.
std::string TBaseArborTree::DoGetNodeHint(PArborNode node, TColumnIndex column,
                                          TArborTooltipLineBreakStyle& lineBreakStyle) {
  (void)node;
  (void)column;
  lineBreakStyle = TArborTooltipLineBreakStyle::hlbDefault;
  return hint_;
}

std::string TBaseArborTree::DoGetNodeTooltip(PArborNode node, TColumnIndex column,
                                             TArborTooltipLineBreakStyle& lineBreakStyle) {
  (void)node;
  (void)column;
  lineBreakStyle = TArborTooltipLineBreakStyle::hlbDefault;
  return hint_;
}

int TBaseArborTree::DoGetNodeExtraWidth(PArborNode, TColumnIndex, TArborCanvas*) {
  return 0;
}

int TBaseArborTree::DoGetNodeWidth(PArborNode, TColumnIndex, TArborCanvas*) {
  return 0;
}

// Asks for the menu of a node and then of its parents: for C inside B inside A the handler is
// asked for C, B, then A, until it supplies a menu or clears askParent. Each round gets the same
// column and position; root_ is not offered.
QMenu* TBaseArborTree::DoGetPopupMenu(PArborNode node, TColumnIndex column, TPoint position) {
  QMenu* menu = nullptr;
  if (!OnGetPopupMenu) return nullptr;
  if (node != nullptr) {
    bool askParent = true;
    PArborNode run = node;
    while (true) {
      OnGetPopupMenu(this, run, column, position, askParent, menu);
      if (menu != nullptr || !askParent) break;
      run = run->Parent;
      if (run == nullptr || run == root_) break;
    }
  } else {
    // Without a node the handler is asked once, with kNoColumn whatever column the caller passed.
    // There is no parent to go on to, so askParent is not read.
    bool askParent = true;
    OnGetPopupMenu(this, nullptr, kNoColumn, position, askParent, menu);
  }
  return menu;
}

// The caller's value is overwritten before the handler sees it; on a 64-bit platform the handler
// starts from 8.
void TBaseArborTree::DoGetNodeDataSize(int& size) {
  // Room for one pointer, the usual user data.
  size = static_cast<int>(sizeof(void*));
  if (OnGetNodeDataSize) OnGetNodeDataSize(this, size);
}

void TBaseArborTree::DoHeaderClick(const TArborHeaderHitInfo& hitInfo) {
  if (OnHeaderClick) OnHeaderClick(header_.get(), hitInfo);
}

void TBaseArborTree::DoHeaderDblClick(const TArborHeaderHitInfo& hitInfo) {
  if (OnHeaderDblClick) OnHeaderDblClick(header_.get(), hitInfo);
}

void TBaseArborTree::DoHeaderDragged(TColumnIndex column, int oldPosition) {
  if (OnHeaderDragged) OnHeaderDragged(header_.get(), column, oldPosition);
}

void TBaseArborTree::DoHeaderDraggedOut(TColumnIndex column, TPoint dropPosition) {
  if (OnHeaderDraggedOut) OnHeaderDraggedOut(header_.get(), column, dropPosition);
}

bool TBaseArborTree::DoHeaderDragging(TColumnIndex column) {
  bool allowed = true;
  if (OnHeaderDragging) OnHeaderDragging(header_.get(), column, allowed);
  return allowed;
}

void TBaseArborTree::DoHeaderDraw(TArborCanvas& canvas, TArborTreeColumn* column, const TRect& r,
                                  bool hover, bool pressed, TArborDropMarkMode dropMark) {
  if (OnHeaderDraw) OnHeaderDraw(header_.get(), canvas, column, r, hover, pressed, dropMark);
}

void TBaseArborTree::DoHeaderDrawQueryElements(THeaderPaintInfo& paintInfo,
                                               THeaderPaintElements& elements) {
  if (OnHeaderDrawQueryElements) OnHeaderDrawQueryElements(header_.get(), paintInfo, elements);
}

void TBaseArborTree::DoHeaderMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnHeaderMouseDown) OnHeaderMouseDown(header_.get(), button, shift, x, y);
}

void TBaseArborTree::DoHeaderMouseMove(TShiftState shift, int x, int y) {
  if (OnHeaderMouseMove) OnHeaderMouseMove(header_.get(), shift, x, y);
}

void TBaseArborTree::DoHeaderMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnHeaderMouseUp) OnHeaderMouseUp(header_.get(), button, shift, x, y);
}

void TBaseArborTree::DoHotChange(PArborNode oldNode, PArborNode newNode) {
  if (OnHotChange) OnHotChange(this, oldNode, newNode);
}

int TBaseArborTree::DoIncrementalSearch(PArborNode node, const std::string& text) {
  int result = 0;
  if (OnIncrementalSearch) OnIncrementalSearch(this, node, text, result);
  return result;
}

// The result says whether a handler was asked, not whether it changed childCount, which stays
// untouched without one.
bool TBaseArborTree::DoInitChildren(PArborNode node, uint32_t& childCount) {
  if (!OnInitChildren) return false;
  OnInitChildren(this, node, childCount);
  return true;
}

void TBaseArborTree::DoInitNode(PArborNode parent, PArborNode node,
                                TArborNodeInitStates& initStates) {
  if (OnInitNode) OnInitNode(this, parent, node, initStates);
}

// Key and shift state go by reference, so a handler can turn one key into another as well as
// suppress the default action.
bool TBaseArborTree::DoKeyAction(TVirtualKey& charCode, TShiftState& shift) {
  bool doDefault = true;
  if (OnKeyAction) OnKeyAction(this, charCode, shift, doDefault);
  return doDefault;
}

void TBaseArborTree::DoMeasureItem(TArborCanvas& canvas, PArborNode node, int& nodeHeight) {
  if (OnMeasureItem) OnMeasureItem(this, canvas, node, nodeHeight);
}

void TBaseArborTree::DoMouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TBaseArborTree::DoMouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}

void TBaseArborTree::DoNodeCopied(PArborNode node) {
  if (OnNodeCopied) OnNodeCopied(this, node);
}

bool TBaseArborTree::DoNodeCopying(PArborNode node, PArborNode newParent) {
  bool allowed = true;
  if (OnNodeCopying) OnNodeCopying(this, node, newParent, allowed);
  return allowed;
}

void TBaseArborTree::DoNodeClick(const THitInfo& hitInfo) {
  if (OnNodeClick) OnNodeClick(this, hitInfo);
}

void TBaseArborTree::DoNodeDblClick(const THitInfo& hitInfo) {
  if (OnNodeDblClick) OnNodeDblClick(this, hitInfo);
}

bool TBaseArborTree::DoNodeHeightDblClickResize(PArborNode node, TColumnIndex column,
                                                TShiftState shift, TPoint p) {
  bool allowed = true;
  if (OnNodeHeightDblClickResize) OnNodeHeightDblClickResize(this, node, column, shift, p, allowed);
  return allowed;
}

// The handler may correct trackPoint, which goes back to the caller, while p is only a copy.
bool TBaseArborTree::DoNodeHeightTracking(PArborNode node, TColumnIndex column, TShiftState shift,
                                          TPoint& trackPoint, TPoint p) {
  bool allowed = true;
  if (OnNodeHeightTracking) OnNodeHeightTracking(this, node, column, shift, trackPoint, p, allowed);
  return allowed;
}

void TBaseArborTree::DoNodeMoved(PArborNode node) {
  if (OnNodeMoved) OnNodeMoved(this, node);
}

bool TBaseArborTree::DoNodeMoving(PArborNode node, PArborNode newParent) {
  bool allowed = true;
  if (OnNodeMoving) OnNodeMoving(this, node, newParent, allowed);
  return allowed;
}

bool TBaseArborTree::DoPaintBackground(TArborCanvas& canvas, const TRect& r) {
  bool handled = false;
  if (OnPaintBackground) OnPaintBackground(this, canvas, r, handled);
  return handled;
}

void TBaseArborTree::DoRemoveFromSelection(PArborNode node) {
  if (OnRemoveFromSelection) OnRemoveFromSelection(this, node);
}

void TBaseArborTree::DoReset(PArborNode node) {
  if (OnResetNode) OnResetNode(this, node);
}

void TBaseArborTree::DoScroll(int deltaX, int deltaY) {
  if (OnScroll) OnScroll(this, deltaX, deltaY);
}

// A bar other than SB_VERT is treated as the horizontal one. OnShowScrollBar is raised on each
// call, even when the policy was already right.
void TBaseArborTree::DoShowScrollBar(int bar, bool show) {
  // Qt shows a bar by its policy: as needed (while its range is not empty),
  // always (disabled when there is nothing to scroll), or never.
  const Qt::ScrollBarPolicy policy =
      !show ? Qt::ScrollBarAlwaysOff
            : (scrollBarOptions_->AlwaysVisible() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
  if (bar == SB_VERT) {
    // Setting a policy can make Qt lay out the scroll area again, so it is set only when it
    // differs.
    if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
  } else if (horizontalScrollBarPolicy() != policy) {
    setHorizontalScrollBarPolicy(policy);
  }
  if (OnShowScrollBar) OnShowScrollBar(this, bar, show);
}

void TBaseArborTree::DoStartOperation(TArborOperationKind kind) {
  if (OnStartOperation) OnStartOperation(this, kind);
}

// Works like DoChange for the tree's structure: the pending state, node and reason are reset after
// the handler has run, with crIgnore as the resting value. The timer is touched only when a window
// handle exists.
void TBaseArborTree::DoStructureChange(PArborNode node, TChangeReason reason) {
  if (HandleAllocated()) StopTimer(kStructureChangeTimer);
  if (OnStructureChange) OnStructureChange(this, node, reason);
  LeaveState(TArborTreeState::tsStructureChangePending);
  lastStructureChangeNode_ = nullptr;
  lastStructureChangeReason_ = TChangeReason::crIgnore;
}

void TBaseArborTree::DoUpdating(TArborUpdateState state) {
  if (OnUpdating) OnUpdating(this, state);
}

// A cell counts as empty until a handler says otherwise.
bool TBaseArborTree::ColumnIsEmpty(PArborNode node, TColumnIndex column) {
  bool isEmpty = true;
  if (OnGetCellIsEmpty) OnGetCellIsEmpty(this, node, column, isEmpty);
  return isEmpty;
}

}  // namespace orvelle
