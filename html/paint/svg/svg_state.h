#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "html/css/web_color.h"
#include "html/seams/canvas.h"
#include "security/runtime/enum_set.h"

namespace orvelle {

using TVellumSingleArray = std::vector<float>;

// The 4 × 5 matrix of a colour-matrix filter in row order: rows red, green,
// blue, alpha; columns red, green, blue, alpha, constant.
struct TVellumSvgColorMatrix {
  std::array<float, 20> M{};
  static TVellumSvgColorMatrix IdentityMatrix() {
    TVellumSvgColorMatrix m;
    m.M[0] = m.M[6] = m.M[12] = m.M[18] = 1;
    return m;
  }
};

// Where a text chunk's anchor point lies: at its start, its end or its middle.
enum class TVellumSvgTextAnchor : uint8_t { taStart, taEnd, taMiddle };
// The lines of text-decoration.
enum class TVellumSvgDecoration : uint8_t { sdUnderline, sdOverline, sdLineThrough };
using TVellumSvgDecorations = TEnumSet<TVellumSvgDecoration, uint8_t>;

// The drawing state of one SVG element: what it inherits and what its own
// style sets. A value: copied from the parent for every element.
struct TVellumSvgState {
  TVellumWebColor Fill = TVellumWebColor::Black();
  TVellumWebColor Stroke = TVellumWebColor::Black();
  TVellumWebColor Color = TVellumWebColor::Black();  // what currentColor stands for
  float StrokeWidth = 1;
  TVellumLineCap LineCap = TVellumLineCap::lcButt;
  TVellumLineJoin LineJoin = TVellumLineJoin::ljMiter;
  TVellumSingleArray DashArray;  // empty: solid
  float DashOffset = 0;
  float Opacity = 1;  // the element's own group opacity; not inherited
  float FillOpacity = 1;
  float StrokeOpacity = 1;
  bool HasFill = true;
  bool HasStroke = false;
  bool EvenOdd = false;
  std::string FontFamily = "sans-serif";
  float FontSize = 16;
  int FontWeight = 400;
  bool Italic = false;
  float LetterSpacing = 0;
  TVellumSvgTextAnchor TextAnchor = TVellumSvgTextAnchor::taStart;
  TVellumSvgDecorations Decoration;
  std::string FillUrl;    // id of the fill's paint server; empty for a colour
  std::string StrokeUrl;  // id of the stroke's paint server
  TVellumBlendMode BlendMode = TVellumBlendMode::bmNormal;  // not inherited
  bool PreserveSpace = false;
  bool HasFilter = false;
  TVellumSvgColorMatrix FilterMatrix;
  bool StrokeFirst = false;
  float BaselineShift = 0;                        // px, positive moves text down
  std::string MarkerStart, MarkerMid, MarkerEnd;  // references as written
};

}  // namespace orvelle
