// The flex line: resolving flexible lengths (CSS Flexible Box Layout 9.7),
// main-axis placement with auto margins and justify-content, and the line's
// cross size and baseline.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "html/css/css_properties.h"
#include "html/layout/flex_item.h"
#include "html/layout/layout_values.h"
#include "html/layout/render_box.h"

namespace orvelle {
namespace {

float HorizontalOutlines(const TVellumFlexMeasure& m) {
  return m.Margins.Left + m.Margins.Right + m.Borders.Left + m.Borders.Right + m.Padding.Left +
         m.Padding.Right;
}

float VerticalOutlines(const TVellumFlexMeasure& m) {
  return m.Margins.Top + m.Margins.Bottom + m.Borders.Top + m.Borders.Bottom + m.Padding.Top +
         m.Padding.Bottom;
}

}  // namespace

TVellumFlexLine::TVellumFlexLine(bool reverse, bool wrap_reverse)
    : Reverse(reverse), WrapReverse(wrap_reverse) {}

// Three items with a Gap of 10 give 20. The size test keeps an empty line from wrapping round in
// the unsigned size() - 1.
float TVellumFlexLine::Gaps() const {
  if (Gap > 0 && Items.size() >= 2) return static_cast<float>(Items.size() - 1) * Gap;
  return 0;
}

// With auto_main set nothing is written, so the items keep the hypothetical MainSize they came
// with. Otherwise the gaps come off M here, and ResolveFlexibleLengths must not take them off
// again.
void TVellumFlexLine::ResolveMainSizes(bool auto_main, float m) {
  // css-flexbox-1 §9.3 step 6: resolve the flexible lengths (§9.7).
  if (!auto_main) ResolveFlexibleLengths(ClampLength(m - Gaps()));
}

// Built from line_width_ and, for columns, line_height_, so it means something only once
// LayOutEarly or MeasureForLine has set them. A row imposes the width alone and leaves the height
// to the content.
TVellumContainingBlockContext TVellumFlexItem::LineCb(
    const TVellumContainingBlockContext& context) const {
  if (IsRow()) return context.NewWidth(line_width_, {TVellumSizeModeFlag::smWidthImposed});
  return context.NewWidthHeight(
      line_width_, line_height_,
      {TVellumSizeModeFlag::smWidthImposed, TVellumSizeModeFlag::smHeightImposed});
}

void TVellumFlexItem::SetLineSizes(const TVellumFlexMeasure& m) {
  LineSizes.OuterWidth = m.OuterWidth;
  LineSizes.OuterHeight = m.OuterHeight;
  LineSizes.ContentWidth = m.ContentWidth;
  LineSizes.FirstBaseline = m.FirstBaseline;
  LineSizes.VerticalOutlines = VerticalOutlines(m);
}

// Uses the row formula for the width, so it fits row items only, and it goes through cache_, which
// must be set by then. early_ takes over laid_out_: where LayOut only measured, MeasureForLine
// later goes its full way.
void TVellumFlexItem::LayOutEarly(const TVellumContainingBlockContext& context,
                                  TVellumFloatRegistry* fmt) {
  line_width_ = MainSize - HorizontalExtras();
  SetLineSizes(cache_->LayOut(RenderItem, LineCb(context), fmt, SourceIndex, laid_out_));
  early_ = laid_out_;
  early_main_ = MainSize;
}

void TVellumFlexItem::MeasureForLine(bool is_row, const TVellumContainingBlockContext& context,
                                     TVellumFloatRegistry* fmt, TVellumFlexMeasureCache& cache) {
  TVellumRenderItem* r = RenderItem;
  // An early layout is good for one check only, so the flag is dropped whether or not the layout
  // is kept.
  if (early_) {
    // Laid out for good at this width already: its box is not needed again.
    early_ = false;
    // (The outlines do not depend on the width: the same main size gives
    // the same containing block.)
    if (MainSize == early_main_) return;
    // The line gave the item another main size than the early layout had, so that layout is not
    // the final one and the item is sized afresh below.
    laid_out_ = false;
  }
  if (!is_row) {
    // Columns: the width the content asks for, then the main size.
    const TVellumFlexMeasure first = cache.Measure(r, context, fmt, SourceIndex);
    // Used includes the outlines, so they come off first: 120 with outlines of 30 leaves a content
    // width of 90, to which the sizing extras are added. The height below is derived from MainSize
    // in the same way, with the outlines this first measure found.
    line_width_ = first.Used - HorizontalOutlines(first) + HorizontalSizingExtras();
    line_height_ = MainSize - VerticalOutlines(first) + VerticalSizingExtras();
  } else {
    line_width_ = MainSize - HorizontalExtras();
  }
  const TVellumContainingBlockContext line_cb = LineCb(context);
  // Only a box without content is laid out for good here: the layout of
  // content may depend on what measures it met before.
  TVellumFlexMeasure m;
  // An item that stretching will lay out again gets no final layout here, and laid_out_ must then
  // be false so that nothing takes this measure for one.
  if (StretchLaysOut() || r->ChildCount() != 0) {
    laid_out_ = false;
    m = cache.Measure(r, line_cb, fmt, SourceIndex);
  } else {
    m = cache.LayOut(r, line_cb, fmt, SourceIndex, laid_out_);
  }
  SetLineSizes(m);
}

// Reads only the LineSizes that MeasureForLine left, so each item must have been measured first.
// MainSize changes its meaning here: the gaps it held while the line was built are gone, which
// AlignLine relies on when it subtracts them itself.
void TVellumFlexLine::LayoutLine(bool is_row, const TVellumContainingBlockContext& context) {
  // §9.4 steps 7-8: the items' hypothetical cross sizes and the line's own.
  MainSize = 0;
  CrossSize = 0;
  FirstBaseline.Init();
  LastBaseline.Init();
  if (!is_row) {
    // 4. Columns.
    bool limited = context.Width.ValueType != TVellumValueType::cbAuto;
    float limit = context.Width.Value;
    // The cap on the cross size is the smaller of the container's width and maximum width, or
    // whichever of the two is set. With neither, the widest item decides.
    if (context.MaxWidth.ValueType != TVellumValueType::cbNone &&
        (!limited || context.MaxWidth.Value < limit)) {
      limit = context.MaxWidth.Value;
      limited = true;
    }
    for (const TVellumFlexItem* item : Items) {
      MainSize += item->LineSizes.OuterHeight;
      CrossSize = std::max(CrossSize, item->LineSizes.OuterWidth);
    }
    // A negative limit would otherwise give the line a negative cross size.
    if (limited && CrossSize > limit) CrossSize = std::max(limit, 0.0f);
    return;
  }
  // 5. Rows.
  bool limited = context.Height.ValueType != TVellumValueType::cbAuto;
  float limit = context.Height.Value;
  if (context.MaxHeight.ValueType != TVellumValueType::cbNone &&
      (!limited || context.MaxHeight.Value < limit)) {
    limit = context.MaxHeight.Value;
    limited = true;
  }
  // Ascent and descent are kept apart because the tallest parts may come from different items:
  // outer heights 30 and 35 with baselines at 20 and 10 give an ascent of 20 and a descent of 25,
  // so 45 in all, more than either item.
  float max_ascent = 0, max_descent = 0, non_baseline = 0;
  for (const TVellumFlexItem* item : Items) {
    const float outer = item->LineSizes.OuterHeight;
    if (item->AlignSelf == TVellumCssAlignment::Baseline) {
      if (FirstBaseline.Kind == TVellumBaseline::Anchor::kNone) {
        FirstBaseline.Kind =
            WrapReverse ? TVellumBaseline::Anchor::kBottom : TVellumBaseline::Anchor::kTop;
      }
      const float b = item->LineSizes.FirstBaseline;
      max_ascent = std::max(max_ascent, b);
      max_descent = std::max(max_descent, outer - b);
    } else {
      non_baseline = std::max(non_baseline, outer);
    }
    MainSize += item->LineSizes.OuterWidth;
  }
  // §9.4 step 8: the line's cross size, from the baseline-aligned items and
  // the others.
  CrossSize = std::max(max_ascent + max_descent, non_baseline);
  if (limited && CrossSize > limit) CrossSize = std::max(limit, 0.0f);
  FirstBaseline.Adjust(-max_ascent, max_descent);
}

// Turns each item's hypothetical MainSize into its target. An item is settled once Frozen; the
// others are recomputed from FlexBaseSize in each round, as every freeze changes the space left to
// them. A line that fits X exactly takes the shrinking branch.
void TVellumFlexLine::ResolveFlexibleLengths(float x) {
  if (Items.empty()) return;
  // The hypothetical sizes without the gaps decide between growing and
  // shrinking, as the free space X has the gaps taken off already.
  float hypothetical = 0;
  for (const auto& item : Items) hypothetical += item->MainSize;
  const bool growing = x > hypothetical;
  const auto factor = [&](const TVellumFlexItem& item) {
    return growing ? item.Grow : item.Shrink;
  };
  // 1. Initial freeze.
  float initial_free = x;
  size_t unfrozen = 0;
  for (auto& item : Items) {
    // An item stays at its hypothetical size if it cannot flex in this direction, or if clamping
    // already moved it against that direction, such as a maximum below its base size while the
    // line grows.
    const bool freeze = factor(*item) == 0 || (growing && item->MainSize < item->FlexBaseSize) ||
                        (!growing && item->MainSize > item->FlexBaseSize);
    item->Frozen = freeze;
    item->Violation = freeze ? TVellumFlexViolation::FrozenAtStart : TVellumFlexViolation::None;
    initial_free -= freeze ? item->MainSize : item->FlexBaseSize;
    if (!freeze) ++unfrozen;
  }
  // 2. Every round freezes at least one item.
  while (unfrozen > 0) {
    double remaining = x;
    int64_t sum_factors = 0;
    double sum_scaled = 0;
    for (const auto& item : Items) {
      if (item->Frozen) {
        remaining -= item->MainSize;
      } else {
        remaining -= item->FlexBaseSize;
        sum_factors += factor(*item);
        sum_scaled += item->ScaledShrink;
      }
    }
    // Factors adding up to less than 1 hand out only that fraction of the initial free space. A
    // lone item with a grow factor of 500 and 100 px free gets 50, and the rest stays free.
    if (sum_factors < kFlexFactorScale) {
      const double limit =
          double{initial_free} * static_cast<double>(sum_factors) / kFlexFactorScale;
      if (growing ? remaining > limit : remaining < limit) remaining = limit;
    }
    // The test on the sums also keeps the divisions below from dividing by zero.
    const bool distribute = remaining != 0 && (growing ? sum_factors != 0 : sum_scaled != 0);
    if (distribute) {
      for (auto& item : Items) {
        if (item->Frozen) continue;
        // Shrinking is weighted by size: bases of 300 and 100 without extras, equal shrink factors
        // and X of 300 lose 75 and 25, giving 225 and 75.
        const double share = growing ? remaining * item->Grow / static_cast<double>(sum_factors)
                                     : remaining * item->ScaledShrink / sum_scaled;
        item->MainSize = ClampLength(static_cast<float>(item->FlexBaseSize + share));
      }
    }
    // Violations.
    double total = 0;
    for (auto& item : Items) {
      if (item->Frozen) continue;
      const float before = item->MainSize;
      item->Violation = TVellumFlexViolation::None;
      if (item->MainSize < item->MinMainSize) {
        item->MainSize = item->MinMainSize;
        item->Violation = TVellumFlexViolation::Min;
      } else if (!item->MaxMainSize.IsDefault() && item->MainSize > item->MaxMainSize.Value()) {
        item->MainSize = item->MaxMainSize.Value();
        item->Violation = TVellumFlexViolation::Max;
      }
      total += item->MainSize - before;
    }
    // Freezing the side that outweighs the other guarantees progress, as a nonzero total needs a
    // violation of that kind. With X of 300, two equally growing items of base 0 and a minimum of
    // 200 on the first, both get 150; the first is raised to 200 and frozen, and the next round
    // gives the second 100.
    const TVellumFlexViolation freeze_kind =
        total > 0 ? TVellumFlexViolation::Min : TVellumFlexViolation::Max;
    for (auto& item : Items) {
      if (item->Frozen) continue;
      if (total == 0 || item->Violation == freeze_kind) {
        item->Frozen = true;
        --unfrozen;
      } else {
        item->Violation = TVellumFlexViolation::None;
      }
    }
  }
}

void TVellumFlexLine::DistributeAutoMargins(float free) {
  if (!(free > 0) || StartAutoMargins + EndAutoMargins == 0 || Items.empty()) return;
  // The share is per item side, auto or not, so sides without an auto margin leave their part in
  // left for the second pass.
  const float share = free / (2.0f * static_cast<float>(Items.size()));
  float left = free;
  int64_t count = 0;
  for (auto& item : Items) {
    for (TVellumDefValue* margin : {&item->MainStartMargin, &item->MainEndMargin}) {
      if (margin->IsDefault()) continue;
      margin->SetValue(margin->Value() + share);
      item->MainSize += share;
      // The line's sum grows along with the item's, so that AlignLine finds the space used up when
      // it works out free again.
      MainSize += share;
      left -= share;
      ++count;
    }
  }
  if (!(left > 0) || count == 0) return;
  // What remains goes out 1 px at a time to the auto margins in turn, the
  // last grant possibly overshooting by less than 1 px: margin k gets the
  // grants k, k + count, k + 2 count, ...
  const auto grants = static_cast<int64_t>(std::ceil(left));
  int64_t k = 0;
  for (auto& item : Items) {
    for (TVellumDefValue* margin : {&item->MainStartMargin, &item->MainEndMargin}) {
      if (margin->IsDefault()) continue;
      // With 100 px free, two items and three auto margins, each first gets 25; the 25 left are
      // split as 9, 8 and 8, so the margins end at 34, 33 and 33.
      const int64_t mine = grants / count + (k < grants % count ? 1 : 0);
      const auto px = static_cast<float>(mine);
      margin->SetValue(margin->Value() + px);
      item->MainSize += px;
      MainSize += px;
      ++k;
    }
  }
}

// Needs MainSize as LayoutLine summed it. The steps depend on their order: auto margins take the
// space first, and justify-content sees only what they left.
float TVellumFlexLine::AlignLine(TVellumCssJustifyContent justify, bool is_row,
                                 const TVellumContainingBlockContext& context,
                                 TVellumFloatRegistry* fmt, float m) {
  const float gaps = Gaps();
  // §9.5 step 12: the free space goes to auto margins first.
  float free = m - MainSize - gaps;
  DistributeAutoMargins(free);
  free = m - MainSize - gaps;
  // §9.5 step 12, then: justify-content, with the fallbacks of §8.2.
  const size_t n = Items.size();
  // A single item or an overflowing line has nothing to spread between items, so the spacing
  // keywords become plain alignments. This also keeps before and after from going negative.
  if (n == 1 || free < 0) {
    if (justify == TVellumCssJustifyContent::SpaceBetween)
      justify = TVellumCssJustifyContent::FlexStart;
    if (justify == TVellumCssJustifyContent::SpaceAround ||
        justify == TVellumCssJustifyContent::SpaceEvenly)
      justify = TVellumCssJustifyContent::Center;
  }
  if (!is_row &&
      (justify == TVellumCssJustifyContent::Left || justify == TVellumCssJustifyContent::Right))
    justify = TVellumCssJustifyContent::Start;
  // 4.
  float lead = 0, before = 0, after = 0, rest = 0;
  const auto count = static_cast<float>(n);
  switch (justify) {
    case TVellumCssJustifyContent::FlexEnd:
      // Reverse swaps the ends for the flex-relative keywords only; start, end, left and right
      // below ignore it.
      lead = Reverse ? 0 : free;
      break;
    case TVellumCssJustifyContent::Center:
      lead = free * 0.5f;
      break;
    case TVellumCssJustifyContent::SpaceBetween:
      if (n > 1) {
        // For four items and 90 px free, 30 follows each item; the 30 added after the last one
        // moves nothing.
        after = free / (count - 1);
        rest = free - (count - 1) * after;
      }
      break;
    case TVellumCssJustifyContent::SpaceAround:
      if (n > 0) {
        // Two items with 100 px free get 25 on both sides, so 50 lies between them and 25 at each
        // end.
        before = after = free / (2 * count);
        rest = free - 2 * count * before;
      }
      break;
    case TVellumCssJustifyContent::SpaceEvenly:
      // Two items with 90 px free are each preceded by 30, and the last 30 stays behind the
      // second.
      before = free / (count + 1);
      rest = free - (count + 1) * before;
      break;
    case TVellumCssJustifyContent::Start:
    case TVellumCssJustifyContent::Left:
      lead = 0;
      break;
    case TVellumCssJustifyContent::End:
    case TVellumCssJustifyContent::Right:
      lead = free;
      break;
    default:  // normal, flex-start, stretch
      lead = Reverse ? free : 0;
      break;
  }
  // 5.
  float pos = lead;
  float bottom = 0;
  for (size_t i = 0; i < n; ++i) {
    PrefetchItemAhead(Items, i);
    TVellumFlexItem& item = *Items[i];
    pos += before;
    if (i > 0 && Gap > 0) pos += Gap;
    if (before > 0 && rest > 0) {
      pos += 1;
      rest -= 1;
    }
    item.PlaceItem(*this, context, fmt, pos);
    // Asked for after PlaceItem, so that the advance follows the item as it was placed.
    pos += item.GetOuterMainSize() + after;
    if (after > 0 && rest > 0) {
      pos += 1;
      rest -= 1;
    }
    const TVellumRenderItem* r = item.RenderItem;
    // Taking the top outline off Pos.Y gives the top of the margin box, and its height then leads
    // to the outer bottom. An empty line returns 0.
    bottom = std::max(bottom, r->Pos.Y - r->TopOutline() + r->MarginBoxHeight());
  }
  return bottom;
}

}  // namespace orvelle
