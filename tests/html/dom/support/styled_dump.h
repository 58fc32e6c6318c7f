#pragma once

// Text forms of computed values for comparisons in tests.

#include <string>

#include "html/css/css_properties.h"

namespace orvelle::html_test {

// Display, colours, font size, box edges, borders, alignment and lists: what
// the cascade tests compare.
std::string ComputedFingerprint(const TVellumCssProperties& css);

}  // namespace orvelle::html_test
