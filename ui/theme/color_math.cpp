/*
 * Converts between 8-bit RGB and HSV with components as fractions of 1, and lightens or darkens a
 * colour by scaling V alone. Channels are rounded and clamped only on the way back to RGB, in
 * Channel.
 */
#include "ui/theme/color_math.h"

#include <algorithm>
#include <cmath>

namespace orvelle {
namespace {

// The clamp catches a V that ScaleValue has raised above 1.
uint8_t Channel(double unit) {
  const double scaled = std::nearbyint(unit * 255.0);
  return static_cast<uint8_t>(std::clamp(scaled, 0.0, 255.0));
}

// Channels clip separately: (200, 100, 50) times 1.5 gives (255, 150, 75).
TRGBColor ScaleValue(TRGBColor color, double factor) {
  THSV hsv = RGBToHSV(color);
  hsv.V *= factor;
  return HSVToRGB(hsv);
}

}  // namespace

THSV RGBToHSV(TRGBColor color) {
  const double r = color.R / 255.0, g = color.G / 255.0, b = color.B / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  THSV hsv;
  hsv.V = max;
  if (max == min) return hsv;  // grey: no hue, no saturation
  const double delta = max - min;
  hsv.S = delta / max;
  double h;
  if (max == r) {
    h = (g - b) / delta;
  } else if (max == g) {
    h = 2 + (b - r) / delta;
  } else {
    h = 4 + (r - g) / delta;
  }
  h /= 6;
  // Reds with more blue than green come out negative and wrap around: -0.08 becomes 0.92.
  if (h < 0) h += 1;
  hsv.H = h;
  return hsv;
}

TRGBColor HSVToRGB(const THSV& hsv) {
  const double v = hsv.V;
  if (hsv.S <= 0) return {Channel(v), Channel(v), Channel(v)};
  double h = hsv.H * 6;
  // Hue 1 is the same red as hue 0.
  if (h >= 6) h = 0;
  const int sector = static_cast<int>(std::floor(h));
  const double f = h - sector;
  const double p = v * (1 - hsv.S);
  const double q = v * (1 - hsv.S * f);
  const double t = v * (1 - hsv.S * (1 - f));
  double r, g, b;
  switch (sector) {
    case 0:
      r = v, g = t, b = p;
      break;
    case 1:
      r = q, g = v, b = p;
      break;
    case 2:
      r = p, g = v, b = t;
      break;
    case 3:
      r = p, g = q, b = v;
      break;
    case 4:
      r = t, g = p, b = v;
      break;
    default:
      r = v, g = p, b = q;
      break;
  }
  return {Channel(r), Channel(g), Channel(b)};
}

// Below 100 percent the work passes to Darken with the reciprocal: 50 becomes Darken by 200, a
// factor of 0.5. The reciprocal exceeds 100, so the two never call each other in circles.
TRGBColor Lighten(TRGBColor color, double percent) {
  if (percent <= 0) return color;
  if (percent < 100) return Darken(color, 10000 / percent);
  return ScaleValue(color, percent / 100);
}

TRGBColor Darken(TRGBColor color, double percent) {
  if (percent <= 0) return color;
  if (percent < 100) return Lighten(color, 10000 / percent);
  return ScaleValue(color, 100 / percent);
}

}  // namespace orvelle
