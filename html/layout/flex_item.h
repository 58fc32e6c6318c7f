#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "html/css/value_records.h"

namespace orvelle {

class TVellumCssProperties;
class TVellumFloatRegistry;
class TVellumRenderItem;
class TVellumFlexLine;

// Grow and shrink factors are kept in thousandths; a factor is clamped so
// that this fits in 32 bits.
inline constexpr int32_t kFlexFactorScale = 1000;

// What resolving the flexible lengths found of an item in its last round:
// frozen by the initial freeze, or clamped to its minimum or maximum.
enum class TVellumFlexViolation : uint8_t { None, FrozenAtStart, Min, Max };

// The sizes one layout of an item gave.
struct TVellumFlexMeasure {
  float Used = 0;  // what Layout returned
  float ContentWidth = 0;
  float OuterWidth = 0, OuterHeight = 0;
  float ContentHeight = 0;
  float FirstBaseline = 0, LastBaseline = 0;
  TVellumMargins Margins, Padding, Borders;
};

// A width worked out without a layout (see UsedWithoutLayout) and how far
// it holds. Exact: only for the same containing block. Otherwise for any
// containing block that differs from it in the heights or in a width at
// most Slack narrower (or any wider): no line of text wraps, no width is
// cut to the available one and no percentage is involved.
struct TVellumUsedWidth {
  float Used = 0;
  bool Exact = false;
  float Slack = 1e30f;
  bool Measured = false;  // part of the content needs a layout: given up

  // Room left between an available width and what fills it.
  void Room(float room) {
    if (room < 0) Exact = true;
    Slack = std::min(Slack, room);
  }
  void Merge(const TVellumUsedWidth& other) {
    Exact = Exact || other.Exact;
    Measured = Measured || other.Measured;
    Slack = std::min(Slack, other.Slack);
  }

  // The width being worked out now, which measures made on the way merge into
  // (null outside one).
  static TVellumUsedWidth*& Current();
};

// Makes Width the width being worked out until the end of the scope.
class TVellumUsedWidthScope {
 public:
  explicit TVellumUsedWidthScope(TVellumUsedWidth* width) : saved_(TVellumUsedWidth::Current()) {
    TVellumUsedWidth::Current() = width;
  }
  ~TVellumUsedWidthScope() { TVellumUsedWidth::Current() = saved_; }
  TVellumUsedWidthScope(const TVellumUsedWidthScope&) = delete;
  TVellumUsedWidthScope& operator=(const TVellumUsedWidthScope&) = delete;

 private:
  TVellumUsedWidth* saved_;
};

// Sizes of the items' layouts in one render pass, by containing block. An
// item starts a block formatting context, so its sizes depend on nothing
// but its containing block: a container laid out again (nested containers
// are, several times each) measures its items from here instead of laying
// them out again, which keeps nested flex polynomial. Only the final
// placement of an item is a layout that must stay.
class TVellumFlexMeasureCache {
 public:
  // Slot, where given, is the item's index among its container's children:
  // its entries are then found by index, in one array in document order.

  // The sizes of Item laid out with Cb: from the cache, or from a layout.
  TVellumFlexMeasure Measure(TVellumRenderItem* item, const TVellumContainingBlockContext& cb,
                             TVellumFloatRegistry* fmt, int32_t slot = -1);
  // Only what Layout with Cb returns (a content base size needs no more):
  // from the cache, worked out without a layout where the content allows,
  // or from Measure.
  float MeasureUsed(TVellumRenderItem* item, const TVellumContainingBlockContext& cb,
                    TVellumFloatRegistry* fmt, int32_t slot = -1);
  // The sizes of Item laid out with Cb when its final layout will be this
  // same one: outside a measure the item is laid out for good now (LaidOut
  // is set), so that placing it later only moves it; inside one, Measure.
  TVellumFlexMeasure LayOut(TVellumRenderItem* item, const TVellumContainingBlockContext& cb,
                            TVellumFloatRegistry* fmt, int32_t slot, bool& laid_out);

  // The item's layout for good at (x, y). Inside a measure only its sizes
  // count: they come from the cache and the box takes them without a layout
  // (the result is true and Sizes holds them).
  bool Place(TVellumRenderItem* item, const TVellumContainingBlockContext& cb,
             TVellumFloatRegistry* fmt, float x, float y, TVellumFlexMeasure& sizes,
             int32_t slot = -1);
  // Makes room for the slots of Count children (kept from pass to pass).
  void ReserveSlots(size_t count);

  // Entries kept per item; distinct containing blocks are few in practice.
  static constexpr size_t kEntriesPerItem = 64;

 private:
  struct TEntry {
    TVellumContainingBlockContext Cb;
    TVellumFlexMeasure Sizes;
    uint64_t Key = 0;        // CbKey(Cb): compared first
    bool UsedOnly = false;   // only Sizes.Used holds a value
    TVellumUsedWidth Range;  // for UsedOnly: how far Sizes.Used holds
  };
  // An item's entries of one render pass, chained through entries_ in the
  // order they came. Slots are small, so that a pass over many items reads
  // few lines of them; the entries lie in the order they were made.
  struct TSlot {
    const TVellumRenderItem* Item = nullptr;
    uint64_t Generation = 0;
    uint32_t Count = 0;
    int32_t First = -1, Last = -1;  // in entries_
  };
  struct TChained {
    TEntry Entry;
    int32_t Next = -1;
  };
  // Whether Entry answers MeasureUsed for Cb (of key Key); Room gets the
  // room left at Cb's width.
  static bool Covers(const TEntry& entry, const TVellumContainingBlockContext& cb, uint64_t key,
                     TVellumUsedWidth& room);
  static uint64_t CbKey(const TVellumContainingBlockContext& cb);
  // The item's entries of this render pass (emptied in a new one); null
  // for a box without a document.
  TSlot* SlotOf(const TVellumRenderItem* item, int32_t slot);
  // Entry I (0 first) of Slot.
  TEntry& At(TSlot& slot, uint32_t i);
  // The first entry of Slot that Match accepts; null when none does.
  template <typename Match>
  const TEntry* Find(TSlot& slot, Match match);
  // The sizes a layout just left on Item.
  static TVellumFlexMeasure SizesOf(const TVellumRenderItem* item, float used);
  void Add(TSlot& slot, const TEntry& entry);

  // One slot per child of the container, by index (in document order), and
  // one per item measured without an index (found through keyed_): kept
  // allocated from pass to pass.
  std::vector<TSlot> slots_;
  std::vector<TSlot> keyed_slots_;
  std::unordered_map<const TVellumRenderItem*, size_t> keyed_;
  // The entries of every slot, of render pass generation_ (emptied in a
  // new one, kept allocated).
  std::vector<TChained> entries_;
  uint64_t generation_ = 0;
};

// One child box of a flex container with its flexible-length state. The
// row and column variants supply the axis-dependent operations. Terms used
// throughout: the extras of an axis are the margins plus, with content-box
// sizing, the borders and paddings on its two sides; the outer size is the
// margin-box size.
class TVellumFlexItem {
 public:
  explicit TVellumFlexItem(TVellumRenderItem* render_item);
  virtual ~TVellumFlexItem() = default;
  TVellumFlexItem(const TVellumFlexItem&) = delete;
  TVellumFlexItem& operator=(const TVellumFlexItem&) = delete;
  // Items are kept by value, side by side, in their container.
  TVellumFlexItem(TVellumFlexItem&&) = default;
  TVellumFlexItem& operator=(TVellumFlexItem&&) = default;

  TVellumRenderItem* RenderItem = nullptr;  // not owned
  float FlexBaseSize = 0;                   // outer
  float MinMainSize = 0;                    // outer
  TVellumDefValue MaxMainSize;              // outer; default: none
  float MainSize = 0;                       // hypothetical, then target (outer)
  int32_t Grow = 0;                         // flex-grow x 1000
  int32_t Shrink = 0;                       // flex-shrink x 1000
  float ScaledShrink = 0;                   // (FlexBaseSize - main extras) x Shrink
  bool Frozen = false;
  TVellumFlexViolation Violation = TVellumFlexViolation::None;
  int32_t Order = 0;
  int32_t SourceIndex = 0;
  // An auto margin on the main axis holds a value (0 at first); default: not auto.
  TVellumDefValue MainStartMargin, MainEndMargin;
  bool CrossStartAuto = false, CrossEndAuto = false;
  TVellumCssAlignment AlignSelf = TVellumCssAlignment::Auto;

  // Base size, minimum, maximum and auto margins against the container's
  // content context.
  // BaseOnly: the flex base size alone (no minimum or maximum), enough for
  // the content width of a line that does not wrap. (The minimum's measure
  // works the item's outlines out for another width: only an item without
  // percentages in them may skip it.)
  void Init(const TVellumContainingBlockContext& context, TVellumFloatRegistry* fmt,
            TVellumCssAlignment align_items, TVellumFlexMeasureCache& cache,
            bool base_only = false);
  // Places the item at main position Pos of Line and aligns it across.
  void PlaceItem(TVellumFlexLine& line, const TVellumContainingBlockContext& context,
                 TVellumFloatRegistry* fmt, float pos);

  // --- The axis-dependent operations -----------------------------------------
  // Copies auto main margins into the box and moves it by the start margin.
  virtual void ApplyMainAutoMargins() = 0;
  // Splits the free cross space over auto cross margins; true when that
  // placed the item.
  virtual bool ApplyCrossAutoMargins(const TVellumFlexLine& line) = 0;
  // Positions of the margin box on each axis.
  virtual void SetMainPosition(float pos) = 0;
  virtual void SetCrossPosition(float pos) = 0;
  virtual float GetOuterMainSize() const = 0;
  virtual float GetOuterCrossSize() const = 0;
  virtual bool IsRow() const = 0;
  virtual void AlignStretch(const TVellumFlexLine& line,
                            const TVellumContainingBlockContext& context,
                            TVellumFloatRegistry* fmt) = 0;
  virtual void AlignBaseline(const TVellumFlexLine& line,
                             const TVellumContainingBlockContext& context,
                             TVellumFloatRegistry* fmt) = 0;

  // Margins plus (content-box) borders and paddings along each axis.
  float HorizontalExtras() const;
  float VerticalExtras() const;
  float MainExtras() const { return IsRow() ? HorizontalExtras() : VerticalExtras(); }
  // What box-sizing adds back to a content size imposed on the box.
  float HorizontalSizingExtras() const;
  float VerticalSizingExtras() const;

 protected:
  // The minimum-content measure of the main size (outer).
  virtual float MeasureMinContent(const TVellumContainingBlockContext& context,
                                  TVellumFloatRegistry* fmt) = 0;
  // The flex base size for a flex-basis keyword (outer).
  virtual float MeasureBasisKeyword(TVellumCssFlexBasis keyword,
                                    const TVellumContainingBlockContext& context,
                                    TVellumFloatRegistry* fmt) = 0;
  // The base the main-axis percentages resolve against.
  virtual float MainPercentBase(const TVellumContainingBlockContext& context) const = 0;
  // Margin-box position of the item on the cross axis from an alignment.
  void AlignCross(const TVellumFlexLine& line, TVellumCssAlignment keyword);
  bool WorkOutStretchLaysOut(bool auto_height) const;
  // Init with the computed values from Css (the box's copy or the element's).
  template <typename Inputs>
  void InitFrom(const Inputs& css, const TVellumContainingBlockContext& context,
                TVellumFloatRegistry* fmt, TVellumCssAlignment align_items,
                TVellumFlexMeasureCache& cache, bool base_only);
  // Re-applies auto cross margins after a layout reset them.
  void RestoreCrossAutoMargins();
  // The item's layout for good at (x, y). Inside a measure only its sizes
  // count: they come from the cache and the box takes them without a layout.
  void LayOutFinal(const TVellumContainingBlockContext& cb, TVellumFloatRegistry* fmt, float x,
                   float y);

 public:
  // Whether AlignStretch lays the item out itself (else its final layout is
  // the one of its main size, at LineCb).
  bool StretchLaysOut() const { return stretch_lays_out_; }
  // Sizes the item at its main size (LineCb, LineSizes); the line's own
  // figures are summed by TVellumFlexLine::LayoutLine.
  void MeasureForLine(bool is_row, const TVellumContainingBlockContext& context,
                      TVellumFloatRegistry* fmt, TVellumFlexMeasureCache& cache);
  // For a row item without content, in a formatting context of its own,
  // whose outlines do not depend on the width, that does not grow and
  // whose final layout is its main-size one, outside a measure: lays it
  // out for good at its hypothetical main size right after Init, while its
  // box and computed values are at hand. MeasureForLine keeps that layout
  // when the main size stays (its line does not shrink the item).
  void LayOutEarly(const TVellumContainingBlockContext& context, TVellumFloatRegistry* fmt);
  bool LaidOutEarly() const { return early_; }

  // The containing block of the item's main size (set by MeasureForLine),
  // from the container's content context.
  TVellumContainingBlockContext LineCb(const TVellumContainingBlockContext& context) const;
  // What the later passes read of the sizes the layout at LineCb gave (kept
  // small: the records of a big container are walked several times).
  struct TLineSizes {
    float OuterWidth = 0, OuterHeight = 0;
    float ContentWidth = 0;
    float FirstBaseline = 0;
    float VerticalOutlines = 0;  // margins, borders and paddings, top and bottom
  };
  TLineSizes LineSizes;
  // Distance from the top of the item's margin box to its first or last
  // baseline, as placed.
  float FinalBaseline(bool first) const;

 protected:
  TVellumFlexMeasureCache* cache_ = nullptr;
  float main_pos_ = 0;                      // margin-box main position given by PlaceItem
  bool measured_only_ = false;              // placed from cached sizes
  bool laid_out_ = false;                   // laid out for good at LineCb by MeasureForLine
  float line_width_ = 0, line_height_ = 0;  // of LineCb (the height for columns)
  bool early_ = false;                      // laid out by LayOutEarly
  float early_main_ = 0;                    // the main size it was laid out at
  void SetLineSizes(const TVellumFlexMeasure& m);
  // Read from the computed values by Init, so that later passes need not.
  bool border_box_ = false;
  bool stretch_lays_out_ = true;
  float final_first_baseline_ = 0, final_last_baseline_ = 0;  // when measured_only_
  float cross_start_margin_ = 0, cross_end_margin_ = 0;
};

class TVellumFlexItemRow final : public TVellumFlexItem {
 public:
  using TVellumFlexItem::TVellumFlexItem;
  void ApplyMainAutoMargins() override;
  bool ApplyCrossAutoMargins(const TVellumFlexLine& line) override;
  void SetMainPosition(float pos) override;
  void SetCrossPosition(float pos) override;
  float GetOuterMainSize() const override;
  float GetOuterCrossSize() const override;
  bool IsRow() const override { return true; }
  void AlignStretch(const TVellumFlexLine& line, const TVellumContainingBlockContext& context,
                    TVellumFloatRegistry* fmt) override;
  void AlignBaseline(const TVellumFlexLine& line, const TVellumContainingBlockContext& context,
                     TVellumFloatRegistry* fmt) override;

 protected:
  float MeasureMinContent(const TVellumContainingBlockContext& context,
                          TVellumFloatRegistry* fmt) override;
  float MeasureBasisKeyword(TVellumCssFlexBasis keyword,
                            const TVellumContainingBlockContext& context,
                            TVellumFloatRegistry* fmt) override;
  float MainPercentBase(const TVellumContainingBlockContext& context) const override;
};

class TVellumFlexItemColumn final : public TVellumFlexItem {
 public:
  using TVellumFlexItem::TVellumFlexItem;
  void ApplyMainAutoMargins() override;
  bool ApplyCrossAutoMargins(const TVellumFlexLine& line) override;
  void SetMainPosition(float pos) override;
  void SetCrossPosition(float pos) override;
  float GetOuterMainSize() const override;
  float GetOuterCrossSize() const override;
  bool IsRow() const override { return false; }
  void AlignStretch(const TVellumFlexLine& line, const TVellumContainingBlockContext& context,
                    TVellumFloatRegistry* fmt) override;
  void AlignBaseline(const TVellumFlexLine& line, const TVellumContainingBlockContext& context,
                     TVellumFloatRegistry* fmt) override;

 protected:
  float MeasureMinContent(const TVellumContainingBlockContext& context,
                          TVellumFloatRegistry* fmt) override;
  float MeasureBasisKeyword(TVellumCssFlexBasis keyword,
                            const TVellumContainingBlockContext& context,
                            TVellumFloatRegistry* fmt) override;
  float MainPercentBase(const TVellumContainingBlockContext& context) const override;
};

// Asks for the records and boxes of the items a few places after I, so that
// a pass over many items in placement order (which the order property
// scatters) does not wait on each one's memory in turn.
void PrefetchItemAhead(const std::vector<TVellumFlexItem*>& items, size_t i);
// Asks for the box of Item.
void PrefetchItemBox(const TVellumFlexItem* item);

// One flex line: its items in placement order, their sizes and the line's
// place on the cross axis.
class TVellumFlexLine {
 public:
  TVellumFlexLine(bool reverse, bool wrap_reverse);

  std::vector<TVellumFlexItem*> Items;  // owned by the container
  float CrossPos = 0;
  // While building: hypothetical sizes plus gaps; after LayoutLine: the sum
  // of the items' outer main sizes (no gaps).
  float MainSize = 0;
  float CrossSize = 0;
  float BaseSizeSum = 0;  // flex base sizes plus gaps
  int32_t StartAutoMargins = 0, EndAutoMargins = 0;
  TVellumBaseline FirstBaseline, LastBaseline;
  bool Reverse = false;
  bool WrapReverse = false;
  float Gap = 0;  // between items on the main axis

  // Sizes the items for a container main size M (AutoMain: a column of auto
  // height, whose items keep their hypothetical sizes).
  void ResolveMainSizes(bool auto_main, float m);
  // Measures the line from its items, each sized by ResolveMainSizes and
  // measured by MeasureForLine.
  void LayoutLine(bool is_row, const TVellumContainingBlockContext& context);
  // Places the items along the main axis by justify-content J and aligns
  // them across; returns the largest outer bottom of the items.
  float AlignLine(TVellumCssJustifyContent justify, bool is_row,
                  const TVellumContainingBlockContext& context, TVellumFloatRegistry* fmt, float m);
  // Hands Free out to the auto main margins.
  void DistributeAutoMargins(float free);

 private:
  float Gaps() const;
  // Flexible lengths for free space X (container main size minus gaps).
  void ResolveFlexibleLengths(float x);
};

}  // namespace orvelle
