#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "html/css/css_image.h"
#include "html/css/css_length.h"
#include "html/css/value_records.h"
#include "html/css/web_color.h"

namespace orvelle {

// A gradient as drawn for one box: absolute geometry and colour points whose
// offsets are resolved to the 0..1 range of the gradient line. Points keep
// the order of the stops they came from; they are never sorted or clamped
// into 0..1 here (the canvas normalises what it hands to its backend).

struct TVellumColorPoint {
  float Offset = 0;  // 0 = start of the gradient line, 1 = end; may lie outside
  TVellumWebColor Color;
  float Hint = 0;  // position of a colour hint after this point
  bool HasHint = false;
};

TVellumColorPoint MakeColorPoint(float offset, const TVellumWebColor& color);

// An affine matrix (A, B, C, D, E, F): x' = A x + C y + E, y' = B x + D y + F.
struct TVellumGradientTransform {
  float A = 1;
  float B = 0;
  float C = 0;
  float D = 1;
  float E = 0;
  float F = 0;
};

class TVellumGradientBase {
 public:
  TVellumGradientBase() = default;
  virtual ~TVellumGradientBase() = default;
  TVellumGradientBase(const TVellumGradientBase&) = default;
  TVellumGradientBase& operator=(const TVellumGradientBase&) = default;

  std::vector<TVellumColorPoint> ColorPoints;
  uint8_t ColorSpace = 0;  // carried from the CSS value; the canvas interpolates in sRGB
  uint8_t HueMethod = 0;
  bool HasTransform = false;  // set by the SVG renderer only
  TVellumGradientTransform Transform;
};

class TVellumLinearGradientLayer : public TVellumGradientBase {
 public:
  float StartX = 0;
  float StartY = 0;
  float EndX = 0;
  float EndY = 0;
};

class TVellumRadialGradientLayer : public TVellumGradientBase {
 public:
  float CenterX = 0;
  float CenterY = 0;
  float RadiusX = 0;
  float RadiusY = 0;
};

class TVellumConicGradientLayer : public TVellumGradientBase {
 public:
  float CenterX = 0;
  float CenterY = 0;
  float StartAngle = 0;  // degrees, 0 points up, clockwise
  float Radius = 0;      // farthest corner of the box from the centre
};

// Offsets are kept finite: a NaN offset becomes 0 and anything beyond this
// magnitude is clamped to it (a tiny gradient length turns pixel positions
// into huge ratios).
inline constexpr float kMaxColorPointOffset = 1000000.0f;
// A repeating gradient stops expanding at this many points; the rest of the
// line keeps the last point's colour.
inline constexpr size_t kMaxRepeatedColorPoints = 65536;

// A stop position as a fraction of the gradient line.
float LengthToOffset(const TVellumCssLength& length, float gradient_length);

// Fills Layer's colour points from the CSS stops of a gradient function
// (a string id of one of the six gradient functions). False when the
// function is not a gradient or no stop has a colour.
bool ResolveColorPoints(TVellumGradientBase& layer, int32_t function_id,
                        const std::vector<TVellumGradientColorStop>& stops,
                        const TVellumWebColor& current_color, float gradient_length);

// A transparent point fades its neighbours' colour rather than black.
void FixTransparentPoints(TVellumGradientBase& layer);

// Repeats the points forward until the last reaches 1 and backward until the
// first reaches 0. Does nothing more once the period is not positive or the
// list holds kMaxRepeatedColorPoints points.
void RepeatColorPoints(std::vector<TVellumColorPoint>& points);

// The CSS gradient line of a W x H box at Angle degrees (0 up, clockwise),
// relative to the box's top-left corner.
void GradientLine(float width, float height, float angle, TVellumPoint& start, TVellumPoint& end);

// The centre of a radial or conic gradient in Box.
TVellumPoint GradientCenter(const TVellumGradient& gradient, const TVellumPosition& box);

// The builders: a layer for Gradient drawn over ImageBox, or nullptr when
// Gradient is not of the builder's kind or has no usable stops.
std::unique_ptr<TVellumLinearGradientLayer> MakeLinearLayer(const TVellumGradient& gradient,
                                                            const TVellumPosition& image_box,
                                                            const TVellumWebColor& current_color);
std::unique_ptr<TVellumRadialGradientLayer> MakeRadialLayer(const TVellumGradient& gradient,
                                                            const TVellumPosition& image_box,
                                                            const TVellumWebColor& current_color);
std::unique_ptr<TVellumConicGradientLayer> MakeConicLayer(const TVellumGradient& gradient,
                                                          const TVellumPosition& image_box,
                                                          const TVellumWebColor& current_color);

}  // namespace orvelle
