#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "html/base/block_pool.h"
#include "html/layout/flex_item.h"
#include "html/layout/line_box.h"
#include "html/layout/render_block.h"

namespace orvelle {

struct TVellumLineScratch;

// A block whose children are inline-level: walks its inline content, cuts it
// into line boxes around the floats of its block formatting context, places
// the floats met on the way and reports its width, height and baselines.
class TVellumRenderInlineContext final : public TVellumRenderBlock {
 public:
  using TVellumRenderBlock::TVellumRenderBlock;
  // One per paragraph and table cell: cut side by side from a block pool.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;

  void ApplyVerticalAlign() override;
  float GetFirstBaseline() override;
  float GetLastBaseline() override;
  std::unique_ptr<TVellumRenderItem> Clone() const override;
  float LayoutContent(bool second_pass, const TVellumContainingBlockContext& cb,
                      TVellumFloatRegistry* fmt, float x, float y) override;
  void ReflowAfterFloat(TVellumElementFloat side, const TVellumContainingBlockContext& cb,
                        TVellumFloatRegistry* fmt) override;

  // The lines of the last layout.
  size_t LineCount() const { return line_count_; }
  float ContentWidth() const { return content_width_; }

  // What Layout at Cb in a formatting context of its own would return,
  // worked out from the line breaks alone: nothing is placed and the box
  // keeps its last layout. Only for content of text runs, inline boxes and
  // inline-blocks whose width does not depend on the line's (the usual table
  // cell; such an inline-block is measured once through the measure cache,
  // in Fmt; with no Fmt such content is refused); false for anything else.
  // Tables measure cells with it.
  bool MeasureWidth(const TVellumContainingBlockContext& cb, TVellumFloatRegistry* fmt,
                    float& width);

 private:
  // The inline content as the line breaking sees it, gathered once per
  // render pass.
  struct TMeasureItem {
    float Width = 0;         // taken on a line
    float ContentWidth = 0;  // added to the line's natural width
    TVellumLineBoxItemKind Kind = TVellumLineBoxItemKind::liPlain;
    bool CollapsibleSpace = false;
    bool Space = false;
  };
  // False when the content holds anything but text runs, inline boxes and
  // inline-blocks of a width of their own (measured at Cb in Fmt).
  bool CollectMeasureItems(TVellumRenderItem* item, bool collapse, bool& after_space,
                           const TVellumContainingBlockContext& cb, TVellumFloatRegistry* fmt);
  float MeasureContentWidth(const TVellumContainingBlockContext& own);
  // The line breaking of the measured items with the first line from
  // First_left and lines Width wide.
  float MeasureLines(float first_left, float width) const;
  // What MeasureLines gives when every item stays on the first line, and in
  // Reach the largest width check made there from a first line at 0 (its
  // used width plus the item checked): the items stay on one line in any
  // width of at least Reach.
  float MeasureOneLine(float& reach) const;

  // The inline content in order: inline boxes entered and left, leaves placed.
  void Walk(TVellumRenderItem* item);
  // The lines of the layout under way: the top of the thread's line list
  // from TLayoutState::FirstLine on (see TVellumLineScratch).
  bool HasLines() const;
  size_t OpenLines() const;
  TVellumLineBox& LastLine();
  void DropLastLine();
  // Notes the first and last lines, keeps the lines and their items when
  // ApplyVerticalAlign moves them, and gives the thread's lists back.
  void KeepLines();
  void PlaceItem(TVellumLineBoxItem item);
  void NewLine(const TVellumLineBoxItem& item);
  // Moves an open line that holds nothing yet down to where Item fits.
  void MoveEmptyLineToFit(const TVellumLineBoxItem& item);
  TVellumLineItems FinishLine(bool is_last);
  // A new open line at Y with the bounds there (first line: marker and indent).
  void OpenLine(float y, float left, float right);
  void FirstLineOffsets(float& marker, float& indent) const;

  // What the last layout left of its lines: their number, and the first and
  // last line's top, height and baseline. A content aligned in the middle
  // or at the bottom keeps its lines and their items for ApplyVerticalAlign.
  struct TLineEdge {
    float Top = 0, Height = 0, Baseline = 0;
    float Bottom() const { return Top + Height; }
  };
  // (Fields ordered so that the box takes seven cache lines.)
  uint32_t line_count_ = 0;
  float content_width_ = 0;
  TLineEdge first_line_edge_, last_line_edge_;
  struct TKeptLines {
    std::vector<TVellumLineBox> Lines;
    TVellumLineItems Items;
  };
  std::unique_ptr<TKeptLines> kept_;
  // What a layout works with while it runs (it lives on that layout's stack).
  struct TLayoutState {
    TVellumContainingBlockContext Cb;
    TVellumFloatRegistry* Fmt = nullptr;
    bool CollapseSpace = false, AfterSpace = false, QuirksCell = false;
    // The thread's line lists, and where this content's lines and items
    // begin in them.
    TVellumLineScratch* Scratch = nullptr;
    size_t FirstLine = 0, FirstItem = 0;
  };
  class TLayoutScope;
  TLayoutState* layout_ = nullptr;
  std::vector<TMeasureItem, TVellumPoolAllocator<TMeasureItem>> measure_items_;
  uint64_t measure_generation_ = 0;
  bool measure_simple_ = false;
  // The measured items on one line: its width, and the widest width check.
  bool one_line_known_ = false;
  float one_line_width_ = 0, one_line_reach_ = 0;
  // Inline-blocks' sizes by containing block in this render pass: an
  // inline-block is measured at the line's width and then laid out at the
  // width it used; nested ones would otherwise be laid out twice per level.
  // (Made for the first inline-block: most contents hold none.)
  std::unique_ptr<TVellumFlexMeasureCache> measures_;
  TVellumFlexMeasureCache& Measures();
};

}  // namespace orvelle
