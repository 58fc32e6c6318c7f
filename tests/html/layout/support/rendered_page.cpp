/*
 * Filters the document's element list by exact tag name, keeping the list's order; when nothing
 * matches, the result is empty.
 */
#include "tests/html/layout/support/rendered_page.h"

#include "html/dom/element.h"

namespace orvelle::html_test {

std::vector<TVellumElement*> ElementsNamed(const TVellumDocument& document,
                                           const std::string& tag) {
  std::vector<TVellumElement*> out;
  for (TVellumElement* e : document.AllElements()) {
    if (e->GetTagName() == tag) out.push_back(e);
  }
  return out;
}

}  // namespace orvelle::html_test
