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

constexpr size_t kMaxTagLength = 14;

// Names bucketed by length and first letter: a look-up compares at most the
// few names that share both, byte by byte.
struct Buckets {
  // For bucket (length, letter): the ids in [start, start + count) of `ids`.
  uint16_t start[kMaxTagLength + 1][26] = {};
  uint8_t count[kMaxTagLength + 1][26] = {};
  uint16_t ids[kTagNames.size()] = {};
};

constexpr Buckets MakeBuckets() {
  Buckets b;
  uint16_t next = 0;
  for (size_t len = 1; len <= kMaxTagLength; ++len)
    for (int letter = 0; letter < 26; ++letter) {
      b.start[len][letter] = next;
      for (size_t i = 0; i < kTagNames.size(); ++i)
        if (kTagNames[i].size() == len && kTagNames[i][0] == 'a' + letter) {
          b.ids[next++] = static_cast<uint16_t>(i + 1);
          ++b.count[len][letter];
        }
    }
  return b;
}

constexpr Buckets kBuckets = MakeBuckets();
static_assert([] {
  for (auto name : kTagNames)
    if (name.size() > kMaxTagLength || name[0] < 'a' || name[0] > 'z') return false;
  return true;
}());

}  // namespace

THtmlTag LookupHtmlTag(std::string_view lowerName) {
  const size_t len = lowerName.size();
  if (len == 0 || len > kMaxTagLength) return THtmlTag::Unknown;
  const int letter = lowerName[0] - 'a';
  if (letter < 0 || letter >= 26) return THtmlTag::Unknown;
  const uint16_t start = kBuckets.start[len][letter];
  for (uint8_t k = 0; k < kBuckets.count[len][letter]; ++k) {
    const uint16_t id = kBuckets.ids[start + k];
    // Names are short: a byte loop beats a call to memcmp.
    const char* known = kTagNames[id - 1].data();
    size_t i = 1;  // the first letter chose the bucket
    while (i < len && known[i] == lowerName[i]) ++i;
    if (i == len) return static_cast<THtmlTag>(id);
  }
  return THtmlTag::Unknown;
}

std::string_view HtmlTagName(THtmlTag tag) {
  const size_t i = static_cast<size_t>(tag);
  if (i == 0 || i >= static_cast<size_t>(THtmlTag::Count)) return {};
  return kTagNames[i - 1];
}

}  // namespace orvelle
