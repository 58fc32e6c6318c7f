#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "html/css/css_keywords.h"

namespace orvelle {

class TVellumElement;

// Numbers above this are written in decimal by RomanCounter: the greedy
// conversion writes one "m" per thousand, and a list may start anywhere.
inline constexpr int64_t kMaxRomanCounter = 9999;

// The marker text of list item Number by the element's list-style-type; empty
// for the types drawn by the container (none, circle, disc, square and the
// scripts not written here).
std::string MarkerText(const TVellumElement& element, int64_t number);
std::string MarkerText(TVellumCssListStyleType list_style_type, int64_t number);

// Bijective base-N numbering over Letters (one byte each): 1 a, 26 z, 27 aa.
// Empty for 0 and below.
std::string AlphaCounter(int64_t number, std::string_view letters);
// The same over the 24 lower-case Greek letters (no final sigma), in UTF-8.
std::string GreekCounter(int64_t number);
enum class RomanCase : bool { Lower, Upper };
std::string RomanCounter(int64_t number, RomanCase letter_case);

}  // namespace orvelle
