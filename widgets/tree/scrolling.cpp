// Offsets, ranges, scroll bars, the wheel, bringing rows and columns into
// view, automatic scrolling and the animation loop.

#include <QApplication>
#include <QCursor>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "widgets/base/qt_keys.h"
#include "widgets/tree/base_tree.h"
#include "widgets/tree/platform.h"

namespace orvelle {

// ---- Invalidation -----------------------------------------------------------------------

void TBaseArborTree::Invalidate() {
  if (HandleAllocated()) viewport()->update();
}

// Answers the rectangle that was marked for painting. It is empty for null, the root, a running
// update or a missing window, and nothing is marked then.
TRect TBaseArborTree::InvalidateNode(PArborNode node) {
  if (node == nullptr || node == root_ || updateCount_ > 0 || !HandleAllocated()) return TRect{};
  const TRect r = GetDisplayRect(node, kNoColumn, false, true);
  InvalidateRect(r);
  return r;
}

void TBaseArborTree::InvalidateToBottom(PArborNode node) {
  if (updateCount_ > 0 || !HandleAllocated()) return;
  if (node == nullptr || node == root_) {
    Invalidate();
    return;
  }
  // GetDisplayRect would initialize the node, so an uninitialized one is turned away first:
  // marking an area must not trigger initialization.
  if (!node->States.contains(TArborNodeState::vsInitialized) || !IsFullyVisible(node)) return;
  TRect r = GetDisplayRect(node, kNoColumn, false);
  // A row starting below the viewport has nothing on screen after it. A row above it passes, since
  // rows further down may be visible.
  if (r.Top >= viewport()->height()) return;
  r.Left = 0;
  r.Right = viewport()->width();
  r.Bottom = viewport()->height();
  InvalidateRect(r);
}

void TBaseArborTree::InvalidateChildren(PArborNode node, bool recursive) {
  (void)recursive;
  // The area down to the bottom covers descendants of any depth, so Recursive makes no difference.
  InvalidateToBottom(node);
}

void TBaseArborTree::InvalidateColumn(TColumnIndex column) {
  if (updateCount_ > 0 || !HandleAllocated() || !header_->Columns().IsValidColumn(column)) return;
  int left = 0;
  int right = 0;
  header_->Columns().ColumnBounds(column, left, right);
  // The header strip is left out; only the cells of the column are marked.
  const int top = HeaderRect().Bottom;
  InvalidateRect(TRect{left, top, right, viewport()->height()});
}

void TBaseArborTree::RepaintNode(PArborNode node) {
  if (node == nullptr || node == root_ || !HandleAllocated()) return;
  const TRect r = GetDisplayRect(node, kNoColumn, false, true);
  // repaint paints at once instead of waiting for the event loop, and this method, unlike
  // InvalidateNode, does not hold back during an update.
  if (!r.IsEmpty()) viewport()->repaint(QRect(r.Left, r.Top, r.Width(), r.Height()));
}

void TBaseArborTree::SetDropTarget(PArborNode node, TDropMode mode) {
  // The old target is marked before it is replaced and the new one after, so that both rows are
  // drawn again when the mark moves.
  if (dropTargetNode_ != nullptr) InvalidateNode(dropTargetNode_);
  dropTargetNode_ = node;
  lastDropMode_ = mode;
  if (node != nullptr) InvalidateNode(node);
}

// ---- Geometry ------------------------------------------------------------------------------

void TBaseArborTree::UpdateHeaderRect() {
  if (HandleAllocated()) viewport()->update(0, 0, viewport()->width(), header_->Height());
}

// The width of the strip beside right-aligned content. With a viewport of 300, a range of 200 and
// a bar of 17 it is 100, or 83 without the bar. With a range of 290 the content no longer fits
// next to the bar, and it is 17 or 0.
int TBaseArborTree::GetRightToLeftOffset(bool excludeScrollBar) {
  const bool vbar =
      ClientHeight() < rangeY_ && (scrollBarOptions_->ScrollBars() == TScrollStyle::ssVertical ||
                                   scrollBarOptions_->ScrollBars() == TScrollStyle::ssBoth);
  const int barWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  int w = vbar ? barWidth : 0;
  const int headerWidth = viewport()->width();
  if (headerWidth >= w + rangeX_) w = headerWidth - rangeX_;
  if (vbar && excludeScrollBar) w -= barWidth;
  return w;
}

// The place of a row, a cell or its text in viewport coordinates. It is computed below the header
// and moved down by the header's height at the end. A node that cannot be shown gives an empty
// rectangle at 0, which callers use as the sign for it.
TRect TBaseArborTree::GetDisplayRect(PArborNode node, TColumnIndex column, bool textOnly,
                                     bool unclipped, bool applyCellContentMargin) {
  if (node == nullptr || node == root_) return TRect{};
  // This has to come before the states are read, as initializing the node may change them.
  EnsureInitialized(node);
  if (!node->States.contains(TArborNodeState::vsVisible) || IsFilteredOut(node)) return TRect{};
  // One hidden or collapsed ancestor is enough to keep the node off the screen. The root itself is
  // not tested.
  for (PArborNode run = node->Parent; run != root_; run = run->Parent) {
    if (!run->States.contains(TArborNodeState::vsVisible) ||
        !run->States.contains(TArborNodeState::vsExpanded)) {
      return TRect{};
    }
  }
  const bool useColumns = header_->UseColumns();
  const bool main = !useColumns || column < 0 || column == header_->MainColumn();
  const int top = static_cast<int>(NodeTop(node));
  const int height = static_cast<int>(NodeHeight(node));
  TRect r{0, top, std::max(ClientWidth(), rangeX_), top + height};
  // A whole row is placed by the horizontal offset here; the bounds of a column are used as they
  // come and shifted only vertically.
  if (!useColumns || !header_->Columns().IsValidColumn(column)) {
    r.Offset(-EffectiveOffsetX(), offsetY_);
  } else {
    int left = 0;
    int right = 0;
    header_->Columns().ColumnBounds(column, left, right);
    r.Left = left;
    r.Right = right - 1;
    r.Offset(0, offsetY_);
  }
  if (textOnly) {
    const TArborPaintOptions po = options_->PaintOptions();
    int offset = margin_;
    if (main) {
      if (po.contains(TArborPaintOption::toFixedIndent)) {
        offset += static_cast<int>(indent_);
      } else {
        // With an indent of 18, level 2 and a shown root this adds 36 + 18 = 54; a fixed indent
        // adds 18 at every level.
        offset += static_cast<int>(indent_ * GetNodeLevel(node));
        if (po.contains(TArborPaintOption::toShowRoot)) offset += static_cast<int>(indent_);
      }
      if (options_->MiscOptions().contains(TArborMiscOption::toCheckSupport) &&
          node->CheckType != TCheckType::ctNone) {
        const TSize c = CheckImageSize();
        if (c.cx > 0) offset += c.cx + 2;
      }
    }
    // State and normal images can stand in any column, while indentation and check box belong to
    // the main column only.
    if (stateImages_ != nullptr && HasImage(node, TArborImageKind::ikState, column)) {
      offset += stateImages_->SizeForWidth(stateImagesWidth_).cx + 2;
    }
    if (images_ != nullptr &&
        HasImage(node, Selected(node) ? TArborImageKind::ikSelected : TArborImageKind::ikNormal,
                 column)) {
      offset += GetImageSize().cx + 2;
    }
    TAlignment alignment = alignment_;
    TBiDiMode bidi = biDiMode_;
    if (useColumns && header_->Columns().IsValidColumn(column)) {
      alignment = header_->Columns().Items(column)->Alignment();
      bidi = header_->Columns().Items(column)->BiDiMode();
    }
    const bool rtl = bidi != TBiDiMode::bdLeftToRight;
    // For right-to-left cells the decorations sit on the right, so the offset is taken from there,
    // and left and right alignment trade places.
    if (rtl) {
      r.Right -= offset;
      if (alignment == TAlignment::taLeftJustify) {
        alignment = TAlignment::taRightJustify;
      } else if (alignment == TAlignment::taRightJustify) {
        alignment = TAlignment::taLeftJustify;
      }
    } else {
      r.Left += offset;
    }
    if (applyCellContentMargin) {
      const TPoint tl =
          DoGetCellContentMargin(node, column, TArborContentMarginKind::cmkTopLeft, nullptr);
      const TPoint br =
          DoGetCellContentMargin(node, column, TArborContentMarginKind::cmkBottomRight, nullptr);
      r.Left += tl.X;
      r.Top += tl.Y;
      r.Right -= br.X;
      r.Bottom -= br.Y;
    }
    const int w = DoGetNodeWidth(node, column, nullptr);
    if (unclipped) {
      // Text wider than its cell is anchored at its starting side, so it overflows to the far side
      // only instead of being centred across both.
      if (w > r.Width()) alignment = rtl ? TAlignment::taRightJustify : TAlignment::taLeftJustify;
      const int line = canvas_.TextHeight("Tg");
      const int wanted = std::min(height, line);
      // Content margins may leave less height than a text line needs. The missing part is halved
      // and rounded up: 10 of 15 pixels grows by 3 on each side to 16.
      if (r.Height() < wanted) {
        const int grow = (wanted - r.Height() + 1) / 2;
        r.Top -= grow;
        r.Bottom += grow;
      }
      if (alignment == TAlignment::taRightJustify) {
        r.Left = r.Right - w;
      } else if (alignment == TAlignment::taCenter) {
        r.Left = (r.Left + r.Right - w) / 2;
        r.Right = r.Left + w;
      } else {
        r.Right = r.Left + w - 1;
      }
    } else if (w < r.Width()) {
      if (alignment == TAlignment::taRightJustify) {
        r.Left = r.Right - w;
      } else if (alignment == TAlignment::taCenter) {
        r.Left = (r.Left + r.Right - w) / 2;
        r.Right = r.Left + w;
      } else {
        r.Right = r.Left + w;
      }
    }
  }
  // Callers comparing the result with ClientHeight take the header's height off again.
  if (header_->Options().contains(TArborHeaderOption::hoVisible)) r.Offset(0, header_->Height());
  return r;
}

// ---- Offsets and ranges ------------------------------------------------------------------

void TBaseArborTree::SetOffsetX(int value) {
  // Both setters pass the other offset unchanged and share the clamping of DoSetOffsetXY, so
  // callers may hand over values beyond the limits.
  DoSetOffsetXY(TPoint{value, offsetY_});
}

void TBaseArborTree::SetOffsetY(int value) {
  DoSetOffsetXY(TPoint{offsetX_, value});
}

// The one place here that changes the offsets: it clamps them, moves or repaints the rows, updates
// the bars and reports the movement through DoScroll. Answers false when the clamped offset is the
// current one, and has no side effects then.
bool TBaseArborTree::DoSetOffsetXY(TPoint value, TScrollUpdateOptions options,
                                   const TRect* clipRect) {
  // Offsets run from ClientWidth - rangeX_ up to 0: a client of 300 with a range of 1000 allows
  // -700..0, so -800 becomes -700. Content narrower than the client gives a positive lower limit,
  // and the outer min brings that back to 0.
  const int x = std::min(0, std::max(value.X, ClientWidth() - rangeX_));
  const int y = std::min(0, std::max(value.Y, ClientHeight() - rangeY_));
  int deltaX = x - offsetX_;
  // From here deltaX is the movement on the screen, which runs against the offset for
  // right-to-left trees.
  if (UseRightToLeftAlignment()) deltaX = -deltaX;
  const int deltaY = y - offsetY_;
  // Updating a bar below calls the offset setters again; this exit ends that recursion once bar
  // and offset agree.
  if (deltaX == 0 && deltaY == 0) return false;
  // The offsets must be stored before the bars are touched, because the bars are positioned from
  // them and their valueChanged handler compares against them.
  offsetX_ = x;
  offsetY_ = y;
  CancelHint();
  // During an update the offsets still change, but painting and bars are left out.
  if (updateCount_ == 0 && HandleAllocated()) {
    if (options.contains(TScrollUpdateOption::suoScrollClientArea) &&
        !InState(TArborTreeState::tsToggling)) {
      const int headerHeight = HeaderRect().Height();
      const int fixed = header_->Columns().VisibleFixedWidth();
      QRect area(0, headerHeight, viewport()->width(), viewport()->height() - headerHeight);
      if (clipRect != nullptr) {
        area = QRect(clipRect->Left, clipRect->Top, clipRect->Width(), clipRect->Height());
      }
      // Moving pixels would carry the fixed columns along, so a horizontal shift with fixed
      // columns repaints the area instead.
      if (deltaX != 0 && fixed > 0) {
        // Fixed columns stay: only the part right of them moves.
        viewport()->update(area);
      } else {
        // scroll shifts the pixels already painted and leaves only the uncovered strip to be
        // drawn.
        viewport()->scroll(deltaX, deltaY, area);
      }
    }
    if (options.contains(TScrollUpdateOption::suoUpdateNCArea)) {
      if (deltaX != 0) {
        if (options.contains(TScrollUpdateOption::suoRepaintHeader)) {
          header_->InvalidateColumn(kNoColumn);
        }
        // resizeEvent updates both bars itself while it holds tsSizing.
        if (!InState(TArborTreeState::tsSizing)) {
          UpdateHorizontalScrollBar(options.contains(TScrollUpdateOption::suoRepaintScrollBars));
        }
      }
      // While the thumb is dragged its bar is not set up anew; the release of the slider does that
      // in one go.
      if (deltaY != 0 && !InState(TArborTreeState::tsSizing) &&
          !InState(TArborTreeState::tsThumbTracking)) {
        UpdateVerticalScrollBar(options.contains(TScrollUpdateOption::suoRepaintScrollBars));
        // Without columns the horizontal range is the widest row on screen, so vertical scrolling
        // can change it.
        if (!header_->UseColumns() && !InState(TArborTreeState::tsDrawSelecting)) {
          UpdateHorizontalScrollBar(options.contains(TScrollUpdateOption::suoRepaintScrollBars));
        }
      }
    }
  }
  // What lies under a resting pointer changed.
  if (HandleAllocated() && !InState(TArborTreeState::tsWheelScrolling) &&
      !InState(TArborTreeState::tsDrawSelecting) && !InState(TArborTreeState::tsPainting)) {
    const QPoint p = viewport()->mapFromGlobal(QCursor::pos());
    if (viewport()->rect().contains(p)) HandleHotTrack(p.x(), p.y());
  }
  DoScroll(deltaX, deltaY);
  return true;
}

void TBaseArborTree::UpdateVerticalRange() {
  // TotalHeight contains the root's own height, which is no row and is taken off: 218 with a root
  // of 18 leaves 200, plus the bottom space. The maximum guards the unsigned subtraction against a
  // total below one default row.
  const uint32_t total = std::max(root_->TotalHeight, defaultNodeHeight_);
  rangeY_ = static_cast<int>(total - root_->NodeHeight + bottomSpace_);
}

void TBaseArborTree::UpdateHorizontalRange() {
  if (!HandleAllocated()) return;
  rangeX_ = header_->UseColumns() ? header_->Columns().TotalVisibleWidth() : GetMaxRightExtend();
}

void TBaseArborTree::UpdateRanges() {
  UpdateVerticalRange();
  UpdateHorizontalRange();
}

// The right end of the widest row between the top node and the bottom of the client area. Rows
// outside the screen are not measured, which keeps large trees quick but makes the result depend
// on the scroll position.
int TBaseArborTree::GetMaxRightExtend() {
  int result = 0;
  const int clientHeight = ClientHeight();
  int top = 0;
  PArborNode node = GetTopNode();
  // Turns the content position into a client position: a top of 90 with offsetY_ = -100 starts at
  // -10.
  if (node != nullptr) top = static_cast<int>(NodeTop(node)) + offsetY_;
  const bool showRoot = options_->PaintOptions().contains(TArborPaintOption::toShowRoot);
  const bool checks = options_->MiscOptions().contains(TArborMiscOption::toCheckSupport);
  for (; node != nullptr; node = GetNextVisible(node, TChildrenAbove::caConsider)) {
    int width = static_cast<int>(indent_ * (GetNodeLevel(node) + (showRoot ? 1 : 0)));
    if (stateImages_ != nullptr && HasImage(node, TArborImageKind::ikState, kNoColumn)) {
      width += stateImages_->SizeForWidth(stateImagesWidth_).cx + 2;
    }
    if (images_ != nullptr && HasImage(node, TArborImageKind::ikNormal, kNoColumn)) {
      width += GetImageSize().cx + 2;
    }
    if (checks && node->CheckType != TCheckType::ctNone && CheckImageSize().cx > 0) {
      width += CheckImageSize().cx + 2;
    }
    width +=
        DoGetNodeWidth(node, kNoColumn, nullptr) + DoGetNodeExtraWidth(node, kNoColumn, nullptr);
    result = std::max(result, width);
    top += static_cast<int>(NodeHeight(node));
    // The test follows the measuring, so a row only partly visible at the bottom still counts.
    if (top > clientHeight) break;
  }
  return result + margin_;
}

// The width one cell needs for indentation, check box, images, text and margins. The caller
// decides on WithImage, so room can be kept for an image the row itself does not have.
int TBaseArborTree::NodeColumnExtent(PArborNode node, TColumnIndex column, bool withImage) {
  const bool main = column == header_->MainColumn() || !header_->UseColumns();
  const TArborPaintOptions po = options_->PaintOptions();
  int extent = margin_;
  if (main) {
    if (po.contains(TArborPaintOption::toFixedIndent)) {
      extent += static_cast<int>(indent_);
    } else {
      extent += static_cast<int>(
          indent_ * (GetNodeLevel(node) + (po.contains(TArborPaintOption::toShowRoot) ? 1 : 0)));
    }
    if (options_->MiscOptions().contains(TArborMiscOption::toCheckSupport) &&
        node->CheckType != TCheckType::ctNone && CheckImageSize().cx > 0) {
      extent += CheckImageSize().cx + 2;
    }
  }
  if (withImage) extent += GetImageSize().cx + 2;
  if (stateImages_ != nullptr && HasImage(node, TArborImageKind::ikState, column)) {
    extent += stateImages_->SizeForWidth(stateImagesWidth_).cx + 2;
  }
  extent += DoGetNodeWidth(node, column, nullptr) + DoGetNodeExtraWidth(node, column, nullptr);
  extent += DoGetCellContentMargin(node, column, TArborContentMarginKind::cmkAllSides, nullptr).X;
  return extent;
}

int TBaseArborTree::GetColumnWidthOf(PArborNode node, TColumnIndex column) {
  if (node == nullptr || node == root_) return 0;
  EnsureInitialized(node);
  const bool withImage = images_ != nullptr && HasImage(node, TArborImageKind::ikNormal, column);
  int result = NodeColumnExtent(node, column, withImage);
  if (options_->PaintOptions().contains(TArborPaintOption::toShowVertGridLines)) ++result;
  return result;
}

int TBaseArborTree::GetMaxColumnWidth(TColumnIndex column, bool useSmartColumnWidth) {
  // A canceled operation leaves the column as it is: the answer is its present width, or 0 for an
  // invalid column.
  if (OperationCanceled()) {
    return header_->Columns().IsValidColumn(column) ? header_->Columns().Items(column)->Width() : 0;
  }
  StartOperation(TArborOperationKind::okGetMaxColumnWidth);
  int result = 0;
  try {
    if (OnBeforeGetMaxColumnWidth)
      OnBeforeGetMaxColumnWidth(header_.get(), column, useSmartColumnWidth);
    PArborNode node;
    PArborNode stop = nullptr;
    if (useSmartColumnWidth) {
      node = GetTopNode();
      PArborNode bottom = GetBottomNode();
      // Smart mode measures only the rows on display, so the walk stops at the row after the
      // bottom one. A null stop lets it run to the last visible node.
      stop = bottom != nullptr ? GetNextVisible(bottom, TChildrenAbove::caConsider) : nullptr;
    } else {
      node = GetFirstVisible(nullptr, TChildrenAbove::caConsider, TFilteredNodes::fnSkip);
    }
    // Once one row has an image, every row leaves room for one.
    bool withImage = false;
    // Canceling in the middle ends the walk, and the answer is the largest width found so far.
    for (; node != nullptr && node != stop && !OperationCanceled();
         node = GetNextVisible(node, TChildrenAbove::caConsider)) {
      if (images_ != nullptr && !withImage)
        withImage = HasImage(node, TArborImageKind::ikNormal, column);
      result = std::max(result, NodeColumnExtent(node, column, withImage));
    }
    if (options_->PaintOptions().contains(TArborPaintOption::toShowVertGridLines)) ++result;
    if (OnAfterGetMaxColumnWidth) OnAfterGetMaxColumnWidth(header_.get(), column, result);
  } catch (...) {
    // The operation is ended on the failure path too, so every start keeps its matching end even
    // when a handler throws.
    EndOperation(TArborOperationKind::okGetMaxColumnWidth);
    throw;
  }
  EndOperation(TArborOperationKind::okGetMaxColumnWidth);
  return result;
}

// ---- Scroll bars ----------------------------------------------------------------------------

namespace {

bool HasVertical(TScrollStyle s) {
  return s == TScrollStyle::ssVertical || s == TScrollStyle::ssBoth ||
         s == TScrollStyle::ssAutoVertical || s == TScrollStyle::ssAutoBoth;
}

bool HasHorizontal(TScrollStyle s) {
  return s == TScrollStyle::ssHorizontal || s == TScrollStyle::ssBoth ||
         s == TScrollStyle::ssAutoHorizontal || s == TScrollStyle::ssAutoBoth;
}

// A bar shows when the options want it and the content passes the page, or
// when it must always show.
bool BarShows(bool wanted, bool alwaysVisible, int range, int page) {
  return wanted && (page < range || alwaysVisible);
}

// Sets a bar over 0 .. Range with the page, or empties it; a disabled bar
// stays when it must always show.
void ConfigureBar(QScrollBar* bar, bool show, int range, int page, int position, int singleStep) {
  if (show && page < range) {
    // The largest value is the range less one page, which is the furthest scroll distance: 1000
    // with a page of 300 gives 0..700.
    bar->setRange(0, std::max(0, range - page));
    bar->setPageStep(std::max(page, 0));
    bar->setSingleStep(singleStep);
    // The slider clamps its value to its range, so the new range has to be in place before the
    // position is set.
    bar->setValue(position);
    bar->setEnabled(true);
  } else {
    // An empty range also forces the bar's value to 0, which the callers then read back as the
    // offset.
    bar->setRange(0, 0);
    bar->setPageStep(std::max(page, 0));
    bar->setEnabled(false);
  }
}

}  // namespace

void TBaseArborTree::UpdateScrollBars(bool doRepaint) {
  if (!HandleAllocated()) return;
  UpdateVerticalScrollBar(doRepaint);
  UpdateHorizontalScrollBar(doRepaint);
}

void TBaseArborTree::UpdateVerticalScrollBar(bool doRepaint) {
  (void)doRepaint;
  if (!HandleAllocated()) return;
  // The range is refreshed even inside an update, since other code reads it; only the bar itself
  // waits.
  UpdateVerticalRange();
  if (InState(TArborTreeState::tsUpdating)) return;
  const bool wanted = HasVertical(scrollBarOptions_->ScrollBars());
  const bool show = BarShows(wanted, scrollBarOptions_->AlwaysVisible(), rangeY_, ClientHeight());
  DoShowScrollBar(SB_VERT, show);
  ConfigureBar(verticalScrollBar(), show, rangeY_, ClientHeight(), -offsetY_,
               scrollBarOptions_->VerticalIncrement());
  // Without a wanted bar, setting the same offset again clamps it to the new range. Otherwise the
  // value the bar accepted wins, so offset and thumb cannot drift apart.
  if (!wanted) {
    SetOffsetY(offsetY_);
  } else {
    SetOffsetY(-verticalScrollBar()->value());
  }
}

void TBaseArborTree::UpdateHorizontalScrollBar(bool doRepaint) {
  (void)doRepaint;
  if (!HandleAllocated()) return;
  UpdateHorizontalRange();
  if (InState(TArborTreeState::tsUpdating)) return;
  const bool wanted = HasHorizontal(scrollBarOptions_->ScrollBars());
  const bool show = BarShows(wanted, scrollBarOptions_->AlwaysVisible(), rangeX_, ClientWidth());
  DoShowScrollBar(SB_HORZ, show);
  ConfigureBar(horizontalScrollBar(), show, rangeX_, ClientWidth(), EffectiveOffsetX(),
               scrollBarOptions_->HorizontalIncrement());
  if (!wanted) {
    SetOffsetX(offsetX_);
    return;
  }
  const int position = horizontalScrollBar()->value();
  // A right-to-left bar at its left end shows the end of the content: with a client of 300 and a
  // range of 1000, position 0 gives -700 and position 700 gives 0.
  SetOffsetX(UseRightToLeftAlignment() ? position + ClientWidth() - rangeX_ : -position);
}

void TBaseArborTree::RecreateWindow() {
  // No window is created anew. With static contents Qt paints only newly exposed parts on a
  // resize; full repaint on resize turns that off.
  viewport()->setAttribute(Qt::WA_StaticContents, !options_->MiscOptions().contains(
                                                      TArborMiscOption::toFullRepaintOnResize));
  UpdateScrollBars(true);
}

// Links both bars to the offsets. Call it once for a tree, as each call adds another set of
// connections.
void TBaseArborTree::ConnectScrollBars() {
  for (bool vertical : {true, false}) {
    QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    // Qt sends this signal after the slider position has moved but before the value follows, so
    // the handler can still replace the step.
    connect(bar, &QScrollBar::actionTriggered, this,
            [this, vertical](int action) { HandleScrollBarAction(vertical, action); });
    connect(bar, &QScrollBar::sliderPressed, this,
            [this] { DoStateChange(TArborTreeState::tsThumbTracking); });
    // The vertical bar was not updated while the thumb was dragged, so ranges and bars are brought
    // up to date here.
    connect(bar, &QScrollBar::sliderReleased, this, [this] {
      LeaveState(TArborTreeState::tsThumbTracking);
      UpdateScrollBars(true);
    });
    connect(bar, &QScrollBar::valueChanged, this, [this, vertical](int value) {
      try {
        // Setting a bar from the current offset also sends this signal; the comparison keeps it
        // from scrolling again.
        if (vertical && value != -offsetY_) SetOffsetY(-value);
        if (!vertical && value != EffectiveOffsetX()) {
          SetOffsetX(UseRightToLeftAlignment() ? value + ClientWidth() - rangeX_ : -value);
        }
      } catch (...) {
        // No exception may leave a slot into Qt's signal code.
        ReportEventException("scroll bar");
      }
    });
  }
}

// Applies the tree's own line and page sizes to an action of the bar and then moves the slider to
// the offset that remained after clamping, which replaces the step Qt had prepared.
void TBaseArborTree::HandleScrollBarAction(bool vertical, int action) {
  try {
    QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    if (vertical) {
      const int line = scrollBarOptions_->VerticalIncrement();
      const int page = ClientHeight();
      switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
          SetOffsetY(offsetY_ - line);
          break;
        case QAbstractSlider::SliderSingleStepSub:
          SetOffsetY(offsetY_ + line);
          break;
        case QAbstractSlider::SliderPageStepAdd:
          SetOffsetY(offsetY_ - page);
          break;
        case QAbstractSlider::SliderPageStepSub:
          SetOffsetY(offsetY_ + page);
          break;
        case QAbstractSlider::SliderToMinimum:
          SetOffsetY(0);
          break;
        case QAbstractSlider::SliderToMaximum:
          SetOffsetY(-static_cast<int>(root_->TotalHeight));
          break;
        case QAbstractSlider::SliderMove:
          DoStateChange(TArborTreeState::tsThumbTracking);
          SetOffsetY(-bar->sliderPosition());
          break;
        default:
          break;
      }
      bar->setSliderPosition(-offsetY_);
    } else {
      const int sign = UseRightToLeftAlignment() ? -1 : 1;
      const int line = scrollBarOptions_->HorizontalIncrement();
      // Fixed columns do not move, so a horizontal page is only the width that scrolls beside
      // them.
      const int page = ClientWidth() - header_->Columns().VisibleFixedWidth();
      switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
          SetOffsetX(offsetX_ - sign * line);
          break;
        case QAbstractSlider::SliderSingleStepSub:
          SetOffsetX(offsetX_ + sign * line);
          break;
        case QAbstractSlider::SliderPageStepAdd:
          SetOffsetX(offsetX_ - sign * page);
          break;
        case QAbstractSlider::SliderPageStepSub:
          SetOffsetX(offsetX_ + sign * page);
          break;
        case QAbstractSlider::SliderToMinimum:
          SetOffsetX(0);
          break;
        case QAbstractSlider::SliderToMaximum:
          SetOffsetX(-rangeX_);
          break;
        case QAbstractSlider::SliderMove:
          DoStateChange(TArborTreeState::tsThumbTracking);
          SetOffsetX(UseRightToLeftAlignment() ? bar->sliderPosition() + ClientWidth() - rangeX_
                                               : -bar->sliderPosition());
          break;
        default:
          break;
      }
      bar->setSliderPosition(EffectiveOffsetX());
    }
  } catch (...) {
    ReportEventException("scroll bar");
  }
}

// The base class would repaint the whole viewport whenever a bar's value changes.
void TBaseArborTree::scrollContentsBy(int, int) {
  // The tree moves its contents itself (DoSetOffsetXY).
}

void TBaseArborTree::wheelEvent(QWheelEvent* event) {
  try {
    const TShiftState shift = ShiftStateFromQt(event->modifiers(), QGuiApplication::mouseButtons());
    const QPoint angle = event->angleDelta();
    // Only a purely sideways movement counts as tilt; a diagonal one uses its vertical part.
    const bool tilt = angle.x() != 0 && angle.y() == 0;
    const int delta = tilt ? angle.x() : angle.y();
    if (OnMouseWheel) {
      bool handled = false;
      const QPoint p = event->position().toPoint();
      OnMouseWheel(this, shift, delta, TPoint{p.x(), p.y()}, handled);
      // The handler is asked before the wheel state is entered, so this early return has no state
      // to undo.
      if (handled) {
        event->accept();
        return;
      }
    }
    // Keeps DoSetOffsetXY from running hot tracking on each wheel step.
    DoStateChange(TArborTreeState::tsWheelScrolling);
    const bool ctrl = shift.contains(TShiftStateFlag::ssCtrl);
    // When all rows fit the window, the plain wheel scrolls sideways as well.
    const bool horizontal =
        tilt || shift.contains(TShiftStateFlag::ssShift) || rangeY_ <= ClientHeight();
    // One notch of a common wheel reports 120, so the factor is the number of notches. With 3
    // lines and rows of 18 pixels a notch moves 54.
    const double factor = delta / 120.0;
    // Partial deltas (touchpads) add up; a change of direction starts over.
    auto accumulate = [](double& remainder, double amount) {
      if ((remainder > 0 && amount < 0) || (remainder < 0 && amount > 0)) remainder = 0;
      remainder += amount;
      // The cast cuts toward zero and the fraction is kept: amounts of 13.5 move 13 first, then
      // 14.
      const int whole = static_cast<int>(remainder);
      remainder -= whole;
      return whole;
    };
    int moved = 0;
    if (horizontal) {
      const double step =
          ctrl ? ClientWidth() - header_->Columns().VisibleFixedWidth()
               : QApplication::wheelScrollLines() * header_->Columns().AverageScrollWidth();
      moved = accumulate(wheelRemainderX_, step * factor);
      if (moved != 0) SetOffsetX(offsetX_ + (UseRightToLeftAlignment() ? -moved : moved));
    } else {
      const double step = ctrl ? ClientHeight()
                               : static_cast<double>(QApplication::wheelScrollLines()) *
                                     static_cast<double>(defaultNodeHeight_);
      moved = accumulate(wheelRemainderY_, step * factor);
      // A positive delta, the wheel turned away from the user, raises the offset toward 0 and so
      // shows earlier rows.
      if (moved != 0) SetOffsetY(offsetY_ + moved);
    }
    if (moved != 0 && ShowHint()) lastHintRect_ = TRect{};
    LeaveState(TArborTreeState::tsWheelScrolling);
    event->accept();
  } catch (...) {
    LeaveState(TArborTreeState::tsWheelScrolling);
    ReportEventException("wheel");
  }
}

void TBaseArborTree::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  try {
    if (OnResize) OnResize(this);
    // Showing or hiding bars inside this handler can resize the viewport again; tsSizing turns
    // such a nested call away. OnResize has already been called by then.
    if (!HandleAllocated() || InState(TArborTreeState::tsSizing) ||
        InState(TArborTreeState::tsWindowCreating) || ClientHeight() < 1) {
      return;
    }
    DoStateChange(TArborTreeState::tsSizing);
    try {
      header_->RecalculateHeaderArea();
      // Spring columns take their new widths before the bars are updated, because the horizontal
      // range is the sum of the column widths.
      header_->DistributeSpring();
      TArborMessage size;
      size.Kind = TArborMessageKind::amSize;
      header_->HandleHeaderMessage(size);
      UpdateScrollBars(true);
    } catch (...) {
      // The state must be left before the exception reaches the outer handler, or later resizes
      // would all be ignored.
      LeaveState(TArborTreeState::tsSizing);
      throw;
    }
    LeaveState(TArborTreeState::tsSizing);
  } catch (...) {
    ReportEventException("resize");
  }
}

// ---- Into view ------------------------------------------------------------------------------

bool TBaseArborTree::ScrollIntoView(PArborNode node, bool center, bool horizontally) {
  if (!HandleAllocated() || node == nullptr || node == root_) return false;
  // Collapsed ancestors are expanded first, since GetDisplayRect gives an empty rectangle for a
  // node below one.
  for (PArborNode run = node->Parent; run != root_; run = run->Parent) {
    if (!run->States.contains(TArborNodeState::vsExpanded)) ToggleNode(run);
  }
  const bool useColumns = header_->UseColumns();
  const TColumnIndex column =
      useColumns && header_->Columns().IsValidColumn(focusedColumn_) ? focusedColumn_ : kNoColumn;
  TRect r = GetDisplayRect(node, column,
                           !options_->MiscOptions().contains(TArborMiscOption::toGridExtensions));
  // This is the empty rectangle of a hidden or filtered node. An empty cell of a real row has a
  // different position in general and passes.
  if (r.IsEmpty() && r.Top == 0 && r.Bottom == 0) return false;
  r.Offset(0, -HeaderRect().Height());
  const int clientHeight = ClientHeight();
  bool scrolled = false;
  if (r.Top < 0) {
    // A row at -30 with offsetY_ = -100 gives -70, which brings its top to 0.
    scrolled = DoSetOffsetXY(
        TPoint{offsetX_, center ? offsetY_ + clientHeight / 2 - r.Top : offsetY_ - r.Top});
  } else if (r.Bottom > clientHeight || center) {
    const bool barBefore = horizontalScrollBar()->isVisible();
    // A bottom of 350 in a client of 300 with offsetY_ = -100 gives -150, so the row ends at the
    // lower edge.
    int y = center ? offsetY_ + clientHeight / 2 - r.Bottom : offsetY_ + clientHeight - r.Bottom;
    // The wider rows may bring up the horizontal bar, which would cover the row just shown; its
    // height is added to the movement.
    if (!useColumns && !barBefore && rangeX_ > ClientWidth()) {
      y -= style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    }
    scrolled = DoSetOffsetXY(TPoint{offsetX_, y});
  }
  // The column call stands first so that a row already scrolled cannot skip it. It answers true
  // for any valid column, even one that did not move.
  if (horizontally) scrolled = ScrollIntoView(focusedColumn_, center) || scrolled;
  return scrolled;
}

bool TBaseArborTree::ScrollIntoView(TColumnIndex column, bool center) {
  TArborTreeColumns& columns = header_->Columns();
  if (!header_->UseColumns() || !columns.IsValidColumn(column)) return false;
  const TArborTreeColumn* c = columns.Items(column);
  const int left = c->Left();
  const int width = c->Width();
  const int fixed = columns.VisibleFixedWidth();
  const int clientWidth = ClientWidth();
  int n = EffectiveOffsetX();
  if (center) {
    // Centres the column in the area beside the fixed columns. With n = 100, left 400, width 100,
    // fixed 50 and a client of 300 this gives 375; the column's middle lands at 175, halfway
    // between 50 and 300.
    n = n + left + width / 2 - fixed / 2 - clientWidth / 2;
  } else if (!c->Fixed()) {
    // A column past the right edge moves just far enough: left 250 and width 100 in a client of
    // 300 add 50. One hidden behind the fixed columns moves out to their edge. A fixed column
    // stays as it is.
    if (left + width > clientWidth) {
      n = left + width + n - clientWidth;
    } else if (left < fixed) {
      n = n + left - fixed;
    }
  }
  if (n == EffectiveOffsetX()) return true;
  SetOffsetX(UseRightToLeftAlignment() ? n + clientWidth - rangeX_ : -n);
  return true;
}

void TBaseArborTree::SetTopNode(PArborNode node) {
  if (node == nullptr || node == root_) return;
  for (PArborNode run = node->Parent; run != root_; run = run->Parent) {
    if (!run->States.contains(TArborNodeState::vsExpanded)) ToggleNode(run);
  }
  TRect r = GetDisplayRect(node, header_->MainColumn(), true);
  r.Offset(0, -HeaderRect().Height());
  // r.Top is the row's present distance from the top. Near the end of the content the clamp stops
  // earlier, and the row stays lower.
  SetOffsetY(offsetY_ - r.Top);
}

void TBaseArborTree::SetBottomNode(PArborNode node) {
  if (node == nullptr || node == root_) return;
  for (PArborNode run = node->Parent; run != root_; run = run->Parent) {
    if (!run->States.contains(TArborNodeState::vsExpanded)) ToggleNode(run);
  }
  TRect r = GetDisplayRect(node, header_->MainColumn(), true);
  r.Offset(0, -HeaderRect().Height());
  // Puts the row's bottom on the client's bottom: 300 - 100 - 500 - 20 = -320 for a row of 20 at
  // 500 with offsetY_ = -100, which moves it to 280..300.
  DoSetOffsetXY(
      TPoint{offsetX_, ClientHeight() + offsetY_ - r.Top - static_cast<int>(NodeHeight(node))},
      TScrollUpdateOptions{TScrollUpdateOption::suoRepaintScrollBars,
                           TScrollUpdateOption::suoUpdateNCArea});
}

// ---- Automatic scrolling ---------------------------------------------------------------------

bool TBaseArborTree::CanAutoScroll() {
  // Any header state besides loading and pending scaling means that the header is busy, and the
  // tree does not scroll by itself then.
  const THeaderStates idle =
      header_->States() - THeaderStates{THeaderState::hsLoading, THeaderState::hsNeedScaling};
  return options_->AutoOptions().contains(TArborAutoOption::toAutoScroll) && idle.empty() &&
         (InState(TArborTreeState::tsDrawSelPending) || InState(TArborTreeState::tsDrawSelecting) ||
          InState(TArborTreeState::tsDragging));
}

// The directions in which a pointer near an edge should scroll. Each edge zone is one default row
// high or wide, and a direction is given only while there is content left on that side.
TScrollDirections TBaseArborTree::DetermineScrollDirections(int x, int y) {
  TScrollDirections result;
  if (!CanAutoScroll()) return result;
  const int clientWidth = ClientWidth();
  const int clientBottom = viewport()->height();
  const int height = static_cast<int>(defaultNodeHeight_);
  if (x < height && EffectiveOffsetX() != 0) result.insert(TScrollDirection::sdLeft);
  if (clientWidth + EffectiveOffsetX() < rangeX_ && x > clientWidth - height) {
    result.insert(TScrollDirection::sdRight);
  }
  if (ClientHeight() - offsetY_ < rangeY_ && y > clientBottom - height) {
    result.insert(TScrollDirection::sdDown);
  }
  const int yBelowHeader = y - HeaderRect().Height();
  // The upper zone begins below the header, so a pointer on the header itself does not scroll up.
  if (yBelowHeader > 0 && yBelowHeader < height && offsetY_ != 0) {
    result.insert(TScrollDirection::sdUp);
  }
  if (result.empty()) {
    // Each new hover at an edge waits the delay again.
    scrollStartTick_ = 0;
    return result;
  }
  const QPoint global = viewport()->mapToGlobal(QPoint(x, y));
  QWidget* under = QApplication::widgetAt(global);
  const bool overTree = under == viewport() || under == this;
  // The delay applies only while the pointer is over this tree; elsewhere the directions are
  // answered at once.
  if (overTree) {
    const uint64_t now = TickCount();
    // Zero stands for no hover yet. The first call at an edge stores the time, and the directions
    // are held back until the delay has passed.
    if (scrollStartTick_ == 0) scrollStartTick_ = now;
    if (now < scrollStartTick_ || now - scrollStartTick_ < autoScrollDelay_) result.clear();
  }
  return result;
}

// Starts or stops the scroll timer to match the pointer. Either scroll state means that the timer
// was already started, so further pointer moves do not restart it.
void TBaseArborTree::DoAutoScroll(int x, int y) {
  scrollDirections_ = DetermineScrollDirections(x, y);
  if (!scrollDirections_.empty()) {
    if (!InState(TArborTreeState::tsScrollPending) && !InState(TArborTreeState::tsScrolling)) {
      DoStateChange(TArborTreeState::tsScrollPending);
      StartTimer(kScrollTimer, autoScrollDelay_);
    }
  } else if (InState(TArborTreeState::tsScrollPending) || InState(TArborTreeState::tsScrolling)) {
    StopTimer(kScrollTimer);
    DoStateChange({},
                  TArborTreeStates{TArborTreeState::tsScrollPending, TArborTreeState::tsScrolling});
  }
}

void TBaseArborTree::DoTimerScroll() {
  // The pointer is asked for its position, because a resting pointer sends no move events while
  // the rows pass under it.
  const QPoint p = viewport()->mapFromGlobal(QCursor::pos());
  const QRect client = viewport()->rect();
  const bool inside = client.contains(p);
  // Outside the viewport only a rubber band goes on scrolling.
  if (!inside && !InState(TArborTreeState::tsDrawSelecting)) return;
  int dx = 0;
  int dy = 0;
  const int vstep =
      std::min(ClientHeight(), static_cast<int>(scrollBarOptions_->VerticalIncrement()));
  const int hstep = scrollBarOptions_->HorizontalIncrement();
  if (scrollDirections_.contains(TScrollDirection::sdUp)) {
    // Outside, the step grows with the distance: 5 pixels above the viewport with a step of 18
    // moves 90.
    dy = inside ? vstep : vstep * std::max(1, -p.y());
    // A direction at its limit is dropped. The step may still be set for this tick, but the
    // clamping turns it into no movement.
    if (offsetY_ == 0) scrollDirections_.erase(TScrollDirection::sdUp);
  }
  if (scrollDirections_.contains(TScrollDirection::sdDown)) {
    dy = -(inside ? vstep : vstep * std::max(1, p.y() - client.bottom()));
    if (ClientHeight() - offsetY_ >= rangeY_) scrollDirections_.erase(TScrollDirection::sdDown);
  }
  if (scrollDirections_.contains(TScrollDirection::sdLeft)) {
    dx = inside ? hstep : hstep * std::max(1, -p.x());
    if (EffectiveOffsetX() == 0) scrollDirections_.erase(TScrollDirection::sdLeft);
  }
  if (scrollDirections_.contains(TScrollDirection::sdRight)) {
    dx = -(inside ? hstep : hstep * std::max(1, p.x() - client.right()));
    if (ClientWidth() + EffectiveOffsetX() >= rangeX_) {
      scrollDirections_.erase(TScrollDirection::sdRight);
    }
  }
  if (UseRightToLeftAlignment()) dx = -dx;
  if (InState(TArborTreeState::tsDrawSelecting)) {
    // The rubber band follows the pointer while the rows move under it.
    if (dx != 0 || dy != 0) DoSetOffsetXY(TPoint{offsetX_ + dx, offsetY_ + dy});
    // The corner is computed from the offsets, so this must follow the scrolling; the selection in
    // turn needs the new corner.
    CalculateSelectionRect(p.x(), p.y());
    HandleDrawSelection();
    Invalidate();
  } else if (dx != 0 || dy != 0) {
    DoSetOffsetXY(TPoint{offsetX_ + dx, offsetY_ + dy});
  }
  // Clearing both states along with the timer lets DoAutoScroll start it again later.
  if (scrollDirections_.empty()) {
    StopTimer(kScrollTimer);
    DoStateChange({},
                  TArborTreeStates{TArborTreeState::tsScrollPending, TArborTreeState::tsScrolling});
  }
}

// ---- Animation --------------------------------------------------------------------------------

void TBaseArborTree::WaitUntil(uint64_t tick) {
  for (uint64_t now = TickCount(); now < tick; now = TickCount()) {
    // Waits in slices of at most 50 ms and reads the clock after each one: 120 ms takes about 50,
    // 50 and 20.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint64_t>(tick - now, 50)));
  }
}

// Runs Callback over Steps within about Duration milliseconds, blocking the calling thread.
// Callback gets the position and the step size and ends the run by answering false. A second
// animation inside a running one returns at once.
void TBaseArborTree::Animate(uint32_t steps, uint32_t duration,
                             const std::function<bool(uint32_t, uint32_t)>& callback) {
  if (InState(TArborTreeState::tsInAnimation) || duration == 0) return;
  DoStateChange(TArborTreeState::tsInAnimation);
  auto finish = [this] {
    DoStateChange({}, TArborTreeStates{TArborTreeState::tsCancelHintAnimation,
                                       TArborTreeState::tsInAnimation});
  };
  try {
    uint64_t remainingTime = duration;
    // More steps than milliseconds are combined: 400 steps in 200 ms give a step size of 2 and 200
    // calls. Fewer steps keep a size of 1.
    float ratio = static_cast<float>(steps) / static_cast<float>(duration);
    if (ratio < 1) ratio = 1;
    uint32_t stepSize = static_cast<uint32_t>(std::nearbyint(ratio));
    uint64_t remainingSteps = steps / stepSize;
    uint32_t step = 0;
    while (remainingSteps > 0 && remainingTime > 0) {
      const uint64_t start = TickCount();
      // The time left is shared among the steps left, so a slow callback shortens the waits after
      // it instead of lengthening the whole run.
      const uint64_t next = start + remainingTime / remainingSteps;
      if (!callback(step, stepSize)) break;
      // Sleep until the step's time instead of spinning.
      WaitUntil(next);
      const uint64_t elapsed = TickCount() - start;
      if (elapsed <= remainingTime) {
        remainingTime -= elapsed;
        --remainingSteps;
      } else {
        remainingTime = 0;
        remainingSteps = 0;
      }
      // With less than a millisecond for each step, the steps get larger: 10 ms for 30 single
      // steps becomes size 2 with 5 steps of 2 ms.
      while (remainingSteps > 0 && remainingTime / remainingSteps == 0) {
        ++stepSize;
        remainingSteps = remainingTime / stepSize;
      }
      step = static_cast<uint32_t>(steps - remainingSteps);
    }
    // The closing call with a size of 0 also comes after Callback has answered false, but not
    // after an exception.
    callback(0, 0);
  } catch (...) {
    // Without this, tsInAnimation would stay set and every later animation would be refused.
    finish();
    throw;
  }
  finish();
}

// Call it only from a catch block: the bare throw raises the exception being handled again to
// learn its type, and without one the program terminates. The same happens when the reporter
// throws, because of noexcept.
void TBaseArborTree::ReportEventException(const char* where) noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    ReportArborException(where, e.what());
  } catch (...) {
    ReportArborException(where, "unknown exception");
  }
}

}  // namespace orvelle
