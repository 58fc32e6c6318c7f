#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "html/css/web_color.h"
#include "html/paint/svg/svg_matrix.h"

namespace orvelle {

class TDOMElement;

// Gradient and pattern references are followed at most this many steps, so
// a loop of references ends.
inline constexpr int kSvgMaxReferenceChain = 10;
// The search for a pattern's image visits at most this many elements: uses
// inside a pattern can fan out to an exponential number of paths within the
// chain limit.
inline constexpr int kSvgMaxImageSearch = 100000;

struct TVellumSvgGradientStop {
  float Offset = 0;       // 0..1
  TVellumWebColor Color;  // the stop opacity already in its alpha
};

// The element a gradient comes from: linearGradient or radialGradient.
enum class TVellumSvgGradientKind : uint8_t { sgLinear, sgRadial };

// A linear or radial gradient as its element defines it; ResolveGradient
// merges in what its href chain supplies, once.
struct TVellumSvgGradient {
  std::string Id;
  TVellumSvgGradientKind Kind = TVellumSvgGradientKind::sgLinear;
  float X1 = 0, Y1 = 0, X2 = 1, Y2 = 0;
  float CX = 0.5f, CY = 0.5f, R = 0.5f;
  float FX = -1, FY = -1;  // read, never painted
  std::vector<TVellumSvgGradientStop> Stops;
  bool UserSpaceOnUse = false;  // else fractions of the bounding box
  std::string HrefId;
  std::string TransformText;  // gradientTransform, parsed when painted
  bool HasUnits = false, HasGeometry = false, HasTransform = false;
  bool Resolved = false;  // the href chain has been merged in
};

// A pattern resolved through its href chain.
struct TVellumSvgPatternInfo {
  std::string ImageHref;
  float X = 0, Y = 0, Width = 0, Height = 0;  // the tile
  bool HasViewBox = false;
  float ViewBoxX = 0, ViewBoxY = 0, ViewBoxWidth = 0, ViewBoxHeight = 0;
  float ImageX = 0, ImageY = 0, ImageWidth = 0, ImageHeight = 0;  // the first image found
  bool UserSpaceOnUse = false;                                    // patternUnits
  bool ContentBoundingBox = false;           // patternContentUnits is objectBoundingBox
  const TDOMElement* ContentNode = nullptr;  // its children are the tile's content
  bool HasContent = false;
  bool HasTransform = false;
  TVellumSvgMatrix Transform;  // patternTransform
};

}  // namespace orvelle
