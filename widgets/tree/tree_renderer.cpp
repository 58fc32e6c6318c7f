/*
 * Picks a glyph from the icon cache by state, theme and size and paints it on the caller's canvas.
 * Buttons are stretched into their rectangle, while sort arrows and drop marks are drawn pixel for
 * pixel and placed by their logical size. A glyph the cache does not supply is skipped without
 * drawing. The insertion marker needs no icon and is filled as a polygon.
 */
#include "widgets/tree/tree_renderer.h"

#include <cmath>
#include <vector>

#include "widgets/tree/tree_canvas.h"

namespace orvelle {

TTreeRenderer::TTreeRenderer(TSize buttonSize, double scale, TArborButtonStyle buttonStyle)
    : buttonSize_(buttonSize), scale_(scale), buttonStyle_(buttonStyle) {}

void TTreeRenderer::DrawButton(TArborCanvas& canvas, const TRect& r, bool expanded, bool hot) {
  TIconType kind;
  if (buttonStyle_ == TArborButtonStyle::bsRectangle) {
    kind = expanded ? (hot ? TIconType::itWindowsMinusHot : TIconType::itWindowsMinusNormal)
                    : (hot ? TIconType::itWindowsPlusHot : TIconType::itWindowsPlusNormal);
  } else {
    kind = expanded
               ? (hot ? TIconType::itTriangleExpandedHot : TIconType::itTriangleExpandedNormal)
               : (hot ? TIconType::itTriangleCollapsedHot : TIconType::itTriangleCollapsedNormal);
  }
  // The icon is requested in device pixels from the width alone: a rectangle 16 wide at scale 1.5
  // asks for 24.
  const int size = static_cast<int>(std::lround(r.Width() * scale_));
  const QImage* glyph = icons_.GetIcon(kind, Theme, size);
  if (glyph != nullptr) canvas.StretchDraw(r, *glyph);
}

namespace {

// The logical extent of an image drawn one image pixel per device pixel.
int LogicalExtent(int pixels, double scale) {
  // A 24 pixel image at scale 1.5 covers 16 logical units. A scale of zero or less counts as 1,
  // which avoids a division by zero.
  return static_cast<int>(std::lround(pixels / (scale > 0 ? scale : 1.0)));
}

}  // namespace

void TTreeRenderer::DrawSortArrow(TArborCanvas& canvas, const TRect& r, bool descending) {
  const int size = TIconCache::SnapIconSize(11, scale_);
  const QImage* glyph = icons_.GetIcon(
      descending ? TIconType::itSortDescending : TIconType::itSortAscending, Theme, size);
  if (glyph == nullptr) return;
  // Centring uses the size of the glyph received, which may differ from the size requested.
  const int w = LogicalExtent(glyph->width(), scale_);
  const int h = LogicalExtent(glyph->height(), scale_);
  canvas.DrawUnscaled(r.Left + (r.Width() - w) / 2, r.Top + (r.Height() - h) / 2, *glyph);
}

void TTreeRenderer::DrawDropMark(TArborCanvas& canvas, const TRect& r, bool left) {
  const int size = TIconCache::SnapIconSize(24, scale_);
  const QImage* glyph = icons_.GetIcon(
      left ? TIconType::itDropMarkLeft : TIconType::itDropMarkRight, TThemeMode::tmLight, size);
  if (glyph == nullptr) return;
  const int w = LogicalExtent(glyph->width(), scale_);
  const int h = LogicalExtent(glyph->height(), scale_);
  const int x = left ? r.Left + 2 : r.Right - 2 - w;
  canvas.DrawUnscaled(x, r.Top + (r.Height() - h) / 2, *glyph);
}

void TTreeRenderer::DrawInsertionMarker(TArborCanvas& canvas, const TRect& r, TColor color,
                                        bool above) {
  // With Left 0, Right 100 and Top 20, the upper marker is a bar from x 2 to 98, 2 high, whose
  // slanted ends reach down to 26.
  std::vector<TPoint> points;
  if (above) {
    points = {{r.Left + 2, r.Top},      {r.Right - 2, r.Top},    {r.Right - 2, r.Top + 6},
              {r.Right - 6, r.Top + 2}, {r.Left + 6, r.Top + 2}, {r.Left + 2, r.Top + 6}};
  } else {
    points = {{r.Left + 2, r.Bottom - 1},  {r.Right - 2, r.Bottom - 1}, {r.Right - 2, r.Bottom - 8},
              {r.Right - 7, r.Bottom - 3}, {r.Left + 7, r.Bottom - 3},  {r.Left + 2, r.Bottom - 8}};
  }
  // Pen style and brush color are the two canvas settings changed here, so they are put back for
  // later drawing.
  const TPenStyle penStyle = canvas.Pen().Style;
  const TColor brushColor = canvas.Brush().Color;
  canvas.Pen().Style = TPenStyle::psClear;
  canvas.Brush().Color = color;
  canvas.Polygon(points);
  canvas.Pen().Style = penStyle;
  canvas.Brush().Color = brushColor;
}

}  // namespace orvelle
