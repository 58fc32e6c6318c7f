#pragma once

#include <string_view>

namespace orvelle {

// The master style sheet: the usual look of HTML elements (blocks, hidden
// elements, table parts, margins of paragraphs, headings and lists, list
// markers by nesting, table border conventions, form controls, quotation
// marks and summary triangles). 87 rules; their order decides between rules
// of equal specificity.
extern const std::string_view kDefaultStyleSheet;

}  // namespace orvelle
