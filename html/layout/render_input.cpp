/*
 * Sizes a form control's box by choosing, separately for width and height, between the CSS value
 * and the element's content size, then places it inside its outlines.
 */
#include "html/layout/render_input.h"

#include "html/css/css_properties.h"
#include "html/dom/element.h"

namespace orvelle {

float TVellumRenderInput::DoLayout(const TVellumContainingBlockContext& cb, TVellumFloatRegistry*,
                                   float x, float y, bool) {
  const TVellumContainingBlockContext own = CalcContainingBlock(cb);
  CalcOutlines(cb.Width.Value);
  Pos.X = x;
  Pos.Y = y;
  TVellumSize size;
  if (TVellumElement* element = Element()) element->GetContentSize(size, cb.Width.Value);
  const TVellumCssProperties& css = Css();
  // A width that is set but still resolves to auto also falls back to the content width.
  Pos.Width = !css.Width.IsPredefined() && own.Width.ValueType != TVellumValueType::cbAuto
                  ? own.RenderWidth.Value
                  : size.Width;
  // A percentage height needs a containing block of definite height: one
  // whose own height is set.
  bool definite = own.Height.ValueType != TVellumValueType::cbAuto && own.Height.Value > 0;
  // With a parent of predefined height, 50% takes size.Height even when own.Height is positive.
  if (definite && css.Height.Units() == TVellumCssUnits::cssUnitsPercentage) {
    const TVellumRenderItem* parent = Parent();
    definite =
        parent != nullptr && parent->Element() != nullptr && !CssOf(parent).Height.IsPredefined();
  }
  Pos.Height = !css.Height.IsPredefined() && definite ? own.Height.Value : size.Height;
  // Pos holds the content box: x 10 and a left outline of 3 give 13.
  Pos.X += LeftOutline();
  Pos.Y += TopOutline();
  return LeftOutline() + Pos.Width + RightOutline();
}

// Hands over only the element, not the computed Pos.
std::unique_ptr<TVellumRenderItem> TVellumRenderInput::Clone() const {
  return std::make_unique<TVellumRenderInput>(Element());
}

}  // namespace orvelle
