#pragma once

#include <memory>

#include "html/layout/render_block.h"

namespace orvelle {

// A block whose children are block-level boxes: stacks them from top to
// bottom with floats, clearance, float avoidance, margin collapsing and auto
// horizontal margins.
class TVellumRenderBlockContext : public TVellumRenderBlock {
 public:
  using TVellumRenderBlock::TVellumRenderBlock;

  void ApplyVerticalAlign() override;
  float GetFirstBaseline() override;
  float GetLastBaseline() override;
  std::unique_ptr<TVellumRenderItem> Clone() const override;
  float LayoutContent(bool second_pass, const TVellumContainingBlockContext& cb,
                      TVellumFloatRegistry* fmt, float x, float y) override;
};

}  // namespace orvelle
