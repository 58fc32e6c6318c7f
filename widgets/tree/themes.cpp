/*
 * Weighs the window colour in use for brightness; the low byte is red, so it takes 0.2126.
 */
#include "widgets/tree/themes.h"

#include "widgets/tree/tree_color.h"

namespace orvelle {

bool IsDarkWindowColor() {
  const uint32_t c = ColorToRGB(clWindow);
  const double luminance =
      (0.2126 * (c & 0xFF) + 0.7152 * ((c >> 8) & 0xFF) + 0.0722 * ((c >> 16) & 0xFF)) / 255.0;
  return luminance < 0.5;
}

}  // namespace orvelle
