// Paths, path clips, path gradients and the transform of the Qt canvas.

#include <QLinearGradient>
#include <QPen>
#include <QRadialGradient>
#include <cmath>

#include "html/paint/qt/qt_canvas.h"

namespace orvelle {
namespace {

QColor ToQColor(const TVellumWebColor& c) {
  return QColor(c.Red, c.Green, c.Blue, c.Alpha);
}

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
  if (!(g.RadiusX > 0) || !(g.RadiusY > 0)) {
    brush = QBrush(stops.back().second);
    return true;
  }
  QRadialGradient q(QPointF(g.CenterX, g.CenterY), g.RadiusX);
  q.setStops(stops);
  brush = QBrush(q);
  brush.setTransform(QTransform::fromTranslate(-g.CenterX, -g.CenterY) *
                     QTransform::fromScale(1, double{g.RadiusY} / g.RadiusX) *
                     QTransform::fromTranslate(g.CenterX, g.CenterY));
  return true;
}

// A dash length Qt accepts: zero-length dashes become dots.
qreal DashLength(double length) {
  return length > 0.001 ? length : 0.001;
}

}  // namespace

QPen TVellumQtCanvas::MakeStrokeStyle(float width) const {
  static constexpr Qt::PenCapStyle kCaps[] = {Qt::FlatCap, Qt::RoundCap, Qt::SquareCap};
  static constexpr Qt::PenJoinStyle kJoins[] = {Qt::SvgMiterJoin, Qt::RoundJoin, Qt::BevelJoin};
  QPen pen;
  pen.setWidthF(width > 0 ? width : 0);
  pen.setCapStyle(LineCap() < 3 ? kCaps[LineCap()] : Qt::FlatCap);
  pen.setJoinStyle(LineJoin() < 3 ? kJoins[LineJoin()] : Qt::SvgMiterJoin);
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
  if (!(total > 0) || !std::isfinite(DashOffset())) return pen;
  QList<qreal> pattern;
  const size_t n = dash.size() % 2 ? dash.size() * 2 : dash.size();
  pattern.reserve(static_cast<qsizetype>(n));
  for (size_t i = 0; i < n; ++i) pattern.append(DashLength(double{dash[i % dash.size()]} / width));
  pen.setDashPattern(pattern);
  pen.setDashOffset(double{DashOffset()} / width);
  return pen;
}

void TVellumQtCanvas::BeginPath() {
  path_ = QPainterPath();
  has_path_ = true;
  figure_open_ = false;
  path_bad_ = false;
}

void TVellumQtCanvas::MoveTo(float x, float y) {
  if (!has_path_) BeginPath();
  if (!std::isfinite(x) || !std::isfinite(y)) {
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
  figure_open_ = false;
}

QPainterPath TVellumQtCanvas::TakePath(uint8_t fill_rule) {
  QPainterPath p;
  if (has_path_ && !path_bad_) p = std::move(path_);
  p.setFillRule(fill_rule == kFillRuleEvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
  path_ = QPainterPath();
  has_path_ = false;
  figure_open_ = false;
  path_bad_ = false;
  return p;
}

void TVellumQtCanvas::FillPath(const TVellumWebColor& color, uint8_t fill_rule) {
  const QPainterPath p = TakePath(fill_rule);
  if (!Ready(color) || p.isEmpty()) return;
  current_->fillPath(p, ToQColor(color));
}

void TVellumQtCanvas::StrokePath(const TVellumWebColor& color, float width) {
  const QPainterPath p = TakePath(0);
  if (!Ready(color) || p.isEmpty() || !std::isfinite(width) || !(width > 0)) return;
  QPen pen = MakeStrokeStyle(static_cast<float>(Clamp(width)));
  pen.setBrush(ToQColor(color));
  current_->strokePath(p, pen);
}

void TVellumQtCanvas::FillStrokePath(const TVellumWebColor& fill_color,
                                     const TVellumWebColor& stroke_color, uint8_t fill_rule,
                                     float width) {
  const QPainterPath p = TakePath(fill_rule);
  if (!current_ || p.isEmpty()) return;
  if (fill_color.Alpha != 0) current_->fillPath(p, ToQColor(fill_color));
  if (stroke_color.Alpha != 0 && std::isfinite(width) && width > 0) {
    QPen pen = MakeStrokeStyle(static_cast<float>(Clamp(width)));
    pen.setBrush(ToQColor(stroke_color));
    current_->strokePath(p, pen);
  }
}

void TVellumQtCanvas::ClearPath() {
  TakePath(0);
}

void TVellumQtCanvas::ClipToPath(uint8_t fill_rule) {
  const bool had_path = has_path_;
  const QPainterPath p = TakePath(fill_rule);
  if (!current_ || !had_path) return;
  current_->save();
  if (p.isEmpty()) {
    current_->setClipRegion(QRegion(), Qt::IntersectClip);  // an empty path clips everything
  } else {
    current_->setClipPath(p, Qt::IntersectClip);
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
    brush.setTransform(brush.transform() * GradientMatrix(gradient));
  }
  current_->fillPath(p, brush);
}

void TVellumQtCanvas::FillPathRadialGradient(const TVellumRadialGradientLayer& gradient,
                                             uint8_t fill_rule) {
  const QPainterPath p = TakePath(fill_rule);
  QBrush brush;
  if (!current_ || p.isEmpty() || !RadialBrush(gradient, brush)) return;
  if (gradient.HasTransform) {
    if (!FiniteMatrix(gradient)) return;
    brush.setTransform(brush.transform() * GradientMatrix(gradient));
  }
  current_->fillPath(p, brush);
}

void TVellumQtCanvas::StrokePathLinearGradient(const TVellumLinearGradientLayer& gradient,
                                               float width) {
  const QPainterPath p = TakePath(0);
  QBrush brush;
  if (!current_ || p.isEmpty() || !std::isfinite(width) || !(width > 0)) return;
  if (!LinearBrush(gradient, brush)) return;
  QPen pen = MakeStrokeStyle(static_cast<float>(Clamp(width)));
  pen.setBrush(brush);
  current_->strokePath(p, pen);
}

void TVellumQtCanvas::StrokePathRadialGradient(const TVellumRadialGradientLayer& gradient,
                                               float width) {
  const QPainterPath p = TakePath(0);
  QBrush brush;
  if (!current_ || p.isEmpty() || !std::isfinite(width) || !(width > 0)) return;
  if (!RadialBrush(gradient, brush)) return;
  QPen pen = MakeStrokeStyle(static_cast<float>(Clamp(width)));
  pen.setBrush(brush);
  current_->strokePath(p, pen);
}

}  // namespace orvelle
