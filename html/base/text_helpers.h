#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "security/runtime/string_utils.h"

namespace orvelle {

// Byte-oriented text routines of the HTML engine. Texts are UTF-8; only the
// ASCII letters A-Z are folded and bytes of 128 and above pass unchanged, so
// multi-byte characters survive every routine. Positions are 0-based.

// The ASCII whitespace of HTML and CSS: space, line feed, carriage return,
// tab and form feed.
inline constexpr std::string_view kHtmlSpaces = " \n\r\t\f";
constexpr bool IsHtmlSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
}

// S without the bytes of Chars at its start and end.
std::string TrimChars(std::string_view s, std::string_view chars);

// LowerCaseAscii and SameTextAscii come from the runtime's string helpers.
constexpr char LowerAsciiChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Equal lengths and each byte of S, A-Z folded, equal to the byte of
// LowerName, which is expected to be lower-case already.
bool EqualsLowerAscii(std::string_view s, std::string_view lower_name);

// True when Text holds Sub at Pos, compared exactly. A negative Pos counts
// from the end (-1 is the last byte, -3 the start of the last three bytes).
bool MatchAt(std::string_view text, std::ptrdiff_t pos, std::string_view sub);

// True when Len equals the length of Sub and the Len bytes of Text from Pos
// equal Sub.
bool EqualAt(std::string_view text, size_t pos, size_t len, std::string_view sub);

// The 0-based index of the first item of the Delimiter-separated List equal
// to Value (exact bytes), or Default. Empty items count as items; an empty
// Value or List gives Default.
int ValueIndex(std::string_view value, std::string_view list, int default_value = -1,
               char delimiter = ';');
bool InValueList(std::string_view value, std::string_view list, char delimiter = ';');

// S[Pos] is expected to be Open. The position of the Close that brings the
// Open/Close count back to zero, or npos (also when Pos is past the end).
// Quotes are not recognised.
size_t FindClosingBracket(std::string_view s, size_t pos, char open, char close);

// Appends the parts of S to List (not cleared first), split at Delimiters.
// A byte of KeptDelimiters splits too and is added as a part of its own.
// A byte of Quotes starts a stretch that is kept whole up to the next same
// byte, or for "(", "[" and "{" up to the matching bracket; an unterminated
// stretch runs to the end. Parts are not trimmed; empty parts are dropped.
void SplitString(std::string_view s, std::vector<std::string>& list, std::string_view delimiters,
                 std::string_view kept_delimiters = {}, std::string_view quotes = {});

}  // namespace orvelle
