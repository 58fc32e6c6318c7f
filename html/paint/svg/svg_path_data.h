#pragma once

#include <vector>

#include "html/paint/svg/svg_state.h"

namespace orvelle {

// One command of a path's data: its letter as written and all its numbers,
// however many groups they form.
struct TVellumSvgPathCmd {
  char Command = 0;
  TVellumSingleArray Numbers;
};

using TVellumSvgPath = std::vector<TVellumSvgPathCmd>;

// Where a path's start and end markers sit and which way they point.
struct TVellumSvgMarkerInfo {
  float StartX = 0, StartY = 0;
  float EndX = 0, EndY = 0;
  float FirstDirX = 0, FirstDirY = 0;  // first direction point
  float LastDirX = 0, LastDirY = 0;    // last direction point
  bool HasFirstDirection = false;
};

// The Bézier constant for quarter ellipses: the float nearest to
// 4/3 × (√2 − 1).
inline constexpr float kSvgKappa = 0.5522848f;

}  // namespace orvelle
