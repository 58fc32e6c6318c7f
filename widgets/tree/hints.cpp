// When a hint shows, where, with which text: the tree's answer to a help
// event (Qt's tooltip request) on its viewport.

#include <QGuiApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QToolTip>

#include "widgets/tree/base_tree.h"
#include "widgets/tree/hint_window.h"

namespace orvelle {

// Ends either kind of hint. lastHintRect_ stays as it is, so after a cancel ShowHintAt still
// ignores positions inside the last hint's area.
void TBaseArborTree::CancelHint() {
  if (hintWindow_ != nullptr && hintWindow_->isVisible()) hintWindow_->hide();
  if (InState(TArborTreeState::tsHint)) {
    QToolTip::hideText();
    LeaveState(TArborTreeState::tsHint);
  }
}

// The default is written first, so a handler that leaves kind alone gets it, whatever the caller
// passed in.
void TBaseArborTree::DoGetHintKind(PArborNode node, TColumnIndex column, TArborHintKind& kind) {
  kind = GetDefaultHintKind();
  if (OnGetHintKind) OnGetHintKind(this, node, column, kind);
}

// The hint window's paintEvent returns right after this call, so it adds neither background nor
// frame to what the handler draws.
void TBaseArborTree::DoDrawHint(TArborCanvas& canvas, PArborNode node, const TRect& r,
                                TColumnIndex column) {
  if (OnDrawHint) OnDrawHint(this, canvas, node, r, column);
}

// What a granted hint shows, as HintShow's steps work it out.
struct TBaseArborTree::HintRequest {
  // PlaceHeaderHint fills this for a column's hint; for a node it stays empty until GrantHint asks
  // for the text.
  std::string text;
  PArborNode node = nullptr;
  TColumnIndex column = kNoColumn;
  TArborHintKind kind = TArborHintKind::vhkText;
  // The size an owner-drawn hint asked for.
  TRect hintRect;
  // Tells GrantHint that the text is final, so it neither asks for a node's text nor applies line
  // break rules.
  bool headerHint = false;
  // The node's text in the viewport.
  TRect textRect;
};

// Decides whether a hint shows at info.CursorPos and fills info for it. A Place step settles the
// position and the area, then GrantHint fetches the text and can still refuse, for instance when
// that text is empty.
bool TBaseArborTree::HintShow(TArborHintInfo& info) {
  const TPoint p = info.CursorPos;
  THitInfo hit;
  GetHitTestInfoAt(p.X, p.Y, true, hit);
  if (!ReadyForHint()) return RefuseHint();
  HintRequest request;
  // The header goes first, whatever the hint mode. Below it, hmDefault shows the control's own
  // hint everywhere, hmHintAndDefault only where no node or column is hit, and the other modes
  // refuse there.
  if (header_->UseColumns() && header_->Options().contains(TArborHeaderOption::hoShowHint) &&
      header_->PointInHeader(p)) {
    if (!PlaceHeaderHint(info, request)) return RefuseHint();
  } else if (hintMode_ == TArborHintMode::hmDefault ||
             ((hit.HitNode == nullptr || hit.HitColumn == kInvalidColumn) &&
              hintMode_ == TArborHintMode::hmHintAndDefault)) {
    return ShowControlHint(info);
  } else if (!PlaceNodeHint(info, hit, request)) {
    return RefuseHint();
  }
  return GrantHint(info, request);
}

// Emptying lastHintRect_ makes ShowHintAt ask again at the next position. The result is false so
// that callers can return it directly.
bool TBaseArborTree::RefuseHint() {
  lastHintRect_ = TRect{};
  LeaveState(TArborTreeState::tsHint);
  return false;
}

bool TBaseArborTree::ReadyForHint() {
  // The window must be ready and the tree idle.
  QWidget* form = window();
  // A tree that is its own window needs the focus; inside a form, an active form or an active
  // application is enough.
  const bool ready = form == this ? hasFocus()
                                  : (form->isActiveWindow() ||
                                     QGuiApplication::applicationState() == Qt::ApplicationActive);
  QWidget* grabber = QWidget::mouseGrabber();
  return !((grabber != nullptr && grabber != this && grabber != viewport()) || !ShowHint() ||
           InState(TArborTreeState::tsDragging) || DragManager::Instance().Dragging() ||
           InState(TArborTreeState::tsDrawSelecting) ||
           InState(TArborTreeState::tsDrawSelPending) || InState(TArborTreeState::tsPainting) ||
           InState(TArborTreeState::tsScrolling) || header_->Busy() || !ready);
}

// Fails when no column lies under the pointer or the column has no hint text. The area covers the
// column's whole header section, so moving within it does not ask again.
bool TBaseArborTree::PlaceHeaderHint(TArborHintInfo& info, HintRequest& request) {
  const TPoint p = info.CursorPos;
  int left = 0;
  int right = 0;
  request.column = header_->Columns().ColumnAndBoundsFromPoint(p, left, right, true);
  if (request.column < 0) return false;
  request.text = header_->Columns().Items(request.column)->Hint();
  if (request.text.empty()) return false;
  const TRect header = HeaderRect();
  info.CursorRect = TRect{left, header.Top, right, header.Bottom};
  // Only the vertical position changes: the hint goes to the header's lower edge and keeps the X
  // it came with.
  const QPoint bottom = viewport()->mapToGlobal(QPoint(p.X, header.Bottom));
  info.HintPos = TPoint{info.HintPos.X, bottom.y()};
  request.headerHint = true;
  return true;
}

bool TBaseArborTree::ShowControlHint(TArborHintInfo& info) {
  // The platform's ordinary hint with the control's text.
  if (hint_.empty()) return RefuseHint();
  info.HintStr = hint_;
  info.CursorRect = TRect{0, HeaderRect().Height(), ClientWidth(), viewport()->height()};
  info.UseTreeWindow = false;
  // This path bypasses GrantHint, so it has to record the area and enter the hint state itself.
  lastHintRect_ = info.CursorRect;
  DoStateChange(TArborTreeState::tsHint);
  return true;
}

bool TBaseArborTree::PlaceNodeHint(TArborHintInfo& info, const THitInfo& hit,
                                   HintRequest& request) {
  if (hit.HitNode == nullptr || hit.HitColumn == kInvalidColumn) return false;
  PArborNode node = hit.HitNode;
  const TColumnIndex column = hit.HitColumn;
  request.node = node;
  request.column = column;
  DoGetHintKind(node, column, request.kind);
  // The size is asked for before any placing, since an empty one means there is no hint to draw.
  if (request.kind == TArborHintKind::vhkOwnerDraw) {
    DoGetHintSize(node, column, request.hintRect);
    if (request.hintRect.IsEmpty()) return false;
  }
  // The cell, widened over the empty cells it spans.
  TArborTreeColumns& columns = header_->Columns();
  int left = 0;
  int right = ClientWidth();
  if (header_->UseColumns() && columns.IsValidColumn(column)) {
    columns.ColumnBounds(column, left, right);
    if (options_->AutoOptions().contains(TArborAutoOption::toAutoSpanColumns)) {
      // A cell from 0 to 100 followed by an empty column 50 wide and then a filled one ends at
      // 150: the first filled column stops the widening.
      for (TColumnIndex c = columns.NextVisibleColumn(column); c >= 0 && ColumnIsEmpty(node, c);
           c = columns.NextVisibleColumn(c)) {
        right += columns.Items(c)->Width();
      }
    }
  }
  if (hintMode_ == TArborHintMode::hmTooltip) return PlaceTooltip(info, hit, left, right, request);
  TRect row = GetDisplayRect(node, kNoColumn, false);
  row.Left = std::max(row.Left, left);
  row.Right = std::min(row.Right, right);
  info.CursorRect = row;
  request.textRect = GetDisplayRect(node, column, true, false);
  // The hint goes 2 pixels below the row unless the position is already lower. With the row ending
  // at 300 on the screen and HintPos.Y at 310, 310 stays.
  const QPoint below = viewport()->mapToGlobal(QPoint(row.Left, row.Bottom + 2));
  info.HintPos.Y = std::max(info.HintPos.Y, below.y());
  return true;
}

bool TBaseArborTree::PlaceTooltip(TArborHintInfo& info, const THitInfo& hit, int left, int right,
                                  HintRequest& request) {
  const TPoint p = info.CursorPos;
  PArborNode node = request.node;
  const TColumnIndex column = request.column;
  if (!node->States.contains(TArborNodeState::vsMultiline)) {
    // Only a text that the cell cuts off gets a tooltip.
    TRect r = GetDisplayRect(node, column, true, true, true);
    const TPoint margin =
        DoGetCellContentMargin(node, column, TArborContentMarginKind::cmkBottomRight, nullptr);
    const bool inside = r.Contains(p) && p.X >= left && p.X < right;
    // The margin counts as part of the text. In a cell ending at 120 the limit is 119: with a
    // margin of 4, text ending at 118 reaches 122 and is cut off, while text ending at 110 reaches
    // 114 and fits.
    const bool clipped = r.Right + margin.X > std::min(ClientWidth(), right - 1) ||
                         r.Left < std::max(left, 0) || r.Bottom + margin.Y > viewport()->height() ||
                         r.Top < HeaderRect().Height();
    if (!inside || !clipped) return false;
    request.textRect = r;
  } else {
    // A multiline node skips the clipping test; the pointer only has to be on its label.
    if (!hit.HitPositions.contains(THitPosition::hiOnItemLabel)) return false;
    request.textRect = GetDisplayRect(node, column, true, false);
  }
  // The tooltip lies exactly over the text.
  const QPoint at = viewport()->mapToGlobal(QPoint(request.textRect.Left, request.textRect.Top));
  info.HintPos = TPoint{at.x(), at.y()};
  info.CursorRect = request.textRect;
  return true;
}

bool TBaseArborTree::GrantHint(TArborHintInfo& info, HintRequest& request) {
  // Set before the text is known; RefuseHint empties it again if there turns out to be none.
  lastHintRect_ = info.CursorRect;
  std::string& text = request.text;
  if (!request.headerHint) {
    TArborTooltipLineBreakStyle lineBreak = TArborTooltipLineBreakStyle::hlbDefault;
    text = hintMode_ == TArborHintMode::hmTooltip
               ? DoGetNodeTooltip(request.node, request.column, lineBreak)
               : DoGetNodeHint(request.node, request.column, lineBreak);
    // A multiline node wraps like its cell unless the text callback chose a style itself.
    if (request.node != nullptr && request.node->States.contains(TArborNodeState::vsMultiline) &&
        lineBreak == TArborTooltipLineBreakStyle::hlbDefault) {
      lineBreak = TArborTooltipLineBreakStyle::hlbForceMultiLine;
    }
    if (lineBreak == TArborTooltipLineBreakStyle::hlbForceMultiLine &&
        !request.textRect.IsEmpty()) {
      // CalcHintRect gets this as maxWidth, so the hint wraps near the text's own width instead of
      // the screen's.
      info.HintMaxWidth = request.textRect.Width();
    } else if (lineBreak == TArborTooltipLineBreakStyle::hlbForceSingleLine) {
      // Characters are replaced one by one, so a "\r\n" pair becomes two spaces.
      for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
      }
    }
  }
  // An owner-drawn hint may go without text, because its content comes from DoDrawHint.
  if (text.empty() && request.kind != TArborHintKind::vhkOwnerDraw) return RefuseHint();
  info.HintStr = text;
  info.UseTreeWindow = true;
  if (hintData_ == nullptr) hintData_ = std::make_unique<TArborHintData>();
  *hintData_ = TArborHintData{};
  hintData_->Tree = this;
  hintData_->Node = request.node;
  hintData_->Column = request.column;
  hintData_->HintKind = request.kind;
  hintData_->HintRect = request.hintRect;
  hintData_->HintText = text;
  // Points at the caller's info so that CalcHintRect can adjust HintPos in place.
  hintData_->HintInfo = &info;
  info.HintData = hintData_.get();
  DoStateChange(TArborTreeState::tsHint);
  return true;
}

// Takes p in viewport coordinates for hit testing and global in screen coordinates for placing.
// The old hint is cancelled before the new one is worked out, because hiding the window clears the
// data CalcHintRect stores in it.
void TBaseArborTree::ShowHintAt(TPoint p, TPoint global) {
  // Inside the area of the last hint nothing is asked again.
  if (!lastHintRect_.IsEmpty() && lastHintRect_.Contains(p)) return;
  CancelHint();
  TArborHintInfo info;
  info.CursorPos = p;
  // The platform's place for a hint: below the pointer.
  info.HintPos = TPoint{global.X, global.Y + 20};
  const QScreen* s = screen();
  info.HintMaxWidth = s != nullptr ? s->availableGeometry().width() : 1024;
  if (!HintShow(info)) return;
  if (!info.UseTreeWindow) {
    const TRect& c = info.CursorRect;
    // Qt hides the tooltip once the pointer leaves the given rectangle, which is relative to the
    // viewport.
    QToolTip::showText(QPoint(global.X, global.Y), QString::fromStdString(info.HintStr), viewport(),
                       QRect(c.Left, c.Top, c.Width(), c.Height()));
    return;
  }
  if (hintWindow_ == nullptr) hintWindow_ = GetHintWindowClass();
  TRect r = hintWindow_->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
  // info is local to this call while hintData_ stays with the tree, so the pointer is dropped once
  // CalcHintRect has used it.
  if (hintData_ != nullptr) hintData_->HintInfo = nullptr;
  if (r.IsEmpty()) return;
  // The offset has to follow CalcHintRect, which may have changed HintPos; a measured text's
  // rectangle starts at 0, 0 and gets its screen position only here.
  r.Offset(info.HintPos.X, info.HintPos.Y);
  hintWindow_->ActivateHint(r, info.HintStr);
}

}  // namespace orvelle
