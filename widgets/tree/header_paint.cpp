// Painting the header row: frames, captions, glyphs, sort arrows, drop marks
// and the group row.

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "widgets/tree/base_tree.h"
#include "widgets/tree/platform.h"
#include "widgets/tree/tree_header.h"

namespace orvelle {

namespace {

// Lays out and paints the header row through an off-screen image. PaintHeader draws the fixed and
// the scrolled columns as two rows into headerBitmap_ and copies the result to the target.
// PaintHeaderRow fills the background, adds the group row and goes from cell to cell:
// DescribeHeaderCell gathers the state in a THeaderPaintInfo, and PaintHeaderCell has
// LayoutHeaderCell place caption and glyphs, then draws what the tree's handlers have not claimed.
// The layout must come before the caption is drawn, as it also renews the wrapped text. Positions
// stay relative to the cell until FitHeaderCell adds its origin.
struct FrameParameters {
  unsigned edge;
  unsigned flags;
};

// Pressed frames have all four sides. Several of the others leave out the right one, which the
// painting code adds with BF_RIGHT where a cell needs it.
struct FrameSet {
  FrameParameters normal;
  FrameParameters pressed;
  FrameParameters hot;
};

// Hot and normal are the same for thick and flat buttons, so hovering changes the frame for plates
// alone. Plates leave the switch and use the last return.
FrameSet FramesFor(TArborHeaderStyle style) {
  switch (style) {
    case TArborHeaderStyle::hsThickButtons:
      return {{EDGE_RAISED, BF_LEFT | BF_TOP | BF_BOTTOM | BF_MIDDLE | BF_SOFT | BF_ADJUST},
              {EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_SOFT | BF_ADJUST | BF_FLAT},
              {EDGE_RAISED, BF_LEFT | BF_TOP | BF_BOTTOM | BF_MIDDLE | BF_SOFT | BF_ADJUST}};
    case TArborHeaderStyle::hsFlatButtons:
      return {{BDR_RAISEDINNER, BF_LEFT | BF_TOP | BF_BOTTOM | BF_MIDDLE | BF_ADJUST},
              {BDR_SUNKENOUTER, BF_RECT | BF_MIDDLE | BF_ADJUST},
              {BDR_RAISEDINNER, BF_LEFT | BF_TOP | BF_BOTTOM | BF_MIDDLE | BF_ADJUST}};
    case TArborHeaderStyle::hsPlates:
      break;
  }
  return {{BDR_RAISEDINNER, BF_RECT | BF_MIDDLE | BF_SOFT | BF_ADJUST},
          {BDR_SUNKENOUTER, BF_RECT | BF_MIDDLE | BF_ADJUST},
          {BDR_RAISEDINNER, BF_LEFT | BF_TOP | BF_BOTTOM | BF_MIDDLE | BF_ADJUST}};
}

}  // namespace

// ---- Layout of one cell ------------------------------------------------------------------

// What the steps of LayoutHeaderCell share: the cell's size, the measured
// parts and where the caption goes.
struct TArborTreeColumn::HeaderCellLayout {
  int w = 0;
  int h = 0;
  bool rtl = false;
  // Already mirrored for right-to-left reading, so left means the left side of the cell.
  TAlignment alignment = TAlignment::taLeftJustify;
  bool useSortGlyph = false;
  bool useHeaderGlyph = false;
  TSize glyph{};
  TSize text{};
  int spacing = 0;
  // Gap next to the caption, zero without one so that a lone glyph is not pushed off centre.
  int textSpacing = 0;
  int textX = 0;
  int textTop = 0;
};

// With no caption and no glyph to place, this returns without writing to the out parameters.
void TArborTreeColumn::LayoutHeaderCell(IArborTextMeasurer& measurer, const TRect& client,
                                        uint32_t drawFormat, TRect& textBounds,
                                        TSize& sortGlyphSize, TPoint& sortGlyphPos,
                                        TPoint& glyphPos, bool useSortGlyph, bool useHeaderGlyph) {
  if (text_.empty() && !useSortGlyph && !useHeaderGlyph) return;
  HeaderCellLayout l;
  l.rtl = UsesRightToLeftReading();
  l.alignment = CaptionAlignment();
  if (l.rtl) {
    if (l.alignment == TAlignment::taLeftJustify) {
      l.alignment = TAlignment::taRightJustify;
    } else if (l.alignment == TAlignment::taRightJustify) {
      l.alignment = TAlignment::taLeftJustify;
    }
  }
  l.w = client.Width();
  l.h = client.Height();
  l.useSortGlyph = useSortGlyph;
  l.useHeaderGlyph = useHeaderGlyph;
  if (useHeaderGlyph) {
    TArborHeader* header = owner_->Header();
    if (checkBox_) {
      l.glyph = Tree()->CheckImageSize();
    } else if (header->Images() != nullptr) {
      l.glyph = header->Images()->SizeForWidth(header->ImagesWidth());
    }
  }
  sortGlyphSize = useSortGlyph ? TSize{29, 9} : TSize{};
  sortGlyphPos.Y = (l.h - 9) / 2;
  l.text = MeasureHeaderCaption(measurer, l.w, l.h, drawFormat, l.rtl);
  textBounds = TRect{0, 0, l.text.cx, l.text.cy};
  l.spacing = spacing_;
  l.textSpacing = text_.empty() ? 0 : spacing_;
  if (text_.empty() && !useHeaderGlyph && useSortGlyph) {
    sortGlyphPos = TPoint{(l.w - 29) / 2, (l.h - 9) / 2};
  }
  // The order counts: both placing steps use the sizes measured above, and the fitting step then
  // corrects their results against the room there is.
  PlaceHeaderCellVertically(l, glyphPos);
  PlaceHeaderCellHorizontally(l, sortGlyphPos, glyphPos);
  FitHeaderCell(measurer, client, drawFormat, l, textBounds, sortGlyphPos, glyphPos);
}

TSize TArborTreeColumn::MeasureHeaderCaption(IArborTextMeasurer& measurer, int w, int h,
                                             uint32_t drawFormat, bool rtl) {
  if (text_.empty()) return TSize{};
  if (options_.contains(TArborColumnOption::coWrapCaption)) {
    // Wraps here just when there is no wrapped text yet; otherwise the existing lines are
    // measured. FitHeaderCell wraps again once the final width is known.
    if (captionText_.empty()) {
      captionText_ = WrapCaption(measurer, text_, TRect{0, 0, w, h}, drawFormat, rtl);
    }
    TRect r{0, 0, w, 0};
    MeasureText(measurer, captionText_, r, drawFormat);
    return TSize{w, r.Height()};
  }
  captionText_ = text_;
  TSize text = measurer.TextExtent(text_);
  text.cx += 2;
  return text;
}

void TArborTreeColumn::PlaceHeaderCellVertically(HeaderCellLayout& l, TPoint& glyphPos) const {
  const int h = l.h;
  if (layout_ == TArborHeaderColumnLayout::blGlyphLeft ||
      layout_ == TArborHeaderColumnLayout::blGlyphRight || !l.useHeaderGlyph) {
    glyphPos.Y = (h - l.glyph.cy) / 2;
    l.textTop = (h - l.text.cy) / 2;
    // A caption much taller than the cell would start far above it. 40 high in a cell of 20 gives
    // -10, which becomes -5, so at most 5 are lost at the top and the rest at the bottom.
    if (l.textTop < -4) l.textTop = -5;
  } else if (layout_ == TArborHeaderColumnLayout::blGlyphTop) {
    // Glyph, gap and caption are centred as one block. With a height of 40, a glyph of 16, a
    // caption of 13 and a gap of 3, the glyph starts at 4 and the caption at 23.
    glyphPos.Y = (h - l.glyph.cy - l.text.cy - l.spacing) / 2;
    l.textTop = glyphPos.Y + l.glyph.cy + l.spacing;
  } else {
    l.textTop = (h - l.glyph.cy - l.text.cy - l.spacing) / 2;
    glyphPos.Y = l.textTop + l.text.cy + l.spacing;
  }
}

// Works out where the parts would stand by alignment; FitHeaderCell deals with overlaps and
// cut-offs. That step also sets the arrow's X in left-to-right cells, whatever is stored here.
void TArborTreeColumn::PlaceHeaderCellHorizontally(HeaderCellLayout& l, TPoint& sortGlyphPos,
                                                   TPoint& glyphPos) const {
  const int w = l.w;
  const int spacing = l.spacing;
  const TSize glyph = l.glyph;
  const TSize text = l.text;
  const bool rtl = l.rtl;
  const bool useSortGlyph = l.useSortGlyph;
  const bool sideLayout = layout_ == TArborHeaderColumnLayout::blGlyphLeft ||
                          layout_ == TArborHeaderColumnLayout::blGlyphRight;
  const bool glyphLeft = l.useHeaderGlyph && layout_ == TArborHeaderColumnLayout::blGlyphLeft;
  const bool glyphRight = l.useHeaderGlyph && layout_ == TArborHeaderColumnLayout::blGlyphRight;
  int& textX = l.textX;
  switch (l.alignment) {
    case TAlignment::taLeftJustify: {
      int x = margin_;
      // Right to left the arrow stands at the left end, so it is placed first and pushes the other
      // parts right by its width of 29 plus the gap.
      if (rtl && useSortGlyph) {
        sortGlyphPos.X = x;
        x += spacing + 29;
      }
      if (sideLayout) {
        if (glyphLeft) {
          glyphPos.X = x;
          x += spacing + glyph.cx;
        }
        textX = x;
        x += l.textSpacing + text.cx;
        if (glyphRight) glyphPos.X = x;
      } else {
        textX = x;
        glyphPos.X = std::max((w - glyph.cx) / 2, x);
      }
      break;
    }
    case TAlignment::taCenter: {
      int leftmost;
      if (sideLayout) {
        // Centred as one block: a width of 100, a glyph of 16, a gap of 3 and a caption of 41
        // start at 20, and a caption right of its glyph at 39.
        const int start = (w - glyph.cx - l.textSpacing - text.cx) / 2;
        if (glyphLeft) {
          glyphPos.X = start;
          textX = start + glyph.cx + l.textSpacing;
        } else {
          textX = start;
          glyphPos.X = start + text.cx + l.textSpacing;
        }
        leftmost = start;
      } else {
        glyphPos.X = (w - glyph.cx) / 2;
        textX = (w - text.cx) / 2;
        if (useSortGlyph) textX -= 29 / 2;
        leftmost = std::min(glyphPos.X, textX);
      }
      if (rtl && useSortGlyph) sortGlyphPos.X = leftmost - spacing - 29;
      break;
    }
    case TAlignment::taRightJustify: {
      int x = w - margin_;
      // The mirror image of the left case: with a width of 100, a margin of 4 and a gap of 3, the
      // arrow starts at 67 and the remaining parts end at 64.
      if (!rtl && useSortGlyph) {
        sortGlyphPos.X = x - 29;
        x -= 29 + spacing;
      }
      if (sideLayout) {
        if (glyphRight) {
          glyphPos.X = x - glyph.cx;
          x -= glyph.cx + spacing;
        }
        textX = x - text.cx;
        if (glyphLeft) glyphPos.X = textX - spacing - glyph.cx;
      } else {
        textX = x - text.cx;
        // The glyph is centred, yet its right edge stays at least one gap short of the caption's
        // right edge.
        glyphPos.X = std::min((w - glyph.cx) / 2, x - spacing - glyph.cx);
      }
      if (rtl && useSortGlyph) {
        // glyphPos.X has been computed even without a header glyph and must not count as the
        // leftmost part then.
        const int leftmost = l.useHeaderGlyph ? std::min(textX, glyphPos.X) : textX;
        sortGlyphPos.X = leftmost - 29;
      }
      break;
    }
  }
}

// Narrows the free range from minLeft to maxRight as first the arrow and then the glyph take their
// share; the caption gets what is left. For arrow and glyph the left bound is applied last, so it
// wins when the room runs out.
void TArborTreeColumn::FitHeaderCell(IArborTextMeasurer& measurer, const TRect& client,
                                     uint32_t drawFormat, HeaderCellLayout& l, TRect& textBounds,
                                     TPoint& sortGlyphPos, TPoint& glyphPos) {
  const int spacing = l.spacing;
  int minLeft = margin_;
  int maxRight = l.w - margin_;
  if (l.useSortGlyph) {
    if (!l.rtl) {
      // Replaces the X from the placing step: left to right, the arrow goes to the right margin
      // for every alignment.
      sortGlyphPos.X = maxRight - 29;
      maxRight -= 29 + spacing;
    }
    sortGlyphPos.X = std::max(sortGlyphPos.X, minLeft);
    if (l.rtl) minLeft = sortGlyphPos.X + 29 + spacing;
    sortGlyphPos.X += client.Left;
    sortGlyphPos.Y += client.Top;
  }
  if (l.useHeaderGlyph) {
    glyphPos.X = std::min(glyphPos.X, maxRight - l.glyph.cx);
    if (layout_ == TArborHeaderColumnLayout::blGlyphRight) maxRight = glyphPos.X - spacing;
    glyphPos.X = std::max(glyphPos.X, minLeft);
    if (layout_ == TArborHeaderColumnLayout::blGlyphLeft) {
      minLeft = glyphPos.X + l.glyph.cx + spacing;
    }
    if (!(Index() == owner_->Header()->MainColumn() && !checkBox_)) glyphPos.X -= 2;
    glyphPos.X += client.Left;
    glyphPos.Y += client.Top;
  }
  if (!text_.empty()) {
    const int textX = std::max(l.textX, minLeft);
    textBounds = TRect{textX, l.textTop, textX + l.text.cx, l.textTop + l.text.cy};
    // A caption that is too long is cut at maxRight: starting at 20 with a width of 100 and a
    // maxRight of 70, it keeps 50. DrawHeaderText shortens it to that width, while a wrapping
    // caption is broken anew for it below.
    textBounds.Right = std::min(textBounds.Right, maxRight);
    textBounds.Offset(client.Left, client.Top);
    if (options_.contains(TArborColumnOption::coWrapCaption)) {
      captionText_ = WrapCaption(measurer, text_, textBounds, drawFormat, l.rtl);
    }
  }
}

// ---- Text ---------------------------------------------------------------------------------

void TArborTreeColumns::DrawHeaderText(TArborCanvas& canvas, std::string caption,
                                       const TRect& bounds, bool enabled, bool hot,
                                       uint32_t drawFormat, bool wrapCaption) {
  // caption is this method's own copy, so shortening it leaves the column's text alone. Wrapped
  // text was already broken to fit.
  if (!wrapCaption && canvas.TextWidth(caption) > bounds.Width()) {
    caption = ShortenString(canvas, caption, bounds.Width());
  }
  canvas.OpaqueText = false;
  const TColor saved = canvas.Font().Color();
  if (!enabled) {
    TRect moved = bounds;
    // Disabled text looks engraved: the highlight goes one pixel down and right, then the shadow
    // colour over it. In reverse order the highlight would cover the shadow.
    moved.Offset(1, 1);
    canvas.Font().SetColor(clBtnHighlight);
    canvas.DrawText(caption, moved, drawFormat);
    canvas.Font().SetColor(clBtnShadow);
    canvas.DrawText(caption, bounds, drawFormat);
  } else {
    TColor color = hot ? Tree()->Colors().Get(TArborColors::HeaderHotColor) : header_->FontColor();
    if (color == clDefault) color = Tree()->FontColor();
    canvas.Font().SetColor(color);
    canvas.DrawText(caption, bounds, drawFormat);
  }
  // The same canvas goes on to later cells and to handlers, so its colour is put back.
  canvas.Font().SetColor(saved);
}

// ---- Rows -----------------------------------------------------------------------------------

void TArborTreeColumns::PaintHeader(TArborCanvas& target, const TRect& r, int hOffset) {
  QPainter* painter = target.Painter();
  if (painter == nullptr) return;
  TBaseArborTree* tree = Tree();
  const TRect headerRect = tree->HeaderRect();
  const double ratio = target.ScaleFactor();
  const int width = std::max(r.Width(), headerRect.Right);
  const int height = headerRect.Bottom;
  if (width <= 0 || height <= 0) return;
  // The image is sized in device pixels and rounded up: 101 at a ratio of 1.25 is 126.25 and
  // becomes 127. Its pixel ratio lets the painting below keep using logical units.
  const QSize size(static_cast<int>(std::ceil(width * ratio)),
                   static_cast<int>(std::ceil(height * ratio)));
  if (headerBitmap_.size() != size) {
    headerBitmap_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    headerBitmap_.setDevicePixelRatio(ratio);
  }
  // The image is reused between paints, so the previous contents have to go.
  headerBitmap_.fill(Qt::transparent);
  QPainter bitmapPainter(&headerBitmap_);
  TArborCanvas canvas;
  canvas.SetPainter(&bitmapPainter);
  const int rtlOffset = tree->UseRightToLeftAlignment() ? tree->GetRightToLeftOffset(false) : 0;
  const int fixed = VisibleFixedWidth();
  const TRect local{0, 0, r.Width(), r.Height()};
  // Without an offset the fixed columns come first; with one they are painted last and cover
  // whatever the scrolled row has put in their place.
  if (rtlOffset == 0 && fixed > 0) {
    PaintHeaderRow(canvas, TRect{0, 0, std::min(fixed, local.Right), local.Height()},
                   TPoint{local.Left, local.Top}, rtlOffset);
  }
  // The source moves while the destination stays next to the fixed columns. With fixed 50 and
  // hOffset -30, the row is taken from 80 on and drawn from 50 on.
  PaintHeaderRow(canvas, TRect{fixed - hOffset, 0, local.Right + fixed - hOffset, local.Height()},
                 TPoint{local.Left + fixed, local.Top}, rtlOffset);
  if (rtlOffset != 0 && fixed > 0) {
    PaintHeaderRow(canvas, TRect{0, 0, std::min(fixed, local.Right), local.Height()},
                   TPoint{local.Left, local.Top}, rtlOffset);
  }
  // Painting on the image has to be finished before it is drawn onto the target.
  bitmapPainter.end();
  painter->drawImage(QRectF(r.Left, r.Top, width, height), headerBitmap_);
}

// r is the part of the header to paint, in header coordinates, and targetPoint is where its left
// edge lands on the canvas.
void TArborTreeColumns::PaintHeaderRow(TArborCanvas& target, TRect r, TPoint targetPoint,
                                       int rtlOffset) {
  if (r.IsEmpty()) return;
  TBaseArborTree* tree = Tree();
  TArborHeader& header = *header_;
  const bool ownerDraw = header.Options().contains(TArborHeaderOption::hoOwnerDraw);
  // Drawing by elements needs both handlers and rules out the plain mode, which in turn applies
  // just to columns styled vsOwnerDraw.
  const bool advanced = ownerDraw && tree->OnHeaderDrawQueryElements && tree->OnAdvancedHeaderDraw;
  const bool plain = ownerDraw && tree->OnHeaderDraw && !advanced;
  THeaderPaintInfo info;
  info.TargetCanvas = &target;
  target.Font().Assign(header.Font(),
                       header.FontColor() == clDefault ? tree->FontColor() : header.FontColor());
  // Background and group row get the uncut r, so the area behind the last column is filled too.
  // Afterwards r is limited to the columns.
  PaintHeaderBackground(info, r, targetPoint, advanced);
  const int headerHeight = header.Height();
  const bool groupRow = header.HasGroupRow();
  if (groupRow) PaintGroupRow(target, r, targetPoint, rtlOffset);
  r = TRect{std::max(r.Left, 0), std::max(r.Top, 0), std::min(TotalVisibleWidth(), r.Right),
            std::min(headerHeight, r.Bottom)};
  // A hit test at the left edge of r finds the first column. With a group row it is made at half
  // the height, where the column captions begin.
  TColumnIndex column =
      ColumnFromPoint(TPoint{r.Left + rtlOffset, groupRow ? headerHeight / 2 : 0}, false);
  if (column < 0) return;
  const int cellTop = targetPoint.Y + (groupRow ? headerHeight / 2 : 0);
  const int cellBottom = groupRow ? targetPoint.Y + headerHeight : targetPoint.Y + r.Height();
  info.ShowRightBorder = header.Style() == TArborHeaderStyle::hsThickButtons ||
                         !header.Options().contains(TArborHeaderOption::hoAutoResize);
  const int end = targetPoint.X + r.Width();
  // The column may begin left of the painted part. Without an offset, one starting at 60, with
  // r.Left 80 and a target of 50, gets x 30, and the clip below hides its first 20.
  int x = targetPoint.X + Items(column)->AbsoluteLeft() + rtlOffset - r.Left;
  QPainter* painter = target.Painter();
  while (column >= 0 && x < end) {
    TArborTreeColumn* c = Items(column);
    const int width = c->Width();
    const TRect cell{x, cellTop, x + width, cellBottom};
    painter->save();
    // Keeps a cell that starts too far left off the fixed columns. Intersecting leaves an outer
    // clip in force, and the restore after the cell lifts this one again.
    painter->setClipRect(QRect(std::max(x, targetPoint.X), targetPoint.Y + r.Top,
                               std::min(end, x + width) - std::max(x, targetPoint.X),
                               cellBottom - targetPoint.Y - r.Top),
                         Qt::IntersectClip);
    DescribeHeaderCell(info, column, cell);
    if (plain && c->Style() == TArborTreeColumnStyle::vsOwnerDraw) {
      tree->HeaderDraw(target, c, cell, info.IsHoverIndex, info.IsDownIndex, info.DropMark);
    } else {
      PaintHeaderCell(info, column, cell, advanced);
    }
    painter->restore();
    x += width;
    column = NextVisibleColumn(column);
  }
}

void TArborTreeColumns::PaintHeaderBackground(THeaderPaintInfo& info, const TRect& r,
                                              TPoint targetPoint, bool advanced) {
  TBaseArborTree* tree = Tree();
  TArborCanvas& target = *info.TargetCanvas;
  THeaderPaintElements requested;
  if (advanced) {
    info.PaintRectangle = r;
    // A null Column marks the question as one about the whole row; DescribeHeaderCell sets it for
    // the single cells.
    info.Column = nullptr;
    tree->QueryHeaderElements(info, requested);
  }
  const TRect background{targetPoint.X, targetPoint.Y, targetPoint.X + r.Width(),
                         targetPoint.Y + header_->Height()};
  if (requested.contains(THeaderPaintElement::hpeBackground)) {
    info.PaintRectangle = background;
    tree->AdvancedHeaderDraw(info, THeaderPaintElements{THeaderPaintElement::hpeBackground});
  } else {
    target.Brush().Style = TBrushStyle::bsSolid;
    target.Brush().Color = header_->Background();
    target.FillRect(background);
  }
}

void TArborTreeColumns::PaintGroupRow(TArborCanvas& target, const TRect& r, TPoint targetPoint,
                                      int rtlOffset) {
  const FrameParameters frame = FramesFor(header_->Style()).normal;
  const int headerHeight = header_->Height();
  const int totalWidth = TotalVisibleWidth();
  // Runs of neighbouring columns with the same group text.
  for (size_t p = 0; p < positionMap_.size();) {
    const TArborTreeColumn* c = Items(positionMap_[p]);
    if (!c->Visible() || c->GroupText().empty()) {
      ++p;
      continue;
    }
    const std::string group = c->GroupText();
    const int left = c->AbsoluteLeft() + rtlOffset;
    // The run ends at the first visible column with another text.
    size_t end = p + 1;
    // Hidden columns are passed over whatever their text, so they do not split a group. For A, A,
    // hidden, B the loop stops at 3, and the step after it goes back to 2 to leave trailing hidden
    // columns out of the run.
    while (end < positionMap_.size() && (!Items(positionMap_[end])->Visible() ||
                                         Items(positionMap_[end])->GroupText() == group)) {
      ++end;
    }
    while (end > p + 1 && !Items(positionMap_[end - 1])->Visible()) --end;
    const int right = end < positionMap_.size()
                          ? Items(positionMap_[end])->AbsoluteLeft() + rtlOffset
                          : totalWidth;
    // Set before the skip below, so that a run outside r still moves the loop on.
    p = end;
    if (r.Left >= right || left >= r.Right) continue;
    TRect cell{targetPoint.X - r.Left + left, targetPoint.Y, targetPoint.X - r.Left + right,
               targetPoint.Y + headerHeight / 2};
    TRect inner = cell;
    // BF_ADJUST in the flags lets DrawEdge shrink its rectangle, so it works on a copy and inner
    // is taken from cell again.
    DrawEdge(target, inner, frame.edge, frame.flags | BF_RIGHT);
    inner = cell;
    inner.Inflate(-2, -2);
    TFontStyles style = target.Font().Style();
    target.Font().SetStyle(style + TFontStyle::fsBold);
    DrawHeaderText(target, group, inner, true, false, 2085, false);
    target.Font().SetStyle(style);
  }
}

void TArborTreeColumns::DescribeHeaderCell(THeaderPaintInfo& info, TColumnIndex column,
                                           const TRect& cell) {
  TArborHeader& header = *header_;
  TArborTreeColumn* c = Items(column);
  info.Column = c;
  // While a column is being dragged nothing is shown as hot, so the cells it passes do not light
  // up beside the drop mark.
  info.IsHoverIndex = column == HoverIndex &&
                      header.Options().contains(TArborHeaderOption::hoHotTrack) &&
                      c->Options().contains(TArborColumnOption::coEnabled) &&
                      !header.States().contains(THeaderState::hsDragging);
  // A press that landed on the check box does not push the whole cell in.
  info.IsDownIndex = column == DownIndex && !CheckBoxHit;
  // The dragged column shows no mark on itself; elsewhere the side follows DropBefore, which
  // UpdateDropTarget sets during the drag.
  info.DropMark = c->Options().contains(TArborColumnOption::coShowDropMark) &&
                          column == DropTarget && column != DragIndex
                      ? (DropBefore ? TArborDropMarkMode::dmmLeft : TArborDropMarkMode::dmmRight)
                      : TArborDropMarkMode::dmmNone;
  info.IsEnabled = c->Options().contains(TArborColumnOption::coEnabled) && Tree()->isEnabled();
  // Check boxes depend on hoShowImages too. PaintHeaderGlyph relies on this test: without a check
  // box, Images() is not null there.
  info.ShowHeaderGlyph = header.Options().contains(TArborHeaderOption::hoShowImages) &&
                         ((header.Images() != nullptr && c->ImageIndex() >= 0) || c->CheckBox());
  info.ShowSortGlyph = column == header.SortColumn() &&
                       header.Options().contains(TArborHeaderOption::hoShowSortGlyphs);
  info.PaintRectangle = cell;
}

// The order is frame, layout, glyph, caption, arrow, drop mark. Elements claimed by the handler
// are skipped and handed over together at the end, except the background, which has to lie beneath
// the rest.
void TArborTreeColumns::PaintHeaderCell(THeaderPaintInfo& info, TColumnIndex column,
                                        const TRect& cell, bool advanced) {
  TBaseArborTree* tree = Tree();
  TArborHeader& header = *header_;
  TArborCanvas& target = *info.TargetCanvas;
  TArborTreeColumn* c = Items(column);
  THeaderPaintElements cellRequested;
  if (advanced) tree->QueryHeaderElements(info, cellRequested);
  if (cellRequested.contains(THeaderPaintElement::hpeBackground)) {
    tree->AdvancedHeaderDraw(info, THeaderPaintElements{THeaderPaintElement::hpeBackground});
  } else {
    const FrameSet frames = FramesFor(header.Style());
    FrameParameters frame = frames.normal;
    if (info.IsDownIndex) {
      frame = frames.pressed;
    } else if (header.Style() == TArborHeaderStyle::hsPlates && info.IsHoverIndex &&
               c->Options().contains(TArborColumnOption::coAllowClick) &&
               c->Options().contains(TArborColumnOption::coEnabled)) {
      frame = frames.hot;
    }
    // With auto-resizing and a style other than thick buttons, ShowRightBorder is off and the
    // column with the highest index gets no extra right edge. Pressed frames have theirs from
    // BF_RECT.
    if (!info.IsDownIndex && (info.ShowRightBorder || column < Count() - 1)) {
      frame.flags |= BF_RIGHT;
    }
    TRect edge = cell;
    DrawEdge(target, edge, frame.edge, frame.flags);
  }
  TRect inner = cell;
  inner.Inflate(-2, -2);
  uint32_t format = DT_NOPREFIX;
  if (c->CaptionAlignment() == TAlignment::taRightJustify) format |= DT_RIGHT;
  if (c->CaptionAlignment() == TAlignment::taCenter) format |= DT_CENTER;
  if (c->UsesRightToLeftReading()) format |= DT_RTLREADING;
  TSize sortSize;
  TRect textRect;
  TPoint glyphPos;
  TPoint sortPos;
  c->LayoutHeaderCell(target, inner, format, textRect, sortSize, sortPos, glyphPos,
                      info.ShowSortGlyph, info.ShowHeaderGlyph);
  // A pressed cell shifts its contents by one pixel. info is filled afterwards, so handlers see
  // the shifted positions.
  if (info.IsDownIndex) {
    textRect.Offset(1, 1);
    glyphPos.X += 1;
    glyphPos.Y += 1;
    sortPos.X += 1;
    sortPos.Y += 1;
  }
  info.TextRectangle = textRect;
  info.GlyphPos = glyphPos;
  info.SortGlyphPos = sortPos;
  // No glyph counts as painted until PaintHeaderGlyph has drawn one, so the area of an earlier
  // paint does not linger.
  c->HasGlyphRect = false;
  const THeaderPaintElements others =
      cellRequested *
      THeaderPaintElements{THeaderPaintElement::hpeDropMark, THeaderPaintElement::hpeHeaderGlyph,
                           THeaderPaintElement::hpeSortGlyph, THeaderPaintElement::hpeText};
  if (!cellRequested.contains(THeaderPaintElement::hpeHeaderGlyph) && info.ShowHeaderGlyph) {
    PaintHeaderGlyph(info, cell);
  }
  if (!cellRequested.contains(THeaderPaintElement::hpeText)) {
    const bool wrap = c->Options().contains(TArborColumnOption::coWrapCaption);
    const std::string caption = wrap ? c->CaptionText() : c->Text();
    if (!caption.empty()) {
      // DT_VCENTER works for single lines, so wrapped text relies on the top position from the
      // layout instead.
      DrawHeaderText(target, caption, textRect, info.IsEnabled,
                     info.IsHoverIndex && header.Options().contains(TArborHeaderOption::hoHotTrack),
                     format | (wrap ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER), wrap);
    }
  }
  if (!cellRequested.contains(THeaderPaintElement::hpeSortGlyph) && info.ShowSortGlyph) {
    // In a cell from 0 to 24 the arrow starts at 7; with a right edge of 200 it reaches from 171
    // to 182.
    const int y = (cell.Top + cell.Bottom - 9) / 2;
    tree->Renderer().DrawSortArrow(target, TRect{cell.Right - 29, y, cell.Right - 18, y + 9},
                                   header.SortDirection() == TSortDirection::sdDescending);
  }
  if (!cellRequested.contains(THeaderPaintElement::hpeDropMark) &&
      info.DropMark != TArborDropMarkMode::dmmNone) {
    tree->PaintHeaderDropMark(target, cell, info.DropMark);
  }
  if (!others.empty()) {
    QPainter* painter = target.Painter();
    // The handler may change the painter's pen, font or clip, and the cells after this one must
    // not inherit that.
    painter->save();
    tree->AdvancedHeaderDraw(info, others);
    painter->restore();
  }
}

void TArborTreeColumns::PaintHeaderGlyph(const THeaderPaintInfo& info, const TRect& cell) {
  TBaseArborTree* tree = Tree();
  TArborHeader& header = *header_;
  TArborCanvas& target = *info.TargetCanvas;
  TArborTreeColumn* c = info.Column;
  const TPoint glyphPos = info.GlyphPos;
  const TSize glyph = c->CheckBox() ? tree->CheckImageSize()
                      : header.Images() != nullptr
                          ? header.Images()->SizeForWidth(header.ImagesWidth())
                          : TSize{};
  // A glyph that would run into the sort glyph is left out.
  if (info.ShowSortGlyph && !c->UsesRightToLeftReading() &&
      glyphPos.X + glyph.cx > info.SortGlyphPos.X) {
    // HasGlyphRect is still false here, so no glyph area is recorded. A glyph 16 wide at 60 ends
    // at 76 and is dropped if the arrow starts at 71.
    return;
  }
  if (c->CheckBox()) {
    // The check box does not use glyphPos.Y; it is centred in the whole cell.
    const int y = (cell.Top + cell.Bottom - glyph.cy) / 2;
    tree->PaintColumnCheckBox(target, c, glyphPos.X, y);
    c->GlyphRect = TRect{glyphPos.X, y, glyphPos.X + glyph.cx, y + glyph.cy};
  } else {
    header.Images()->Draw(
        target, glyphPos.X, glyphPos.Y, c->ImageIndex(),
        info.IsEnabled ? TArborImageEffect::ieNormal : TArborImageEffect::ieDisabled,
        header.ImagesWidth());
    c->GlyphRect = TRect{glyphPos.X, glyphPos.Y, glyphPos.X + glyph.cx, glyphPos.Y + glyph.cy};
  }
  c->HasGlyphRect = true;
}

// ---- Tree side ------------------------------------------------------------------------------

void TBaseArborTree::PaintHeader(TArborCanvas& canvas, const TRect& r, int hOffset) {
  header_->Columns().PaintHeader(canvas, r, hOffset);
}

void TBaseArborTree::PaintColumnCheckBox(TArborCanvas& canvas, TArborTreeColumn* column, int x,
                                         int y) {
  TArborPaintImageInfo entry;
  // There is no node behind a header check box, hence the null; type and state come from the
  // column. In a disabled tree the box counts as disabled even if its column is enabled.
  entry.Index =
      GetCheckImage(nullptr, column->CheckType(), column->CheckState(),
                    column->Options().contains(TArborColumnOption::coEnabled) && isEnabled());
  entry.XPos = x;
  entry.YPos = y;
  if (entry.Index >= 0) PaintCheckImage(canvas, entry, false);
}

}  // namespace orvelle
