#pragma once

#include <QColor>

#include "core/types.h"

namespace orvelle {

// Lightening and darkening in the HSV model (hue, saturation and value
// between 0 and 1): the value is scaled by Percent / 100, channels are
// rounded back and limited to 255. Below 100 % each turns into the other
// with 10000 / Percent; 0 % or less leaves the colour as it is.
TRGBColor Lighten(TRGBColor color, double percent);
TRGBColor Darken(TRGBColor color, double percent);

struct THSV {
  double H = 0;  // 0 ≤ H < 1
  double S = 0;
  double V = 0;
};
THSV RGBToHSV(TRGBColor color);
// Each channel rounded (halves to even) from 0..1 × 255 and limited to 255.
TRGBColor HSVToRGB(const THSV& hsv);

inline QColor ToQColor(TRGBColor c) {
  return QColor(c.R, c.G, c.B);
}

// The colour's channels; its alpha is left out.
inline TRGBColor ToRGBColor(const QColor& c) {
  return {static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
          static_cast<uint8_t>(c.blue())};
}

}  // namespace orvelle
