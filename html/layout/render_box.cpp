/*
 * Turns an element's computed lengths into the geometry of its box and runs the box's layout from
 * the outside in. Layout is the way in: it resolves the outlines, sets the position, picks a new
 * float registry or the caller's, and hands over to DoLayout. CalcContainingBlock derives the size
 * limits for the content, and the margin helpers serve the parent's stacking. Style fields are
 * read from a copy that RefreshStyle builds per epoch, partly from a per-thread table. A box with
 * its own formatting context also remembers its last result and is only moved when the same layout
 * is asked for again.
 */
#include "html/layout/render_box.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <utility>

#include "html/base/block_pool.h"
#include "html/css/css_properties.h"
#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/layout/float_registry.h"
#include "html/layout/layout_values.h"
#include "html/layout/render_block.h"

namespace orvelle {
namespace {

bool IsFlexDisplay(TVellumCssDisplay d) {
  return d == TVellumCssDisplay::Flex || d == TVellumCssDisplay::InlineFlex;
}
bool IsGridDisplay(TVellumCssDisplay d) {
  return d == TVellumCssDisplay::Grid || d == TVellumCssDisplay::InlineGrid;
}

// Sets Value from a length property: keywords leave it as it is.
void CalcContainingBlockLength(const TVellumElement* element, const TVellumCssLength& length,
                               float base, TVellumTypedValue& value) {
  if (length.IsPredefined()) return;
  // A calc length counts as a percentage only when it has a percent part: calc(50% - 10px) on a
  // base of 200 gives 90 and cbPercentage, calc(5px + 5px) gives 10 and cbAbsolute.
  if (length.Units() == TVellumCssUnits::cssUnitsCalc) {
    value.Value = ResolveLength(length, base);
    value.ValueType = length.CalcPercentPart() != 0 ? TVellumValueType::cbPercentage
                                                    : TVellumValueType::cbAbsolute;
  } else if (length.Units() == TVellumCssUnits::cssUnitsPercentage) {
    value = TVellumTypedValue::Make(ResolveLength(length, base), TVellumValueType::cbPercentage);
  } else {
    value = TVellumTypedValue::Make(LengthToPx(element, length, 0), TVellumValueType::cbAbsolute);
  }
}

}  // namespace

const TVellumCssProperties& InitialCssOfBox() {
  // Made on first use and never deleted, so the reference stays valid until the process ends, even
  // while other static objects are being destroyed.
  static const TVellumCssProperties* const kInitial = new TVellumCssProperties();
  return *kInitial;
}

// Compares positions in the enumeration, so the table-internal values must stay together between
// TableCell and TableRowGroup.
bool IsTableInternalDisplay(TVellumCssDisplay display) {
  return display >= TVellumCssDisplay::TableCell && display <= TVellumCssDisplay::TableRowGroup;
}

namespace {

// The outlines of Box from its element's computed lengths.
void SetOutlines(const TVellumElement* element, TVellumRenderItem& box) {
  const TVellumCssProperties& css = element->Css();
  const auto px = [&](const TVellumCssLength& l) { return LengthToPx(element, l, 0); };
  box.Margins = {px(css.Margins.Left), px(css.Margins.Right), px(css.Margins.Top),
                 px(css.Margins.Bottom)};
  box.Padding = {px(css.Paddings.Left), px(css.Paddings.Right), px(css.Paddings.Top),
                 px(css.Paddings.Bottom)};
  box.Borders = {px(css.Borders.Left.Width), px(css.Borders.Right.Width), px(css.Borders.Top.Width),
                 px(css.Borders.Bottom.Width)};
  // Margins do not apply to the inner parts of a table. FillCssPart and CalcOutlines clear them
  // too, and the three have to agree.
  if (IsTableInternalDisplay(css.Display)) box.Margins.Clear();
}

#ifndef NDEBUG
// Debug builds check that Box's outlines are the ones its element's lengths give.
bool OutlinesOf(const TVellumElement* element, const TVellumRenderItem& box) {
  TVellumRenderItem resolved(nullptr);
  SetOutlines(element, resolved);
  const auto same = [](const TVellumMargins& a, const TVellumMargins& b) {
    return a.Left == b.Left && a.Right == b.Right && a.Top == b.Top && a.Bottom == b.Bottom;
  };
  return same(box.Margins, resolved.Margins) && same(box.Padding, resolved.Padding) &&
         same(box.Borders, resolved.Borders);
}
#endif

}  // namespace

TVellumRenderBox::TVellumRenderBox(TVellumElement* element) : TVellumRenderItem(element) {
  IsLayoutBox = true;
  if (element == nullptr) return;
  // A run's record keeps every box length at its initial value, 0 px: the
  // outlines stay as they are made (nearly every box is a run's).
  if (element->HasRunCss()) {
    assert(OutlinesOf(element, *this));
    return;
  }
  SetOutlines(element, *this);
}

void* TVellumRenderBox::TLayoutMemo::operator new(std::size_t size) {
  return TVellumBlockPool<sizeof(TLayoutMemo)>::Allocate(size);
}

void TVellumRenderBox::TLayoutMemo::operator delete(void* block, std::size_t size) noexcept {
  TVellumBlockPool<sizeof(TLayoutMemo)>::Free(block, size);
}

TVellumDocument* TVellumRenderBox::Document() const {
  return Element() == nullptr ? nullptr : Element()->Document();
}

std::unique_ptr<TVellumRenderItem> TVellumRenderBox::Clone() const {
  return std::make_unique<TVellumRenderBox>(Element());
}

TVellumRenderItem* TVellumRenderBox::Init() {
  if (Parent() == nullptr) ResetListNumbering();
  return TVellumRenderItem::Init();
}

namespace {

// A length whose pixels do not depend on the containing block.
bool IsFixedLength(const TVellumCssLength& l) {
  // Keywords count as fixed because no base changes them. A calc length does not, even one without
  // a percent part, so it takes the slower path in CalcOutlines.
  return l.IsPredefined() || (l.Units() != TVellumCssUnits::cssUnitsPercentage &&
                              l.Units() != TVellumCssUnits::cssUnitsCalc);
}

}  // namespace

namespace {

// The fields of a box's style copy that its computed values alone decide.
// Most boxes share their record with others (the runs of one parent, elements
// styled alike), so these are worked out once per record and epoch and copied
// into every box that has it.
struct TCssPartMemo {
  // Css and Epoch together are the key: the address alone could stand for values of an earlier
  // epoch.
  const TVellumCssProperties* Css = nullptr;
  uint64_t Epoch = 0;
  TVellumRenderBox::TBoxStyle Style;
};

constexpr size_t kCssPartMemoSlots = 64;

// Each address maps to one slot, and records that meet in a slot replace each other. The shift by
// 58 leaves six bits, 0 to 63, so it must change with the table size. The table is per thread and
// needs no lock.
TCssPartMemo& CssPartMemoFor(const TVellumCssProperties* css) {
  thread_local TCssPartMemo slots[kCssPartMemoSlots];
  const auto key = reinterpret_cast<uintptr_t>(css) >> 4;
  return slots[(key * 0x9E3779B97F4A7C15ull) >> 58];
}
static_assert(kCssPartMemoSlots == 64, "the slot is the top six bits of the hash");

// Only what the record alone decides may be set here, because the result is copied into every box
// with that record; what depends on the element or the parent belongs in RefreshStyle. A field
// added here needs its line in SameCssPart too, or the debug check will not see it.
void FillCssPart(const TVellumCssProperties& css, TVellumRenderBox::TBoxStyle& s) {
  s.Display = css.Display;
  s.Position = css.Position;
  s.Float = css.Float;
  s.Overflow = css.Overflow;
  s.Visibility = css.Visibility;
  s.BoxSizing = css.BoxSizing;
  s.InNormalFlow = css.Position != TVellumCssPosition::Absolute &&
                   css.Position != TVellumCssPosition::Fixed &&
                   css.Display != TVellumCssDisplay::None;
  s.DefiniteBasis = !css.FlexBasis.IsPredefined() && css.FlexBasis.Val() >= 0;
  s.AutoMarginLeft = css.Margins.Left.IsPredefined();
  s.AutoMarginRight = css.Margins.Right.IsPredefined();
  s.ZIndex = css.ZIndex();
  // These are the ten lengths CalcOutlines sets. A single percentage or calc among them makes the
  // whole set unfixed, and CalcOutlines then resolves them all on each call.
  const TVellumCssLength* outlines[] = {
      &css.Paddings.Left,      &css.Paddings.Right,      &css.Paddings.Top, &css.Paddings.Bottom,
      &css.Borders.Left.Width, &css.Borders.Right.Width, &css.Margins.Left, &css.Margins.Right,
      &css.Margins.Top,        &css.Margins.Bottom};
  s.FixedOutlines = std::all_of(std::begin(outlines), std::end(outlines),
                                [](const TVellumCssLength* l) { return IsFixedLength(*l); });
  // Otherwise these fields keep what the slot held before, so they mean something only while
  // FixedOutlines is true. SameCssPart leaves them out in that case.
  if (s.FixedOutlines) {
    const auto r = [](const TVellumCssLength& l) { return ResolveLength(l, 0); };
    s.Padding = {r(css.Paddings.Left), r(css.Paddings.Right), r(css.Paddings.Top),
                 r(css.Paddings.Bottom)};
    s.BorderLeft = r(css.Borders.Left.Width);
    s.BorderRight = r(css.Borders.Right.Width);
    s.Margins = {r(css.Margins.Left), r(css.Margins.Right), r(css.Margins.Top),
                 r(css.Margins.Bottom)};
    if (IsTableInternalDisplay(css.Display)) s.Margins.Clear();
  }
  // Whether the box is a flex or grid item depends on its parent, not on the
  // record: the block is filled for every record (its sizes serve every box)
  // and RefreshStyle marks it made for items only.
  s.Flex = TVellumFlexStyle{};
  MakeFlexStyle(css, s.Flex);
}

#ifndef NDEBUG
bool SameMargins(const TVellumMargins& a, const TVellumMargins& b) {
  return a.Left == b.Left && a.Right == b.Right && a.Top == b.Top && a.Bottom == b.Bottom;
}

bool SameFlexPart(const TVellumFlexStyle& a, const TVellumFlexStyle& b) {
  return a.Made == b.Made && a.Plain == b.Plain && a.WidthPercentages == b.WidthPercentages &&
         a.AlignSelf == b.AlignSelf && a.Keywords == b.Keywords && a.AutoMargins == b.AutoMargins &&
         a.BasisKeyword == b.BasisKeyword && a.Order == b.Order &&
         std::memcmp(&a.Grow, &b.Grow, sizeof a.Grow) == 0 &&
         std::memcmp(&a.Shrink, &b.Shrink, sizeof a.Shrink) == 0 &&
         std::memcmp(a.Lengths, b.Lengths, sizeof a.Lengths) == 0;
}

bool SameCssPart(const TVellumRenderBox::TBoxStyle& a, const TVellumRenderBox::TBoxStyle& b) {
  return SameFlexPart(a.Flex, b.Flex) && a.Display == b.Display && a.Position == b.Position &&
         a.Float == b.Float && a.Overflow == b.Overflow && a.Visibility == b.Visibility &&
         a.BoxSizing == b.BoxSizing && a.InNormalFlow == b.InNormalFlow &&
         a.DefiniteBasis == b.DefiniteBasis && a.AutoMarginLeft == b.AutoMarginLeft &&
         a.AutoMarginRight == b.AutoMarginRight && a.ZIndex == b.ZIndex &&
         a.FixedOutlines == b.FixedOutlines &&
         (!a.FixedOutlines ||
          (SameMargins(a.Padding, b.Padding) && SameMargins(a.Margins, b.Margins) &&
           a.BorderLeft == b.BorderLeft && a.BorderRight == b.BorderRight));
}
#endif

}  // namespace

// Rebuilds the style copy in two layers: first the record's shared part, then the fields that
// depend on this box, its element and its parent. The order matters, since the copy from the slot
// overwrites the whole of s.
void TVellumRenderBox::RefreshStyle() const {
  const TVellumElement* element = Element();
  const TVellumCssProperties& css = CssOf(this);
  TBoxStyle& s = style_;
  const uint64_t epoch = TVellumLayoutInputs::Epoch();
  // The record's part: no computed value changes within an epoch.
  TCssPartMemo& memo = CssPartMemoFor(&css);
  if (memo.Css != &css || memo.Epoch != epoch) {
    memo.Css = &css;
    memo.Epoch = epoch;
    FillCssPart(css, memo.Style);
  }
  s = memo.Style;
#ifndef NDEBUG
  {
    TBoxStyle fresh;
    FillCssPart(css, fresh);
    assert(SameCssPart(fresh, s));
  }
#endif
  s.Epoch = epoch;
  s.Document = element == nullptr ? nullptr : element->Document();
  s.HasElement = element != nullptr;
  s.OwnContext = element != nullptr && element->IsBlockFormattingContext();
  s.InNormalFlow = element != nullptr && s.InNormalFlow;
  const TVellumRenderItem* parent = Parent();
  const TVellumCssProperties* parent_css =
      parent != nullptr && parent->Element() != nullptr ? &CssOf(parent) : nullptr;
  const bool flex_parent = parent_css != nullptr && IsFlexDisplay(parent_css->Display);
  // Relies on the order of the enumeration: the row directions end with RowReverse and the column
  // ones begin with Column.
  s.FlexRowItem = flex_parent && parent_css->FlexDirection <= TVellumCssFlexDirection::RowReverse;
  s.FlexColumnItem = flex_parent && parent_css->FlexDirection >= TVellumCssFlexDirection::Column;
  const TVellumCssDisplay parent_display = DisplayOf(parent);
  s.FlexOrGridItem = IsFlexDisplay(parent_display) || IsGridDisplay(parent_display);
  s.Flex.Made = s.FlexOrGridItem;
  // The alignment comes from the element's parent in the document, while the flex and grid fields
  // above come from the parent box; the two need not be the same element.
  const TVellumElement* parent_element = element == nullptr ? nullptr : element->Parent();
  s.ParentTextAlign =
      parent_element == nullptr ? TVellumCssTextAlign::Left : parent_element->Css().TextAlign;
}

void TVellumRenderBox::CalcOutlines(float parent_width) {
  const TBoxStyle& s = Style();
  if (s.FixedOutlines) {
    // The same values as below, worked out once (top and bottom borders are
    // not outlines this step sets).
    Padding = s.Padding;
    Borders.Left = s.BorderLeft;
    Borders.Right = s.BorderRight;
    Margins = s.Margins;
    return;
  }
  const TVellumCssProperties& css = Css();
  // Percentages are of the parent's width, the vertical ones too. A parent
  // squeezed below its own outlines leaves no room, not negative room: a
  // percentage of it must not make paddings or borders negative.
  const float base = std::max(parent_width, 0.0f);
  // A padding of 10% in a parent 300 wide is 30 on all four sides; in a parent of width -20 it is
  // 0.
  const auto r = [&](const TVellumCssLength& l) { return ResolveLength(l, base); };
  Padding.Left = r(css.Paddings.Left);
  Padding.Right = r(css.Paddings.Right);
  Borders.Left = r(css.Borders.Left.Width);
  Borders.Right = r(css.Borders.Right.Width);
  Padding.Top = r(css.Paddings.Top);
  Padding.Bottom = r(css.Paddings.Bottom);
  if (IsTableInternalDisplay(css.Display)) {
    Margins.Clear();
  } else {
    Margins = {r(css.Margins.Left), r(css.Margins.Right), r(css.Margins.Top),
               r(css.Margins.Bottom)};
  }
}

// A stored layout holds only for the same render generation, pass and constraints. The position is
// not compared, as Layout moves the box to the new x and y. Without a document there is no
// generation to compare, so nothing is reused.
bool TVellumRenderBox::SameLayout(const TVellumContainingBlockContext& cb, bool second_pass) const {
  const TVellumDocument* document = Style().Document;
  return memo_ != nullptr && document != nullptr &&
         memo_->Generation == document->RenderGeneration() && memo_->SecondPass == second_pass &&
         SameCb(memo_->Cb, cb);
}

float TVellumRenderBox::Layout(const TVellumContainingBlockContext& cb, TVellumFloatRegistry* fmt,
                               float x, float y, bool second_pass) {
  const TBoxStyle& style = Style();
  const bool own_context = fmt == nullptr || !style.HasElement || style.OwnContext;
  if (own_context && SameLayout(cb, second_pass)) {
    // Laid out with the same constraints earlier in this pass: its content
    // does not depend on anything outside, so it is only moved.
    Margins = memo_->Margins;
    // The outlines come back as DoLayout left them, and before the position, which needs them.
    // What the parent changed later, such as auto margins, is undone, and the parent applies it
    // afresh.
    Padding = memo_->Padding;
    Borders = memo_->Borders;
    Pos = memo_->Pos;
    Pos.X = x + LeftOutline();
    Pos.Y = y + TopOutline();
    return memo_->Result;
  }
  CalcOutlines(cb.Width.Value);
  Pos.Clear();
  Pos.X = x + LeftOutline();
  Pos.Y = y + TopOutline();
  float used;
  if (own_context) {
    // A new formatting context: floats outside are not seen inside. It is
    // freed on every way out.
    TVellumFloatRegistry context;
    used = DoLayout(cb, &context, x, y, second_pass);
    const TVellumDocument* document = style.Document;
    // A layout made while measuring is not stored, and the older result is given up as well,
    // because the children may have been moved since it was made.
    if (TVellumMeasureScope::Active()) {
      ForgetLayout();
    } else if (document != nullptr) {
      if (memo_ == nullptr) memo_ = std::make_unique<TLayoutMemo>();
      *memo_ = TLayoutMemo{
          document->RenderGeneration(), cb, second_pass, used, Pos, Margins, Padding, Borders};
    }
  } else {
    const float dx = x + LeftOutline();
    const float dy = y + TopOutline();
    // The offset carries the registry into this box's content coordinates, and the same amounts
    // must be taken off again. They are kept in pop because margin collapsing inside DoLayout can
    // change Margins.Top, and with it TopOutline. The destructor also runs when an exception
    // passes through.
    fmt->PushOffset(dx, dy);
    struct Pop {
      TVellumFloatRegistry* fmt;
      float dx, dy;
      ~Pop() { fmt->PopOffset(dx, dy); }
    } pop{fmt, dx, dy};
    used = DoLayout(cb, fmt, x, y, second_pass);
  }
  return used;
}

TVellumContainingBlockContext TVellumRenderBox::CalcContainingBlock(
    const TVellumContainingBlockContext& parent_cb) const {
  const TVellumElement* element = Element();
  const TBoxStyle& css = Style();
  // A size from the style copy while its lengths are plain pixels or
  // keywords (the computed values are not read then).
  const TVellumFlexStyle& sizes = css.Flex;
  const auto size = [&](uint8_t i, TVellumCssLength TVellumCssProperties::*length, float base,
                        TVellumTypedValue& value) {
    if (!sizes.Plain) {
      CalcContainingBlockLength(element, Css().*length, base, value);
    } else if (!sizes.IsKeyword(i)) {
      value = TVellumTypedValue::Make(ClampLength(sizes.Lengths[i]), TVellumValueType::cbAbsolute);
    }
  };
  TVellumContainingBlockContext cb;
  cb.Init();
  cb.ContextIndex = parent_cb.ContextIndex + 1;
  const float h = LeftOutline() + RightOutline();
  const float v = TopOutline() + BottomOutline();
  // The starting width is the parent's less this box's outlines: 400 with margins of 10 and
  // paddings of 5 on both sides leaves 370. A keyword for Width leaves this value standing.
  cb.Width.Value = parent_cb.Width.Value - h;
  const bool out_of_flow =
      css.Position == TVellumCssPosition::Absolute || css.Position == TVellumCssPosition::Fixed;
  if (!out_of_flow) cb.Height.Value = parent_cb.Height.Value - v;
  // A table cell ignores its own width and height here and keeps the room computed above, but the
  // minimum and maximum limits below still apply to it.
  if (css.Display != TVellumCssDisplay::TableCell) {
    const bool definite_basis = css.DefiniteBasis;
    const bool row = css.FlexRowItem;
    const bool column = css.FlexColumnItem;
    // An imposed size comes first and replaces whatever the style says. Next comes a definite flex
    // basis, which sets the style's width aside in a row and its height in a column. Only then is
    // the property itself read.
    if (parent_cb.SizeMode.contains(TVellumSizeModeFlag::smWidthImposed)) {
      cb.Width = TVellumTypedValue::Make(parent_cb.Width.Value, TVellumValueType::cbAbsolute);
    } else if (row && definite_basis) {
      cb.Width = TVellumTypedValue::Make(0, TVellumValueType::cbAuto);
    } else {
      size(TVellumFlexStyle::kWidth, &TVellumCssProperties::Width, parent_cb.Width.Value, cb.Width);
    }
    if (parent_cb.SizeMode.contains(TVellumSizeModeFlag::smHeightImposed)) {
      cb.Height = TVellumTypedValue::Make(parent_cb.Height.Value, TVellumValueType::cbAbsolute);
    } else if (column && definite_basis) {
      cb.Height = TVellumTypedValue::Make(0, TVellumValueType::cbAuto);
    } else {
      size(TVellumFlexStyle::kHeight, &TVellumCssProperties::Height, parent_cb.Height.Value,
           cb.Height);
    }
    // For a table and for the root, a set size includes the outlines: a width of 300 with outlines
    // of 20 in all leaves 280 for the content.
    const bool table_or_root = css.Display == TVellumCssDisplay::Table || Parent() == nullptr;
    if (table_or_root && cb.Width.ValueType != TVellumValueType::cbAuto) cb.Width.Value -= h;
    if (table_or_root && cb.Height.ValueType != TVellumValueType::cbAuto) cb.Height.Value -= v;
  }
  // Taken after the last change to Width, so that the border-box step below can narrow RenderWidth
  // alone.
  cb.RenderWidth = cb.Width;
  size(TVellumFlexStyle::kMinWidth, &TVellumCssProperties::MinWidth, parent_cb.Width.Value,
       cb.MinWidth);
  size(TVellumFlexStyle::kMaxWidth, &TVellumCssProperties::MaxWidth, parent_cb.Width.Value,
       cb.MaxWidth);
  size(TVellumFlexStyle::kMinHeight, &TVellumCssProperties::MinHeight, parent_cb.Height.Value,
       cb.MinHeight);
  size(TVellumFlexStyle::kMaxHeight, &TVellumCssProperties::MaxHeight, parent_cb.Height.Value,
       cb.MaxHeight);
  // Here the sizes include padding and border: a width of 200 with paddings of 10 and borders of 1
  // on both sides gives a RenderWidth of 178, while Width stays 200. A limit of type cbNone holds
  // no number to reduce.
  if (css.BoxSizing == TVellumCssBoxSizing::BorderBox) {
    const float bh = Borders.Left + Padding.Left + Borders.Right + Padding.Right;
    const float bv = Borders.Top + Padding.Top + Borders.Bottom + Padding.Bottom;
    if (cb.Width.ValueType != TVellumValueType::cbAuto) cb.RenderWidth.Value -= bh;
    if (cb.MinWidth.ValueType != TVellumValueType::cbNone) cb.MinWidth.Value -= bh;
    if (cb.MaxWidth.ValueType != TVellumValueType::cbNone) cb.MaxWidth.Value -= bh;
    if (cb.MinHeight.ValueType != TVellumValueType::cbNone) cb.MinHeight.Value -= bv;
    if (cb.MaxHeight.ValueType != TVellumValueType::cbNone) cb.MaxHeight.Value -= bv;
  }
  return cb;
}

// Shares out the free width beside an in-flow block or table, and returns the left margin it set
// or 0 when it left that margin alone. It reads Pos.Width, so the box must have been laid out
// before.
float TVellumRenderBox::CalcAutoMargins(float available) {
  const TBoxStyle& css = Style();
  if (css.Display != TVellumCssDisplay::Block && css.Display != TVellumCssDisplay::Table) return 0;
  if (css.Position == TVellumCssPosition::Absolute || css.Position == TVellumCssPosition::Fixed ||
      css.Float != TVellumElementFloat::efNone) {
    return 0;
  }
  const TVellumCssTextAlign a = css.ParentTextAlign;
  const bool webkit = a == TVellumCssTextAlign::WebkitCenter ||
                      a == TVellumCssTextAlign::WebkitLeft || a == TVellumCssTextAlign::WebkitRight;
  const float d = Borders.Left + Pos.Width + Borders.Right + Padding.Left + Padding.Right;
  const bool auto_left = css.AutoMarginLeft;
  const bool auto_right = css.AutoMarginRight;
  if ((auto_left && auto_right) || webkit) {
    const float free = available - d;
    if (a == TVellumCssTextAlign::WebkitRight) {
      Margins.Left = std::max(free, 0.0f);
      Margins.Right = 0;
    } else if (a == TVellumCssTextAlign::WebkitLeft) {
      Margins.Left = 0;
      Margins.Right = std::max(free, 0.0f);
    } else if (free >= 0) {
      // Two auto margins and WebkitCenter both end here: 500 available and a box of 300 give 100
      // on each side. The right margin is the remainder, so that the two add up to the free width.
      Margins.Left = free * 0.5f;
      Margins.Right = free - Margins.Left;
    } else {
      Margins.Left = Margins.Right = 0;
    }
    return Margins.Left;
  }
  if (auto_left) {
    // A single auto margin takes all that is left: 500 less a box of 300 and a right margin of 50
    // gives 150.
    Margins.Left = std::max(available - (d + Margins.Right), 0.0f);
    return Margins.Left;
  }
  if (auto_right) Margins.Right = std::max(available - (d + Margins.Left), 0.0f);
  return 0;
}

// Moves only Pos. LayoutContent calls it after y has passed the box, so the siblings stay where
// they would be without the shift. The shift adds to the present position, so it may run only once
// per layout.
void TVellumRenderBox::ApplyRelativeShift(const TVellumContainingBlockContext& cb) {
  if (Style().Position != TVellumCssPosition::Relative) return;
  const TVellumCssProperties& css = Css();
  const TVellumCssOffsets& o = css.Offsets;
  // Left wins over right, and top over bottom: the second of a pair counts only when the first is
  // a keyword, and it moves the box the other way, so a right offset of 10 moves it 10 to the
  // left.
  if (!o.Left.IsPredefined()) {
    Pos.X += ResolveLength(o.Left, cb.Width.Value);
  } else if (!o.Right.IsPredefined()) {
    Pos.X -= ResolveLength(o.Right, cb.Width.Value);
  }
  if (!o.Top.IsPredefined()) {
    Pos.Y += ResolveLength(o.Top, cb.Height.Value);
  } else if (!o.Bottom.IsPredefined()) {
    Pos.Y -= ResolveLength(o.Bottom, cb.Height.Value);
  }
}

// Tells whether a first child's top margin may pass through this box's top edge. It reads the
// current Margins, Borders and Padding, so CalcOutlines must have run before.
bool TVellumRenderBox::CollapseTopMargin() const {
  if (Parent() == nullptr) return false;
  const TBoxStyle& css = Style();
  if (!css.HasElement) return false;
  // A box that starts a block formatting context (an inline-block, a table
  // cell, a flow-root...) keeps its children's margins inside it.
  if (Borders.Top != 0 || Padding.Top != 0 || !css.InNormalFlow ||
      css.Float != TVellumElementFloat::efNone || Margins.Top < 0 || css.OwnContext) {
    return false;
  }
  if (css.FlexOrGridItem) return false;
  return css.Overflow != TVellumCssOverflow::Hidden && css.Overflow != TVellumCssOverflow::Scroll &&
         css.Overflow != TVellumCssOverflow::Auto;
}

// Asked once the children are stacked, to decide whether the last one's bottom margin becomes this
// box's own. A bottom border or padding of even 1 px keeps it inside.
bool TVellumRenderBox::CollapseBottomMargin() const {
  if (Parent() == nullptr) return false;
  const TBoxStyle& css = Style();
  if (!css.HasElement) return false;
  if (Borders.Bottom != 0 || Padding.Bottom != 0 || !css.InNormalFlow ||
      css.Float != TVellumElementFloat::efNone || Margins.Bottom < 0 || css.OwnContext) {
    return false;
  }
  return css.Overflow != TVellumCssOverflow::Hidden && css.Overflow != TVellumCssOverflow::Scroll &&
         css.Overflow != TVellumCssOverflow::Auto;
}

// Splits an inline box around the first block-level child that is not floated, also when it lies
// deeper in nested inlines. Further blocks stay in After, so a caller that wants them out has to
// split that one again. On false nothing has moved and the three outputs are untouched.
bool TVellumRenderBox::SplitInline(std::unique_ptr<TVellumRenderItem>& before,
                                   TVellumRenderItem*& block,
                                   std::unique_ptr<TVellumRenderItem>& after) {
  for (size_t k = 0; k < ChildCount(); ++k) {
    TVellumRenderItem* child = Child(k);
    const TVellumElement* e = child->Element();
    if (e == nullptr) continue;
    std::unique_ptr<TVellumRenderItem> inner_before, inner_after;
    TVellumRenderItem* inner_block = nullptr;
    if (e->IsBlockLevel() && !e->IsFloated()) {
      before = Clone();
      after = Clone();
      // Taken from the back, because removing the head first would shift the indexes. With five
      // children and the block at 2, the tail is 3 and 4 and the head is 0 and 1.
      TChildren tail = TakeChildren(k + 1, ChildCount());
      TChildren found = TakeChildren(k, 1);
      TChildren head = TakeChildren(0, k);
      for (auto& c : head) before->AddChild(std::move(c));
      for (auto& c : tail) after->AddChild(std::move(c));
      // The block leaves this box: the caller takes it over from Block.
      block = found.front().release();
      return true;
    }
    // A block deeper down splits each inline around it, and the halves stay nested: span[a, b[c,
    // DIV, d], e] gives span[a, b[c]], then DIV, then span[b[d], e].
    if (e->Css().Display == TVellumCssDisplay::Inline && child->ChildCount() > 0 &&
        child->SplitInline(inner_before, inner_block, inner_after)) {
      before = Clone();
      after = Clone();
      TChildren tail = TakeChildren(k + 1, ChildCount());
      TChildren split = TakeChildren(k, 1);  // the inline that split: its children left it
      TChildren head = TakeChildren(0, k);
      for (auto& c : head) before->AddChild(std::move(c));
      before->AddChild(std::move(inner_before));
      after->AddChild(std::move(inner_after));
      for (auto& c : tail) after->AddChild(std::move(c));
      block = inner_block;
      return true;
    }
  }
  return false;
}

}  // namespace orvelle
