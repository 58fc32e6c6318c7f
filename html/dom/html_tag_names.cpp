#include "html/dom/html_tag_names.h"

#include <algorithm>
#include <array>

namespace orvelle {
namespace {

constexpr std::array<std::string_view, static_cast<size_t>(THtmlTag::Count) - 1> kTagNames = {
#define ORVELLE_HTML_TAG_TEXT(id, text) text,
    ORVELLE_HTML_TAG_NAMES(ORVELLE_HTML_TAG_TEXT)
#undef ORVELLE_HTML_TAG_TEXT
};
static_assert(std::is_sorted(kTagNames.begin(), kTagNames.end()),
              "the tag name table must stay in byte order for the binary search");

}  // namespace

THtmlTag LookupHtmlTag(std::string_view lowerName) {
  if (lowerName.empty() || lowerName.size() > 14) return THtmlTag::Unknown;
  const auto it = std::lower_bound(kTagNames.begin(), kTagNames.end(), lowerName);
  if (it == kTagNames.end() || *it != lowerName) return THtmlTag::Unknown;
  return static_cast<THtmlTag>(1 + (it - kTagNames.begin()));
}

std::string_view HtmlTagName(THtmlTag tag) {
  const size_t i = static_cast<size_t>(tag);
  if (i == 0 || i >= static_cast<size_t>(THtmlTag::Count)) return {};
  return kTagNames[i - 1];
}

}  // namespace orvelle
