#pragma once

// Elements of a laid-out page by tag name, for huge pages laid out without
// the box dump (LayOut with Dump::No), whose boxes have no paths.

#include <string>
#include <vector>

#include "html/dom/document.h"

namespace orvelle::html_test {

// The elements named Tag in document order.
std::vector<TVellumElement*> ElementsNamed(const TVellumDocument& document, const std::string& tag);

}  // namespace orvelle::html_test
