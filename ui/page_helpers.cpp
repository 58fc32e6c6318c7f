#include "ui/page_helpers.h"

namespace orvelle {

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string ColorToHex(uint32_t color) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "#";
  for (int shift : {0, 8, 16}) {
    const unsigned channel = (color >> shift) & 0xFF;
    out += kDigits[channel >> 4];
    out += kDigits[channel & 0xF];
  }
  return out;
}

}  // namespace orvelle
