#include "html/layout/flex_container.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "html/css/css_properties.h"
#include "html/dom/element.h"
#include "html/dom/html_tag.h"
#include "html/layout/float_registry.h"
#include "html/layout/layout_values.h"
#include "html/layout/render_block_context.h"
#include "html/layout/render_inline_context.h"

namespace orvelle {
namespace {

// The box's copy of its hot style fields; null for an item that is no box.
const TVellumRenderBox::TBoxStyle* StyleOf(const TVellumRenderItem* item) {
  return item->IsLayoutBox ? &static_cast<const TVellumRenderBox*>(item)->Style() : nullptr;
}

bool IsOutOfFlow(const TVellumRenderItem* item) {
  if (const TVellumRenderBox::TBoxStyle* s = StyleOf(item)) {
    return s->HasElement && (s->Position == TVellumCssPosition::Absolute ||
                             s->Position == TVellumCssPosition::Fixed);
  }
  const TVellumCssPosition p = CssOf(item).Position;
  return item->Element() != nullptr &&
         (p == TVellumCssPosition::Absolute || p == TVellumCssPosition::Fixed);
}

// HasWidthPercentages of the item's computed values (from the box's copy
// where it is a box).
bool WidthPercentagesOf(const TVellumRenderItem* item) {
  const TVellumRenderBox::TBoxStyle* s = StyleOf(item);
  if (s != nullptr) return s->Flex.WidthPercentages;
  return HasWidthPercentages(CssOf(item));
}

// Whether the item's element starts a block formatting context (false
// without an element).
bool OwnContextOf(const TVellumRenderItem* item) {
  if (const TVellumRenderBox::TBoxStyle* s = StyleOf(item)) return s->OwnContext;
  const TVellumElement* e = item->Element();
  return e != nullptr && e->IsBlockFormattingContext();
}

// What DoLayout returns for a box whose content reported width W, laid out
// with Cb (its own containing block Own); notes how far that holds.
void UsedForContentWidth(const TVellumRenderItem& box, const TVellumContainingBlockContext& cb,
                         const TVellumContainingBlockContext& own, float w,
                         TVellumUsedWidth& used) {
  if (!cb.SizeMode.contains(TVellumSizeModeFlag::smMeasureContent)) {
    if (own.Width.ValueType == TVellumValueType::cbAbsolute) {
      w = own.RenderWidth.Value;
      // An imposed width follows the containing block.
      if (cb.SizeMode.contains(TVellumSizeModeFlag::smWidthImposed)) used.Exact = true;
    }
  } else if (own.Width.ValueType == TVellumValueType::cbAbsolute) {
    used.Room(own.Width.Value - w);
    if (own.Width.Value < w) w = own.Width.Value;
  }
  used.Used = box.LeftOutline() + box.RightOutline() + w;
}

// UsedWithoutLayout for a block of block-level children: the widest child,
// as the block formatting context reports it when no float narrows a line.
bool BlockContextUsed(TVellumRenderBlockContext& box, const TVellumContainingBlockContext& cb,
                      float offset_x, TVellumUsedWidth& used) {
  box.CalcOutlines(cb.Width.Value);
  const TVellumContainingBlockContext own = box.CalcContainingBlock(cb);
  float max_width = 0;
  for (size_t i = 0; i < box.ChildCount(); ++i) {
    TVellumRenderItem* child = box.Child(i);
    const TVellumElement* e = child->Element();
    if (e == nullptr) continue;
    const TVellumCssProperties& ccss = e->Css();
    // Floats and positioned boxes (which a layout lays out where they stand)
    // are left to a layout.
    if (ccss.Float != TVellumElementFloat::efNone ||
        ccss.Position == TVellumCssPosition::Absolute ||
        ccss.Position == TVellumCssPosition::Fixed) {
      return false;
    }
    if (ccss.Display == TVellumCssDisplay::None) continue;
    if (e->IsReplaced() || ccss.Display == TVellumCssDisplay::Table || HasWidthPercentages(ccss)) {
      return false;
    }
    child->CalcOutlines(own.Width.Value);
    TVellumUsedWidth w;
    if (!UsedWithoutLayout(child, own.NewWidth(own.RenderWidth.Value, own.SizeMode), offset_x, w)) {
      return false;
    }
    used.Merge(w);
    max_width = std::max(max_width, w.Used);
  }
  UsedForContentWidth(box, cb, own, max_width, used);
  return true;
}

// UsedWithoutLayout for a block of inline content.
bool InlineContextUsed(TVellumRenderInlineContext& box, const TVellumContainingBlockContext& cb,
                       TVellumUsedWidth& used) {
  // No formatting context: content that needs a layout is refused.
  if (!box.MeasureWidth(cb, nullptr, used.Used)) return false;
  // The lines hold for any wider containing block while none of them broke
  // where the text could go on: the text laid out on one line fits.
  const TVellumContainingBlockContext own = box.CalcContainingBlock(cb);
  float natural = 0;
  box.MeasureWidth(cb.NewWidth(kMaxLayoutLength, {TVellumSizeModeFlag::smWidthImposed,
                                                  TVellumSizeModeFlag::smMeasureContent}),
                   nullptr, natural);
  box.CalcOutlines(cb.Width.Value);
  const float outlines = box.LeftOutline() + box.RightOutline();
  used.Room(own.RenderWidth.Value - (natural - outlines));
  if (!cb.SizeMode.contains(TVellumSizeModeFlag::smMeasureContent)) {
    if (own.Width.ValueType == TVellumValueType::cbAbsolute &&
        cb.SizeMode.contains(TVellumSizeModeFlag::smWidthImposed)) {
      used.Exact = true;
    }
  } else if (own.Width.ValueType == TVellumValueType::cbAbsolute) {
    used.Room(own.Width.Value - (used.Used - outlines));
  }
  return true;
}

// The records (stage 0) or boxes (stage 1) of a line's items, asked for a
// line ahead of the pass over them: a line holds too few items for the
// prefetching within it to reach far enough.
void PrefetchLineAhead(const TVellumFlexLine& line, int stage) {
  for (const TVellumFlexItem* item : line.Items) {
    if (stage == 0) {
      __builtin_prefetch(item);
    } else {
      PrefetchItemBox(item);
    }
  }
}

// The main axis: a row or a column (css-flexbox-1 §5.1).
bool IsRowFlow(const TVellumCssProperties& css) {
  return css.FlexDirection != TVellumCssFlexDirection::Column &&
         css.FlexDirection != TVellumCssFlexDirection::ColumnReverse;
}

// Whether main-start and main-end are swapped (§5.1, row-reverse and
// column-reverse).
bool ReversesMainAxis(const TVellumCssProperties& css) {
  return css.FlexDirection == TVellumCssFlexDirection::RowReverse ||
         css.FlexDirection == TVellumCssFlexDirection::ColumnReverse;
}

// The height Cb gives Box's content box (its height must be definite).
float DefiniteContentHeight(const TVellumRenderItem& box, const TVellumContainingBlockContext& cb) {
  const bool border_box = CssOf(&box).BoxSizing == TVellumCssBoxSizing::BorderBox;
  const float vertical_box =
      box.Borders.Top + box.Borders.Bottom + box.Padding.Top + box.Padding.Bottom;
  return cb.Height.Value - (border_box ? vertical_box : 0);
}

// §9.2 step 2: the available main space: a row's is the width of Context;
// a column's is its height (an auto height: the content's, on one line,
// AutoMain set), at least its min-height, and a max-height above it, where
// the column wraps.
float AvailableMainSpace(const TVellumRenderItem& box, const TVellumContainingBlockContext& cb,
                         const TVellumContainingBlockContext& context, bool is_row, bool& no_wrap,
                         bool& auto_main) {
  if (is_row) return ClampLength(context.Width.Value);
  float m;
  if (cb.Height.ValueType == TVellumValueType::cbAuto) {
    m = 0;
    no_wrap = true;
    auto_main = true;
  } else {
    m = DefiniteContentHeight(box, cb);
  }
  if (cb.MinHeight.ValueType != TVellumValueType::cbNone && m < cb.MinHeight.Value)
    m = cb.MinHeight.Value;
  if (cb.MaxHeight.ValueType != TVellumValueType::cbNone && m < cb.MaxHeight.Value) {
    m = cb.MaxHeight.Value;
    no_wrap = false;
  }
  return ClampLength(m);
}

// Asks ahead for what measuring the item InOrder[I + 8...16] reads: the
// items' own children (TouchBoxesAhead), the lines of the box 16 on, then
// its re-layout memo 8 on. (An item laid out early needs only its record.)
void PrefetchItemsAhead(const std::vector<TVellumFlexItem*>& in_order, size_t i) {
  TouchBoxesAhead(i, in_order.size(), [&in_order](size_t j) {
    const TVellumFlexItem* item = in_order[j];
    return item->LaidOutEarly() ? nullptr : item->RenderItem;
  });
  if (i + 16 < in_order.size() && !in_order[i + 16]->LaidOutEarly()) {
    PrefetchItemBoxLines(in_order[i + 16]->RenderItem);
  }
  if (i + 8 < in_order.size() && !in_order[i + 8]->LaidOutEarly() &&
      in_order[i + 8]->RenderItem->IsLayoutBox) {
    static_cast<const TVellumRenderBox*>(in_order[i + 8]->RenderItem)->PrefetchLayoutMemo();
  }
}

// §9.4 step 7: each item measured (or laid out) at its main size for its
// hypothetical cross size, in document order, the order its boxes lie in
// memory.
void DetermineHypotheticalCrossSizes(const std::vector<TVellumFlexItem*>& in_order, bool is_row,
                                     const TVellumContainingBlockContext& context,
                                     TVellumFloatRegistry* fmt, TVellumFlexMeasureCache& measures) {
  for (size_t i = 0; i < in_order.size(); ++i) {
    PrefetchItemsAhead(in_order, i);
    in_order[i]->MeasureForLine(is_row, context, fmt, measures);
  }
}

// What the lines add up to once sized.
struct TLineSizes {
  float BaseSizeSum = 0;  // of the items' flex base sizes and main gaps (rows)
  float MaxMain = 0;      // the longest line's main size
  float CrossSum = 0;     // the lines' cross sizes
};

// §9.4 step 8: each line's cross size (and its items' sizes); with the
// reverse directions (§5.1) the items are then kept from main-end on.
TLineSizes SizeLines(std::vector<std::unique_ptr<TVellumFlexLine>>& lines, bool is_row,
                     const TVellumContainingBlockContext& context, bool reversed) {
  TLineSizes sizes;
  for (auto& line : lines) {
    if (is_row) sizes.BaseSizeSum += line->BaseSizeSum;
    line->LayoutLine(is_row, context);
    sizes.MaxMain = std::max(sizes.MaxMain, line->MainSize);
    sizes.CrossSum += line->CrossSize;
    if (reversed) std::reverse(line->Items.begin(), line->Items.end());
  }
  return sizes;
}

// §9.6 step 15: the container's cross size from its content: the lines'
// cross sizes and the gaps between them (§8.1).
float UsedCrossSize(float cross_sum, size_t line_count, float cross_gap) {
  if (line_count > 1) cross_sum += (static_cast<float>(line_count) - 1) * cross_gap;
  return cross_sum;
}

// The free cross space that align-content distributes (§8.4): none in a row
// of auto height.
float FreeCrossSpace(const TVellumRenderItem& box, const TVellumContainingBlockContext& cb,
                     const TVellumContainingBlockContext& context, bool is_row, float cross_size) {
  float free;
  if (is_row) {
    free = cb.Height.ValueType == TVellumValueType::cbAuto
               ? 0
               : DefiniteContentHeight(box, cb) - cross_size;
  } else {
    free = context.Width.Value - cross_size;
  }
  return ClampLength(free);
}

// §9.4 step 9: align-content: stretch shares the free cross space out
// between the lines; a rounding residue goes out 1 px at a time. Free is
// what is left.
void HandleAlignContentStretch(std::vector<std::unique_ptr<TVellumFlexLine>>& lines,
                               TVellumCssAlignContent align, float& free) {
  if (align != TVellumCssAlignContent::Stretch || !(free > 0) || lines.empty()) return;
  const float each = free / static_cast<float>(lines.size());
  for (auto& line : lines) {
    line->CrossSize += each;
    free -= each;
  }
  for (auto& line : lines) {
    if (!(free > 0)) break;
    line->CrossSize += 1;
    free -= 1;
  }
}

// §9.6 step 16: the lines placed in the cross axis per align-content (§8.4:
// with one line, or without room, the spacing values fall back; §5.2:
// wrap-reverse swaps cross-start and cross-end).
void AlignLines(std::vector<std::unique_ptr<TVellumFlexLine>>& lines,
                const TVellumCssProperties& css, float free, float cross_gap) {
  TVellumCssAlignContent align = css.AlignContent;
  if (lines.size() == 1 || free < 0) {
    if (align == TVellumCssAlignContent::SpaceBetween) align = TVellumCssAlignContent::FlexStart;
    if (align == TVellumCssAlignContent::SpaceAround) align = TVellumCssAlignContent::Center;
  }
  const bool wrap_reverse = css.FlexWrap == TVellumCssFlexWrap::WrapReverse;
  if (wrap_reverse) std::reverse(lines.begin(), lines.end());
  const auto count = static_cast<float>(lines.size());
  float start = 0, half = 0, between = 0;
  switch (align) {
    case TVellumCssAlignContent::FlexEnd:
      start = wrap_reverse ? 0 : free;
      break;
    case TVellumCssAlignContent::End:
      start = free;
      break;
    case TVellumCssAlignContent::Center:
      start = free * 0.5f;
      break;
    case TVellumCssAlignContent::SpaceBetween:
      if (lines.size() > 1) between = free / (count - 1);
      break;
    case TVellumCssAlignContent::SpaceAround:
      half = between = free / (2 * count);
      break;
    default:  // flex-start, start, stretch
      start = wrap_reverse ? free : 0;
      break;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    TVellumFlexLine& line = *lines[i];
    start += half;
    if (i > 0 && cross_gap > 0) start += cross_gap;
    line.CrossPos = start;
    start += line.CrossSize + between;
  }
}

// justify-content of the container; left and right, which mean nothing
// along a column, as start (§8.2).
TVellumCssJustifyContent JustifyContentOf(const TVellumCssProperties& css, bool is_row) {
  const TVellumCssJustifyContent justify = css.JustifyContent;
  if (!is_row &&
      (justify == TVellumCssJustifyContent::Left || justify == TVellumCssJustifyContent::Right))
    return TVellumCssJustifyContent::Start;
  return justify;
}

// The records (stage 0) of the items of the line two on, and the boxes
// (stage 1) of those of the next.
void PrefetchLinesAhead(const std::vector<std::unique_ptr<TVellumFlexLine>>& lines, size_t k) {
  if (k + 2 < lines.size()) PrefetchLineAhead(*lines[k + 2], 0);
  if (k + 1 < lines.size()) PrefetchLineAhead(*lines[k + 1], 1);
}

// §9.5 step 12 and §9.6 steps 13-14 within each line: the free main space
// to auto margins, then justify-content; then cross-axis auto margins and
// align-self. The height the lines take.
float AlignItemsInLines(std::vector<std::unique_ptr<TVellumFlexLine>>& lines,
                        TVellumCssJustifyContent justify, bool is_row,
                        const TVellumContainingBlockContext& context, TVellumFloatRegistry* fmt,
                        float m) {
  float height = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    PrefetchLinesAhead(lines, k);
    height = std::max(height, lines[k]->AlignLine(justify, is_row, context, fmt, m));
  }
  return height;
}

// Sets Box up under Parent; the box that stands for it afterwards.
std::unique_ptr<TVellumRenderItem> InitUnder(TVellumRenderItem* parent,
                                             std::unique_ptr<TVellumRenderItem> box) {
  box->SetParent(parent);
  TVellumRenderItem* replacement = box->Init();
  if (replacement == box.get()) return box;
  // The first box is freed; the replacement is owned by nobody yet.
  box.reset(replacement);
  box->SetParent(parent);
  return box;
}

}  // namespace

std::unique_ptr<TVellumRenderItem> TVellumRenderFlex::Clone() const {
  return std::make_unique<TVellumRenderFlex>(Element());
}

TVellumRenderItem* InitContainerItems(TVellumRenderBlock& box) {
  using TChildren = TVellumRenderItem::TChildren;
  if (box.Parent() == nullptr) ResetListNumbering();
  TVellumElement* element = box.Element();
  TChildren children = box.TakeChildren(0, box.ChildCount());
  TChildren items;
  TChildren run;
  // Wraps Boxes in one anonymous block that becomes an item.
  const auto wrap = [&](TChildren boxes) {
    TVellumHtmlTag* anonymous =
        TVellumHtmlTag::CreateAnonymous<TVellumHtmlTag>(element, "display: block");
    if (anonymous == nullptr) return;
    auto block = std::make_unique<TVellumRenderBlock>(anonymous);
    for (auto& b : boxes) block->AddChild(std::move(b));
    items.push_back(InitUnder(&box, std::move(block)));
  };
  const auto flush = [&]() {
    while (!run.empty() && run.back()->Element() != nullptr &&
           run.back()->Element()->IsWhiteSpace()) {
      run.pop_back();
    }
    if (!run.empty()) wrap(std::move(run));
    run.clear();
  };
  for (auto& child : children) {
    const TVellumElement* e = child->Element();
    if (e != nullptr && e->Css().Display == TVellumCssDisplay::InlineText) {
      if (run.empty() && e->IsWhiteSpace()) continue;
      run.push_back(std::move(child));
      continue;
    }
    flush();
    if (e == nullptr || e->IsBlockLevel()) {
      items.push_back(InitUnder(&box, std::move(child)));
    } else {
      TChildren alone;
      alone.push_back(std::move(child));
      wrap(std::move(alone));
    }
  }
  flush();
  box.ReplaceChildren(std::move(items));
  for (const auto& item : box.Children()) item->SetParent(&box);
  if (element != nullptr) element->AddRenderItem(&box);
  return &box;
}

bool UsedWithoutLayout(TVellumRenderItem* box, const TVellumContainingBlockContext& cb,
                       float offset_x, TVellumUsedWidth& used) {
  const TVellumElement* element = box->Element();
  // A percentage makes the box's outlines depend on the containing block
  // they were last worked out for, which the layouts of a measure leave
  // behind: such a box is measured by a layout.
  if (element == nullptr || WidthPercentagesOf(box)) return false;
  // Lines and boxes in a shared formatting context start at its left edge
  // only while no box on the way there lies left of its root.
  if (!OwnContextOf(box)) {
    if (offset_x < 0) return false;
    box->CalcOutlines(cb.Width.Value);
    offset_x += box->LeftOutline();
    if (offset_x < 0) return false;
  } else {
    offset_x = 0;
  }
  const std::type_info& type = typeid(*box);
  const bool empty = box->ChildCount() == 0;
  if (type == typeid(TVellumRenderInlineContext) && !empty) {
    return InlineContextUsed(*static_cast<TVellumRenderInlineContext*>(box), cb, used);
  }
  if (type == typeid(TVellumRenderFlex)) {
    return static_cast<TVellumRenderFlex*>(box)->UsedWidth(cb, used);
  }
  if (type == typeid(TVellumRenderBlockContext)) {
    return BlockContextUsed(*static_cast<TVellumRenderBlockContext*>(box), cb, offset_x, used);
  }
  // An empty block (of either kind) reports no content width.
  if ((type == typeid(TVellumRenderBlock) || type == typeid(TVellumRenderInlineContext)) && empty) {
    auto* block = static_cast<TVellumRenderBlock*>(box);
    block->CalcOutlines(cb.Width.Value);
    UsedForContentWidth(*block, cb, block->CalcContainingBlock(cb), 0, used);
    return true;
  }
  return false;
}

bool IsEmptyBlock(const TVellumRenderItem* box) {
  if (box->ChildCount() != 0) return false;
  const std::type_info& type = typeid(*box);
  return type == typeid(TVellumRenderBlock) || type == typeid(TVellumRenderInlineContext) ||
         type == typeid(TVellumRenderBlockContext);
}

TVellumRenderItem* TVellumRenderFlex::Init() {
  return InitContainerItems(*this);
}

void TVellumRenderFlex::BuildLines(const TVellumContainingBlockContext& context,
                                   TVellumFloatRegistry* fmt, bool is_row, float m, bool no_wrap,
                                   bool auto_main) {
  Lines.clear();
  BreakIntoLines(context, fmt, is_row, m, no_wrap, true, items_, Lines, &auto_main);
}

void TVellumRenderFlex::BreakIntoLines(const TVellumContainingBlockContext& context,
                                       TVellumFloatRegistry* fmt, bool is_row, float m,
                                       bool no_wrap, bool lay_out_out_of_flow, TItems& storage,
                                       std::vector<std::unique_ptr<TVellumFlexLine>>& out,
                                       const bool* resolve_auto_main) {
  const TVellumCssProperties& css = Css();
  // The main-axis gap and the flow (css-flexbox-1 §5, §8.1).
  const float gap = GapOf(is_row ? css.ColumnGap : css.RowGap);
  const bool reverse = is_row ? css.FlexDirection == TVellumCssFlexDirection::RowReverse
                              : css.FlexDirection == TVellumCssFlexDirection::ColumnReverse;
  const bool wrap_reverse = css.FlexWrap == TVellumCssFlexWrap::WrapReverse;
  // §9.1 step 1: the flex items, by value in document order (reserved
  // first: the lines point into them).
  const size_t count = ChildCount();
  storage.Rows.clear();
  storage.Columns.clear();
  storage.InOrder.clear();
  if (is_row) {
    storage.Rows.reserve(count);
  } else {
    storage.Columns.reserve(count);
  }
  measures_.ReserveSlots(count);
  // Row items without content may be laid out for good as they are made
  // (see TVellumFlexItem::LayOutEarly): only in a layout for good.
  const bool lay_out_early = is_row && lay_out_out_of_flow && resolve_auto_main != nullptr &&
                             !TVellumMeasureScope::Active() &&
                             TVellumUsedWidth::Current() == nullptr;
  bool orders_differ = false;
  // The items by order as they are made: one run per order value while there
  // are few of them (kept allocated in the container from layout to layout;
  // a layout of the same container within this one would find them taken
  // and use its own).
  TOrderRuns runs = std::move(order_runs_);
  runs.Count = 0;
  runs.Overflow = false;
  for (size_t i = 0; i < count; ++i) {
    PrefetchChildBoxesAhead(*this, i);
    TVellumRenderItem* child = Child(i);
    if (IsOutOfFlow(child)) {
      // Not an item: laid out at the static position, the content corner.
      if (lay_out_out_of_flow) child->Layout(context, fmt, 0, 0, false);
      continue;
    }
    TVellumFlexItem* item = nullptr;
    if (is_row) {
      item = &storage.Rows.emplace_back(child);
    } else {
      item = &storage.Columns.emplace_back(child);
    }
    item->SourceIndex = static_cast<int32_t>(i);
    // Only UsedWidth lays nothing out, and it takes no item with
    // percentages.
    item->Init(context, fmt, css.AlignItems, measures_, !lay_out_out_of_flow && no_wrap);
    if (lay_out_early && item->Grow == 0 && child->ChildCount() == 0 && !item->StretchLaysOut() &&
        child->Element() != nullptr && OwnContextOf(child) && !WidthPercentagesOf(child)) {
      item->LayOutEarly(context, fmt);
    }
    if (!storage.InOrder.empty() && item->Order != storage.InOrder.front()->Order) {
      orders_differ = true;
    }
    storage.InOrder.push_back(item);
    if (!runs.Overflow) runs.Add(item);
  }
  // §5.4: by order, ties in source order: the runs by order, or (many
  // orders) a sort.
  std::vector<std::pair<uint64_t, TVellumFlexItem*>> keyed;
  if (orders_differ && runs.Overflow) {
    keyed.reserve(storage.InOrder.size());
    for (TVellumFlexItem* item : storage.InOrder) {
      // The order, then the source position: every key differs.
      keyed.emplace_back(
          (uint64_t{static_cast<uint32_t>(item->Order) ^ 0x80000000u} << 32) | keyed.size(), item);
    }
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  // §9.3 steps 5-6: collect the items into lines; a line's main sizes are
  // resolved as soon as it is complete, while its records are still at hand.
  const auto close = [&](std::unique_ptr<TVellumFlexLine> done) {
    if (resolve_auto_main != nullptr) done->ResolveMainSizes(*resolve_auto_main, m);
    out.push_back(std::move(done));
  };
  auto line = std::make_unique<TVellumFlexLine>(reverse, wrap_reverse);
  line->Gap = gap;
  // Item is next in order; Ahead (or null) comes some places after it.
  const auto add = [&](TVellumFlexItem* item, const TVellumFlexItem* ahead) {
    // The order scatters the records: their line-sizing fields asked for ahead.
    if (ahead != nullptr) {
      __builtin_prefetch(reinterpret_cast<const char*>(ahead));
      __builtin_prefetch(reinterpret_cast<const char*>(ahead) + 64);
    }
    if (!line->Items.empty() && !no_wrap && m < line->MainSize + gap + item->MainSize) {
      close(std::move(line));
      line = std::make_unique<TVellumFlexLine>(reverse, wrap_reverse);
      line->Gap = gap;
    }
    if (!line->Items.empty()) {
      line->BaseSizeSum += gap;
      line->MainSize += gap;
    }
    line->BaseSizeSum += item->FlexBaseSize;
    line->MainSize += item->MainSize;
    if (!item->MainStartMargin.IsDefault()) ++line->StartAutoMargins;
    if (!item->MainEndMargin.IsDefault()) ++line->EndAutoMargins;
    line->Items.push_back(item);
  };
  constexpr size_t kAhead = 8;
  const auto add_all = [&](const std::vector<TVellumFlexItem*>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
      add(items[i], i + kAhead < items.size() ? items[i + kAhead] : nullptr);
    }
  };
  if (!orders_differ) {
    add_all(storage.InOrder);
  } else if (!runs.Overflow) {
    const auto by_order = runs.ByOrder();
    for (size_t r = 0; r < runs.Count; ++r) add_all(runs.Items[by_order[r]]);
  } else {
    for (size_t i = 0; i < keyed.size(); ++i) {
      add(keyed[i].second, i + kAhead < keyed.size() ? keyed[i + kAhead].second : nullptr);
    }
  }
  if (!line->Items.empty()) close(std::move(line));
  order_runs_ = std::move(runs);
}

bool TVellumRenderFlex::UsedWidth(const TVellumContainingBlockContext& cb, TVellumUsedWidth& used) {
  const TVellumCssProperties& css = Css();
  if (!IsRowFlow(css)) return false;
  // As Layout, DoLayout and LayoutContent work a row's width out.
  CalcOutlines(cb.Width.Value);
  const TVellumContainingBlockContext own = CalcContainingBlock(cb);
  const TVellumContainingBlockContext context = own.NewWidth(own.RenderWidth.Value, own.SizeMode);
  for (size_t i = 0; i < ChildCount(); ++i) {
    if (WidthPercentagesOf(Child(i)) || IsOutOfFlow(Child(i))) {
      return false;
    }
  }
  const bool no_wrap = css.FlexWrap == TVellumCssFlexWrap::Nowrap;
  // Where the line breaks depends on the width.
  if (!no_wrap) used.Exact = true;
  TVellumFloatRegistry fmt;
  TItems items;
  std::vector<std::unique_ptr<TVellumFlexLine>> lines;
  {
    // The items' base sizes note how far they hold.
    const TVellumUsedWidthScope scope(&used);
    BreakIntoLines(context, &fmt, true, ClampLength(context.Width.Value), no_wrap, false, items,
                   lines);
  }
  // Content that needed a layout to be measured is measured in the
  // container's own layout, as it always was: what such a layout leaves
  // behind can show in the layouts after it.
  if (used.Measured) return false;
  float result = 0;
  for (const auto& line : lines) result += line->BaseSizeSum;
  UsedForContentWidth(*this, cb, own, ClampLength(result), used);
  return true;
}

float TVellumRenderFlex::LayoutContent(bool, const TVellumContainingBlockContext& cb,
                                       TVellumFloatRegistry* fmt, float x, float y) {
  const TVellumCssProperties& css = Css();
  const TVellumContainingBlockContext context = cb.NewWidth(cb.RenderWidth.Value, cb.SizeMode);
  const bool is_row = IsRowFlow(css);
  bool no_wrap = css.FlexWrap == TVellumCssFlexWrap::Nowrap;
  bool auto_main = false;
  float m = AvailableMainSpace(*this, cb, context, is_row, no_wrap, auto_main);
  // §9.2 step 3 and §9.3 steps 5-6: the flex base sizes and the lines, with
  // each line's flexible lengths resolved as it is made.
  BuildLines(context, fmt, is_row, m, no_wrap, auto_main);
  DetermineHypotheticalCrossSizes(items_.InOrder, is_row, context, fmt, measures_);
  const TLineSizes sizes = SizeLines(Lines, is_row, context, ReversesMainAxis(css));
  // §9.2 step 4: the main size of the container, when it depends on content.
  if (m == 0) m = sizes.MaxMain;
  const float cross_gap = GapOf(is_row ? css.RowGap : css.ColumnGap);
  const float cross_size = UsedCrossSize(sizes.CrossSum, Lines.size(), cross_gap);
  float free = FreeCrossSpace(*this, cb, context, is_row, cross_size);
  HandleAlignContentStretch(Lines, css.AlignContent, free);
  AlignLines(Lines, css, free, cross_gap);
  Pos.Height = AlignItemsInLines(Lines, JustifyContentOf(css, is_row), is_row, context, fmt, m);
  // The container's own position.
  Pos.X = x + LeftOutline();
  Pos.Y = y + TopOutline();
  // The content width: a row's base sizes and gaps, a column's line cross
  // sizes and gaps.
  return ClampLength(is_row ? sizes.BaseSizeSum : cross_size);
}

float TVellumRenderFlex::Baseline(bool first) {
  const float top = TopOutline();
  if (Lines.empty() || Lines.front()->Items.empty()) return MarginBoxHeight();
  const TVellumFlexLine& line = *Lines.front();
  const TVellumCssProperties& css = Css();
  if (IsRowFlow(css)) {
    const TVellumBaseline& a = first ? line.FirstBaseline : line.LastBaseline;
    const TVellumBaseline& b = first ? line.LastBaseline : line.FirstBaseline;
    for (const TVellumBaseline* baseline : {&a, &b}) {
      if (baseline->Kind != TVellumBaseline::Anchor::kNone) {
        return baseline->OffsetFromTop(line.CrossSize) + line.CrossPos + top;
      }
    }
  }
  const TVellumFlexItem& item = *line.Items.front();
  const TVellumRenderItem* box = item.RenderItem;
  return item.FinalBaseline(first) + (box->Pos.Y - box->TopOutline()) + top;
}

float TVellumRenderFlex::GetFirstBaseline() {
  return Baseline(true);
}

float TVellumRenderFlex::GetLastBaseline() {
  return Baseline(false);
}

}  // namespace orvelle
