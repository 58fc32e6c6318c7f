#pragma once

// Line-breaking traits of characters (Unicode Standard Annex #14), for the
// places where text is cut into words: beside ideographs, kana and Hangul
// syllables, after hyphens, and where closing and opening punctuation,
// non-starters and combining marks stay with their neighbours.

#include <array>
#include <cstdint>

namespace orvelle {

class TLineBreakTraits {
 public:
  // The bits of the generated table (html/base/make_line_break_table.py).
  static constexpr uint8_t kNoBreakBefore = 1, kNoBreakAfter = 2, kCombiningMark = 4,
                           kIdeographic = 8, kBreakAfter = 16, kHyphen = 32, kNumeric = 64,
                           kMinusSign = 128;

  constexpr TLineBreakTraits() = default;
  constexpr explicit TLineBreakTraits(uint8_t bits) : bits_(bits) {}

  // No line break directly before the character (closing punctuation,
  // non-starters, combining marks, glue, hyphens).
  constexpr bool NoBreakBefore() const { return (bits_ & kNoBreakBefore) != 0; }
  // No line break directly after it (opening punctuation, currency
  // prefixes, glue).
  constexpr bool NoBreakAfter() const { return (bits_ & kNoBreakAfter) != 0; }
  // A combining mark: a break after it is decided by the character it
  // combines with.
  constexpr bool CombiningMark() const { return (bits_ & kCombiningMark) != 0; }
  // A line may break before and after it (ideographs, kana, Hangul
  // syllables, emoji) where its neighbours allow.
  constexpr bool Ideographic() const { return (bits_ & kIdeographic) != 0; }
  // A line may break after it (hyphens, dashes, spaces other than the
  // white space that separates words) where the next character allows.
  constexpr bool BreakAfter() const { return (bits_ & kBreakAfter) != 0; }
  // A hyphen: at the start of a word no break follows it before a letter.
  constexpr bool Hyphen() const { return (bits_ & kHyphen) != 0; }
  constexpr bool Numeric() const { return (bits_ & kNumeric) != 0; }
  // The hyphen-minus, a minus sign before a number: no break follows it
  // before a digit.
  constexpr bool MinusSign() const { return (bits_ & kMinusSign) != 0; }
  // None of the above: a letter, or a character that no rule here concerns.
  constexpr bool None() const { return bits_ == 0; }
  constexpr uint8_t Bits() const { return bits_; }

 private:
  uint8_t bits_ = 0;
};

namespace line_break_detail {
// The characters of one or two UTF-8 bytes (Latin, Greek, Cyrillic, Hebrew,
// Arabic: nearly all text that is not East Asian) are looked up without a
// search, inline: text splitting asks for every one of them.
inline constexpr char32_t kDirectEnd = 0x800;
extern const std::array<uint8_t, kDirectEnd> kDirectTraits;
uint8_t TraitsBeyondDirect(char32_t c);
}  // namespace line_break_detail

inline TLineBreakTraits LineBreakTraitsOf(char32_t c) {
  return TLineBreakTraits(c < line_break_detail::kDirectEnd
                              ? line_break_detail::kDirectTraits[c]
                              : line_break_detail::TraitsBeyondDirect(c));
}

// Whether a line may break between two characters of a word (no white space
// between them): Before is the last character before the boundary other
// than a combining mark, After the first after it; HyphenStartsWord says
// that Before is a hyphen that begins the word.
//
// UAX #14 for two neighbours inside a word. Rules LB8a to LB23a and LB30b
// forbid a break by the class of one side; LB31 allows one beside
// ideographic characters; LB21 after hyphens and other break-after
// characters, except LB25 (a minus sign before a number) and LB20a (a
// hyphen that begins a word, before a letter). Elsewhere a word breaks only
// at white space.
constexpr bool MayBreakBetween(TLineBreakTraits before, bool hyphen_starts_word,
                               TLineBreakTraits after) {
  if (after.NoBreakBefore() || before.NoBreakAfter()) return false;
  if (after.Ideographic() || before.Ideographic()) return true;
  if (!before.BreakAfter()) return false;
  if (before.MinusSign() && after.Numeric()) return false;
  return !(hyphen_starts_word && after.None());
}

}  // namespace orvelle
