// What lies under a point of the tree: node, column and the part of the cell.

#include "widgets/tree/base_tree.h"

namespace orvelle {

// Fills hitInfo in stages: first the sides outside the tree, then the conversion to tree
// coordinates, then node and column, and last the part of the cell through one of the
// DetermineHitPosition methods. With relative false, x and y are taken as tree coordinates
// already, so neither header nor scrolling is applied.
void TBaseArborTree::GetHitTestInfoAt(int x, int y, bool relative, THitInfo& hitInfo) {
  hitInfo = THitInfo{};
  const int headerHeight = HeaderRect().Height();
  if (x < 0) {
    hitInfo.HitPositions.insert(THitPosition::hiToLeft);
  } else if (x > std::max(ClientWidth(), rangeX_)) {
    hitInfo.HitPositions.insert(THitPosition::hiToRight);
  }
  if (relative && y < headerHeight) {
    hitInfo.HitPositions.insert(THitPosition::hiAbove);
  } else if (y > std::max(viewport()->height(), rangeY_)) {
    hitInfo.HitPositions.insert(THitPosition::hiBelow);
  }
  TArborTreeColumns& columns = header_->Columns();
  if (relative) {
    // Fixed columns do not scroll.
    if (x >= columns.VisibleFixedWidth()) x += EffectiveOffsetX();
    // offsetY_ goes negative as the tree scrolls down, so subtracting it adds the scrolled
    // distance: with a 20 pixel header and offsetY_ at -100, y = 50 becomes 130.
    y -= headerHeight;
    y -= offsetY_;
  }
  hitInfo.HitPoint = TPoint{x, y};
  // A point outside keeps the node and column that THitInfo{} gave; only HitPoint and the side
  // flags are filled in.
  if (!hitInfo.HitPositions.empty()) return;

  int nodeTop = 0;
  hitInfo.HitNode = GetNodeAt(x, y, false, nodeTop);
  if (hitInfo.HitNode != nullptr) EnsureInitialized(hitInfo.HitNode);
  int columnLeft = 0;
  int columnRight = 0;
  TAlignment alignment = alignment_;
  bool rightToLeft = UseRightToLeftAlignment();
  if (header_->UseColumns()) {
    hitInfo.HitColumn =
        columns.ColumnAndBoundsFromPoint(TPoint{x, y}, columnLeft, columnRight, false);
    if (hitInfo.HitColumn >= 0 && hitInfo.HitNode != nullptr &&
        options_->AutoOptions().contains(TArborAutoOption::toAutoSpanColumns)) {
      // Empty neighbours lend their room to the text of the cell.
      for (TColumnIndex c = columns.PreviousVisibleColumn(hitInfo.HitColumn);
           c >= 0 && ColumnIsEmpty(hitInfo.HitNode, hitInfo.HitColumn);
           c = columns.PreviousVisibleColumn(c)) {
        // The loop tests the current hit column, not c, so an empty cell passes the hit leftwards
        // until a cell with content or the first visible column takes it. With columns 1 and 2
        // empty, a hit in 2 moves to 1 and then to 0.
        columnLeft -= columns.Items(c)->Width();
        hitInfo.HitColumn = c;
      }
      for (TColumnIndex c = columns.NextVisibleColumn(hitInfo.HitColumn);
           c >= 0 && ColumnIsEmpty(hitInfo.HitNode, c); c = columns.NextVisibleColumn(c)) {
        columnRight += columns.Items(c)->Width();
      }
    }
    if (hitInfo.HitColumn >= 0) {
      const TArborTreeColumn* c = columns.Items(hitInfo.HitColumn);
      alignment = c->Alignment();
      rightToLeft = c->UsesRightToLeftReading();
    }
    // From here on x counts from the left edge of the cell and columnRight is measured from there
    // too, which is what both DetermineHitPosition methods expect.
    x -= columnLeft;
    columnRight -= columnLeft;
  } else {
    hitInfo.HitColumn = kNoColumn;
    columnRight = std::max(ClientWidth(), rangeX_);
  }

  if (hitInfo.HitNode != nullptr && hitInfo.HitColumn != kInvalidColumn) {
    hitInfo.HitPositions.insert(THitPosition::hiOnItem);
    if (options_->MiscOptions().contains(TArborMiscOption::toNodeHeightResize)) {
      const int height = static_cast<int>(NodeHeight(hitInfo.HitNode));
      // For nodeTop 100 and height 20 the upper strip is y up to 101 and the lower one y from 117
      // on, the last three pixels of the node.
      if (y <= nodeTop + 1) hitInfo.HitPositions.insert(THitPosition::hiUpperSplitter);
      if (y >= nodeTop + height - 3) hitInfo.HitPositions.insert(THitPosition::hiLowerSplitter);
    }
    if (rightToLeft) {
      DetermineHitPositionRTL(hitInfo, x, columnRight, alignment);
    } else {
      DetermineHitPositionLTR(hitInfo, x, columnRight, alignment);
    }
  }
  if (hitInfo.HitNode == nullptr || hitInfo.HitColumn == kInvalidColumn) {
    hitInfo.HitPositions.insert(THitPosition::hiNowhere);
  }
}

// Walks the cell from left to right, moving pos past each part that is present, and returns at the
// first part that ends beyond x. hitInfo must hold a node, because it is dereferenced without a
// test.
void TBaseArborTree::DetermineHitPositionLTR(THitInfo& hitInfo, int x, int right,
                                             TAlignment alignment) {
  PArborNode node = hitInfo.HitNode;
  const TArborPaintOptions po = options_->PaintOptions();
  const bool mainColumn = !header_->UseColumns() || hitInfo.HitColumn == header_->MainColumn();
  int indentation = 0;
  if (mainColumn) {
    if (po.contains(TArborPaintOption::toFixedIndent)) {
      indentation = static_cast<int>(indent_);
    } else {
      const int levels = static_cast<int>(GetNodeLevel(node)) +
                         (po.contains(TArborPaintOption::toShowRoot) ? 1 : 0);
      indentation = levels * static_cast<int>(indent_);
    }
    if (x < margin_ + indentation) {
      if (po.contains(TArborPaintOption::toShowButtons) &&
          node->States.contains(TArborNodeState::vsHasChildren)) {
        // The whole last indent level counts as the button, not just its picture: with indentation
        // 54, indent_ 18 and margin_ 4, x from 36 to 57 hits it.
        if (x >= indentation - static_cast<int>(indent_)) {
          hitInfo.HitPositions.insert(THitPosition::hiOnItemButton);
        }
        if (x >= indentation - GetButtonSize().cx) {
          hitInfo.HitPositions.insert(THitPosition::hiOnItemButtonExact);
        }
      }
      if (!hitInfo.HitPositions.contains(THitPosition::hiOnItemButton)) {
        hitInfo.HitPositions.insert(THitPosition::hiOnItemIndent);
      }
      return;
    }
  }
  int pos = margin_ + indentation;
  const bool checkBox = node->CheckType != TCheckType::ctNone;
  if (mainColumn && checkBox &&
      options_->MiscOptions().contains(TArborMiscOption::toCheckSupport) &&
      (CheckImages() != nullptr || checkImageKind_ == TCheckImageKind::ckSystem)) {
    // The gap of 2 pixels belongs to the image before it. pos stays advanced when x lies further
    // right, so the tests below start where this part ends.
    pos += CheckImageSize().cx + 2;
    if (x < pos) {
      hitInfo.HitPositions.insert(THitPosition::hiOnItemCheckbox);
      return;
    }
  }
  if (stateImages_ != nullptr && HasImage(node, TArborImageKind::ikState, hitInfo.HitColumn)) {
    pos += stateImages_->SizeForWidth(stateImagesWidth_).cx + 2;
    if (x < pos) {
      hitInfo.HitPositions.insert(THitPosition::hiOnStateIcon);
      return;
    }
  }
  if (images_ != nullptr && HasImage(node, TArborImageKind::ikNormal, hitInfo.HitColumn)) {
    pos += GetImageSize().cx + 2;
    if (x < pos) {
      hitInfo.HitPositions.insert(THitPosition::hiOnNormalIcon);
      return;
    }
  }
  const int width = DoGetNodeWidth(node, hitInfo.HitColumn, nullptr);
  // Text wider than the remaining room fills it under every alignment, so there is no free space
  // to report beside it.
  if (right - pos < width) {
    hitInfo.HitPositions.insert(THitPosition::hiOnItemLabel);
    return;
  }
  switch (alignment) {
    case TAlignment::taLeftJustify:
      hitInfo.HitPositions.insert(x < pos + width ? THitPosition::hiOnItemLabel
                                                  : THitPosition::hiOnItemRight);
      break;
    case TAlignment::taRightJustify:
      hitInfo.HitPositions.insert(x < right - width ? THitPosition::hiOnItemLeft
                                                    : THitPosition::hiOnItemLabel);
      break;
    case TAlignment::taCenter: {
      // With right 200, pos 40 and width 60 the text starts at 90, so x from 90 to 149 is the
      // label.
      const int start = (right + pos - width) / 2;
      if (x < start) {
        hitInfo.HitPositions.insert(THitPosition::hiOnItemLeft);
      } else if (x < start + width) {
        hitInfo.HitPositions.insert(THitPosition::hiOnItemLabel);
      } else {
        hitInfo.HitPositions.insert(THitPosition::hiOnItemRight);
      }
      break;
    }
  }
}

void TBaseArborTree::DetermineHitPositionRTL(THitInfo& hitInfo, int x, int right,
                                             TAlignment alignment) {
  // The mirror image: measured from the right edge with left and right swapped.
  TAlignment mirrored = alignment;
  if (alignment == TAlignment::taLeftJustify) mirrored = TAlignment::taRightJustify;
  if (alignment == TAlignment::taRightJustify) mirrored = TAlignment::taLeftJustify;
  // The copy carries over positions found earlier, such as hiOnItem and the splitters, so
  // replacing the whole set at the end does not lose them.
  THitInfo mirror = hitInfo;
  // Pixels run from 0 to right - 1: in a cell 100 wide, x = 0 maps to 99.
  DetermineHitPositionLTR(mirror, right - 1 - x, right, mirrored);
  THitPositions positions = mirror.HitPositions;
  const bool left = positions.contains(THitPosition::hiOnItemLeft);
  const bool rightSide = positions.contains(THitPosition::hiOnItemRight);
  positions.erase(THitPosition::hiOnItemLeft);
  positions.erase(THitPosition::hiOnItemRight);
  if (left) positions.insert(THitPosition::hiOnItemRight);
  if (rightSide) positions.insert(THitPosition::hiOnItemLeft);
  hitInfo.HitPositions = positions;
}

bool TBaseArborTree::CanSplitterResizeNode(TPoint p, PArborNode node, TColumnIndex column) {
  bool allowed = options_->MiscOptions().contains(TArborMiscOption::toNodeHeightResize) &&
                 node != nullptr && node != root_ && column > kNoColumn &&
                 header_->Columns().IsValidColumn(column) &&
                 header_->Columns().Items(column)->Options().contains(TArborColumnOption::coFixed);
  // The hook is asked only when the built-in conditions hold, so it cannot grant a resize that
  // they refuse.
  if (allowed) DoCanSplitterResizeNode(p, node, column, allowed);
  return allowed;
}

}  // namespace orvelle
