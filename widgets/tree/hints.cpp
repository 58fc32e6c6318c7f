// When a hint shows, where, with which text: the tree's answer to a help
// event (Qt's tooltip request) on its viewport.

#include <QGuiApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QToolTip>

#include "widgets/tree/base_tree.h"
#include "widgets/tree/hint_window.h"

namespace orvelle {

using H = THitPosition;
using S = TArborNodeState;
using T = TArborTreeState;

void TBaseArborTree::CancelHint() {
  if (hintWindow_ != nullptr && hintWindow_->isVisible()) hintWindow_->hide();
  if (InState(T::tsHint)) {
    QToolTip::hideText();
    LeaveState(T::tsHint);
  }
}

void TBaseArborTree::DoGetHintKind(PArborNode node, TColumnIndex column, TArborHintKind& kind) {
  kind = GetDefaultHintKind();
  if (OnGetHintKind) OnGetHintKind(this, node, column, kind);
}

void TBaseArborTree::DoDrawHint(TArborCanvas& canvas, PArborNode node, const TRect& r,
                                TColumnIndex column) {
  if (OnDrawHint) OnDrawHint(this, canvas, node, r, column);
}

bool TBaseArborTree::HintShow(TArborHintInfo& info) {
  const TPoint p = info.CursorPos;
  auto refuse = [this] {
    lastHintRect_ = TRect{};
    LeaveState(T::tsHint);
    return false;
  };
  THitInfo hit;
  GetHitTestInfoAt(p.X, p.Y, true, hit);

  // The window must be ready and the tree idle.
  QWidget* form = window();
  const bool ready = form == this ? hasFocus()
                                  : (form->isActiveWindow() ||
                                     QGuiApplication::applicationState() == Qt::ApplicationActive);
  QWidget* grabber = QWidget::mouseGrabber();
  if ((grabber != nullptr && grabber != this && grabber != viewport()) || !showHint_ ||
      InState(T::tsDragging) || DragManager::Instance().Dragging() || InState(T::tsDrawSelecting) ||
      InState(T::tsDrawSelPending) || InState(T::tsPainting) || InState(T::tsScrolling) ||
      header_->Busy() || !ready) {
    return refuse();
  }

  TArborTreeColumns& columns = header_->Columns();
  std::string text;
  PArborNode node = nullptr;
  TColumnIndex column = kNoColumn;
  TArborHintKind kind = TArborHintKind::vhkText;
  TRect hintRect;
  bool headerHint = false;
  TArborTooltipLineBreakStyle lineBreak = TArborTooltipLineBreakStyle::hlbDefault;
  TRect textRect;

  if (header_->UseColumns() && header_->Options().contains(TArborHeaderOption::hoShowHint) &&
      header_->PointInHeader(p)) {
    int left = 0;
    int right = 0;
    column = columns.ColumnAndBoundsFromPoint(p, left, right, true);
    if (column < 0) return refuse();
    text = columns.Items(column)->Hint();
    if (text.empty()) return refuse();
    const TRect header = HeaderRect();
    info.CursorRect = TRect{left, header.Top, right, header.Bottom};
    const QPoint bottom = viewport()->mapToGlobal(QPoint(p.X, header.Bottom));
    info.HintPos = TPoint{info.HintPos.X, bottom.y()};
    headerHint = true;
  } else if (hintMode_ == TArborHintMode::hmDefault ||
             ((hit.HitNode == nullptr || hit.HitColumn == kInvalidColumn) &&
              hintMode_ == TArborHintMode::hmHintAndDefault)) {
    // The platform's ordinary hint with the control's text.
    if (hint_.empty()) return refuse();
    info.HintStr = hint_;
    info.CursorRect = TRect{0, HeaderRect().Height(), ClientWidth(), viewport()->height()};
    info.UseTreeWindow = false;
    lastHintRect_ = info.CursorRect;
    DoStateChange(T::tsHint);
    return true;
  } else {
    if (hit.HitNode == nullptr || hit.HitColumn == kInvalidColumn) return refuse();
    node = hit.HitNode;
    column = hit.HitColumn;
    DoGetHintKind(node, column, kind);
    if (kind == TArborHintKind::vhkOwnerDraw) {
      DoGetHintSize(node, column, hintRect);
      if (hintRect.IsEmpty()) return refuse();
    }
    int left = 0;
    int right = ClientWidth();
    if (header_->UseColumns() && columns.IsValidColumn(column)) {
      columns.ColumnBounds(column, left, right);
      if (options_->AutoOptions().contains(TArborAutoOption::toAutoSpanColumns)) {
        for (TColumnIndex c = columns.NextVisibleColumn(column); c >= 0 && ColumnIsEmpty(node, c);
             c = columns.NextVisibleColumn(c)) {
          right += columns.Items(c)->Width();
        }
      }
    }
    const bool multiline = node->States.contains(S::vsMultiline);
    if (hintMode_ == TArborHintMode::hmTooltip) {
      if (!multiline) {
        TRect r = GetDisplayRect(node, column, true, true, true);
        const TPoint margin =
            DoGetCellContentMargin(node, column, TArborContentMarginKind::cmkBottomRight, nullptr);
        const bool inside = r.Contains(p) && p.X >= left && p.X < right;
        const bool clipped =
            r.Right + margin.X > std::min(ClientWidth(), right - 1) || r.Left < std::max(left, 0) ||
            r.Bottom + margin.Y > viewport()->height() || r.Top < HeaderRect().Height();
        if (!inside || !clipped) return refuse();
        textRect = r;
      } else {
        if (!hit.HitPositions.contains(H::hiOnItemLabel)) return refuse();
        textRect = GetDisplayRect(node, column, true, false);
      }
      // The tooltip lies exactly over the text.
      const QPoint at = viewport()->mapToGlobal(QPoint(textRect.Left, textRect.Top));
      info.HintPos = TPoint{at.x(), at.y()};
      info.CursorRect = textRect;
    } else {
      TRect row = GetDisplayRect(node, kNoColumn, false);
      row.Left = std::max(row.Left, left);
      row.Right = std::min(row.Right, right);
      info.CursorRect = row;
      textRect = GetDisplayRect(node, column, true, false);
      const QPoint below = viewport()->mapToGlobal(QPoint(row.Left, row.Bottom + 2));
      info.HintPos.Y = std::max(info.HintPos.Y, below.y());
    }
  }

  // Granted.
  lastHintRect_ = info.CursorRect;
  if (!headerHint) {
    text = hintMode_ == TArborHintMode::hmTooltip ? DoGetNodeTooltip(node, column, lineBreak)
                                                  : DoGetNodeHint(node, column, lineBreak);
    if (node != nullptr && node->States.contains(S::vsMultiline) &&
        lineBreak == TArborTooltipLineBreakStyle::hlbDefault) {
      lineBreak = TArborTooltipLineBreakStyle::hlbForceMultiLine;
    }
    if (lineBreak == TArborTooltipLineBreakStyle::hlbForceMultiLine && !textRect.IsEmpty()) {
      info.HintMaxWidth = textRect.Width();
    } else if (lineBreak == TArborTooltipLineBreakStyle::hlbForceSingleLine) {
      for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
      }
    }
  }
  if (text.empty() && kind != TArborHintKind::vhkOwnerDraw) return refuse();
  info.HintStr = text;
  info.UseTreeWindow = true;
  if (hintData_ == nullptr) hintData_ = std::make_unique<TArborHintData>();
  *hintData_ = TArborHintData{};
  hintData_->Tree = this;
  hintData_->Node = node;
  hintData_->Column = column;
  hintData_->HintKind = kind;
  hintData_->HintRect = hintRect;
  hintData_->HintText = text;
  hintData_->HintInfo = &info;
  info.HintData = hintData_.get();
  DoStateChange(T::tsHint);
  return true;
}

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
    QToolTip::showText(QPoint(global.X, global.Y), QString::fromStdString(info.HintStr), viewport(),
                       QRect(c.Left, c.Top, c.Width(), c.Height()));
    return;
  }
  if (hintWindow_ == nullptr) hintWindow_ = GetHintWindowClass();
  TRect r = hintWindow_->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
  if (hintData_ != nullptr) hintData_->HintInfo = nullptr;
  if (r.IsEmpty()) return;
  r.Offset(info.HintPos.X, info.HintPos.Y);
  hintWindow_->ActivateHint(r, info.HintStr);
}

}  // namespace orvelle
