/*
 * Turns a request for a 3D edge into coloured lines and paints them. DarkEdgeLines checks the
 * rectangle and has Pair append one ring of lines for the outer and one for the inner edge;
 * DarkDrawEdge plays that list back on a painter in the order it was built.
 */
#include "ui/theme/dark_edge.h"

#include <QPainter>

#include "ui/theme/color_math.h"
#include "ui/theme/dark_palette.h"

namespace orvelle {
namespace {

// Right and bottom here are the last pixels inside.
void Pair(const TEdgeRect& r, bool raised, unsigned flags, std::vector<TEdgeLine>& lines) {
  const TRGBColor light = raised ? dark::kButtonHighlight : dark::kButtonShadow;
  const TRGBColor shade = raised ? dark::kButtonShadow : dark::kButtonHighlight;
  // The order matters at the corners: right and bottom come last, so their colour covers the
  // pixels they share with left and top.
  if (flags & edge::kLeft) lines.push_back({r.Left, r.Top, r.Left, r.Bottom, light});
  if (flags & edge::kTop) lines.push_back({r.Left, r.Top, r.Right, r.Top, light});
  if (flags & edge::kRight) lines.push_back({r.Right, r.Top, r.Right, r.Bottom, shade});
  if (flags & edge::kBottom) lines.push_back({r.Left, r.Bottom, r.Right, r.Bottom, shade});
}

void Shrink(TEdgeRect& r) {
  ++r.Left;
  ++r.Top;
  --r.Right;
  --r.Bottom;
}

}  // namespace

bool DarkEdgeLines(TEdgeRect& r, unsigned edgeKind, unsigned flags, std::vector<TEdgeLine>& lines) {
  if (r.Right <= r.Left || r.Bottom <= r.Top) return false;
  TEdgeRect inside{r.Left, r.Top, r.Right - 1, r.Bottom - 1};
  if (edgeKind & (edge::kRaisedOuter | edge::kSunkenOuter)) {
    Pair(inside, (edgeKind & edge::kRaisedOuter) != 0, flags, lines);
  }
  // Moves in even when no outer pair was asked, so the adjusted rectangle does not depend on the
  // kinds: (0, 0, 10, 10) becomes (2, 2, 8, 8).
  Shrink(inside);
  if (edgeKind & (edge::kRaisedInner | edge::kSunkenInner)) {
    Pair(inside, (edgeKind & edge::kRaisedInner) != 0, flags, lines);
  }
  Shrink(inside);
  if (flags & edge::kAdjust) r = {inside.Left, inside.Top, inside.Right + 1, inside.Bottom + 1};
  return true;
}

bool DarkDrawEdge(QPainter& painter, TEdgeRect& r, unsigned edgeKind, unsigned flags) {
  std::vector<TEdgeLine> lines;
  if (!DarkEdgeLines(r, edgeKind, flags, lines)) return false;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const TEdgeLine& line : lines) {
    painter.setPen(QPen(ToQColor(line.Color), 0));
    painter.drawLine(line.X1, line.Y1, line.X2, line.Y2);
  }
  painter.restore();
  return true;
}

}  // namespace orvelle
