// What is painted inside one cell before its text: indent, tree lines,
// button, check box and images; and the marks over it: grid lines, column
// colour, selection, focus rectangle, rubber band and drop marks.

#include <QFont>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>
#include <string>

#include "widgets/tree/base_tree.h"
#include "widgets/tree/platform.h"

namespace orvelle {

// ---- Line images and offsets ------------------------------------------------------------

int TBaseArborTree::DetermineLineImages(PArborNode node, TLineImage& lines) {
  // Returns how many ancestors of the node are selected and fills one slot per indent level,
  // outermost first, the node's own level last. A node with two ancestors gets two slots, or three
  // with toShowRoot, whose extra slot 0 belongs to the top-level nodes.
  const TArborPaintOptions po = options_->PaintOptions();
  int count = po.contains(TArborPaintOption::toShowRoot) ? 1 : 0;
  int selectLevel = 0;
  for (PArborNode run = node->Parent; run != root_; run = run->Parent) {
    ++count;
    if (run->States.contains(TArborNodeState::vsSelected)) ++selectLevel;
  }
  // resize gives ltNone to added slots alone, so the caller should pass an empty list. Slot 0
  // depends on this when toShowRoot is on without toShowRootTreeLines, because no branch below
  // writes it then.
  lines.resize(static_cast<size_t>(count), TArborLineType::ltNone);
  if (!po.contains(TArborPaintOption::toShowTreeLines) || count == 0) return selectLevel;
  const bool topLevel = node->Parent == root_;
  // The top-level ancestor is kept apart because its line belongs to slot 0, which has its own
  // options and does not exist at all without toShowRoot.
  PArborNode topAncestor = node;
  while (topAncestor->Parent != root_) topAncestor = topAncestor->Parent;
  if (!po.contains(TArborPaintOption::toChildrenAbove)) {
    if (!topLevel) {
      // Slots are filled from the node outwards. An ancestor's vertical line passes through this
      // row if that ancestor has a visible sibling further down. With ancestors P below T and no
      // toShowRoot, slot 1 is the node's and slot 0 is P's; T has none.
      int i = count - 1;
      lines[static_cast<size_t>(i)] =
          HasVisibleNextSibling(node) ? TArborLineType::ltTopDownRight : TArborLineType::ltTopRight;
      for (PArborNode a = node->Parent; a != topAncestor && i > 0; a = a->Parent) {
        --i;
        lines[static_cast<size_t>(i)] =
            HasVisibleNextSibling(a) ? TArborLineType::ltTopDown : TArborLineType::ltNone;
      }
    }
    if (po.contains(TArborPaintOption::toShowRoot) &&
        po.contains(TArborPaintOption::toShowRootTreeLines)) {
      // A top-level node has no parent line coming in from above, so its shape depends on being
      // first or last: a single node gets just the horizontal stub, the first starts the vertical
      // line and the last ends it.
      if (topAncestor == node) {
        const bool first = IsFirstVisibleChild(root_, node);
        const bool last = IsLastVisibleChild(root_, node);
        lines[0] = first && last ? TArborLineType::ltRight
                   : first       ? TArborLineType::ltBottomRight
                   : last        ? TArborLineType::ltTopRight
                                 : TArborLineType::ltTopDownRight;
      } else {
        lines[0] =
            HasVisibleNextSibling(topAncestor) ? TArborLineType::ltTopDown : TArborLineType::ltNone;
      }
    }
  } else {
    // With children above, the parent's row comes after its children. A nested node therefore has
    // a row to connect to below it, even as the last sibling, while a top-level node needs a next
    // sibling for that.
    const bool following = !topLevel || HasVisibleNextSibling(node);
    int i = count - 1;
    if (topLevel && !po.contains(TArborPaintOption::toShowRoot)) return selectLevel;
    if (!HasVisiblePreviousSibling(node)) {
      lines[static_cast<size_t>(i)] =
          following ? TArborLineType::ltBottomRight : TArborLineType::ltRight;
    } else {
      lines[static_cast<size_t>(i)] =
          following ? TArborLineType::ltTopDownRight : TArborLineType::ltTopRight;
    }
    // Here the line through this row leads from an ancestor up to its previous sibling, so
    // previous siblings are tested instead of next ones. Without toShowRoot the top-level ancestor
    // has no slot: i reaches -1 and the loop ends.
    for (PArborNode a = node->Parent; a != root_; a = a->Parent) {
      --i;
      if (i < 0) break;
      lines[static_cast<size_t>(i)] =
          HasVisiblePreviousSibling(a) ? TArborLineType::ltTopDown : TArborLineType::ltNone;
    }
  }
  return selectLevel;
}

TSize TBaseArborTree::ButtonSizeForResolution(int pixelsPerInch) {
  // 13 pixels at 96 dpi, kept odd so that the button has a middle pixel row and column for the
  // tree line to meet. At 120 dpi 16.25 rounds to 16 and becomes 15.
  int size = MulDiv(13, pixelsPerInch, 96);
  if (size % 2 == 0) --size;
  return TSize{size, size};
}

TSize TBaseArborTree::GetButtonSize() {
  return ButtonSizeForResolution(PixelsPerInch());
}

void TBaseArborTree::DetermineVerticalOffsets(bool imagesOn, bool stateImagesOn, PArborNode node,
                                              int& vAlign, int& buttonY) {
  // vAlign is the distance from the top of the row to the line on which images and button are
  // centred. PlaceImageSized and PaintTreeLines both measure from it.
  const int h = static_cast<int>(NodeHeight(node));
  const TSize b = GetButtonSize();
  switch (nodeAlignment_) {
    case TArborNodeAlignment::naFromBottom:
      vAlign = h - node->Align;
      break;
    case TArborNodeAlignment::naFromTop:
      vAlign = node->Align;
      break;
    case TArborNodeAlignment::naProportional: {
      // -1 means that no image decides the height. An image height of 0 still counts as an image,
      // so the button and plain cases are then not tried.
      int imageHeight = -1;
      if (imagesOn) {
        imageHeight = GetImageSize().cy;
      } else if (stateImagesOn) {
        imageHeight = stateImages_->SizeForWidth(stateImagesWidth_).cy;
      }
      if (imageHeight >= 0) {
        // Align is a percentage of the free space above the image, and half the image is added to
        // reach its centre. With a row of 20, an image of 16 and Align 50 this is 2 + 8 = 10, the
        // middle of the row.
        vAlign = MulDiv(h - imageHeight, node->Align, 100) + imageHeight / 2;
      } else if (options_->PaintOptions().contains(TArborPaintOption::toShowButtons)) {
        vAlign = MulDiv(h - b.cy, node->Align, 100) + b.cy / 2;
      } else {
        vAlign = MulDiv(node->NodeHeight, node->Align, 100);
      }
      break;
    }
  }
  // Puts the middle row of an odd button on vAlign - 1, the row where PaintTreeLines draws the
  // horizontal line. With vAlign 10 and a button of 13, buttonY is 10 - 6 - 1 = 3, and the middle
  // row is 3 + 6 = 9.
  buttonY = vAlign - b.cy / 2 - (b.cy & 1);
}

void TBaseArborTree::ApplyIndent(TArborPaintContext& context, int levels) {
  // The indent is taken from the leading edge: the left one, or the right one in right-to-left
  // mode, where d turns negative so that the image positions move left as well.
  int d = levels * static_cast<int>(indent_);
  if (context.BidiMode != TBiDiMode::bdLeftToRight) {
    context.ContentRect.Right -= d;
    d = -d;
  } else {
    context.ContentRect.Left += d;
  }
  // The overlay is left out because PaintImage draws it at the position of the image it covers and
  // does not read its own XPos.
  for (int i : {iiNormal, iiState, iiCheck}) context.Images[i].XPos += d;
}

// ---- Images ---------------------------------------------------------------------------------

int TBaseArborTree::GetCheckImage(PArborNode node, TCheckType checkType, TCheckState checkState,
                                  bool enabled) {
  // A given node overrides the three arguments. Without a node they are used as passed, and the
  // result cannot be a hot glyph. The result is -1 when there is no box to draw.
  bool hot = false;
  if (node != nullptr) {
    checkType = node->CheckType;
    checkState = node->CheckState;
    enabled = !node->States.contains(TArborNodeState::vsDisabled) && isEnabled();
    hot = node == hotNode_;
  }
  if (checkType == TCheckType::ctTriStateCheckBox) checkType = TCheckType::ctCheckBox;
  if (checkType == TCheckType::ctNone) return -1;
  // Rows are picked by the numeric value of TCheckState, so the enum order and both tables must
  // change together. Columns are disabled, normal and hot. Rows with the same glyph in the last
  // two columns show a pressed box, which looks the same under the mouse.
  static const int kCheckBox[6][3] = {{12, 9, 10},  {12, 11, 11}, {16, 13, 14},
                                      {16, 15, 15}, {20, 17, 18}, {20, 19, 19}};
  // The last two rows borrow glyphs 17 to 20 from the check boxes, so a radio button in one of
  // those states is drawn as a box.
  static const int kRadio[6][3] = {{4, 1, 2}, {4, 3, 3},    {8, 5, 6},
                                   {8, 7, 7}, {20, 17, 18}, {20, 19, 19}};
  const int column = !enabled ? 0 : (hot ? 2 : 1);
  const auto& table = checkType == TCheckType::ctRadioButton ? kRadio : kCheckBox;
  return table[static_cast<int>(checkState)][column];
}

int TBaseArborTree::GetImagesWidthFor(const ArborImageList* list) const {
  // Tested first, so that a null list does not match an images_ or stateImages_ that is itself
  // unset. A list used in both roles gets the width of the normal images.
  if (list == nullptr) return 0;
  if (list == images_) return imagesWidth_;
  if (list == stateImages_) return stateImagesWidth_;
  if (list == CheckImages()) return 16;
  return 0;
}

TSize TBaseArborTree::GetImageSize() {
  if (images_ == nullptr) return TSize{};
  return images_->SizeForWidth(imagesWidth_);
}

TSize TBaseArborTree::CheckImageSize() {
  // An image list, when there is one, decides the size. Otherwise just ckSystem has a size: the
  // style's indicator when themed, or 16 pixels scaled by the resolution, which gives 20 at 120
  // dpi.
  if (ArborImageList* list = CheckImages(); list != nullptr) return list->SizeForWidth(16);
  if (checkImageKind_ != TCheckImageKind::ckSystem) return TSize{};
  if (InState(TArborTreeState::tsUseThemes)) {
    const int w = style()->pixelMetric(QStyle::PM_IndicatorWidth);
    const int h = style()->pixelMetric(QStyle::PM_IndicatorHeight);
    return TSize{w, h};
  }
  const int s = MulDiv(16, PixelsPerInch(), 96);
  return TSize{s, s};
}

void TBaseArborTree::GetImageIndex(TArborPaintContext& context, TArborImageKind kind,
                                   ArborImageList* defaultList, TArborPaintImageInfo& entry) {
  // Both results are reset first, so an index that DoGetImageIndex leaves alone means no image.
  // The default list is filled in even then, so painters have to test Index and not just Images.
  entry.Index = -1;
  entry.Ghosted = false;
  ArborImageList* list =
      DoGetImageIndex(context.Node, kind, context.Column, entry.Ghosted, entry.Index);
  entry.Images = list != nullptr ? list : defaultList;
}

bool TBaseArborTree::HasImage(PArborNode node, TArborImageKind kind, TColumnIndex column) {
  // The node is initialized before the query, so this test can run node initialization as a side
  // effect.
  EnsureInitialized(node);
  int index = -1;
  bool ghosted = false;
  DoGetImageIndex(node, kind, column, ghosted, index);
  return index > -1;
}

void TBaseArborTree::PlaceImageSized(int width, int height, TBiDiMode bidiMode, int vAlign,
                                     TRect& contentRect, TArborPaintImageInfo& entry) {
  // Each placed image uses up its width plus a gap of 2 pixels from the leading edge, so the order
  // of calls is the order of images in the cell. With Left 10 and width 16 the image sits at 10
  // and the content goes on at 28.
  if (bidiMode != TBiDiMode::bdLeftToRight) {
    entry.XPos = contentRect.Right - width;
    contentRect.Right -= width + 2;
  } else {
    entry.XPos = contentRect.Left;
    contentRect.Left += width + 2;
  }
  // vAlign marks the centre of the image. An image taller than the space above that centre starts
  // above the content rectangle.
  entry.YPos = contentRect.Top + vAlign - height / 2;
}

void TBaseArborTree::PlaceImage(ArborImageList* list, TBiDiMode bidiMode,
                                TArborPaintImageInfo& entry, TRect& contentRect, int vAlign) {
  // A null list has zero size, but PlaceImageSized still takes the 2 pixel gap for it.
  const TSize size = list != nullptr ? list->SizeForWidth(GetImagesWidthFor(list)) : TSize{};
  PlaceImageSized(size.cx, size.cy, bidiMode, vAlign, contentRect, entry);
}

// ---- Lines, buttons, check boxes, images ---------------------------------------------------

void TBaseArborTree::DrawHorzLine(TArborPaintContext& context, int x1, int x2, int y) {
  // The line takes its colour from the canvas font, so callers set the font colour first. The pen
  // is copied whole and put back, so drawing a line leaves the caller's pen as it was.
  TArborCanvas& c = *context.Canvas;
  const TArborPen saved = c.Pen();
  c.Pen().Width = 1;
  c.Pen().Style = TPenStyle::psDot;
  c.Pen().Color = c.Font().Color();
  c.BrushOrigin = context.BrushOrigin;
  c.Line(x1, y, x2, y);
  c.Pen() = saved;
}

void TBaseArborTree::DrawVertLine(TArborPaintContext& context, int y1, int y2, int x) {
  // The vertical twin of DrawHorzLine, with the same rule: the font colour is the line colour, and
  // the pen is restored at the end.
  TArborCanvas& c = *context.Canvas;
  const TArborPen saved = c.Pen();
  c.Pen().Width = 1;
  c.Pen().Style = TPenStyle::psDot;
  c.Pen().Color = c.Font().Color();
  c.BrushOrigin = context.BrushOrigin;
  c.Line(x, y1, x, y2);
  c.Pen() = saved;
}

void TBaseArborTree::DrawLineImage(TArborPaintContext& context, int x, int top, int height,
                                   int anchor, TArborLineType type, bool reverse) {
  using enum TArborLineType;
  // x is the left edge of one indent column and c its middle. A half pixel goes to the even
  // neighbour in the default rounding mode: an indent of 17 gives 8, one of 19 gives 10. The stub
  // runs from c to the side where the node's content lies, so it ends at x in right-to-left mode.
  const int half = static_cast<int>(std::nearbyint(indent_ * 0.5));
  const int endX = reverse ? x : x + static_cast<int>(indent_);
  const int c = x + half;
  switch (type) {
    case ltNone:
      break;
    case ltBottomRight:
      // anchor is the height of the horizontal stub within the row. The vertical part covers the
      // piece below it here, the whole row for ltTopDown and ltTopDownRight, and the piece above
      // it for ltTopRight.
      DrawVertLine(context, top + anchor, top + height, c);
      DrawHorzLine(context, c, endX, top + anchor);
      break;
    case ltTopDown:
      DrawVertLine(context, top, top + height, c);
      break;
    case ltTopDownRight:
      DrawVertLine(context, top, top + height, c);
      DrawHorzLine(context, c, endX, top + anchor);
      break;
    case ltRight:
      DrawHorzLine(context, c, endX, top + anchor);
      break;
    case ltTopRight:
      DrawVertLine(context, top, top + anchor, c);
      DrawHorzLine(context, c, endX, top + anchor);
      break;
    case ltLeft:
    case ltLeftBottom: {
      // Band lines run along the leading edge of the column instead of its middle, so in
      // right-to-left mode the line moves to the right edge.
      const int lx = reverse ? x + static_cast<int>(indent_) : x;
      DrawVertLine(context, top, top + height, lx);
      if (type == ltLeftBottom) {
        DrawHorzLine(context, x, x + static_cast<int>(indent_), top + height);
      }
      break;
    }
  }
}

void TBaseArborTree::PaintTreeLines(TArborPaintContext& context, int vAlign, int levels,
                                    const TLineImage& lines) {
  using enum TArborLineType;
  const bool rtl = context.BidiMode != TBiDiMode::bdLeftToRight;
  // x stays the left edge of a column in both directions. In right-to-left mode the first column
  // starts one indent inside the right edge of the cell and each step goes left.
  const int step = rtl ? -static_cast<int>(indent_) : static_cast<int>(indent_);
  const int startX =
      rtl ? context.CellRect.Right - static_cast<int>(indent_) : context.CellRect.Left;
  const int height = static_cast<int>(context.Node->NodeHeight);
  const bool showRoot = options_->PaintOptions().contains(TArborPaintOption::toShowRoot);
  TArborCanvas& canvas = *context.Canvas;
  if (lineMode_ == TArborLineMode::lmNormal) {
    canvas.Font().SetColor(colors_->Get(TArborColors::TreeLineColor));
    int x = startX;
    for (int i = 0; i < levels && i < static_cast<int>(lines.size()); ++i) {
      // Without toShowRoot the slots start one level deeper, so 1 is added: slot 0 is then
      // reported as level 1, and level 0 stays reserved for the root column.
      DoBeforeDrawLineImage(context.Node, i + (showRoot ? 0 : 1), x);
      DrawLineImage(context, x, context.CellRect.Top, height, vAlign - 1,
                    lines[static_cast<size_t>(i)], rtl);
      x += step;
    }
    return;
  }
  // Bands are part of the grid, so they are left out when grid lines are not being painted.
  if (!context.PaintOptions.contains(TArborTreePaintOption::tpoGridLines)) return;
  TLineImage bands(lines.size(), ltNone);
  // An expanded node with children to show continues its bands into the rows below, so each of its
  // slots gets just the side line and no closing line at the bottom.
  const bool open = context.Node->States.contains(TArborNodeState::vsExpanded) &&
                    !context.Node->States.contains(TArborNodeState::vsAllChildrenHidden);
  // Goes from the innermost slot outwards, because an empty or passing slot looks at the band
  // already chosen to its right.
  for (int i = levels - 1; i >= 0; --i) {
    const size_t k = static_cast<size_t>(i);
    if (k >= lines.size()) continue;
    if (open) {
      bands[k] = ltLeft;
      continue;
    }
    switch (lines[k]) {
      case ltBottomRight:
      case ltTopDownRight:
      case ltRight:
      case ltTopRight:
        bands[k] = ltLeftBottom;
        break;
      case ltNone:
      case ltTopDown:
        if (k + 1 < lines.size()) {
          // A closing bottom line spreads outwards as long as the branch to the right ends here.
          // For ltNone, ltTopRight slot 1 becomes ltLeftBottom and slot 0 copies it; for
          // ltTopDown, ltTopDownRight slot 0 becomes ltLeft, since more siblings follow.
          bands[k] = (lines[k + 1] == ltNone || lines[k + 1] == ltTopRight) ? bands[k + 1] : ltLeft;
        }
        break;
      default:
        break;
    }
  }
  canvas.Font().SetColor(colors_->Get(TArborColors::GridLineColor));
  int x = startX;
  for (int i = 0; i < levels && i < static_cast<int>(bands.size()); ++i) {
    DoBeforeDrawLineImage(context.Node, i + (showRoot ? 0 : 1), x);
    // The height is one less than in normal mode because ltLeftBottom draws its bottom line at top
    // + height, which must fall on the last pixel row of this node.
    DrawLineImage(context, x, context.CellRect.Top, height - 1, vAlign - 1,
                  bands[static_cast<size_t>(i)], rtl);
    x += step;
  }
}

void TBaseArborTree::PaintNodeButton(TArborCanvas& canvas, PArborNode node, TColumnIndex column,
                                     const TRect& cellRect, int buttonX, int buttonY,
                                     TBiDiMode bidiMode) {
  (void)column;
  // Hot tracking has to be on and the mouse has to be over the button itself; a node that is
  // merely hot keeps the normal button.
  const bool hot = options_->PaintOptions().contains(TArborPaintOption::toHotTrack) &&
                   node == hotNode_ && hotButton_;
  const TSize s = GetButtonSize();
  // buttonX counts from the leading edge. In right-to-left mode the button's width is taken off
  // too: right edge 200, buttonX 5 and size 13 give x = 182.
  const int x = bidiMode != TBiDiMode::bdLeftToRight ? cellRect.Right - buttonX - s.cx
                                                     : cellRect.Left + buttonX;
  const int y = cellRect.Top + buttonY;
  renderer_->DrawButton(canvas, TRect{x, y, x + s.cx, y + s.cy},
                        node->States.contains(TArborNodeState::vsExpanded), hot);
}

void TBaseArborTree::PaintCheckImage(TArborCanvas& canvas, const TArborPaintImageInfo& entry,
                                     bool selected) {
  (void)selected;
  if (entry.Index < 0) return;
  // The style draws system boxes, so the glyph number from GetCheckImage is decoded back into a
  // kind, a check state and a phase. Glyph 14 has phase 13 % 4 = 1, hot, and group 5 / 4 = 1,
  // checked.
  if (checkImageKind_ == TCheckImageKind::ckSystem) {
    QPainter* p = canvas.Painter();
    if (p == nullptr) return;
    const TSize size = CheckImageSize();
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = QRect(entry.XPos, entry.YPos, size.cx, size.cy);
    const int index = entry.Index;
    const int phase = (index - 1) % 4;  // normal, hot, pressed, disabled
    // initFrom copies the state of the whole tree widget, including the mouse being over it. These
    // flags are cleared and set again from the glyph, or each box would look hot while the mouse
    // is anywhere in the tree.
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_Enabled);
    if (phase != 3 && isEnabled()) option.state |= QStyle::State_Enabled;
    if (phase == 1) option.state |= QStyle::State_MouseOver;
    if (phase == 2) option.state |= QStyle::State_Sunken;
    QStyle::PrimitiveElement element = QStyle::PE_IndicatorCheckBox;
    if (index <= 8) {
      element = QStyle::PE_IndicatorRadioButton;
      option.state |= index >= 5 ? QStyle::State_On : QStyle::State_Off;
    } else if (index <= 20) {
      // Glyphs 9 to 12 are unchecked, 13 to 16 checked and 17 to 20 mixed, with four phases in
      // each group.
      const int group = (index - 9) / 4;
      option.state |= group == 0   ? QStyle::State_Off
                      : group == 1 ? QStyle::State_On
                                   : QStyle::State_NoChange;
    } else {
      element = QStyle::PE_PanelButtonCommand;
      option.rect.adjust(-1, -1, 1, 1);
    }
    style()->drawPrimitive(element, &option, p, this);
    return;
  }
  if (ArborImageList* list = CheckImages(); list != nullptr) {
    list->Draw(canvas, entry.XPos, entry.YPos, entry.Index,
               entry.Ghosted ? TArborImageEffect::ieShadowed : TArborImageEffect::ieNormal, 16);
  }
}

void TBaseArborTree::PaintImage(TArborPaintContext& context, TArborImageInfoIndex which,
                                bool doOverlay) {
  // toGhostedIfUnfocused lets images be blended as if the tree had the focus, so blending then no
  // longer depends on it.
  const bool focused =
      hasFocus() || options_->PaintOptions().contains(TArborPaintOption::toGhostedIfUnfocused);
  TArborPaintImageInfo& overlay = context.Images[iiOverlay];
  // Done before the early return, so the context entry is refreshed even when there is no main
  // image. Without doOverlay the index is cleared, or the overlay found for an earlier image would
  // be painted again.
  if (doOverlay) {
    GetImageIndex(context, TArborImageKind::ikOverlay, images_, overlay);
  } else {
    overlay.Index = -1;
  }
  const TArborPaintImageInfo& e = context.Images[which];
  if (e.Images == nullptr || e.Index < 0) return;
  PArborNode node = context.Node;
  TArborImageEffect effect = TArborImageEffect::ieNormal;
  const TArborSelectionOptions so = options_->SelectionOptions();
  // Disabled wins over blending. Otherwise a ghosted image is shadowed, and so is one of a
  // selected node, unless the selection covers full rows or grid cells.
  if (node->States.contains(TArborNodeState::vsDisabled) || !isEnabled()) {
    effect = TArborImageEffect::ieDisabled;
  } else if (options_->PaintOptions().contains(TArborPaintOption::toUseBlendedImages) && focused &&
             (e.Ghosted ||
              (node->States.contains(TArborNodeState::vsSelected) &&
               !so.contains(TArborSelectionOption::toFullRowSelect) &&
               !options_->MiscOptions().contains(TArborMiscOption::toGridExtensions)))) {
    effect = TArborImageEffect::ieShadowed;
  }
  e.Images->Draw(*context.Canvas, e.XPos, e.YPos, e.Index, effect, GetImagesWidthFor(e.Images));
  // The overlay goes on top at the main image's position and keeps the normal effect, even over a
  // disabled or shadowed image.
  if (overlay.Index >= 0 && overlay.Images != nullptr) {
    overlay.Images->Draw(*context.Canvas, e.XPos, e.YPos, overlay.Index,
                         TArborImageEffect::ieNormal, GetImagesWidthFor(overlay.Images));
  }
}

TColumnIndex TBaseArborTree::AdjustPaintCellRect(TArborPaintContext& context) {
  // Answers with the next visible column and leaves the context's rectangles alone, so here a cell
  // keeps to its own column.
  return header_->Columns().NextVisibleColumn(context.Column);
}

void TBaseArborTree::DoPaintNode(TArborPaintContext&) {}

void TBaseArborTree::GetTextInfo(PArborNode, TColumnIndex, QFont& font, TRect& r,
                                 std::string& text) {
  // The base tree has no text of its own, so it reports the widget font, an empty rectangle and an
  // empty string.
  font = this->font();
  r = TRect{};
  text.clear();
}

TPoint TBaseArborTree::DoGetCellContentMargin(PArborNode node, TColumnIndex column,
                                              TArborContentMarginKind kind, TArborCanvas* canvas) {
  // The margin is whatever the paint handler takes off a copy of the cell rectangle, so without a
  // handler it is zero and no rectangle has to be computed.
  if (!OnBeforeCellPaint) return TPoint{};
  TArborCanvas& c = canvas != nullptr ? *canvas : canvas_;
  const TRect cellRect = GetDisplayRect(node, column, false);
  TRect content = cellRect;
  DoBeforeCellPaint(c, node, column, TArborCellPaintMode::cpmGetContentMargin, cellRect, content);
  // For a cell from 0 to 100 and content from 4 to 97, the x part is 4 for cmkTopLeft, 3 for
  // cmkBottomRight and 7 for cmkAllSides, which adds both sides up.
  switch (kind) {
    case TArborContentMarginKind::cmkAllSides:
      return TPoint{content.Left - cellRect.Left + cellRect.Right - content.Right,
                    content.Top - cellRect.Top + cellRect.Bottom - content.Bottom};
    case TArborContentMarginKind::cmkTopLeft:
      return TPoint{content.Left - cellRect.Left, content.Top - cellRect.Top};
    case TArborContentMarginKind::cmkBottomRight:
      return TPoint{cellRect.Right - content.Right, cellRect.Bottom - content.Bottom};
  }
  return TPoint{};
}

void TBaseArborTree::HookCanvasFont(TArborCanvas& canvas) {
  TArborFont& font = canvas.Font();
  // Hooked twice, the kept notification would be the hook itself.
  if (hookedFont_ == &font) return;
  // The earlier notification is kept so that CanvasFontChanged can pass the change on. There is
  // one place to keep it, so a canvas must be unhooked before another is hooked. The new handler
  // refers to both the tree and the font, so both must outlive the hook.
  keptFontChange_ = std::move(font.OnChange);
  font.OnChange = [this, &font] { CanvasFontChanged(font); };
  hookedFont_ = &font;
}

void TBaseArborTree::UnhookCanvasFont(TArborCanvas& canvas) {
  TArborFont& font = canvas.Font();
  // Unhooking a canvas that is not the hooked one does nothing, so the kept notification cannot
  // end up on the wrong font.
  if (hookedFont_ != &font) return;
  font.OnChange = std::move(keptFontChange_);
  // A moved-from function may still hold something, so it is cleared explicitly; CanvasFontChanged
  // tests it before calling.
  keptFontChange_ = nullptr;
  hookedFont_ = nullptr;
}

void TBaseArborTree::CanvasFontChanged(TArborFont& font) {
  (void)font;
  fontChanged_ = true;
  if (keptFontChange_) keptFontChange_();
}

// ---- Grid lines, backgrounds, selection --------------------------------------------------

void TBaseArborTree::PaintGridLines(TArborPaintContext& context, const TLineImage& lines,
                                    const TRect& window) {
  const TArborPaintOptions po = options_->PaintOptions();
  TArborCanvas& canvas = *context.Canvas;
  if (po.contains(TArborPaintOption::toShowHorzGridLines)) {
    canvas.Font().SetColor(colors_->Get(TArborColors::GridLineColor));
    const bool main = context.Column == header_->MainColumn() || context.Column < 0;
    int from = context.CellRect.Left;
    int to = context.CellRect.Right;
    // In band mode PaintTreeLines draws the bottom lines inside the indent, so the main column's
    // grid line starts after it. Two levels with an indent of 18 move the start by 36 pixels, or
    // the end in right-to-left mode.
    if (main && lineMode_ == TArborLineMode::lmBands) {
      const int n =
          po.contains(TArborPaintOption::toFixedIndent) ? 1 : static_cast<int>(lines.size());
      if (context.BidiMode == TBiDiMode::bdLeftToRight) {
        from += n * static_cast<int>(indent_);
        to -= 1;
      } else {
        to -= 1 + n * static_cast<int>(indent_);
      }
    }
    DrawHorzLine(context, from, to, context.CellRect.Bottom - 1);
    // The line's pixel row is taken out of both rectangles, so painting that stays inside them
    // does not cover it. The vertical line below uses the shortened height too.
    --context.CellRect.Bottom;
    --context.ContentRect.Bottom;
  }
  if (header_->UseColumns() && po.contains(TArborPaintOption::toShowVertGridLines)) {
    TArborTreeColumns& columns = header_->Columns();
    const bool lastAutoResize = header_->Options().contains(TArborHeaderOption::hoAutoResize) &&
                                context.Column == columns.LastVisibleColumn();
    const bool fixed =
        columns.IsValidColumn(context.Column) && columns.Items(context.Column)->Fixed();
    // No vertical line closes the last column when it resizes automatically, nor a column that
    // ends at the window edge unless it is fixed, nor an empty cell in right-to-left mode. The
    // rectangles then keep their full width.
    if (lastAutoResize) return;
    if (context.CellRect.Right == window.Right && !fixed) return;
    if (context.BidiMode != TBiDiMode::bdLeftToRight &&
        ColumnIsEmpty(context.Node, context.Column)) {
      return;
    }
    canvas.Font().SetColor(colors_->Get(TArborColors::GridLineColor));
    DrawVertLine(context, context.CellRect.Top, context.CellRect.Bottom,
                 context.CellRect.Right - 1);
    --context.CellRect.Right;
    --context.ContentRect.Right;
  }
}

void TBaseArborTree::BlendHighlight(TArborCanvas& canvas, TRect r, int originX, int width,
                                    TColor color) {
  QPainter* p = canvas.Painter();
  if (p == nullptr) return;
  auto* image = dynamic_cast<QImage*>(p->device());
  if (image == nullptr) {
    // Painted straight on the window (the empty area below the rows): the
    // same mix as an alpha fill.
    QColor c = ToQColor(color);
    c.setAlpha(selectionBlendFactor_);
    p->fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), c);
    return;
  }
  // Canvas coordinates become row image coordinates and are cut to its width, so that no pixel
  // outside it is touched. With originX 200 and width 50, a rectangle from 180 to 260 becomes -20
  // to 60 and then 0 to 50.
  r.Offset(-originX, 0);
  r.Left = std::max(r.Left, 0);
  r.Right = std::min(r.Right, width);
  if (r.IsEmpty()) return;
  // Logical row pixels to device pixels of the row image.
  const double ratio = image->devicePixelRatio();
  // Edges are rounded outwards so that partly covered pixels are blended too. At a ratio of 1.5,
  // the range 3 to 5 is 4.5 to 7.5 and becomes 4 to 8.
  const TRect device{
      static_cast<int>(std::floor(r.Left * ratio)), static_cast<int>(std::floor(r.Top * ratio)),
      static_cast<int>(std::ceil(r.Right * ratio)), static_cast<int>(std::ceil(r.Bottom * ratio))};
  // The raster engine writes straight into the row image, so its pixels can
  // be blended in place between painter calls.
  BlendDIBRect(nullptr, image, device, device.TopLeft(), 3, selectionBlendFactor_,
               static_cast<TColor>(ColorToRGB(color)));
}

void TBaseArborTree::PaintCellBackground(TArborPaintContext& context, int originX, int width) {
  TArborCanvas& canvas = *context.Canvas;
  const TArborPaintOptions po = options_->PaintOptions();
  const TArborSelectionOptions so = options_->SelectionOptions();
  const bool grid = options_->MiscOptions().contains(TArborMiscOption::toGridExtensions);
  // The layers go from back to front: column colour, the before-paint event, the selection and
  // last the focus rectangle. Moving the colour fill down would wipe out what the event has
  // painted.
  if (context.PaintOptions.contains(TArborTreePaintOption::tpoColumnColor) &&
      header_->Columns().IsValidColumn(context.Column)) {
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Brush().Color = header_->Columns().Items(context.Column)->Color();
    canvas.FillRect(context.CellRect);
  }
  DoBeforeCellPaint(canvas, context.Node, context.Column, TArborCellPaintMode::cpmPaint,
                    context.CellRect, context.ContentRect);
  // Read after the event, which is handed ContentRect and may have changed it, so the highlight
  // follows the new content area.
  TRect r = context.ContentRect;
  // Without grid extensions the highlight hugs the node's content on the side it is aligned to.
  // Centred in 10 to 110 with a width of 40, it runs from (10 + 110 - 40) / 2 = 40 to 80.
  if (!grid) {
    const int w = context.NodeWidth;
    switch (context.Alignment) {
      case TAlignment::taLeftJustify:
        r.Right = std::min(r.Right, r.Left + w);
        break;
      case TAlignment::taRightJustify:
        if (r.Width() > w) r.Left = r.Right - w;
        break;
      case TAlignment::taCenter:
        if (r.Width() > w) {
          r.Left = (r.Left + r.Right - w) / 2;
          r.Right = r.Left + w;
        }
        break;
    }
  }
  const bool focusedLook = hasFocus() || po.contains(TArborPaintOption::toPopupMode);
  if ((context.Column == focusedColumn_ || so.contains(TArborSelectionOption::toFullRowSelect)) &&
      context.PaintOptions.contains(TArborTreePaintOption::tpoSelection)) {
    bool paint = false;
    // Being the drop target comes before being selected. An unselected target gets no highlight
    // for a drop above or below it, as DoPaintDropMark shows that place with a marker.
    if (context.Node == dropTargetNode_) {
      if (lastDropMode_ == TDropMode::dmOnNode ||
          context.Node->States.contains(TArborNodeState::vsSelected)) {
        canvas.Brush().Color = colors_->Get(TArborColors::DropTargetColor);
        canvas.Pen().Color = colors_->Get(TArborColors::DropTargetBorderColor);
        paint = true;
      }
    } else if (context.Node->States.contains(TArborNodeState::vsSelected)) {
      canvas.Brush().Color = colors_->Get(focusedLook ? TArborColors::FocusedSelectionColor
                                                      : TArborColors::UnfocusedSelectionColor);
      canvas.Pen().Color = colors_->Get(focusedLook ? TArborColors::FocusedSelectionBorderColor
                                                    : TArborColors::UnfocusedSelectionBorderColor);
      paint = true;
    }
    if (paint) {
      if (grid || so.contains(TArborSelectionOption::toFullRowSelect)) r = context.CellRect;
      if (!r.IsEmpty()) {
        // Blending uses the brush colour alone; the border colour set above matters just for the
        // rounded rectangle.
        if (po.contains(TArborPaintOption::toUseBlendedSelection)) {
          BlendHighlight(canvas, r, originX, width, canvas.Brush().Color);
        } else {
          canvas.Brush().Style = TBrushStyle::bsSolid;
          canvas.Pen().Style = TPenStyle::psSolid;
          canvas.RoundRect(r, static_cast<int>(selectionCurveRadius_),
                           static_cast<int>(selectionCurveRadius_));
        }
      }
    }
  }
  if (context.PaintOptions.contains(TArborTreePaintOption::tpoFocusRect) && focusedLook &&
      context.Node == focusedNode_ && context.Column == focusedColumn_) {
    // r is still the rectangle of the highlight, so the focus frame follows it: the whole cell if
    // a full row was highlighted, otherwise the width of the content.
    canvas.DrawFocusRect(grid ? context.CellRect : r);
  }
}

void TBaseArborTree::PaintSelectionRectangle(TArborCanvas& canvas, int originX,
                                             const TRect& selRect, const TRect& targetRect) {
  if (drawSelectionMode_ == TArborDrawSelectionMode::smDottedRectangle &&
      !InState(TArborTreeState::tsUseThemes)) {
    canvas.DrawFocusRect(selRect);
    return;
  }
  TRect r = targetRect;
  // The target is moved into the coordinates of the selection rectangle. That one is put in order
  // first, since dragging up or to the left leaves its edges swapped.
  r.Offset(originX, 0);
  const TRect s = OrderRect(selRect);
  const TRect both = IntersectRect(r, s);
  if (both.IsEmpty()) return;
  BlendHighlight(canvas, both, originX, targetRect.Width(),
                 colors_->Get(TArborColors::SelectionRectangleBlendColor));
  canvas.Brush().Color = colors_->Get(TArborColors::SelectionRectangleBorderColor);
  // The whole selection rectangle is framed, not the part inside this target; framing that part
  // would draw a border along each row's edge.
  canvas.FrameRect(s);
}

void TBaseArborTree::DoPaintDropMark(TArborCanvas& canvas, PArborNode node, const TRect& r) {
  (void)node;
  // A drop onto the node itself has no marker; PaintCellBackground highlights the node instead.
  if (lastDropMode_ == TDropMode::dmAbove || lastDropMode_ == TDropMode::dmBelow) {
    renderer_->DrawInsertionMarker(canvas, r, colors_->Get(TArborColors::DropMarkColor),
                                   lastDropMode_ == TDropMode::dmAbove);
  }
}

void TBaseArborTree::DoPaintHeaderDropMark(TArborCanvas& canvas, const TRect& r,
                                           TArborDropMarkMode mode) {
  if (mode == TArborDropMarkMode::dmmNone) return;
  // The mark is a square of 24 pixels set 4 pixels in from either side: Right - 28 leaves 4 behind
  // it. It is centred vertically, so a header from 0 to 30 puts it at y = 3.
  const int x = mode == TArborDropMarkMode::dmmLeft ? r.Left + 4 : r.Right - 28;
  const int y = (r.Top + r.Bottom - 24) / 2;
  renderer_->DrawDropMark(canvas, TRect{x, y, x + 24, y + 24}, mode == TArborDropMarkMode::dmmLeft);
}

}  // namespace orvelle
