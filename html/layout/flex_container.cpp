#include "html/layout/flex_container.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "html/css/css_properties.h"
#include "html/dom/element.h"
#include "html/dom/html_tag.h"
#include "html/layout/formatting_context.h"
#include "html/layout/layout_values.h"
#include "html/layout/render_block_context.h"
#include "html/layout/render_inline_context.h"

namespace orvelle {
namespace {

using CB = TVellumContainingBlockContext;
using VT = TVellumValueType;

bool IsOutOfFlow(const TVellumRenderItem* item) {
  const uint8_t p = CssOf(item).Position;
  return item->Element() != nullptr && (p == kPositionAbsolute || p == kPositionFixed);
}

// A gap in pixels: a percentage counts as that many pixels; keywords and
// negative values give 0.
float GapOf(const TVellumCssLength& gap) {
  if (gap.IsPredefined() || !(gap.Val() > 0)) return 0;
  return ClampLength(gap.Val());
}

bool IsPercentLike(const TVellumCssLength& length) {
  return length.Units() == TVellumCssUnits::cssUnitsPercentage ||
         (length.Units() == TVellumCssUnits::cssUnitsCalc && length.CalcPercentPart() != 0);
}

// Whether a length the width of a box depends on is a percentage of its
// containing block.
bool HasWidthPercentages(const TVellumCssProperties& css) {
  for (const TVellumCssLength* l :
       {&css.Width, &css.MinWidth, &css.MaxWidth, &css.FlexBasis, &css.TextIndent,
        &css.Margins.Left, &css.Margins.Right, &css.Margins.Top, &css.Margins.Bottom,
        &css.Paddings.Left, &css.Paddings.Right, &css.Paddings.Top, &css.Paddings.Bottom,
        &css.Borders.Left.Width, &css.Borders.Right.Width}) {
    if (IsPercentLike(*l)) return true;
  }
  return false;
}

// What DoLayout returns for a box whose content reported width W, laid out
// with Cb (its own containing block Own); notes how far that holds.
void UsedForContentWidth(const TVellumRenderItem& box, const CB& cb, const CB& own, float w,
                         TVellumUsedWidth& used) {
  if ((cb.SizeMode & CB::kMeasureContent) == 0) {
    if (own.Width.ValueType == VT::cbAbsolute) {
      w = own.RenderWidth.Value;
      // An imposed width follows the containing block.
      if ((cb.SizeMode & CB::kWidthImposed) != 0) used.Exact = true;
    }
  } else if (own.Width.ValueType == VT::cbAbsolute) {
    used.Room(own.Width.Value - w);
    if (own.Width.Value < w) w = own.Width.Value;
  }
  used.Used = box.LeftOutline() + box.RightOutline() + w;
}

// A box a width was worked out on keeps the memo of its last layout only
// while nothing that layout left changed: outlines worked out again come out
// the same unless a percentage was met, or the work gave up half way.
bool KeepOrForget(TVellumRenderBox& box, bool ok, const TVellumUsedWidth& used) {
  if (!ok || used.Exact) box.ForgetLayout();
  return ok;
}

// UsedWithoutLayout for a block of block-level children: the widest child,
// as the block formatting context reports it when no float narrows a line.
bool BlockChildrenUsed(TVellumRenderBlockContext& box, const CB& cb, float offset_x,
                       TVellumUsedWidth& used) {
  box.CalcOutlines(cb.Width.Value);
  const CB own = box.CalcContainingBlock(cb);
  float max_width = 0;
  for (size_t i = 0; i < box.ChildCount(); ++i) {
    TVellumRenderItem* child = box.Child(i);
    const TVellumElement* e = child->Element();
    if (e == nullptr) continue;
    const TVellumCssProperties& ccss = e->Css();
    const bool out_of_flow = ccss.Position == kPositionAbsolute || ccss.Position == kPositionFixed;
    if (ccss.Float != 0 && !out_of_flow) return false;
    if (ccss.Display == kDisplayNone || out_of_flow) continue;
    if (e->IsReplaced() || ccss.Display == kDisplayTable) return false;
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

bool BlockContextUsed(TVellumRenderBlockContext& box, const CB& cb, float offset_x,
                      TVellumUsedWidth& used) {
  return KeepOrForget(box, BlockChildrenUsed(box, cb, offset_x, used), used);
}

// UsedWithoutLayout for a block of inline content.
bool InlineContextUsed(TVellumRenderInlineContext& box, const CB& cb, TVellumUsedWidth& used) {
  if (!box.MeasureWidth(cb, nullptr, used.Used)) return KeepOrForget(box, false, used);
  // The lines hold for any wider containing block while none of them broke
  // where the text could go on: the text laid out on one line fits.
  const CB own = box.CalcContainingBlock(cb);
  float natural = 0;
  box.MeasureWidth(cb.NewWidth(kMaxLayoutLength, CB::kWidthImposed | CB::kMeasureContent),
                   nullptr, natural);
  box.CalcOutlines(cb.Width.Value);
  const float outlines = box.LeftOutline() + box.RightOutline();
  used.Room(own.RenderWidth.Value - (natural - outlines));
  if ((cb.SizeMode & CB::kMeasureContent) == 0) {
    if (own.Width.ValueType == VT::cbAbsolute && (cb.SizeMode & CB::kWidthImposed) != 0) {
      used.Exact = true;
    }
  } else if (own.Width.ValueType == VT::cbAbsolute) {
    used.Room(own.Width.Value - (used.Used - outlines));
  }
  return KeepOrForget(box, true, used);
}

// A pass over many children would wait on each one's box, element and
// computed values in turn: this asks for them a few children ahead.
void PrefetchChildAhead(const TVellumRenderBlock& box, size_t i) {
  const size_t n = box.ChildCount();
  if (i + 16 < n) PrefetchBoxAhead(box.Child(i + 16), 0);
  if (i + 8 < n) PrefetchBoxAhead(box.Child(i + 8), 1);
  if (i + 4 < n) PrefetchBoxAhead(box.Child(i + 4), 2);
}

// The records (stage 0) or boxes (stage 1) of a line's items, asked for a
// line ahead of the pass over them: a line holds too few items for the
// prefetching within it to reach far enough.
void PrefetchLineAhead(const TVellumFlexLine& line, int stage) {
  for (const TVellumFlexItem* item : line.Items) {
    if (stage == 0) {
      __builtin_prefetch(item);
    } else {
      PrefetchBoxAhead(item->RenderItem, 0);
    }
  }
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
    if (e != nullptr && e->Css().Display == kDisplayInlineText) {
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

bool UsedWithoutLayout(TVellumRenderItem* box, const CB& cb, float offset_x,
                       TVellumUsedWidth& used) {
  const TVellumElement* element = box->Element();
  if (element == nullptr) return false;
  if (HasWidthPercentages(element->Css())) used.Exact = true;
  // Lines and boxes in a shared formatting context start at its left edge
  // only while no box on the way there lies left of its root.
  if (!element->IsBlockFormattingContext()) {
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
    return KeepOrForget(*block, true, used);
  }
  return false;
}

TVellumRenderItem* TVellumRenderFlex::Init() {
  return InitContainerItems(*this);
}

void TVellumRenderFlex::BuildLines(const CB& context, TVellumFormattingContext* fmt, bool is_row,
                                   float m, bool no_wrap) {
  Lines.clear();
  BreakIntoLines(context, fmt, is_row, m, no_wrap, true, items_, Lines);
}

void TVellumRenderFlex::BreakIntoLines(const CB& context, TVellumFormattingContext* fmt,
                                       bool is_row, float m, bool no_wrap, bool lay_out_out_of_flow,
                                       TItems& storage,
                                       std::vector<std::unique_ptr<TVellumFlexLine>>& out) {
  const TVellumCssProperties& css = Css();
  // 1.
  const float gap = GapOf(is_row ? css.ColumnGap : css.RowGap);
  const bool reverse =
      is_row ? css.FlexDirection == kFlexRowReverse : css.FlexDirection == kFlexColumnReverse;
  const bool wrap_reverse = css.FlexWrap == kFlexWrapReverse;
  // 2. The items, by value in document order (reserved first: the lines
  // point into them).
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
  const bool base_only = !lay_out_out_of_flow && no_wrap;
  bool orders_differ = false;
  for (size_t i = 0; i < count; ++i) {
    PrefetchChildAhead(*this, i);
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
    item->Init(context, fmt, css.AlignItems, measures_, base_only);
    if (!storage.InOrder.empty() && item->Order != storage.InOrder.front()->Order) {
      orders_differ = true;
    }
    storage.InOrder.push_back(item);
  }
  std::vector<TVellumFlexItem*> items = storage.InOrder;
  // 3. By order, ties in source order (sorted on copies of the keys, not
  // through the records).
  if (orders_differ) {
    std::vector<std::pair<int32_t, TVellumFlexItem*>> keyed;
    keyed.reserve(items.size());
    for (TVellumFlexItem* item : items) keyed.emplace_back(item->Order, item);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) items[i] = keyed[i].second;
  }
  // 4.-5.
  auto line = std::make_unique<TVellumFlexLine>(reverse, wrap_reverse);
  line->Gap = gap;
  for (TVellumFlexItem* item : items) {
    if (!line->Items.empty() && !no_wrap && m < line->MainSize + gap + item->MainSize) {
      out.push_back(std::move(line));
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
  }
  if (!line->Items.empty()) out.push_back(std::move(line));
}

bool TVellumRenderFlex::UsedWidth(const CB& cb, TVellumUsedWidth& used) {
  const TVellumCssProperties& css = Css();
  if (css.FlexDirection == kFlexColumn || css.FlexDirection == kFlexColumnReverse) return false;
  // As Layout, DoLayout and LayoutContent work a row's width out.
  CalcOutlines(cb.Width.Value);
  const CB own = CalcContainingBlock(cb);
  const CB context = own.NewWidth(own.RenderWidth.Value, own.SizeMode);
  const bool no_wrap = css.FlexWrap == kFlexNoWrap;
  // Where the line breaks depends on the width.
  if (!no_wrap) used.Exact = true;
  TVellumFormattingContext fmt;
  TItems items;
  std::vector<std::unique_ptr<TVellumFlexLine>> lines;
  {
    // The items' base sizes note how far they hold.
    const TVellumUsedWidthScope scope(&used);
    BreakIntoLines(context, &fmt, true, ClampLength(context.Width.Value), no_wrap, false, items,
                   lines);
  }
  float result = 0;
  for (const auto& line : lines) {
    result += line->BaseSizeSum;
    for (const TVellumFlexItem* item : line->Items) {
      if (HasWidthPercentages(CssOf(item->RenderItem))) used.Exact = true;
    }
  }
  UsedForContentWidth(*this, cb, own, ClampLength(result), used);
  return KeepOrForget(*this, true, used);
}

float TVellumRenderFlex::LayoutContent(bool, const CB& cb, TVellumFormattingContext* fmt, float x,
                                       float y) {
  const TVellumCssProperties& css = Css();
  const CB context = cb.NewWidth(cb.RenderWidth.Value, cb.SizeMode);
  const bool border_box = css.BoxSizing == 1;
  const float vertical_box = Borders.Top + Borders.Bottom + Padding.Top + Padding.Bottom;
  // 1.
  const bool is_row = css.FlexDirection != kFlexColumn && css.FlexDirection != kFlexColumnReverse;
  const bool reversed =
      css.FlexDirection == kFlexRowReverse || css.FlexDirection == kFlexColumnReverse;
  bool no_wrap = css.FlexWrap == kFlexNoWrap;
  bool auto_main = false;
  // 2. The main size.
  float m;
  if (is_row) {
    m = context.Width.Value;
  } else {
    if (cb.Height.ValueType == VT::cbAuto) {
      m = 0;
      no_wrap = true;
      auto_main = true;
    } else {
      m = cb.Height.Value - (border_box ? vertical_box : 0);
    }
    if (cb.MinHeight.ValueType != VT::cbNone && m < cb.MinHeight.Value) m = cb.MinHeight.Value;
    // A max-height above the height is where the column wraps.
    if (cb.MaxHeight.ValueType != VT::cbNone && m < cb.MaxHeight.Value) {
      m = cb.MaxHeight.Value;
      no_wrap = false;
    }
  }
  m = ClampLength(m);
  // 3.
  BuildLines(context, fmt, is_row, m, no_wrap);
  // 4. The main sizes line by line; then each item is measured (or laid
  // out) at its main size in document order, the order its boxes lie in
  // memory; then the lines' own figures.
  for (size_t k = 0; k < Lines.size(); ++k) {
    if (k + 1 < Lines.size()) PrefetchLineAhead(*Lines[k + 1], 0);
    Lines[k]->ResolveMainSizes(auto_main, m);
  }
  const std::vector<TVellumFlexItem*>& in_order = items_.InOrder;
  for (size_t i = 0; i < in_order.size(); ++i) {
    PrefetchItemAhead(in_order, i);
    in_order[i]->MeasureForLine(is_row, context, fmt, measures_);
  }
  float result = 0, max_main = 0, cross_sum = 0;
  for (auto& line : Lines) {
    if (is_row) result += line->BaseSizeSum;
    line->LayoutLine(is_row, context);
    max_main = std::max(max_main, line->MainSize);
    cross_sum += line->CrossSize;
    if (reversed) std::reverse(line->Items.begin(), line->Items.end());
  }
  // 5.
  if (m == 0) m = max_main;
  // 6.
  const float cross_gap = GapOf(is_row ? css.RowGap : css.ColumnGap);
  const auto lines = static_cast<float>(Lines.size());
  if (Lines.size() > 1) cross_sum += (lines - 1) * cross_gap;
  // 7. The free cross space.
  float free;
  if (is_row) {
    free = cb.Height.ValueType == VT::cbAuto
               ? 0
               : cb.Height.Value - (border_box ? vertical_box : 0) - cross_sum;
  } else {
    free = context.Width.Value - cross_sum;
    result = cross_sum;
  }
  free = ClampLength(free);
  // 8.
  uint8_t align = css.AlignContent;
  if (Lines.size() == 1 || free < 0) {
    if (align == kContentSpaceBetween) align = kContentFlexStart;
    if (align == kContentSpaceAround) align = kContentCenter;
  }
  // 9. Stretched lines; a rounding residue goes out 1 px at a time.
  if (align == kContentStretch && free > 0 && !Lines.empty()) {
    const float each = free / lines;
    for (auto& line : Lines) {
      line->CrossSize += each;
      free -= each;
    }
    for (auto& line : Lines) {
      if (!(free > 0)) break;
      line->CrossSize += 1;
      free -= 1;
    }
  }
  // 10.
  const bool wrap_reverse = css.FlexWrap == kFlexWrapReverse;
  if (wrap_reverse) std::reverse(Lines.begin(), Lines.end());
  // 11.
  float start = 0, half = 0, between = 0;
  switch (align) {
    case kContentFlexEnd:
      start = wrap_reverse ? 0 : free;
      break;
    case kContentEnd:
      start = free;
      break;
    case kContentCenter:
      start = free * 0.5f;
      break;
    case kContentSpaceBetween:
      if (Lines.size() > 1) between = free / (lines - 1);
      break;
    case kContentSpaceAround:
      half = between = free / (2 * lines);
      break;
    default:  // flex-start, start, stretch
      start = wrap_reverse ? free : 0;
      break;
  }
  // 12.
  for (size_t i = 0; i < Lines.size(); ++i) {
    TVellumFlexLine& line = *Lines[i];
    start += half;
    if (i > 0 && cross_gap > 0) start += cross_gap;
    line.CrossPos = start;
    start += line.CrossSize + between;
  }
  // 13.-14.
  uint8_t justify = css.JustifyContent;
  if (!is_row && (justify == kJustifyLeft || justify == kJustifyRight)) justify = kJustifyStart;
  float height = 0;
  for (size_t k = 0; k < Lines.size(); ++k) {
    if (k + 2 < Lines.size()) PrefetchLineAhead(*Lines[k + 2], 0);
    if (k + 1 < Lines.size()) PrefetchLineAhead(*Lines[k + 1], 1);
    height = std::max(height, Lines[k]->AlignLine(justify, is_row, context, fmt, m));
  }
  Pos.Height = height;
  // 15.
  Pos.X = x + LeftOutline();
  Pos.Y = y + TopOutline();
  return ClampLength(result);
}

float TVellumRenderFlex::Baseline(bool first) {
  const float top = TopOutline();
  if (Lines.empty() || Lines.front()->Items.empty()) return MarginBoxHeight();
  const TVellumFlexLine& line = *Lines.front();
  const TVellumCssProperties& css = Css();
  const bool is_row = css.FlexDirection != kFlexColumn && css.FlexDirection != kFlexColumnReverse;
  if (is_row) {
    const TVellumBaseline& a = first ? line.FirstBaseline : line.LastBaseline;
    const TVellumBaseline& b = first ? line.LastBaseline : line.FirstBaseline;
    for (const TVellumBaseline* baseline : {&a, &b}) {
      if (baseline->Kind != TVellumBaseline::kNone) {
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
