#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvelle {

// The colour value of the HTML engine: four bytes (alpha 255 is opaque) and
// a flag for the CSS keyword currentcolor, which stands for the element's
// color and is replaced by it where the colour is used.
struct TVellumWebColor {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  uint8_t Alpha = 0;
  bool IsCurrentColor = false;

  static constexpr TVellumWebColor Create(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return TVellumWebColor{r, g, b, a, false};
  }
  static constexpr TVellumWebColor Transparent() { return Create(0, 0, 0, 0); }
  static constexpr TVellumWebColor Black() { return Create(0, 0, 0, 255); }
  static constexpr TVellumWebColor White() { return Create(255, 255, 255, 255); }
  static constexpr TVellumWebColor CurrentColor() { return TVellumWebColor{0, 0, 0, 255, true}; }

  // The four channels compared; the current-colour flag is not.
  static constexpr bool Equal(const TVellumWebColor& a, const TVellumWebColor& b) {
    return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue && a.Alpha == b.Alpha;
  }
  static constexpr bool NotEqual(const TVellumWebColor& a, const TVellumWebColor& b) {
    return !Equal(a, b);
  }

  // Upper-case hexadecimal RRGGBBAA, or RRGGBB when alpha is 0 (font cache keys).
  std::string ToHex() const;
};

// The whole colour text of an attribute or style value: trimmed of blanks,
// then currentcolor (any case), the hexadecimal forms, rgb()/rgba()/hsl()/
// hsla() and the colour names. On false the out colour is left unchanged.
bool ParseWebColor(std::string_view text, TVellumWebColor& color);

// 3, 4, 6 or 8 hexadecimal digits after an optional "#".
bool ParseHexColor(std::string_view text, TVellumWebColor& color);

// A colour name (ASCII case ignored), transparent included.
bool ParseColorName(std::string_view text, TVellumWebColor& color);

// The CSS Color conversion: hue in degrees (any value, wrapped into
// [0, 360)), saturation and lightness in percent; red, green and blue come
// out as fractions that the caller scales to bytes. No clamping.
void HslToRgb(double h, double s, double l, double& r, double& g, double& b);

// Builds the colour-name table. It is also built on first use.
void InitNamedColors();

// The number of rows of the colour-name table (transparent and the named
// colours) and the row's name and colour, for tests and tools.
int NamedColorRowCount();
std::string_view NamedColorRowName(int row);

}  // namespace orvelle
