#pragma once

#include <algorithm>
#include <cmath>

#include "html/css/css_length.h"
#include "html/css/value_records.h"

namespace orvelle {

class TVellumElement;

// Every length entering layout is held within this many pixels either way,
// so sums stay finite and no conversion to an integer can overflow.
inline constexpr float kMaxLayoutLength = 1e7f;

// Value within +-kMaxLayoutLength; a NaN counts as 0.
inline float ClampLength(float value) {
  if (std::isnan(value)) return 0;
  return std::clamp(value, -kMaxLayoutLength, kMaxLayoutLength);
}

// A gap property's length in pixels: 0 for normal and for no positive length.
inline float GapOf(const TVellumCssLength& gap) {
  if (gap.IsPredefined() || !(gap.Val() > 0)) return 0;
  return ClampLength(gap.Val());
}

// The one rounding of layout: halves go to the even neighbour.
inline float RoundHalfEven(float value) {
  return std::nearbyint(value);
}

// Length resolved against Base (percentages of it), clamped.
inline float ResolveLength(const TVellumCssLength& length, float base) {
  return ClampLength(length.Resolve(base));
}

// Length through the element's document conversion (units, font-relative
// lengths), percentages of Base, clamped. Without a document it resolves.
float ConvertLengthToPx(const TVellumElement* element, const TVellumCssLength& length, float base);

// The same; pixels and plain numbers (most computed lengths) are what every
// conversion gives back as they are, so they need no look-up at all.
inline float LengthToPx(const TVellumElement* element, const TVellumCssLength& length, float base) {
  const TVellumCssUnits units = length.Units();
  if (!length.IsPredefined() &&
      (units == TVellumCssUnits::cssUnitsPx || units == TVellumCssUnits::cssUnitsNone)) {
    return ClampLength(length.Val());
  }
  return ConvertLengthToPx(element, length, base);
}

// The same value of the same kind; containing blocks alike in every input
// that sizes a box.
inline bool SameTyped(const TVellumTypedValue& a, const TVellumTypedValue& b) {
  return a.Value == b.Value && a.ValueType == b.ValueType;
}
inline bool SameCb(const TVellumContainingBlockContext& a, const TVellumContainingBlockContext& b) {
  return SameTyped(a.Width, b.Width) && SameTyped(a.RenderWidth, b.RenderWidth) &&
         SameTyped(a.MinWidth, b.MinWidth) && SameTyped(a.MaxWidth, b.MaxWidth) &&
         SameTyped(a.Height, b.Height) && SameTyped(a.MinHeight, b.MinHeight) &&
         SameTyped(a.MaxHeight, b.MaxHeight) && a.ContextIndex == b.ContextIndex &&
         a.SizeMode == b.SizeMode;
}

// True for the keyword auto (or any other keyword) of a length property.
inline bool IsAutoLength(const TVellumCssLength& length) {
  return length.IsPredefined();
}

// Layouts made only to read a box's sizes run inside a measure scope: boxes
// further down may then be placed from sizes measured before instead of
// being laid out, so a box laid out inside a scope keeps no re-layout memo
// (its subtree is not what a layout with the same constraints leaves).
class TVellumMeasureScope {
 public:
  TVellumMeasureScope() { ++Depth(); }
  ~TVellumMeasureScope() { --Depth(); }
  TVellumMeasureScope(const TVellumMeasureScope&) = delete;
  TVellumMeasureScope& operator=(const TVellumMeasureScope&) = delete;
  static bool Active() { return Depth() > 0; }

 private:
  static int& Depth() {
    thread_local int depth = 0;
    return depth;
  }
};

}  // namespace orvelle
