#include "html/base/line_break.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace orvelle {
namespace {

struct TLineBreakRange {
  char32_t First;
  char32_t Last;
  uint8_t Traits;  // 1 no break before, 2 no break after, 4 combining mark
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

// ASCII, nearly all text, is looked up without a search.
constexpr std::array<uint8_t, 128> kAsciiLineBreakTraits = [] {
  std::array<uint8_t, 128> traits{};
  for (char32_t c = 0; c < 128; ++c) traits[c] = RangeTraitsOf(c);
  return traits;
}();

}  // namespace

TLineBreakTraits LineBreakTraitsOf(char32_t c) {
  const uint8_t bits = c < 128 ? kAsciiLineBreakTraits[c] : RangeTraitsOf(c);
  return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

}  // namespace orvelle
