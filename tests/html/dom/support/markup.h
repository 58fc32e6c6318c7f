#pragma once

// A small markup reader for element-tree tests that need no HTML parser:
// start and end tags with attributes (quoted or bare), self-closing tags,
// comments, and character data cut into text runs through the document's
// container. Elements come from the document's CreateElement, so element
// kinds apply. No error recovery: tests write well-formed markup.

#include <memory>
#include <string_view>
#include <vector>

#include "html/dom/document.h"

namespace orvelle::html_test {

// Builds the elements of Markup; the last top-level element becomes the
// document's root. Returns the top-level elements.
std::vector<TVellumElement*> BuildMarkup(TVellumDocument& document, std::string_view markup);

// The first element (document order) with this id attribute, or nullptr.
TVellumElement* FindById(TVellumDocument& document, std::string_view id);
// The first element with this tag name, or nullptr.
TVellumElement* FindByTag(TVellumDocument& document, std::string_view tag, int nth = 0);

// A pseudo-element factory for tests: a plain tag element named -tag-before
// or -tag-after (install it with SetPseudoElementFactory).
std::unique_ptr<TVellumElement> MakeTagPseudo(TVellumDocument* document, PseudoSide side);

}  // namespace orvelle::html_test
