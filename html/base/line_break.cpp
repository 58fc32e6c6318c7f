#include "html/base/line_break.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace orvelle {
namespace {

struct TLineBreakRange {
  char32_t First;
  char32_t Last;
  uint8_t Traits;  // the bits of TLineBreakTraits
};

constexpr TLineBreakRange kLineBreakRanges[] = {
#include "html/base/line_break_table.inc"
};

constexpr uint8_t RangeTraitsOf(char32_t c) {
  const auto* it =
      std::upper_bound(std::begin(kLineBreakRanges), std::end(kLineBreakRanges), c,
                       [](char32_t v, const TLineBreakRange& r) { return v < r.First; });
  if (it == std::begin(kLineBreakRanges)) return 0;
  --it;
  return c <= it->Last ? it->Traits : 0;
}

// The characters of one or two UTF-8 bytes (Latin, Greek, Cyrillic, Hebrew,
// Arabic: nearly all text that is not East Asian) are looked up without a
// search.
constexpr char32_t kDirectLookupEnd = 0x800;
constexpr std::array<uint8_t, kDirectLookupEnd> kDirectLineBreakTraits = [] {
  std::array<uint8_t, kDirectLookupEnd> traits{};
  for (char32_t c = 0; c < kDirectLookupEnd; ++c) traits[c] = RangeTraitsOf(c);
  return traits;
}();

}  // namespace

TLineBreakTraits LineBreakTraitsOf(char32_t c) {
  return TLineBreakTraits(c < kDirectLookupEnd ? kDirectLineBreakTraits[c] : RangeTraitsOf(c));
}

// UAX #14 for two neighbours inside a word. Rules LB8a to LB23a and LB30b
// forbid a break by the class of one side; LB31 allows one beside
// ideographic characters; LB21 after hyphens and other break-after
// characters, except LB25 (a minus sign before a number) and LB20a (a
// hyphen that begins a word, before a letter). Elsewhere a word breaks only
// at white space.
bool MayBreakBetween(TLineBreakTraits before, bool hyphen_starts_word, TLineBreakTraits after) {
  if (after.NoBreakBefore() || before.NoBreakAfter()) return false;
  if (after.Ideographic() || before.Ideographic()) return true;
  if (!before.BreakAfter()) return false;
  if (before.MinusSign() && after.Numeric()) return false;
  return !(hyphen_starts_word && after.None());
}

}  // namespace orvelle
