#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "html/layout/flex_item.h"
#include "html/layout/line_box.h"
#include "html/layout/list_allocator.h"
#include "html/layout/render_block.h"

namespace orvelle {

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
                      TVellumFormattingContext* fmt, float x, float y) override;
  void ReflowAfterFloat(uint8_t side, const TVellumContainingBlockContext& cb,
                        TVellumFormattingContext* fmt) override;

  using TLines = std::vector<TVellumLineBox, TVellumListAllocator<TVellumLineBox>>;
  const TLines& LineBoxes() const { return line_boxes_; }
  float ContentWidth() const { return content_width_; }

  // What Layout at Cb in a formatting context of its own would return,
  // worked out from the line breaks alone: nothing is placed and the box
  // keeps its last layout. Only for content of text runs, inline boxes and
  // inline-blocks whose width does not depend on the line's (the usual table
  // cell; such an inline-block is measured once through the measure cache,
  // in Fmt; with no Fmt such content is refused); false for anything else.
  // Tables measure cells with it.
  bool MeasureWidth(const TVellumContainingBlockContext& cb, TVellumFormattingContext* fmt,
                    float& width);

 private:
  // The inline content as the line breaking sees it, gathered once per
  // render pass.
  struct TMeasureItem {
    float Width = 0;         // taken on a line
    float ContentWidth = 0;  // added to the line's natural width
    uint8_t Kind = 0;        // a TVellumLineBoxItem kind
    bool CollapsibleSpace = false;
    bool Space = false;
  };
  // False when the content holds anything but text runs, inline boxes and
  // inline-blocks of a width of their own (measured at Cb in Fmt).
  bool CollectMeasureItems(TVellumRenderItem* item, bool collapse, bool& after_space,
                           const TVellumContainingBlockContext& cb, TVellumFormattingContext* fmt);
  float MeasureContentWidth(const TVellumContainingBlockContext& own) const;

  // The inline content in order: inline boxes entered and left, leaves placed.
  void Walk(TVellumRenderItem* item);
  void PlaceItem(TVellumLineBoxItem item);
  void NewLine(const TVellumLineBoxItem& item);
  // Moves an open line that holds nothing yet down to where Item fits.
  void MoveEmptyLineToFit(const TVellumLineBoxItem& item);
  TVellumLineItems FinishLine(bool is_last);
  // A new open line at Y with the bounds there (first line: marker and indent).
  void OpenLine(float y, float left, float right);
  void FirstLineOffsets(float& marker, float& indent) const;

  // The lines and, one after another, their items; both keep their room from
  // layout to layout.
  TLines line_boxes_;
  TVellumLineItems line_items_;
  float content_width_ = 0;
  bool collapse_space_ = false;
  bool after_space_ = false;
  TVellumContainingBlockContext cb_;
  TVellumFormattingContext* fmt_ = nullptr;
  bool quirks_cell_ = false;
  std::vector<TMeasureItem, TVellumListAllocator<TMeasureItem>> measure_items_;
  uint64_t measure_generation_ = 0;
  bool measure_simple_ = false;
  // Inline-blocks' sizes by containing block in this render pass: an
  // inline-block is measured at the line's width and then laid out at the
  // width it used; nested ones would otherwise be laid out twice per level.
  TVellumFlexMeasureCache measures_;
};

}  // namespace orvelle
