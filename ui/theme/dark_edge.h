#pragma once

#include <vector>

#include "core/types.h"

class QPainter;

namespace orvelle {

// Edge flags of the classic 3D edge drawing.
namespace edge {
inline constexpr unsigned kRaisedOuter = 0x1;
inline constexpr unsigned kSunkenOuter = 0x2;
inline constexpr unsigned kRaisedInner = 0x4;
inline constexpr unsigned kSunkenInner = 0x8;
inline constexpr unsigned kLeft = 0x1;
inline constexpr unsigned kTop = 0x2;
inline constexpr unsigned kRight = 0x4;
inline constexpr unsigned kBottom = 0x8;
inline constexpr unsigned kRect = kLeft | kTop | kRight | kBottom;
inline constexpr unsigned kAdjust = 0x2000;
}  // namespace edge

// A rectangle whose right and bottom lie just outside it.
struct TEdgeRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  friend bool operator==(const TEdgeRect&, const TEdgeRect&) = default;
};

// One line of an edge, both ends included.
struct TEdgeLine {
  int X1, Y1, X2, Y2;
  TRGBColor Color;
  friend bool operator==(const TEdgeLine&, const TEdgeLine&) = default;
};

// The lines of the dark 3D edge of R: the outer pair (raised: left and top
// (66, 66, 66), right and bottom (35, 35, 35); sunken the reverse; raised
// wins when both are asked), one pixel in the inner pair, only the sides in
// Flags. With the adjust flag R becomes the inside (two pixels in). False,
// and nothing, for an empty rectangle.
bool DarkEdgeLines(TEdgeRect& r, unsigned edgeKind, unsigned flags, std::vector<TEdgeLine>& lines);
// Draws them with a one-pixel pen.
bool DarkDrawEdge(QPainter& painter, TEdgeRect& r, unsigned edgeKind, unsigned flags);

}  // namespace orvelle
