// Paths, path clips, path gradients and the transform of the Qt canvas.

#include <QLinearGradient>
#include <QPainterPathStroker>
#include <QPen>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "html/paint/qt/qt_canvas.h"
#include "html/paint/qt/qt_colors.h"

namespace orvelle {
namespace {

// Collects path segments in path_, then fills, strokes or clips with them on the current painter.
// Each consuming call goes through TakePath, which hands the path over and resets the building
// state, so a path serves one operation even when nothing gets painted. Coordinates are clamped on
// entry, and a single non-finite one makes the whole path come out empty. Curves are flattened for
// the current transform before painting, and strokes are first turned into outlines and then
// filled. Gradient layers become brushes that take the same two routes.
QTransform GradientMatrix(const TVellumGradientBase& g) {
  const TVellumGradientTransform& m = g.Transform;
  return QTransform(m.A, m.B, m.C, m.D, m.E, m.F);
}

bool FiniteMatrix(const TVellumGradientBase& g) {
  const TVellumGradientTransform& m = g.Transform;
  for (float v : {m.A, m.B, m.C, m.D, m.E, m.F}) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// The brush of a linear layer; false when it cannot be made.
bool LinearBrush(const TVellumLinearGradientLayer& g, QBrush& brush) {
  const QGradientStops stops = TVellumQtCanvas::GradientStops(g);
  if (stops.isEmpty()) return false;
  for (float v : {g.StartX, g.StartY, g.EndX, g.EndY}) {
    if (!std::isfinite(v)) return false;
  }
  if (g.StartX == g.EndX && g.StartY == g.EndY) {
    // Equal end points give no direction to run along, so the area takes the last stop's colour.
    brush = QBrush(stops.back().second);
    return true;
  }
  QLinearGradient q(g.StartX, g.StartY, g.EndX, g.EndY);
  q.setStops(stops);
  brush = QBrush(q);
  return true;
}

bool RadialBrush(const TVellumRadialGradientLayer& g, QBrush& brush) {
  const QGradientStops stops = TVellumQtCanvas::GradientStops(g);
  if (stops.isEmpty()) return false;
  for (float v : {g.CenterX, g.CenterY, g.RadiusX, g.RadiusY}) {
    if (!std::isfinite(v)) return false;
  }
  // A radius that is zero, negative or NaN leaves the last stop's colour, and the division by
  // RadiusX below is never reached with zero.
  if (!(g.RadiusX > 0) || !(g.RadiusY > 0)) {
    brush = QBrush(stops.back().second);
    return true;
  }
  QRadialGradient q(QPointF(g.CenterX, g.CenterY), g.RadiusX);
  q.setStops(stops);
  brush = QBrush(q);
  // Squeezes a circle of RadiusX about its centre into the ellipse. With centre (50, 50) and radii
  // 40 and 20, the circle's point (50, 90) moves to (0, 40), is scaled by 0.5 to (0, 20) and
  // returns as (50, 70).
  brush.setTransform(QTransform::fromTranslate(-g.CenterX, -g.CenterY) *
                     QTransform::fromScale(1, double{g.RadiusY} / g.RadiusX) *
                     QTransform::fromTranslate(g.CenterX, g.CenterY));
  return true;
}

// A dash length Qt accepts: zero-length dashes become dots.
qreal DashLength(double length) {
  return length > 0.001 ? length : 0.001;
}

// Adds the cubic curve from P0 as lines that stay within kCurveTolerance of
// it on the device (T maps to device pixels): n uniform steps are close
// enough when n^2 >= 3/4 * (largest second difference) / tolerance.
void AddFlatCurve(QPainterPath& out, const QPointF& p0, const QPointF& p1, const QPointF& p2,
                  const QPointF& p3, const QTransform& t) {
  const QPointF d0 = t.map(p0), d1 = t.map(p1), d2 = t.map(p2), d3 = t.map(p3);
  const auto length = [](const QPointF& v) { return std::hypot(v.x(), v.y()); };
  // For device points (0,0), (0,100), (100,100), (100,0) both differences have length 141.4. If
  // the tolerance were 0.1, that would give the square root of 1061, rounded up to 33 steps.
  const double dd = std::max(length(d0 - 2 * d1 + d2), length(d1 - 2 * d2 + d3));
  const double steps = std::ceil(std::sqrt(0.75 * dd / kCurveTolerance));
  // The cap comes before the conversion to int, so a huge value cannot overflow it. Zero or NaN
  // steps fall to 1, which leaves a single line to the end point.
  const int n = steps > 1 ? static_cast<int>(std::min(steps, double{kMaxCurveSteps})) : 1;
  for (int i = 1; i < n; ++i) {
    // The points are computed in path units, not device units, because the painter applies the
    // transform itself.
    const double u = static_cast<double>(i) / n, v = 1 - u;
    const double a = v * v * v, b = 3 * v * v * u, c = 3 * v * u * u, d = u * u * u;
    out.lineTo(a * p0.x() + b * p1.x() + c * p2.x() + d * p3.x(),
               a * p0.y() + b * p1.y() + c * p2.y() + d * p3.y());
  }
  // The end point is used as given rather than computed, so the next segment joins without a
  // rounding gap.
  out.lineTo(p3);
}

}  // namespace

// The result stays in path units but is only fine enough for the transform in force now, so it
// should be painted before that changes. Paths without curves come back as they are.
QPainterPath TVellumQtCanvas::Flatten(const QPainterPath& path) const {
  bool curved = false;
  for (int i = 0; i < path.elementCount() && !curved; ++i) curved = path.elementAt(i).isCurveTo();
  if (!curved || !current_) return path;
  const QTransform& t = current_->worldTransform();
  QPainterPath out;
  // A new QPainterPath starts with the odd-even rule, so a winding path would change its filled
  // area without this.
  out.setFillRule(path.fillRule());
  out.reserve(path.elementCount() * 4);
  QPointF last;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element& e = path.elementAt(i);
    if (e.isMoveTo()) {
      out.moveTo(e);
      last = e;
    } else if (e.isLineTo()) {
      out.lineTo(e);
      last = e;
    } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
      // Qt stores a cubic as three elements: the first control point, the second one and the end
      // point. The extra step of 2 below keeps the last two from being read as segments of their
      // own.
      const QPointF c1 = e, c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
      AddFlatCurve(out, last, c1, c2, end, t);
      last = end;
      i += 2;
    }
  }
  return out;
}

// Needs a current painter; the callers test for one first.
void TVellumQtCanvas::FillFine(const QPainterPath& path, const QBrush& brush) {
  current_->fillPath(Flatten(path), brush);
}

void TVellumQtCanvas::StrokeFine(const QPainterPath& path, const QPen& pen) {
  // The outline Qt makes keeps the curves of the path (offset curves, so a
  // smooth closed curve has no inner joins whose overlaps the rasteriser
  // would count twice); it is flattened finely and filled.
  QPainterPathStroker stroker(pen);
  // Its curve threshold is in path units: scaled to the device tolerance.
  const QTransform& t = current_->worldTransform();
  // The root of the determinant is the average scale: 2 across and 8 down gives 4, so the
  // threshold is a quarter of the tolerance. A transform that collapses to a line gives 0 and
  // keeps the stroker's default.
  const double scale = std::sqrt(std::fabs(t.determinant()));
  if (scale > 0 && std::isfinite(scale)) stroker.setCurveThreshold(kCurveTolerance / scale);
  QPainterPath outline = stroker.createStroke(path);
  // Where parts of the outline overlap, the odd-even rule would punch holes in the stroke.
  outline.setFillRule(Qt::WindingFill);
  current_->fillPath(Flatten(outline), pen.brush());
}

// Builds the pen without its colour or gradient, which the callers set afterwards. Cap or join
// values outside the tables fall back to flat and miter, and an unusable dash list gives a solid
// line.
QPen TVellumQtCanvas::MakeStrokeStyle(float width) const {
  // In the order of TVellumLineCap and TVellumLineJoin.
  static constexpr Qt::PenCapStyle kCaps[] = {Qt::FlatCap, Qt::RoundCap, Qt::SquareCap};
  static constexpr Qt::PenJoinStyle kJoins[] = {Qt::SvgMiterJoin, Qt::RoundJoin, Qt::BevelJoin};
  const auto cap = static_cast<size_t>(LineCap());
  const auto join = static_cast<size_t>(LineJoin());
  QPen pen;
  pen.setWidthF(width > 0 ? width : 0);
  pen.setCapStyle(cap < std::size(kCaps) ? kCaps[cap] : Qt::FlatCap);
  pen.setJoinStyle(join < std::size(kJoins) ? kJoins[join] : Qt::SvgMiterJoin);
  pen.setMiterLimit(4);
  const std::vector<float>& dash = Dash();
  if (dash.empty() || !(width > 0)) return pen;
  // Qt, like the stroke widths it takes, measures dashes in pen widths and
  // wants an even count of positive lengths.
  double total = 0;
  for (float d : dash) {
    if (!std::isfinite(d) || d < 0) return pen;  // solid
    total += d;
  }
  // A list of zeros has to stop here, since DashLength would otherwise turn it into a row of tiny
  // dashes.
  if (!(total > 0) || !std::isfinite(DashOffset())) return pen;
  QList<qreal> pattern;
  // An odd list is run through twice so that dashes and gaps alternate: {5, 3, 2} at width 2
  // becomes 2.5, 1.5, 1, 2.5, 1.5, 1.
  const size_t n = dash.size() % 2 ? dash.size() * 2 : dash.size();
  pattern.reserve(static_cast<qsizetype>(n));
  for (size_t i = 0; i < n; ++i) pattern.append(DashLength(double{dash[i % dash.size()]} / width));
  pen.setDashPattern(pattern);
  // Counted in pen widths like the pattern, so an offset of 4 at width 2 becomes 2.
  pen.setDashOffset(double{DashOffset()} / width);
  return pen;
}

void TVellumQtCanvas::BeginPath() {
  path_ = QPainterPath();
  has_path_ = true;
  figure_open_ = false;
  path_bad_ = false;
}

// Starts a path by itself when BeginPath was not called; LineTo and CurveTo do not, and are
// ignored until a figure is open.
void TVellumQtCanvas::MoveTo(float x, float y) {
  if (!has_path_) BeginPath();
  if (!std::isfinite(x) || !std::isfinite(y)) {
    // The mark stays until the path is taken or begun anew, so later good points do not rescue it.
    path_bad_ = true;
    return;
  }
  path_.moveTo(Clamp(x), Clamp(y));
  figure_open_ = true;
}

void TVellumQtCanvas::LineTo(float x, float y) {
  if (!has_path_ || !figure_open_) return;
  if (!std::isfinite(x) || !std::isfinite(y)) {
    path_bad_ = true;
    return;
  }
  path_.lineTo(Clamp(x), Clamp(y));
}

void TVellumQtCanvas::CurveTo(float x1, float y1, float x2, float y2, float x3, float y3) {
  if (!has_path_ || !figure_open_) return;
  // All six values are checked before any is used, so a curve is added whole or not at all.
  for (float v : {x1, y1, x2, y2, x3, y3}) {
    if (!std::isfinite(v)) {
      path_bad_ = true;
      return;
    }
  }
  path_.cubicTo(Clamp(x1), Clamp(y1), Clamp(x2), Clamp(y2), Clamp(x3), Clamp(y3));
}

void TVellumQtCanvas::ClosePath() {
  if (!has_path_ || !figure_open_) return;
  path_.closeSubpath();
  // Further lines and curves are ignored until the next MoveTo opens a figure.
  figure_open_ = false;
}

// Returns an empty path when none was begun or when it was marked bad; callers treat both as
// nothing to paint.
QPainterPath TVellumQtCanvas::TakePath(uint8_t fill_rule) {
  QPainterPath p;
  if (has_path_ && !path_bad_) p = std::move(path_);
  p.setFillRule(fill_rule == kFillRuleEvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
  // A moved-from path has no promised content, so it is replaced before the next use.
  path_ = QPainterPath();
  has_path_ = false;
  figure_open_ = false;
  path_bad_ = false;
  return p;
}

void TVellumQtCanvas::FillPath(const TVellumWebColor& color, uint8_t fill_rule) {
  // Taken before the colour is checked, so that an invisible fill still uses up the path and it
  // cannot leak into the next one.
  const QPainterPath p = TakePath(fill_rule);
  if (!Ready(color) || p.isEmpty()) return;
  FillFine(p, QBrush(ToQColor(color)));
}

void TVellumQtCanvas::StrokePath(const TVellumWebColor& color, float width) {
  // The fill rule passed here has no effect on the result, because StrokeFine gives the outline
  // its own.
  const QPainterPath p = TakePath(0);
  if (!Ready(color) || p.isEmpty() || !std::isfinite(width) || !(width > 0)) return;
  QPen pen = MakeStrokeStyle(static_cast<float>(Clamp(width)));
  pen.setBrush(ToQColor(color));
  StrokeFine(p, pen);
}

void TVellumQtCanvas::FillStrokePath(const TVellumWebColor& fill_color,
                                     const TVellumWebColor& stroke_color, uint8_t fill_rule,
                                     float width) {
  const QPainterPath p = TakePath(fill_rule);
  if (!current_ || p.isEmpty()) return;
  // The fill goes first so that the inner half of the stroke lies over it. Each colour is tested
  // separately, so a transparent fill does not suppress the stroke.
  if (fill_color.Alpha != 0) FillFine(p, QBrush(ToQColor(fill_color)));
  if (stroke_color.Alpha != 0 && std::isfinite(width) && width > 0) {
    QPen pen = MakeStrokeStyle(static_cast<float>(Clamp(width)));
    pen.setBrush(ToQColor(stroke_color));
    StrokeFine(p, pen);
  }
}

void TVellumQtCanvas::ClearPath() {
  TakePath(0);
}

void TVellumQtCanvas::ClipToPath(uint8_t fill_rule) {
  // Read before TakePath clears it, to tell a missing path from an empty one: without a path
  // neither clip nor stack changes, while a begun but empty or bad path hides everything drawn
  // after it.
  const bool had_path = has_path_;
  const QPainterPath p = TakePath(fill_rule);
  if (!current_ || !had_path) return;
  // The entry pushed below stands for this saved state, so the two must be added together.
  current_->save();
  if (p.isEmpty()) {
    current_->setClipRegion(QRegion(), Qt::IntersectClip);  // an empty path clips everything
  } else {
    current_->setClipPath(Flatten(p), Qt::IntersectClip);
  }
  Entry e;
  e.Kind = EntryKind::kClip;
  stack_.push_back(std::move(e));
}

void TVellumQtCanvas::FillPathLinearGradient(const TVellumLinearGradientLayer& gradient,
                                             uint8_t fill_rule) {
  const QPainterPath p = TakePath(fill_rule);
  QBrush brush;
  if (!current_ || p.isEmpty() || !LinearBrush(gradient, brush)) return;
  if (gradient.HasTransform) {
    if (!FiniteMatrix(gradient)) return;
    // The brush's own transform applies first and the gradient's matrix second.
    brush.setTransform(brush.transform() * GradientMatrix(gradient));
  }
  FillFine(p, brush);
}

void TVellumQtCanvas::FillPathRadialGradient(const TVellumRadialGradientLayer& gradient,
                                             uint8_t fill_rule) {
  const QPainterPath p = TakePath(fill_rule);
  QBrush brush;
  if (!current_ || p.isEmpty() || !RadialBrush(gradient, brush)) return;
  if (gradient.HasTransform) {
    if (!FiniteMatrix(gradient)) return;
    // The order matters here: the brush already holds the stretch from circle to ellipse, which
    // must happen before the gradient's own matrix.
    brush.setTransform(brush.transform() * GradientMatrix(gradient));
  }
  FillFine(p, brush);
}

void TVellumQtCanvas::StrokePathLinearGradient(const TVellumLinearGradientLayer& gradient,
                                               float width) {
  const QPainterPath p = TakePath(0);
  QBrush brush;
  if (!current_ || p.isEmpty() || !std::isfinite(width) || !(width > 0)) return;
  if (!LinearBrush(gradient, brush)) return;
  QPen pen = MakeStrokeStyle(static_cast<float>(Clamp(width)));
  // StrokeFine fills the outline with this brush, so the gradient runs across the path's
  // coordinate space and not along the line.
  pen.setBrush(brush);
  StrokeFine(p, pen);
}

void TVellumQtCanvas::StrokePathRadialGradient(const TVellumRadialGradientLayer& gradient,
                                               float width) {
  const QPainterPath p = TakePath(0);
  QBrush brush;
  if (!current_ || p.isEmpty() || !std::isfinite(width) || !(width > 0)) return;
  // With an unusable radius this still succeeds, and the stroke is drawn in the last stop's
  // colour.
  if (!RadialBrush(gradient, brush)) return;
  QPen pen = MakeStrokeStyle(static_cast<float>(Clamp(width)));
  pen.setBrush(brush);
  StrokeFine(p, pen);
}

}  // namespace orvelle
