/*
 * Provides byte-oriented text helpers: a builder, ASCII case-blind comparison, trimming, and
 * 1-based searching. The builder keeps its string sized to the full capacity and tracks the used
 * length apart from it. Case handling rests on the single-character LowerCaseAscii, and the
 * trimmers return views into the caller's text, which must outlive them.
 */
#include "security/runtime/string_utils.h"

#include "security/runtime/exceptions.h"
#include "security/runtime/utf8.h"

namespace orvelle {

AnsiStringBuilder::AnsiStringBuilder(int capacity) {
  if (capacity < 0) throw ArgumentException("Capacity must not be negative");
  buffer_.resize(static_cast<size_t>(capacity));
}

void AnsiStringBuilder::Grow(int needed) {
  const int capacity = Capacity();
  // With capacity 16, length 10 and 8 needed, only 6 bytes are free, so the buffer becomes 8 + 10
  // + 8 = 26.
  if (capacity - length_ < needed) {
    buffer_.resize(static_cast<size_t>(needed + length_ + capacity / 2));
  }
}

void AnsiStringBuilder::Append(std::string_view s) {
  if (s.empty()) return;
  Grow(static_cast<int>(s.size()));
  // Replaces as many bytes as it inserts, so the buffer's size, which is the capacity, stays
  // unchanged.
  buffer_.replace(static_cast<size_t>(length_), s.size(), s);
  length_ += static_cast<int>(s.size());
}

void AnsiStringBuilder::SetLength(int n) {
  if (n < 0) throw ArgumentException("Length must not be negative");
  Grow(n);
  length_ = n;
}

char LowerCaseAscii(char ch) {
  return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

std::string LowerCaseAscii(std::string_view s) {
  std::string result(s);
  for (char& c : result) c = LowerCaseAscii(c);
  return result;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerCaseAscii(a[i]) != LowerCaseAscii(b[i])) return false;
  }
  return true;
}

bool ContainsTextAscii(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  // Adding on the left avoids an unsigned wraparound when the needle is longer than the haystack.
  for (size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    if (SameTextAscii(haystack.substr(i, needle.size()), needle)) return true;
  }
  return false;
}

namespace {
bool IsControlOrBlank(char c) {
  // Where char is signed, bytes from 0x80 up would be negative without the cast and be trimmed as
  // blanks.
  return static_cast<unsigned char>(c) < 33;
}
}  // namespace

std::string_view TrimRightControlChars(std::string_view s) {
  while (!s.empty() && IsControlOrBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view TrimControlChars(std::string_view s) {
  while (!s.empty() && IsControlOrBlank(s.front())) s.remove_prefix(1);
  return TrimRightControlChars(s);
}

std::string CopyLeft(std::string_view s, int count) {
  if (count <= 0) return {};
  return std::string(s.substr(0, static_cast<size_t>(count)));
}

int FindSubstringFrom(std::string_view sub, std::string_view s, int offset) {
  if (offset < 1) offset = 1;
  if (static_cast<size_t>(offset - 1) > s.size()) return 0;
  // Finding "ab" in "cabab" from offset 3 starts at index 2, matches at index 3 and returns 4.
  const size_t p = s.find(sub, static_cast<size_t>(offset - 1));
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

std::u16string ConvertToWideChars(std::string_view s) {
  return Utf8ToUtf16(s);
}

void WriteLine(std::ostream& stream, std::string_view text) {
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
  stream.put('\n');
}

}  // namespace orvelle
