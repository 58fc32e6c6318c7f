#include "html/layout/render_inline_context.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "html/base/block_pool.h"
#include "html/css/css_properties.h"
#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/layout/float_registry.h"
#include "html/layout/layout_values.h"

namespace orvelle {
namespace {

bool EntersBox(const TVellumElement* e) {
  return e != nullptr && e->Css().Display == TVellumCssDisplay::Inline && !e->IsFloated();
}

bool IsLeaf(const TVellumElement* e) {
  if (e == nullptr) return false;
  switch (e->Css().Display) {
    case TVellumCssDisplay::InlineText:
    case TVellumCssDisplay::InlineTable:
    case TVellumCssDisplay::InlineBlock:
    case TVellumCssDisplay::InlineFlex:
    case TVellumCssDisplay::InlineGrid:
      return true;
    default:
      return e->IsFloated();
  }
}

// A length that resolves against the containing block's width.
bool DependsOnBase(const TVellumCssLength& length) {
  if (length.IsPredefined()) return false;
  return length.Units() == TVellumCssUnits::cssUnitsPercentage ||
         (length.Units() == TVellumCssUnits::cssUnitsCalc && length.CalcPercentPart() != 0);
}

// An inline-block whose margin box and layout are the same in any line: a
// width of its own and no width-relative outlines or limits. Its content is
// laid out within that width, so the line's width never reaches it.
bool WidthOfItsOwn(const TVellumCssProperties& css) {
  if (css.Width.IsPredefined() || DependsOnBase(css.Width)) return false;
  if (DependsOnBase(css.MinWidth) || DependsOnBase(css.MaxWidth)) return false;
  const TVellumCssLength* sides[] = {&css.Margins.Left,   &css.Margins.Right,  &css.Margins.Top,
                                     &css.Margins.Bottom, &css.Paddings.Left,  &css.Paddings.Right,
                                     &css.Paddings.Top,   &css.Paddings.Bottom};
  for (const TVellumCssLength* side : sides) {
    if (DependsOnBase(*side)) return false;
  }
  return true;
}

}  // namespace

// The lines and line items of the inline contents being laid out on this
// thread, one content's after another's. A content laid out while another
// is (an inline-block on one of its lines) puts its own on top and takes
// them off when it is done, so the lists keep their room and no content
// allocates any for its lines. Whoever holds a line across a layout of
// other content must look it up again: the list may have moved.
struct TVellumLineScratch {
  std::vector<TVellumLineBox> Lines;
  TVellumLineItems Items;
};

namespace {

// Room the thread's line lists keep between layouts.
constexpr size_t kScratchKeptBytes = 256 * 1024;

TVellumLineScratch& ThreadLineScratch() {
  thread_local TVellumLineScratch scratch;
  return scratch;
}

// Gives the thread's lists back to where a layout found them, also when the
// layout is left by an exception.
class TScratchScope {
 public:
  TScratchScope(TVellumLineScratch& scratch, size_t lines, size_t items)
      : scratch_(scratch), lines_(lines), items_(items) {}
  TScratchScope(const TScratchScope&) = delete;
  TScratchScope& operator=(const TScratchScope&) = delete;
  ~TScratchScope() {
    auto& lines = scratch_.Lines;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(lines_), lines.end());
    auto& items = scratch_.Items;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(items_), items.end());
    // The outermost layout lets go of what one huge content made the lists
    // grow to.
    if (lines_ == 0 && lines.capacity() * sizeof(TVellumLineBox) > kScratchKeptBytes) {
      lines.shrink_to_fit();
    }
    if (items_ == 0 && items.capacity() * sizeof(TVellumLineBoxItem) > kScratchKeptBytes) {
      items.shrink_to_fit();
    }
  }

 private:
  TVellumLineScratch& scratch_;
  size_t lines_, items_;
};

}  // namespace

// Points Layout at State for the time of a layout, also when the layout is
// left by an exception.
class TVellumRenderInlineContext::TLayoutScope {
 public:
  TLayoutScope(TLayoutState*& layout, TLayoutState& state) : layout_(layout) { layout_ = &state; }
  TLayoutScope(const TLayoutScope&) = delete;
  TLayoutScope& operator=(const TLayoutScope&) = delete;
  ~TLayoutScope() { layout_ = nullptr; }

 private:
  TLayoutState*& layout_;
};

TVellumFlexMeasureCache& TVellumRenderInlineContext::Measures() {
  if (measures_ == nullptr) measures_ = std::make_unique<TVellumFlexMeasureCache>();
  return *measures_;
}

bool TVellumRenderInlineContext::HasLines() const {
  return layout_->Scratch->Lines.size() > layout_->FirstLine;
}

size_t TVellumRenderInlineContext::OpenLines() const {
  return layout_->Scratch->Lines.size() - layout_->FirstLine;
}

TVellumLineBox& TVellumRenderInlineContext::LastLine() {
  return layout_->Scratch->Lines.back();
}

void TVellumRenderInlineContext::DropLastLine() {
  layout_->Scratch->Lines.pop_back();
}

void TVellumRenderInlineContext::KeepLines() {
  const auto& lines = layout_->Scratch->Lines;
  line_count_ = static_cast<uint32_t>(OpenLines());
  const auto edge = [](const TVellumLineBox& line) {
    return TLineEdge{line.Top(), line.Height(), line.Baseline()};
  };
  if (line_count_ > 0) {
    first_line_edge_ = edge(lines[layout_->FirstLine]);
    last_line_edge_ = edge(lines.back());
  }
  if (kept_ != nullptr) {
    kept_->Lines.clear();
    kept_->Items.clear();
  }
  // Only ApplyVerticalAlign (middle and bottom) moves the items again.
  if (line_count_ == 0) return;
  const TVellumCssVerticalAlign va = Css().VerticalAlign;
  if (va != TVellumCssVerticalAlign::Middle && va != TVellumCssVerticalAlign::Bottom) return;
  if (kept_ == nullptr) kept_ = std::make_unique<TKeptLines>();
  kept_->Lines.assign(lines.begin() + static_cast<std::ptrdiff_t>(layout_->FirstLine), lines.end());
  kept_->Items.assign(
      layout_->Scratch->Items.begin() + static_cast<std::ptrdiff_t>(layout_->FirstItem),
      layout_->Scratch->Items.end());
  for (TVellumLineBox& line : kept_->Lines) line.Rebind(kept_->Items, layout_->FirstItem);
}

void* TVellumRenderInlineContext::operator new(std::size_t size) {
  return TVellumBlockPool<sizeof(TVellumRenderInlineContext), true>::Allocate(size);
}

void TVellumRenderInlineContext::operator delete(void* block, std::size_t size) noexcept {
  TVellumBlockPool<sizeof(TVellumRenderInlineContext), true>::Free(block, size);
}

std::unique_ptr<TVellumRenderItem> TVellumRenderInlineContext::Clone() const {
  return std::make_unique<TVellumRenderInlineContext>(Element());
}

float TVellumRenderInlineContext::LayoutContent(bool, const TVellumContainingBlockContext& cb,
                                                TVellumFloatRegistry* fmt, float, float) {
  const TVellumElement* element = Element();
  TVellumLineScratch& scratch = ThreadLineScratch();
  TLayoutState state;
  state.Scratch = &scratch;
  state.FirstLine = scratch.Lines.size();
  state.FirstItem = scratch.Items.size();
  const TScratchScope scope(scratch, state.FirstLine, state.FirstItem);
  content_width_ = 0;
  // Without children no line is made: what lines are made with is not read.
  if (ChildCount() != 0) {
    const TVellumCssProperties& css = Css();
    if (element != nullptr && element->Document() != nullptr) {
      const TVellumQuirksMode mode = element->Document()->QuirksMode();
      const bool cell = css.Display == TVellumCssDisplay::TableCell ||
                        (element->Parent() != nullptr &&
                         element->Parent()->Css().Display == TVellumCssDisplay::TableCell);
      state.QuirksCell = cell && (mode == TVellumQuirksMode::qmQuirks ||
                                  mode == TVellumQuirksMode::qmLimitedQuirks);
    }
    state.CollapseSpace = css.WhiteSpace == TVellumCssWhiteSpace::Normal ||
                          css.WhiteSpace == TVellumCssWhiteSpace::Nowrap ||
                          css.WhiteSpace == TVellumCssWhiteSpace::PreLine;
  }
  state.Cb = cb;
  state.Fmt = fmt;
  {
    const TLayoutScope in_layout(layout_, state);
    Walk(this);
    FinishLine(true);
    KeepLines();
  }
  if (line_count_ == 0) {
    Pos.Height = 0;
    return content_width_;
  }
  // A line has no margins of its own (TVellumLineBox::TopMargin and
  // BottomMargin are 0).
  if (CollapseTopMargin()) {
    const float old_top = Margins.Top;
    Margins.Top = std::max(Margins.Top, 0.0f);
    if (Margins.Top != old_top && fmt != nullptr) fmt->ShiftFloats(this, Margins.Top - old_top);
  }
  if (CollapseBottomMargin()) Margins.Bottom = std::max(Margins.Bottom, 0.0f);
  Pos.Height = last_line_edge_.Bottom();
  return content_width_;
}

void TVellumRenderInlineContext::Walk(TVellumRenderItem* item) {
  for (size_t i = 0; i < item->ChildCount(); ++i) {
    // Nothing to fetch ahead for the last two (a cell of a word or two).
    if (i + 2 < item->ChildCount()) PrefetchChildrenAhead(*item, i);
    TVellumRenderItem* c = item->Child(i);
    const TVellumElement* e = c->Element();
    if (EntersBox(e)) {
      c->ClearInlineBoxes();
      PlaceItem(TVellumLineBoxItem::Start(c));
      Walk(c);
      PlaceItem(TVellumLineBoxItem::End(c));
    } else if (IsLeaf(e)) {
      if (layout_->CollapseSpace) {
        if (e->IsWhiteSpace()) {
          if (layout_->AfterSpace) {
            c->Skip = true;
            continue;
          }
          layout_->AfterSpace = true;
        } else {
          layout_->AfterSpace = e->IsBreak();
        }
      }
      PlaceItem(TVellumLineBoxItem(c));
    }
  }
}

void TVellumRenderInlineContext::PlaceItem(TVellumLineBoxItem item) {
  TVellumRenderItem* r = item.RenderItem();
  const TVellumElement* e = r->Element();
  if (e == nullptr || e->Css().Display == TVellumCssDisplay::None) return;
  const float y = HasLines() ? LastLine().Top() : 0;
  if (e->IsFloated() && item.Kind() == TVellumLineBoxItemKind::liPlain) {
    content_width_ = std::max(content_width_, PlaceFloat(r, layout_->Cb, layout_->Fmt, y));
    return;
  }
  float left = 0, right = layout_->Cb.RenderWidth.Value;
  layout_->Fmt->GetLineBounds(left, right, layout_->Cb.RenderWidth.Value, y);
  if (item.Kind() == TVellumLineBoxItemKind::liPlain) {
    if (e->IsInlineBlock()) {
      // Measured at the line's width (its inline-blocks are then placed from
      // their measures, not laid out), and laid out once at the width used.
      const TVellumContainingBlockContext first = layout_->Cb.NewWidth(right, layout_->Cb.SizeMode);
      if (!IsAutoLength(e->Css().Width) && !TVellumMeasureScope::Active() &&
          TVellumUsedWidth::Current() == nullptr) {
        // A width of its own: it never shrinks, so it is laid out at the
        // line's width whatever it measures there, once, and that layout
        // gives the width it used.
        item.SetContentWidth(r->Layout(first, layout_->Fmt, left, y, false));
      } else {
        const TVellumFlexMeasure m = Measures().Measure(r, first, layout_->Fmt);
        const bool shrink = m.Used < m.OuterWidth && IsAutoLength(e->Css().Width);
        TVellumFlexMeasure placed;
        Measures().Place(r, shrink ? layout_->Cb.NewWidth(m.Used, layout_->Cb.SizeMode) : first,
                         layout_->Fmt, left, y, placed);
        item.SetContentWidth(m.Used);
      }
    } else if (e->Css().Display == TVellumCssDisplay::InlineText) {
      TVellumSize size;
      const_cast<TVellumElement*>(e)->GetContentSize(size, right);
      r->Pos.Width = ClampLength(size.Width);
      r->Pos.Height = ClampLength(size.Height);
      item.SetContentWidth(r->Pos.Width);
    }
  }
  if (HasLines() && item.Kind() == TVellumLineBoxItemKind::liPlain) {
    MoveEmptyLineToFit(item);
  }
  if (!HasLines() || !LastLine().CanHold(item, Css().WhiteSpace)) NewLine(item);
  LastLine().AddItem(item);
}

// A line opened for an item that it then dropped (a space after a wrap) or
// that holds only the start of an inline box takes any next item, however
// wide. NewLine would have looked for room below the floats for it: do the
// same here, or an inline-block after "text " sticks out beside a float.
void TVellumRenderInlineContext::MoveEmptyLineToFit(const TVellumLineBoxItem& item) {
  TVellumLineBox& line = LastLine();
  if (!line.IsEmpty() || line.OnlyBreaks()) return;
  const TVellumRenderItem* r = item.RenderItem();
  const TVellumElement* e = r->Element();
  const float needed = r->MarginBoxWidth();
  if (e == nullptr || !e->IsInlineLevel() || !(line.Right() - line.Left() < needed)) return;
  const float width = layout_->Cb.RenderWidth.Value;
  const float y = layout_->Fmt->FindSpace(width, needed, line.Top());
  if (!(y > line.Top())) return;
  TVellumLineItems items = line.TakeItems();
  DropLastLine();
  float left = 0, right = width;
  layout_->Fmt->GetLineBounds(left, right, width, y);
  OpenLine(y, left, right);
  for (const TVellumLineBoxItem& i : items) LastLine().AddItem(i);
}

void TVellumRenderInlineContext::FirstLineOffsets(float& marker, float& indent) const {
  const TVellumCssProperties& css = Css();
  marker = css.ListStyleType != TVellumCssListStyleType::None &&
                   css.ListStylePosition == TVellumCssListStylePosition::Inside
               ? css.FontSize()
               : 0;
  indent = 0;
  if (css.TextIndent.Val() != 0 || css.TextIndent.CalcPercentPart() != 0) {
    indent = ResolveLength(css.TextIndent, layout_->Cb.Width.Value);
  }
}

void TVellumRenderInlineContext::OpenLine(float y, float left, float right) {
  if (!HasLines()) {
    float marker, indent;
    FirstLineOffsets(marker, indent);
    left += marker + indent;
  }
  const TVellumCssProperties& css = Css();
  layout_->Scratch->Lines.emplace_back(layout_->Scratch->Items, y, left, right, css.LineHeight,
                                       css.ComputedLineHeight, css.FontMetrics, css.TextAlign,
                                       layout_->QuirksCell);
}

void TVellumRenderInlineContext::NewLine(const TVellumLineBoxItem& item) {
  TVellumLineItems carried = FinishLine(false);
  const TVellumRenderItem* r = item.RenderItem();
  const TVellumCssProperties& icss = CssOf(r);
  float y = HasLines() ? LastLine().Bottom() : 0;
  y = layout_->Fmt->ClearY(icss.Clear, icss.Float, y);
  const float width = layout_->Cb.RenderWidth.Value;
  float left = 0, right = width;
  layout_->Fmt->GetLineBounds(left, right, width, y);
  const TVellumElement* e = r->Element();
  const float needed = r->MarginBoxWidth();
  if (e != nullptr && (e->IsInlineLevel() || e->IsBlockFormattingContext()) &&
      right - left < needed) {
    y = layout_->Fmt->FindSpace(width, needed, y);
    layout_->Fmt->GetLineBounds(left, right, width, y);
  }
  OpenLine(y, left, right);
  for (const TVellumLineBoxItem& c : carried) LastLine().AddItem(c);
}

TVellumLineItems TVellumRenderInlineContext::FinishLine(bool is_last) {
  if (!HasLines()) return {};
  TVellumLineBox& last = LastLine();
  TVellumLineItems carried = last.Finish(is_last, layout_->Cb);
  if (is_last && last.IsEmpty() && !last.OnlyBreaks()) {
    DropLastLine();
  } else {
    content_width_ = std::max(content_width_, last.NaturalWidth());
  }
  return carried;
}

void TVellumRenderInlineContext::ReflowAfterFloat(TVellumElementFloat side,
                                                  const TVellumContainingBlockContext&,
                                                  TVellumFloatRegistry*) {
  // Only floats met on this content's own lines move them.
  if (layout_ == nullptr || !HasLines()) return;
  TVellumLineBox& last = LastLine();
  const float width = layout_->Cb.RenderWidth.Value;
  float left = 0, right = width;
  layout_->Fmt->GetLineBounds(left, right, width, last.Top());
  float line_left = left;
  if (OpenLines() == 1) {
    float marker, indent;
    FirstLineOffsets(marker, indent);
    line_left += marker + indent;
  }
  // A float that leaves the line's edges alone changes nothing on it.
  if (line_left == last.Left() && right == last.Right()) return;
  const TVellumRenderItem* first = last.FirstPlainRenderItem();
  const TVellumElementClear clear =
      first != nullptr ? CssOf(first).Clear : TVellumElementClear::ecNone;
  if (clear == TVellumElementClear::ecBoth ||
      (clear == TVellumElementClear::ecLeft && side == TVellumElementFloat::efLeft) ||
      (clear == TVellumElementClear::ecRight && side == TVellumElementFloat::efRight)) {
    TVellumLineItems moved = last.Reflow(line_left, right);
    for (const TVellumLineBoxItem& item : moved) PlaceItem(item);
    return;
  }
  // Mostly every item stays on the line, moved with its left edge: the line
  // takes the new bounds and moves its items when it is finished.
  if (last.KeepsItemsBetween(line_left, right, Css().WhiteSpace)) {
    last.Narrow(line_left, right);
    return;
  }
  // Otherwise the line is made afresh at its top with the new bounds and its
  // items placed from there, wrapping as usual (the items that wrap finish
  // it): the lines before it are finished and stay as they are.
  const float top = last.Top();
  TVellumLineItems items = last.TakeItems();
  DropLastLine();
  OpenLine(top, left, right);
  for (const TVellumLineBoxItem& item : items) PlaceItem(item);
}

void TVellumRenderInlineContext::ApplyVerticalAlign() {
  if (line_count_ == 0) return;
  const float bottom = last_line_edge_.Bottom();
  if (!(bottom < Pos.Height)) return;
  const TVellumCssVerticalAlign va = Css().VerticalAlign;
  float shift = 0;
  if (va == TVellumCssVerticalAlign::Middle) shift = (Pos.Height - bottom) * 0.5f;
  if (va == TVellumCssVerticalAlign::Bottom) shift = Pos.Height - bottom;
  if (shift == 0) return;
  if (kept_ != nullptr) {
    for (TVellumLineBox& line : kept_->Lines) line.YShift(shift);
  }
  first_line_edge_.Top += shift;
  last_line_edge_.Top += shift;
  // The fragments of the inline boxes, nested ones too.
  std::vector<TVellumRenderItem*> todo;
  for (const auto& c : Children()) todo.push_back(c.get());
  while (!todo.empty()) {
    TVellumRenderItem* c = todo.back();
    todo.pop_back();
    if (DisplayOf(c) != TVellumCssDisplay::Inline) continue;
    c->YShift(shift);
    for (const auto& g : c->Children()) todo.push_back(g.get());
  }
}

// --- Measurement from the line breaks ---------------------------------------
//
// The same decisions as Walk, PlaceItem, NewLine, TVellumLineBox::CanHold,
// AddItem and Finish make, reduced to what the returned width depends on, for
// content without floats, atomic inlines or line breaks (in a context of its
// own no float narrows a line either).

bool TVellumRenderInlineContext::CollectMeasureItems(TVellumRenderItem* item, bool collapse,
                                                     bool& after_space,
                                                     const TVellumContainingBlockContext& cb,
                                                     TVellumFloatRegistry* fmt) {
  for (size_t i = 0; i < item->ChildCount(); ++i) {
    TVellumRenderItem* c = item->Child(i);
    TVellumElement* e = c->Element();
    if (EntersBox(e)) {
      TMeasureItem start;
      start.Kind = TVellumLineBoxItemKind::liStart;
      start.Width = start.ContentWidth = c->Margins.Left + c->Padding.Left + c->Borders.Left;
      measure_items_.push_back(start);
      if (!CollectMeasureItems(c, collapse, after_space, cb, fmt)) return false;
      TMeasureItem end;
      end.Kind = TVellumLineBoxItemKind::liEnd;
      end.Width = end.ContentWidth = c->Margins.Right + c->Padding.Right + c->Borders.Right;
      measure_items_.push_back(end);
    } else if (IsLeaf(e)) {
      if (e->IsFloated() || e->IsBreak()) return false;
      if (e->Css().Display == TVellumCssDisplay::InlineBlock && WidthOfItsOwn(e->Css())) {
        if (fmt == nullptr) return false;  // no layout wanted: the caller lays the box out
        // As PlaceItem takes it: its layout's result adds to the line's
        // natural width, its margin box to the width used.
        if (collapse) after_space = false;
        const TVellumFlexMeasure m = Measures().Measure(c, cb, fmt);
        TMeasureItem box;
        box.Kind = TVellumLineBoxItemKind::liPlain;
        box.ContentWidth = m.Used;
        box.Width = m.OuterWidth;
        measure_items_.push_back(box);
        continue;
      }
      if (e->Css().Display != TVellumCssDisplay::InlineText) return false;
      const bool white_space = e->IsWhiteSpace();
      if (collapse) {
        if (white_space) {
          if (after_space) continue;
          after_space = true;
        } else {
          after_space = false;
        }
      }
      TVellumSize size;
      e->GetContentSize(size, 0);
      TMeasureItem text;
      text.Kind = TVellumLineBoxItemKind::liPlain;
      text.ContentWidth = ClampLength(size.Width);
      text.Width = c->LeftOutline() + text.ContentWidth + c->RightOutline();
      text.CollapsibleSpace = white_space;
      text.Space = e->IsSpace();
      measure_items_.push_back(text);
    }
  }
  return true;
}

float TVellumRenderInlineContext::MeasureContentWidth(const TVellumContainingBlockContext& own) {
  const TVellumCssProperties& css = Css();
  const float width = own.RenderWidth.Value;
  const float marker = css.ListStyleType != TVellumCssListStyleType::None &&
                               css.ListStylePosition == TVellumCssListStylePosition::Inside
                           ? css.FontSize()
                           : 0;
  float indent = 0;
  if (css.TextIndent.Val() != 0 || css.TextIndent.CalcPercentPart() != 0) {
    indent = ResolveLength(css.TextIndent, own.Width.Value);
  }
  const float first_left = marker + indent;
  // Content that stays on one line gives the same width in any width that
  // holds it (a cell measured in the width of its table, a cell of one
  // word): the line is worked out once per set of items. With the first
  // line at 0 the width checks add up exactly as they do there.
  if (first_left == 0) {
    if (!one_line_known_) {
      one_line_width_ = MeasureOneLine(one_line_reach_);
      one_line_known_ = true;
    }
    if (one_line_reach_ <= width) return one_line_width_;
  }
  return MeasureLines(first_left, width);
}

float TVellumRenderInlineContext::MeasureOneLine(float& reach) const {
  const TVellumCssWhiteSpace ws = Css().WhiteSpace;
  const bool checks = ws != TVellumCssWhiteSpace::Nowrap && ws != TVellumCssWhiteSpace::Pre;
  // The items the line takes, as MeasureLines adds them: a collapsible
  // space is dropped at the start and after another.
  struct TTaker {
    bool AnyPlain = false, LastPlainSpace = false;
    bool Takes(const TMeasureItem& m) {
      const bool plain = m.Kind == TVellumLineBoxItemKind::liPlain;
      if (plain && m.CollapsibleSpace && (!AnyPlain || LastPlainSpace)) return false;
      if (plain) {
        AnyPlain = true;
        LastPlainSpace = m.CollapsibleSpace;
      }
      return true;
    }
  };
  // 1. The width checks and the last plain item that is not a collapsible
  // space (the spaces after it go when the line is finished).
  reach = -std::numeric_limits<float>::infinity();
  float used = 0;
  std::ptrdiff_t last_solid = -1;
  TTaker taker;
  for (size_t i = 0; i < measure_items_.size(); ++i) {
    const TMeasureItem& m = measure_items_[i];
    const bool plain = m.Kind == TVellumLineBoxItemKind::liPlain;
    if (plain && taker.AnyPlain && checks && !(ws == TVellumCssWhiteSpace::PreWrap && m.Space)) {
      const float at = used + m.Width;
      if (!(at <= reach)) reach = at;  // a NaN stays
    }
    if (!taker.Takes(m)) continue;
    used += m.Width;
    if (plain && !m.CollapsibleSpace) last_solid = static_cast<std::ptrdiff_t>(i);
  }
  if (last_solid < 0) return 0;
  // 2. The natural width of what stays, added up in order.
  float natural = 0;
  taker = TTaker{};
  for (size_t i = 0; i < measure_items_.size(); ++i) {
    const TMeasureItem& m = measure_items_[i];
    if (!taker.Takes(m)) continue;
    if (m.Kind == TVellumLineBoxItemKind::liPlain && m.CollapsibleSpace &&
        static_cast<std::ptrdiff_t>(i) > last_solid) {
      continue;
    }
    natural += m.ContentWidth;
  }
  const float content_width = 0;
  return std::max(content_width, natural);
}

float TVellumRenderInlineContext::MeasureLines(float first_left, float width) const {
  static const TMeasureItem kContinued{0, 0, TVellumLineBoxItemKind::liContinue, false, false};
  const TVellumCssWhiteSpace ws = Css().WhiteSpace;
  // The line's items and the items carried to the next line, kept from
  // call to call (nothing below calls back into a measurement).
  thread_local std::vector<const TMeasureItem*> scratch[3];
  struct {
    float Left = 0, Right = 0, Used = 0;
    size_t Content = 0;
    std::ptrdiff_t LastPlain = -1;
    std::vector<const TMeasureItem*>& Items;
  } line{.Items = scratch[0]};
  bool have_line = false;
  float content_width = 0;
  std::vector<const TMeasureItem*>& carried = scratch[1];
  std::vector<const TMeasureItem*>& moved = scratch[2];
  for (auto& list : scratch) list.clear();
  const auto add = [&](const TMeasureItem* item) {
    const bool plain = item->Kind == TVellumLineBoxItemKind::liPlain;
    const bool last_is_space =
        line.LastPlain >= 0 && line.Items[static_cast<size_t>(line.LastPlain)]->CollapsibleSpace;
    if (plain && item->CollapsibleSpace && (line.Content == 0 || last_is_space)) return;
    line.Used += item->Width;
    if (plain) {
      ++line.Content;
      line.LastPlain = static_cast<std::ptrdiff_t>(line.Items.size());
    }
    line.Items.push_back(item);
  };
  const auto remove_at = [&](size_t index) {
    if (line.Items[index]->Kind == TVellumLineBoxItemKind::liPlain) --line.Content;
    line.Items.erase(line.Items.begin() + static_cast<std::ptrdiff_t>(index));
    line.LastPlain = -1;
    for (size_t i = line.Items.size(); i-- > 0;) {
      if (line.Items[i]->Kind == TVellumLineBoxItemKind::liPlain) {
        line.LastPlain = static_cast<std::ptrdiff_t>(i);
        break;
      }
    }
  };
  // TVellumLineBox::Finish: the natural width, and the items carried over.
  const auto finish = [&](bool is_last) {
    carried.clear();
    if (is_last) {
      for (size_t i = line.Items.size(); i-- > 0;) {
        const TMeasureItem* item = line.Items[i];
        if (item->Kind != TVellumLineBoxItemKind::liPlain) continue;
        if (!item->CollapsibleSpace) break;
        line.Used -= item->Width;
        remove_at(i);
      }
    } else {
      while (!line.Items.empty()) {
        const TMeasureItem* item = line.Items.back();
        if (item->Kind == TVellumLineBoxItemKind::liStart) {
          line.Used -= item->Width;
          carried.insert(carried.begin(), item);
          line.Items.pop_back();
          continue;
        }
        if (item->Kind == TVellumLineBoxItemKind::liPlain && item->CollapsibleSpace) {
          line.Used -= item->Width;
          remove_at(line.Items.size() - 1);
          continue;
        }
        break;
      }
    }
    if (line.Content == 0) return 0.0f;
    float natural = 0;
    size_t open = 0;
    for (const TMeasureItem* item : line.Items) {
      natural += item->ContentWidth;
      if (item->Kind == TVellumLineBoxItemKind::liStart ||
          item->Kind == TVellumLineBoxItemKind::liContinue) {
        ++open;
      } else if (item->Kind == TVellumLineBoxItemKind::liEnd && open > 0) {
        --open;
      }
    }
    carried.insert(carried.begin(), open, &kContinued);
    return natural;
  };
  const auto finish_line = [&](bool is_last) {
    if (!have_line) return;
    const float natural = finish(is_last);
    if (!(is_last && line.Content == 0)) content_width = std::max(content_width, natural);
  };
  for (const TMeasureItem& m : measure_items_) {
    const TMeasureItem* item = &m;
    bool fits = have_line;
    if (fits && item->Kind == TVellumLineBoxItemKind::liPlain && line.LastPlain >= 0 &&
        ws != TVellumCssWhiteSpace::Nowrap && ws != TVellumCssWhiteSpace::Pre &&
        !(ws == TVellumCssWhiteSpace::PreWrap && item->Space)) {
      fits = line.Left + line.Used + item->Width <= line.Right;
    }
    if (!fits) {
      finish_line(false);
      const bool first = !have_line;
      line.Left = 0;
      line.Right = width;
      if (first) line.Left += first_left;
      line.Used = 0;
      line.Content = 0;
      line.LastPlain = -1;
      line.Items.clear();
      have_line = true;
      moved.swap(carried);
      for (const TMeasureItem* c : moved) add(c);
    }
    add(item);
  }
  finish_line(true);
  return content_width;
}

bool TVellumRenderInlineContext::MeasureWidth(const TVellumContainingBlockContext& cb,
                                              TVellumFloatRegistry* fmt, float& width) {
  const TVellumDocument* document = Element() != nullptr ? Element()->Document() : nullptr;
  const uint64_t generation = document != nullptr ? document->RenderGeneration() : 0;
  if (generation != 0 && generation == measure_generation_ && !measure_simple_) return false;
  // As Layout and TVellumRenderBlock::DoLayout work the width out.
  CalcOutlines(cb.Width.Value);
  const TVellumContainingBlockContext own = CalcContainingBlock(cb);
  if (generation == 0 || generation != measure_generation_) {
    const TVellumCssWhiteSpace ws = Css().WhiteSpace;
    bool after_space = false;
    measure_items_.clear();
    measure_items_.reserve(ChildCount());
    measure_simple_ = CollectMeasureItems(
        this,
        ws == TVellumCssWhiteSpace::Normal || ws == TVellumCssWhiteSpace::Nowrap ||
            ws == TVellumCssWhiteSpace::PreLine,
        after_space, own.NewWidth(own.RenderWidth.Value, own.SizeMode), fmt);
    measure_generation_ = generation;
    one_line_known_ = false;
  }
  if (!measure_simple_) return false;
  float w = MeasureContentWidth(own);
  if (!cb.SizeMode.contains(TVellumSizeModeFlag::smMeasureContent)) {
    if (own.Width.ValueType == TVellumValueType::cbAbsolute) w = own.RenderWidth.Value;
  } else if (own.Width.ValueType == TVellumValueType::cbAbsolute && own.Width.Value < w) {
    w = own.Width.Value;
  }
  width = LeftOutline() + RightOutline() + w;
  return true;
}

float TVellumRenderInlineContext::GetFirstBaseline() {
  if (line_count_ == 0) return MarginBoxHeight() - Margins.Bottom;
  const TLineEdge& line = first_line_edge_;
  return line.Bottom() - line.Baseline + Margins.Top + Borders.Top + Padding.Top;
}

float TVellumRenderInlineContext::GetLastBaseline() {
  if (line_count_ == 0) return MarginBoxHeight();
  const TLineEdge& line = last_line_edge_;
  return line.Bottom() - line.Baseline + Margins.Top + Borders.Top + Padding.Top;
}

}  // namespace orvelle
