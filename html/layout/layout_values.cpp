#include "html/layout/layout_values.h"

#include "html/dom/document.h"
#include "html/dom/element.h"

namespace orvelle {

float LengthToPx(const TVellumElement* element, const TVellumCssLength& length, float base) {
  if (element == nullptr) return ResolveLength(length, base);
  const TVellumDocument* document = element->Document();
  if (document == nullptr) return ResolveLength(length, base);
  // Pixels and plain numbers are what the conversion gives back as they are
  // (most computed lengths): no look-up of the element's font needed.
  const TVellumCssUnits units = length.Units();
  if (!length.IsPredefined() &&
      (units == TVellumCssUnits::cssUnitsPx || units == TVellumCssUnits::cssUnitsNone)) {
    return ClampLength(length.Val());
  }
  return ClampLength(document->ToPixels(length, element->Css().FontMetrics, base));
}

}  // namespace orvelle
