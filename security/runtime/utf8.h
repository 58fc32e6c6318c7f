#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvelle {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// The one strict UTF-8 decoder for bytes that come from outside (certificate
// fields, server answers, imported files). Each ill-formed sequence (a stray
// continuation byte, a truncated sequence, an overlong form, a surrogate,
// anything above U+10FFFF) yields U+FFFD; the maximal ill-formed prefix is
// replaced by one U+FFFD, as Unicode recommends.
//
// Decodes the code point that starts at `pos` and moves `pos` past it.
// Precondition: pos < text.size().
char32_t DecodeUtf8(std::string_view text, size_t& pos);

// True when the whole text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// The text with every ill-formed sequence replaced by U+FFFD; well-formed
// text comes back unchanged.
std::string SanitizeUtf8(std::string_view text);

// Appends the UTF-8 form of a code point; surrogates and values above
// U+10FFFF are written as U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

// UTF-8 to UTF-16 code units (ill-formed input becomes U+FFFD).
std::u16string Utf8ToUtf16(std::string_view text);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace orvelle
