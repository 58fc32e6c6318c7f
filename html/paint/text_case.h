#pragma once

#include <cstdint>
#include <string>

#include "html/css/css_keywords.h"

namespace orvelle {

// Maps one code point to its upper- or lower-case form (the same code point
// when it has none).
using TVellumCodePointMap = char32_t (*)(char32_t code_point);

// How text-transform changes letter case. Without a mapping installed only
// ASCII letters change; the Qt layer installs Unicode-aware ones at start-up
// (the view control and the render tool do so).
struct TVellumCaseMapping {
  TVellumCodePointMap ToUpper = nullptr;
  TVellumCodePointMap ToLower = nullptr;
};

// Installs the process's case mapping (null members fall back to ASCII).
// Called at start-up, before documents are styled; returns the previous one.
TVellumCaseMapping SetCaseMapping(TVellumCaseMapping mapping);
char32_t UpperCaseCodePoint(char32_t code_point);
char32_t LowerCaseCodePoint(char32_t code_point);

// Applies Transform to UTF-8 Text code point by code point. Capitalize
// upper-cases a code point above U+0020 at the start or after white space
// (space, tab, line feed, form feed, carriage return). The byte length may
// change; bytes that are not well-formed UTF-8 stay as they are.
void TransformTextCase(std::string& text, TVellumCssTextTransform transform);

}  // namespace orvelle
