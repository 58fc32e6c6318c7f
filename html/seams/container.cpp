#include "html/seams/container.h"

#include <cmath>
#include <vector>

#include "html/base/line_break.h"
#include "security/runtime/utf8.h"

namespace orvelle {
namespace {

bool IsSplitSpace(char32_t c) {
  return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D;
}

bool IsIdeograph(char32_t c) {
  return c >= 0x4E00 && c <= 0x9FCC;
}

// Whether the last character of Word (well-formed) other than a combining
// mark keeps a line break from following it. Looked at only when an
// ideograph comes next, so each mark is passed over once.
bool EndGlues(std::string_view word) {
  for (size_t end = word.size(); end > 0;) {
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(word[start]) & 0xC0) == 0x80) --start;
    size_t pos = start;
    const TLineBreakTraits traits = LineBreakTraitsOf(DecodeUtf8(word, pos));
    if (!traits.CombiningMark) return traits.NoBreakAfter;
    end = start;
  }
  return false;
}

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
  // The word's last character other than a combining mark is an ideograph:
  // a break may follow it.
  bool after_ideograph = false;
  const auto flush_word = [&] {
    if (copied) {
      on_piece(copy, TVellumTextPiece::tpWord);
      copy.clear();
      copied = false;
    } else if (word_end > word_start) {
      on_piece(text.substr(word_start, word_end - word_start), TVellumTextPiece::tpWord);
    }
    after_ideograph = false;
  };
  size_t pos = 0;
  while (pos < text.size()) {
    if (!copied && !after_ideograph) {
      // Printable ASCII bytes (most of every page) are code points of their
      // own and never split a word: they are taken in one sweep.
      size_t end = pos;
      while (end < text.size() && static_cast<unsigned char>(text[end] - 0x21) < 0x5F) ++end;
      if (end != pos) {
        word_end = pos = end;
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
      flush_word();
      on_piece(text.substr(start, pos - start), TVellumTextPiece::tpSpace);
      word_start = word_end = pos;
      continue;
    }
    // An ideograph is a word of its own, except that closing punctuation and
    // the like after it, and opening punctuation and the like before it,
    // stay with it (UAX #14, rules LB8a to LB23a).
    const bool ideograph = IsIdeograph(c);
    if (ideograph || after_ideograph) {
      const TLineBreakTraits traits = ideograph ? TLineBreakTraits{} : LineBreakTraitsOf(c);
      const bool may_break =
          ideograph ? after_ideograph ||
                          !EndGlues(copied ? std::string_view(copy)
                                           : text.substr(word_start, word_end - word_start))
                    : !traits.NoBreakBefore;
      if (may_break) {
        flush_word();
        word_start = word_end = start;
      }
      if (!traits.CombiningMark) after_ideograph = ideograph;
    }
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
  flush_word();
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
