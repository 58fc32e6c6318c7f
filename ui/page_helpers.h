#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvelle {

// Helpers for the pages the window builds as one HTML text (the detail
// panel, the notification window).

// Replaces the double quote, ampersand, less-than and greater-than sign with
// their character references, and control characters other than tab, line
// feed and carriage return, and ill-formed UTF-8, with U+FFFD; everything
// else stays as it is.
std::string HtmlEscape(std::string_view text);

// "#" and six upper-case hexadecimal digits, red first, from a colour stored
// with red in the low byte (0x00BBGGRR).
std::string ColorToHex(uint32_t color);

// A colour with red in the low byte from its three channels.
constexpr uint32_t ColorFromRGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) |
         (static_cast<uint32_t>(b) << 16);
}

}  // namespace orvelle
