// The paint handler and the row-by-row painting of the tree.

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "widgets/tree/base_tree.h"
#include "widgets/tree/themes.h"

namespace orvelle {

using S = TArborNodeState;
using P = TArborPaintOption;
using TP = TArborTreePaintOption;

void TBaseArborTree::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  TArborCanvas canvas;
  canvas.SetPainter(&painter);
  try {
    const QRect r = event->rect();
    Paint(canvas, TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
  } catch (...) {
    ReportEventException("paint");
  }
}

void TBaseArborTree::Paint(TArborCanvas& canvas, const TRect& updateRect) {
  canvasScaleFactor_ = std::max(1.0, static_cast<double>(static_cast<float>(canvas.ScaleFactor())));
  renderer_->SetScale(canvasScaleFactor_);
  renderer_->Theme = IsDarkWindowColor() ? TThemeMode::tmDark : TThemeMode::tmLight;
  const TArborTreePaintOptions options = kDefaultPaintTreeOptions;
  const int rtlOffset = layoutDirection() == Qt::RightToLeft && header_->UseColumns()
                            ? GetRightToLeftOffset(true)
                            : 0;
  if (updateRect.IsEmpty()) return;
  const int fixed = header_->Columns().VisibleFixedWidth();
  const bool headerVisible = header_->Options().contains(TArborHeaderOption::hoVisible);
  const int headerHeight = headerVisible ? header_->Height() : 0;
  QPainter* painter = canvas.Painter();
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
      if (headerHeight > target.Y) {
        window.Top = 0;
        target.Y = headerHeight;
      } else {
        window.Top -= headerHeight;
      }
      window.Bottom -= headerHeight;
      paintHeader();
    }
    window.Offset(EffectiveOffsetX() - rtlOffset, -offsetY_);
    PaintTree(canvas, window, target, options);
    return;
  }
  TRect window = client;
  window.Right = fixed;
  const TPoint target{window.Left, window.Top + headerHeight};
  paintHeader();
  window.Offset(-rtlOffset, -offsetY_);
  PaintTree(canvas, window, target, options);
  if (fixed <= client.Width()) {
    window = client;
    window.Left = fixed;
    const TPoint target2{fixed, client.Top + headerHeight};
    window.Offset(EffectiveOffsetX() - rtlOffset, -offsetY_);
    PaintTree(canvas, window, target2, options);
  }
}

uint32_t TBaseArborTree::GetBandIndex(PArborNode node) {
  PArborNode top = node;
  while (top->Parent != root_) top = top->Parent;
  if (bandIndexDirty_ || bandIndex_.size() != root_->ChildCount) {
    bandIndex_.assign(root_->ChildCount, 0);
    uint32_t band = 0;
    for (PArborNode run = root_->FirstChild; run != nullptr; run = run->NextSibling) {
      EnsureInitialized(run);
      if (run->Index < bandIndex_.size()) bandIndex_[run->Index] = band;
      if (run->States.contains(S::vsVisible)) ++band;
    }
    bandIndexDirty_ = false;
  }
  return top->Index < bandIndex_.size() ? bandIndex_[top->Index] : 0;
}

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
    if (band % 2 == 0 && odd != clNone) color = odd;
    if (band % 2 == 1 && even != clNone) color = even;
  }
  if (action == TItemEraseAction::eaNone) {
    DoAfterItemErase(canvas, context.Node, r);
    return;
  }
  canvas.Brush().Style = TBrushStyle::bsSolid;
  canvas.Brush().Color = color;
  canvas.FillRect(r);
  if (action == TItemEraseAction::eaDefault && context.PaintOptions.contains(TP::tpoSelection) &&
      options_->SelectionOptions().contains(TArborSelectionOption::toFullRowSelect) &&
      context.Node->States.contains(S::vsSelected) &&
      !options_->PaintOptions().contains(P::toUseBlendedSelection)) {
    if (options_->PaintOptions().contains(P::toShowHorzGridLines)) {
      canvas.FillRect(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom});
      --r.Bottom;
    }
    const bool focused = hasFocus() || options_->PaintOptions().contains(P::toPopupMode);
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

void TBaseArborTree::PaintTree(TArborCanvas& target, const TRect& window, TPoint targetPoint,
                               TArborTreePaintOptions options) {
  if (InState(TArborTreeState::tsPainting)) return;
  QPainter* painter = target.Painter();
  if (painter == nullptr) return;
  DoStateChange(TArborTreeState::tsPainting);
  struct Leave {
    TBaseArborTree* tree;
    ~Leave() { tree->LeaveState(TArborTreeState::tsPainting); }
  } leave{this};

  DoBeforePaint(target);
  const double ratio = target.ScaleFactor();
  TArborPaintContext context;
  TArborCanvas rowCanvas;
  rowCanvas.Font().Assign(font(), fontColor_);
  TRect selRect = OrderRect(newSelRect_);
  const bool drawSelRect =
      (InState(TArborTreeState::tsDrawSelPending) || InState(TArborTreeState::tsDrawSelecting)) &&
      !selRect.IsEmpty() && CurrentShiftState().contains(TShiftStateFlag::ssLeft);
  TRect rowRect{0, 0, std::max(ClientWidth(), rangeX_), 0};
  const TArborPaintOptions po = options_->PaintOptions();
  const TArborSelectionOptions so = options_->SelectionOptions();
  const bool imagesOn = images_ != nullptr;
  const bool stateImagesOn = stateImages_ != nullptr;
  const bool checksOn =
      (CheckImages() != nullptr || checkImageKind_ == TCheckImageKind::ckSystem) &&
      options_->MiscOptions().contains(TArborMiscOption::toCheckSupport);
  TArborTreeColumns& columns = header_->Columns();
  const bool useColumns = header_->UseColumns();
  if (po.contains(P::toAlwaysHideSelection) || (!hasFocus() && po.contains(P::toHideSelection))) {
    options.erase(TP::tpoSelection);
  }
  if (po.contains(P::toHideFocusRect)) options.erase(TP::tpoFocusRect);

  int nodeTopSigned = 0;
  PArborNode node = GetNodeAt(0, window.Top, false, nodeTopSigned);
  int nodeTop = node != nullptr ? nodeTopSigned : window.Top;
  if (drawSelRect) selRect.Offset(0, -nodeTop);
  const int maxRight = targetPoint.X + window.Width();
  const int maxBottom = targetPoint.Y + window.Height();
  TRect targetRect{targetPoint.X, targetPoint.Y - (window.Top - nodeTop), maxRight,
                   targetPoint.Y - (window.Top - nodeTop)};
  target.Font().Assign(font(), fontColor_);
  TColumnIndex firstColumn = kInvalidColumn;
  const int buttonWidth = GetButtonSize().cx;
  const int half =
      static_cast<int>(std::nearbyint((static_cast<int>(indent_) - buttonWidth) * 0.5));
  int buttonX = half + 1;
  TLineImage lines;
  QImage rowImage;
  const bool focusedLook = hasFocus() || po.contains(P::toPopupMode);

  for (; node != nullptr && targetRect.Top < maxBottom;
       node = GetNextVisible(node, TChildrenAbove::caConsider)) {
    int selectLevel = DetermineLineImages(node, lines);
    if (!po.contains(P::toFixedIndent)) {
      buttonX = (static_cast<int>(lines.size()) - 1) * static_cast<int>(indent_) + half + 1;
    }
    EnsureInitialized(node);
    if (node->States.contains(S::vsSelected) && !po.contains(P::toChildrenAbove)) ++selectLevel;
    MeasureItemHeight(rowCanvas, node);
    const int height = node->NodeHeight;
    context.BrushOrigin = TPoint{window.Left & 1, nodeTop & 1};
    nodeTop += height;
    targetRect.Bottom += height;
    if (selectLevel <= 0 && options.contains(TP::tpoSelectedOnly)) {
      targetRect.Top += height;
      if (drawSelRect) selRect.Offset(0, -height);
      continue;
    }
    // Rows whose pixels are read back are composed in an image; others are
    // painted in place (Qt double-buffers the window anyway).
    const bool buffered =
        drawSelRect ||
        (node->States.contains(S::vsSelected) && po.contains(P::toUseBlendedSelection)) ||
        (node == dropTargetNode_ && po.contains(P::toUseBlendedSelection));
    QPainter rowPainter;
    if (buffered) {
      const QSize size(std::max(1, static_cast<int>(std::ceil(window.Width() * ratio))),
                       std::max(1, static_cast<int>(std::ceil(height * ratio))));
      if (rowImage.width() != size.width() || rowImage.height() < size.height()) {
        rowImage = QImage(size, QImage::Format_ARGB32_Premultiplied);
        rowImage.setDevicePixelRatio(ratio);
      }
      rowPainter.begin(&rowImage);
      rowPainter.translate(-window.Left, 0);
      rowCanvas.SetPainter(&rowPainter);
    } else {
      painter->save();
      painter->translate(targetRect.Left - window.Left, targetRect.Top);
      painter->setClipRect(QRect(window.Left, 0, window.Width(), height), Qt::IntersectClip);
      rowCanvas.SetPainter(painter);
    }
    rowCanvas.BrushOrigin = context.BrushOrigin;
    context.Canvas = &rowCanvas;
    context.Node = node;
    rowRect.Bottom = height;
    int vAlign = 0;
    int buttonY = 0;
    DetermineVerticalOffsets(imagesOn, stateImagesOn, node, vAlign, buttonY);
    try {
      if (!DoBeforeItemPaint(rowCanvas, node, rowRect)) {
        context.PaintOptions = options;
        PaintRowBackground(context, true,
                           TRect{window.Left, targetRect.Top, window.Right, targetRect.Bottom});
        context.CellRect = rowRect;
        context.Column = kNoColumn;
        if (useColumns) InitFirstPaintColumn(context);
        const bool selected = node->States.contains(S::vsSelected);
        while ((!useColumns || columns.IsValidColumn(columns.ColumnAtPosition(context.Position))) &&
               context.CellRect.Left < window.Right) {
          TColumnIndex nextColumn = kInvalidColumn;
          bool visible = true;
          TArborColumnOptions columnOptions;
          if (useColumns) {
            context.Column = columns.ColumnAtPosition(context.Position);
            if (firstColumn == kInvalidColumn) firstColumn = context.Column;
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
          context.PaintOptions = options;
          if (!useColumns ||
              (selected && so.contains(TArborSelectionOption::toFullRowSelect) &&
               options.contains(TP::tpoSelection)) ||
              columnOptions.contains(TArborColumnOption::coParentColor)) {
            context.PaintOptions.erase(TP::tpoColumnColor);
          }
          const bool isMain = !useColumns || context.Column == header_->MainColumn();
          if (context.BidiMode != TBiDiMode::bdLeftToRight) {
            if (context.Alignment == TAlignment::taLeftJustify) {
              context.Alignment = TAlignment::taRightJustify;
            } else if (context.Alignment == TAlignment::taRightJustify) {
              context.Alignment = TAlignment::taLeftJustify;
            }
          }
          if (visible && (!options.contains(TP::tpoMainColumnOnly) || isMain)) {
            nextColumn = AdjustPaintCellRect(context);
            if (context.CellRect.Right > window.Left) {
              const bool rtl = context.BidiMode != TBiDiMode::bdLeftToRight;
              context.NodeWidth = DoGetNodeWidth(node, context.Column, &rowCanvas);
              context.ContentRect = context.CellRect;
              if (rtl) {
                context.ContentRect.Right -= margin_;
              } else {
                context.ContentRect.Left += margin_;
              }
              TArborPaintImageInfo& check = context.Images[iiCheck];
              TArborPaintImageInfo& state = context.Images[iiState];
              TArborPaintImageInfo& normal = context.Images[iiNormal];
              check.Index = -1;
              state.Index = -1;
              normal.Index = -1;
              if (isMain && checksOn) {
                check.Index = GetCheckImage(node);
                if (check.Index >= 0) {
                  const TSize cs = CheckImageSize();
                  PlaceImageSized(cs.cx, cs.cy, context.BidiMode, vAlign, context.ContentRect,
                                  check);
                  check.Ghosted = false;
                  check.Images = CheckImages();
                }
              }
              if (stateImagesOn) {
                GetImageIndex(context, TArborImageKind::ikState, stateImages_, state);
                if (state.Index >= 0 && state.Images != nullptr) {
                  const TSize ss = state.Images->SizeForWidth(GetImagesWidthFor(state.Images));
                  PlaceImageSized(ss.cx, ss.cy, context.BidiMode, vAlign, context.ContentRect,
                                  state);
                } else {
                  state.Index = -1;
                }
              }
              if (imagesOn) {
                GetImageIndex(context,
                              selected ? TArborImageKind::ikSelected : TArborImageKind::ikNormal,
                              images_, normal);
                if (normal.Index >= 0 && normal.Images != nullptr) {
                  PlaceImage(normal.Images, context.BidiMode, normal, context.ContentRect, vAlign);
                } else {
                  normal.Index = -1;
                }
              }
              if (isMain) {
                ApplyIndent(context,
                            po.contains(P::toFixedIndent) ? 1 : static_cast<int>(lines.size()));
              }
              QPainter* cellPainter = rowCanvas.Painter();
              if (useColumns) {
                cellPainter->save();
                cellPainter->setClipRect(QRect(context.CellRect.Left, context.CellRect.Top,
                                               context.CellRect.Width(), context.CellRect.Height()),
                                         Qt::IntersectClip);
              }
              if (options.contains(TP::tpoGridLines)) PaintGridLines(context, lines, window);
              PaintCellBackground(context, window.Left, window.Width());
              if (isMain) {
                if (po.contains(P::toShowTreeLines)) {
                  PaintTreeLines(context, vAlign,
                                 po.contains(P::toFixedIndent) ? 1 : static_cast<int>(lines.size()),
                                 lines);
                }
                if (po.contains(P::toShowButtons) && node->States.contains(S::vsHasChildren) &&
                    !(node->States.contains(S::vsAllChildrenHidden) &&
                      options_->AutoOptions().contains(TArborAutoOption::toAutoHideButtons))) {
                  PaintNodeButton(rowCanvas, node, context.Column, context.CellRect, buttonX,
                                  buttonY, context.BidiMode);
                }
              }
              if (check.Index >= 0) PaintCheckImage(rowCanvas, check, selected);
              if (state.Index >= 0) PaintImage(context, iiState, false);
              if (normal.Index >= 0) PaintImage(context, iiNormal, true);
              DoPaintNode(context);
              DoAfterCellPaint(rowCanvas, node, context.Column, context.CellRect);
              if (useColumns) cellPainter->restore();
            }
          } else if (useColumns) {
            nextColumn = columns.NextVisibleColumn(context.Column);
          }
          if (!useColumns) break;
          if (context.CellRect.Left >= window.Right || nextColumn < 0) break;
          const TArborTreeColumn* next = columns.Items(nextColumn);
          context.Position = next->Position();
          next->GetBounds(context.CellRect.Left, context.CellRect.Right);
          context.CellRect.Top = 0;
          context.CellRect.Bottom = height;
          context.ContentRect.Bottom = height;
        }
        DoAfterItemPaint(rowCanvas, node, rowRect);
        if (node == dropTargetNode_ && po.contains(P::toShowDropmark) &&
            context.PaintOptions.contains(TP::tpoDropMark)) {
          DoPaintDropMark(rowCanvas, node, rowRect);
        }
      }
      if (drawSelRect) {
        PaintSelectionRectangle(rowCanvas, window.Left, selRect,
                                TRect{0, 0, window.Width(), height});
      }
    } catch (...) {
      if (buffered) {
        rowPainter.end();
      } else {
        painter->restore();
      }
      throw;
    }
    (void)focusedLook;
    if (buffered) {
      rowPainter.end();
      painter->drawImage(QRectF(targetRect.Left, targetRect.Top, window.Width(), height), rowImage,
                         QRectF(0, 0, window.Width() * ratio, height * ratio));
    } else {
      painter->restore();
    }
    targetRect.Top += height;
    if (drawSelRect) selRect.Offset(0, -height);
  }
  rowCanvas.SetPainter(nullptr);
  if (targetRect.Top < maxBottom) {
    PaintEmptyArea(target, rowCanvas, TPoint{targetRect.Left, targetRect.Top}, window, maxRight,
                   maxBottom, firstColumn, options, drawSelRect);
  }
  if (root_->ChildCount == 0 && !emptyListMessage_.empty()) {
    const TColor saved = target.Font().Color();
    target.Font().SetColor(clGrayText);
    target.DrawText(emptyListMessage_,
                    TRect{targetPoint.X, targetPoint.Y, targetPoint.X + window.Width(),
                          targetPoint.Y + window.Height()},
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    target.Font().SetColor(saved);
  }
  DoAfterPaint(target);
}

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
                               po.contains(P::toFullVertGridLines) &&
                               po.contains(P::toShowVertGridLines);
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
      sel.Offset(-window.Left, offsetY_ - origin.Y);
      PaintSelectionRectangle(areaCanvas, 0, sel, area);
    }
  } catch (...) {
    areaCanvas.SetPainter(nullptr);
    painter->restore();
    throw;
  }
  areaCanvas.SetPainter(nullptr);
  painter->restore();
}

}  // namespace orvelle
