// The HTML parser on arbitrary bytes: a whole document, or, chosen by the
// first byte, a fragment in one of fourteen contexts. Walks the tree: parent
// links agree, no node appears twice, element depth stays within the limit
// (html being 1), no text node is empty.
// Run with the dictionary: -dict=fuzz/html_dom/html.dict
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "html/dom/html_parser.h"
#include "html/dom/html_tree_builder.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvelle;
  if (size == 0) return 0;
  static constexpr std::string_view kContexts[] = {
      "div",      "td",    "tr",   "table", "tbody", "select",   "template",
      "textarea", "title", "html", "head",  "body",  "frameset", "plaintext"};
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const uint8_t pick = data[0];
  const auto doc = pick < 128 ? ParseHtmlDocument(input)
                              : ParseHtmlFragment(input, kContexts[pick % std::size(kContexts)]);
  Check(doc && doc->Kind == TVellumNodeKind::nkDocument && doc->Parent == nullptr);
  std::unordered_set<const TVellumHtmlNode*> seen;
  std::vector<std::pair<const TVellumHtmlNode*, size_t>> todo{{doc.get(), 0}};
  while (!todo.empty()) {
    auto [node, depth] = todo.back();
    todo.pop_back();
    Check(seen.insert(node).second);
    size_t level = depth;
    if (node->Kind == TVellumNodeKind::nkElement) {
      level = depth + 1;
      Check(level <= kMaxOpenElements + 1);
    } else if (node->Kind == TVellumNodeKind::nkText ||
               node->Kind == TVellumNodeKind::nkWhitespace) {
      Check(!node->Data.empty());
    }
    for (const auto& child : node->Children) {
      Check(child->Parent == node);
      Check(child->Kind != TVellumNodeKind::nkDocument);
      todo.emplace_back(child.get(), level);
    }
  }
  return 0;
}
