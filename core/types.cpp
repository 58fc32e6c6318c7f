/*
 * Formats a colour as text; seven characters and the terminator fill the buffer.
 */
#include "core/types.h"

#include <cstdio>

namespace orvelle {

std::string TRGBColor::HtmlText() const {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", R, G, B);
  return text;
}

}  // namespace orvelle
