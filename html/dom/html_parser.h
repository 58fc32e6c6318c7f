#pragma once

#include <memory>
#include <string_view>

#include "html/dom/html_node.h"

namespace orvelle {

// Parses a whole HTML document (UTF-8). Always gives a tree: the document
// node with QuirksMode set, holding the top-level comments and "html".
TVellumHtmlNodePtr ParseHtmlDocument(std::string_view text);

// Parses `text` as the content of an HTML element named `contextTag` (ASCII
// case ignored). The document node holds one "html" element whose children
// are the fragment's nodes.
TVellumHtmlNodePtr ParseHtmlFragment(std::string_view text, std::string_view contextTag);

}  // namespace orvelle
