/*
 * Recognises content by its leading bytes: binary data passed off as text, markup that opens with
 * an svg tag, and the common image formats. The three checks are independent, keep no state and
 * stay within the view they are given. The svg and image checks look at the opening only, so a
 * match does not mean that the rest can be decoded.
 */
#include "html/base/content_sniffers.h"

#include <algorithm>
#include <initializer_list>

#include "html/base/text_helpers.h"

namespace orvelle {

bool IsBinaryContent(std::string_view text) {
  const size_t n = std::min(text.size(), kBinarySniffLength);
  for (size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The unsigned cast matters: as signed chars, UTF-8 bytes of 128 and above would be negative
    // and pass for values below 9.
    if (b < 9 || (b >= 14 && b <= 31)) return true;
  }
  return false;
}

bool IsSvgText(std::string_view text) {
  if (text.size() <= 3) return false;
  size_t i = 0;
  const size_t n = text.size();
  // Without an end marker i becomes n, so an unterminated comment ends the loop and the answer is
  // false.
  const auto skip_past = [&](std::string_view end, size_t from) {
    const size_t at = text.find(end, from);
    i = at == std::string_view::npos ? n : at + end.size();
  };
  while (i < n) {
    while (i < n && static_cast<unsigned char>(text[i]) < 33) ++i;
    if (i >= n) break;
    if (n - i >= 4 && text[i] == '<' && EqualsLowerAscii(text.substr(i + 1, 3), "svg")) {
      return true;
    }
    if (text[i] != '<' || i + 1 >= n) return false;
    if (text[i + 1] == '?') {
      skip_past("?>", i + 2);
    } else if (MatchAt(text, static_cast<std::ptrdiff_t>(i), "<!--")) {
      // Tested before the plain "<!" case because a comment may hold ">": "<!-- a>b --><svg>"
      // would otherwise resume at "b" and be refused.
      skip_past("-->", i + 4);
    } else if (text[i + 1] == '!') {
      skip_past(">", i + 2);
    } else {
      return false;
    }
  }
  return false;
}

TVellumImageFormat SniffImageFormat(std::span<const uint8_t> data) {
  using enum TVellumImageFormat;
  const std::span<const uint8_t> head = data.first(std::min<size_t>(data.size(), 12));
  if (head.size() < 4) return ifUnknown;
  const auto is = [&](std::initializer_list<uint8_t> bytes, size_t offset = 0) {
    if (offset + bytes.size() > head.size()) return false;
    return std::equal(bytes.begin(), bytes.end(), head.begin() + static_cast<ptrdiff_t>(offset));
  };
  if (is({0x89, 0x50, 0x4E, 0x47})) return ifPng;
  if (is({0xFF, 0xD8, 0xFF})) return ifJpeg;
  if (is({0x42, 0x4D})) return ifBmp;
  if (is({0x47, 0x49, 0x46, 0x38})) return ifGif;
  if (is({0x3C, 0x73, 0x76, 0x67}) || is({0x3C, 0x3F, 0x78, 0x6D}) ||
      is({0xEF, 0xBB, 0xBF, 0x3C})) {
    return ifSvg;
  }
  // RIFF is a container shared with other formats, so the tag at offset 8 decides; this needs all
  // 12 bytes.
  if (is({0x52, 0x49, 0x46, 0x46}) && is({0x57, 0x45, 0x42, 0x50}, 8)) return ifWebP;
  return ifUnknown;
}

}  // namespace orvelle
