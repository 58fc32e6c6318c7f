// Fills, gradients, borders and simple strokes of the Qt canvas.

#include <QLinearGradient>
#include <QPen>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "html/paint/qt/qt_canvas.h"
#include "html/paint/qt/qt_colors.h"

namespace orvelle {
namespace {

// Floats widen to double in the braces, so one check serves both types. Callers test here before
// clamping, because std::clamp would pass NaN on to Qt.
bool AllFinite(std::initializer_list<double> values) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// A zero-length dash draws nothing in Qt, even with round caps; this one is
// short enough to look like a dot.
constexpr qreal kDotLength = 0.001;

QPen SolidPen(const TVellumWebColor& color, double width, Qt::PenCapStyle cap,
              Qt::PenJoinStyle join, qreal miter_limit) {
  QPen pen(QBrush(ToQColor(color)), width, Qt::SolidLine, cap, join);
  pen.setMiterLimit(miter_limit);
  return pen;
}

// Dots {0, 2} and dashes {2, 2}, in pen widths.
void SetDashStyle(QPen& pen, uint8_t style) {
  if (style == kLineStyleDotted) {
    // Round caps extend the tiny dash by half a pen width at both ends, which makes a dot one
    // width across. Dash and gap add up to 2, so a 4-pixel pen puts dot centres 8 pixels apart.
    pen.setDashPattern({kDotLength, 2 - kDotLength});
  } else {
    pen.setDashPattern({2, 2});
  }
}

// Interpolates two colours in straight sRGB bytes.
QColor Mix(const TVellumWebColor& a, const TVellumWebColor& b, double f) {
  const auto ch = [f](uint8_t x, uint8_t y) {
    // Rounds to nearest, halves to even: from 10 to 20 at 0.25 gives 12.5, stored as 12. With f in
    // 0..1 the result stays in 0..255.
    return static_cast<int>(std::nearbyint(x + (static_cast<double>(y) - x) * f));
  };
  return QColor(ch(a.Red, b.Red), ch(a.Green, b.Green), ch(a.Blue, b.Blue), ch(a.Alpha, b.Alpha));
}

}  // namespace

QPainterPath TVellumQtCanvas::BuildRoundRectGeometry(const TVellumBorderRadii& radii, float x,
                                                     float y, float w, float h) {
  TVellumBorderRadii r = radii;
  for (float* v : {&r.TopLeftX, &r.TopLeftY, &r.TopRightX, &r.TopRightY, &r.BottomRightX,
                   &r.BottomRightY, &r.BottomLeftX, &r.BottomLeftY}) {
    if (!std::isfinite(*v) || *v < 0) *v = 0;
  }
  r.FitToBox(w, h);
  QPainterPath p;
  p.setFillRule(Qt::WindingFill);
  const double X = x, Y = y, W = w, H = h;
  // Qt's angles run counter-clockwise from three o'clock; each corner is a
  // quarter turn clockwise on screen, hence the sweep of -90.
  p.moveTo(X, Y + r.TopLeftY);
  // A corner is round when both its radii are above 0; otherwise the outline runs through the
  // box's corner point. arcTo takes the bounds of the whole ellipse, hence the doubled radii: 10
  // and 5 give a 20 by 10 rectangle.
  if (r.TopLeftX > 0 && r.TopLeftY > 0) {
    p.arcTo(QRectF(X, Y, 2.0 * r.TopLeftX, 2.0 * r.TopLeftY), 180, -90);
  } else {
    p.lineTo(X, Y);
  }
  p.lineTo(X + W - r.TopRightX, Y);
  if (r.TopRightX > 0 && r.TopRightY > 0) {
    p.arcTo(QRectF(X + W - 2.0 * r.TopRightX, Y, 2.0 * r.TopRightX, 2.0 * r.TopRightY), 90, -90);
  } else {
    p.lineTo(X + W, Y);
  }
  p.lineTo(X + W, Y + H - r.BottomRightY);
  if (r.BottomRightX > 0 && r.BottomRightY > 0) {
    p.arcTo(QRectF(X + W - 2.0 * r.BottomRightX, Y + H - 2.0 * r.BottomRightY, 2.0 * r.BottomRightX,
                   2.0 * r.BottomRightY),
            0, -90);
  } else {
    p.lineTo(X + W, Y + H);
  }
  p.lineTo(X + r.BottomLeftX, Y + H);
  if (r.BottomLeftX > 0 && r.BottomLeftY > 0) {
    p.arcTo(QRectF(X, Y + H - 2.0 * r.BottomLeftY, 2.0 * r.BottomLeftX, 2.0 * r.BottomLeftY), 270,
            -90);
  } else {
    p.lineTo(X, Y + H);
  }
  p.closeSubpath();
  return p;
}

QGradientStops TVellumQtCanvas::GradientStops(const TVellumGradientBase& gradient) {
  QGradientStops stops;
  const std::vector<TVellumColorPoint>& in = gradient.ColorPoints;
  // Two or more points yield at least the stops at 0 and 1, so callers can take an empty list as
  // nothing to draw and read back() otherwise.
  if (in.size() < 2) return stops;
  std::vector<TVellumColorPoint> s(in.begin(), in.end());
  for (TVellumColorPoint& p : s) {
    // NaN has no order, which would break the sort's comparison, and infinite offsets could turn
    // the mixes below into NaN.
    if (!std::isfinite(p.Offset)) p.Offset = 0;
  }
  std::stable_sort(s.begin(), s.end(), [](const TVellumColorPoint& a, const TVellumColorPoint& b) {
    return a.Offset < b.Offset;
  });
  // The colour just inside 0: between the last point at or before 0 and the
  // first point after it.
  const auto at_start = [&s]() {
    size_t after = 0;
    while (after < s.size() && s[after].Offset <= 0) ++after;
    if (after == 0) return ToQColor(s.front().Color);
    if (after == s.size()) return ToQColor(s.back().Color);
    const TVellumColorPoint& a = s[after - 1];
    const TVellumColorPoint& b = s[after];
    // Points at -0.5 and 0.5 give 0.5 / 1.0 = 0.5, an even mix. The divisor is above 0 because b
    // lies after 0 and a does not.
    return Mix(a.Color, b.Color, (0.0 - a.Offset) / (double{b.Offset} - a.Offset));
  };
  // The colour just inside 1: between the last point before 1 and the first
  // point at or after it.
  const auto at_end = [&s]() {
    size_t at = 0;
    while (at < s.size() && s[at].Offset < 1) ++at;
    if (at == s.size()) return ToQColor(s.back().Color);
    if (at == 0) return ToQColor(s.front().Color);
    const TVellumColorPoint& a = s[at - 1];
    const TVellumColorPoint& b = s[at];
    // Points at 0.75 and 1.25 give 0.25 / 0.5 = 0.5. a is below 1 and b is not, so the divisor
    // cannot be 0.
    return Mix(a.Color, b.Color, (1.0 - a.Offset) / (double{b.Offset} - a.Offset));
  };
  stops.reserve(static_cast<qsizetype>(s.size()) + 2);
  stops.append({0.0, at_start()});
  // Qt keeps one stop per position, so points at one offset (a hard stop)
  // are moved apart by a step far below its colour table's resolution.
  constexpr double kStep = 1e-6;
  double last = 0;
  for (const TVellumColorPoint& p : s) {
    if (!(p.Offset > 0 && p.Offset < 1)) continue;
    // Two points at 0.5 become 0.5 and 0.500001, in their sorted order. Starting last at 0 also
    // keeps the first inner stop off the one at 0.
    const double offset = std::max(double{p.Offset}, last + kStep);
    // A point pushed up to 1 would collide with the closing stop, and those after it would be
    // pushed at least as far.
    if (offset >= 1) break;
    stops.append({offset, ToQColor(p.Color)});
    last = offset;
  }
  stops.append({1.0, at_end()});
  return stops;
}

float TVellumQtCanvas::ConicWedgeRadius(const TVellumConicGradientLayer& g, float x, float y,
                                        float w, float h) {
  const double ry =
      std::max(std::fabs(double{y} - g.CenterY), std::fabs(double{y} + h - g.CenterY));
  const double rx =
      std::max(std::fabs(double{x} - g.CenterX), std::fabs(double{x} + w - g.CenterX));
  // The factor 1.5 exceeds the square root of 2, so the wedges reach the box's corners. A 100 x 60
  // box with the centre in its middle has rx 50 and ry 30: r is 75, while a corner is about 58
  // away.
  double r = 1.5 * std::max(rx, ry);
  if (!(r >= 1)) r = 1;
  return static_cast<float>(std::min(r, kMaxDeviceCoordinate));
}

void TVellumQtCanvas::FillRect(const TVellumWebColor& color, float x, float y, float w, float h) {
  if (!Ready(color) || !AllFinite({x, y, w, h})) return;
  current_->fillRect(ClampRect(SnapRect(x, y, w, h)), ToQColor(color));
}

void TVellumQtCanvas::FillRoundRect(const TVellumBorderRadii& radii, const TVellumWebColor& color,
                                    float x, float y, float w, float h) {
  if (!Ready(color)) return;
  FillWithBrush(QBrush(ToQColor(color)), radii, x, y, w, h);
}

void TVellumQtCanvas::FillWithBrush(const QBrush& brush, const TVellumBorderRadii& radii, float x,
                                    float y, float w, float h) {
  if (!current_ || !AllFinite({x, y, w, h})) return;
  if (radii.IsNonZero()) {
    // Rounded boxes keep their unsnapped edges; square ones are snapped as in FillRect. Clamping
    // comes before the outline is built, so the radii are fitted to the rectangle that is drawn.
    const QRectF box = ClampRect(QRectF(x, y, w, h));
    current_->fillPath(BuildRoundRectGeometry(radii, box.x(), box.y(), box.width(), box.height()),
                       brush);
  } else {
    current_->fillRect(ClampRect(SnapRect(x, y, w, h)), brush);
  }
}

void TVellumQtCanvas::FillLinearGradient(const TVellumBorderRadii& radii,
                                         const TVellumLinearGradientLayer& g, float x, float y,
                                         float w, float h) {
  if (!current_) return;
  const QGradientStops stops = GradientStops(g);
  if (stops.isEmpty() || !AllFinite({g.StartX, g.StartY, g.EndX, g.EndY})) return;
  // A line of no length has no direction to blend along, so the box takes the colour at offset 1.
  if (g.StartX == g.EndX && g.StartY == g.EndY) {
    FillWithBrush(QBrush(stops.back().second), radii, x, y, w, h);
    return;
  }
  QLinearGradient q(Clamp(g.StartX), Clamp(g.StartY), Clamp(g.EndX), Clamp(g.EndY));
  q.setStops(stops);
  q.setSpread(QGradient::PadSpread);
  FillWithBrush(QBrush(q), radii, x, y, w, h);
}

void TVellumQtCanvas::FillRadialGradient(const TVellumBorderRadii& radii,
                                         const TVellumRadialGradientLayer& g, float x, float y,
                                         float w, float h) {
  if (!current_) return;
  const QGradientStops stops = GradientStops(g);
  if (stops.isEmpty() || !AllFinite({g.CenterX, g.CenterY, g.RadiusX, g.RadiusY})) return;
  // A zero radius leaves no room for a blend, and RadiusX is a divisor below, so the box takes the
  // colour at offset 1.
  if (!(g.RadiusX > 0) || !(g.RadiusY > 0)) {
    FillWithBrush(QBrush(stops.back().second), radii, x, y, w, h);
    return;
  }
  const double cx = Clamp(g.CenterX), cy = Clamp(g.CenterY);
  QRadialGradient q(QPointF(cx, cy), Clamp(g.RadiusX));
  q.setStops(stops);
  q.setSpread(QGradient::PadSpread);
  // With radii 100 and 50 the vertical factor below is 0.5: a colour 100 under the centre of the
  // circle ends up 50 under it. The transform is on the brush alone, so the box keeps its shape.
  QBrush brush(q);
  // An ellipse: the circle of radius RadiusX squeezed vertically about the centre.
  brush.setTransform(QTransform::fromTranslate(-cx, -cy) *
                     QTransform::fromScale(1, double{g.RadiusY} / g.RadiusX) *
                     QTransform::fromTranslate(cx, cy));
  FillWithBrush(brush, radii, x, y, w, h);
}

void TVellumQtCanvas::FillConicGradient(const TVellumBorderRadii&,
                                        const TVellumConicGradientLayer& g, float x, float y,
                                        float w, float h) {
  if (!current_) return;
  const std::vector<TVellumColorPoint>& pts = g.ColorPoints;
  if (pts.size() < 2 || !AllFinite({x, y, w, h, g.CenterX, g.CenterY, g.StartAngle})) return;
  const double cx = Clamp(g.CenterX), cy = Clamp(g.CenterY);
  const double r = ConicWedgeRadius(g, x, y, w, h);
  // Brackets the clip, render hint, pen and brush set below, so later drawing sees none of these
  // changes.
  current_->save();
  current_->setClipRect(ClampRect(SnapRect(x, y, w, h)), Qt::IntersectClip);
  // Wedges that share an edge leave no seam only without antialiasing.
  current_->setRenderHint(QPainter::Antialiasing, false);
  current_->setPen(Qt::NoPen);
  const double step = 2 * std::numbers::pi / 360;
  for (int i = 0; i < 360; ++i) {
    const double t = i / 360.0;
    TVellumWebColor c = pts[0].Color;
    for (size_t j = 0; j + 1 < pts.size(); ++j) {
      const double o0 = pts[j].Offset, o1 = pts[j + 1].Offset;
      if (o0 <= t && t <= o1) {
        // A pair this close counts as a hard stop; dividing by its gap could divide by 0.
        if (o1 - o0 <= 0.0001) {
          c = pts[j].Color;
        } else {
          // With points at 0 and 0.5, wedge 45 has t = 0.125 and f = 0.25, so a channel going from
          // 0 to 200 becomes 50.
          const double f = (t - o0) / (o1 - o0);
          const auto ch = [f](uint8_t a, uint8_t b) {
            return static_cast<uint8_t>(std::nearbyint(a + (static_cast<double>(b) - a) * f));
          };
          const TVellumWebColor& a = pts[j].Color;
          const TVellumWebColor& b = pts[j + 1].Color;
          c = TVellumWebColor::Create(ch(a.Red, b.Red), ch(a.Green, b.Green), ch(a.Blue, b.Blue),
                                      ch(a.Alpha, b.Alpha));
        }
        break;
      }
    }
    // The -90 puts angle 0 at the top, as y grows downward: with StartAngle 0, wedge 0 starts
    // straight up and wedge 90 starts to the right, so angles run clockwise.
    const double a = (i + double{g.StartAngle} - 90) * std::numbers::pi / 180;
    const double b = a + step;
    const QPointF wedge[3] = {QPointF(cx, cy), QPointF(cx + r * std::cos(a), cy + r * std::sin(a)),
                              QPointF(cx + r * std::cos(b), cy + r * std::sin(b))};
    current_->setBrush(ToQColor(c));
    current_->drawConvexPolygon(wedge, 3);
  }
  current_->restore();
}

void TVellumQtCanvas::DrawBorders(const TVellumBorders& borders, const TVellumPosition& box, bool) {
  if (!current_ || !borders.HasWidth()) return;
  if (!AllFinite({box.X, box.Y, box.Width, box.Height})) return;
  TVellumBorders b = borders;
  const auto shaded = [](TVellumCssBorderStyle s) {
    return s == TVellumCssBorderStyle::Inset || s == TVellumCssBorderStyle::Outset;
  };
  if (shaded(b.Left.Style) || shaded(b.Top.Style) || shaded(b.Right.Style) ||
      shaded(b.Bottom.Style)) {
    b.ShadeInsetOutset();
  }
  const float x = box.X, y = box.Y, w = box.Width, h = box.Height;
  if (b.Radii.IsNonZero() && b.Top.Width > 0 && b.Top.Style != TVellumCssBorderStyle::None) {
    // The top side decides for the whole rounded outline. It is stroked half
    // a width inside the box, so it covers the band the straight sides cover.
    if (b.Top.Color.Alpha == 0 || !std::isfinite(b.Top.Width)) return;
    // A width of 4 with radius 10 gives a path 2 inside the box with radius 8. The stroke reaches
    // 2 to either side, so its outer edge has radius 10 and lies on the box.
    const float half = b.Top.Width / 2;
    TVellumBorderRadii inner = b.Radii;
    for (float* v :
         {&inner.TopLeftX, &inner.TopLeftY, &inner.TopRightX, &inner.TopRightY, &inner.BottomRightX,
          &inner.BottomRightY, &inner.BottomLeftX, &inner.BottomLeftY}) {
      *v = std::max(*v - half, 0.0f);
    }
    const QRectF r = ClampRect(QRectF(x + half, y + half, std::max(w - b.Top.Width, 0.0f),
                                      std::max(h - b.Top.Width, 0.0f)));
    const QPainterPath outline = BuildRoundRectGeometry(inner, r.x(), r.y(), r.width(), r.height());
    current_->strokePath(outline,
                         SolidPen(b.Top.Color, b.Top.Width, Qt::FlatCap, Qt::SvgMiterJoin, 10));
    return;
  }
  // A side is a line along the middle of its band: a top border 4 wide at y = 10 is stroked at y =
  // 12 and covers 10 to 14. Sides overlap at the corners, where the later one paints over the
  // earlier, the left side last.
  DrawBorderSide(b.Top, x, y + b.Top.Width / 2, x + w, y + b.Top.Width / 2);
  DrawBorderSide(b.Right, x + w - b.Right.Width / 2, y, x + w - b.Right.Width / 2, y + h);
  DrawBorderSide(b.Bottom, x, y + h - b.Bottom.Width / 2, x + w, y + h - b.Bottom.Width / 2);
  DrawBorderSide(b.Left, x + b.Left.Width / 2, y, x + b.Left.Width / 2, y + h);
}

void TVellumQtCanvas::DrawBorderSide(const TVellumBorder& side, float x1, float y1, float x2,
                                     float y2) {
  if (!(side.Width > 0) || side.Style == TVellumCssBorderStyle::None ||
      side.Style == TVellumCssBorderStyle::Hidden) {
    return;
  }
  if (side.Color.Alpha == 0 || !AllFinite({side.Width, x1, y1, x2, y2})) return;
  if (side.Style == TVellumCssBorderStyle::Double) {
    // Two lines of a third of the width, placed so that their outer edges meet the band's edges. A
    // width of 6 gives t = 2 and d = 3 - 1 = 2, which leaves 2 free between the lines. They are at
    // least 1 thick, so at width 2 they touch and no gap shows.
    const double t = std::max(side.Width / 3.0, 1.0);
    const double dx = double{x2} - x1, dy = double{y2} - y1;
    const double len = std::hypot(dx, dy);
    if (len < 0.001) return;
    // The unit normal of the side. For a top border, drawn left to right, it is (0, 1), so the two
    // lines shift up and down.
    const double nx = -dy / len, ny = dx / len;
    const double d = side.Width / 2.0 - t / 2;
    const QPen pen = SolidPen(side.Color, t, Qt::FlatCap, Qt::SvgMiterJoin, 10);
    StrokeLine(pen, x1 - d * nx, y1 - d * ny, x2 - d * nx, y2 - d * ny);
    StrokeLine(pen, x1 + d * nx, y1 + d * ny, x2 + d * nx, y2 + d * ny);
    return;
  }
  if (side.Style == TVellumCssBorderStyle::Dotted || side.Style == TVellumCssBorderStyle::Dashed) {
    const bool dotted = side.Style == TVellumCssBorderStyle::Dotted;
    QPen pen =
        SolidPen(side.Color, side.Width, dotted ? Qt::RoundCap : Qt::FlatCap, Qt::SvgMiterJoin, 10);
    SetDashStyle(pen, LineStyle(side.Style));
    StrokeLine(pen, x1, y1, x2, y2);
    return;
  }
  StrokeLine(SolidPen(side.Color, side.Width, Qt::FlatCap, Qt::SvgMiterJoin, 10), x1, y1, x2, y2);
}

// Callers check current_ and that the values are finite. The pen and brush stay set afterwards;
// the other shapes here that draw with them set both themselves.
void TVellumQtCanvas::StrokeLine(const QPen& pen, double x1, double y1, double x2, double y2) {
  current_->setPen(pen);
  current_->setBrush(Qt::NoBrush);
  current_->drawLine(QPointF(Clamp(x1), Clamp(y1)), QPointF(Clamp(x2), Clamp(y2)));
}

void TVellumQtCanvas::FillEllipse(const TVellumWebColor& color, float x, float y, float w,
                                  float h) {
  if (!Ready(color) || !AllFinite({x, y, w, h}) || !(w > 0) || !(h > 0)) return;
  current_->setPen(Qt::NoPen);
  current_->setBrush(ToQColor(color));
  current_->drawEllipse(ClampRect(QRectF(x, y, w, h)));
}

void TVellumQtCanvas::DrawEllipse(const TVellumWebColor& color, float x, float y, float w, float h,
                                  float stroke_width) {
  if (!Ready(color) || !AllFinite({x, y, w, h, stroke_width}) || !(stroke_width > 0)) return;
  // A zero width or height passes, since a flat outline can still have a length to stroke;
  // FillEllipse rejects it.
  if (w < 0 || h < 0) return;
  current_->setPen(SolidPen(color, Clamp(stroke_width), Qt::FlatCap, Qt::SvgMiterJoin, 10));
  current_->setBrush(Qt::NoBrush);
  current_->drawEllipse(ClampRect(QRectF(x, y, w, h)));
}

void TVellumQtCanvas::DrawRect(const TVellumWebColor& color, float x, float y, float w, float h,
                               float stroke_width) {
  if (!Ready(color) || !AllFinite({x, y, w, h, stroke_width}) || !(stroke_width > 0)) return;
  current_->setPen(SolidPen(color, Clamp(stroke_width), Qt::FlatCap, Qt::SvgMiterJoin, 10));
  current_->setBrush(Qt::NoBrush);
  current_->drawRect(ClampRect(SnapRect(x, y, w, h)));
}

void TVellumQtCanvas::DrawLine(const TVellumWebColor& color, uint8_t style, float x1, float y1,
                               float x2, float y2, float width) {
  if (!Ready(color) || !AllFinite({x1, y1, x2, y2, width}) || !(width > 0)) return;
  if (style == kLineStyleDotted || style == kLineStyleDashed) {
    QPen pen = SolidPen(color, Clamp(width), Qt::RoundCap, Qt::RoundJoin, 1);
    SetDashStyle(pen, style);
    StrokeLine(pen, x1, y1, x2, y2);
  } else {
    StrokeLine(SolidPen(color, Clamp(width), Qt::FlatCap, Qt::SvgMiterJoin, 10), x1, y1, x2, y2);
  }
}

void TVellumQtCanvas::DrawPolyline(std::span<const float> points, const TVellumWebColor& color,
                                   float width) {
  // Coordinates come in x, y pairs and an odd last value is ignored, so 5 floats make 2 points.
  const size_t n = points.size() / 2;
  if (!Ready(color) || n < 2 || !std::isfinite(width) || !(width > 0)) return;
  QPainterPath path;
  for (size_t i = 0; i < n; ++i) {
    const float px = points[2 * i], py = points[2 * i + 1];
    if (!AllFinite({px, py})) return;
    const QPointF p(Clamp(px), Clamp(py));
    if (i == 0) {
      path.moveTo(p);
    } else {
      path.lineTo(p);
    }
  }
  // Stroking the segments as one path gives them round joins and paints a translucent colour once
  // where they meet.
  current_->strokePath(path, SolidPen(color, Clamp(width), Qt::RoundCap, Qt::RoundJoin, 10));
}

}  // namespace orvelle
