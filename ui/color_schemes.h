#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvelle {

// A named set of six colours (red in the low byte) that colours the tiles,
// the detail page and the notification window. Colour 4 is the background,
// colour 5 the border and colour 6 the text; colours 1 to 3 are kept with
// the scheme but no view reads them.
struct TGraphColorScheme {
  std::string Name;
  uint32_t Color1 = 0;
  uint32_t Color2 = 0;
  uint32_t Color3 = 0;
  uint32_t Color4 = 0;
  uint32_t Color5 = 0;
  uint32_t Color6 = 0;

  uint32_t Background() const { return Color4; }
  uint32_t Border() const { return Color5; }
  uint32_t Text() const { return Color6; }

  friend bool operator==(const TGraphColorScheme&, const TGraphColorScheme&) = default;
};

// The seven built-in schemes in their fixed order, made on first use.
const std::vector<TGraphColorScheme>& ColorSchemeList();

// The scheme the setting COLOR_SCHEME names (ASCII case ignored, first
// match). An empty or unknown name gives the default: "Sunset" when the
// desktop is dark, else "Citrus"; the first scheme when even that is missing.
TGraphColorScheme CurrentColorScheme();

// The name CurrentColorScheme falls back to for the desktop's theme.
std::string DefaultColorSchemeName();

}  // namespace orvelle
