#include "html/seams/container.h"

#include <array>
#include <cmath>
#include <vector>

#include "html/base/line_break.h"
#include "security/runtime/utf8.h"

namespace orvelle {
namespace {

bool IsSplitSpace(char32_t c) {
  return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D;
}

// The ideographs of the CJK Unified Ideographs block up to U+9FCC are
// words of their own also for selection and capitalisation. A break
// anywhere else inside a word (after a hyphen, between kana or Hangul
// syllables) leaves the word whole for them: the pieces after it are handed
// over as continuations.
bool IsWordIdeograph(char32_t c) {
  return c >= 0x4E00 && c <= 0x9FCC;
}

// Printable ASCII other than the characters after which a line may break
// (the hyphen-minus and the vertical line): a run of these bytes never holds
// a break and is taken in one sweep.
constexpr std::array<bool, 256> kPlainWordBytes = [] {
  std::array<bool, 256> plain{};
  for (int b = 0x21; b < 0x7F; ++b) plain[b] = b != '-' && b != '|';
  return plain;
}();

// What SplitText remembers of the word's last character other than a
// combining mark, in one value: clearing it and asking whether a break may
// follow it whatever comes next are single operations on the hot path.
class TWordEnd {
 public:
  TWordEnd() = default;
  // WordIdeograph and HyphenStartsWord: as their getters say.
  TWordEnd(TLineBreakTraits traits, bool word_ideograph, bool hyphen_starts_word)
      : bits_(static_cast<uint16_t>(traits.Bits() | (word_ideograph ? kWordIdeograph : 0) |
                                    (hyphen_starts_word ? kHyphenStartsWord : 0))) {}
  // The end of a sweep over plain ASCII, the byte before the word's end:
  // no break may follow it, and its own traits are looked up only when a
  // character other than white space comes next.
  static TWordEnd PlainAscii() {
    TWordEnd end;
    end.bits_ = kPlainAscii;
    return end;
  }

  bool IsPlainAscii() const { return (bits_ & kPlainAscii) != 0; }
  // A break may follow it unless the next character forbids one.
  bool BreakSource() const {
    return (bits_ & (TLineBreakTraits::kIdeographic | TLineBreakTraits::kBreakAfter)) != 0;
  }
  TLineBreakTraits Traits() const { return TLineBreakTraits(static_cast<uint8_t>(bits_)); }
  // An ideograph that is a word of its own (IsWordIdeograph).
  bool WordIdeograph() const { return (bits_ & kWordIdeograph) != 0; }
  // A hyphen that began the word.
  bool HyphenStartsWord() const { return (bits_ & kHyphenStartsWord) != 0; }

 private:
  static constexpr uint16_t kWordIdeograph = 0x100, kHyphenStartsWord = 0x200, kPlainAscii = 0x400;
  uint16_t bits_ = 0;  // the traits' bits and the flags above
};

}  // namespace

bool TVellumContainer::OnElementClick(TVellumElement*) {
  return false;
}
void TVellumContainer::PushOpacity(float) {}
void TVellumContainer::PopOpacity() {}
void TVellumContainer::FillRect(TVellumDrawContext, const TVellumPosition&,
                                const TVellumWebColor&) {}
void TVellumContainer::DrawLine(TVellumDrawContext, const TVellumWebColor&, float, float, float,
                                float, float, uint8_t) {}
TVellumCanvas* TVellumContainer::GetNativeCanvas() {
  return nullptr;
}
bool TVellumContainer::CaretVisible() const {
  return false;
}

void TVellumContainer::SplitText(std::string_view text, const TPieceHandler& on_piece) {
  // Ill-formed bytes are decoded to U+FFFD and re-encoded, so the pieces are
  // always well-formed. A word whose bytes are well-formed (nearly every
  // word) is handed over as a view of the text; only a word with ill-formed
  // bytes is copied and re-encoded.
  std::string copy;
  bool copied = false;
  size_t word_start = 0, word_end = 0;
  TWordEnd last;  // none while the word is empty
  // The word being collected continues the one handed over before it.
  bool continues = false;
  const auto flush_word = [&](bool next_continues) {
    const TVellumTextPiece kind =
        continues ? TVellumTextPiece::tpWordContinuation : TVellumTextPiece::tpWord;
    if (copied) {
      on_piece(copy, kind);
      copy.clear();
      copied = false;
    } else if (word_end > word_start) {
      on_piece(text.substr(word_start, word_end - word_start), kind);
    }
    continues = next_continues;
    last = TWordEnd();
  };
  size_t pos = 0;
  while (pos < text.size()) {
    if (!copied && !last.BreakSource()) {
      // Most of every page: plain printable ASCII bytes, code points of
      // their own that no break may precede or follow here.
      size_t end = pos;
      while (end < text.size() && kPlainWordBytes[static_cast<unsigned char>(text[end])]) ++end;
      if (end != pos) {
        word_end = pos = end;
        last = TWordEnd::PlainAscii();
        continue;
      }
    }
    const size_t start = pos;
    const auto byte = static_cast<unsigned char>(text[pos]);
    char32_t c = byte;
    if (byte < 0x80) {
      ++pos;  // ASCII needs no decoding
    } else {
      c = DecodeUtf8(text, pos);
    }
    if (IsSplitSpace(c)) {
      flush_word(false);
      on_piece(text.substr(start, pos - start), TVellumTextPiece::tpSpace);
      word_start = word_end = pos;
      continue;
    }
    if (last.IsPlainAscii()) {
      last = TWordEnd(LineBreakTraitsOf(static_cast<unsigned char>(text[start - 1])), false, false);
    }
    const TLineBreakTraits traits = LineBreakTraitsOf(c);
    const bool word_ideograph = IsWordIdeograph(c);
    const bool empty = !copied && word_end == word_start;
    if (!empty && MayBreakBetween(last.Traits(), last.HyphenStartsWord(), traits)) {
      flush_word(!last.WordIdeograph() && !word_ideograph);
      word_start = word_end = start;
    }
    // A combining mark takes the traits of the character it combines with.
    if (!traits.CombiningMark()) last = TWordEnd(traits, word_ideograph, empty && traits.Hyphen());
    // The strict decoder gives back every other code point from its own
    // shortest form: only a replacement character may differ from its bytes.
    const bool as_is = c != kReplacementChar || text.substr(start, pos - start) == "\xEF\xBF\xBD";
    if (!copied && as_is) {
      word_end = pos;
      continue;
    }
    if (!copied) {
      copy.assign(text.substr(word_start, word_end - word_start));
      copied = true;
    }
    AppendUtf8(copy, c);
  }
  flush_word(false);
}

size_t TextIndexAtX(TVellumContainer& container, std::string_view text, TVellumFontHandle font,
                    float x) {
  if (text.empty()) return 0;
  std::vector<size_t> bounds;  // the boundaries after the first, second, ... character
  for (size_t pos = 0; pos < text.size();) {
    DecodeUtf8(text, pos);
    bounds.push_back(pos);
  }
  const auto distance = [x](float w) { return std::fabs(x - w); };
  if (text.size() <= kTextIndexLinearLimit) {
    float best = std::fabs(x);
    size_t result = 0;
    for (const size_t b : bounds) {
      const float d = distance(container.TextWidth(text.substr(0, b), font));
      if (d < best) {
        best = d;
        result = b;
      }
    }
    return result;
  }
  // Prefix widths never decrease, so the nearest boundary is one of the two
  // around the first prefix at least X wide. Index 0 stands for the empty
  // prefix of width 0; index i > 0 for bounds[i - 1].
  const auto width_at = [&](size_t i) {
    return i == 0 ? 0.0f : container.TextWidth(text.substr(0, bounds[i - 1]), font);
  };
  // The first index whose width is at least Limit (bounds.size() + 1 when none).
  const auto first_at_least = [&](float limit) {
    size_t lo = 0, hi = bounds.size() + 1;
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (width_at(mid) >= limit) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    return lo;
  };
  const size_t k = first_at_least(x);
  size_t best_index;
  if (k == 0) {
    best_index = 0;
  } else if (k > bounds.size()) {
    best_index = bounds.size();
  } else {
    const float below = width_at(k - 1), above = width_at(k);
    best_index = distance(above) < distance(below) ? k : k - 1;
  }
  // Equal widths (zero-width characters) give the earliest boundary.
  if (best_index > 0) best_index = first_at_least(width_at(best_index));
  return best_index == 0 ? 0 : bounds[best_index - 1];
}

}  // namespace orvelle
