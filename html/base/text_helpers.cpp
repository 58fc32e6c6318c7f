/*
 * Searches, compares and splits text byte by byte, without shared state. Sets of characters,
 * delimiters and quotes are given as strings in which each byte stands for itself. InValueList
 * rests on ValueIndex, and SplitString steps over bracketed stretches with ClosingFor and
 * FindClosingBracket. TrimChars and SplitString copy what they yield, so their results may outlive
 * the input.
 */
#include "html/base/text_helpers.h"

namespace orvelle {

std::string TrimChars(std::string_view s, std::string_view chars) {
  const size_t first = s.find_first_not_of(chars);
  // Covers an empty text too; past this point a kept byte exists, so last is a valid position.
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(chars);
  return std::string(s.substr(first, last - first + 1));
}

bool EqualsLowerAscii(std::string_view s, std::string_view lower_name) {
  if (s.size() != lower_name.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (LowerAsciiChar(s[i]) != lower_name[i]) return false;
  }
  return true;
}

bool MatchAt(std::string_view text, std::ptrdiff_t pos, std::string_view sub) {
  const auto len = static_cast<std::ptrdiff_t>(text.size());
  // In a text of 5 bytes -3 becomes 2, while -6 becomes -1 and is refused below.
  if (pos < 0) pos += len;
  if (pos < 0 || pos > len) return false;
  if (static_cast<std::ptrdiff_t>(sub.size()) > len - pos) return false;
  return text.compare(static_cast<size_t>(pos), sub.size(), sub) == 0;
}

bool EqualAt(std::string_view text, size_t pos, size_t len, std::string_view sub) {
  // The remainder is compared because pos + len could wrap; testing pos first keeps the
  // subtraction from wrapping.
  if (len != sub.size() || pos > text.size() || text.size() - pos < len) return false;
  return text.compare(pos, len, sub) == 0;
}

int ValueIndex(std::string_view value, std::string_view list, int default_value, char delimiter) {
  if (value.empty() || list.empty()) return default_value;
  int index = 0;
  size_t start = 0;
  while (true) {
    const size_t end = list.find(delimiter, start);
    // The last item has no delimiter after it and runs to the end of the list.
    const std::string_view item =
        list.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (item == value) return index;
    if (end == std::string_view::npos) return default_value;
    start = end + 1;
    ++index;
  }
}

bool InValueList(std::string_view value, std::string_view list, char delimiter) {
  return ValueIndex(value, list, -1, delimiter) >= 0;
}

size_t FindClosingBracket(std::string_view s, size_t pos, char open, char close) {
  int depth = 0;
  for (size_t i = pos; i < s.size(); ++i) {
    if (s[i] == open) {
      ++depth;
    } else if (s[i] == close) {
      // The count starts at zero, so s[pos] itself must be the opener: "(a(b)c)" from 0 counts 1,
      // 2, 1, 0 and gives 6.
      if (--depth == 0) return i;
    }
  }
  return std::string_view::npos;
}

namespace {

char ClosingFor(char c) {
  switch (c) {
    case '(':
      return ')';
    case '[':
      return ']';
    case '{':
      return '}';
    default:
      return 0;
  }
}

}  // namespace

void SplitString(std::string_view s, std::vector<std::string>& list, std::string_view delimiters,
                 std::string_view kept_delimiters, std::string_view quotes) {
  if (s.empty() || (delimiters.empty() && kept_delimiters.empty())) return;
  std::string specials;
  specials.append(delimiters).append(kept_delimiters).append(quotes);
  const size_t len = s.size();
  size_t start = 0;
  size_t next = s.find_first_of(specials);
  while (true) {
    if (next == std::string_view::npos) next = len;
    // A quoted or bracketed stretch belongs to the part; it may hold several.
    while (next < len && quotes.find(s[next]) != std::string_view::npos) {
      const char q = s[next];
      const char close = ClosingFor(q);
      // Brackets nest and need the counting search; a zero from ClosingFor marks a plain quote,
      // which ends at its next occurrence.
      const size_t end = close != 0 ? FindClosingBracket(s, next, q, close) : s.find(q, next + 1);
      if (end == std::string_view::npos) {
        next = len;  // unterminated: runs to the end
        break;
      }
      // start stays where it was, so the stretch remains joined to the text around it: with "," as
      // delimiter and "(" as quote, "a(b,c)d,e" gives "a(b,c)d" and "e".
      next = s.find_first_of(specials, end + 1);
      if (next == std::string_view::npos) next = len;
    }
    if (next > start) list.emplace_back(s.substr(start, next - start));
    if (next < len && kept_delimiters.find(s[next]) != std::string_view::npos) {
      list.emplace_back(1, s[next]);
    }
    // Ends the loop both at the end of the text and after a delimiter in the last byte, where only
    // an empty part could follow.
    if (next + 1 >= len) return;
    start = next + 1;
    next = s.find_first_of(specials, start);
  }
}

}  // namespace orvelle
