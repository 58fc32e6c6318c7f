#pragma once

// Draws the tree's glyphs: expand buttons, sort arrows, column drop marks,
// and the insertion marker of drag and drop.

#include "widgets/tree/icon_cache.h"
#include "widgets/tree/tree_color.h"
#include "widgets/tree/tree_geometry.h"
#include "widgets/tree/tree_types.h"

namespace orvelle {

class TArborCanvas;

class TTreeRenderer {
 public:
  TTreeRenderer(TSize buttonSize, double scale, TArborButtonStyle buttonStyle);

  double Scale() const { return scale_; }
  void SetScale(double value) { scale_ = value; }
  TArborButtonStyle ButtonStyle() const { return buttonStyle_; }
  void SetButtonStyle(TArborButtonStyle value) { buttonStyle_ = value; }
  TSize ButtonSize() const { return buttonSize_; }
  void SetButtonSize(TSize value) { buttonSize_ = value; }
  TIconCache& Icons() { return icons_; }

  TThemeMode Theme = TThemeMode::tmLight;

  // The expand button glyph stretched into R.
  void DrawButton(TArborCanvas& canvas, const TRect& r, bool expanded, bool hot);
  // The sort glyph, unscaled, centred in R.
  void DrawSortArrow(TArborCanvas& canvas, const TRect& r, bool descending);
  // The column drop mark (always light), unscaled, 2 pixels inside R's left
  // or right edge, centred vertically.
  void DrawDropMark(TArborCanvas& canvas, const TRect& r, bool left);
  // The six-point marker along R's top (Above) or bottom edge in Color.
  void DrawInsertionMarker(TArborCanvas& canvas, const TRect& r, TColor color, bool above);

 private:
  TSize buttonSize_;
  double scale_;
  TArborButtonStyle buttonStyle_;
  TIconCache icons_;
};

}  // namespace orvelle
