#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "html/layout/flex_item.h"
#include "html/layout/render_block.h"

namespace orvelle {

// The box of display flex and inline-flex: turns the children into flex
// items, breaks them into lines, lets each line size and place its items,
// spreads the free cross space over the lines (align-content) and reports
// its content width and baselines.
class TVellumRenderFlex : public TVellumRenderBlock {
 public:
  using TVellumRenderBlock::TVellumRenderBlock;

  // The lines of the last layout.
  std::vector<std::unique_ptr<TVellumFlexLine>> Lines;

  std::unique_ptr<TVellumRenderItem> Clone() const override;
  // Block-level children become items; text runs and other children are
  // wrapped in anonymous blocks.
  TVellumRenderItem* Init() override;
  float GetFirstBaseline() override;
  float GetLastBaseline() override;
  // Returns the content width: for rows the base sizes and gaps of all
  // items on one line, for columns the sum of the line cross sizes.
  float LayoutContent(bool second_pass, const TVellumContainingBlockContext& cb,
                      TVellumFloatRegistry* fmt, float x, float y) override;

  // The items in lines for main size M, each line's main sizes resolved
  // (TVellumFlexLine::ResolveMainSizes with AutoMain).
  void BuildLines(const TVellumContainingBlockContext& context, TVellumFloatRegistry* fmt,
                  bool is_row, float m, bool no_wrap, bool auto_main);

  // What Layout with Cb returns, worked out from the items' base sizes
  // without laying anything out (a row's content width is the sum of its
  // base sizes and gaps); false for a column.
  bool UsedWidth(const TVellumContainingBlockContext& cb, TVellumUsedWidth& used);

 private:
  float Baseline(bool first);
  // The items of one layout, side by side in document order.
  struct TItems {
    std::vector<TVellumFlexItemRow> Rows;
    std::vector<TVellumFlexItemColumn> Columns;
    std::vector<TVellumFlexItem*> InOrder;  // into Rows or Columns
  };
  // BuildLines with the items in Items and the lines in Out; out-of-flow
  // children are laid out only when LayOutOutOfFlow is set, and the lines'
  // main sizes resolved only when ResolveAutoMain is given.
  void BreakIntoLines(const TVellumContainingBlockContext& context, TVellumFloatRegistry* fmt,
                      bool is_row, float m, bool no_wrap, bool lay_out_out_of_flow, TItems& items,
                      std::vector<std::unique_ptr<TVellumFlexLine>>& out,
                      const bool* resolve_auto_main = nullptr);

  TVellumFlexMeasureCache measures_;
  TItems items_;  // of the last layout (Lines point into it)
  // The items of each order value, in source order, while the values are
  // few (scratch of BreakIntoLines).
  struct TOrderRuns {
    static constexpr size_t kMax = 16;
    int32_t Orders[kMax] = {};
    size_t Count = 0;
    bool Overflow = false;  // more values than kMax: the runs are not kept
    std::vector<TVellumFlexItem*> Items[kMax];
    // Appends Item to the run of its order (a new run, or Overflow).
    void Add(TVellumFlexItem* item) {
      size_t j = 0;
      while (j < Count && Orders[j] != item->Order) ++j;
      if (j == Count) {
        if (Count == kMax) {
          Overflow = true;
          return;
        }
        Orders[j] = item->Order;
        Items[j].clear();
        ++Count;
      }
      Items[j].push_back(item);
    }
    // The runs' indexes by ascending order value.
    std::array<size_t, kMax> ByOrder() const {
      std::array<size_t, kMax> rank{};
      for (size_t j = 0; j < Count; ++j) rank[j] = j;
      std::sort(rank.begin(), rank.begin() + static_cast<std::ptrdiff_t>(Count),
                [this](size_t a, size_t b) { return Orders[a] < Orders[b]; });
      return rank;
    }
  };
  TOrderRuns order_runs_;
};

// Sets the children of a flex or grid container up as its items: block-level
// children are items themselves, each run of text (without white space at
// its ends) goes into one anonymous block, any other child into one of its
// own. Registers Box with its element; returns Box.
TVellumRenderItem* InitContainerItems(TVellumRenderBlock& box);

// For a pass over many boxes (the children of a flex container, or its
// items) in which each is looked at briefly, and which reads of a box only
// the box and its re-layout memo (the box's style copy holds the computed
// values it needs): every eighth step (I % 8 == 0), plain loads of the boxes
// 8 to 15 steps on, side by side, so that the pass does not wait for each
// box's memory in turn. (A prefetch into a page whose address is not in the
// translation buffers may be dropped; a load is not, and after it the
// prefetches of the box's other lines take.) BoxAt(j) is the box of step J,
// or null for a step that will not look at its box; N the number of steps.
template <typename BoxAt>
void TouchBoxesAhead(size_t i, size_t n, BoxAt box_at) {
  if (i % 8 != 0) return;
  uint8_t sink = 0;
  for (size_t j = i + 8; j < i + 16 && j < n; ++j) {
    if (const TVellumRenderItem* box = box_at(j)) {
      sink |= *reinterpret_cast<const volatile uint8_t*>(box);
    }
  }
  asm volatile("" : : "r"(sink));
}

// The bytes of the largest box a flex item is (an inline formatting context).
inline constexpr size_t kFlexItemBoxBytes = 512;

// Asks for every line of the flex item box Box.
inline void PrefetchItemBoxLines(const TVellumRenderItem* box) {
  const char* bytes = reinterpret_cast<const char*>(box);
  for (size_t at = 0; at < kFlexItemBoxBytes; at += 64) __builtin_prefetch(bytes + at);
}

// TouchBoxesAhead over Parent's children, then prefetches of the lines of
// the box 16 on and of the re-layout memo of the box 8 on.
inline void PrefetchChildBoxesAhead(const TVellumRenderItem& parent, size_t i) {
  const size_t n = parent.ChildCount();
  TouchBoxesAhead(i, n, [&parent](size_t j) { return parent.Child(j); });
  if (i + 16 < n) PrefetchItemBoxLines(parent.Child(i + 16));
  if (i + 8 < n && parent.Child(i + 8)->IsLayoutBox) {
    static_cast<const TVellumRenderBox*>(parent.Child(i + 8))->PrefetchLayoutMemo();
  }
}

// What Box->Layout(Cb, ...) would return, worked out without laying the
// box out, for content of text runs, inline boxes, plain blocks and row
// flex containers; false for anything else (floats, tables, replaced and
// positioned boxes...). OffsetX is how far the formatting context the box
// would be laid out in lies from its root (0 for a box that starts one).
// Boxes met have their outlines worked out; one whose last layout this may
// have changed (a percentage met, or the work given up) drops its re-layout
// memo.
// Used also tells how far the width holds for other containing blocks.
bool UsedWithoutLayout(TVellumRenderItem* box, const TVellumContainingBlockContext& cb,
                       float offset_x, TVellumUsedWidth& used);
// Whether Box is a block without children (UsedWithoutLayout gives its
// width with little work).
bool IsEmptyBlock(const TVellumRenderItem* box);

}  // namespace orvelle
