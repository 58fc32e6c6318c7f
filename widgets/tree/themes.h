#pragma once

namespace orvelle {

enum class TThemeMode { tmLight, tmDark };

// Whether the system colour of windows is dark: its Rec. 709 relative
// luminance (0.2126 R + 0.7152 G + 0.0722 B) / 255 is below 0.5.
bool IsDarkWindowColor();

}  // namespace orvelle
