#pragma once

// Text forms of computed values for comparisons in tests.

#include <string>

#include "html/css/css_properties.h"
#include "html/css/style_element.h"

namespace orvelle::html_test {

// Display, colours, font size, box edges, borders, alignment and lists: what
// the cascade tests compare.
std::string ComputedFingerprint(const TVellumCssProperties& css);

}  // namespace orvelle::html_test

namespace orvelle::html_test {

// A declared value of an element as text: keyword names, "12px", "50%",
// "#RRGGBBAA", strings as they are; "" when the element does not declare it.
std::string DeclaredText(const TVellumStyleElement& element, int32_t property);

}  // namespace orvelle::html_test
