#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvelle {

// The code points a named character reference stands for; Second is 0 when
// it stands for one code point.
struct TVellumEntityData {
  char32_t First = 0;
  char32_t Second = 0;
};

// Counts of the constant tables (named references written with ";", the
// legacy names that also match without it).
size_t NamedEntityCount();
size_t LegacyEntityCount();
size_t TwoCodePointEntityCount();

// Exact, case-sensitive look-up of a name given without its ";".
bool LookupEntity(std::string_view name, TVellumEntityData& data);
// Whether the name also matches without a ";" ("amp", "lt", "nbsp"...).
bool IsLegacyEntity(std::string_view name);
// Whether some name of the table starts with `prefix`; the tokenizer stops
// collecting a reference as soon as this is false.
bool IsEntityPrefix(std::string_view prefix);

// Walks the sorted table one character at a time, as the tokenizer collects
// a reference: each step narrows the range of names that start with the
// characters so far.
class TVellumEntityMatcher {
 public:
  TVellumEntityMatcher();
  // Adds a character; false when no name starts with the characters so far.
  bool Advance(char c);
  // Whether the characters so far are a whole name; fills its code points and
  // whether it is a legacy name.
  bool Exact(TVellumEntityData& data, bool& legacy) const;

 private:
  size_t lo_, hi_, len_ = 0;
};

// The code point a numeric character reference stands for: the windows-1252
// row for 0x80-0x9F, U+FFFD for 0, surrogates and values above U+10FFFF,
// every other value unchanged.
char32_t MapNumericReference(uint32_t value);

}  // namespace orvelle
