#include "html/layout/flex_container.h"

#include <algorithm>
#include <utility>

#include "html/css/css_properties.h"
#include "html/dom/element.h"
#include "html/dom/html_tag.h"
#include "html/layout/layout_values.h"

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

TVellumRenderItem* TVellumRenderFlex::Init() {
  return InitContainerItems(*this);
}

void TVellumRenderFlex::BuildLines(const CB& context, TVellumFormattingContext* fmt, bool is_row,
                                   float m, bool no_wrap) {
  const TVellumCssProperties& css = Css();
  // 1.
  const float gap = GapOf(is_row ? css.ColumnGap : css.RowGap);
  const bool reverse =
      is_row ? css.FlexDirection == kFlexRowReverse : css.FlexDirection == kFlexColumnReverse;
  const bool wrap_reverse = css.FlexWrap == kFlexWrapReverse;
  // 2.
  std::vector<std::unique_ptr<TVellumFlexItem>> items;
  items.reserve(ChildCount());
  bool orders_differ = false;
  for (size_t i = 0; i < ChildCount(); ++i) {
    TVellumRenderItem* child = Child(i);
    if (IsOutOfFlow(child)) {
      // Not an item: laid out at the static position, the content corner.
      child->Layout(context, fmt, 0, 0, false);
      continue;
    }
    std::unique_ptr<TVellumFlexItem> item;
    if (is_row) {
      item = std::make_unique<TVellumFlexItemRow>(child);
    } else {
      item = std::make_unique<TVellumFlexItemColumn>(child);
    }
    item->Init(context, fmt, css.AlignItems, measures_);
    item->SourceIndex = static_cast<int32_t>(i);
    if (!items.empty() && item->Order != items.front()->Order) orders_differ = true;
    items.push_back(std::move(item));
  }
  // 3. By order, ties in source order.
  if (orders_differ) {
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a->Order < b->Order; });
  }
  // 4.-5.
  Lines.clear();
  auto line = std::make_unique<TVellumFlexLine>(reverse, wrap_reverse);
  line->Gap = gap;
  for (auto& item : items) {
    if (!line->Items.empty() && !no_wrap && m < line->MainSize + gap + item->MainSize) {
      Lines.push_back(std::move(line));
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
    line->Items.push_back(std::move(item));
  }
  if (!line->Items.empty()) Lines.push_back(std::move(line));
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
  // 4.
  float result = 0, max_main = 0, cross_sum = 0;
  for (auto& line : Lines) {
    if (is_row) result += line->BaseSizeSum;
    line->LayoutLine(auto_main, is_row, fmt, context, m, measures_);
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
  for (auto& line : Lines) {
    height = std::max(height, line->AlignLine(justify, is_row, context, fmt, m));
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
