#pragma once

#include <memory>

#include "html/layout/render_box.h"

namespace orvelle {

// The box of a form control (check box, radio button, button, text field):
// replaced content without children to lay out. Its size is the element's
// intrinsic content size unless CSS gives a width, or a definite positive
// height.
class TVellumRenderInput : public TVellumRenderBox {
 public:
  using TVellumRenderBox::TVellumRenderBox;

  float DoLayout(const TVellumContainingBlockContext& cb, TVellumFloatRegistry* fmt, float x,
                 float y, bool second_pass) override;
  std::unique_ptr<TVellumRenderItem> Clone() const override;
};

}  // namespace orvelle
