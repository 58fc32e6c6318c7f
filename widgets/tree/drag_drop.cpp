// Drag and drop with the in-process drag manager: the drop target node and
// mode under the pointer, the drop mark, auto-expansion of a collapsed
// target, edge scrolling, and OnDragOver / OnDragDrop for the decision and
// the drop.

#include <QCursor>
#include <QGuiApplication>

#include "widgets/tree/base_tree.h"

namespace orvelle {

namespace {

// The product of two sets is what they share, so mouse button flags drop out and only Shift and
// Ctrl, with Alt on request, are left.
TShiftState KeyboardShift(TShiftState s, bool withAlt) {
  TShiftState keys{TShiftStateFlag::ssShift, TShiftStateFlag::ssCtrl};
  if (withAlt) keys.insert(TShiftStateFlag::ssAlt);
  return s * keys;
}

// A drop would count as a move here, but DragMessage returns from its drop case before it asks for
// a state.
TDragState DragStateOf(TArborDragMessageKind kind) {
  switch (kind) {
    case TArborDragMessageKind::dmDragEnter:
      return TDragState::dsDragEnter;
    case TArborDragMessageKind::dmDragLeave:
      return TDragState::dsDragLeave;
    default:
      return TDragState::dsDragMove;
  }
}

}  // namespace

// Answers one message of the drag manager. Enter, leave and move first adjust the state or scroll,
// then pass through DragOver, which finds the target node and mode, and then through DoDragOver,
// whose result becomes Accept. A drop skips that and uses the saved target and the last mode.
void TBaseArborTree::DragMessage(TArborDragMessage& message) {
  // A drag of a control stands for the control, unless its start supplied
  // an object of its own.
  QObject* source = message.DragObject != nullptr ? message.DragObject : message.Source;
  const QPoint client = viewport()->mapFromGlobal(QPoint(message.ScreenPos.X, message.ScreenPos.Y));
  const TPoint p{client.x(), client.y()};
  switch (message.Kind) {
    case TArborDragMessageKind::dmDragEnter:
      DoStateChange(TArborTreeState::tsDragging);
      break;
    // tsDragFinished takes the place of tsDragging, so DragFinished still gets past its opening
    // test after the pointer has left.
    case TArborDragMessageKind::dmDragLeave:
      DoStateChange(TArborTreeStates{TArborTreeState::tsDragFinished},
                    TArborTreeStates{TArborTreeState::tsDragging});
      break;
    case TArborDragMessageKind::dmDragMove:
      DoAutoScroll(p.X, p.Y);
      break;
    case TArborDragMessageKind::dmDragDrop: {
      // The drop is reported once, to the target restored from the last move.
      const TShiftState shift = KeyboardShift(CurrentShiftState(), true);
      if (dropTargetNode_ != nullptr) InvalidateNode(dropTargetNode_);
      dropTargetNode_ = savedDropTarget_;
      StopTimer(kExpandTimer);
      DoDragDrop(source, shift, p, lastDropMode_);
      if (dropTargetNode_ != nullptr) InvalidateNode(dropTargetNode_);
      // Cleared only after DoDragDrop has run, so the next drag starts without a target.
      dropTargetNode_ = nullptr;
      savedDropTarget_ = nullptr;
      DoStateChange({}, TArborTreeStates{TArborTreeState::tsDragging});
      return;
    }
  }
  const TDragState state = DragStateOf(message.Kind);
  // DragOver maps the position itself and so gets screen coordinates, while DoDragOver below gets
  // the client point. The return value is not used: Accept is asked for even after a failure
  // there.
  DragOver(source, KeyboardShift(CurrentShiftState(), false), state, message.ScreenPos);
  message.Accept =
      DoDragOver(source, KeyboardShift(CurrentShiftState(), true), state, p, lastDropMode_);
  // Copied before the leave case below clears dropTargetNode_; the drop case restores the target
  // from this copy.
  savedDropTarget_ = dropTargetNode_;
  if (message.Kind == TArborDragMessageKind::dmDragLeave) {
    StopTimer(kExpandTimer);
    if (dropTargetNode_ != nullptr) InvalidateNode(dropTargetNode_);
    dropTargetNode_ = nullptr;
  }
}

// Scrolls first and hit tests afterwards, so the node is looked up where it lies after the scroll.
// Target, mode and timer change only when the node or the mode differs from the last call.
bool TBaseArborTree::DragOver(QObject* source, TShiftState keyState, TDragState state, TPoint pt) {
  try {
    const QPoint client = viewport()->mapFromGlobal(QPoint(pt.X, pt.Y));
    const TPoint p{client.x(), client.y()};
    // One scroll step at once toward an edge under the pointer.
    const TScrollDirections directions = DetermineScrollDirections(p.X, p.Y);
    if (!directions.empty()) {
      int dx = 0;
      int dy = 0;
      // offsetY_ is zero at the top and negative further down, so a positive dy scrolls up. The
      // step is capped at the client height.
      if (directions.contains(TScrollDirection::sdUp) && offsetY_ < 0) {
        dy = std::min(ClientHeight(), static_cast<int>(scrollBarOptions_->VerticalIncrement()));
      }
      // Room is left below while the client's lower edge is short of the range: with a height of
      // 300, offsetY_ of -100 and rangeY_ of 500, 400 is under 500 and the tree scrolls.
      if (directions.contains(TScrollDirection::sdDown) && ClientHeight() - offsetY_ < rangeY_) {
        dy = -std::min(ClientHeight(), static_cast<int>(scrollBarOptions_->VerticalIncrement()));
      }
      // The scrolled distance is tested as a positive number here, yet dx follows the sign rule of
      // dy: positive toward the left edge, negative toward the right.
      if (directions.contains(TScrollDirection::sdLeft) && EffectiveOffsetX() > 0) {
        dx = scrollBarOptions_->HorizontalIncrement();
      }
      if (directions.contains(TScrollDirection::sdRight) &&
          ClientWidth() + EffectiveOffsetX() < rangeX_) {
        dx = -scrollBarOptions_->HorizontalIncrement();
      }
      if (dx != 0 || dy != 0) {
        DoSetOffsetXY(TPoint{offsetX_ + dx, offsetY_ + dy}, kDefaultScrollUpdateOptions);
      }
    }
    TShiftState shift = keyState;
    // DragMessage passes keyboard flags only, so the buttons are added from the tree's own states.
    if (InState(TArborTreeState::tsLeftButtonDown)) shift.insert(TShiftStateFlag::ssLeft);
    if (InState(TArborTreeState::tsMiddleButtonDown)) shift.insert(TShiftStateFlag::ssMiddle);
    if (InState(TArborTreeState::tsRightButtonDown)) shift.insert(TShiftStateFlag::ssRight);
    THitInfo hit;
    GetHitTestInfoAt(p.X, p.Y, true, hit);
    TRect r;
    // Without a node r keeps its initial value; DetermineDropMode returns dmNowhere before reading
    // it.
    if (hit.HitNode != nullptr) r = GetDisplayRect(hit.HitNode, kNoColumn, false);
    const TDropMode mode = DetermineDropMode(p, hit, r);
    if (hit.HitNode != dropTargetNode_ || mode != lastDropMode_) {
      lastDropMode_ = mode;
      // Only the mode changed: the row is repainted for it, and a running expand timer is not
      // restarted.
      if (hit.HitNode == dropTargetNode_) {
        InvalidateRect(r);
      } else {
        StopTimer(kExpandTimer);
        PArborNode old = dropTargetNode_;
        dropTargetNode_ = hit.HitNode;
        if (focusedColumn_ < 0 && header_->UseColumns()) focusedColumn_ = header_->MainColumn();
        if (old != nullptr) InvalidateNode(old);
        InvalidateRect(r);
        // An expanded node starts the timer as well; DoDragExpand tests for that when it runs.
        if (options_->AutoOptions().contains(TArborAutoOption::toAutoDropExpand) &&
            dropTargetNode_ != nullptr &&
            dropTargetNode_->States.contains(TArborNodeState::vsHasChildren)) {
          StartTimer(kExpandTimer, autoExpandDelay_);
        }
      }
    }
    viewport()->update();
    // The result is not used here. DragMessage calls DoDragOver again and takes Accept from that
    // call.
    DoDragOver(source, shift, state, p, lastDropMode_);
    return true;
  } catch (...) {
    // The drag goes on; the failure is reported, not raised.
    ReportEventException("drag over");
    return false;
  }
}

// Label and icons mean the node itself wherever the pointer is in the row. Elsewhere the row's
// halves decide, but only while toShowDropmark is set.
TDropMode TBaseArborTree::DetermineDropMode(TPoint p, const THitInfo& hitInfo,
                                            const TRect& nodeRect) {
  if (hitInfo.HitNode == nullptr) return TDropMode::dmNowhere;
  const THitPositions hp = hitInfo.HitPositions;
  if (hp.contains(THitPosition::hiOnItemLabel) || hp.contains(THitPosition::hiOnNormalIcon) ||
      hp.contains(THitPosition::hiOnStateIcon)) {
    return TDropMode::dmOnNode;
  }
  if (!options_->PaintOptions().contains(TArborPaintOption::toShowDropmark)) {
    return TDropMode::dmOnNode;
  }
  // The middle line counts as below: for a row from 100 to 120 the middle is 110, so 109 gives
  // dmAbove and 110 gives dmBelow.
  return p.Y < (nodeRect.Top + nodeRect.Bottom) / 2 ? TDropMode::dmAbove : TDropMode::dmBelow;
}

// Stopping the timer first makes the expansion happen once per wait. The node is tested again
// because ToggleNode would collapse one that was expanded meanwhile.
void TBaseArborTree::DoDragExpand() {
  StopTimer(kExpandTimer);
  if (dropTargetNode_ != nullptr &&
      dropTargetNode_->States.contains(TArborNodeState::vsHasChildren) &&
      !dropTargetNode_->States.contains(TArborNodeState::vsExpanded)) {
    ToggleNode(dropTargetNode_);
    viewport()->update();
  }
}

void TBaseArborTree::DragLeave() {
  StopTimer(kExpandTimer);
  if (dropTargetNode_ != nullptr) InvalidateNode(dropTargetNode_);
  dropTargetNode_ = nullptr;
  viewport()->update();
  DoDragOver(nullptr, TShiftState{}, TDragState::dsDragLeave, TPoint{0, 0}, lastDropMode_);
}

QCursor TBaseArborTree::GetDragCursor(bool accepted) const {
  return CursorFromArbor(accepted ? dragCursor_ : crNoDrop);
}

void TBaseArborTree::DragStarted(QObject*& dragObject) {
  DoStartDrag(dragObject);
}

// The object is passed by reference, so what the handler puts there travels back through
// DragStarted to the drag manager, which sends it as DragObject. tsUserDragObject stays set until
// DragFinished.
void TBaseArborTree::DoStartDrag(QObject*& dragObject) {
  if (OnStartDrag) OnStartDrag(this, dragObject);
  if (dragObject != nullptr) DoStateChange(TArborTreeState::tsUserDragObject);
  // The pressed selection is what is dragged: the release that ends the drag
  // must not shrink it to one node.
  LeaveState(TArborTreeState::tsClearPending);
}

// Called by the drag manager once it has reset itself, with a null target if nothing took the
// drop. The dragged selection is kept until DoEndDrag returns, and is cleared on an exception too.
void TBaseArborTree::DragEnded(QObject* target, TPoint screenPos) {
  const QPoint client = viewport()->mapFromGlobal(QPoint(screenPos.X, screenPos.Y));
  try {
    DoEndDrag(target, client.x(), client.y());
  } catch (...) {
    dragSelection_.clear();
    throw;
  }
  dragSelection_.clear();
  // The source's own release was the drag's: the tree gets one of its own.
  dragEndScreenPos_ = screenPos;
  dragEndKnown_ = true;
  // Set even if the pointer never entered this tree, since DragFinished returns at once without
  // one of the two drag states.
  DoStateChange(TArborTreeState::tsDragFinished);
  DragFinished();
}

void TBaseArborTree::DoEndDrag(QObject* target, int x, int y) {
  if (OnEndDrag) OnEndDrag(this, target, x, y);
}

// Makes up the button release that the drag manager kept from the tree and sends it through
// WindowProc. The drag states are left first, so a second call returns without another release.
void TBaseArborTree::DragFinished() {
  if (!InState(TArborTreeState::tsDragging) && !InState(TArborTreeState::tsDragFinished)) return;
  DoStateChange({}, TArborTreeStates{TArborTreeState::tsUserDragObject, TArborTreeState::tsDragging,
                                     TArborTreeState::tsDragFinished});
  TArborMessage release;
  release.Kind = TArborMessageKind::amButtonUp;
  if (InState(TArborTreeState::tsRightButtonDown)) {
    release.Button = TMouseButton::mbRight;
  } else if (InState(TArborTreeState::tsMiddleButtonDown)) {
    release.Button = TMouseButton::mbMiddle;
  } else {
    release.Button = TMouseButton::mbLeft;
  }
  // The position stored by DragEnded is used once; without it the cursor's present position stands
  // in.
  const QPoint global =
      dragEndKnown_ ? QPoint(dragEndScreenPos_.X, dragEndScreenPos_.Y) : QCursor::pos();
  dragEndKnown_ = false;
  const QPoint client = viewport()->mapFromGlobal(global);
  release.Pos = TPoint{client.x(), client.y()};
  release.ScreenPos = TPoint{global.x(), global.y()};
  WindowProc(release);
}

void TBaseArborTree::EnsureNodeFocused() {
  if (focusedNode_ == nullptr)
    SetFocusedNode(GetFirstVisible(nullptr, TChildrenAbove::caConsider, TFilteredNodes::fnSkip));
}

int TBaseArborTree::SystemDragEnter(uint32_t keyState, TPoint pt, uint32_t& effect) {
  (void)keyState;
  (void)pt;
  (void)effect;
  return static_cast<int>(0x80004005u);  // E_FAIL: drags between processes are not taken
}

// Prepares the selection and arms the drag manager; p is in viewport coordinates. The focused node
// joins the selection before GetSortedSelection, or it would be absent from dragSelection_.
void TBaseArborTree::DoDragging(TPoint p) {
  if (hotNode_ != nullptr) {
    InvalidateNode(hotNode_);
    hotNode_ = nullptr;
  }
  if (focusedNode_ != nullptr && !Selected(focusedNode_)) {
    PArborNode node = focusedNode_;
    InternalAddToSelection(&node, 1, false);
    InvalidateNode(node);
  }
  viewport()->update();
  dragSelection_ = GetSortedSelection(true);
  LeaveState(TArborTreeState::tsClearPending);
  lastDropMode_ = TDropMode::dmOnNode;
  const QPoint global = viewport()->mapToGlobal(QPoint(p.X, p.Y));
  // With a threshold of 0 the first move of one pixel starts the drag.
  DragManager::Instance().BeginDrag(this, this, global, Qt::LeftButton, 0);
}

}  // namespace orvelle
