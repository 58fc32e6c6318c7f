/*
 * Cuts, wraps and measures UTF-8 captions against a width, and sorts node pointers by address.
 * Shortening and wrapping both cut at offsets from CharStarts, so a multi-byte character stays
 * whole. ShortenString asks the measurer for plain extents, while WrapCaption goes through
 * MeasureWidth and MeasureText so that the draw flags take part.
 */
#include "widgets/tree/tree_text.h"

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace orvelle {
namespace {

bool IsContinuationByte(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Byte offsets of every character start plus the end of the text.
std::vector<size_t> CharStarts(std::string_view s) {
  std::vector<size_t> starts;
  starts.reserve(s.size() + 1);
  for (size_t i = 0; i < s.size(); ++i) {
    if (!IsContinuationByte(static_cast<unsigned char>(s[i]))) starts.push_back(i);
  }
  // The end entry lets starts[k] serve as the byte length of the first k characters, up to the
  // whole text: a one-byte character followed by a two-byte one gives 0, 1, 3.
  starts.push_back(s.size());
  return starts;
}

int MeasureWidth(IArborTextMeasurer& measurer, std::string_view text, const TRect& bounds,
                 uint32_t drawFormat) {
  TRect r = bounds;
  MeasureText(measurer, text, r, drawFormat);
  return r.Width();
}

}  // namespace

size_t Utf8CharCount(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) {
    if (!IsContinuationByte(c)) ++n;
  }
  return n;
}

size_t Utf8CharOffset(std::string_view s, size_t count) {
  size_t seen = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!IsContinuationByte(static_cast<unsigned char>(s[i]))) {
      if (seen == count) return i;
      ++seen;
    }
  }
  return s.size();
}

std::string ShortenString(IArborTextMeasurer& measurer, std::string_view s, int width,
                          int ellipsisWidth) {
  const std::vector<size_t> starts = CharStarts(s);
  const int len = static_cast<int>(starts.size()) - 1;
  if (len == 0 || width <= 0) return {};
  if (ellipsisWidth == 0) ellipsisWidth = measurer.TextExtent(kEllipsis).cx;
  if (width <= ellipsisWidth) return {};
  // lo stays a count that fits; 0 does because Width is above the ellipsis width. With 10 units a
  // character, an ellipsis of 30, Width 65 and six characters, mid 3 takes 60 and fits, mid 4
  // takes 70 and does not, so three are kept.
  int lo = 0;
  int hi = len - 1;
  while (lo < hi) {
    // Rounding up makes lo = mid advance; rounded down, lo 3 and hi 4 would give 3 again without
    // end.
    const int mid = (lo + hi + 1) / 2;
    if (ellipsisWidth + measurer.TextExtent(s.substr(0, starts[mid])).cx > width) {
      hi = mid - 1;
    } else {
      lo = mid;
    }
  }
  std::string result(s.substr(0, starts[lo]));
  result += kEllipsis;
  return result;
}

void MeasureText(IArborTextMeasurer& measurer, std::string_view s, TRect& r, uint32_t drawFormat) {
  r.Right = r.Left + 1;
  r.Bottom = r.Top + 1;
  r = measurer.CalcTextRect(s, r, drawFormat | DT_CALCRECT);
}

std::string WrapCaption(IArborTextMeasurer& measurer, std::string_view caption, const TRect& bounds,
                        uint32_t drawFormat, bool rightToLeft) {
  std::string result;
  size_t first = 0;
  size_t last = caption.size();
  while (first < last && static_cast<unsigned char>(caption[first]) < 33) ++first;
  while (last > first && static_cast<unsigned char>(caption[last - 1]) < 33) --last;
  caption = caption.substr(first, last - first);
  if (caption.empty()) return result;

  const int maxWidth = bounds.Width();
  // Words in the order they are taken.
  std::deque<std::string> words;
  size_t start = 0;
  while (true) {
    // Two spaces in a row yield an empty word, which puts the second space back when the line is
    // joined.
    const size_t space = caption.find(' ', start);
    std::string word(
        caption.substr(start, space == std::string_view::npos ? caption.npos : space - start));
    // Right to left, the last word comes to the front, so lines fill from the caption's end: "one
    // two three" at nine characters a line gives "two three", then "one".
    if (rightToLeft) {
      words.push_front(std::move(word));
    } else {
      words.push_back(std::move(word));
    }
    if (space == std::string_view::npos) break;
    start = space + 1;
  }

  std::string line;
  auto finishLine = [&] {
    result += line;
    result += "\r\n";
    line.clear();
  };
  while (!words.empty()) {
    std::string& word = words.front();
    std::string candidate;
    if (rightToLeft) {
      candidate = word;
      if (!line.empty()) candidate += ' ';
      candidate += line;
    } else {
      candidate = line;
      if (!line.empty()) candidate += ' ';
      candidate += word;
    }
    if (MeasureWidth(measurer, candidate, bounds, drawFormat) <= maxWidth) {
      line = std::move(candidate);
      words.pop_front();
      continue;
    }
    if (!line.empty()) {
      finishLine();
      continue;
    }
    // A single word that does not fit on a line of its own is split.
    const std::vector<size_t> starts = CharStarts(word);
    const size_t n = starts.size() - 1;
    // Words of one or two characters go out whole even when too wide; longer ones give up at least
    // one character, so the loop ends.
    size_t take = n;
    if (n > 2) {
      take = 1;
      for (size_t len = n - 1; len >= 2; --len) {
        const std::string_view piece = rightToLeft ? std::string_view(word).substr(starts[n - len])
                                                   : std::string_view(word).substr(0, starts[len]);
        if (MeasureWidth(measurer, piece, bounds, drawFormat) <= maxWidth) {
          take = len;
          break;
        }
      }
    }
    std::string rest;
    if (rightToLeft) {
      line = word.substr(starts[n - take]);
      rest = word.substr(0, starts[n - take]);
    } else {
      line = word.substr(0, starts[take]);
      rest = word.substr(starts[take]);
    }
    if (rest.empty()) {
      words.pop_front();
    } else {
      word = std::move(rest);
    }
    finishLine();
  }
  if (!line.empty()) finishLine();
  if (result.size() >= 2) result.resize(result.size() - 2);
  return result;
}

// Partitions around a copied pivot value, as swaps can move the pivot's node. Both bounds are
// inclusive, and l >= r does nothing. The left part is sorted by recursion, the right one by the
// next turn of the loop.
void QuickSortNodes(PArborNode* nodes, int l, int r) {
  auto key = [](PArborNode n) { return reinterpret_cast<uintptr_t>(n); };
  while (l < r) {
    int i = l;
    int j = r;
    const uintptr_t pivot = key(nodes[(l + r) / 2]);
    do {
      while (key(nodes[i]) < pivot) ++i;
      while (key(nodes[j]) > pivot) --j;
      if (i <= j) {
        std::swap(nodes[i], nodes[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (l < j) QuickSortNodes(nodes, l, j);
    l = i;
  }
}

}  // namespace orvelle
