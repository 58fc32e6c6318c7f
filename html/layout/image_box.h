#pragma once

#include <memory>

#include "html/layout/render_box.h"

namespace orvelle {

// The box of a replaced image: sized from the width and height properties,
// the max limits and the image's natural size, keeping the aspect ratio
// whenever one dimension is free. min-width and min-height do not apply.
class TVellumRenderImage : public TVellumRenderBox {
 public:
  using TVellumRenderBox::TVellumRenderBox;

  float DoLayout(const TVellumContainingBlockContext& cb, TVellumFloatRegistry* fmt, float x,
                 float y, bool second_pass) override;
  std::unique_ptr<TVellumRenderItem> Clone() const override;
};

}  // namespace orvelle
