/*
 * Turns a parsed CSS gradient and the box it fills into a layer with absolute geometry and
 * resolved colour points. Each builder first works out its geometry, because ResolveColorPoints
 * needs a length to turn pixel positions into offsets: the line's length for linear, the
 * horizontal radius for radial, and 0 for conic. ResolveColorPoints then settles the end points,
 * spaces stops without a position, recolours transparent points and finally repeats the pattern,
 * each step relying on the one before. A builder that gets no colour points drops its layer and
 * returns nullptr.
 */
#include "html/css/gradient_layer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "html/css/string_id.h"

namespace orvelle {
namespace {

float FiniteOffset(double offset) {
  // NaN needs its own test, as it compares false with both bounds. Clamping happens in double,
  // before the narrowing, so that an out-of-range value is never converted to float.
  if (std::isnan(offset)) return 0;
  return static_cast<float>(
      std::clamp(offset, -double{kMaxColorPointOffset}, double{kMaxColorPointOffset}));
}

float FiniteRadius(double radius) {
  // Zero, negative, infinite and NaN radii all become 0.
  return std::isfinite(radius) && radius > 0 ? static_cast<float>(radius) : 0.0f;
}

// Evenly spaces every run of points at offset exactly 0 (after the first
// point) between the point before the run and the first non-zero point after.
void SpaceMissingOffsets(std::vector<TVellumColorPoint>& points) {
  const size_t n = points.size();
  size_t i = 1;
  while (i < n) {
    if (points[i].Offset != 0) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < n && points[j].Offset == 0) ++j;
    if (j == n) break;  // nothing after the run to space it against
    const double p = points[i - 1].Offset;
    const double q = points[j].Offset;
    const size_t m = j - i;
    for (size_t k = 1; k <= m; ++k) {
      // With offsets 0, 0, 0, 1 the run is i = 1 to j = 3, so m = 2, p = 0 and q = 1, and the two
      // middle points land at 1/3 and 2/3.
      points[i + k - 1].Offset = FiniteOffset(p + static_cast<double>(k) * (q - p) / (m + 1));
    }
    // The point at j is non-zero, so the scan resumes there and it can serve as the left neighbour
    // of the next run.
    i = j;
  }
}

TVellumColorPoint Shifted(const TVellumColorPoint& point, float offset) {
  TVellumColorPoint p = point;
  // The hint is an absolute offset too, so it moves by the same amount: a point at 0.2 with its
  // hint at 0.3, moved to 1.2, has the hint at 1.3.
  if (p.HasHint) p.Hint = FiniteOffset(double{p.Hint} + (double{offset} - point.Offset));
  p.Offset = offset;
  return p;
}

double Distance(double dx, double dy) {
  return std::hypot(dx, dy);
}

}  // namespace

TVellumColorPoint MakeColorPoint(float offset, const TVellumWebColor& color) {
  TVellumColorPoint p;
  p.Offset = offset;
  p.Color = color;
  return p;
}

float LengthToOffset(const TVellumCssLength& length, float gradient_length) {
  const double gl = gradient_length;
  switch (length.Units()) {
    case TVellumCssUnits::cssUnitsPercentage:
      // Percentages do not need the gradient length, so they also work for conic gradients, which
      // pass 0.
      return FiniteOffset(double{length.Val()} / 100.0);
    case TVellumCssUnits::cssUnitsCalc:
      if (gl == 0) return 0;
      // The length part is scaled by the line and the percentage part added: 20px plus 10% on a
      // 200px line gives 0.1 + 0.1 = 0.2.
      return FiniteOffset(double{length.Val()} / gl + double{length.CalcPercentPart()} / 100.0);
    default:
      // Avoids a division by zero; the plain number is then taken as the offset itself.
      if (gl == 0) return FiniteOffset(length.Val());
      return FiniteOffset(double{length.Val()} / gl);
  }
}

bool ResolveColorPoints(TVellumGradientBase& layer, int32_t function_id,
                        const std::vector<TVellumGradientColorStop>& stops,
                        const TVellumWebColor& current_color, float gradient_length) {
  bool repeating = false;
  switch (function_id) {
    case vsid_linear_gradient:
    case vsid_radial_gradient:
    case vsid_conic_gradient:
      break;
    case vsid_repeating_linear_gradient:
    case vsid_repeating_radial_gradient:
    case vsid_repeating_conic_gradient:
      repeating = true;
      break;
    default:
      return false;
  }

  std::vector<TVellumColorPoint> points;
  // Room for the two end points that a non-repeating gradient may gain below.
  points.reserve(stops.size() + 2);
  // Counts the stops after the first that have neither position nor angle. They are stored at
  // offset 0, which is the mark SpaceMissingOffsets looks for.
  int missing = 0;
  bool has_transparent = false;
  for (const TVellumGradientColorStop& stop : stops) {
    if (stop.IsHint) {
      // A hint belongs to the colour stop before it; one that comes before any colour stop is
      // dropped, and a second hint in a row replaces the first.
      if (!points.empty()) {
        points.back().HasHint = true;
        points.back().Hint = stop.HasAngle ? FiniteOffset(double{stop.Angle} / 360.0)
                                           : LengthToOffset(stop.Position, gradient_length);
      }
      continue;
    }
    // currentColor is resolved before the alpha test, so a transparent current colour counts as
    // transparent too.
    const TVellumWebColor color = stop.Color.IsCurrentColor ? current_color : stop.Color;
    if (color.Alpha == 0) has_transparent = true;
    float offset = 0;
    if (stop.HasPosition) {
      offset = LengthToOffset(stop.Position, gradient_length);
    } else if (stop.HasAngle) {
      offset = FiniteOffset(double{stop.Angle} / 360.0);
    } else if (!points.empty()) {
      ++missing;
    }
    points.push_back(MakeColorPoint(offset, color));
  }
  // No stops at all, or nothing but hints. The layer has not been touched yet.
  if (points.empty()) return false;

  if (repeating) {
    // A last stop at 0 moves to the end of the line, so the pattern gets a period to repeat. No
    // end points are added here, since RepeatColorPoints fills the rest of the line.
    if (points.back().Offset == 0) {
      points.back().Offset = 1;
      --missing;
    }
  } else {
    if (points.front().Offset != 0) {
      points.insert(points.begin(), MakeColorPoint(0, points.front().Color));
    }
    // Extends the last colour to the end of the line: stops at 30% and 80% become points at 0,
    // 0.3, 0.8 and 1.
    if (points.back().Offset < 1) {
      if (points.back().Offset == 0) {
        points.back().Offset = 1;
        --missing;
      } else {
        points.push_back(MakeColorPoint(1, points.back().Color));
      }
    }
  }
  // Runs after the end points are settled, because a run of missing offsets needs a non-zero point
  // behind it.
  if (missing > 0) SpaceMissingOffsets(points);
  layer.ColorPoints = std::move(points);
  // Comes before the repetition, so that the copies carry the corrected colours.
  if (has_transparent) FixTransparentPoints(layer);
  if (repeating) RepeatColorPoints(layer.ColorPoints);
  return true;
}

void FixTransparentPoints(TVellumGradientBase& layer) {
  // One pass into a new list, so that many transparent stops stay linear.
  // "Before" is the point already written (it may have changed), "after" the
  // next point as it was given, which is what an in-place walk would see.
  const std::vector<TVellumColorPoint>& in = layer.ColorPoints;
  const size_t n = in.size();
  std::vector<TVellumColorPoint> out;
  out.reserve(n + n / 2 + 1);
  const auto faded = [](TVellumWebColor color) {
    color.Alpha = 0;
    return color;
  };
  for (size_t i = 0; i < n; ++i) {
    TVellumColorPoint p = in[i];
    if (p.Color.Alpha == 0) {
      if (i == 0) {
        // The first point has a neighbour on one side and takes its colour; a single point stays
        // as it is.
        if (n >= 2) p.Color = faded(in[1].Color);
      } else if (i + 1 < n) {
        // A middle point is split in two at the same offset, one half for each neighbour. Red,
        // transparent, blue becomes red, clear red, clear blue, blue, so each side fades within
        // its own colour. The hint stays on the second half, the one that leads to the next stop.
        out.push_back(MakeColorPoint(p.Offset, faded(out.back().Color)));
        p.Color = faded(in[i + 1].Color);
      } else {
        p.Color = faded(out.back().Color);
      }
    }
    out.push_back(p);
  }
  // "in" refers to this same list, so it is replaced once the last read is done.
  layer.ColorPoints = std::move(out);
}

void RepeatColorPoints(std::vector<TVellumColorPoint>& points) {
  if (points.empty()) return;
  // Copies are made from this snapshot, because the list itself grows during the loops.
  const std::vector<TVellumColorPoint> a = points;
  const size_t n = a.size();
  const double first_offset = a.front().Offset;
  const double last_offset = a.back().Offset;
  if (!(last_offset - first_offset > 0)) return;  // zero period: nothing to repeat

  // Forward, one pass per period, until a point reaches 1.
  while (points.back().Offset < 1 && points.size() < kMaxRepeatedColorPoints) {
    // Puts the pattern's first point on the current last one. Offsets 0 and 0.25 grow by 0.25 and
    // 0.5, then 0.5 and 0.75, then 0.75 and 1, where it stops; the doubled offsets make the hard
    // edge between periods.
    const double shift = double{points.back().Offset} - first_offset;
    const float before = points.back().Offset;
    for (size_t i = 0; i < n && points.size() < kMaxRepeatedColorPoints; ++i) {
      points.push_back(Shifted(a[i], FiniteOffset(a[i].Offset + shift)));
      if (points.back().Offset >= 1) break;
    }
    if (!(points.back().Offset > before)) break;  // the period vanished in rounding
  }

  // Backward, cycling from the last point down, until a point reaches 0. The
  // copies are gathered nearest first and put in front in one step.
  std::vector<TVellumColorPoint> front;
  // The forward pass appended at the back, so this is still the pattern's own first offset.
  double first = points.front().Offset;
  while (first > 0 && points.size() + front.size() < kMaxRepeatedColorPoints) {
    const double start = first;
    for (size_t k = 0; k < n && points.size() + front.size() < kMaxRepeatedColorPoints; ++k) {
      const size_t i = n - 1 - k;
      // The pattern's last point lands on the current first one and the others keep their distance
      // below it. From 0.5 and 0.75 this yields 0.5, 0.25, then 0.25, 0.
      front.push_back(Shifted(a[i], FiniteOffset(start - (last_offset - a[i].Offset))));
      first = front.back().Offset;
      if (first <= 0) break;
    }
    // As in the forward pass, a round that makes no progress would otherwise go on until the point
    // limit.
    if (!(first < start)) break;
  }
  if (!front.empty()) {
    std::reverse(front.begin(), front.end());
    points.insert(points.begin(), front.begin(), front.end());
  }
}

void GradientLine(float width, float height, float angle, TVellumPoint& start, TVellumPoint& end) {
  // Brings the angle into one turn: 450 becomes 90, and -90 becomes 270 after the addition below.
  // An infinite angle gives NaN here.
  double a = std::fmod(double{angle}, 360.0);
  if (std::isnan(a)) a = 180;  // no usable direction: the CSS default, to bottom
  if (a < 0) a += 360;
  const double w = width;
  const double h = height;
  // The four axis directions are written out because sine and cosine of the converted angle are
  // not exactly 0 there, which would tilt the line slightly.
  if (a == 0) {
    start.Init(0, height);
    end.Init(0, 0);
  } else if (a == 90) {
    start.Init(0, 0);
    end.Init(width, 0);
  } else if (a == 180) {
    start.Init(0, 0);
    end.Init(0, height);
  } else if (a == 270) {
    start.Init(width, 0);
    end.Init(0, 0);
  } else {
    // CSS Images 3, 3.1.1: through the centre, long enough that the
    // perpendiculars at its ends pass through the two far corners.
    const double rad = a * std::numbers::pi / 180.0;
    const double dx = std::sin(rad);
    // Negative because y grows downwards while angle 0 points up.
    const double dy = -std::cos(rad);
    // Half the line's length. For a 200 x 100 box at 45 degrees it is about 106.07, so the line
    // runs from (25, 125) to (175, -25), outside the box at both ends.
    const double half = (std::fabs(w * dx) + std::fabs(h * dy)) / 2;
    start.Init(static_cast<float>(w / 2 - dx * half), static_cast<float>(h / 2 - dy * half));
    end.Init(static_cast<float>(w / 2 + dx * half), static_cast<float>(h / 2 + dy * half));
  }
}

TVellumPoint GradientCenter(const TVellumGradient& gradient, const TVellumPosition& box) {
  using enum TVellumGradientFlag;
  const TVellumGradientFlags f = gradient.Flags;
  TVellumPoint c;
  // The axes are decided separately. An edge flag wins over a length, and an axis with neither is
  // centred.
  if (f.contains(gfLeft)) {
    c.X = box.X;
  } else if (f.contains(gfRight)) {
    c.X = box.X + box.Width;
  } else if (f.contains(gfLengthX)) {
    c.X = box.X + gradient.PositionX.Resolve(box.Width);
  } else {
    c.X = box.X + box.Width / 2;
  }
  if (f.contains(gfTop)) {
    c.Y = box.Y;
  } else if (f.contains(gfBottom)) {
    c.Y = box.Y + box.Height;
  } else if (f.contains(gfLengthY)) {
    c.Y = box.Y + gradient.PositionY.Resolve(box.Height);
  } else {
    c.Y = box.Y + box.Height / 2;
  }
  return c;
}

std::unique_ptr<TVellumLinearGradientLayer> MakeLinearLayer(const TVellumGradient& gradient,
                                                            const TVellumPosition& image_box,
                                                            const TVellumWebColor& current_color) {
  if (!gradient.IsLinear()) return nullptr;
  auto layer = std::make_unique<TVellumLinearGradientLayer>();
  float angle = gradient.Angle;
  using enum TVellumGradientFlag;
  if (gradient.Flags.containsAny({gfLeft, gfRight, gfTop, gfBottom})) {
    const double wp = gradient.Flags.contains(gfBottom) ? -image_box.Width : image_box.Width;
    const double hp = gradient.Flags.contains(gfLeft) ? -image_box.Height : image_box.Height;
    // Tilts the line so that its halfway perpendicular passes through the two corners next to the
    // target one. For top right in a 200 x 100 box this is 90 - atan2(200, 100) = 26.57 degrees,
    // not 45. Negating the width or height turns it towards the bottom or left; GradientLine wraps
    // a negative result.
    angle = static_cast<float>(90.0 - std::atan2(wp, hp) * 180.0 / std::numbers::pi);
  }
  TVellumPoint s, e;
  GradientLine(image_box.Width, image_box.Height, angle, s, e);
  // GradientLine works relative to the box's corner, so the box's position is added.
  layer->StartX = s.X + image_box.X;
  layer->StartY = s.Y + image_box.Y;
  layer->EndX = e.X + image_box.X;
  layer->EndY = e.Y + image_box.Y;
  layer->ColorSpace = gradient.ColorSpace;
  layer->HueMethod = gradient.HueMethod;
  const float length = static_cast<float>(
      Distance(double{layer->EndX} - layer->StartX, double{layer->EndY} - layer->StartY));
  if (!ResolveColorPoints(*layer, gradient.Kind, gradient.ColorStops, current_color, length)) {
    return nullptr;
  }
  return layer;
}

std::unique_ptr<TVellumRadialGradientLayer> MakeRadialLayer(const TVellumGradient& gradient,
                                                            const TVellumPosition& image_box,
                                                            const TVellumWebColor& current_color) {
  if (!gradient.IsRadial()) return nullptr;
  auto layer = std::make_unique<TVellumRadialGradientLayer>();
  const TVellumPoint c = GradientCenter(gradient, image_box);
  layer->CenterX = c.X;
  layer->CenterY = c.Y;

  // CSS Images 3, 3.2.2: distances from the centre to the box's sides and corners.
  const double left = std::fabs(double{c.X} - image_box.X);
  // Absolute values, since the centre may lie outside the box.
  const double right = std::fabs(double{image_box.X} + image_box.Width - c.X);
  const double top = std::fabs(double{c.Y} - image_box.Y);
  const double bottom = std::fabs(double{image_box.Y} + image_box.Height - c.Y);
  // The corners in the order top left, top right, bottom right, bottom left; both arrays must keep
  // the same order.
  const double corner_dx[4] = {left, right, right, left};
  const double corner_dy[4] = {top, top, bottom, bottom};
  size_t nearest = 0, farthest = 0;
  for (size_t i = 1; i < 4; ++i) {
    const double d = Distance(corner_dx[i], corner_dy[i]);
    if (d < Distance(corner_dx[nearest], corner_dy[nearest])) nearest = i;
    if (d > Distance(corner_dx[farthest], corner_dy[farthest])) farthest = i;
  }
  const bool circle = gradient.Shape == TVellumCssRadialShape::Circle;
  double rx = 0, ry = 0;
  if (!gradient.Size) {  // explicit lengths
    rx = gradient.RadiusX.Resolve(image_box.Width);
    // A predefined vertical radius means none was given, so the horizontal one serves for both.
    ry = gradient.RadiusY.IsPredefined() ? rx : gradient.RadiusY.Resolve(image_box.Height);
  } else if (*gradient.Size == TVellumCssRadialExtent::ClosestSide ||
             *gradient.Size == TVellumCssRadialExtent::FarthestSide) {
    const bool closest = *gradient.Size == TVellumCssRadialExtent::ClosestSide;
    if (circle) {
      rx = closest ? std::min({left, right, top, bottom}) : std::max({left, right, top, bottom});
      ry = rx;
    } else {
      rx = closest ? std::min(left, right) : std::max(left, right);
      ry = closest ? std::min(top, bottom) : std::max(top, bottom);
    }
  } else {  // closest-corner, farthest-corner
    const bool closest = *gradient.Size == TVellumCssRadialExtent::ClosestCorner;
    const size_t corner = closest ? nearest : farthest;
    const double dx = corner_dx[corner];
    const double dy = corner_dy[corner];
    if (circle) {
      rx = ry = Distance(dx, dy);
    } else {
      // The ellipse of the matching side keyword, scaled through the corner.
      const double side_rx = closest ? std::min(left, right) : std::max(left, right);
      const double side_ry = closest ? std::min(top, bottom) : std::max(top, bottom);
      // The side ellipse's width-to-height ratio is kept while it grows through the corner. With
      // the corner 100 across and 50 down and a ratio of 2, rx = sqrt(100² + 100²) = 141.42 and ry
      // = 70.71.
      const double r = side_rx / side_ry;
      // A centre on an edge can make a side radius 0, and the ratio then 0, infinite or NaN; both
      // radii collapse to 0 instead of spreading that value.
      if (r == 0 || !std::isfinite(r)) {
        rx = ry = 0;
      } else {
        rx = std::sqrt(dx * dx + (r * dy) * (r * dy));
        ry = rx / r;
      }
    }
  }
  // Set before the stops are resolved, as RadiusX is the length their pixel positions are measured
  // against.
  layer->RadiusX = FiniteRadius(rx);
  layer->RadiusY = FiniteRadius(ry);
  layer->ColorSpace = gradient.ColorSpace;
  layer->HueMethod = gradient.HueMethod;
  if (!ResolveColorPoints(*layer, gradient.Kind, gradient.ColorStops, current_color,
                          layer->RadiusX)) {
    return nullptr;
  }
  return layer;
}

std::unique_ptr<TVellumConicGradientLayer> MakeConicLayer(const TVellumGradient& gradient,
                                                          const TVellumPosition& image_box,
                                                          const TVellumWebColor& current_color) {
  if (!gradient.IsConic()) return nullptr;
  auto layer = std::make_unique<TVellumConicGradientLayer>();
  const TVellumPoint c = GradientCenter(gradient, image_box);
  layer->CenterX = c.X;
  layer->CenterY = c.Y;
  layer->StartAngle = gradient.FromAngle;
  // The signs do not matter here, because the distance of a corner squares them away.
  const double left = double{c.X} - image_box.X;
  const double right = double{image_box.X} + image_box.Width - c.X;
  const double top = double{c.Y} - image_box.Y;
  const double bottom = double{image_box.Y} + image_box.Height - c.Y;
  layer->Radius = FiniteRadius(std::max({Distance(left, top), Distance(right, top),
                                         Distance(right, bottom), Distance(left, bottom)}));
  layer->ColorSpace = gradient.ColorSpace;
  layer->HueMethod = gradient.HueMethod;
  // There is no line length on a circle: angles are divided by 360, so 90 degrees is offset 0.25,
  // and percentages ignore the length.
  if (!ResolveColorPoints(*layer, gradient.Kind, gradient.ColorStops, current_color, 0)) {
    return nullptr;
  }
  return layer;
}

}  // namespace orvelle
