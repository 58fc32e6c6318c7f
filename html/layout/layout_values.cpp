/*
 * Converts the lengths LengthToPx cannot return directly: keywords and units other than pixels.
 */
#include "html/layout/layout_values.h"

#include "html/dom/document.h"
#include "html/dom/element.h"

namespace orvelle {

// Element may be null; each return path is clamped, so a NaN result becomes 0.
float ConvertLengthToPx(const TVellumElement* element, const TVellumCssLength& length, float base) {
  if (element == nullptr) return ResolveLength(length, base);
  const TVellumDocument* document = element->Document();
  if (document == nullptr) return ResolveLength(length, base);
  return ClampLength(document->ToPixels(length, element->Css().FontMetrics, base));
}

}  // namespace orvelle
