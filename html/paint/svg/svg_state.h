#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "html/css/web_color.h"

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

// The drawing state of one SVG element: what it inherits and what its own
// style sets. A value: copied from the parent for every element.
struct TVellumSvgState {
  static constexpr uint8_t kCapButt = 0, kCapRound = 1, kCapSquare = 2;
  static constexpr uint8_t kJoinMiter = 0, kJoinRound = 1, kJoinBevel = 2;
  static constexpr uint8_t kAnchorStart = 0, kAnchorEnd = 1, kAnchorMiddle = 2;
  static constexpr int kUnderline = 1, kOverline = 2, kLineThrough = 4;

  TVellumWebColor Fill = TVellumWebColor::Black();
  TVellumWebColor Stroke = TVellumWebColor::Black();
  TVellumWebColor Color = TVellumWebColor::Black();  // what currentColor stands for
  float StrokeWidth = 1;
  uint8_t LineCap = kCapButt;
  uint8_t LineJoin = kJoinMiter;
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
  uint8_t TextAnchor = kAnchorStart;
  int Decoration = 0;     // kUnderline | kOverline | kLineThrough
  std::string FillUrl;    // id of the fill's paint server; empty for a colour
  std::string StrokeUrl;  // id of the stroke's paint server
  uint8_t BlendMode = 0;  // 0 normal, 1 multiply ... 15 luminosity; not inherited
  bool PreserveSpace = false;
  bool HasFilter = false;
  TVellumSvgColorMatrix FilterMatrix;
  bool StrokeFirst = false;
  float BaselineShift = 0;                        // px, positive moves text down
  std::string MarkerStart, MarkerMid, MarkerEnd;  // references as written
};

}  // namespace orvelle
