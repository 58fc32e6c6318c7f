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

// The range that holds C, or null.
constexpr const TLineBreakRange* RangeOf(char32_t c) {
  const auto* it =
      std::upper_bound(std::begin(kLineBreakRanges), std::end(kLineBreakRanges), c,
                       [](char32_t v, const TLineBreakRange& r) { return v < r.First; });
  if (it == std::begin(kLineBreakRanges)) return nullptr;
  --it;
  return c <= it->Last ? it : nullptr;
}

constexpr uint8_t RangeTraitsOf(char32_t c) {
  const TLineBreakRange* r = RangeOf(c);
  return r != nullptr ? r->Traits : 0;
}

// East Asian text without a search: the CJK punctuation and kana, and the
// two large blocks whose characters share one trait (unified ideographs,
// Hangul syllables).
constexpr char32_t kKanaFirst = 0x3000, kKanaEnd = 0x3100;
constexpr std::array<uint8_t, kKanaEnd - kKanaFirst> kKanaTraits = [] {
  std::array<uint8_t, kKanaEnd - kKanaFirst> traits{};
  for (char32_t c = kKanaFirst; c < kKanaEnd; ++c) traits[c - kKanaFirst] = RangeTraitsOf(c);
  return traits;
}();
constexpr TLineBreakRange kUniformBlocks[] = {{0x4E00, 0x9FFF, RangeTraitsOf(0x4E00)},
                                              {0xAC00, 0xD7A3, RangeTraitsOf(0xAC00)}};
constexpr bool InOneRange(const TLineBreakRange& block) {
  const TLineBreakRange* r = RangeOf(block.First);
  return r != nullptr && r->Last >= block.Last;
}
static_assert(InOneRange(kUniformBlocks[0]) && InOneRange(kUniformBlocks[1]));

}  // namespace

namespace line_break_detail {

constexpr std::array<uint8_t, kDirectEnd> kDirectTraits = [] {
  std::array<uint8_t, kDirectEnd> traits{};
  for (char32_t c = 0; c < kDirectEnd; ++c) traits[c] = RangeTraitsOf(c);
  return traits;
}();

uint8_t TraitsBeyondDirect(char32_t c) {
  if (c >= kKanaFirst && c < kKanaEnd) return kKanaTraits[c - kKanaFirst];
  for (const TLineBreakRange& block : kUniformBlocks) {
    if (c >= block.First && c <= block.Last) return block.Traits;
  }
  return RangeTraitsOf(c);
}

}  // namespace line_break_detail
}  // namespace orvelle
