/*
 * Lays out an image box in a single pass. The natural size comes from the element, is then
 * adjusted by width, height and the max limits, and finally the position is moved inward by the
 * outlines. Pos holds the content box throughout, while the returned value is the outer width.
 */
#include "html/layout/image_box.h"

#include <algorithm>

#include "html/css/css_properties.h"
#include "html/dom/element.h"
#include "html/layout/layout_values.h"

namespace orvelle {
namespace {

// Size scaled by Other / Base (Size itself without a base).
float Scaled(float size, float other, float base) {
  // The zero test avoids a division when the natural width or height is 0, as for an image that
  // reports no size.
  return base != 0 ? ClampLength(size * other / base) : size;
}

}  // namespace

std::unique_ptr<TVellumRenderItem> TVellumRenderImage::Clone() const {
  return std::make_unique<TVellumRenderImage>(Element());
}

float TVellumRenderImage::DoLayout(const TVellumContainingBlockContext& cb, TVellumFloatRegistry*,
                                   float x, float y, bool) {
  TVellumElement* element = Element();
  // 1.
  const TVellumContainingBlockContext own = CalcContainingBlock(cb);
  CalcOutlines(cb.Width.Value);
  Pos.X = x;
  Pos.Y = y;
  // 2. The natural size, held finite.
  TVellumSize n;
  if (element != nullptr) element->GetContentSize(n, cb.Width.Value);
  // Negative natural sizes become 0, so the ratios below start from non-negative numbers.
  n.Width = std::max(ClampLength(n.Width), 0.0f);
  n.Height = std::max(ClampLength(n.Height), 0.0f);
  Pos.Width = n.Width;
  Pos.Height = n.Height;
  // 3. The line box takes the image's height.
  // Written only when it changes: a write counts as a change of the computed
  // values and makes every box read its own again.
  if (element != nullptr) {
    const float line_height = Margins.Top + Borders.Top + Padding.Top + n.Height + Padding.Bottom +
                              Borders.Bottom + Margins.Bottom;
    if (element->Css().ComputedLineHeight != line_height) {
      element->CssWritable().ComputedLineHeight = line_height;
    }
  }
  // 4.
  const TVellumCssProperties& css = Css();
  const bool has_max_w = !css.MaxWidth.IsPredefined();
  const bool has_max_h = !css.MaxHeight.IsPredefined();
  const float max_w = has_max_w ? LengthToPx(element, css.MaxWidth, cb.Width.Value) : 0;
  // When the containing height is 0, the natural height serves as the base for the limit.
  const float max_h = has_max_h ? LengthToPx(element, css.MaxHeight,
                                             cb.Height.Value == 0 ? n.Height : cb.Height.Value)
                                : 0;
  const bool auto_w = css.Width.IsPredefined();
  const bool auto_h = css.Height.IsPredefined();
  const bool own_height = own.Height.ValueType != TVellumValueType::cbAuto && own.Height.Value > 0;
  // Width leads and height follows by the natural ratio; a max-height is not applied on this path.
  const auto width_set = [&]() {
    Pos.Width = LengthToPx(element, css.Width, cb.Width.Value);
    if (has_max_w) Pos.Width = std::min(Pos.Width, max_w);
    Pos.Height = Scaled(n.Height, Pos.Width, n.Width);
  };
  // The limits run in turn, the second working on the first's result. A 200x100 image with
  // max-width 100 becomes 100x50; a max-height of 20 then makes it 40x20.
  if (auto_w && auto_h) {
    if (has_max_w) {
      Pos.Width = std::min(Pos.Width, max_w);
      Pos.Height = Scaled(n.Height, Pos.Width, n.Width);
    }
    if (has_max_h) {
      Pos.Height = std::min(Pos.Height, max_h);
      Pos.Width = Scaled(n.Width, Pos.Height, n.Height);
    }
  } else if (auto_w) {
    // Without a usable own height, Pos.Height is still the natural height set in step 2.
    if (own_height) Pos.Height = own.Height.Value;
    if (has_max_h) Pos.Height = std::min(Pos.Height, max_h);
    Pos.Width = Scaled(n.Width, Pos.Height, n.Height);
  } else if (auto_h) {
    // A set height is ignored here too: a percentage width inside an auto-height container keeps
    // the ratio, as an auto height does.
    width_set();
  } else if (css.Width.Units() == TVellumCssUnits::cssUnitsPercentage &&
             cb.Height.ValueType == TVellumValueType::cbAuto) {
    width_set();
  } else {
    // With both dimensions set, each limit caps its own axis and the ratio is not restored.
    Pos.Width = LengthToPx(element, css.Width, cb.Width.Value);
    Pos.Height = own_height ? own.Height.Value : 0;
    if (has_max_h) Pos.Height = std::min(Pos.Height, max_h);
    if (has_max_w) Pos.Width = std::min(Pos.Width, max_w);
  }
  Pos.Width = std::max(ClampLength(Pos.Width), 0.0f);
  Pos.Height = std::max(ClampLength(Pos.Height), 0.0f);
  // 5.-6.
  Pos.X += LeftOutline();
  // X and Y came in as the outer corner; after this step they mark the content corner.
  Pos.Y += TopOutline();
  return LeftOutline() + Pos.Width + RightOutline();
}

}  // namespace orvelle
