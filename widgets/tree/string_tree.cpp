/*
 * Shows an application-supplied text in each cell of the tree, with an optional static text beside
 * it. Cell texts come from OnGetText, and the painting, measuring, searching, hint and selection
 * code all build on that query. DoPaintNode drives the painting and hooks the canvas font, so that
 * a font change made by a paint handler is noticed and the text is measured again. Widths of
 * main-column texts are cached inside the node records, with zero meaning not measured, so changes
 * to the font, the main column or a node must reset them. With toRestoreSelection the texts of
 * selected nodes are remembered, and AddChild selects a new node whose text matches one.
 */
#include "widgets/tree/string_tree.h"

namespace orvelle {

TCustomArborStringTree::TCustomArborStringTree(QWidget* owner) : TBaseArborTree(owner) {
  // Without an owner the cells show "Node" until the application answers.
  if (owner == nullptr) defaultText_ = "Node";
  // Reserves room in the node records for one cached width; TextWidthCache finds it again through
  // this offset.
  textWidthDataOffset_ = AllocateInternalDataArea(sizeof(uint32_t));
  // The line height and ellipsis width start at zero and are otherwise refreshed only on a font
  // change, so they need a first measurement here.
  MeasureFontMetrics();
}

TCustomArborStringTree::~TCustomArborStringTree() {
  // Nodes are freed here because virtual calls made while freeing them still reach this class's
  // overrides, and its fields still exist. Once the base destructor runs, neither holds.
  FreeAllNodesOnDestroy();
}

void TCustomArborStringTree::SetDefaultText(const std::string& value) {
  if (value == defaultText_) return;
  defaultText_ = value;
  if (!IsLoading()) Invalidate();
}

std::string TCustomArborStringTree::GetText(PArborNode node, TColumnIndex column) {
  EnsureInitialized(node);
  // The default goes in before the handler is asked, so a handler that leaves the text alone
  // yields the default. GetStaticText starts from an empty string instead.
  std::string text = defaultText_;
  DoGetText(node, column, TVSTTextType::ttNormal, text);
  return text;
}

std::string TCustomArborStringTree::GetStaticText(PArborNode node, TColumnIndex column) {
  EnsureInitialized(node);
  std::string text;
  DoGetText(node, column, TVSTTextType::ttStatic, text);
  return text;
}

void TCustomArborStringTree::DoGetText(PArborNode node, TColumnIndex column, TVSTTextType textType,
                                       std::string& text) {
  if (OnGetText) OnGetText(this, node, column, textType, text);
}

void TCustomArborStringTree::DoNewText(PArborNode node, TColumnIndex column,
                                       const std::string& text) {
  if (OnNewText) OnNewText(this, node, column, text);
  // A new text can change the node's width and so the scroll range. Inside an update block this is
  // skipped.
  if (UpdateCount() == 0) UpdateScrollBars(true);
}

void TCustomArborStringTree::DoPaintText(PArborNode node, TArborCanvas& canvas, TColumnIndex column,
                                         TVSTTextType textType) {
  if (OnPaintText) OnPaintText(this, canvas, node, column, textType);
}

void TCustomArborStringTree::PrepareTooltipFont(TArborCanvas& canvas, PArborNode node,
                                                TColumnIndex column) {
  DoPaintText(node, canvas, column, TVSTTextType::ttNormal);
}

// Returns 0 for a match and 1 otherwise. Without a handler the focused cell must begin with the
// typed text, case included: for "Node 7", "No" gives 0 and "no" gives 1. A cell shorter than the
// typed text does not match, while an empty search text matches any cell.
int TCustomArborStringTree::DoIncrementalSearch(PArborNode node, const std::string& text) {
  if (OnIncrementalSearch) return TBaseArborTree::DoIncrementalSearch(node, text);
  const std::string cell = GetText(node, FocusedColumn());
  return cell.compare(0, text.size(), text) == 0 ? 0 : 1;
}

// A cell counts as empty only if its normal text is empty and the base class agrees. The static
// text is not consulted, so AdjustPaintCellRect may span a column that has only static text.
bool TCustomArborStringTree::ColumnIsEmpty(PArborNode node, TColumnIndex column) {
  if (!GetText(node, column).empty()) return false;
  return TBaseArborTree::ColumnIsEmpty(node, column);
}

std::string TCustomArborStringTree::DoGetNodeHint(PArborNode node, TColumnIndex column,
                                                  TArborTooltipLineBreakStyle& lineBreakStyle) {
  std::string hint = TBaseArborTree::DoGetNodeHint(node, column, lineBreakStyle);
  if (OnGetHint) OnGetHint(this, node, column, lineBreakStyle, hint);
  return hint;
}

// Hints and tooltips share OnGetHint. Without a handler the base class's text is replaced by the
// full cell text, whereas DoGetNodeHint keeps the base result.
std::string TCustomArborStringTree::DoGetNodeTooltip(PArborNode node, TColumnIndex column,
                                                     TArborTooltipLineBreakStyle& lineBreakStyle) {
  std::string hint = TBaseArborTree::DoGetNodeTooltip(node, column, lineBreakStyle);
  if (OnGetHint) {
    OnGetHint(this, node, column, lineBreakStyle, hint);
  } else {
    hint = GetText(node, column);
  }
  return hint;
}

std::unique_ptr<TCustomArborTreeOptions> TCustomArborStringTree::GetOptionsClass() {
  return std::make_unique<TCustomStringTreeOptions>(this);
}

TArborStringTree::TArborStringTree(QWidget* owner) : TCustomArborStringTree(owner) {}

// The options object must be of this type, because TArborStringTree::TreeOptions() casts to it
// without a check.
std::unique_ptr<TCustomArborTreeOptions> TArborStringTree::GetOptionsClass() {
  return std::make_unique<TStringTreeOptions>(this);
}

// Passes a double-click on only when it hits a node's item outside the checkbox; other
// double-clicks end here.
void TArborStringTree::DoNodeDblClick(const THitInfo& hitInfo) {
  if (hitInfo.HitNode != nullptr && hitInfo.HitPositions.contains(THitPosition::hiOnItem) &&
      !hitInfo.HitPositions.contains(THitPosition::hiOnItemCheckbox)) {
    TCustomArborStringTree::DoNodeDblClick(hitInfo);
  }
}

}  // namespace orvelle

// ---- Painting, measuring and the width cache ------------------------------------------------

#include <QEvent>
#include <QString>

namespace orvelle {

bool TCustomArborStringTree::CaseInsensitiveLess::operator()(const std::string& a,
                                                             const std::string& b) const {
  // Texts that differ only in case compare as equal, so a set ordered this way keeps one entry for
  // "Alpha" and "ALPHA".
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
}

// Returns a pointer into the node's own record, valid only as long as the node lives. Null and the
// root have no cached width, so callers that may receive them must test the result.
uint32_t* TCustomArborStringTree::TextWidthCache(PArborNode node) {
  if (node == nullptr || node == RootNode()) return nullptr;
  return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(node) + textWidthDataOffset_);
}

void TCustomArborStringTree::ResetAllTextWidths() {
  for (PArborNode n = GetFirstNoInit(); n != nullptr; n = GetNextNoInit(n)) *TextWidthCache(n) = 0;
}

void TCustomArborStringTree::MeasureFontMetrics() {
  TArborCanvas measure;
  measure.Font().Assign(font(), FontColor());
  // "Tg" has both an ascender and a descender, so its height stands for a full text line.
  textHeight_ = measure.TextHeight("Tg");
  ellipsisWidth_ = measure.TextWidth(kEllipsis);
}

void TCustomArborStringTree::changeEvent(QEvent* event) {
  TBaseArborTree::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // Exceptions are reported here because Qt does not support throwing out of an event handler.
    // The metrics and the cached widths both belong to the old font, so they are renewed together.
    try {
      MeasureFontMetrics();
      ResetAllTextWidths();
    } catch (...) {
      ReportEventException("font change");
    }
  }
}

void TCustomArborStringTree::MainColumnChanged() {
  // The cache holds widths for the main column only, so after a change each value would describe
  // the wrong column.
  ResetAllTextWidths();
}

TRect TCustomArborStringTree::InvalidateNode(PArborNode node) {
  if (uint32_t* cache = TextWidthCache(node); cache != nullptr) {
    *cache = 0;
    // The node's height depends on its text too, so it is marked as not measured along with the
    // width.
    node->States.erase(TArborNodeState::vsHeightMeasured);
  }
  return TBaseArborTree::InvalidateNode(node);
}

void TCustomArborStringTree::ReinitNode(PArborNode node, bool recursive) {
  if (uint32_t* cache = TextWidthCache(node); cache != nullptr) *cache = 0;
  TBaseArborTree::ReinitNode(node, recursive);
}

// Sets the font and colour in layers, later ones winning: the tree's or the disabled colour, then
// hot tracking, then selection. PaintNormalText calls the paint handler afterwards, so the handler
// can still override the result.
void TCustomArborStringTree::ApplyTextColors(TArborPaintContext& context) {
  TArborCanvas& canvas = *context.Canvas;
  canvas.Font().Assign(font(),
                       isEnabled() ? FontColor() : Colors().Get(TArborColors::DisabledColor));
  const TArborPaintOptions po = TreeOptions().PaintOptions();
  if (po.contains(TArborPaintOption::toHotTrack) && context.Node == HotNode()) {
    canvas.Font().SetStyle(canvas.Font().Style() + TFontStyle::fsUnderline);
    canvas.Font().SetColor(Colors().Get(TArborColors::HotColor));
  }
  // Selection colours apply only to the focused column unless the full row is selected; other
  // cells keep the colour chosen above.
  if (context.PaintOptions.contains(TArborTreePaintOption::tpoSelection) &&
      (context.Column == FocusedColumn() ||
       TreeOptions().SelectionOptions().contains(TArborSelectionOption::toFullRowSelect))) {
    // The drop target is decided separately: it takes the selection colour when the drop goes onto
    // the node itself or the node is selected, whether or not the tree has focus.
    if (context.Node == DropTargetNode()) {
      if (lastDropMode_ == TDropMode::dmOnNode || Selected(context.Node)) {
        canvas.Font().SetColor(Colors().Get(TArborColors::SelectionTextColor));
      }
    } else if (Selected(context.Node) &&
               (hasFocus() || po.contains(TArborPaintOption::toPopupMode))) {
      canvas.Font().SetColor(Colors().Get(TArborColors::SelectionTextColor));
    }
  }
  if (canvas.Font().Color() == clDefault) canvas.Font().SetColor(FontColor());
}

// Takes the text by value because a single-line text may be shortened before it is drawn.
void TCustomArborStringTree::PaintNormalText(TArborPaintContext& context, uint32_t textOutFlags,
                                             std::string text) {
  TArborCanvas& canvas = *context.Canvas;
  ApplyTextColors(context);
  PArborNode node = context.Node;
  TRect r = context.ContentRect;
  r.Left += TextMargin();
  r.Right -= TextMargin();
  const bool rtl = context.BidiMode != TBiDiMode::bdLeftToRight;
  const bool disabled = node->States.contains(TArborNodeState::vsDisabled) || !isEnabled();
  uint32_t flags = 0;
  if (node->States.contains(TArborNodeState::vsMultiline)) {
    DoPaintText(node, canvas, context.Column, TVSTTextType::ttNormal);
    // Measured after the paint handler has run, so the height fits the font the handler chose.
    const int h = ComputeNodeHeight(canvas, node, context.Column, &text);
    // Set after the handler, so a disabled node looks disabled whatever colour the handler picked.
    if (disabled) canvas.Font().SetColor(Colors().Get(TArborColors::DisabledColor));
    flags = DT_NOPREFIX | DT_WORDBREAK | DT_END_ELLIPSIS | DT_EDITCONTROL;
    if (context.Alignment == TAlignment::taRightJustify) flags |= DT_RIGHT;
    if (context.Alignment == TAlignment::taCenter) flags |= DT_CENTER;
    if (rtl) flags |= DT_RTLREADING;
    // DT_VCENTER works for single lines only, so wrapped text is centred by shrinking the
    // rectangle. With 60 pixels available and 40 needed, 10 come off the top and 10 off the
    // bottom. Text taller than the cell keeps the full rectangle and starts at its top.
    if (r.Height() > h) {
      const int d = (r.Height() - h) / 2;
      r.Top += d;
      r.Bottom -= d;
    }
  } else {
    // Cleared just before the handler runs, so that afterwards it tells of this cell's handler
    // only.
    fontChanged_ = false;
    int ellipsis = ellipsisWidth_;
    DoPaintText(node, canvas, context.Column, TVSTTextType::ttNormal);
    // NodeWidth and ellipsisWidth_ were measured in another font than the handler's. The width is
    // taken again, and zero is passed on in place of the stored ellipsis width.
    if (fontChanged_) {
      context.NodeWidth = canvas.TextWidth(text) + 2 * TextMargin();
      ellipsis = 0;
    }
    if (disabled) canvas.Font().SetColor(Colors().Get(TArborColors::DisabledColor));
    flags = DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE;
    if (rtl) flags |= DT_RTLREADING;
    // NodeWidth includes both margins, and r has already lost them. With a margin of 4, a
    // NodeWidth of 120 means 112 pixels of text, which is shortened in a 100-pixel rectangle.
    // Without columns (a negative index) nothing is shortened. A shortened text fills the cell, so
    // centring is dropped for it.
    if (context.Column >= 0 && context.NodeWidth - 2 * TextMargin() > r.Width()) {
      text = DoShortenString(canvas, node, context.Column, text, r.Width(), ellipsis);
      if (context.Alignment == TAlignment::taRightJustify) flags |= DT_RIGHT;
    } else {
      if (context.Alignment == TAlignment::taRightJustify) flags |= DT_RIGHT;
      if (context.Alignment == TAlignment::taCenter) flags |= DT_CENTER;
    }
  }
  (void)textOutFlags;
  canvas.OpaqueText = false;
  DoTextDrawing(context, text, r, flags);
}

void TCustomArborStringTree::PaintStaticText(TArborPaintContext& context, uint32_t textOutFlags,
                                             const std::string& text) {
  (void)textOutFlags;
  TArborCanvas& canvas = *context.Canvas;
  // Starts again from the tree's font, so changes the handler made for the normal text do not
  // carry over.
  canvas.Font().Assign(font(), FontColor());
  if (TreeOptions().SelectionOptions().contains(TArborSelectionOption::toFullRowSelect)) {
    ApplyTextColors(context);
  }
  DoPaintText(context.Node, canvas, context.Column, TVSTTextType::ttStatic);
  if (context.Node->States.contains(TArborNodeState::vsDisabled) || !isEnabled()) {
    canvas.Font().SetColor(Colors().Get(TArborColors::DisabledColor));
  }
  TRect r = context.ContentRect;
  if (context.Alignment == TAlignment::taRightJustify) {
    // NodeWidth moves the static text past the normal one. It already counts the normal text's two
    // margins, so with a NodeWidth of 80 and a margin of 4, left-aligned static text starts 84
    // pixels into the content rectangle.
    r.Right -= TextMargin() + context.NodeWidth;
  } else {
    r.Left += TextMargin() + context.NodeWidth;
  }
  canvas.OpaqueText = false;
  canvas.DrawText(text, r, DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE);
}

void TCustomArborStringTree::DoPaintNode(TArborPaintContext& context) {
  TArborCanvas& canvas = *context.Canvas;
  // The hook has to come off on both the normal and the throwing path, because the canvas is used
  // again after this cell.
  HookCanvasFont(canvas);
  try {
    uint32_t flags = ETO_CLIPPED;
    if (context.BidiMode != TBiDiMode::bdLeftToRight) flags |= ETO_RTLREADING;
    const std::string text = GetText(context.Node, context.Column);
    // The normal text is painted first because PaintNormalText may correct context.NodeWidth,
    // which PaintStaticText uses for its position.
    if (!text.empty()) PaintNormalText(context, flags, text);
    if (Alignment() != TAlignment::taCenter &&
        !context.Node->States.contains(TArborNodeState::vsMultiline) &&
        TreeOptions().StringOptions().contains(TArborStringOption::toShowStaticText)) {
      std::string staticText;
      // GetText above has already initialised the node, so the text can be queried directly.
      DoGetText(context.Node, context.Column, TVSTTextType::ttStatic, staticText);
      if (!staticText.empty()) PaintStaticText(context, flags, staticText);
    }
  } catch (...) {
    UnhookCanvasFont(canvas);
    throw;
  }
  UnhookCanvasFont(canvas);
}

std::string TCustomArborStringTree::DoShortenString(TArborCanvas& canvas, PArborNode node,
                                                    TColumnIndex column, const std::string& s,
                                                    int width, int ellipsisWidth) {
  std::string result;
  bool done = false;
  if (OnShortenString) OnShortenString(this, canvas, node, column, s, width, result, done);
  // A handler's result counts only if it also sets done; otherwise it is overwritten here.
  if (!done) result = ShortenString(canvas, s, width, ellipsisWidth);
  return result;
}

void TCustomArborStringTree::DoTextDrawing(TArborPaintContext& context, const std::string& text,
                                           const TRect& cellRect, uint32_t drawFlags) {
  // Drawing stays on unless the handler clears this flag, so a handler that only observes needs to
  // do nothing.
  bool defaultDraw = true;
  if (OnDrawText) {
    OnDrawText(this, *context.Canvas, context.Node, context.Column, text, cellRect, defaultDraw);
  }
  if (defaultDraw) context.Canvas->DrawText(text, cellRect, drawFlags);
}

TSize TCustomArborStringTree::DoTextMeasuring(TArborCanvas& canvas, PArborNode node,
                                              TColumnIndex column, const std::string& text) {
  TSize size = canvas.TextExtent(text);
  if (node->States.contains(TArborNodeState::vsMultiline)) {
    uint32_t flags = DT_NOPREFIX | DT_WORDBREAK | DT_END_ELLIPSIS | DT_EDITCONTROL | DT_CALCRECT;
    if (Alignment() == TAlignment::taRightJustify) flags |= DT_RIGHT;
    if (Alignment() == TAlignment::taCenter) flags |= DT_CENTER;
    if (BiDiMode() != TBiDiMode::bdLeftToRight) flags |= DT_RTLREADING;
    // The text is laid out no wider than its unwrapped extent and with practically unlimited
    // height. Only the width is taken from this; the height stays that of TextExtent unless a
    // handler changes it.
    const TRect r = canvas.CalcTextRect(text, TRect{0, 0, size.cx, 2147483647}, flags);
    size.cx = r.Width();
  }
  if (OnMeasureTextWidth) OnMeasureTextWidth(this, canvas, node, column, text, size.cx);
  if (OnMeasureTextHeight) OnMeasureTextHeight(this, canvas, node, column, text, size.cy);
  return size;
}

int TCustomArborStringTree::CalculateTextWidth(TArborCanvas& canvas, PArborNode node,
                                               TColumnIndex column, const std::string& text) {
  // An empty text still counts both margins and leaves the canvas font untouched. With a margin of
  // 4, a 50-pixel text gives 58.
  int result = 2 * TextMargin();
  if (!text.empty()) {
    canvas.Font().Assign(font(), FontColor());
    DoPaintText(node, canvas, column, TVSTTextType::ttNormal);
    result += DoTextMeasuring(canvas, node, column, text).cx;
  }
  return result;
}

int TCustomArborStringTree::CalculateStaticTextWidth(TArborCanvas& canvas, PArborNode node,
                                                     TColumnIndex column, const std::string& text) {
  // These conditions mirror the ones in DoPaintNode, so width is reserved only where static text
  // is painted. Change them together.
  if (text.empty() || Alignment() == TAlignment::taCenter ||
      node->States.contains(TArborNodeState::vsMultiline) ||
      !TreeOptions().StringOptions().contains(TArborStringOption::toShowStaticText)) {
    return 0;
  }
  DoPaintText(node, canvas, column, TVSTTextType::ttStatic);
  // One margin only: it is the gap to the normal text, whose own margins CalculateTextWidth
  // counts.
  return DoTextMeasuring(canvas, node, column, text).cx + TextMargin();
}

int TCustomArborStringTree::DoGetNodeWidth(PArborNode node, TColumnIndex column,
                                           TArborCanvas* canvas) {
  // A multi-line text wraps inside its column, so the column's width is the node's width and
  // nothing is measured.
  if (node->States.contains(TArborNodeState::vsMultiline) &&
      Header().Columns().IsValidColumn(column)) {
    return Header().Columns().Items(column)->Width();
  }
  TArborCanvas& c = canvas != nullptr ? *canvas : Canvas();
  // A negative column means the tree has no columns, and its single text is cached like a main
  // column's. Other columns are measured on every call.
  const bool main = column == Header().MainColumn() || column < 0;
  if (main) {
    uint32_t* cache = TextWidthCache(node);
    if (cache == nullptr) return 0;
    if (*cache == 0) {
      *cache = static_cast<uint32_t>(CalculateTextWidth(c, node, column, GetText(node, column)));
    }
    return static_cast<int>(*cache);
  }
  return CalculateTextWidth(c, node, column, GetText(node, column));
}

int TCustomArborStringTree::DoGetNodeExtraWidth(PArborNode node, TColumnIndex column,
                                                TArborCanvas* canvas) {
  TArborCanvas& c = canvas != nullptr ? *canvas : Canvas();
  return CalculateStaticTextWidth(c, node, column, GetStaticText(node, column));
}

// The painting code passes the text it is about to draw; with a null pointer the cell is asked for
// its text. The canvas must already carry the font to measure with.
int TCustomArborStringTree::ComputeNodeHeight(TArborCanvas& canvas, PArborNode node,
                                              TColumnIndex column, const std::string* text) {
  const std::string s = text != nullptr ? *text : GetText(node, column);
  TRect r;
  if (column < 0 || !Header().Columns().IsValidColumn(column)) {
    r = TRect{0, 0, ClientWidth(), 0};
  } else {
    const TArborTreeColumn* c = Header().Columns().Items(column);
    r = TRect{TextMargin() + Margin(), 0, c->Width() - TextMargin(), 0};
    if (column == Header().MainColumn()) {
      const TArborPaintOptions po = TreeOptions().PaintOptions();
      // With a fixed indent each node counts as one level. Otherwise its depth counts, plus one
      // when toShowRoot is set: level 2 then gives 3.
      int levels = 1;
      if (!po.contains(TArborPaintOption::toFixedIndent)) {
        levels = static_cast<int>(GetNodeLevel(node)) +
                 (po.contains(TArborPaintOption::toShowRoot) ? 1 : 0);
      }
      r.Offset(levels * static_cast<int>(Indent()), 0);
    }
    TArborPaintContext context;
    context.Node = node;
    context.Column = column;
    context.CellRect = r;
    context.BidiMode = c->BiDiMode();
    // Extends the rectangle over empty neighbour columns just as painting does, so the text wraps
    // at the same width in both. Only the fields set above are read by this class's spanning code.
    AdjustPaintCellRect(context);
    r = context.CellRect;
  }
  uint32_t flags = DT_TOP | DT_NOPREFIX | DT_CALCRECT | DT_WORDBREAK;
  if (BiDiMode() != TBiDiMode::bdLeftToRight) flags |= DT_RTLREADING | DT_RIGHT;
  const TRect measured = canvas.CalcTextRect(s, r, flags);
  int height = measured.Height();
  // The horizontal grid line takes one pixel of the node's height.
  if (TreeOptions().PaintOptions().contains(TArborPaintOption::toShowHorzGridLines)) ++height;
  return height;
}

TColumnIndex TCustomArborStringTree::AdjustPaintCellRect(TArborPaintContext& context) {
  TArborTreeColumns& columns = Header().Columns();
  if (!TreeOptions().AutoOptions().contains(TArborAutoOption::toAutoSpanColumns) ||
      !Header().UseColumns() || context.BidiMode != TBiDiMode::bdLeftToRight) {
    return TBaseArborTree::AdjustPaintCellRect(context);
  }
  TColumnIndex next = columns.NextVisibleColumn(context.Column);
  // Widens the cell over following empty columns, stopping at the first one with text or not
  // left-to-right. If columns 1 and 2 are empty and 50 and 60 wide, column 0 gains 110 pixels and
  // 3 is returned as the next column. The emptiness test raises OnGetText for each column tried.
  while (next != kInvalidColumn && ColumnIsEmpty(context.Node, next) &&
         columns.Items(next)->BiDiMode() == TBiDiMode::bdLeftToRight) {
    context.CellRect.Right += columns.Items(next)->Width();
    next = columns.NextVisibleColumn(next);
  }
  return next;
}

void TCustomArborStringTree::GetTextInfo(PArborNode node, TColumnIndex column, QFont& font,
                                         TRect& r, std::string& text) {
  TArborCanvas& canvas = Canvas();
  canvas.Font().SetFont(font);
  // Cleared after the caller's font is set and before the hook goes on, so only a change by the
  // paint handler counts.
  fontChanged_ = false;
  HookCanvasFont(canvas);
  int height = textHeight_;
  try {
    DoPaintText(node, canvas, column, TVSTTextType::ttNormal);
    if (fontChanged_) {
      font = canvas.Font().Font();
      height = canvas.TextHeight("Tg");
    }
  } catch (...) {
    UnhookCanvasFont(canvas);
    throw;
  }
  UnhookCanvasFont(canvas);
  text = GetText(node, column);
  r = GetDisplayRect(node, column, true, !node->States.contains(TArborNodeState::vsMultiline));
  if (TreeOptions().PaintOptions().contains(TArborPaintOption::toShowHorzGridLines)) --r.Bottom;
  // Narrows the rectangle to one line in the middle: 20 pixels high with a 14-pixel line gives 3
  // to 17. If the line is taller than the cell, d is negative and the rectangle grows instead.
  const int d = (r.Bottom - r.Top - height) / 2;
  r.Top += d;
  r.Bottom -= d;
}

// ---- Selection restore --------------------------------------------------------------------

bool TCustomArborStringTree::AddToSelection(PArborNode node) {
  // The base class goes first, so that the checks below see whether the node really became
  // selected.
  const bool result = TBaseArborTree::AddToSelection(node);
  // Nothing is recorded while AddChild reselects a node. With "a" and "b" remembered, reselecting
  // "a" brings the count to 1, and the clear below would then drop "b" before its node is added.
  if (TreeOptions().SelectionOptions().contains(TArborSelectionOption::toRestoreSelection) &&
      OnGetText && Selected(node) && !InState(TArborTreeState::tsPreviouslySelectedLocked)) {
    if (selectedTexts_ == nullptr) {
      selectedTexts_ = std::make_unique<std::set<std::string, CaseInsensitiveLess>>();
    }
    // A count of one means this node starts a new selection, so texts of the previous one are
    // forgotten.
    if (SelectedCount() == 1) selectedTexts_->clear();
    std::string text;
    // Asks the handler directly, starting from an empty text. RemoveFromSelection and AddChild do
    // the same, so the texts stay comparable; going through GetText would bring in the default
    // text.
    OnGetText(this, node, 0, TVSTTextType::ttNormal, text);
    selectedTexts_->insert(text);
  }
  UpdateNextNodeToSelect(node);
  return result;
}

void TCustomArborStringTree::RemoveFromSelection(PArborNode node) {
  TBaseArborTree::RemoveFromSelection(node);
  if (TreeOptions().SelectionOptions().contains(TArborSelectionOption::toRestoreSelection) &&
      selectedTexts_ != nullptr && !Selected(node)) {
    if (SelectedCount() > 0) {
      std::string text;
      if (OnGetText) OnGetText(this, node, 0, TVSTTextType::ttNormal, text);
      selectedTexts_->erase(text);
    } else {
      // With nothing left selected the whole set goes, including texts whose nodes no longer
      // exist.
      selectedTexts_->clear();
    }
  }
}

PArborNode TCustomArborStringTree::AddChild(PArborNode parent, void* userData) {
  PArborNode node = TBaseArborTree::AddChild(parent, userData);
  if (node != nullptr &&
      TreeOptions().SelectionOptions().contains(TArborSelectionOption::toRestoreSelection) &&
      selectedTexts_ != nullptr && OnGetText) {
    std::string text;
    // The handler is raised for the new node before AddChild returns, so it must cope with data
    // the caller fills in only afterwards.
    OnGetText(this, node, 0, TVSTTextType::ttNormal, text);
    if (selectedTexts_->count(text) > 0) {
      // Keeps AddToSelection from changing the remembered texts during the reselection. The state
      // has to be left on the throwing path too, or later selections would go unrecorded.
      DoStateChange(TArborTreeState::tsPreviouslySelectedLocked);
      try {
        SetSelected(node, true);
      } catch (...) {
        LeaveState(TArborTreeState::tsPreviouslySelectedLocked);
        throw;
      }
      LeaveState(TArborTreeState::tsPreviouslySelectedLocked);
      ScrollIntoView(GetFirstSelected(), true, false);
    }
  }
  return node;
}

}  // namespace orvelle
