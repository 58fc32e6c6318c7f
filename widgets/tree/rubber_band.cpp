// The rubber band: a rectangle dragged over the rows selects the nodes it
// touches (whole rows, or only their text).

#include <algorithm>

#include "widgets/tree/base_tree.h"

namespace orvelle {

namespace {

// Edges that only touch do not overlap, since each test is strict. A band without width still
// counts strictly inside a text: Left = Right = 5 against 0..10 gives 5 < 10 and 0 < 5.
bool Overlaps(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

}  // namespace

// Moves only the Right/Bottom corner of the band, from viewport to content coordinates; Left/Top,
// the anchor, stays as it was. Answers whether the corner moved.
bool TBaseArborTree::CalculateSelectionRect(int x, int y) {
  y -= HeaderRect().Height();
  // The band of the previous step must be kept before it is overwritten: HandleDrawSelection finds
  // the changed rows by comparing the two.
  if (InState(TArborTreeState::tsDrawSelecting)) lastSelRect_ = newSelRect_;
  x += EffectiveOffsetX();
  // offsetY_ is zero or negative, so subtracting it adds the scrolled distance: y = 50 under a
  // header of 20 with offsetY_ = -100 becomes 130.
  y -= offsetY_;
  // A pointer dragged out of the window keeps the band inside the content, or inside the client
  // area where that is larger.
  x = std::clamp(x, 0, std::max(ClientWidth(), rangeX_));
  y = std::clamp(y, 0, std::max(ClientHeight(), rangeY_));
  const bool changed = newSelRect_.Right != x || newSelRect_.Bottom != y;
  newSelRect_.Right = x;
  newSelRect_.Bottom = y;
  return changed;
}

bool TBaseArborTree::HandleDrawSelection() {
  if (root_->TotalCount <= 1 || !InState(TArborTreeState::tsDrawSelecting)) return false;
  // Dragging up or left leaves Right below Left or Bottom below Top. The comparison needs ordered
  // copies; the members keep their anchor.
  const TRect newRect = OrderRect(newSelRect_);
  const TRect oldRect = OrderRect(lastSelRect_);
  // The walk puts the nodes to select in this cache, so it has to start without those of an
  // earlier step.
  ClearTempCache();
  TColumnIndex main = kNoColumn;
  int left = 0;
  // Without columns a row reaches over the whole content width; a valid main column replaces both
  // limits, the alignment and the reading direction below.
  int right = std::max(ClientWidth(), rangeX_);
  TAlignment alignment = alignment_;
  bool rightToLeft = UseRightToLeftAlignment();
  if (header_->UseColumns()) {
    main = header_->MainColumn();
    if (header_->Columns().IsValidColumn(main)) {
      const TArborTreeColumn* c = header_->Columns().Items(main);
      c->GetBounds(left, right);
      alignment = c->Alignment();
      rightToLeft = c->UsesRightToLeftReading();
    }
  }
  // Each variant takes the edge where its rows begin first and the far limit last: left and right
  // here swap places for right-to-left reading.
  const bool changed =
      rightToLeft ? CollectSelectedNodesRTL(main, right, newRect, oldRect, alignment, left)
                  : CollectSelectedNodesLTR(main, left, newRect, oldRect, alignment, right);
  if (changed) {
    PackArray();
    // Nodes leaving the selection were handled during the walk, while those entering it were only
    // cached and are added here in one call.
    if (tempNodeCount_ > 0) {
      InternalAddToSelection(tempNodeCache_.data(), tempNodeCount_, false);
      ClearTempCache();
    }
    Change(nullptr);
  }
  return changed;
}

// Calls Visit(node, top, bottom, level) for the visible rows between the
// smaller top and the larger bottom of the two rectangles.
template <class F>
static void WalkBandRows(TBaseArborTree& tree, const TRect& a, const TRect& b, F&& visit) {
  // The range covers both rectangles, so rows the band has just left are visited too and can be
  // deselected.
  const int minY = std::min(a.Top, b.Top);
  const int maxY = std::max(a.Bottom, b.Bottom);
  int top = 0;
  PArborNode run = tree.GetNodeAt(0, std::max(0, minY), false, top);
  int level = static_cast<int>(tree.GetNodeLevel(run));
  // A row starting exactly at maxY is still visited; the strict comparisons of the visitors then
  // leave it out.
  while (run != nullptr && top <= maxY) {
    const int bottom = top + run->NodeHeight;
    visit(run, top, bottom, level);
    top = bottom;
    PArborNode next = tree.GetNextVisible(run, TChildrenAbove::caConsider);
    // The level is carried along by differences instead of being counted from the root again for
    // each row.
    level += tree.CountLevelDifference(run, next);
    run = next;
  }
}

// Tests each row against the old and the new band and touches only those whose state differs
// between them. Answers whether there was such a row.
bool TBaseArborTree::CollectSelectedNodesLTR(TColumnIndex mainColumn, int nodeLeft,
                                             const TRect& newRect, const TRect& oldRect,
                                             TAlignment alignment, int maxRight) {
  const TArborSelectionOptions so = options_->SelectionOptions();
  const TArborPaintOptions po = options_->PaintOptions();
  const bool simple = so.contains(TArborSelectionOption::toSimpleDrawSelection) ||
                      so.contains(TArborSelectionOption::toFullRowSelect);
  const bool checks = options_->MiscOptions().contains(TArborMiscOption::toCheckSupport) &&
                      (CheckImages() != nullptr || checkImageKind_ == TCheckImageKind::ckSystem);
  const bool useColumns = header_->UseColumns();
  const int totalWidth = header_->Columns().TotalVisibleWidth();
  const bool ctrl = drawSelShiftState_.contains(TShiftStateFlag::ssCtrl);
  const bool span =
      useColumns && options_->AutoOptions().contains(TArborAutoOption::toAutoSpanColumns);
  bool result = false;
  WalkBandRows(*this, newRect, oldRect, [&](PArborNode run, int top, int bottom, int runLevel) {
    const int level = runLevel + (po.contains(TArborPaintOption::toShowRoot) ? 1 : 0);
    const int left = nodeLeft + margin_ + level * static_cast<int>(indent_);
    bool inOld = false;
    bool inNew = false;
    if (simple) {
      // Only the row's height and its indented left edge count here, no text is measured. With
      // columns, a band lying wholly right of the last column touches nothing.
      auto inside = [&](const TRect& r) {
        return top < r.Bottom && bottom > r.Top && left < r.Right &&
               (!useColumns || r.Left < totalWidth);
      };
      inOld = inside(oldRect);
      inNew = inside(newRect);
    } else {
      // The text begins after check box, image and state image, each with a gap of 2: a left of 40
      // and one image 16 wide give 58.
      int textLeft = left;
      if (checks && run->CheckType != TCheckType::ctNone) textLeft += CheckImageSize().cx + 2;
      if (images_ != nullptr && HasImage(run, TArborImageKind::ikNormal, mainColumn)) {
        textLeft += GetImageSize().cx + 2;
      }
      if (stateImages_ != nullptr && HasImage(run, TArborImageKind::ikState, mainColumn)) {
        textLeft += stateImages_->SizeForWidth(stateImagesWidth_).cx + 2;
      }
      int textRight = maxRight;
      if (span) {
        // Empty columns after the main column lend their width to the text, up to the first column
        // with content or the last visible one.
        for (TColumnIndex c = header_->Columns().NextVisibleColumn(mainColumn);
             c >= 0 && ColumnIsEmpty(run, c); c = header_->Columns().NextVisibleColumn(c)) {
          textRight += header_->Columns().Items(c)->Width();
        }
      }
      // Measuring is skipped when left-aligned text starts at or right of both bands' left edges:
      // the right end of a text with any width cannot decide the overlap then.
      if (alignment != TAlignment::taLeftJustify || textLeft < oldRect.Left ||
          textLeft < newRect.Left) {
        const int width = DoGetNodeWidth(run, mainColumn, nullptr);
        if (width < textRight - textLeft) {
          switch (alignment) {
            case TAlignment::taLeftJustify:
              textRight = textLeft + width;
              break;
            case TAlignment::taCenter:
              // Half of the free space goes before the text: 40..140 with a width of 60 becomes
              // 60..120.
              textLeft += (textRight - textLeft - width) / 2;
              textRight = textLeft + width;
              break;
            case TAlignment::taRightJustify:
              textLeft = textRight - width;
              break;
          }
        }
      }
      const TRect text{textLeft, top, textRight, bottom};
      inOld = Overlaps(text, oldRect);
      inNew = Overlaps(text, newRect);
    }
    // Rows inside both bands or outside both keep their selection, so what was selected elsewhere
    // is not disturbed.
    if (inOld == inNew) return;
    // With Ctrl each crossing of the band's edge toggles the row, so a row that is entered and
    // left again returns to its first state.
    if (ctrl) {
      if (run->States.contains(TArborNodeState::vsSelected)) {
        InternalRemoveFromSelection(run);
      } else {
        InternalCacheNode(run);
      }
    } else if (inNew) {
      InternalCacheNode(run);
    } else {
      InternalRemoveFromSelection(run);
    }
    result = true;
  });
  return result;
}

// The mirrored walk: indentation, check box and images are taken off the right edge, and the text
// lies to the left of them.
bool TBaseArborTree::CollectSelectedNodesRTL(TColumnIndex mainColumn, int nodeRight,
                                             const TRect& newRect, const TRect& oldRect,
                                             TAlignment alignment, int minLeft) {
  const TArborSelectionOptions so = options_->SelectionOptions();
  const TArborPaintOptions po = options_->PaintOptions();
  const bool simple = so.contains(TArborSelectionOption::toSimpleDrawSelection);
  const bool checks = options_->MiscOptions().contains(TArborMiscOption::toCheckSupport) &&
                      (CheckImages() != nullptr || checkImageKind_ == TCheckImageKind::ckSystem);
  const bool ctrl = drawSelShiftState_.contains(TShiftStateFlag::ssCtrl);
  const bool span = header_->UseColumns() &&
                    options_->AutoOptions().contains(TArborAutoOption::toAutoSpanColumns);
  bool result = false;
  WalkBandRows(*this, newRect, oldRect, [&](PArborNode run, int top, int bottom, int runLevel) {
    bool inOld = false;
    bool inNew = false;
    if (simple) {
      // Simple selection looks at the vertical overlap alone here; the horizontal position of the
      // band plays no part.
      inOld = top < oldRect.Bottom && bottom > oldRect.Top;
      inNew = top < newRect.Bottom && bottom > newRect.Top;
    } else {
      const int level = runLevel + (po.contains(TArborPaintOption::toShowRoot) ? 1 : 0);
      int textRight = nodeRight - margin_ - level * static_cast<int>(indent_);
      if (checks && run->CheckType != TCheckType::ctNone) textRight -= CheckImageSize().cx + 2;
      if (images_ != nullptr && HasImage(run, TArborImageKind::ikNormal, mainColumn)) {
        textRight -= GetImageSize().cx + 2;
      }
      if (stateImages_ != nullptr && HasImage(run, TArborImageKind::ikState, mainColumn)) {
        textRight -= stateImages_->SizeForWidth(stateImagesWidth_).cx + 2;
      }
      int textLeft = minLeft;
      if (span) {
        // Spanning runs to the left and also stops at a left-to-right column, even when that
        // column is empty for the row.
        for (TColumnIndex c = header_->Columns().PreviousVisibleColumn(mainColumn);
             c >= 0 && ColumnIsEmpty(run, c) &&
             header_->Columns().Items(c)->BiDiMode() != TBiDiMode::bdLeftToRight;
             c = header_->Columns().PreviousVisibleColumn(c)) {
          textLeft -= header_->Columns().Items(c)->Width();
        }
      }
      const int width = DoGetNodeWidth(run, mainColumn, nullptr);
      if (width < textRight - textLeft) {
        // When the text is not narrower than the space, the full space stands for it; otherwise
        // the alignment decides which side shrinks.
        switch (alignment) {
          case TAlignment::taRightJustify:
            textLeft = textRight - width;
            break;
          case TAlignment::taCenter:
            textLeft += (textRight - textLeft - width) / 2;
            textRight = textLeft + width;
            break;
          case TAlignment::taLeftJustify:
            textRight = textLeft + width;
            break;
        }
      }
      const TRect text{textLeft, top, textRight, bottom};
      inOld = Overlaps(text, oldRect);
      inNew = Overlaps(text, newRect);
    }
    if (inOld == inNew) return;
    if (ctrl) {
      if (run->States.contains(TArborNodeState::vsSelected)) {
        InternalRemoveFromSelection(run);
      } else {
        InternalCacheNode(run);
      }
    } else if (inNew) {
      InternalCacheNode(run);
    } else {
      InternalRemoveFromSelection(run);
    }
    result = true;
  });
  return result;
}

}  // namespace orvelle
