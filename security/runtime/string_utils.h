#pragma once

#include <bitset>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace orvelle {

// A growable 8-bit string whose capacity grows by half the old capacity
// plus what is needed.
class AnsiStringBuilder {
 public:
  explicit AnsiStringBuilder(int capacity = 16);

  void Append(std::string_view s);
  // Length := N, growing the capacity as Append does.
  void SetLength(int n);
  int Length() const { return length_; }
  int Capacity() const { return static_cast<int>(buffer_.size()); }
  std::string ToString() const { return buffer_.substr(0, static_cast<size_t>(length_)); }

 private:
  void Grow(int needed);

  std::string buffer_;  // size() is the capacity
  int length_ = 0;
};

// The first Count characters (bytes) of S; all of S when shorter.
std::string CopyLeft(std::string_view s, int count);

// 1-based position of the first Sub in S at or after the 1-based Offset, 0
// when absent; exact byte comparison.
int FindSubstringFrom(std::string_view sub, std::string_view s, int offset);

// The UTF-16 code units of UTF-8 text (ill-formed input becomes U+FFFD).
std::u16string ConvertToWideChars(std::string_view s);

using TByteSet = std::bitset<256>;
inline bool IsCharInSet(char ch, const TByteSet& set) {
  return set.test(static_cast<unsigned char>(ch));
}

// ASCII letter case only: bytes outside A-Z/a-z compare and copy as they are,
// so UTF-8 text passes through unchanged.
char LowerCaseAscii(char ch);
std::string LowerCaseAscii(std::string_view s);
bool SameTextAscii(std::string_view a, std::string_view b);
bool ContainsTextAscii(std::string_view haystack, std::string_view needle);

// Text without the characters below code 33 (blanks and control characters)
// at both ends, or at the end only. Bytes of multi-byte UTF-8 characters are
// never removed.
std::string_view TrimControlChars(std::string_view s);
std::string_view TrimRightControlChars(std::string_view s);

// Writes Text (UTF-8) and one line feed.
void WriteLine(std::ostream& stream, std::string_view text);

}  // namespace orvelle
