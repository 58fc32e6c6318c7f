#include "ui/page_helpers.h"

#include "security/runtime/utf8.h"

namespace orvelle {

namespace {

// Control characters that make the view take a page for binary data; tab,
// line feed and carriage return are fine.
bool IsRefusedControl(unsigned char c) {
  return c <= 8 || c == 11 || c == 12 || (c >= 14 && c <= 31) || c == 127;
}

}  // namespace

std::string HtmlEscape(std::string_view input) {
  // Text from a server (a subject, an error) may hold anything: ill-formed
  // UTF-8 and control bytes become U+FFFD, so the page stays text.
  std::string sanitized;
  std::string_view text = input;
  if (!IsValidUtf8(text)) {
    sanitized = SanitizeUtf8(text);
    text = sanitized;
  }
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (IsRefusedControl(static_cast<unsigned char>(c))) {
      out += "\xEF\xBF\xBD";
      continue;
    }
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
