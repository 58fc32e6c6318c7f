#pragma once

#include <initializer_list>

#include "core/types.h"

namespace orvelle {

// Colours picked for what they are drawn on, so that text and marks stay
// readable whatever a colour scheme pairs them with. Contrast is measured as
// the Web Content Accessibility Guidelines (WCAG 2.1, "contrast ratio") do.

// What body text needs against its background, and what a mark that is no
// text (a scroll-bar thumb) needs.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kMarkContrast = 3.0;

// The relative luminance of an sRGB colour: 0 for black, 1 for white.
double RelativeLuminance(TRGBColor color);
// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on
// white.
double ContrastRatio(TRGBColor a, TRGBColor b);

// Fore drawn with Alpha (0 to 255) over an opaque Back, per channel rounded.
TRGBColor Composite(TRGBColor fore, uint8_t alpha, TRGBColor back);

// Color itself when, drawn with Alpha, it has at least MinRatio against each
// of Surfaces; otherwise the colour mixed the least towards black or towards
// white that has (in steps of 1/255). When no mix reaches the ratio, the one
// with the best contrast against its worst surface.
TRGBColor ReadableOn(TRGBColor color, std::initializer_list<TRGBColor> surfaces,
                     double minRatio = kTextContrast, uint8_t alpha = 255);

// A colour stored with red in the low byte (0x00BBGGRR), as the colour
// schemes keep them (ColorFromRGB in ui/page_helpers.h goes back).
constexpr TRGBColor RGBOfColor(uint32_t color) {
  return {static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8),
          static_cast<uint8_t>(color >> 16)};
}

}  // namespace orvelle
