#include "html/base/content_sniffers.h"

#include <algorithm>

#include "html/base/text_helpers.h"

namespace orvelle {

bool IsBinaryContent(std::string_view text) {
  const size_t n = std::min(text.size(), kBinarySniffLength);
  for (size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 9 || (b >= 14 && b <= 31)) return true;
  }
  return false;
}

bool IsSvgText(std::string_view text) {
  if (text.size() <= 3) return false;
  size_t i = 0;
  const size_t n = text.size();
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
      skip_past("-->", i + 4);
    } else if (text[i + 1] == '!') {
      skip_past(">", i + 2);
    } else {
      return false;
    }
  }
  return false;
}

}  // namespace orvelle
