#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "html/css/css_keywords.h"
#include "html/css/css_length.h"
#include "html/css/css_token.h"
#include "html/css/web_color.h"
#include "security/runtime/enum_set.h"

namespace orvelle {

struct TVellumGradientColorStop {
  uint8_t IsHint = 0;  // a transition midpoint without colour
  TVellumWebColor Color;
  TVellumCssLength Position;
  uint8_t HasPosition = 0;
  float Angle = 0;  // degrees: the position of a conic stop or hint
  uint8_t HasAngle = 0;

  static TVellumGradientColorStop MakeColor(const TVellumWebColor& color);
  static TVellumGradientColorStop MakeColorAt(const TVellumWebColor& color,
                                              const TVellumCssLength& position);
  static TVellumGradientColorStop MakeColorAtAngle(const TVellumWebColor& color, float angle);
  static TVellumGradientColorStop MakeHint(const TVellumCssLength& position);
  static TVellumGradientColorStop MakeHintAtAngle(float angle);
};

// The position flags of a gradient (bit n of TVellumGradientFlags is
// ordinal n): a linear gradient's "to" corner uses the side flags (none: the
// angle applies); the centre of a radial or conic gradient uses them all, a
// length flag meaning that PositionX or PositionY holds it, and no flag at
// all the middle of the box.
enum class TVellumGradientFlag : uint8_t {
  gfLeft,
  gfRight,
  gfTop,
  gfBottom,
  gfCenterX,
  gfCenterY,
  gfLengthX,
  gfLengthY
};
using TVellumGradientFlags = TEnumSet<TVellumGradientFlag, uint32_t>;

// The interpolation spaces, counted from 1, and the hue methods, counted from 1.
inline constexpr std::string_view kGradientColorSpaces =
    "srgb;srgb-linear;display-p3;a98-rgb;prophoto-rgb;rec2020;lab;oklab;xyz;xyz-d50;xyz-d65;hsl;"
    "hwb;lch;oklch";
inline constexpr std::string_view kGradientHueMethods = "shorter;longer;increasing;decreasing";

struct TVellumGradient {
  int32_t Kind = 0;  // string id of one of the six gradient functions
  TVellumGradientFlags Flags;
  float Angle = 180;  // degrees, linear direction
  std::vector<TVellumGradientColorStop> ColorStops;
  TVellumCssLength PositionX = TVellumCssLength::Predefined(0);
  TVellumCssLength PositionY = TVellumCssLength::Predefined(0);
  TVellumCssRadialShape Shape = TVellumCssRadialShape::Ellipse;
  // An extent keyword, or none for the explicit radii below.
  std::optional<TVellumCssRadialExtent> Size = TVellumCssRadialExtent::FarthestCorner;
  TVellumCssLength RadiusX = TVellumCssLength::Predefined(0);
  TVellumCssLength RadiusY = TVellumCssLength::Predefined(0);
  float FromAngle = 0;
  uint8_t ColorSpace = 8;  // oklab
  uint8_t HueMethod = 1;   // shorter

  bool IsLinear() const;
  bool IsRadial() const;
  bool IsConic() const;
};

// One background-image entry: nothing, a URL or a gradient.
enum class TVellumImageKind : uint8_t { ikNone, ikUrl, ikGradient };

struct TVellumImage {
  TVellumImageKind Kind = TVellumImageKind::ikNone;
  std::string Url;
  std::unique_ptr<TVellumGradient> Gradient;

  bool IsEmpty() const;
};

// "none", a URL or a gradient; nullptr for anything else.
std::unique_ptr<TVellumImage> ParseImage(const TVellumCssToken* token);
// A gradient function (its arguments without white space).
bool ParseGradient(const TVellumCssToken* token, TVellumGradient& gradient);

}  // namespace orvelle
