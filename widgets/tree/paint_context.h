#pragma once

// The per-cell record of the paint pipeline and the small types around it.

#include <cstdint>
#include <vector>

#include "widgets/tree/tree_geometry.h"
#include "widgets/tree/tree_types.h"

namespace orvelle {

class TArborCanvas;
class ArborImageList;

enum class TArborTreePaintOption : uint8_t {
  tpoColumnColor,
  tpoFocusRect,
  tpoSelection,
  tpoDropMark,
  tpoGridLines,
  tpoMainColumnOnly,
  tpoSelectedOnly,
};
using TArborTreePaintOptions = TEnumSet<TArborTreePaintOption, uint8_t>;

// The options of the tree's own painting.
inline constexpr TArborTreePaintOptions kDefaultPaintTreeOptions{
    TArborTreePaintOption::tpoColumnColor, TArborTreePaintOption::tpoFocusRect,
    TArborTreePaintOption::tpoSelection, TArborTreePaintOption::tpoDropMark,
    TArborTreePaintOption::tpoGridLines};

struct TArborPaintImageInfo {
  int Index = -1;
  int XPos = 0;
  int YPos = 0;
  bool Ghosted = false;
  ArborImageList* Images = nullptr;
};

enum TArborImageInfoIndex { iiNormal = 0, iiState = 1, iiCheck = 2, iiOverlay = 3 };

// What the painting hands to every cell routine and to DoPaintNode.
struct TArborPaintContext {
  TArborCanvas* Canvas = nullptr;  // the row canvas, in row coordinates
  TArborTreePaintOptions PaintOptions;
  PArborNode Node = nullptr;
  TColumnIndex Column = kNoColumn;
  TColumnPosition Position = 0;
  TRect CellRect;
  TRect ContentRect;
  int NodeWidth = 0;
  TAlignment Alignment = TAlignment::taLeftJustify;
  TBiDiMode BidiMode = TBiDiMode::bdLeftToRight;
  TPoint BrushOrigin;
  TArborPaintImageInfo Images[4];
};

enum class TArborLineType : uint8_t {
  ltNone,
  ltBottomRight,
  ltTopDown,
  ltTopDownRight,
  ltRight,
  ltTopRight,
  ltLeft,
  ltLeftBottom,
};
using TLineImage = std::vector<TArborLineType>;

// What an offset change also updates.
enum class TScrollUpdateOption : uint8_t {
  suoRepaintHeader,
  suoRepaintScrollBars,
  suoScrollClientArea,
  suoUpdateNCArea
};
using TScrollUpdateOptions = TEnumSet<TScrollUpdateOption, uint8_t>;
inline constexpr TScrollUpdateOptions kDefaultScrollUpdateOptions{
    TScrollUpdateOption::suoRepaintHeader, TScrollUpdateOption::suoRepaintScrollBars,
    TScrollUpdateOption::suoScrollClientArea, TScrollUpdateOption::suoUpdateNCArea};

enum class TScrollDirection : uint8_t { sdLeft, sdUp, sdRight, sdDown };
using TScrollDirections = TEnumSet<TScrollDirection, uint8_t>;

// Rounds A * B / C to the nearest integer, halves away from zero, without
// overflow.
constexpr int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t n = static_cast<int64_t>(a) * b;
  const int64_t q = n / c;
  const int64_t r = n % c;
  if (2 * (r < 0 ? -r : r) >= (c < 0 ? -c : c))
    return static_cast<int>(q + ((n < 0) != (c < 0) ? -1 : 1));
  return static_cast<int>(q);
}

}  // namespace orvelle
