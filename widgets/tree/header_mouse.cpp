// The header's share of the tree's input: hot and pressed columns, border
// resizing of columns and of the header's height, column dragging, double
// clicks on borders, its pop-up menu and the cursors over its borders.

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <cstdlib>

#include "widgets/tree/base_tree.h"
#include "widgets/tree/tree_header.h"
#include "widgets/tree/tree_messages.h"

namespace orvelle {

// Turns the tree's mouse, key, focus and size messages into resizing of columns and header height,
// column dragging, clicks and cursors. HandleHeaderMessage passes a message on by its kind. A left
// press sets a pending state in states_, a later move turns it into tracking or dragging, and the
// release clears it. TrackIndex names the column whose border is held, DownIndex the pressed one
// and DropTarget the one under a drag. FindColumnSplitter rewrites TrackIndex on every call, so
// border hit tests must not run while a width is being tracked; Busy makes mouse moves stop before
// them.
bool TArborHeader::Busy() const {
  return states_.contains(THeaderState::hsColumnWidthTracking) ||
         states_.contains(THeaderState::hsColumnWidthTrackPending) ||
         states_.contains(THeaderState::hsHeightTracking) ||
         states_.contains(THeaderState::hsHeightTrackPending) ||
         states_.contains(THeaderState::hsDragging) ||
         states_.contains(THeaderState::hsDragPending);
}

// Walks the visible columns in position order and looks for a resizable border near p. A hit
// leaves the column in TrackIndex and its opposite, unmoving edge in trackPoint_; a miss leaves
// TrackIndex at kNoColumn.
bool TArborHeader::FindColumnSplitter(TPoint p) {
  TArborTreeColumns& columns = *columns_;
  columns.TrackIndex = kNoColumn;
  if (columns.Count() == 0) return false;
  const int fixed = columns.VisibleFixedWidth();
  const int offset = owner_->EffectiveOffsetX();
  const std::vector<TColumnIndex>& map = columns.PositionMap();
  if (!owner_->UseRightToLeftAlignment()) {
    // The walk starts at the right end of the last column and subtracts widths, so x is the right
    // border of the column at hand. Where two borders share a spot, the later column wins.
    int x = owner_->RangeX() - offset;
    for (auto it = map.rbegin(); it != map.rend(); ++it) {
      TArborTreeColumn* c = columns.Items(*it);
      if (!c->Visible()) continue;
      const bool isFixed = c->Fixed();
      // Fixed columns do not scroll, so the offset taken off at the start is put back for them.
      const int border = isFixed ? x + offset : x;
      // The grab zone is lopsided: a border at 100 answers to 98 through 104. Borders of scrolled
      // columns do not count within the fixed width, where the fixed columns stand.
      if (p.X > border - 3 && p.X < border + 5 && (isFixed || p.X > fixed) &&
          columns.SplitterResizeAllowed(p, *it)) {
        columns.TrackIndex = *it;
        // HandleMouseMoveTracking subtracts this X from the pointer to get the new width. A column
        // from 40 to 100 stores 40, so a pointer at 110 gives 70.
        trackPoint_ = TPoint{border - c->Width(), p.Y};
        return true;
      }
      x -= c->Width();
    }
  } else {
    // Right to left it is the left border that gets dragged, so x is a left edge, the walk goes
    // forward and the grab zone is mirrored: a border at 100 answers to 96 through 102.
    int x = -offset;
    const int clientWidth = owner_->ClientWidth();
    if (clientWidth > owner_->RangeX()) x += clientWidth - owner_->RangeX();
    for (TColumnIndex index : map) {
      TArborTreeColumn* c = columns.Items(index);
      if (!c->Visible()) continue;
      const bool isFixed = c->Fixed();
      const int border = isFixed ? x + offset : x;
      if (p.X > border - 5 && p.X < border + 3 && (isFixed || p.X > fixed) &&
          columns.SplitterResizeAllowed(p, index)) {
        columns.TrackIndex = index;
        trackPoint_ = TPoint{border + c->Width(), p.Y};
        return true;
      }
      x += c->Width();
    }
  }
  return false;
}

// FindColumnSplitter has set TrackIndex by the time the later checks run, and it stays set even
// when they say no.
bool TArborHeader::IsOverColumnSplitter(TPoint p) {
  if (!options_.contains(TArborHeaderOption::hoColumnResize) || !FindColumnSplitter(p)) {
    return false;
  }
  if (PointInHeader(p)) return true;
  // Over the rows only the border behind the fixed columns can be dragged.
  const TColumnIndex tracked = columns_->TrackIndex;
  if (!columns_->Items(tracked)->Fixed()) return false;
  // The tracked column must be the last fixed one with a scrolling column after it. With no
  // visible column following, there is no border between the two areas to drag.
  const TColumnIndex next = columns_->NextVisibleColumn(tracked);
  if (next < 0 || columns_->Items(next)->Fixed()) return false;
  return p.Y < owner_->HeaderRect().Height() + owner_->RangeY();
}

bool TArborHeader::HeightSplitterAllowed(TPoint p) {
  bool allowed = options_.contains(TArborHeaderOption::hoHeightResize);
  DoCanSplitterResize(p, allowed);
  return allowed;
}

void TArborHeader::BeginColumnDrag(TPoint p, TPoint start) {
  (void)p;
  columns_->DropTarget = kNoColumn;
  // The column is looked up at the spot of the press, since the pointer may have crossed into a
  // neighbour before the drag distance was reached.
  const QPoint client = owner_->viewport()->mapFromGlobal(QPoint(start.X, start.Y));
  columns_->DragIndex = columns_->ColumnFromPoint(TPoint{client.x(), client.y()}, true);
  // Qt keeps override cursors on a stack, so the flag ensures a single push that EndDragCursor
  // undoes with a single restore.
  if (!dragCursorSet_) {
    QGuiApplication::setOverrideCursor(CursorFromArbor(crDrag));
    dragCursorSet_ = true;
  }
}

// Keeps DropTarget and DropBefore in step with the pointer, and repaints the column that loses the
// mark and the one that gains it.
void TArborHeader::UpdateDropTarget(TPoint p) {
  const QPoint q = owner_->viewport()->mapFromGlobal(QPoint(p.X, p.Y));
  const TPoint client{q.x(), q.y()};
  const TColumnIndex target = columns_->ColumnFromPoint(client, true);
  bool changed = target != kInvalidColumn && target != columns_->DropTarget;
  if (target >= 0) {
    int left = 0;
    int right = 0;
    columns_->ColumnBounds(target, left, right);
    // The column's middle decides the side: with bounds 100 and 200, X 149 drops before it and 150
    // after.
    const bool before = client.X < (left + right) / 2;
    if (before != columns_->DropBefore) {
      columns_->DropBefore = before;
      changed = true;
    }
  }
  if (!changed) return;
  if (columns_->DropTarget >= 0) InvalidateColumn(columns_->DropTarget);
  columns_->DropTarget = kNoColumn;
  if (target >= 0) {
    columns_->DropTarget = target;
    InvalidateColumn(target);
  }
}

// Moves the running action one step on. A pending state uses up one move for its own promotion, so
// sizes and drop targets change with the next move at the earliest.
bool TArborHeader::HandleMouseMoveTracking(TArborMessage& message) {
  TPoint p = message.Pos;
  const TShiftState shift = owner_->CurrentShiftState();
  if (states_.contains(THeaderState::hsColumnWidthTrackPending)) {
    states_.erase(THeaderState::hsColumnWidthTrackPending);
    states_.insert(THeaderState::hsColumnWidthTracking);
    message.Result = 0;
    return true;
  }
  if (states_.contains(THeaderState::hsHeightTrackPending)) {
    states_.erase(THeaderState::hsHeightTrackPending);
    states_.insert(THeaderState::hsHeightTracking);
    message.Result = 0;
    return true;
  }
  if (states_.contains(THeaderState::hsColumnWidthTracking)) {
    const TColumnIndex tracked = columns_->TrackIndex;
    TPoint trackPoint = trackPoint_;
    // The handler gets a copy of the track point, which is stored back if it agrees. A refusal
    // leaves the width as it was.
    if (columns_->IsValidColumn(tracked) && DoColumnWidthTracking(tracked, shift, trackPoint, p)) {
      trackPoint_ = trackPoint;
      const bool rtl = owner_->UseRightToLeftAlignment();
      const int newWidth = rtl ? trackPoint_.X - p.X : p.X - trackPoint_.X;
      const TColumnIndex next =
          rtl ? columns_->PreviousVisibleColumn(tracked) : columns_->NextVisibleColumn(tracked);
      TArborTreeColumn* c = columns_->Items(tracked);
      // For the auto-size column the neighbour takes the difference, and the column's own width is
      // not set here. Widths of 100 and 80 with a new width of 110 make the neighbour 70. At or
      // beyond the column's limits the plain SetWidth below is used.
      if (options_.contains(TArborHeaderOption::hoAutoResize) && tracked == autoSizeIndex_ &&
          next >= 0 && columns_->Items(next)->Options().contains(TArborColumnOption::coResizable) &&
          newWidth > c->MinWidth() && newWidth < c->MaxWidth()) {
        TArborTreeColumn* n = columns_->Items(next);
        n->SetWidth(n->Width() + c->Width() - newWidth);
      } else {
        c->SetWidth(newWidth);
      }
    }
    message.Result = 0;
    return true;
  }
  if (states_.contains(THeaderState::hsHeightTracking)) {
    // The handler is given the change and not the position: with a height of 24 and the pointer at
    // 30 it sees 6, and SetHeight then gets 24 + 6.
    p.Y -= height_;
    if (DoHeightTracking(p, shift)) SetHeight(height_ + p.Y);
    message.Result = 0;
    return true;
  }
  if (states_.contains(THeaderState::hsDragPending)) {
    const TPoint screen = message.ScreenPos;
    // The tree is asked on every move until the drag begins, before the distance is looked at. A
    // refusal leaves the state pending, so the release can still count as a click.
    if (!options_.contains(TArborHeaderOption::hoDrag) ||
        !owner_->DoHeaderDragging(columns_->DownIndex)) {
      return false;
    }
    const int threshold = QApplication::startDragDistance();
    // Either axis is enough. With a distance of 10, a move by 10 on both axes stays pending and 11
    // on one of them starts the drag.
    if (std::abs(screen.X - dragStart_.X) <= threshold &&
        std::abs(screen.Y - dragStart_.Y) <= threshold) {
      return false;
    }
    if (columns_->DownIndex >= 0) InvalidateColumn(columns_->DownIndex);
    // With DownIndex cleared, LeftButtonUpMessage does not take the end of the drag for a click on
    // the column.
    columns_->DownIndex = kNoColumn;
    columns_->HoverIndex = kNoColumn;
    BeginColumnDrag(screen, dragStart_);
    states_.erase(THeaderState::hsDragPending);
    states_.insert(THeaderState::hsDragging);
    message.Result = 0;
    return true;
  }
  if (states_.contains(THeaderState::hsDragging)) {
    UpdateDropTarget(message.ScreenPos);
    message.Result = 0;
    return true;
  }
  return false;
}

bool TArborHeader::HandleHeaderMessage(TArborMessage& message) {
  TArborTreeColumns& columns = *columns_;
  switch (message.Kind) {
    case TArborMessageKind::amSize:
      return SizeMessage();
    case TArborMessageKind::amKeyDown:
      // Escape ends a drag or resize the same way as losing the focus; other keys are left alone.
      if (message.Key != TVirtualKey::vkEscape) return false;
      [[fallthrough]];
    case TArborMessageKind::amKillFocus:
      return CancelMessage(message);
    case TArborMessageKind::amMouseMove:
      return MouseMoveMessage(message);
    case TArborMessageKind::amButtonDown:
      return ButtonDownMessage(message);
    case TArborMessageKind::amButtonUp:
      if (message.Button == TMouseButton::mbRight) return RightButtonUpMessage(message);
      if (message.Button == TMouseButton::mbMiddle) {
        if (PointInHeader(message.Pos)) {
          columns.HandleClick(message.Pos, TMouseButton::mbMiddle, true, false);
          columns.CheckBoxHit = false;
        }
        return false;
      }
      return LeftButtonUpMessage(message);
    case TArborMessageKind::amButtonDblClick:
      return DblClickMessage(message);
    case TArborMessageKind::amParentFontChanged:
      ParentFontChanged();
      return false;
    case TArborMessageKind::amMouseLeave:
      // The repaint needs the old HoverIndex, so it comes before the reset.
      if (columns.HoverIndex >= 0) InvalidateColumn(columns.HoverIndex);
      columns.HoverIndex = kNoColumn;
      columns.ClickIndex = kNoColumn;
      columns.DownIndex = kNoColumn;
      return false;
    case TArborMessageKind::amBiDiModeChanged:
      for (int i = 0; i < columns.Count(); ++i) columns.Items(i)->SyncParentBiDiMode();
      return false;
  }
  return false;
}

void TArborHeader::EndDragCursor() {
  if (dragCursorSet_) {
    QGuiApplication::restoreOverrideCursor();
    dragCursorSet_ = false;
  }
}

bool TArborHeader::SizeMessage() {
  if (owner_->InState(TArborTreeState::tsWindowCreating)) return false;
  // With hsAutoSizing set, the columns are not fitted again; the message takes the second branch,
  // where hsScaling in turn holds back the limits of the fixed area.
  if (options_.contains(TArborHeaderOption::hoAutoResize) &&
      !states_.contains(THeaderState::hsAutoSizing)) {
    columns_->FitAutoSizeColumn(kInvalidColumn, false);
    InvalidateColumn(kNoColumn);
  } else if (!states_.contains(THeaderState::hsScaling)) {
    ApplyFixedAreaConstraints();
    InvalidateColumn(kNoColumn);
  }
  return false;
}

// A cancelled drag forgets its target without moving a column. A cancelled resize keeps the size
// reached, since the moves applied it directly, and just reports its end. Pending resizes are
// cleared too but do not count as handled.
bool TArborHeader::CancelMessage(TArborMessage& message) {
  if (states_.contains(THeaderState::hsDragging)) {
    EndDragCursor();
    states_.erase(THeaderState::hsDragging);
    columns_->DropTarget = kNoColumn;
    InvalidateColumn(kNoColumn);
    message.Result = 0;
    return true;
  }
  bool handled = false;
  if (states_.contains(THeaderState::hsColumnWidthTracking)) {
    DoAfterColumnWidthTracking(columns_->TrackIndex);
    handled = true;
  } else if (states_.contains(THeaderState::hsHeightTracking)) {
    DoAfterHeightTracking();
    handled = true;
  }
  states_ =
      states_ - THeaderStates{THeaderState::hsColumnWidthTracking,
                              THeaderState::hsColumnWidthTrackPending,
                              THeaderState::hsHeightTracking, THeaderState::hsHeightTrackPending};
  if (handled) message.Result = 0;
  return handled;
}

bool TArborHeader::MouseMoveMessage(TArborMessage& message) {
  TBaseArborTree* tree = owner_;
  TArborTreeColumns& columns = *columns_;
  const TPoint p = message.Pos;
  // Runs first because it may start a drag and clear DownIndex, which the hover code below reads.
  bool handled = HandleMouseMoveTracking(message);
  if (PointInHeader(p)) {
    tree->DoHeaderMouseMove(tree->CurrentShiftState(), p.X, p.Y);
    if (columns.UpdateHoverColumn(p) ||
        (columns.DownIndex >= 0 && columns.DownIndex != columns.HoverIndex)) {
      InvalidateColumn(kNoColumn);
    }
  } else {
    if (columns.HoverIndex >= 0) InvalidateColumn(columns.HoverIndex);
    columns.HoverIndex = kNoColumn;
    columns.ClickIndex = kNoColumn;
    // Leaving the header drops the pressed column, so a release outside makes no click.
    columns.DownIndex = kNoColumn;
    columns.CheckBoxHit = false;
  }
  // This has to stay ahead of the splitter test: IsOverColumnSplitter would reset TrackIndex, and
  // the resize under way would lose its column.
  if (Busy()) {
    message.Result = 1;
    return true;
  }
  const bool overColumn = IsOverColumnSplitter(p);
  const bool overHeight = PointOnHeightSplitter(p) && HeightSplitterAllowed(p);
  if (overColumn || overHeight) {
    TCursor cursor = crDefault;
    // Where both borders meet, the height wins, as it does on a press. The option is asked again
    // because DoCanSplitterResize may have allowed what the option does not.
    if (overHeight && options_.contains(TArborHeaderOption::hoHeightResize)) {
      cursor = crVSplit;
    } else if (overColumn) {
      cursor = crHSplit;
    }
    cursor = tree->DoGetHeaderCursor(cursor);
    if (cursor != crDefault) {
      tree->ApplyCursor(cursor);
      message.Result = 1;
      handled = true;
    }
  }
  return handled;
}

bool TArborHeader::ButtonDownMessage(TArborMessage& message) {
  TBaseArborTree* tree = owner_;
  TArborTreeColumns& columns = *columns_;
  const TPoint p = message.Pos;
  if (message.Button != TMouseButton::mbLeft) {
    if (PointInHeader(p)) {
      tree->DoHeaderMouseDown(message.Button, tree->CurrentShiftState(), p.X, p.Y);
    }
    return false;
  }
  tree->CancelHint();
  tree->StopTimer(kScrollTimer);
  tree->DoStateChange(
      {}, TArborTreeStates{TArborTreeState::tsScrolling, TArborTreeState::tsScrollPending});
  // Kept in screen coordinates because the drag distance is measured against ScreenPos;
  // BeginColumnDrag maps it back to the client area.
  dragStart_ = message.ScreenPos;
  const bool overColumn = IsOverColumnSplitter(p);
  const bool overHeight = PointOnHeightSplitter(p) && HeightSplitterAllowed(p);
  if (overColumn || overHeight) {
    trackStart_ = p;
    columns.HoverIndex = kNoColumn;
    if (overHeight) {
      DoBeforeHeightTracking(tree->CurrentShiftState());
      states_.insert(THeaderState::hsHeightTrackPending);
    } else {
      DoBeforeColumnWidthTracking(columns.TrackIndex, tree->CurrentShiftState());
      states_.insert(THeaderState::hsColumnWidthTrackPending);
    }
    message.Result = 0;
    return true;
  }
  bool handled = false;
  if (PointInHeader(p)) {
    const TColumnIndex column = columns.UpdateDownColumn(p);
    // The press just arms the drag. If the pointer does not travel far enough, the release still
    // finds DownIndex and makes a click of it.
    if (column >= 0 && options_.contains(TArborHeaderOption::hoDrag) &&
        columns.Items(column)->Options().contains(TArborColumnOption::coDraggable)) {
      states_.insert(THeaderState::hsDragPending);
      message.Result = 0;
      handled = true;
    }
    tree->DoHeaderMouseDown(TMouseButton::mbLeft, tree->CurrentShiftState(), p.X, p.Y);
  }
  return handled;
}

bool TArborHeader::RightButtonUpMessage(TArborMessage& message) {
  TBaseArborTree* tree = owner_;
  TArborTreeColumns& columns = *columns_;
  const TPoint p = message.Pos;
  tree->CancelHint();
  if (!PointInHeader(p)) return false;
  columns.HandleClick(p, TMouseButton::mbRight, true, false);
  columns.TrackIndex = kNoColumn;
  columns.CheckBoxHit = false;
  // A menu set on the header has priority; otherwise one is asked for by column. With neither, the
  // click has been delivered and the message goes unclaimed.
  QMenu* menu = popupMenu_;
  if (menu == nullptr) menu = DoGetPopupMenu(columns.ColumnFromPoint(p, true), p);
  if (menu == nullptr) return false;
  tree->StopTimer(kScrollTimer);
  columns.HoverIndex = kNoColumn;
  tree->DoStateChange(
      {}, TArborTreeStates{TArborTreeState::tsScrolling, TArborTreeState::tsScrollPending});
  menu->setProperty("popupComponent", QVariant::fromValue(static_cast<QObject*>(tree)));
  // popup returns at once, so the state changes below take place while the menu is open.
  menu->popup(QPoint(message.ScreenPos.X, message.ScreenPos.Y));
  tree->DoStateChange(
      {}, TArborTreeStates{TArborTreeState::tsDrawSelPending, TArborTreeState::tsDrawSelecting});
  message.Result = 1;
  return true;
}

bool TArborHeader::LeftButtonUpMessage(TArborMessage& message) {
  TBaseArborTree* tree = owner_;
  TArborTreeColumns& columns = *columns_;
  const TPoint p = message.Pos;
  tree->CancelHint();
  // The decisions below use this snapshot, because the calls on the way could change states_, and
  // the flags themselves are cleared last.
  const THeaderStates before = states_;
  bool handled = false;
  if (Busy()) {
    if (before.contains(THeaderState::hsColumnWidthTracking) && !PointInHeader(p)) {
      tree->ApplyCursor(crDefault);
    }
    if (before.contains(THeaderState::hsDragging)) FinishColumnDrag(message.ScreenPos);
    message.Result = 0;
    handled = true;
  }
  // A started drag has cleared DownIndex, so this runs for a plain press or one whose drag stayed
  // pending. It must come before DownIndex is reset below.
  if (columns.DownIndex >= 0) columns.HandleClick(p, TMouseButton::mbLeft, false, false);
  if (!(before * THeaderStates{THeaderState::hsColumnWidthTracking,
                               THeaderState::hsColumnWidthTrackPending,
                               THeaderState::hsHeightTracking, THeaderState::hsHeightTrackPending,
                               THeaderState::hsDragging, THeaderState::hsDragPending})
           .empty()) {
    tree->DoHeaderMouseUp(TMouseButton::mbLeft, message.Shift, p.X, p.Y);
  }
  if (columns.TrackIndex >= 0) {
    // A press where both borders meet sets TrackIndex but resizes the height, hence the check that
    // a width was really being tracked.
    if (before.contains(THeaderState::hsColumnWidthTracking)) {
      DoAfterColumnWidthTracking(columns.TrackIndex);
    }
    InvalidateColumn(columns.TrackIndex);
    columns.TrackIndex = kNoColumn;
  }
  if (columns.DownIndex >= 0) {
    InvalidateColumn(columns.DownIndex);
    columns.DownIndex = kNoColumn;
  }
  if (before.contains(THeaderState::hsHeightTracking)) DoAfterHeightTracking();
  states_ = states_ - THeaderStates{THeaderState::hsDragging,
                                    THeaderState::hsDragPending,
                                    THeaderState::hsColumnWidthTracking,
                                    THeaderState::hsColumnWidthTrackPending,
                                    THeaderState::hsHeightTracking,
                                    THeaderState::hsHeightTrackPending};
  return handled;
}

void TArborHeader::FinishColumnDrag(TPoint screen) {
  TBaseArborTree* tree = owner_;
  TArborTreeColumns& columns = *columns_;
  EndDragCursor();
  const QRect window(tree->viewport()->mapToGlobal(QPoint(0, 0)), tree->viewport()->size());
  const TColumnIndex dragged = columns.DragIndex;
  const TColumnIndex target = columns.DropTarget;
  // The window is mapped to global coordinates to match screen. A drop on the dragged column
  // itself or on no column takes the other branch, just like one outside the window.
  if (target >= 0 && target != dragged && columns.IsValidColumn(dragged) &&
      window.contains(QPoint(screen.X, screen.Y))) {
    TArborTreeColumn* d = columns.Items(dragged);
    const int oldPosition = static_cast<int>(d->Position());
    const int targetPosition = static_cast<int>(columns.Items(target)->Position());
    int newPosition;
    // A column coming from the left frees its old place, and the target slides down by one. From
    // position 1 to target 4, before gives 3 and after gives 4; from 4 to target 1, before gives 1
    // and after gives 2.
    if (columns.DropBefore) {
      newPosition = oldPosition < targetPosition ? std::max(targetPosition - 1, 0) : targetPosition;
    } else {
      newPosition = oldPosition < targetPosition ? targetPosition : targetPosition + 1;
    }
    d->SetPosition(static_cast<TColumnPosition>(newPosition));
    tree->DoHeaderDragged(dragged, oldPosition);
  } else {
    tree->DoHeaderDraggedOut(dragged, screen);
  }
  columns.DropTarget = kNoColumn;
  InvalidateColumn(kNoColumn);
}

bool TArborHeader::DblClickMessage(TArborMessage& message) {
  TArborTreeColumns& columns = *columns_;
  const TPoint p = message.Pos;
  bool handled = PointInHeader(p);
  const TShiftState shift = owner_->CurrentShiftState();
  // The height border is tested before the column borders and needs a default height to go back
  // to. The double click is used up here even if the handler refuses.
  if (options_.contains(TArborHeaderOption::hoHeightDblClickResize) && PointOnHeightSplitter(p) &&
      defaultHeight_ > 0) {
    TPoint q = p;
    if (DoHeightDblClickResize(q, shift)) SetHeight(defaultHeight_);
    return true;
  }
  if (message.Button == TMouseButton::mbLeft) {
    if (options_.contains(TArborHeaderOption::hoDblClickResize) && IsOverColumnSplitter(p) &&
        columns.TrackIndex >= 0) {
      const TColumnIndex column = columns.TrackIndex;
      if (DoColumnWidthDblClickResize(column, p, shift)) {
        // AutoFitColumns is given a range of positions, not indices. Column 5 standing at position
        // 2 yields the range 2 to 2, so that one column is fitted.
        const auto position = static_cast<TColumnIndex>(columns.Items(column)->Position());
        AutoFitColumns(TSmartAutoFitType::smaUseColumnOption, position, position);
      }
      message.Result = 0;
      return true;
    }
  } else if (PointInHeader(p)) {
    columns.HandleClick(p, message.Button, true, true);
  }
  return handled;
}

}  // namespace orvelle
