// Mouse input: Qt's events become the tree's button messages, which the
// header sees first; the tree turns them into selection, focus, expansion,
// check-box presses, node-height tracking, the rubber band, hot tracking,
// pop-up menus and the start of a drag.

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>

#include "widgets/base/qt_keys.h"
#include "widgets/tree/base_tree.h"
#include "widgets/tree/platform.h"
#include "widgets/tree/worker_thread.h"

namespace orvelle {

namespace {

// Left has no return of its own and drops out of the switch, so the final return also covers it.
// ButtonDown enters the state found here, and WindowProc looks for the same one when a release
// comes in over the header.
TArborTreeState ButtonDownState(TMouseButton b) {
  switch (b) {
    case TMouseButton::mbRight:
      return TArborTreeState::tsRightButtonDown;
    case TMouseButton::mbMiddle:
      return TArborTreeState::tsMiddleButtonDown;
    case TMouseButton::mbLeft:
      break;
  }
  return TArborTreeState::tsLeftButtonDown;
}

TArborTreeState DblClickState(TMouseButton b) {
  switch (b) {
    case TMouseButton::mbRight:
      return TArborTreeState::tsRightDblClick;
    case TMouseButton::mbMiddle:
      return TArborTreeState::tsMiddleDblClick;
    case TMouseButton::mbLeft:
      break;
  }
  return TArborTreeState::tsLeftDblClick;
}

// The way back from MouseMessage's mapping, needed because DragManager watches for the release of
// a Qt button.
Qt::MouseButton QtButton(TMouseButton b) {
  switch (b) {
    case TMouseButton::mbRight:
      return Qt::RightButton;
    case TMouseButton::mbMiddle:
      return Qt::MiddleButton;
    case TMouseButton::mbLeft:
      break;
  }
  return Qt::LeftButton;
}

// The header is resizing or dragging a column.
bool HeaderBusy(TArborHeader& header) {
  // The pending states count too, so the header is already busy before the resize or column drag
  // proper begins.
  const THeaderStates s = header.States();
  return s.contains(THeaderState::hsColumnWidthTracking) ||
         s.contains(THeaderState::hsColumnWidthTrackPending) ||
         s.contains(THeaderState::hsHeightTracking) ||
         s.contains(THeaderState::hsHeightTrackPending) || s.contains(THeaderState::hsDragging) ||
         s.contains(THeaderState::hsDragPending);
}

// Both rectangles' bounds, degenerate ones included (a band starts as a line).
TRect Bounds(const TRect& a, const TRect& b) {
  // The bounds of {10,10,10,10} and {10,10,30,25} are {10,10,30,25}. A union that skipped empty
  // rectangles would lose the area of a band that is still a line.
  return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
               std::max(a.Bottom, b.Bottom)};
}

}  // namespace

// Translates a Qt mouse event into the tree's own message. Any button other than right or middle
// becomes mbLeft, including the Qt::NoButton that Qt reports for a move, so Button means nothing
// in an amMouseMove message; the buttons held down are in Shift.
TArborMessage TBaseArborTree::MouseMessage(TArborMessageKind kind, const QMouseEvent& event) {
  TArborMessage m;
  m.Kind = kind;
  switch (event.button()) {
    case Qt::RightButton:
      m.Button = TMouseButton::mbRight;
      break;
    case Qt::MiddleButton:
      m.Button = TMouseButton::mbMiddle;
      break;
    default:
      m.Button = TMouseButton::mbLeft;
      break;
  }
  const QPoint p = event.position().toPoint();
  const QPoint g = event.globalPosition().toPoint();
  m.Pos = TPoint{p.x(), p.y()};
  m.ScreenPos = TPoint{g.x(), g.y()};
  m.Shift = ShiftStateFromQt(event.modifiers(), event.buttons());
  return m;
}

// ---- Qt events ---------------------------------------------------------------------

void TBaseArborTree::mousePressEvent(QMouseEvent* event) {
  // Qt does not support exceptions passing through its event loop, so each handler here catches
  // and reports its own. The event is accepted even after a failure, which keeps Qt from offering
  // it to the parent widget.
  try {
    CancelHint();
    TArborMessage m = MouseMessage(TArborMessageKind::amButtonDown, *event);
    WindowProc(m);
  } catch (...) {
    ReportEventException("mouse press");
  }
  event->accept();
}

void TBaseArborTree::mouseReleaseEvent(QMouseEvent* event) {
  try {
    TArborMessage m = MouseMessage(TArborMessageKind::amButtonUp, *event);
    WindowProc(m);
  } catch (...) {
    ReportEventException("mouse release");
  }
  event->accept();
}

// Qt sends this event in place of the second press, so a double click arrives as press, release,
// double click, release. Whatever the second press has to start must therefore be started on this
// path as well.
void TBaseArborTree::mouseDoubleClickEvent(QMouseEvent* event) {
  try {
    CancelHint();
    TArborMessage m = MouseMessage(TArborMessageKind::amButtonDblClick, *event);
    WindowProc(m);
  } catch (...) {
    ReportEventException("mouse double click");
  }
  event->accept();
}

void TBaseArborTree::mouseMoveEvent(QMouseEvent* event) {
  try {
    TArborMessage m = MouseMessage(TArborMessageKind::amMouseMove, *event);
    WindowProc(m);
  } catch (...) {
    ReportEventException("mouse move");
  }
  event->accept();
}

void TBaseArborTree::contextMenuEvent(QContextMenuEvent* event) {
  // A mouse click's menu follows the button release (see ButtonUp); only the
  // keyboard's request comes this way.
  try {
    if (event->reason() != QContextMenuEvent::Mouse) {
      // The position is only a placeholder: for the keyboard, ContextMenuMessage works out the
      // place from the focused row.
      ContextMenuMessage(TPoint{-1, -1}, true);
    }
  } catch (...) {
    ReportEventException("context menu");
  }
  event->accept();
}

void TBaseArborTree::WindowProc(TArborMessage& message) {
  // Returning true means that the header used the message, and the tree then does nothing at all
  // with it.
  if (header_->HandleHeaderMessage(message)) return;
  // The header band is not part of the rows: presses there that the header
  // left alone are nobody's (a release belongs to where its press was).
  const bool inHeader = header_->PointInHeader(message.Pos);
  switch (message.Kind) {
    case TArborMessageKind::amButtonDown:
      if (!inHeader) ButtonDown(message);
      break;
    case TArborMessageKind::amButtonUp:
      // With the button's down state set, the press went to the rows, so a release over the header
      // still reaches ButtonUp. Otherwise a rubber band pulled up into the header would stay
      // active after the button was let go.
      if (!inHeader || InState(ButtonDownState(message.Button))) ButtonUp(message);
      break;
    case TArborMessageKind::amButtonDblClick:
      if (!inHeader) ButtonDblClick(message);
      break;
    case TArborMessageKind::amMouseMove:
      MouseMove(message);
      break;
    case TArborMessageKind::amMouseLeave:
      MouseLeave();
      break;
    default:
      break;
  }
}

// ---- Button messages -------------------------------------------------------------

void TBaseArborTree::ButtonDown(TArborMessage& message) {
  // The state is entered before any return or handler, so OnMouseDown already sees it, and
  // ButtonUp leaves it again even when the header was busy and the press did nothing else.
  DoStateChange(ButtonDownState(message.Button));
  if (message.Button != TMouseButton::mbLeft && HeaderBusy(*header_)) return;
  if (OnMouseDown) OnMouseDown(this, message.Button, message.Shift, message.Pos.X, message.Pos.Y);
  const TArborSelectionOptions so = options_->SelectionOptions();
  if (message.Button == TMouseButton::mbLeft ||
      (message.Button == TMouseButton::mbMiddle &&
       so.contains(TArborSelectionOption::toMiddleClickSelect)) ||
      (message.Button == TMouseButton::mbRight &&
       so.contains(TArborSelectionOption::toRightClickSelect))) {
    THitInfo hit;
    // The hit test comes after OnMouseDown, so it reflects whatever the handler did to the tree.
    GetHitTestInfoAt(message.Pos.X, message.Pos.Y, true, hit);
    HandleMouseDown(message, hit);
  }
}

// The order differs by button. Left finishes the tree's own work before OnMouseUp, so the handler
// sees the final selection; middle and right call OnMouseUp first and touch the selection
// afterwards, and only with their select option on.
void TBaseArborTree::ButtonUp(TArborMessage& message) {
  const TArborSelectionOptions so = options_->SelectionOptions();
  THitInfo hit;
  switch (message.Button) {
    case TMouseButton::mbLeft:
      // A height change needs no further step here: MouseMove has set the height on each move, so
      // leaving the states is enough to keep the last one.
      DoStateChange({}, TArborTreeStates{TArborTreeState::tsNodeHeightTracking,
                                         TArborTreeState::tsNodeHeightTrackPending,
                                         TArborTreeState::tsLeftButtonDown});
      GetHitTestInfoAt(message.Pos.X, message.Pos.Y, true, hit);
      HandleMouseUp(message.Shift, hit);
      if (OnMouseUp) OnMouseUp(this, message.Button, message.Shift, message.Pos.X, message.Pos.Y);
      // A press that is dragged out of the viewport and released there raises OnMouseUp but is no
      // click.
      if (viewport()->rect().contains(QPoint(message.Pos.X, message.Pos.Y))) Click();
      break;
    case TMouseButton::mbMiddle:
      LeaveState(TArborTreeState::tsMiddleButtonDown);
      if (HeaderBusy(*header_)) return;
      if (OnMouseUp) OnMouseUp(this, message.Button, message.Shift, message.Pos.X, message.Pos.Y);
      if (so.contains(TArborSelectionOption::toMiddleClickSelect)) {
        GetHitTestInfoAt(message.Pos.X, message.Pos.Y, true, hit);
        HandleMouseUp(message.Shift, hit);
      }
      break;
    case TMouseButton::mbRight:
      // A leftover tsPopupMenuShown has to go first, or ContextMenuMessage at the end of this case
      // would take it for a menu opened by this click and open none.
      DoStateChange({}, TArborTreeStates{TArborTreeState::tsRightButtonDown,
                                         TArborTreeState::tsPopupMenuShown});
      if (HeaderBusy(*header_)) return;
      CancelHint();
      // With a menu about to open, the band is dropped here and repainted away. Without one,
      // HandleMouseUp ends it below.
      if ((InState(TArborTreeState::tsDrawSelPending) ||
           InState(TArborTreeState::tsDrawSelecting)) &&
          PopupMenu() != nullptr) {
        DoStateChange({}, TArborTreeStates{TArborTreeState::tsDrawSelPending,
                                           TArborTreeState::tsDrawSelecting});
        Invalidate();
      }
      if (OnMouseUp) OnMouseUp(this, message.Button, message.Shift, message.Pos.X, message.Pos.Y);
      // The platform's own handling of the release raises the context-menu
      // message, which ends a pending clear, before the tree handles the
      // release: a right click on a selected row keeps the selection.
      LeaveState(TArborTreeState::tsClearPending);
      GetHitTestInfoAt(message.Pos.X, message.Pos.Y, true, hit);
      if (so.contains(TArborSelectionOption::toRightClickSelect)) HandleMouseUp(message.Shift, hit);
      // At most one menu opens. When DoPopupMenu finds one it enters tsPopupMenuShown, and the
      // ContextMenuMessage call below sees that state, clears it and returns without opening a
      // second menu.
      if (PopupMenu() == nullptr) DoPopupMenu(hit.HitNode, hit.HitColumn, message.Pos);
      // The platform follows a right-button release with the context menu.
      ContextMenuMessage(message.ScreenPos, false);
      break;
  }
}

void TBaseArborTree::Click() {
  // An assigned OnClick replaces the action; the action is triggered only when there is no
  // handler.
  if (OnClick) {
    OnClick(this);
  } else if (action_ != nullptr) {
    action_->trigger();
  }
}

void TBaseArborTree::ButtonDblClick(TArborMessage& message) {
  const TArborTreeState state = DblClickState(message.Button);
  DoStateChange(state);
  // Leaves the double-click state on every way out of the method, including an exception thrown by
  // a handler.
  struct Leave {
    TBaseArborTree* tree;
    TArborTreeState state;
    ~Leave() { tree->LeaveState(state); }
  } leave{this, state};
  if (message.Button == TMouseButton::mbLeft && OnDblClick) OnDblClick(this);
  const TArborSelectionOptions so = options_->SelectionOptions();
  if (message.Button == TMouseButton::mbLeft ||
      (message.Button == TMouseButton::mbMiddle &&
       so.contains(TArborSelectionOption::toMiddleClickSelect)) ||
      (message.Button == TMouseButton::mbRight &&
       so.contains(TArborSelectionOption::toRightClickSelect))) {
    THitInfo hit;
    GetHitTestInfoAt(message.Pos.X, message.Pos.Y, true, hit);
    HandleMouseDblClick(message, hit);
  }
}

// ---- The press -----------------------------------------------------------------------

// What a press hit and what it may do, as HandleMouseDown's steps see it.
struct TBaseArborTree::MousePress {
  PArborNode hitNode = nullptr;
  THitPositions hp;
  // Equal to focusedColumn_ when the press may not move the column focus.
  TColumnIndex newColumn = kNoColumn;
  bool columnChanged = false;
  // Shift and Ctrl of the press (Alt is taken out).
  TShiftState shift;
  // Kept apart from shift, because Alt changes what counts as a hit instead of how the selection
  // is extended.
  bool altPressed = false;
  bool nodeChanged = false;
  bool isLabelHit = false;
  bool isCellHit = false;
  bool isAnyHit = false;
  // Whether the hit node was selected before the press changed anything. False without a label or
  // cell hit, even if the row under the pointer is selected.
  bool nodeSelected = false;
  bool multiSelect = false;
  bool shiftEmpty = false;
  // Whether a press beside the label may drag the row. When it holds, no rubber band is prepared.
  bool fullRowDrag = false;
  bool autoDrag = false;
};

// Carries a press through its possible uses in a fixed order: node-height tracking, expand button,
// check box, selection and rubber band, focus, drag. A step that claims the press returns, so a
// click on the expand button or check box changes neither the selection nor the focused node.
void TBaseArborTree::HandleMouseDown(TArborMessage& message, THitInfo& hitInfo) {
  // Focus first: taking it may scroll.
  if (!hasFocus() && focusPolicy() != Qt::NoFocus && isEnabled() && isVisible()) {
    setFocus(Qt::MouseFocusReason);
    // The earlier hit would name the row that stood under the pointer before the scroll.
    GetHitTestInfoAt(message.Pos.X, message.Pos.Y, true, hitInfo);
  }
  // Remembered for the release and the double click, which raise their column events only when
  // they hit this same column.
  header_->Columns().ClickIndex = hitInfo.HitColumn;
  const MousePress press = ClassifyMousePress(message, hitInfo);
  const THitPositions hp = press.hp;
  // Only the left button resizes. When StartNodeHeightTracking refuses, the press goes on as an
  // ordinary one.
  if (message.Button == TMouseButton::mbLeft && hp.contains(THitPosition::hiOnItem) &&
      (hp.contains(THitPosition::hiUpperSplitter) || hp.contains(THitPosition::hiLowerSplitter)) &&
      StartNodeHeightTracking(message, hitInfo)) {
    return;
  }
  // The expand button and the check box.
  if (hp.contains(THitPosition::hiOnItemButton) && press.hitNode != nullptr &&
      press.hitNode->States.contains(TArborNodeState::vsHasChildren)) {
    // Any button that gets this far toggles the node. A node without vsHasChildren does not enter
    // this branch, and its press goes on to the selection.
    ToggleNode(press.hitNode);
    return;
  }
  if (hp.contains(THitPosition::hiOnItemCheckbox) && press.hitNode != nullptr) {
    // Other buttons are swallowed on the check box: they start no check press and do not select
    // the row either.
    if (message.Button == TMouseButton::mbLeft) {
      StartCheckPress(press.hitNode, TArborTreeState::tsMouseCheckPending);
    }
    return;
  }
  const bool bandPrepared = PrepareMouseSelection(press, message, hitInfo);
  // A label hit prepares no band, so what stops here is a press on empty space or one made with
  // Alt. A cell hit under toFullRowSelect goes on and can focus and select its row while the band
  // waits for movement.
  if (bandPrepared && (!press.isCellHit || hp.contains(THitPosition::hiNowhere))) return;

  lastClickPos_ = message.Pos;
  // PrepareMouseSelection puts the same question before it touches the selection, so a single
  // press can ask DoFocusChanging twice. An implementation must give the same answer both times
  // and have no side effects that matter when repeated.
  if (press.isAnyHit &&
      DoFocusChanging(focusedNode_, press.hitNode, focusedColumn_, press.newColumn)) {
    FocusPressedNode(press);
  }
  // A drag starts once the pointer moved far enough. A dock drag would be
  // the platform's, and Qt docks no plain widget: a tree of the kind dkDock
  // starts none.
  if (press.autoDrag && press.isAnyHit && dragKind_ == TDragKind::dkDrag) {
    // A right press where a menu is available starts no drag, because the release is going to open
    // that menu.
    if (message.Button == TMouseButton::mbRight &&
        HasPopupMenu(press.hitNode, hitInfo.HitColumn, message.Pos)) {
      return;
    }
    DragManager::Instance().BeginDrag(this, this, QPoint(message.ScreenPos.X, message.ScreenPos.Y),
                                      QtButton(message.Button));
  }
}

// Sorts the press into flags before the selection or focus is changed, so nodeSelected,
// nodeChanged and columnChanged all compare against the state before the press. The later steps
// rely on that, since by then the tree itself may already hold the new values.
TBaseArborTree::MousePress TBaseArborTree::ClassifyMousePress(const TArborMessage& message,
                                                              const THitInfo& hitInfo) {
  const TArborSelectionOptions so = options_->SelectionOptions();
  const TArborMiscOptions mo = options_->MiscOptions();
  MousePress press;
  press.hitNode = hitInfo.HitNode;
  press.hp = hitInfo.HitPositions;
  const THitPositions hp = press.hp;

  // The column that gets the focus.
  press.newColumn = focusedColumn_;
  if (hp.contains(THitPosition::hiOnItemLabel) ||
      so.contains(TArborSelectionOption::toFullRowSelect) ||
      mo.contains(TArborMiscOption::toGridExtensions)) {
    // With column 0 focused and toExtendedFocus on, a label press in column 2 gives newColumn 2
    // and columnChanged true. If column 2 does not allow focus, newColumn returns to 0 and
    // columnChanged is false. Without toExtendedFocus the main column is used wherever the press
    // fell.
    press.newColumn = so.contains(TArborSelectionOption::toExtendedFocus) ? hitInfo.HitColumn
                                                                          : header_->MainColumn();
    if (header_->UseColumns() && !header_->AllowFocus(press.newColumn)) {
      press.newColumn = focusedColumn_;
    }
    press.columnChanged = press.newColumn != focusedColumn_;
  }

  // Modifiers.
  press.shift = message.Shift * TShiftState{TShiftStateFlag::ssShift, TShiftStateFlag::ssCtrl,
                                            TShiftStateFlag::ssAlt};
  // Alt moves to its own flag so that it does not count as a selection modifier. Alt alone leaves
  // shift empty and shiftEmpty true; Ctrl+Alt leaves just ssCtrl.
  press.altPressed = press.shift.contains(TShiftStateFlag::ssAlt);
  press.shift.erase(TShiftStateFlag::ssAlt);
  press.nodeChanged = press.hitNode != focusedNode_;

  // What was hit.
  press.isLabelHit =
      !press.altPressed && !so.contains(TArborSelectionOption::toSimpleDrawSelection) &&
      (hp.contains(THitPosition::hiOnItemLabel) || hp.contains(THitPosition::hiOnNormalIcon));
  // A cell hit is a press on the row outside its label, and it never coincides with a label hit.
  // Under toSimpleDrawSelection a label press is no label hit, so with toFullRowSelect it becomes
  // a cell hit and can start a band. An Alt press is neither.
  press.isCellHit =
      !press.altPressed && !press.isLabelHit && press.hitNode != nullptr &&
      !hp.contains(THitPosition::hiOnItemButton) && !hp.contains(THitPosition::hiOnItemCheckbox) &&
      !hp.contains(THitPosition::hiNowhere) &&
      (so.contains(TArborSelectionOption::toFullRowSelect) ||
       (mo.contains(TArborMiscOption::toGridExtensions) && hitInfo.HitColumn > kNoColumn));
  press.isAnyHit = press.isLabelHit || press.isCellHit;
  press.nodeSelected = press.isAnyHit && Selected(press.hitNode);
  press.multiSelect = so.contains(TArborSelectionOption::toMultiSelect);
  press.shiftEmpty = press.shift.empty();

  // Dragging by the whole row.
  press.fullRowDrag = mo.contains(TArborMiscOption::toFullRowDrag);
  if (press.multiSelect && !so.contains(TArborSelectionOption::toDisableDrawSelection)) {
    // Where a band is possible, dragging by the row and drawing a band compete for the same press.
    // A selected row is dragged, while the blank part of an unselected row starts a band. The
    // label and icon tests matter only under toSimpleDrawSelection, where such a press counts as a
    // cell hit.
    press.fullRowDrag = press.fullRowDrag && press.isCellHit &&
                        !hp.contains(THitPosition::hiNowhere) &&
                        (press.nodeSelected || hp.contains(THitPosition::hiOnItemLabel) ||
                         hp.contains(THitPosition::hiOnNormalIcon));
  }

  // Whether a drag may start.
  if (dragMode_ == TArborDragMode::dmAutomatic || DragManager::Instance().Dragging(this)) {
    // True even when nothing was hit, which is why HandleMouseDown also asks for isAnyHit before
    // it starts a drag.
    press.autoDrag = !(press.isCellHit && !press.fullRowDrag);
  } else if (press.hitNode != nullptr) {
    // DoBeforeDrag is asked first, so it is called for a press on any node, even where the second
    // condition then rules the drag out.
    press.autoDrag =
        DoBeforeDrag(press.hitNode, hitInfo.HitColumn) && (press.fullRowDrag || press.isLabelHit);
  }
  return press;
}

// Arms height tracking only; the next MouseMove turns the pending state into tracking and changes
// the height.
bool TBaseArborTree::StartNodeHeightTracking(const TArborMessage& message,
                                             const THitInfo& hitInfo) {
  // The upper edge of a row is the lower edge of the row shown above it, so a press there resizes
  // that previous row.
  PArborNode node = hitInfo.HitPositions.contains(THitPosition::hiUpperSplitter)
                        ? GetPreviousVisible(hitInfo.HitNode, TChildrenAbove::caConsider)
                        : hitInfo.HitNode;
  if (!CanSplitterResizeNode(message.Pos, node, hitInfo.HitColumn)) return false;
  const TRect cell = GetDisplayRect(node, hitInfo.HitColumn, false);
  heightTrackNode_ = node;
  heightTrackColumn_ = hitInfo.HitColumn;
  // The top of the cell is the fixed base from which MouseMove measures the new height: with the
  // top at 40, a pointer at 65 gives 25.
  heightTrackPoint_ = TPoint{cell.Left, cell.Top};
  DoStateChange(TArborTreeState::tsNodeHeightTrackPending);
  return true;
}

// Does the selection's share of a press and returns whether a rubber band was armed. It removes
// what the press deselects; in most cases the pressed node itself is added later, by
// FocusPressedNode.
bool TBaseArborTree::PrepareMouseSelection(const MousePress& press, const TArborMessage& message,
                                           const THitInfo& hitInfo) {
  const TArborSelectionOptions so = options_->SelectionOptions();
  const THitPositions hp = press.hp;
  // A Shift or Ctrl press while something is selected leaves selectionLevel_ alone, so extending a
  // selection keeps the level it began with. A press on no node takes the level of the last
  // visible one.
  if ((root_->TotalCount > 1 && press.shiftEmpty) || selectionCount_ == 0) {
    PArborNode levelNode =
        press.hitNode != nullptr
            ? press.hitNode
            : GetLastVisible(nullptr, TChildrenAbove::caConsider, TFilteredNodes::fnSkip);
    if (levelNode != nullptr) selectionLevel_ = static_cast<int>(GetNodeLevel(levelNode));
  }
  // Clearing at once would lose a multiple selection that the user is about to drag. It is put off
  // to HandleMouseUp, which runs it if the state is still set at the release.
  if (press.multiSelect && press.shiftEmpty && !hp.contains(THitPosition::hiOnItemCheckbox) &&
      press.isAnyHit && press.autoDrag && press.nodeSelected && !selectionLocked_) {
    DoStateChange(TArborTreeState::tsClearPending);
  }
  bool bandPrepared = false;
  if (!so.contains(TArborSelectionOption::toDisableDrawSelection) && !press.isLabelHit &&
      !press.fullRowDrag && press.multiSelect) {
    DoStateChange(TArborTreeState::tsDrawSelPending);
    drawSelShiftState_ = press.shift;
    // The band is kept in content coordinates so that it stays with the rows when the tree
    // scrolls. With a header 20 high and offsetY_ at -100, a press at y 50 is stored as 50 - 20 +
    // 100 = 130. MouseMove reverses this for repainting.
    const int x = message.Pos.X + EffectiveOffsetX();
    const int y = message.Pos.Y - HeaderRect().Height() - offsetY_;
    newSelRect_ = TRect{x, y, x, y};
    lastSelRect_ = TRect{};
    bandPrepared = true;
  }
  // A locked selection or a refused focus change leaves the selection as it is, but a band armed
  // above stays armed and is still reported.
  if (selectionLocked_ ||
      !DoFocusChanging(focusedNode_, press.hitNode, focusedColumn_, press.newColumn)) {
    return bandPrepared;
  }
  const bool emptyPress =
      !press.isAnyHit && !press.fullRowDrag && press.multiSelect && press.shiftEmpty;
  const bool rightPopup = message.Button == TMouseButton::mbRight;
  // With three rows selected, a left press on one of them that may be dragged is not a hitPress,
  // because tsClearPending deals with it on release. If it may not be dragged, it is one, and the
  // selection shrinks right away. A right press on a selected row is never one, so the menu
  // applies to the whole selection. Under multi-select, presses with Shift or Ctrl are left to
  // HandleClickSelection.
  const bool hitPress = press.isAnyHit &&
                        (!press.nodeSelected || (!press.autoDrag && !rightPopup)) &&
                        (!press.multiSelect || press.shiftEmpty);
  if (!emptyPress && !hitPress) return bandPrepared;
  const bool onMain = hitInfo.HitColumn == header_->MainColumn() || !header_->UseColumns();
  // The selection is reduced to the pressed node. The Alt case needs its own test because an Alt
  // press is no hit, so nodeSelected is false for it.
  if (press.nodeSelected || (press.altPressed && onMain && press.hitNode != nullptr &&
                             !hp.contains(THitPosition::hiNowhere))) {
    const int before = selectionCount_;
    InternalClearSelection();
    PArborNode single = press.hitNode;
    InternalAddToSelection(&single, 1, true);
    if (before > 1) {
      Invalidate();
      Change(nullptr);
    }
  } else if (press.isAnyHit) {
    // The newly hit node is not selected yet; FocusPressedNode adds it after the focus has moved.
    ClearSelection();
  } else if (!so.contains(TArborSelectionOption::toAlwaysSelectNode)) {
    ClearSelection();
  }
  return bandPrepared;
}

void TBaseArborTree::FocusPressedNode(const MousePress& press) {
  const TArborSelectionOptions so = options_->SelectionOptions();
  // Taken before DoFocusNode moves the focus, because HandleClickSelection needs the node that the
  // focus came from.
  const PArborNode lastFocused = focusedNode_;
  if (press.columnChanged) {
    // Both columns are repainted: the old one to lose its focus mark and the new one to gain it.
    InvalidateColumn(focusedColumn_);
    InvalidateColumn(press.newColumn);
    focusedColumn_ = press.newColumn;
  }
  if (dragKind_ == TDragKind::dkDock) {
    StopTimer(kScrollTimer);
    DoStateChange({},
                  TArborTreeStates{TArborTreeState::tsScrollPending, TArborTreeState::tsScrolling});
  }
  DoFocusNode(press.hitNode, false);
  if (press.multiSelect && !press.shiftEmpty) {
    // Shift and Ctrl extend or toggle only under multi-select. In a single-selection tree the
    // press goes to the other branch and simply selects the node.
    HandleClickSelection(lastFocused, press.hitNode, press.shift, press.autoDrag);
  } else {
    // Only a press without Shift and Ctrl moves the anchor, so repeated Shift clicks keep
    // measuring from the same row.
    if (press.shiftEmpty) rangeAnchor_ = press.hitNode;
    if (!Selected(press.hitNode)) AddToSelection(press.hitNode);
  }
  if (press.nodeChanged || press.columnChanged) {
    // Tested again because the focus and selection calls above may have left no focused node.
    if (focusedNode_ != nullptr) {
      ScrollIntoView(focusedNode_, so.contains(TArborSelectionOption::toCenterScrollIntoView),
                     !so.contains(TArborSelectionOption::toFullRowSelect));
    }
    DoFocusChange(focusedNode_, focusedColumn_);
  }
}

// ---- The release and the double click -------------------------------------------------

void TBaseArborTree::HandleMouseUp(TShiftState keys, const THitInfo& hitInfo) {
  // Ending a band also drops tsToggleFocusedSelection, so the release that finishes a band is not
  // taken below for a click that toggles the focused row.
  if (InState(TArborTreeState::tsDrawSelPending) || InState(TArborTreeState::tsDrawSelecting)) {
    DoStateChange(
        {}, TArborTreeStates{TArborTreeState::tsToggleFocusedSelection,
                             TArborTreeState::tsDrawSelPending, TArborTreeState::tsDrawSelecting});
    Invalidate();
  }
  if (InState(TArborTreeState::tsClearPending)) {
    // Read before ClearSelection, which would make the answer false. With five rows selected and a
    // plain click on one, the press keeps all five, and this step leaves just the focused one.
    const bool reselect = focusedNode_ != nullptr && Selected(focusedNode_);
    LeaveState(TArborTreeState::tsClearPending);
    ClearSelection();
    if (reselect) AddToSelection(focusedNode_);
  }
  if (InState(TArborTreeState::tsToggleFocusedSelection) && hitInfo.HitNode != nullptr &&
      hitInfo.HitNode == focusedNode_) {
    PArborNode node = hitInfo.HitNode;
    if (Selected(node)) {
      // Under toAlwaysSelectNode the last selected node is not toggled off.
      const bool keep =
          options_->SelectionOptions().contains(TArborSelectionOption::toAlwaysSelectNode) &&
          selectionCount_ == 1;
      if (!keep) RemoveFromSelection(node);
    } else {
      AddToSelection(node);
    }
    InvalidateNode(node);
  }
  // Whatever the steps above did not use up ends here, so no pending state of this click survives
  // into the next one.
  DoStateChange({},
                TArborTreeStates{TArborTreeState::tsToggleFocusedSelection,
                                 TArborTreeState::tsClearPending, TArborTreeState::tsDrawSelPending,
                                 TArborTreeState::tsScrolling, TArborTreeState::tsScrollPending});
  StopTimer(kScrollTimer);
  if (InState(TArborTreeState::tsMouseCheckPending)) {
    // The check press takes effect only when the release is on the node where it began, though
    // anywhere on the item will do. A release elsewhere passes false, so the user can back out by
    // moving away.
    FinishCheckPress(checkNode_ != nullptr && checkNode_ == hitInfo.HitNode &&
                     hitInfo.HitPositions.contains(THitPosition::hiOnItem));
  }
  // The column must be the one pressed. A release outside the columns raises no column click even
  // when the press was outside them too.
  if (header_->Columns().ClickIndex == hitInfo.HitColumn && hitInfo.HitColumn > kNoColumn) {
    DoColumnClick(hitInfo.HitColumn, keys);
  }
  if (hitInfo.HitNode != nullptr) DoNodeClick(hitInfo);
}

void TBaseArborTree::HandleMouseDblClick(TArborMessage& message, const THitInfo& hitInfo) {
  const TShiftState shift = message.Shift;
  if (header_->Columns().ClickIndex == hitInfo.HitColumn) {
    DoColumnDblClick(hitInfo.HitColumn, shift);
  }
  PArborNode hitNode = hitInfo.HitNode;
  if (hitNode != nullptr) DoNodeDblClick(hitInfo);
  if (hitNode == nullptr) return;
  const THitPositions hp = hitInfo.HitPositions;
  const TArborMiscOptions mo = options_->MiscOptions();
  if (hp.contains(THitPosition::hiOnItem) &&
      (hp.contains(THitPosition::hiUpperSplitter) || hp.contains(THitPosition::hiLowerSplitter)) &&
      mo.contains(TArborMiscOption::toNodeHeightDblClickResize) &&
      header_->Columns().IsValidColumn(hitInfo.HitColumn) &&
      header_->Columns()
          .Items(hitInfo.HitColumn)
          ->Options()
          .contains(TArborColumnOption::coFixed)) {
    // As for a press, the upper edge stands for the previous visible row. If the hook refuses or
    // there is no such row, the double click goes on to the checks below.
    PArborNode node = hp.contains(THitPosition::hiUpperSplitter)
                          ? GetPreviousVisible(hitNode, TChildrenAbove::caConsider)
                          : hitNode;
    if (node != nullptr && node != root_ &&
        DoNodeHeightDblClickResize(node, hitInfo.HitColumn, shift, message.Pos)) {
      SetNodeHeight(node, defaultNodeHeight_);
      viewport()->update();
      return;
    }
  }
  if (hp.contains(THitPosition::hiOnItemCheckbox)) {
    if (message.Button == TMouseButton::mbLeft) {
      // Qt sends no press for the second click, so the check press starts here and the following
      // release finishes it. Quick clicks on a check box thus each count.
      StartCheckPress(hitNode, TArborTreeState::tsMouseCheckPending);
    }
    return;
  }
  const bool onParts =
      hp.contains(THitPosition::hiOnItemButton) || hp.contains(THitPosition::hiOnItemLabel) ||
      hp.contains(THitPosition::hiOnNormalIcon) || hp.contains(THitPosition::hiOnStateIcon);
  // The expand button toggles whatever the options say: the first click toggled in HandleMouseDown
  // and this one toggles back. The label and icons need toToggleOnDblClick, and adding
  // toFullRowSelect extends that to the rest of the row.
  if (hp.contains(THitPosition::hiOnItemButton) ||
      (mo.contains(TArborMiscOption::toToggleOnDblClick) &&
       (onParts ||
        options_->SelectionOptions().contains(TArborSelectionOption::toFullRowSelect)))) {
    ToggleNode(hitNode);
  }
}

// ---- Moving ------------------------------------------------------------------------------

void TBaseArborTree::ApplyCursor(TCursor cursor) {
  if (cursor == crDefault) {
    // Unsetting lets the viewport use its parent's cursor again, which setting an arrow would
    // prevent.
    viewport()->unsetCursor();
  } else {
    viewport()->setCursor(CursorFromArbor(cursor));
  }
}

void TBaseArborTree::MouseMove(TArborMessage& message) {
  const int x = message.Pos.X;
  const int y = message.Pos.Y;
  // A hint belongs to the area it was made for.
  if (!lastHintRect_.IsEmpty() && !lastHintRect_.Contains(message.Pos)) {
    CancelHint();
    lastHintRect_ = TRect{};
  }

  // 1. The cursor.
  if (QGuiApplication::overrideCursor() == nullptr) {
    TCursor cursor = crDefault;
    bool splitter = false;
    // The hit test runs on every move, so it is made only when a splitter could matter.
    if (options_->MiscOptions().contains(TArborMiscOption::toNodeHeightResize)) {
      THitInfo hit;
      GetHitTestInfoAt(x, y, true, hit);
      if (hit.HitPositions.contains(THitPosition::hiOnItem) &&
          (hit.HitPositions.contains(THitPosition::hiUpperSplitter) ||
           hit.HitPositions.contains(THitPosition::hiLowerSplitter))) {
        PArborNode node = hit.HitPositions.contains(THitPosition::hiUpperSplitter)
                              ? GetPreviousVisible(hit.HitNode, TChildrenAbove::caConsider)
                              : hit.HitNode;
        splitter = CanSplitterResizeNode(message.Pos, node, hit.HitColumn);
      }
    }
    // A splitter outranks the hot-track cursor, and DoGetCursor has the last word over both.
    if (splitter) {
      cursor = crVSplit;
    } else if (options_->PaintOptions().contains(TArborPaintOption::toHotTrack) &&
               hotNode_ != nullptr) {
      cursor = hotCursor_;
    }
    ApplyCursor(DoGetCursor(cursor));
  }

  // 2. A pending node-height tracking starts.
  if (InState(TArborTreeState::tsNodeHeightTrackPending)) {
    CancelHint();
    StopTimer(kExpandTimer);
    StopTimer(kScrollTimer);
    StopTimer(kSearchTimer);
    searchBuffer_.clear();
    lastSearchNode_ = nullptr;
    // Both state changes go in one call, and tsNodeHeightTracking is already set when the next
    // check runs, so this same move adjusts the height.
    DoStateChange(TArborTreeStates{TArborTreeState::tsNodeHeightTracking},
                  TArborTreeStates{TArborTreeState::tsNodeHeightTrackPending,
                                   TArborTreeState::tsIncrementalSearching,
                                   TArborTreeState::tsScrolling, TArborTreeState::tsScrollPending});
  }

  if (!InState(TArborTreeState::tsDrawSelPending)) {
    // 3.
    if (InState(TArborTreeState::tsNodeHeightTracking)) {
      if (heightTrackNode_ != nullptr) {
        // The hook is given a copy, so the stored corner remains the base for the moves that
        // follow.
        TPoint trackPoint = heightTrackPoint_;
        if (DoNodeHeightTracking(heightTrackNode_, heightTrackColumn_, message.Shift, trackPoint,
                                 message.Pos)) {
          const int top = heightTrackPoint_.Y;
          // At least 1: with the top at 40, a pointer at 65 gives 65 - 40 = 25, and one at 10
          // gives 41 - 40 = 1. Without the lower limit a pointer above the row would give a
          // negative height, which the unsigned cast turns into a huge one.
          const int height = std::max(y, top + 1) - top;
          SetNodeHeight(heightTrackNode_, static_cast<uint32_t>(height));
          viewport()->update();
        }
      }
    } else {
      if (CanAutoScroll()) DoAutoScroll(x, y);
      // Hot tracking and OnMouseMove are suspended while a band is being drawn or a height is
      // being tracked.
      if (!InState(TArborTreeState::tsDrawSelecting)) {
        HandleHotTrack(x, y);
        if (OnMouseMove) OnMouseMove(this, message.Shift, x, y);
      } else if (!InState(TArborTreeState::tsScrolling)) {
        const TRect before = OrderRect(newSelRect_);
        if (CalculateSelectionRect(x, y)) {
          // A changed selection can affect rows anywhere, so everything is repainted. Otherwise
          // the area covered by the old and new band is enough.
          if (HandleDrawSelection()) {
            Invalidate();
          } else {
            TRect r = Bounds(before, OrderRect(newSelRect_));
            // Back from content to viewport coordinates, the reverse of the step in
            // PrepareMouseSelection: a stored 130 with offsetY_ at -100 and a header of 20 becomes
            // 50. The extra pixel on the right and bottom takes in the band's border.
            r.Offset(-EffectiveOffsetX(), offsetY_ + HeaderRect().Height());
            r.Right += 1;
            r.Bottom += 1;
            InvalidateRect(r);
          }
        }
      }
    }
    return;
  }

  // 4. A pending rubber band.
  const TRect before = OrderRect(newSelRect_);
  if (CalculateSelectionRect(x, y)) {
    TRect r = Bounds(before, OrderRect(newSelRect_));
    r.Offset(-EffectiveOffsetX(), offsetY_ + HeaderRect().Height());
    r.Right += 1;
    r.Bottom += 1;
    InvalidateRect(r);
  }
  // Until the band is larger than this in one direction, the press still counts as a click, so a
  // slightly shaky hand selects nothing extra. At a distance of 10, a band 10 wide stays pending
  // and one 11 wide starts.
  const int threshold = QApplication::startDragDistance();
  const TRect band = OrderRect(newSelRect_);
  if (band.Width() > threshold || band.Height() > threshold) {
    if (InState(TArborTreeState::tsClearPending)) {
      LeaveState(TArborTreeState::tsClearPending);
      ClearSelection();
    }
    DoStateChange(TArborTreeStates{TArborTreeState::tsDrawSelecting},
                  TArborTreeStates{TArborTreeState::tsDrawSelPending});
    if (header_->UseColumns()) focusedColumn_ = header_->MainColumn();
    HandleDrawSelection();
    Invalidate();
  }
}

void TBaseArborTree::HandleHotTrack(int x, int y) {
  THitInfo hit;
  GetHitTestInfoAt(x, y, true, hit);
  // Moving to another node or column drops the hint, since its text belonged to the cell just
  // left.
  if (ShowHint() && (hit.HitNode != lastHintNode_ || hit.HitColumn != lastHintColumn_)) {
    CancelHint();
    lastHintNode_ = hit.HitNode;
    lastHintColumn_ = hit.HitColumn;
  }
  const TArborPaintOptions po = options_->PaintOptions();
  const bool repaint = po.contains(TArborPaintOption::toHotTrack) ||
                       options_->MiscOptions().contains(TArborMiscOption::toCheckSupport);
  PArborNode newHot = nullptr;
  // The rest of a row, such as its indentation, makes no node hot unless toFullRowSelect is on.
  if (hit.HitNode != nullptr &&
      (hit.HitPositions.contains(THitPosition::hiOnItemLabel) ||
       hit.HitPositions.contains(THitPosition::hiOnItemCheckbox) ||
       (options_->SelectionOptions().contains(TArborSelectionOption::toFullRowSelect) &&
        !hit.HitPositions.contains(THitPosition::hiNowhere)))) {
    newHot = hit.HitNode;
  }
  bool invalidateHot = false;
  if (newHot != hotNode_ || hit.HitColumn != hotColumn_) {
    // Called while hotNode_ still holds the old node, so an implementation can compare the two.
    // The old row is repainted here and the new one once at the end, whichever of the two checks
    // asked for it.
    DoHotChange(hotNode_, newHot);
    if (repaint && hotNode_ != nullptr) InvalidateNode(hotNode_);
    hotNode_ = newHot;
    hotColumn_ = hit.HitColumn;
    invalidateHot = repaint;
  }
  const bool newButton = hotNode_ != nullptr &&
                         hit.HitPositions.contains(THitPosition::hiOnItemButtonExact) &&
                         po.contains(TArborPaintOption::toHotTrack);
  if (newButton != hotButton_) {
    hotButton_ = newButton;
    invalidateHot = true;
  }
  if (invalidateHot && hotNode_ != nullptr) InvalidateNode(hotNode_);
}

// ---- Enter, leave, menus, cancel ------------------------------------------------------

void TBaseArborTree::MouseEnter() {
  DoMouseEnter();
}

void TBaseArborTree::MouseLeave() {
  // Clearing the rectangle as well keeps the next MouseMove from cancelling a hint that is already
  // gone.
  lastHintRect_ = TRect{};
  CancelHint();
  StopTimer(kScrollTimer);
  DoStateChange({}, TArborTreeStates{TArborTreeState::tsHint, TArborTreeState::tsScrolling,
                                     TArborTreeState::tsScrollPending});
  if (hotNode_ != nullptr) {
    DoHotChange(hotNode_, nullptr);
    if (options_->PaintOptions().contains(TArborPaintOption::toHotTrack) ||
        options_->MiscOptions().contains(TArborMiscOption::toCheckSupport)) {
      InvalidateNode(hotNode_);
    }
    hotNode_ = nullptr;
  }
  hotButton_ = false;
  TArborTreeColumns& columns = header_->Columns();
  columns.HoverIndex = kNoColumn;
  columns.DownIndex = kNoColumn;
  columns.CheckBoxHit = false;
  DoMouseLeave();
}

// Only asks. DoGetPopupMenu may be called again for the same click when the menu is actually
// opened, so it should not count on being called once.
bool TBaseArborTree::HasPopupMenu(PArborNode node, TColumnIndex column, TPoint p) {
  return PopupMenu() != nullptr || DoGetPopupMenu(node, column, p) != nullptr;
}

void TBaseArborTree::DoPopupMenu(PArborNode node, TColumnIndex column, TPoint p) {
  QMenu* menu = DoGetPopupMenu(node, column, p);
  if (menu == nullptr) return;
  // Tells the ContextMenuMessage call after this click that its menu is already there.
  // QMenu::popup returns at once, so that call comes while the menu is still open.
  DoStateChange(TArborTreeState::tsPopupMenuShown);
  menu->setProperty("popupComponent", QVariant::fromValue(static_cast<QObject*>(this)));
  menu->popup(viewport()->mapToGlobal(QPoint(p.X, p.Y)));
}

void TBaseArborTree::ContextMenuMessage(TPoint screenPos, bool fromKeyboard) {
  LeaveState(TArborTreeState::tsClearPending);
  // The menu of the click that this message follows is already open.
  if (InState(TArborTreeState::tsPopupMenuShown)) {
    // Used up by one message, so that the next request opens a menu again.
    LeaveState(TArborTreeState::tsPopupMenuShown);
    return;
  }
  // For a keyboard request OnContextPopup receives (-1, -1), which no click inside the viewport
  // can produce.
  TPoint client{-1, -1};
  if (!fromKeyboard) {
    const QPoint p = viewport()->mapFromGlobal(QPoint(screenPos.X, screenPos.Y));
    client = TPoint{p.x(), p.y()};
    if (header_->PointInHeader(client)) return;
  }
  bool handled = false;
  if (OnContextPopup) OnContextPopup(this, client, handled);
  // A handler that sets handled shows its own menu or none, and popupMenu_ stays closed.
  if (handled || popupMenu_ == nullptr) return;
  QPoint at;
  if (fromKeyboard) {
    // The keyboard's menu opens at the focused row (or the corner).
    QPoint local(0, HeaderRect().Height());
    if (focusedNode_ != nullptr) {
      const TRect r = GetDisplayRect(focusedNode_, focusedColumn_, true);
      local = QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    at = viewport()->mapToGlobal(local);
  } else {
    at = QPoint(screenPos.X, screenPos.Y);
  }
  popupMenu_->setProperty("popupComponent", QVariant::fromValue(static_cast<QObject*>(this)));
  popupMenu_->popup(at);
}

// Abandons what is in progress without completing it. A pending clear is dropped and not carried
// out, so the selection stays as the press left it.
void TBaseArborTree::CancelMode() {
  StopTimer(kExpandTimer);
  StopTimer(kScrollTimer);
  StopTimer(kSearchTimer);
  searchBuffer_.clear();
  lastSearchNode_ = nullptr;
  DoStateChange({}, TArborTreeStates{
                        TArborTreeState::tsClearPending, TArborTreeState::tsDrawSelPending,
                        TArborTreeState::tsDrawSelecting, TArborTreeState::tsIncrementalSearching});
}

void TBaseArborTree::FocusLost() {
  // The header hears of the lost focus first, through a message that WindowProc has no case for.
  TArborMessage kill;
  kill.Kind = TArborMessageKind::amKillFocus;
  header_->HandleHeaderMessage(kill);
  CancelHint();
  StopTimer(kExpandTimer);
  StopTimer(kScrollTimer);
  StopTimer(kSearchTimer);
  searchBuffer_.clear();
  lastSearchNode_ = nullptr;
  // The release of a held button may go to another window, so the button states and height
  // tracking end here instead of waiting for ButtonUp.
  DoStateChange(
      {}, TArborTreeStates{
              TArborTreeState::tsNodeHeightTracking, TArborTreeState::tsNodeHeightTrackPending,
              TArborTreeState::tsIncrementalSearching, TArborTreeState::tsLeftButtonDown,
              TArborTreeState::tsMiddleButtonDown, TArborTreeState::tsRightButtonDown,
              TArborTreeState::tsScrolling, TArborTreeState::tsScrollPending});
  // With nothing selected and toGhostedIfUnfocused on, only the focused row is repainted; in other
  // cases the selected rows may change their look too.
  if (options_->PaintOptions().contains(TArborPaintOption::toGhostedIfUnfocused) &&
      selectionCount_ == 0) {
    if (focusedNode_ != nullptr) InvalidateNode(focusedNode_);
  } else {
    Invalidate();
  }
  if (OnExit) OnExit(this);
}

void TBaseArborTree::FocusGained() {
  if (!(options_->PaintOptions().contains(TArborPaintOption::toGhostedIfUnfocused) &&
        selectionCount_ == 0)) {
    Invalidate();
  }
  if (OnEnter) OnEnter(this);
  // Runs after OnEnter, so a selection made by that handler is taken into account.
  EnsureNodeSelected();
}

void TBaseArborTree::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  try {
    FocusGained();
  } catch (...) {
    ReportEventException("focus in");
  }
}

void TBaseArborTree::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  try {
    FocusLost();
  } catch (...) {
    ReportEventException("focus out");
  }
}

bool TBaseArborTree::viewportEvent(QEvent* event) {
  try {
    switch (event->type()) {
      case QEvent::Enter:
        MouseEnter();
        break;
      case QEvent::Leave: {
        TArborMessage m;
        m.Kind = TArborMessageKind::amMouseLeave;
        // Leaving goes through WindowProc so that the header sees it before the tree, as with the
        // button messages.
        WindowProc(m);
        break;
      }
      case QEvent::ToolTip: {
        const auto* help = static_cast<QHelpEvent*>(event);
        ShowHintAt(TPoint{help->pos().x(), help->pos().y()},
                   TPoint{help->globalPos().x(), help->globalPos().y()});
        // The request is used up here, so the base class does not show a tooltip of its own.
        return true;
      }
      default:
        break;
    }
  } catch (...) {
    ReportEventException("viewport");
  }
  return QAbstractScrollArea::viewportEvent(event);
}

bool TBaseArborTree::event(QEvent* event) {
  // A posted state change from the worker is handled here in full and does not reach the base
  // class.
  if (event->type() == TArborChangeStateEvent::EventType()) {
    try {
      const auto* change = static_cast<TArborChangeStateEvent*>(event);
      HandleWorkerStateEvent(change->Enter, change->Leave, change->Run, change->Final,
                             change->Built);
    } catch (...) {
      ReportEventException("change state");
    }
    return true;
  }
  if (event->type() == QEvent::ScreenChangeInternal && windowInitialised_) {
    try {
      FollowScreen();
    } catch (...) {
      ReportEventException("screen change");
    }
  }
  // Qt sends this when a modal dialog blocks the window. The release of a held button may then
  // never arrive, so pending clicks and bands are cancelled.
  if (event->type() == QEvent::WindowBlocked) {
    try {
      CancelMode();
    } catch (...) {
      ReportEventException("cancel mode");
    }
  }
  const QEvent::Type type = event->type();
  const bool result = QAbstractScrollArea::event(event);
  // These are handled after the base class has processed the event, so PlacementEvent sees its
  // work already done. An exception here is reported and does not change the result.
  if (type == QEvent::ParentChange || type == QEvent::Move || type == QEvent::Resize ||
      type == QEvent::ShowToParent || type == QEvent::HideToParent) {
    try {
      PlacementEvent(type);
    } catch (...) {
      ReportEventException("placement");
    }
  }
  return result;
}

}  // namespace orvelle
