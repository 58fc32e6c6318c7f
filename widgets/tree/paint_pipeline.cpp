// The paint handler and the row-by-row painting of the tree.

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "widgets/tree/base_tree.h"
#include "widgets/tree/platform.h"
#include "widgets/tree/themes.h"

namespace orvelle {

// Turns a Qt paint event into rows and cells drawn on the viewport. Paint splits the area into the
// header band and one or two windows in tree coordinates, and PaintTree walks the visible nodes of
// such a window downwards. A row gets its background, then its cells, then the drop mark and the
// rubber band. The steps share one TreePaintRun and the paint context inside it and change both in
// place, so their order matters. Space left below the last row goes to PaintEmptyArea.
void TBaseArborTree::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  TArborCanvas canvas;
  canvas.SetPainter(&painter);
  try {
    const QRect r = event->rect();
    // QRect::right() is left + width - 1, so the edges are built from the sizes to make Right and
    // Bottom exclusive. A rectangle at x 10 with width 5 gives Right 15, not 14.
    Paint(canvas, TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
  } catch (...) {
    // Qt does not support exceptions passing through its event dispatch, so they end here and are
    // reported.
    ReportEventException("paint");
  }
}

// Without fixed columns one PaintTree call covers the update rectangle. With fixed columns there
// are two calls, which together span the client area whatever updateRect is: first the fixed
// strip, which ignores the horizontal offset, then the rest, which follows it.
void TBaseArborTree::Paint(TArborCanvas& canvas, const TRect& updateRect) {
  canvasScaleFactor_ = std::max(1.0, static_cast<double>(static_cast<float>(canvas.ScaleFactor())));
  renderer_->SetScale(canvasScaleFactor_);
  renderer_->Theme = IsDarkWindowColor() ? TThemeMode::tmDark : TThemeMode::tmLight;
  const TArborTreePaintOptions options = kDefaultPaintTreeOptions;
  const int rtlOffset = layoutDirection() == Qt::RightToLeft && header_->UseColumns()
                            ? GetRightToLeftOffset(true)
                            : 0;
  // Scale and theme are already set at this point, so an empty update still brings the renderer up
  // to date.
  if (updateRect.IsEmpty()) return;
  const int fixed = header_->Columns().VisibleFixedWidth();
  const bool headerVisible = header_->Options().contains(TArborHeaderOption::hoVisible);
  const int headerHeight = headerVisible ? header_->Height() : 0;
  QPainter* painter = canvas.Painter();
  // Must run before PaintTree. The clip is set even when the header itself needs no repaint, and
  // it is not undone here, so later drawing with this painter stays below the header.
  auto paintHeader = [&] {
    if (!headerVisible) return;
    const TRect header = HeaderRect();
    if (!IntersectRect(header, updateRect).IsEmpty()) {
      PaintHeader(canvas, header, -EffectiveOffsetX());
    }
    // The rows never paint over the header band.
    painter->setClipRegion(QRegion(0, headerHeight, viewport()->width(),
                                   std::max(0, viewport()->height() - headerHeight)),
                           Qt::IntersectClip);
  };
  const TRect client{0, 0, viewport()->width(), viewport()->height() - headerHeight};
  if (fixed == 0) {
    TRect window = updateRect;
    TPoint target = window.TopLeft();
    if (headerVisible) {
      // Moves the window from viewport to row-area coordinates, while target stays in viewport
      // coordinates. With a header of 20, an update from 5 to 100 becomes window 0 to 80 drawn at
      // y 20; an update from 50 to 100 becomes window 30 to 80 drawn at y 50.
      if (headerHeight > target.Y) {
        window.Top = 0;
        target.Y = headerHeight;
      } else {
        window.Top -= headerHeight;
      }
      window.Bottom -= headerHeight;
      paintHeader();
    }
    // From client to tree coordinates. The vertical offset is subtracted: with offsetY_ at -100,
    // client y 30 is tree y 130.
    window.Offset(EffectiveOffsetX() - rtlOffset, -offsetY_);
    PaintTree(canvas, window, target, options);
    return;
  }
  TRect window = client;
  window.Right = fixed;
  const TPoint target{window.Left, window.Top + headerHeight};
  paintHeader();
  // No horizontal offset here, which is what keeps the fixed columns in place while the others
  // scroll.
  window.Offset(-rtlOffset, -offsetY_);
  PaintTree(canvas, window, target, options);
  // When the fixed columns are wider than the client area, nothing is left for the scrolling part
  // and the second pass is dropped.
  if (fixed <= client.Width()) {
    window = client;
    window.Left = fixed;
    const TPoint target2{fixed, client.Top + headerHeight};
    window.Offset(EffectiveOffsetX() - rtlOffset, -offsetY_);
    PaintTree(canvas, window, target2, options);
  }
}

// Nodes take the band of their top-level ancestor, so a whole subtree shares one colour. The node
// must lie below root_, since the walk up stops only at a child of root_.
uint32_t TBaseArborTree::GetBandIndex(PArborNode node) {
  PArborNode top = node;
  while (top->Parent != root_) top = top->Parent;
  // The size test catches a changed number of top-level nodes, but not a change in their
  // visibility or order. Such changes have to set bandIndexDirty_, or old bands stay in use.
  if (bandIndexDirty_ || bandIndex_.size() != root_->ChildCount) {
    bandIndex_.assign(root_->ChildCount, 0);
    uint32_t band = 0;
    for (PArborNode run = root_->FirstChild; run != nullptr; run = run->NextSibling) {
      // Initialization comes before the vsVisible test below, so that the test reads the state of
      // an initialized node. A rebuild therefore initializes the top-level nodes, including those
      // far outside the window.
      EnsureInitialized(run);
      if (run->Index < bandIndex_.size()) bandIndex_[run->Index] = band;
      // The counter moves on after a visible node only, so hidden nodes do not disturb the
      // alternation. For visible, hidden, visible the bands are 0, 1, 1, and the two rows on
      // screen still differ.
      if (run->States.contains(TArborNodeState::vsVisible)) ++band;
    }
    bandIndexDirty_ = false;
  }
  return top->Index < bandIndex_.size() ? bandIndex_[top->Index] : 0;
}

// Fills the row in this order of precedence: a colour set by the erase handler, then the band
// colour, then the tree's own colour. With moveToRow the rectangle is shifted to start at y 0, as
// the row canvas expects: 40 to 58 becomes 0 to 18.
void TBaseArborTree::PaintRowBackground(TArborPaintContext& context, bool moveToRow, TRect r) {
  TArborCanvas& canvas = *context.Canvas;
  const TColor background = color_;
  TColor color = background;
  TItemEraseAction action = TItemEraseAction::eaDefault;
  if (moveToRow) r.Offset(0, -r.Top);
  DoBeforeItemErase(canvas, context.Node, r, color, action);
  const TColor odd = colors_->Get(TArborColors::OddRowColor);
  const TColor even = colors_->Get(TArborColors::EvenRowColor);
  // Band indexes are needed only when a band colour is set.
  if (color == background && (odd != clNone || even != clNone)) {
    const uint32_t band = GetBandIndex(context.Node);
    // Bands count from 0 but rows are named from 1, so the first row, band 0, takes the odd
    // colour.
    if (band % 2 == 0 && odd != clNone) color = odd;
    if (band % 2 == 1 && even != clNone) color = even;
  }
  // With eaNone the handler has taken over the erasing. Nothing is filled, but the after-erase
  // call is still made.
  if (action == TItemEraseAction::eaNone) {
    DoAfterItemErase(canvas, context.Node, r);
    return;
  }
  canvas.Brush().Style = TBrushStyle::bsSolid;
  canvas.Brush().Color = color;
  canvas.FillRect(r);
  // Applies to full-row selection without blending, and only if the handler kept eaDefault.
  // BeginPaintCell drops the column colour for the same rows so that cells do not cover this bar.
  if (action == TItemEraseAction::eaDefault &&
      context.PaintOptions.contains(TArborTreePaintOption::tpoSelection) &&
      options_->SelectionOptions().contains(TArborSelectionOption::toFullRowSelect) &&
      context.Node->States.contains(TArborNodeState::vsSelected) &&
      !options_->PaintOptions().contains(TArborPaintOption::toUseBlendedSelection)) {
    if (options_->PaintOptions().contains(TArborPaintOption::toShowHorzGridLines)) {
      canvas.FillRect(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom});
      // Keeps the last pixel row out of the selection bar, leaving it to the horizontal grid line.
      --r.Bottom;
    }
    const bool focused =
        hasFocus() || options_->PaintOptions().contains(TArborPaintOption::toPopupMode);
    canvas.Brush().Color = colors_->Get(focused ? TArborColors::FocusedSelectionColor
                                                : TArborColors::UnfocusedSelectionColor);
    canvas.Pen().Color = colors_->Get(focused ? TArborColors::FocusedSelectionBorderColor
                                              : TArborColors::UnfocusedSelectionBorderColor);
    canvas.Pen().Style = TPenStyle::psSolid;
    canvas.RoundRect(r, static_cast<int>(selectionCurveRadius_),
                     static_cast<int>(selectionCurveRadius_));
  }
  DoAfterItemErase(canvas, context.Node, r);
}

// Expects CellRect to hold the whole row already and narrows its right edge to the first visible
// column. If no column is visible, CellRect stays as wide as the row.
void TBaseArborTree::InitFirstPaintColumn(TArborPaintContext& context) {
  TArborTreeColumns& columns = header_->Columns();
  const TColumnIndex first = columns.FirstVisibleColumn();
  if (first < 0) {
    context.Position = 0;
    return;
  }
  context.CellRect.Right = context.CellRect.Left + columns.Items(first)->Width();
  context.Position = columns.Items(first)->Position();
}

// What one PaintTree call keeps from row to row.
struct TBaseArborTree::TreePaintRun {
  TreePaintRun(TArborCanvas& targetCanvas, const TRect& paintWindow, TPoint paintTarget,
               TArborTreePaintOptions paintOptions)
      : target(targetCanvas),
        painter(targetCanvas.Painter()),
        window(paintWindow),
        targetPoint(paintTarget),
        options(paintOptions) {}

  TArborCanvas& target;
  QPainter* painter;
  // Window is in tree coordinates and targetPoint in those of the target painter; the window's top
  // left corner is drawn at targetPoint.
  const TRect window;
  const TPoint targetPoint;
  TArborTreePaintOptions options;
  double ratio = 1.0;
  TArborPaintContext context;
  TArborCanvas rowCanvas;
  // The rubber band, relative to the current row while it is drawn.
  TRect selRect;
  bool drawSelRect = false;
  TRect rowRect;
  TArborPaintOptions po;
  TArborSelectionOptions so;
  bool imagesOn = false;
  bool stateImagesOn = false;
  bool checksOn = false;
  bool useColumns = false;
  // Top of the current row in tree coordinates, whereas targetRect holds the same row on the
  // target canvas. Both have to advance by the same heights.
  int nodeTop = 0;
  int maxRight = 0;
  int maxBottom = 0;
  // The current row on the target canvas.
  TRect targetRect;
  // The first column met while painting cells, set once per run. PaintEmptyArea starts its column
  // fill there; it stays invalid if no cell was reached.
  TColumnIndex firstColumn = kInvalidColumn;
  int half = 0;
  int buttonX = 0;
  TLineImage lines;
  // The row buffer of rows whose pixels are read back.
  QImage rowImage;
  // The current row's vertical offsets of images and button.
  int vAlign = 0;
  int buttonY = 0;
};

void TBaseArborTree::PaintTree(TArborCanvas& target, const TRect& window, TPoint targetPoint,
                               TArborTreePaintOptions options) {
  // Keeps a handler that triggers painting from entering a second time. The Leave guard clears the
  // state on exceptions too; otherwise this test would block further painting.
  if (InState(TArborTreeState::tsPainting)) return;
  if (target.Painter() == nullptr) return;
  DoStateChange(TArborTreeState::tsPainting);
  struct Leave {
    TBaseArborTree* tree;
    ~Leave() { tree->LeaveState(TArborTreeState::tsPainting); }
  } leave{this};

  DoBeforePaint(target);
  TreePaintRun run(target, window, targetPoint, options);
  for (PArborNode node = StartTreePaint(run); node != nullptr && run.targetRect.Top < run.maxBottom;
       node = GetNextVisible(node, TChildrenAbove::caConsider)) {
    PaintTreeRow(run, node);
  }
  // The last row may have used a painter that no longer exists, so the canvas is detached before
  // PaintEmptyArea gives it a new one.
  run.rowCanvas.SetPainter(nullptr);
  if (run.targetRect.Top < run.maxBottom) {
    PaintEmptyArea(target, run.rowCanvas, TPoint{run.targetRect.Left, run.targetRect.Top}, window,
                   run.maxRight, run.maxBottom, run.firstColumn, run.options, run.drawSelRect);
  }
  PaintEmptyListMessage(target, window, targetPoint);
  DoAfterPaint(target);
}

// Fills the run and returns the node at the window's top edge, or null when there is none. Then
// nodeTop falls back to the window's top, so the empty area starts exactly at targetPoint.
PArborNode TBaseArborTree::StartTreePaint(TreePaintRun& run) {
  run.ratio = run.target.ScaleFactor();
  run.rowCanvas.Font().Assign(font(), fontColor_);
  run.selRect = OrderRect(newSelRect_);
  run.drawSelRect =
      (InState(TArborTreeState::tsDrawSelPending) || InState(TArborTreeState::tsDrawSelecting)) &&
      !run.selRect.IsEmpty() && CurrentShiftState().contains(TShiftStateFlag::ssLeft);
  run.rowRect = TRect{0, 0, std::max(ClientWidth(), rangeX_), 0};
  run.po = options_->PaintOptions();
  run.so = options_->SelectionOptions();
  run.imagesOn = images_ != nullptr;
  run.stateImagesOn = stateImages_ != nullptr;
  run.checksOn = (CheckImages() != nullptr || checkImageKind_ == TCheckImageKind::ckSystem) &&
                 options_->MiscOptions().contains(TArborMiscOption::toCheckSupport);
  run.useColumns = header_->UseColumns();
  if (run.po.contains(TArborPaintOption::toAlwaysHideSelection) ||
      (!hasFocus() && run.po.contains(TArborPaintOption::toHideSelection))) {
    // Changes the run's options, from which the row and its cells take theirs, so one erase here
    // hides the selection throughout the run.
    run.options.erase(TArborTreePaintOption::tpoSelection);
  }
  if (run.po.contains(TArborPaintOption::toHideFocusRect)) {
    run.options.erase(TArborTreePaintOption::tpoFocusRect);
  }

  int nodeTopSigned = 0;
  PArborNode node = GetNodeAt(0, run.window.Top, false, nodeTopSigned);
  run.nodeTop = node != nullptr ? nodeTopSigned : run.window.Top;
  // From here on the rubber band is relative to the top of the current row. PaintTreeRow has to
  // shift it by the row height whenever it moves on, also for skipped rows.
  if (run.drawSelRect) run.selRect.Offset(0, -run.nodeTop);
  run.maxRight = run.targetPoint.X + run.window.Width();
  run.maxBottom = run.targetPoint.Y + run.window.Height();
  // The first row may begin above the window. With window top 30, node top 24 and target y 50, the
  // row starts at 44, six pixels above the target point.
  const int top = run.targetPoint.Y - (run.window.Top - run.nodeTop);
  run.targetRect = TRect{run.targetPoint.X, top, run.maxRight, top};
  run.target.Font().Assign(font(), fontColor_);
  const int buttonWidth = GetButtonSize().cx;
  // Centres the button within one indent step. Under the default rounding mode halves go to the
  // even number: indent 18 with a button of 9 gives 4.5 and so 4, indent 20 gives 5.5 and so 6.
  run.half = static_cast<int>(std::nearbyint((static_cast<int>(indent_) - buttonWidth) * 0.5));
  run.buttonX = run.half + 1;
  return node;
}

void TBaseArborTree::PaintTreeRow(TreePaintRun& run, PArborNode node) {
  int selectLevel = DetermineLineImages(node, run.lines);
  if (!run.po.contains(TArborPaintOption::toFixedIndent)) {
    // The button sits in the last line column. Three entries with an indent of 18 and half 4 give
    // 2 * 18 + 4 + 1 = 41. With toFixedIndent the value from StartTreePaint stays.
    run.buttonX =
        (static_cast<int>(run.lines.size()) - 1) * static_cast<int>(indent_) + run.half + 1;
  }
  EnsureInitialized(node);
  if (node->States.contains(TArborNodeState::vsSelected) &&
      !run.po.contains(TArborPaintOption::toChildrenAbove)) {
    ++selectLevel;
  }
  // Must precede the read of NodeHeight, as the measured height drives the positions that follow.
  MeasureItemHeight(run.rowCanvas, node);
  const int height = node->NodeHeight;
  // Uses nodeTop before it advances. The parity of the tree position makes a pattern that repeats
  // every two pixels join up between rows: a row at 37 starts at 1.
  run.context.BrushOrigin = TPoint{run.window.Left & 1, run.nodeTop & 1};
  run.nodeTop += height;
  run.targetRect.Bottom += height;
  // Skipped rows still use up their height, so the selected ones keep their usual distances from
  // each other.
  if (selectLevel <= 0 && run.options.contains(TArborTreePaintOption::tpoSelectedOnly)) {
    run.targetRect.Top += height;
    if (run.drawSelRect) run.selRect.Offset(0, -height);
    return;
  }
  // Rows whose pixels are read back are composed in an image; others are
  // painted in place (Qt double-buffers the window anyway).
  const bool buffered =
      run.drawSelRect ||
      (node->States.contains(TArborNodeState::vsSelected) &&
       run.po.contains(TArborPaintOption::toUseBlendedSelection)) ||
      (node == dropTargetNode_ && run.po.contains(TArborPaintOption::toUseBlendedSelection));
  QPainter rowPainter;
  if (buffered) {
    BeginBufferedRow(run, rowPainter, height);
  } else {
    run.painter->save();
    // Lets the row be drawn in tree x. With window.Left 120 and target x 40 the shift is -80, so x
    // 120 lands at 40. BeginBufferedRow sets up the same x system inside the image.
    run.painter->translate(run.targetRect.Left - run.window.Left, run.targetRect.Top);
    run.painter->setClipRect(QRect(run.window.Left, 0, run.window.Width(), height),
                             Qt::IntersectClip);
    // A row painted by its own handler shows the tree's background where
    // the handler draws nothing, as a buffered row does, not what the target
    // held before. Rows the tree paints itself fill their background anyway.
    if (OnBeforeItemPaint) {
      run.painter->fillRect(QRect(run.window.Left, 0, run.window.Width(), height),
                            ToQColor(color_));
    }
    run.rowCanvas.SetPainter(run.painter);
  }
  run.rowCanvas.BrushOrigin = run.context.BrushOrigin;
  run.context.Canvas = &run.rowCanvas;
  run.context.Node = node;
  run.rowRect.Bottom = height;
  DetermineVerticalOffsets(run.imagesOn, run.stateImagesOn, node, run.vAlign, run.buttonY);
  try {
    PaintRowContent(run, node, height);
  } catch (...) {
    if (buffered) {
      rowPainter.end();
    } else {
      run.painter->restore();
    }
    throw;
  }
  if (buffered) {
    rowPainter.end();
    CopyBufferedRow(run, height);
  } else {
    run.painter->restore();
  }
  run.targetRect.Top += height;
  if (run.drawSelRect) run.selRect.Offset(0, -height);
}

void TBaseArborTree::BeginBufferedRow(TreePaintRun& run, QPainter& rowPainter, int height) {
  // The image is measured in device pixels and rounded up, so no fraction is lost: 101 at a ratio
  // of 1.25 is 126.25 and takes 127. The minimum of 1 matters because a QImage without size is
  // null and cannot be painted on.
  const QSize size(std::max(1, static_cast<int>(std::ceil(run.window.Width() * run.ratio))),
                   std::max(1, static_cast<int>(std::ceil(height * run.ratio))));
  // A taller image is reused for a shorter row, which takes up just its top; CopyBufferedRow
  // copies no more than that part.
  if (run.rowImage.width() != size.width() || run.rowImage.height() < size.height()) {
    run.rowImage = QImage(size, QImage::Format_ARGB32_Premultiplied);
    run.rowImage.setDevicePixelRatio(run.ratio);
  }
  // Every row starts as the tree's background: the row is copied as it is,
  // and where a row painted by its own handler leaves pixels untouched they
  // must not be those of the row before. The image is no taller than the
  // tallest row, so filling all of it costs about one row.
  run.rowImage.fill(ToQColor(color_));
  rowPainter.begin(&run.rowImage);
  rowPainter.translate(-run.window.Left, 0);
  run.rowCanvas.SetPainter(&rowPainter);
}

void TBaseArborTree::CopyBufferedRow(TreePaintRun& run, int height) {
  // A plain copy: the composed row replaces what was on the screen.
  QPainter* painter = run.painter;
  const QPainter::CompositionMode mode = painter->compositionMode();
  painter->setCompositionMode(QPainter::CompositionMode_Source);
  // The target rectangle is in logical units, but the source rectangle counts image pixels, hence
  // the ratio: a row of 18 at 1.5 reads 27 pixel lines.
  painter->drawImage(QRectF(run.targetRect.Left, run.targetRect.Top, run.window.Width(), height),
                     run.rowImage,
                     QRectF(0, 0, run.window.Width() * run.ratio, height * run.ratio));
  painter->setCompositionMode(mode);
}

void TBaseArborTree::PaintRowContent(TreePaintRun& run, PArborNode node, int height) {
  TArborCanvas& rowCanvas = run.rowCanvas;
  // When the handler reports the row as painted, background, cells and drop mark are skipped. The
  // rubber band below is still drawn over it.
  if (!DoBeforeItemPaint(rowCanvas, node, run.rowRect)) {
    run.context.PaintOptions = run.options;
    PaintRowBackground(
        run.context, true,
        TRect{run.window.Left, run.targetRect.Top, run.window.Right, run.targetRect.Bottom});
    run.context.CellRect = run.rowRect;
    run.context.Column = kNoColumn;
    if (run.useColumns) InitFirstPaintColumn(run.context);
    PaintRowCells(run, node, height);
    DoAfterItemPaint(rowCanvas, node, run.rowRect);
    if (node == dropTargetNode_ && run.po.contains(TArborPaintOption::toShowDropmark) &&
        run.context.PaintOptions.contains(TArborTreePaintOption::tpoDropMark)) {
      DoPaintDropMark(rowCanvas, node, run.rowRect);
    }
  }
  if (run.drawSelRect) {
    PaintSelectionRectangle(rowCanvas, run.window.Left, run.selRect,
                            TRect{0, 0, run.window.Width(), height});
  }
}

// Walks the columns by position from the one set in InitFirstPaintColumn until the window's right
// edge or the last visible column. Without columns the loop body runs once, with Column at
// kNoColumn.
void TBaseArborTree::PaintRowCells(TreePaintRun& run, PArborNode node, int height) {
  TArborPaintContext& context = run.context;
  TArborTreeColumns& columns = header_->Columns();
  const bool useColumns = run.useColumns;
  const bool selected = node->States.contains(TArborNodeState::vsSelected);
  while ((!useColumns || columns.IsValidColumn(columns.ColumnAtPosition(context.Position))) &&
         context.CellRect.Left < run.window.Right) {
    TColumnIndex nextColumn = kInvalidColumn;
    const bool visible = BeginPaintCell(run, selected);
    const bool isMain = !useColumns || context.Column == header_->MainColumn();
    if (visible && (!run.options.contains(TArborTreePaintOption::tpoMainColumnOnly) || isMain)) {
      // Also needed for cells left of the window, because it supplies the column to go on with.
      nextColumn = AdjustPaintCellRect(context);
      if (context.CellRect.Right > run.window.Left) {
        PaintCell(run, node, isMain, selected);
      }
    } else if (useColumns) {
      nextColumn = columns.NextVisibleColumn(context.Column);
    }
    if (!useColumns) break;
    if (context.CellRect.Left >= run.window.Right || nextColumn < 0) break;
    const TArborTreeColumn* next = columns.Items(nextColumn);
    context.Position = next->Position();
    next->GetBounds(context.CellRect.Left, context.CellRect.Right);
    context.CellRect.Top = 0;
    context.CellRect.Bottom = height;
    context.ContentRect.Bottom = height;
  }
}

bool TBaseArborTree::BeginPaintCell(TreePaintRun& run, bool selected) {
  TArborPaintContext& context = run.context;
  bool visible = true;
  TArborColumnOptions columnOptions;
  if (run.useColumns) {
    TArborTreeColumns& columns = header_->Columns();
    context.Column = columns.ColumnAtPosition(context.Position);
    if (run.firstColumn == kInvalidColumn) run.firstColumn = context.Column;
    const TArborTreeColumn* c = columns.Items(context.Column);
    context.BidiMode = c->BiDiMode();
    context.Alignment = c->Alignment();
    columnOptions = c->Options();
    visible = c->Visible();
  } else {
    context.Column = kNoColumn;
    context.BidiMode = biDiMode_;
    context.Alignment = alignment_;
  }
  // Starts afresh from the run's options for each cell, so an option erased for one column does
  // not stay erased for the next.
  context.PaintOptions = run.options;
  if (!run.useColumns ||
      (selected && run.so.contains(TArborSelectionOption::toFullRowSelect) &&
       run.options.contains(TArborTreePaintOption::tpoSelection)) ||
      columnOptions.contains(TArborColumnOption::coParentColor)) {
    context.PaintOptions.erase(TArborTreePaintOption::tpoColumnColor);
  }
  // Right-to-left swaps left and right alignment; centred text stays as it is.
  if (context.BidiMode != TBiDiMode::bdLeftToRight) {
    if (context.Alignment == TAlignment::taLeftJustify) {
      context.Alignment = TAlignment::taRightJustify;
    } else if (context.Alignment == TAlignment::taRightJustify) {
      context.Alignment = TAlignment::taLeftJustify;
    }
  }
  return visible;
}

// Drawing order is stacking order: where parts overlap, the images cover lines and background, and
// the node's own content comes after them.
void TBaseArborTree::PaintCell(TreePaintRun& run, PArborNode node, bool isMain, bool selected) {
  TArborPaintContext& context = run.context;
  TArborCanvas& rowCanvas = run.rowCanvas;
  context.NodeWidth = DoGetNodeWidth(node, context.Column, &rowCanvas);
  context.ContentRect = context.CellRect;
  if (context.BidiMode != TBiDiMode::bdLeftToRight) {
    context.ContentRect.Right -= margin_;
  } else {
    context.ContentRect.Left += margin_;
  }
  // Images are placed as if there were no indent. ApplyIndent follows for the main column and
  // works on the context that already holds their positions.
  PlaceCellImages(run, node, isMain, selected);
  const int levels =
      run.po.contains(TArborPaintOption::toFixedIndent) ? 1 : static_cast<int>(run.lines.size());
  if (isMain) ApplyIndent(context, levels);
  QPainter* cellPainter = rowCanvas.Painter();
  if (run.useColumns) {
    cellPainter->save();
    cellPainter->setClipRect(QRect(context.CellRect.Left, context.CellRect.Top,
                                   context.CellRect.Width(), context.CellRect.Height()),
                             Qt::IntersectClip);
  }
  if (run.options.contains(TArborTreePaintOption::tpoGridLines)) {
    PaintGridLines(context, run.lines, run.window);
  }
  PaintCellBackground(context, run.window.Left, run.window.Width());
  if (isMain) {
    if (run.po.contains(TArborPaintOption::toShowTreeLines)) {
      PaintTreeLines(context, run.vAlign, levels, run.lines);
    }
    // A node with children shows its button unless all of them are hidden and toAutoHideButtons is
    // set.
    if (run.po.contains(TArborPaintOption::toShowButtons) &&
        node->States.contains(TArborNodeState::vsHasChildren) &&
        !(node->States.contains(TArborNodeState::vsAllChildrenHidden) &&
          options_->AutoOptions().contains(TArborAutoOption::toAutoHideButtons))) {
      PaintNodeButton(rowCanvas, node, context.Column, context.CellRect, run.buttonX, run.buttonY,
                      context.BidiMode);
    }
  }
  if (context.Images[iiCheck].Index >= 0) {
    PaintCheckImage(rowCanvas, context.Images[iiCheck], selected);
  }
  if (context.Images[iiState].Index >= 0) PaintImage(context, iiState, false);
  if (context.Images[iiNormal].Index >= 0) PaintImage(context, iiNormal, true);
  DoPaintNode(context);
  DoAfterCellPaint(rowCanvas, node, context.Column, context.CellRect);
  if (run.useColumns) cellPainter->restore();
}

void TBaseArborTree::PlaceCellImages(TreePaintRun& run, PArborNode node, bool isMain,
                                     bool selected) {
  TArborPaintContext& context = run.context;
  const int vAlign = run.vAlign;
  TArborPaintImageInfo& check = context.Images[iiCheck];
  TArborPaintImageInfo& state = context.Images[iiState];
  TArborPaintImageInfo& normal = context.Images[iiNormal];
  // The context is reused from cell to cell, so old indexes must be cleared, or a cell would
  // repeat its neighbour's images.
  check.Index = -1;
  state.Index = -1;
  normal.Index = -1;
  if (isMain && run.checksOn) {
    check.Index = GetCheckImage(node);
    if (check.Index >= 0) {
      const TSize cs = CheckImageSize();
      PlaceImageSized(cs.cx, cs.cy, context.BidiMode, vAlign, context.ContentRect, check);
      check.Ghosted = false;
      // May be null: with ckSystem checks are on even without an image list. For check images the
      // index alone decides about painting.
      check.Images = CheckImages();
    }
  }
  if (run.stateImagesOn) {
    GetImageIndex(context, TArborImageKind::ikState, stateImages_, state);
    if (state.Index >= 0 && state.Images != nullptr) {
      const TSize ss = state.Images->SizeForWidth(GetImagesWidthFor(state.Images));
      PlaceImageSized(ss.cx, ss.cy, context.BidiMode, vAlign, context.ContentRect, state);
    } else {
      // PaintCell tests just the index, so an index without a list is turned back into "no image".
      state.Index = -1;
    }
  }
  if (run.imagesOn) {
    GetImageIndex(context, selected ? TArborImageKind::ikSelected : TArborImageKind::ikNormal,
                  images_, normal);
    if (normal.Index >= 0 && normal.Images != nullptr) {
      PlaceImage(normal.Images, context.BidiMode, normal, context.ContentRect, vAlign);
    } else {
      normal.Index = -1;
    }
  }
}

void TBaseArborTree::PaintEmptyListMessage(TArborCanvas& target, const TRect& window,
                                           TPoint targetPoint) {
  // Counts nodes, not visible rows: a tree whose nodes are all hidden shows no message.
  if (root_->ChildCount != 0 || emptyListMessage_.empty()) return;
  const TColor saved = target.Font().Color();
  target.Font().SetColor(clGrayText);
  target.DrawText(emptyListMessage_,
                  TRect{targetPoint.X, targetPoint.Y, targetPoint.X + window.Width(),
                        targetPoint.Y + window.Height()},
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
  target.Font().SetColor(saved);
}

// Fills the space below the last row, continuing the column colours and vertical grid lines.
// Origin is the area's top left corner on the target; a background handler that returns true
// replaces the fill but not the rubber band.
void TBaseArborTree::PaintEmptyArea(TArborCanvas& target, TArborCanvas& areaCanvas, TPoint origin,
                                    const TRect& window, int maxRight, int maxBottom,
                                    TColumnIndex firstColumn, TArborTreePaintOptions options,
                                    bool drawSelRect) {
  QPainter* painter = target.Painter();
  const TRect area{0, 0, maxRight - origin.X, maxBottom - origin.Y};
  painter->save();
  painter->translate(origin.X, origin.Y);
  painter->setClipRect(QRect(0, 0, area.Width(), area.Height()), Qt::IntersectClip);
  areaCanvas.SetPainter(painter);
  areaCanvas.Font().Assign(font(), fontColor_);
  try {
    if (!DoPaintBackground(areaCanvas, area)) {
      areaCanvas.Brush().Style = TBrushStyle::bsSolid;
      const TArborPaintOptions po = options_->PaintOptions();
      if (header_->UseColumns()) {
        // Columns in client x: the area's own x runs from Target.X.
        painter->translate(-origin.X, 0);
        TArborTreeColumns& columns = header_->Columns();
        TColumnIndex column = firstColumn;
        // No row was painted, so the search starts from the first visible column and takes the
        // first whose right edge lies beyond x 0.
        if (column < 0) {
          for (TColumnIndex c = columns.FirstVisibleColumn(); c >= 0;
               c = columns.NextVisibleColumn(c)) {
            if (columns.Items(c)->Left() + columns.Items(c)->Width() > 0) {
              column = c;
              break;
            }
          }
        }
        const bool gridLines = options.contains(TArborTreePaintOption::tpoGridLines) &&
                               po.contains(TArborPaintOption::toFullVertGridLines) &&
                               po.contains(TArborPaintOption::toShowVertGridLines);
        const bool autoResize = header_->Options().contains(TArborHeaderOption::hoAutoResize);
        int prevRight = origin.X - 1;
        const int areaRight = origin.X + area.Width();
        TArborPaintContext lineContext;
        lineContext.Canvas = &areaCanvas;
        while (column >= 0 && prevRight < areaRight) {
          const TArborTreeColumn* c = columns.Items(column);
          // The column's right edge in client x.
          const int right = c->Left() + c->Width();
          if (right >= prevRight) {
            int fillRight = right;
            // The line takes the column's last pixel, so the fill stops before it: a column from
            // 100 to 150 has its line at 149. The last column under hoAutoResize gets no line and
            // is filled to its full width.
            if (gridLines && !(autoResize && column == columns.LastVisibleColumn())) {
              areaCanvas.Font().SetColor(colors_->Get(TArborColors::GridLineColor));
              DrawVertLine(lineContext, 0, area.Height(), right - 1);
              fillRight = right - 1;
            }
            areaCanvas.Brush().Color =
                c->Options().contains(TArborColumnOption::coParentColor) ? color_ : c->Color();
            areaCanvas.FillRect(TRect{prevRight, 0, fillRight, area.Height()});
            prevRight = right;
          }
          column = columns.NextVisibleColumn(column);
        }
        if (prevRight < areaRight) {
          areaCanvas.Brush().Color = color_;
          const int start = gridLines && !autoResize ? prevRight + 1 : prevRight;
          areaCanvas.FillRect(TRect{start, 0, areaRight, area.Height()});
        }
        // Back to the area's own x, which the rubber band below relies on.
        painter->translate(origin.X, 0);
      } else {
        areaCanvas.Brush().Color = color_;
        areaCanvas.FillRect(area);
      }
    }
    if (drawSelRect) {
      TRect sel = OrderRect(newSelRect_);
      if (header_->Options().contains(TArborHeaderOption::hoVisible))
        sel.Offset(0, header_->Height());
      // From tree to area coordinates. With a header of 20, offsetY_ -200 and origin.Y 100, tree y
      // 300 becomes 300 + 20 - 200 - 100 = 20.
      sel.Offset(-window.Left, offsetY_ - origin.Y);
      PaintSelectionRectangle(areaCanvas, 0, sel, area);
    }
  } catch (...) {
    // The caller owns both canvas and painter, so the canvas is detached and the shifts and clip
    // are undone before the exception goes on.
    areaCanvas.SetPainter(nullptr);
    painter->restore();
    throw;
  }
  areaCanvas.SetPainter(nullptr);
  painter->restore();
}

}  // namespace orvelle
