#pragma once

#include <memory>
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
                      TVellumFormattingContext* fmt, float x, float y) override;

  // The items in lines for main size M.
  void BuildLines(const TVellumContainingBlockContext& context, TVellumFormattingContext* fmt,
                  bool is_row, float m, bool no_wrap);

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
  // children are laid out only when LayOutOutOfFlow is set.
  void BreakIntoLines(const TVellumContainingBlockContext& context, TVellumFormattingContext* fmt,
                      bool is_row, float m, bool no_wrap, bool lay_out_out_of_flow, TItems& items,
                      std::vector<std::unique_ptr<TVellumFlexLine>>& out);

  TVellumFlexMeasureCache measures_;
  TItems items_;  // of the last layout (Lines point into it)
};

// Sets the children of a flex or grid container up as its items: block-level
// children are items themselves, each run of text (without white space at
// its ends) goes into one anonymous block, any other child into one of its
// own. Registers Box with its element; returns Box.
TVellumRenderItem* InitContainerItems(TVellumRenderBlock& box);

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

}  // namespace orvelle
