/*
 * Each call makes its own tree builder over the text and returns the node pointer that builder
 * hands back.
 */
#include "html/dom/html_parser.h"

#include "html/dom/html_tree_builder.h"

namespace orvelle {

TVellumHtmlNodePtr ParseHtmlDocument(std::string_view text) {
  TVellumTreeBuilder builder(text);
  return builder.Run();
}

TVellumHtmlNodePtr ParseHtmlFragment(std::string_view text, std::string_view contextTag) {
  TVellumTreeBuilder builder(text);
  return builder.SetUpFragment(contextTag);
}

}  // namespace orvelle
