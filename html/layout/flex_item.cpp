/*
 * Works out the main size of each flex item and then puts the item in its line. Init reads the
 * style, from the box's plain copy or the full properties, and derives factors, limits and base
 * size, measuring the content where a keyword asks for it. PlaceItem later fixes the margins and
 * position and lays the item out, so it needs Init's results and the line's sizes first. The row
 * and column classes supply the axis-dependent steps. Measures go through a shared cache, chained
 * per item and dropped when the document's render generation changes.
 */
#include "html/layout/flex_item.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "html/css/css_properties.h"
#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/layout/flex_container.h"
#include "html/layout/layout_values.h"
#include "html/layout/render_box.h"

namespace orvelle {
namespace {

// A factor in thousandths: clamped first so the product fits 32 bits.
int32_t ScaleFactor(float factor) {
  // NaN has to go first: std::clamp would pass it through, and std::lround has no defined result
  // for it.
  if (std::isnan(factor)) return 0;
  constexpr double kMax = std::numeric_limits<int32_t>::max() / double{kFlexFactorScale};
  // Clamped as a double, since a float cannot hold values near the 32-bit limit precisely. A
  // factor of 1.5 becomes 1500.
  const double f = std::clamp(static_cast<double>(factor), -kMax, kMax);
  return static_cast<int32_t>(std::lround(f * kFlexFactorScale));
}

float Length(const TVellumRenderItem* item, const TVellumCssLength& length, float base) {
  return LengthToPx(item->Element(), length, base);
}

// The computed values Init reads, from the element.
class TCssInputs {
 public:
  // Keeps a reference to the properties, so they must outlive this object; Init uses it as a
  // temporary for a single call. Its public methods match those of TPlainInputs, which lets
  // InitFrom be compiled for either.
  TCssInputs(const TVellumRenderItem* item, const TVellumCssProperties& css)
      : item_(item), css_(css) {}
  bool BorderBox() const { return css_.BoxSizing == TVellumCssBoxSizing::BorderBox; }
  float Grow() const { return css_.FlexGrow; }
  float Shrink() const { return css_.FlexShrink; }
  int32_t Order() const { return css_.Order; }
  TVellumCssAlignment AlignSelf() const { return css_.AlignSelf; }
  // A predefined margin is one given as a keyword, which here means auto.
  bool AutoMargin(TVellumBoxSide side) const {
    const TVellumCssMargins& m = css_.Margins;
    switch (side) {
      case TVellumBoxSide::Left:
        return m.Left.IsPredefined();
      case TVellumBoxSide::Right:
        return m.Right.IsPredefined();
      case TVellumBoxSide::Top:
        return m.Top.IsPredefined();
      default:
        return m.Bottom.IsPredefined();
    }
  }
  bool IsKeyword(uint8_t length) const { return Get(length).IsPredefined(); }
  float Px(uint8_t length, float base) const { return Length(item_, Get(length), base); }
  // Meaningful only when the basis is a keyword; InitFrom asks IsKeyword(kBasis) before calling
  // this.
  TVellumCssFlexBasis BasisKeyword() const {
    return static_cast<TVellumCssFlexBasis>(css_.FlexBasis.PredefIndex());
  }
  float BasisValue() const { return css_.FlexBasis.Val(); }
  bool BasisPercent() const {
    return css_.FlexBasis.Units() == TVellumCssUnits::cssUnitsPercentage;
  }

 private:
  // Maps the indexes of TVellumFlexStyle to the properties, in step with the array in
  // MakeFlexStyle. An index not listed gives the flex basis.
  const TVellumCssLength& Get(uint8_t length) const {
    switch (length) {
      case TVellumFlexStyle::kWidth:
        return css_.Width;
      case TVellumFlexStyle::kHeight:
        return css_.Height;
      case TVellumFlexStyle::kMinWidth:
        return css_.MinWidth;
      case TVellumFlexStyle::kMinHeight:
        return css_.MinHeight;
      case TVellumFlexStyle::kMaxWidth:
        return css_.MaxWidth;
      case TVellumFlexStyle::kMaxHeight:
        return css_.MaxHeight;
      default:
        return css_.FlexBasis;
    }
  }
  const TVellumRenderItem* item_;
  const TVellumCssProperties& css_;
};

// The same from the box's copy, when every length there is a keyword or in
// pixels (which convert to themselves).
class TPlainInputs {
 public:
  // Refers to the box's own style copy, which must stay in place while this object is used.
  explicit TPlainInputs(const TVellumRenderBox::TBoxStyle& style)
      : flex_(style.Flex), border_box_(style.BoxSizing == TVellumCssBoxSizing::BorderBox) {}
  bool BorderBox() const { return border_box_; }
  float Grow() const { return flex_.Grow; }
  float Shrink() const { return flex_.Shrink; }
  int32_t Order() const { return flex_.Order; }
  TVellumCssAlignment AlignSelf() const { return flex_.AlignSelf; }
  bool AutoMargin(TVellumBoxSide side) const { return flex_.AutoMargin(side); }
  bool IsKeyword(uint8_t length) const { return flex_.IsKeyword(length); }
  // The percentage base goes unused: a plain style holds no length that depends on it.
  float Px(uint8_t length, float) const { return ClampLength(flex_.Lengths[length]); }
  TVellumCssFlexBasis BasisKeyword() const {
    return flex_.IsKeyword(TVellumFlexStyle::kBasis) ? flex_.BasisKeyword
                                                     : TVellumCssFlexBasis::Auto;
  }
  // Gives 0 for a keyword basis, as the stored length does not describe one.
  float BasisValue() const {
    return flex_.IsKeyword(TVellumFlexStyle::kBasis) ? 0 : flex_.Lengths[TVellumFlexStyle::kBasis];
  }
  // A percentage basis clears Plain in MakeFlexStyle, so it cannot reach this class.
  bool BasisPercent() const { return false; }

 private:
  const TVellumFlexStyle& flex_;
  bool border_box_;
};

// The box's copy of its flex inputs, when it holds them.
const TVellumRenderBox::TBoxStyle* PlainStyleOf(const TVellumRenderItem* item) {
  // The flag must be tested before the cast, because other render items have no TBoxStyle to read.
  if (!item->IsLayoutBox) return nullptr;
  const TVellumRenderBox::TBoxStyle& style = static_cast<const TVellumRenderBox*>(item)->Style();
  // Made says the copy was filled in, Plain that all its lengths can be used without conversion.
  // If either is missing, Init falls back to the full properties.
  return style.Flex.Made && style.Flex.Plain ? &style : nullptr;
}

// A calc() counts only when its percentage part is not zero, so one that mixes just absolute parts
// is not reported.
bool IsPercentLike(const TVellumCssLength& length) {
  return length.Units() == TVellumCssUnits::cssUnitsPercentage ||
         (length.Units() == TVellumCssUnits::cssUnitsCalc && length.CalcPercentPart() != 0);
}

}  // namespace

// Vertical margins and paddings are in the list because CSS resolves their percentages against the
// containing block's width too. Height, MinHeight and MaxHeight are left out, as they resolve
// against its height.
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

// Fills the compact copy that TPlainInputs reads. Lengths is valid as a whole only if Plain ends
// up true: an entry in another unit is not written and keeps whatever it held.
void MakeFlexStyle(const TVellumCssProperties& css, TVellumFlexStyle& out) {
  out.Made = true;
  out.WidthPercentages = HasWidthPercentages(css);
  out.AlignSelf = css.AlignSelf;
  out.Order = css.Order;
  out.Grow = css.FlexGrow;
  out.Shrink = css.FlexShrink;
  out.AutoMargins = 0;
  // In the order of TVellumBoxSide.
  const TVellumCssLength* margins[] = {&css.Margins.Left, &css.Margins.Right, &css.Margins.Top,
                                       &css.Margins.Bottom};
  for (uint8_t side = 0; side < 4; ++side) {
    // One bit per side: with left and bottom auto, bits 0 and 3 are set and AutoMargins is 9.
    if (margins[side]->IsPredefined()) out.AutoMargins |= static_cast<uint8_t>(1u << side);
  }
  // The positions here must agree with the index constants of TVellumFlexStyle, since readers look
  // the lengths up by those constants.
  const TVellumCssLength* lengths[TVellumFlexStyle::kLengthCount] = {
      &css.Width,    &css.Height,    &css.MinWidth, &css.MinHeight,
      &css.MaxWidth, &css.MaxHeight, &css.FlexBasis};
  out.Plain = true;
  out.Keywords = 0;
  for (uint8_t i = 0; i < TVellumFlexStyle::kLengthCount; ++i) {
    const TVellumCssLength& l = *lengths[i];
    if (l.IsPredefined()) {
      // The bit tells a keyword from a real length of 0, as both store 0 in Lengths.
      out.Keywords |= static_cast<uint8_t>(1u << i);
      out.Lengths[i] = 0;
    } else if (l.Units() == TVellumCssUnits::cssUnitsPx ||
               l.Units() == TVellumCssUnits::cssUnitsNone) {
      out.Lengths[i] = l.Val();
    } else {
      // The loop goes on after this, so that Keywords is complete even for a style that is not
      // plain.
      out.Plain = false;
    }
  }
  // Copied even when the basis is a length; TPlainInputs checks the keyword bit before using it.
  out.BasisKeyword = static_cast<TVellumCssFlexBasis>(css.FlexBasis.PredefIndex());
}

// Finds the slot holding an item's cached measures and makes it valid for the current render
// generation. Returns null when the item has no document, in which case nothing is cached. The
// pointer should not be held across a layout or another measure, which may add or resize slots.
TVellumFlexMeasureCache::TSlot* TVellumFlexMeasureCache::SlotOf(const TVellumRenderItem* item,
                                                                int32_t slot) {
  // The document from the box's style copy where it is a box.
  const TVellumDocument* document = nullptr;
  if (item->IsLayoutBox) {
    document = static_cast<const TVellumRenderBox*>(item)->Style().Document;
  } else if (const TVellumElement* element = item->Element()) {
    document = element->Document();
  }
  if (document == nullptr) return nullptr;
  const uint64_t generation = document->RenderGeneration();
  if (generation != generation_) {
    // A new render pass: every slot's entries are out of date.
    entries_.clear();
    generation_ = generation;
  }
  TSlot* mine = nullptr;
  if (slot >= 0 && static_cast<size_t>(slot) < slots_.size()) {
    mine = &slots_[static_cast<size_t>(slot)];
  } else {
    // Items without a reserved index are found by address; the map stores a position in
    // keyed_slots_, so growth of that container does not upset it.
    const auto [at, added] = keyed_.try_emplace(item, keyed_slots_.size());
    if (added) keyed_slots_.emplace_back();
    mine = &keyed_slots_[at->second];
  }
  // The item is compared as well as the generation, because an index in slots_ can come to stand
  // for another child within the same pass.
  if (mine->Item != item || mine->Generation != generation) {
    // A new pass, or the children changed: the slot starts over.
    mine->Item = item;
    mine->Generation = generation;
    mine->Count = 0;
    // Entries chained here earlier in the pass become unreachable, and stay in entries_ until the
    // next generation clears it.
    mine->First = mine->Last = -1;
  }
  return mine;
}

// Only ever grows the table. An index beyond its end is not an error: SlotOf then looks the item
// up by address.
void TVellumFlexMeasureCache::ReserveSlots(size_t count) {
  if (slots_.size() < count) slots_.resize(count);
}

// Follows i links from the oldest entry, so i must be below slot.Count; beyond that the index
// would be -1.
TVellumFlexMeasureCache::TEntry& TVellumFlexMeasureCache::At(TSlot& slot, uint32_t i) {
  int32_t at = slot.First;
  for (uint32_t k = 0; k < i; ++k) at = entries_[static_cast<size_t>(at)].Next;
  return entries_[static_cast<size_t>(at)].Entry;
}

// Tries the entries from oldest to newest and stops at the first match. The pointer is into
// entries_, so it lasts only until an entry is added or the pass changes.
template <typename Match>
const TVellumFlexMeasureCache::TEntry* TVellumFlexMeasureCache::Find(TSlot& slot, Match match) {
  for (int32_t at = slot.Count == 0 ? -1 : slot.First; at >= 0;
       at = entries_[static_cast<size_t>(at)].Next) {
    const TEntry& e = entries_[static_cast<size_t>(at)].Entry;
    if (match(e)) return &e;
  }
  return nullptr;
}

// Reads the geometry the last layout left on the item, so it must run right after that layout. The
// baselines are not set here; the callers add them.
TVellumFlexMeasure TVellumFlexMeasureCache::SizesOf(const TVellumRenderItem* item, float used) {
  TVellumFlexMeasure m;
  m.Used = used;
  m.ContentWidth = item->Pos.Width;
  m.ContentHeight = item->Pos.Height;
  m.OuterWidth = item->MarginBoxWidth();
  m.OuterHeight = item->MarginBoxHeight();
  m.Margins = item->Margins;
  m.Padding = item->Padding;
  m.Borders = item->Borders;
  return m;
}

// Folds the containing block into one number so that most mismatches are rejected by a single
// comparison. Different blocks may share a key, which is why lookups also call SameCb.
uint64_t TVellumFlexMeasureCache::CbKey(const TVellumContainingBlockContext& cb) {
  uint64_t key = 0xcbf29ce484222325ULL;
  const auto mix = [&key](uint64_t v) {
    key ^= v;
    key *= 0x100000001b3ULL;
    key ^= key >> 29;
  };
  for (const TVellumTypedValue* v : {&cb.Width, &cb.RenderWidth, &cb.MinWidth, &cb.MaxWidth,
                                     &cb.Height, &cb.MinHeight, &cb.MaxHeight}) {
    uint32_t bits = 0;
    // Uses the bits of the value, not its numeric comparison, so 0 and -0 get different keys. That
    // costs at most a repeated measure.
    std::memcpy(&bits, &v->Value, sizeof bits);
    // The shift leaves the low eight bits for the value type, so that equal numbers of different
    // types mix differently.
    mix((uint64_t{bits} << 8) | static_cast<uint64_t>(v->ValueType));
  }
  mix((static_cast<uint64_t>(static_cast<uint32_t>(cb.ContextIndex)) << 32) | cb.SizeMode.bits());
  return key;
}

// Appends an entry to a slot's chain, dropping the oldest when the slot is full. The slot must
// come fresh from SlotOf, or its indexes may point at entries already cleared.
void TVellumFlexMeasureCache::Add(TSlot& slot, const TEntry& entry) {
  if (slot.Count >= kEntriesPerItem) {
    // The oldest goes: the others move up one place, the new one is last.
    for (uint32_t i = 0; i + 1 < slot.Count; ++i) At(slot, i) = At(slot, i + 1);
    At(slot, slot.Count - 1) = entry;
    return;
  }
  const auto index = static_cast<int32_t>(entries_.size());
  entries_.push_back(TChained{entry, -1});
  if (slot.Count == 0) {
    slot.First = index;
  } else {
    // Items of one cache add entries in turns, so the entries of a slot need not be adjacent and
    // must be linked.
    entries_[static_cast<size_t>(slot.Last)].Next = index;
  }
  slot.Last = index;
  ++slot.Count;
}

// Gives the full sizes of an item in a containing block, from the cache or by a layout in a
// measure scope. On a miss the item itself is left with the geometry of that layout; on a hit it
// is not touched, so callers must use the returned sizes and not the item's.
TVellumFlexMeasure TVellumFlexMeasureCache::Measure(TVellumRenderItem* item,
                                                    const TVellumContainingBlockContext& cb,
                                                    TVellumFloatRegistry* fmt, int32_t slot) {
  // A width being worked out without a layout gives up here: the layout of
  // the whole is left to its measure, so that the layouts happen in the
  // order they always did (what one leaves behind can show in the next).
  if (TVellumUsedWidth* tracker = TVellumUsedWidth::Current()) {
    // The flags tell whoever is working the width out that it failed; the empty sizes returned
    // here are not a result.
    tracker->Exact = true;
    tracker->Measured = true;
    return TVellumFlexMeasure{};
  }
  const uint64_t key = CbKey(cb);
  if (TSlot* mine = SlotOf(item, slot)) {
    const TEntry* e = Find(*mine, [&](const TEntry& entry) {
      // Entries written by MeasureUsed hold just the used width, so they cannot answer a request
      // for full sizes.
      return entry.Key == key && !entry.UsedOnly && SameCb(entry.Cb, cb);
    });
    if (e != nullptr) return e->Sizes;
  }
  float used;
  {
    TVellumMeasureScope scope;
    const TVellumUsedWidthScope none(nullptr);
    used = item->Layout(cb, fmt, 0, 0, false);
  }
  TVellumFlexMeasure m = SizesOf(item, used);
  m.LastBaseline = item->GetLastBaseline();
  m.FirstBaseline = item->GetFirstBaseline();
  // Looked up again: the layout may have measured other items of this cache.
  if (TSlot* mine = SlotOf(item, slot)) Add(*mine, TEntry{cb, m, key, false, {}});
  return m;
}

// Lays the item out for real unless a measure or a layout-free width is in progress, when it only
// measures. laid_out tells the caller which happened, and so whether the item's own geometry can
// be relied on.
TVellumFlexMeasure TVellumFlexMeasureCache::LayOut(TVellumRenderItem* item,
                                                   const TVellumContainingBlockContext& cb,
                                                   TVellumFloatRegistry* fmt, int32_t slot,
                                                   bool& laid_out) {
  laid_out = false;
  if (TVellumMeasureScope::Active() || TVellumUsedWidth::Current() != nullptr) {
    return Measure(item, cb, fmt, slot);
  }
  laid_out = true;
  TVellumFlexMeasure m = SizesOf(item, item->Layout(cb, fmt, 0, 0, false));
  m.LastBaseline = item->GetLastBaseline();
  m.FirstBaseline = item->GetFirstBaseline();
  // Nothing is kept: a measure of the same item at Cb later in this pass
  // finds the item's re-layout memo and only moves it.
  return m;
}

// Returns a reference so that a scope can replace the current tracker and put the old one back.
// Each thread has its own, and null means that no width is being worked out.
TVellumUsedWidth*& TVellumUsedWidth::Current() {
  thread_local TVellumUsedWidth* current = nullptr;
  return current;
}

// Decides whether an entry's used width also holds for another containing block, and sets room to
// how far that answer can be stretched. room is reset on every call, so it is meaningful only
// after a true result.
bool TVellumFlexMeasureCache::Covers(const TEntry& e, const TVellumContainingBlockContext& cb,
                                     uint64_t key, TVellumUsedWidth& room) {
  room = TVellumUsedWidth{};
  if (e.Key == key && SameCb(e.Cb, cb)) {
    if (!e.UsedOnly) {
      // A full measure recorded no range, so its width is vouched for at this block alone.
      room.Exact = true;
    } else {
      room = e.Range;
    }
    return true;
  }
  // What follows reuses a width measured at a different available width, which needs a recorded
  // range.
  if (!e.UsedOnly || e.Range.Exact) return false;
  const TVellumContainingBlockContext& a = e.Cb;
  // Apart from the available width, the compared inputs must be equal. The difference between
  // Width and RenderWidth must match too, so that both have moved by the same amount.
  if (a.Width.ValueType != cb.Width.ValueType ||
      a.RenderWidth.ValueType != cb.RenderWidth.ValueType ||
      a.Width.Value - a.RenderWidth.Value != cb.Width.Value - cb.RenderWidth.Value ||
      !SameTyped(a.MinWidth, cb.MinWidth) || !SameTyped(a.MaxWidth, cb.MaxWidth) ||
      a.ContextIndex != cb.ContextIndex || a.SizeMode != cb.SizeMode) {
    return false;
  }
  // Slack is how much narrower the block could have been with the same result. Measured at 300
  // with a slack of 120, the width holds down to 180: a block of 200 leaves 20, while one of 150
  // gives -30 and is refused.
  const float left = cb.Width.Value - (a.Width.Value - e.Range.Slack);
  // Written as a negation so that NaN is refused as well.
  if (!(left >= 0)) return false;
  room.Slack = left;
  return true;
}

// Gives only the used width, which often needs no layout. It tries the cheap empty-block case,
// then the cache, then UsedWithoutLayout, and at last a full Measure. When an outer width is being
// worked out, each answer is merged into its tracker, so that the outer range is no wider than its
// parts allow.
float TVellumFlexMeasureCache::MeasureUsed(TVellumRenderItem* item,
                                           const TVellumContainingBlockContext& cb,
                                           TVellumFloatRegistry* fmt, int32_t slot) {
  TVellumUsedWidth* const tracker = TVellumUsedWidth::Current();
  const bool in_document =
      item->IsLayoutBox && static_cast<const TVellumRenderBox*>(item)->Style().Document != nullptr;
  if (in_document && IsEmptyBlock(item)) {
    // Worked out again for less than keeping it costs (the entries of many
    // items would be written and read on every pass).
    TVellumUsedWidth width;
    if (UsedWithoutLayout(item, cb, 0, width)) {
      if (tracker != nullptr) tracker->Merge(width);
      return width.Used;
    }
  }
  TSlot* mine = SlotOf(item, slot);
  const uint64_t key = CbKey(cb);
  if (mine != nullptr) {
    TVellumUsedWidth room;
    // Find stops at the first match, so room still holds the values Covers set for the entry
    // returned.
    const TEntry* e =
        Find(*mine, [&](const TEntry& entry) { return Covers(entry, cb, key, room); });
    if (e != nullptr) {
      if (tracker != nullptr) tracker->Merge(room);
      return e->Sizes.Used;
    }
  }
  TVellumUsedWidth width;
  if (mine == nullptr || !UsedWithoutLayout(item, cb, 0, width)) {
    // Within a width being worked out, Measure only marks it as given up.
    return Measure(item, cb, fmt, slot).Used;
  }
  TEntry entry{cb, TVellumFlexMeasure{}, key, true, width};
  // Used is the only size filled in, and the UsedOnly flag set above keeps Measure from taking the
  // rest as real.
  entry.Sizes.Used = width.Used;
  // Looked up again: working the width out may have measured other items.
  Add(*SlotOf(item, slot), entry);
  if (tracker != nullptr) tracker->Merge(width);
  return width.Used;
}

// Puts an item at x, y. Outside a measure it is laid out there, sizes stays untouched and the
// result is false. Within one, the measured sizes are written onto the item, and true tells the
// caller to take the baselines from sizes.
bool TVellumFlexMeasureCache::Place(TVellumRenderItem* item,
                                    const TVellumContainingBlockContext& cb,
                                    TVellumFloatRegistry* fmt, float x, float y,
                                    TVellumFlexMeasure& sizes, int32_t slot) {
  if (!TVellumMeasureScope::Active()) {
    item->Layout(cb, fmt, x, y, false);
    return false;
  }
  sizes = Measure(item, cb, fmt, slot);
  // The outlines are restored before the position is set, because LeftOutline and TopOutline are
  // computed from them and Pos is the corner of the content box.
  item->Margins = sizes.Margins;
  item->Padding = sizes.Padding;
  item->Borders = sizes.Borders;
  item->Pos.Width = sizes.ContentWidth;
  item->Pos.Height = sizes.ContentHeight;
  item->Pos.X = x + item->LeftOutline();
  item->Pos.Y = y + item->TopOutline();
  return true;
}

// Reads RenderItem from the record, so the record should be in the cache already. The range is
// that of a full render box even if the item is a smaller kind; a prefetch is only a hint and does
// not fault.
void PrefetchItemBox(const TVellumFlexItem* item) {
  const char* box = reinterpret_cast<const char*>(item->RenderItem);
  for (size_t at = 0; at < sizeof(TVellumRenderBox); at += 64) __builtin_prefetch(box + at);
}

void PrefetchItemAhead(const std::vector<TVellumFlexItem*>& items, size_t i) {
  // The record first; its box once the record is there.
  const size_t n = items.size();
  // The distances are staggered: a record requested 32 items ahead has had 16 steps to arrive
  // before its pointer is followed. The tests skip the request near the end of the list.
  if (i + 32 < n) __builtin_prefetch(items[i + 32]);
  if (i + 16 < n) PrefetchItemBox(items[i + 16]);
}

TVellumFlexItem::TVellumFlexItem(TVellumRenderItem* render_item) : RenderItem(render_item) {
  // The default state carries meaning: a default MaxMainSize is no maximum, and a default main
  // margin is one that is not auto. SetValue ends that state, even with 0.
  MaxMainSize.InitDefault(0);
  MainStartMargin.InitDefault(0);
  MainEndMargin.InitDefault(0);
}

// What must be added to a CSS width to get the outer width. With margins of 10, borders of 1 and
// paddings of 5 on each side, a content-box item adds 32 and a border-box item only 20, since its
// width already covers the other 12.
float TVellumFlexItem::HorizontalExtras() const {
  const TVellumRenderItem* r = RenderItem;
  float e = r->Margins.Left + r->Margins.Right;
  if (!border_box_) e += r->Borders.Left + r->Borders.Right + r->Padding.Left + r->Padding.Right;
  return e;
}

float TVellumFlexItem::VerticalExtras() const {
  const TVellumRenderItem* r = RenderItem;
  float e = r->Margins.Top + r->Margins.Bottom;
  if (!border_box_) e += r->Borders.Top + r->Borders.Bottom + r->Padding.Top + r->Padding.Bottom;
  return e;
}

// The counterpart of HorizontalExtras: turns a content width into the width that box-sizing
// counts, for sizes imposed on a layout. With borders and paddings of 12 in all, a content width
// of 88 becomes 100 for border-box and stays 88 otherwise.
float TVellumFlexItem::HorizontalSizingExtras() const {
  const TVellumRenderItem* r = RenderItem;
  return border_box_ ? r->Borders.Left + r->Borders.Right + r->Padding.Left + r->Padding.Right : 0;
}

float TVellumFlexItem::VerticalSizingExtras() const {
  const TVellumRenderItem* r = RenderItem;
  return border_box_ ? r->Borders.Top + r->Borders.Bottom + r->Padding.Top + r->Padding.Bottom : 0;
}

void TVellumFlexItem::Init(const TVellumContainingBlockContext& context, TVellumFloatRegistry* fmt,
                           TVellumCssAlignment align_items, TVellumFlexMeasureCache& cache,
                           bool base_only) {
  // Both branches run the same template, so the two input classes must give equal answers for a
  // plain style.
  if (const TVellumRenderBox::TBoxStyle* style = PlainStyleOf(RenderItem)) {
    InitFrom(TPlainInputs(*style), context, fmt, align_items, cache, base_only);
  } else {
    InitFrom(TCssInputs(RenderItem, CssOf(RenderItem)), context, fmt, align_items, cache,
             base_only);
  }
}

template <typename Inputs>
void TVellumFlexItem::InitFrom(const Inputs& css, const TVellumContainingBlockContext& context,
                               TVellumFloatRegistry* fmt, TVellumCssAlignment align_items,
                               TVellumFlexMeasureCache& cache, bool base_only) {
  // The cache, and border_box_ below, are set first because the measures and MainExtras depend on
  // them.
  cache_ = &cache;
  const bool row = IsRow();
  border_box_ = css.BorderBox();
  // 1. Factors, outlines, order.
  Grow = ScaleFactor(css.Grow());
  // Negative factors become 0, as do those too small to survive rounding: 0.0004 scales to 0.
  if (Grow < 1) Grow = 0;
  Shrink = ScaleFactor(css.Shrink());
  // A negative shrink factor is replaced by 1, the CSS initial value, in scaled form.
  if (Shrink < 0) Shrink = kFlexFactorScale;
  // Has to come before MainExtras, which sums the margins, borders and paddings computed here.
  RenderItem->CalcOutlines(context.Width.Value);
  Order = css.Order();
  // 2. Auto margins.
  using Side = TVellumBoxSide;
  // The 0 only marks the margin as auto; ApplyMainAutoMargins later applies whatever value it
  // holds by then.
  if (css.AutoMargin(row ? Side::Left : Side::Top)) MainStartMargin.SetValue(0);
  if (css.AutoMargin(row ? Side::Right : Side::Bottom)) MainEndMargin.SetValue(0);
  CrossStartAuto = css.AutoMargin(row ? Side::Top : Side::Left);
  CrossEndAuto = css.AutoMargin(row ? Side::Bottom : Side::Right);
  const float base = MainPercentBase(context);
  const float extras = MainExtras();
  // 3. Minimum.
  const uint8_t min_size = row ? TVellumFlexStyle::kMinWidth : TVellumFlexStyle::kMinHeight;
  bool min_measured = false;
  if (base_only) {
    // With base_only neither limit is worked out, which saves a measure and leaves MainSize equal
    // to the base size.
    MinMainSize = 0;
  } else if (css.IsKeyword(min_size)) {
    MinMainSize = MeasureMinContent(context, fmt);
    min_measured = true;
  } else {
    MinMainSize = ClampLength(extras + css.Px(min_size, base));
  }
  // 4. Maximum.
  const uint8_t max_size = row ? TVellumFlexStyle::kMaxWidth : TVellumFlexStyle::kMaxHeight;
  if (!base_only && !css.IsKeyword(max_size)) {
    MaxMainSize.SetValue(ClampLength(extras + css.Px(max_size, base)));
  }
  // 5. The flex base size.
  const bool basis_keyword = css.IsKeyword(TVellumFlexStyle::kBasis);
  TVellumCssFlexBasis keyword = basis_keyword ? css.BasisKeyword() : TVellumCssFlexBasis::Auto;
  bool measure = true;  // the base size is measured for Keyword
  // A negative basis is not used; it falls through to the auto case and so to the item's width or
  // height.
  if (!basis_keyword && css.BasisValue() >= 0) {
    // A percentage of an auto height has nothing to resolve against, so the content part counts as
    // 0 and only the extras remain.
    const bool indefinite =
        !row && css.BasisPercent() && context.Height.ValueType == TVellumValueType::cbAuto;
    FlexBaseSize = ClampLength(extras + (indefinite ? 0 : css.Px(TVellumFlexStyle::kBasis, base)));
    measure = false;
  } else if (keyword == TVellumCssFlexBasis::Auto) {
    const uint8_t size = row ? TVellumFlexStyle::kWidth : TVellumFlexStyle::kHeight;
    if (!css.IsKeyword(size)) {
      FlexBaseSize = ClampLength(extras + css.Px(size, base));
      measure = false;
    } else {
      // Width or height is itself a keyword, so auto ends up sizing by content.
      keyword = row ? TVellumCssFlexBasis::Content : TVellumCssFlexBasis::FitContent;
    }
  }
  if (measure && keyword == TVellumCssFlexBasis::MinContent) {
    // An automatic minimum has already needed this same measure, so its result is reused.
    FlexBaseSize = min_measured ? MinMainSize : MeasureMinContent(context, fmt);
  } else if (measure) {
    FlexBaseSize = MeasureBasisKeyword(keyword, context, fmt);
  }
  // A border-box basis smaller than the borders and paddings would leave a
  // negative content box: the outer base size is at least the outlines.
  const float outlines = row ? RenderItem->LeftOutline() + RenderItem->RightOutline()
                             : RenderItem->TopOutline() + RenderItem->BottomOutline();
  FlexBaseSize = ClampLength(std::max(FlexBaseSize, outlines));
  // §9.2 step 3: the hypothetical main size, the base size clamped by the
  // min and max main sizes; the scaled shrink factor of §9.7.
  ScaledShrink = (FlexBaseSize - extras) * static_cast<float>(Shrink);
  AlignSelf = css.AlignSelf() != TVellumCssAlignment::Auto ? css.AlignSelf() : align_items;
  if (MinMainSize > FlexBaseSize) {
    MainSize = MinMainSize;
  } else {
    MainSize = FlexBaseSize;
    if (!MaxMainSize.IsDefault() && MainSize > MaxMainSize.Value()) MainSize = MaxMainSize.Value();
  }
  Frozen = false;
  // Comes last because it reads AlignSelf and the cross auto margins set above.
  stretch_lays_out_ = WorkOutStretchLaysOut(css.IsKeyword(TVellumFlexStyle::kHeight));
}

// Tells whether the final layout is left to AlignStretch. PlaceItem and AlignStretch must agree on
// this, or the item would be laid out twice or not at all.
bool TVellumFlexItem::WorkOutStretchLaysOut(bool auto_height) const {
  switch (AlignSelf) {
    case TVellumCssAlignment::Baseline:
    case TVellumCssAlignment::Center:
    case TVellumCssAlignment::End:
    case TVellumCssAlignment::Start:
    case TVellumCssAlignment::FlexStart:
    case TVellumCssAlignment::FlexEnd:
      return false;
    default:
      break;
  }
  // A stretched column item is always laid out there, since its flexed height has to be imposed.
  if (!IsRow()) return true;
  // A row item with a cross auto margin never reaches AlignStretch, because ApplyCrossAutoMargins
  // ends its placement; it must therefore be laid out beforehand.
  return !CrossStartAuto && !CrossEndAuto && auto_height;
}

void TVellumFlexItem::LayOutFinal(const TVellumContainingBlockContext& cb,
                                  TVellumFloatRegistry* fmt, float x, float y) {
  TVellumFlexMeasure sizes;
  measured_only_ = cache_->Place(RenderItem, cb, fmt, x, y, sizes, SourceIndex);
  // The baselines are kept because after a mere measure the item itself may not hold those of this
  // containing block. After a real layout they are unset and FinalBaseline asks the item.
  final_first_baseline_ = sizes.FirstBaseline;
  final_last_baseline_ = sizes.LastBaseline;
}

float TVellumFlexItem::FinalBaseline(bool first) const {
  if (measured_only_) return first ? final_first_baseline_ : final_last_baseline_;
  return first ? RenderItem->GetFirstBaseline() : RenderItem->GetLastBaseline();
}

// Called once the line's cross size and position are known. Alignments other than stretch need the
// item's final outer size, so its layout comes first; a stretched item gets its layout at the end,
// when the line size is imposed on it.
void TVellumFlexItem::PlaceItem(TVellumFlexLine& line, const TVellumContainingBlockContext& context,
                                TVellumFloatRegistry* fmt, float pos) {
  // The sizes so far came from measures; the item is now laid out for good
  // (only moved when its last layout was this one).
  if (!StretchLaysOut()) {
    if (laid_out_) {
      // Laid out for good at LineCb by MeasureForLine, at (0, 0).
      measured_only_ = false;
      // Puts the item back at the corner where that layout had placed it, as if LayOutFinal had
      // just run.
      RenderItem->Pos.X = RenderItem->LeftOutline();
      RenderItem->Pos.Y = RenderItem->TopOutline();
    } else {
      LayOutFinal(LineCb(context), fmt, 0, 0);
    }
  }
  // Kept for AlignStretch, which lays the item out anew and needs the position again.
  main_pos_ = pos;
  // Margins go before the position: SetMainPosition overwrites the shift made here and counts the
  // new start margin through the outline.
  ApplyMainAutoMargins();
  SetMainPosition(pos);
  if (ApplyCrossAutoMargins(line)) return;
  switch (AlignSelf) {
    case TVellumCssAlignment::Baseline:
      AlignBaseline(line, context, fmt);
      break;
    case TVellumCssAlignment::Center:
    case TVellumCssAlignment::End:
    case TVellumCssAlignment::Start:
    case TVellumCssAlignment::FlexStart:
    case TVellumCssAlignment::FlexEnd:
      AlignCross(line, AlignSelf);
      break;
    default:  // auto, normal, stretch, self-start, self-end
      AlignStretch(line, context, fmt);
      break;
  }
}

// The free space may be negative and is not clamped. For a line at 100 of size 80, an item of 30
// is centred at 125 and ends at 150; an item of 100 is centred at 90 and overflows on both sides.
void TVellumFlexItem::AlignCross(const TVellumFlexLine& line, TVellumCssAlignment keyword) {
  const float outer = GetOuterCrossSize();
  const float start = line.CrossPos;
  const float end = line.CrossPos + line.CrossSize - outer;
  switch (keyword) {
    case TVellumCssAlignment::Center:
      SetCrossPosition(line.CrossPos + line.CrossSize * 0.5f - outer * 0.5f);
      break;
    case TVellumCssAlignment::End:
      SetCrossPosition(end);
      break;
    case TVellumCssAlignment::FlexStart:
      // Wrap-reverse swaps the two flex keywords, whereas start and end ignore it.
      SetCrossPosition(line.WrapReverse ? end : start);
      break;
    case TVellumCssAlignment::FlexEnd:
      SetCrossPosition(line.WrapReverse ? start : end);
      break;
    default:
      SetCrossPosition(start);
      break;
  }
}

void TVellumFlexItem::RestoreCrossAutoMargins() {
  if (!CrossStartAuto && !CrossEndAuto) return;
  TVellumRenderItem* r = RenderItem;
  if (IsRow()) {
    if (CrossStartAuto) {
      r->Margins.Top = cross_start_margin_;
      // The layout placed the item with this margin at 0, so the content box moves by the full
      // share. The end margin moves nothing.
      r->Pos.Y += cross_start_margin_;
    }
    if (CrossEndAuto) r->Margins.Bottom = cross_end_margin_;
  } else {
    if (CrossStartAuto) {
      r->Margins.Left = cross_start_margin_;
      r->Pos.X += cross_start_margin_;
    }
    if (CrossEndAuto) r->Margins.Right = cross_end_margin_;
  }
}

// --- Rows --------------------------------------------------------------------

float TVellumFlexItemRow::MainPercentBase(const TVellumContainingBlockContext& context) const {
  return context.Width.Value;
}

// Offers just the outlines as available width, which leaves the content none, so the used width is
// the narrowest the content permits.
float TVellumFlexItemRow::MeasureMinContent(const TVellumContainingBlockContext& context,
                                            TVellumFloatRegistry* fmt) {
  TVellumRenderItem* r = RenderItem;
  const float outlines = r->LeftOutline() + r->RightOutline();
  return cache_->MeasureUsed(r, context.NewWidth(outlines, {TVellumSizeModeFlag::smMeasureContent}),
                             fmt, SourceIndex);
}

float TVellumFlexItemRow::MeasureBasisKeyword(TVellumCssFlexBasis keyword,
                                              const TVellumContainingBlockContext& context,
                                              TVellumFloatRegistry* fmt) {
  TVellumRenderItem* r = RenderItem;
  switch (keyword) {
    case TVellumCssFlexBasis::Content:
    case TVellumCssFlexBasis::FitContent:
      return cache_->MeasureUsed(r,
                                 context.NewWidth(HorizontalExtras() + context.Width.Value,
                                                  {TVellumSizeModeFlag::smWidthImposed,
                                                   TVellumSizeModeFlag::smMeasureContent}),
                                 fmt, SourceIndex);
    case TVellumCssFlexBasis::MaxContent:
      // Needs the outer width and not the used width, hence a full measure.
      return cache_->Measure(r, context, fmt, SourceIndex).OuterWidth;
    default:
      // InitFrom handles min-content and replaces auto before calling this. It also raises a 0 to
      // the item's outlines.
      return 0;
  }
}

void TVellumFlexItemRow::ApplyMainAutoMargins() {
  TVellumRenderItem* r = RenderItem;
  if (!MainStartMargin.IsDefault()) {
    r->Margins.Left = MainStartMargin.Value();
    r->Pos.X += MainStartMargin.Value();
  }
  if (!MainEndMargin.IsDefault()) r->Margins.Right = MainEndMargin.Value();
}

// Shares the line's free space among the auto margins and places the item. Returns true when it
// did, since no space is then left for align-self to act on.
bool TVellumFlexItemRow::ApplyCrossAutoMargins(const TVellumFlexLine& line) {
  if (!CrossStartAuto && !CrossEndAuto) return false;
  TVellumRenderItem* r = RenderItem;
  // Zeroed before the outer size is read, so that values from an earlier placement are not
  // counted.
  if (CrossStartAuto) r->Margins.Top = 0;
  if (CrossEndAuto) r->Margins.Bottom = 0;
  // Auto margins take no negative space: an item taller than its line
  // overflows at the end.
  const float free = std::max(line.CrossSize - GetOuterCrossSize(), 0.0f);
  const float share = CrossStartAuto && CrossEndAuto ? free * 0.5f : free;
  cross_start_margin_ = CrossStartAuto ? share : r->Margins.Top;
  // With a line of 100 and an item of 40, two auto margins get 30 each; a single one takes all 60.
  cross_end_margin_ = CrossEndAuto ? free - (CrossStartAuto ? share : 0) : r->Margins.Bottom;
  r->Margins.Top = cross_start_margin_;
  r->Margins.Bottom = cross_end_margin_;
  SetCrossPosition(line.CrossPos);
  return true;
}

void TVellumFlexItemRow::SetMainPosition(float pos) {
  RenderItem->Pos.X = pos + RenderItem->LeftOutline();
}

void TVellumFlexItemRow::SetCrossPosition(float pos) {
  RenderItem->Pos.Y = pos + RenderItem->TopOutline();
}

float TVellumFlexItemRow::GetOuterMainSize() const {
  return RenderItem->MarginBoxWidth();
}

float TVellumFlexItemRow::GetOuterCrossSize() const {
  return RenderItem->MarginBoxHeight();
}

void TVellumFlexItemRow::AlignStretch(const TVellumFlexLine& line,
                                      const TVellumContainingBlockContext& context,
                                      TVellumFloatRegistry* fmt) {
  SetCrossPosition(line.CrossPos);
  // The item has a fixed height and PlaceItem has already laid it out, so moving it is enough.
  if (!StretchLaysOut()) return;
  const float width = LineSizes.ContentWidth + HorizontalSizingExtras();
  // A line of 100 with vertical outlines of 20 leaves a content height of 80. If 12 of those are
  // borders and paddings, a border-box item is given 92.
  const float height = line.CrossSize - LineSizes.VerticalOutlines + VerticalSizingExtras();
  LayOutFinal(context.NewWidthHeight(
                  width, height,
                  {TVellumSizeModeFlag::smWidthImposed, TVellumSizeModeFlag::smHeightImposed}),
              fmt, main_pos_, line.CrossPos);
  // The new layout computed the margins afresh, so the main auto margins are applied again, this
  // time also shifting Pos.X from main_pos_.
  ApplyMainAutoMargins();
}

void TVellumFlexItemRow::AlignBaseline(const TVellumFlexLine& line,
                                       const TVellumContainingBlockContext&,
                                       TVellumFloatRegistry*) {
  // Moves the item so that its baseline meets the line's: a line baseline at 30, a line at 100 and
  // an item baseline at 12 give 118. PlaceItem has laid the item out by now, which FinalBaseline
  // relies on.
  SetCrossPosition(line.FirstBaseline.OffsetFromTop(line.CrossSize) + line.CrossPos -
                   FinalBaseline(true));
}

// --- Columns -----------------------------------------------------------------

float TVellumFlexItemColumn::MainPercentBase(const TVellumContainingBlockContext& context) const {
  return context.Height.ValueType == TVellumValueType::cbAuto ? 0 : context.Height.Value;
}

float TVellumFlexItemColumn::MeasureMinContent(const TVellumContainingBlockContext& context,
                                               TVellumFloatRegistry* fmt) {
  // A height depends on how the content breaks at the given width, so a full measure is needed
  // where the row version can do with the used width.
  return cache_
      ->Measure(RenderItem,
                context.NewWidth(context.Width.Value, {TVellumSizeModeFlag::smMeasureContent}), fmt,
                SourceIndex)
      .OuterHeight;
}

float TVellumFlexItemColumn::MeasureBasisKeyword(TVellumCssFlexBasis keyword,
                                                 const TVellumContainingBlockContext& context,
                                                 TVellumFloatRegistry* fmt) {
  switch (keyword) {
    case TVellumCssFlexBasis::Content:  // measured as CSS does, not taken as 0
    case TVellumCssFlexBasis::FitContent:
    case TVellumCssFlexBasis::MaxContent:
      return cache_->Measure(RenderItem, context, fmt, SourceIndex).OuterHeight;
    default:
      return 0;
  }
}

void TVellumFlexItemColumn::ApplyMainAutoMargins() {
  TVellumRenderItem* r = RenderItem;
  if (!MainStartMargin.IsDefault()) {
    r->Margins.Top = MainStartMargin.Value();
    r->Pos.Y += MainStartMargin.Value();
  }
  if (!MainEndMargin.IsDefault()) r->Margins.Bottom = MainEndMargin.Value();
}

// Unlike the row version it returns false, so alignment still follows: a stretched column item has
// yet to be laid out, and the new margins enter its width through the outlines.
bool TVellumFlexItemColumn::ApplyCrossAutoMargins(const TVellumFlexLine& line) {
  if (!CrossStartAuto && !CrossEndAuto) return false;
  TVellumRenderItem* r = RenderItem;
  if (CrossStartAuto) r->Margins.Left = 0;
  if (CrossEndAuto) r->Margins.Right = 0;
  // The item may not be laid out for good yet: its width from the line.
  const float free = std::max(line.CrossSize - LineSizes.OuterWidth, 0.0f);
  const float share = CrossStartAuto && CrossEndAuto ? free * 0.5f : free;
  cross_start_margin_ = CrossStartAuto ? share : r->Margins.Left;
  cross_end_margin_ = CrossEndAuto ? free - (CrossStartAuto ? share : 0) : r->Margins.Right;
  r->Margins.Left = cross_start_margin_;
  r->Margins.Right = cross_end_margin_;
  return false;
}

void TVellumFlexItemColumn::SetMainPosition(float pos) {
  RenderItem->Pos.Y = pos + RenderItem->TopOutline();
}

void TVellumFlexItemColumn::SetCrossPosition(float pos) {
  RenderItem->Pos.X = pos + RenderItem->LeftOutline();
}

float TVellumFlexItemColumn::GetOuterMainSize() const {
  return RenderItem->MarginBoxHeight();
}

float TVellumFlexItemColumn::GetOuterCrossSize() const {
  return RenderItem->MarginBoxWidth();
}

void TVellumFlexItemColumn::AlignStretch(const TVellumFlexLine& line,
                                         const TVellumContainingBlockContext& context,
                                         TVellumFloatRegistry* fmt) {
  TVellumRenderItem* r = RenderItem;
  const float y = main_pos_;
  // The outlines include the auto margins just set, so a line of 200 with outlines of 30 leaves a
  // content width of 170.
  const float width =
      line.CrossSize - (r->LeftOutline() + r->RightOutline()) + HorizontalSizingExtras();
  const float height = MainSize - (r->TopOutline() + r->BottomOutline()) + VerticalSizingExtras();
  TVellumSizeModeFlags mode{TVellumSizeModeFlag::smHeightImposed};
  // An explicit width is not overridden by stretching; only the height is imposed then.
  if (CssOf(r).Width.IsPredefined()) mode.insert(TVellumSizeModeFlag::smWidthImposed);
  LayOutFinal(context.NewWidthHeight(width, height, mode), fmt, line.CrossPos, y);
  ApplyMainAutoMargins();
  // The layout reset the margins; auto cross margins keep their share.
  RestoreCrossAutoMargins();
}

void TVellumFlexItemColumn::AlignBaseline(const TVellumFlexLine& line,
                                          const TVellumContainingBlockContext&,
                                          TVellumFloatRegistry*) {
  // In a column the cross axis is horizontal, so baselines cannot line items up there; the item
  // goes to flex-start, which respects wrap-reverse.
  AlignCross(line, TVellumCssAlignment::FlexStart);
}

}  // namespace orvelle
