// Path data: parsing, emission as cubic curves, elliptical arcs and the
// points that orient markers.

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>

#include "html/paint/svg/svg_renderer_base.h"
#include "html/paint/svg/svg_text_util.h"

namespace orvelle {

namespace {

// An arc's sweep is counted in quarter turns less this much, so that a sweep
// that rounding leaves a hair above a whole number of quarters (a half
// ellipse after its radii were scaled up, an exact quarter) is not given
// one more curve for it.
constexpr double kArcQuarterTolerance = 1e-6;

// Accepts the letters GroupSize knows plus Z, in both cases. A letter added here without an entry
// in GroupSize would be parsed and then dropped by EmitPath and ComputeMarkerInfo.
bool IsCommandLetter(char c) {
  switch (c) {
    case 'A':
    case 'C':
    case 'H':
    case 'L':
    case 'M':
    case 'Q':
    case 'S':
    case 'T':
    case 'V':
    case 'Z':
    case 'a':
    case 'c':
    case 'h':
    case 'l':
    case 'm':
    case 'q':
    case 's':
    case 't':
    case 'v':
    case 'z':
      return true;
    default:
      return false;
  }
}

// The number of values one group of the command takes.
size_t GroupSize(char upper) {
  // Expects the upper-case letter. Z and unknown letters give 0, which callers must test before
  // they divide by the result.
  switch (upper) {
    case 'M':
    case 'L':
    case 'T':
      return 2;
    case 'H':
    case 'V':
      return 1;
    case 'C':
      return 6;
    case 'S':
    case 'Q':
      return 4;
    case 'A':
      return 7;
    default:
      return 0;
  }
}

// The length of the number that starts at I, or 0 when none does: a sign,
// digits with at most one point, and an exponent when digits follow it.
size_t ScanPathNumber(std::string_view t, size_t i) {
  size_t j = i;
  if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
  size_t digits = 0;
  while (j < t.size() && SvgIsDigit(t[j])) ++j, ++digits;
  if (j < t.size() && t[j] == '.') {
    ++j;
    while (j < t.size() && SvgIsDigit(t[j])) ++j, ++digits;
  }
  // A lone sign or point is no number. The 0 makes ParsePathData end the current command's number
  // list.
  if (digits == 0) return 0;
  if (j < t.size() && (t[j] == 'e' || t[j] == 'E')) {
    // The exponent is taken only when a digit follows it: "2e-3" scans as 4 characters, but "2e-"
    // as 1, leaving the "e" outside the number.
    size_t k = j + 1;
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
    if (k < t.size() && SvgIsDigit(t[k])) {
      while (k < t.size() && SvgIsDigit(t[k])) ++k;
      j = k;
    }
  }
  return j - i;
}

// Adds in double, so two large floats cannot overflow before SvgFinite turns the sum into a float.
float Sum(float a, float b) {
  return SvgFinite(static_cast<double>(a) + b);
}

// Reflection of Ctrl about the point P: 2P − Ctrl.
float Reflect(float p, float ctrl) {
  return SvgFinite(2.0 * p - ctrl);
}

// Gives a cubic control point for a quadratic curve: two thirds of the way from an end point to
// the quadratic control point. From 0 towards 3 it returns 2.
float TwoThirds(float from, float to) {
  return SvgFinite(from + 2.0 / 3.0 * (to - static_cast<double>(from)));
}

// Refuses NaN, infinities and values beyond the float range, because converting an out-of-range
// double to float is undefined.
bool FitsFloat(double v) {
  return std::isfinite(v) && std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max());
}

}  // namespace

// Each command letter opens an entry that collects numbers until something else turns up. Grouping
// and arity are not checked here; EmitPath and ComputeMarkerInfo do that.
TVellumSvgPath TVellumSvgRendererBase::ParsePathData(std::string_view text) {
  TVellumSvgPath out;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    // Skips anything up to the next command letter, numbers included. In "M1 2x3 4L5 6" the M
    // keeps 1 and 2, and "x3 4" is lost.
    if (!IsCommandLetter(text[i])) {
      ++i;
      continue;
    }
    TVellumSvgPathCmd cmd;
    cmd.Command = text[i++];
    for (;;) {
      while (i < n && SvgIsSeparator(text[i])) ++i;
      if (i >= n) break;
      const size_t len = ScanPathNumber(text, i);
      if (len == 0) break;
      // ParseNumber yields 0 unless its whole text converts, so it gets exactly the scanned span.
      cmd.Numbers.push_back(ParseNumber(text.substr(i, len)));
      i += len;
    }
    out.push_back(std::move(cmd));
  }
  return out;
}

// X and Y are this call's own copies, so mapping them leaves the caller's current point in
// unmapped coordinates, which relative commands build on.
void TVellumSvgRendererBase::EmitMoveTo(float x, float y) {
  if (path_matrix_) path_matrix_->Map(x, y, x, y);
  MoveTo(x, y);
}

void TVellumSvgRendererBase::EmitLineTo(float x, float y) {
  if (path_matrix_) path_matrix_->Map(x, y, x, y);
  LineTo(x, y);
}

// Mapping the end point and both control points maps the whole curve, so arcs and quadratics
// already turned into cubics need no handling of their own.
void TVellumSvgRendererBase::EmitCurveTo(float x1, float y1, float x2, float y2, float x3,
                                         float y3) {
  if (path_matrix_) {
    path_matrix_->Map(x1, y1, x1, y1);
    path_matrix_->Map(x2, y2, x2, y2);
    path_matrix_->Map(x3, y3, x3, y3);
  }
  CurveTo(x1, y1, x2, y2, x3, y3);
}

// Keeps the current point, the subpath start and the last control points in the path's own
// coordinates, and turns every command into absolute moves, lines and cubics. ComputeMarkerInfo
// walks the same data, so a change to grouping or relative offsets must be made in both.
void TVellumSvgRendererBase::EmitPath(const TVellumSvgPath& path) {
  float cx = 0, cy = 0;    // current point
  float sx = 0, sy = 0;    // subpath start
  float c2x = 0, c2y = 0;  // last cubic second control point
  float qx = 0, qy = 0;    // last quadratic control point
  char prev = 0;
  // A drawing command must first move to the subpath start: after a close,
  // and at the start when the data does not begin with a move, so each call
  // makes a path of its own.
  bool need_move = true;
  for (const TVellumSvgPathCmd& cmd : path) {
    const char c = cmd.Command;
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool rel = c != upper;
    if (upper == 'Z') {
      ClosePath();
      // Closing returns the current point to the subpath start, so a relative command after "z" is
      // measured from there.
      cx = sx;
      cy = sy;
      need_move = true;
      prev = c;
      continue;
    }
    const size_t size = GroupSize(upper);
    if (size == 0) continue;
    // Integer division drops an incomplete last group: an L with 5 numbers draws 2 lines and
    // ignores the fifth.
    const size_t groups = cmd.Numbers.size() / size;
    for (size_t g = 0; g < groups; ++g) {
      const float* a = cmd.Numbers.data() + g * size;
      // Fixed once per group, so all points of a relative segment are offset from its start even
      // while cx and cy are being updated below.
      const float ox = rel ? cx : 0, oy = rel ? cy : 0;
      // Only the first pair of a move is a move; later pairs are lines. "m1 1 2 0" moves to (1, 1)
      // and then draws to (3, 1).
      if (upper == 'M' && g == 0) {
        cx = Sum(ox, a[0]);
        cy = Sum(oy, a[1]);
        sx = cx;
        sy = cy;
        need_move = false;
        EmitMoveTo(cx, cy);
        prev = c;
        continue;
      }
      if (need_move) {
        EmitMoveTo(sx, sy);
        need_move = false;
      }
      switch (upper) {
        case 'M':
        case 'L':
          cx = Sum(ox, a[0]);
          cy = Sum(oy, a[1]);
          EmitLineTo(cx, cy);
          break;
        case 'H':
          cx = Sum(ox, a[0]);
          EmitLineTo(cx, cy);
          break;
        case 'V':
          cy = Sum(oy, a[0]);
          EmitLineTo(cx, cy);
          break;
        case 'C': {
          const float x1 = Sum(ox, a[0]), y1 = Sum(oy, a[1]);
          c2x = Sum(ox, a[2]);
          c2y = Sum(oy, a[3]);
          cx = Sum(ox, a[4]);
          cy = Sum(oy, a[5]);
          EmitCurveTo(x1, y1, c2x, c2y, cx, cy);
          break;
        }
        case 'S': {
          // The stored control point counts only straight after another cubic. Otherwise it is
          // stale, and the current point serves as first control point.
          const bool smooth = prev == 'C' || prev == 'S' || prev == 'c' || prev == 's';
          const float x1 = smooth ? Reflect(cx, c2x) : cx;
          const float y1 = smooth ? Reflect(cy, c2y) : cy;
          c2x = Sum(ox, a[0]);
          c2y = Sum(oy, a[1]);
          cx = Sum(ox, a[2]);
          cy = Sum(oy, a[3]);
          EmitCurveTo(x1, y1, c2x, c2y, cx, cy);
          break;
        }
        case 'Q':
        case 'T': {
          float x, y;
          if (upper == 'Q') {
            qx = Sum(ox, a[0]);
            qy = Sum(oy, a[1]);
            x = Sum(ox, a[2]);
            y = Sum(oy, a[3]);
          } else {
            const bool smooth = prev == 'Q' || prev == 'T' || prev == 'q' || prev == 't';
            // The reflected point is stored back in qx and qy, so a run of T commands reflects
            // each control point from the one before.
            qx = smooth ? Reflect(cx, qx) : cx;
            qy = smooth ? Reflect(cy, qy) : cy;
            x = Sum(ox, a[0]);
            y = Sum(oy, a[1]);
          }
          // Raises the quadratic to a cubic. On one axis, start 0, control 3 and end 6 give
          // control points 2 and 4. The current point must change only afterwards, since it is the
          // start used here.
          EmitCurveTo(TwoThirds(cx, qx), TwoThirds(cy, qy), TwoThirds(x, qx), TwoThirds(y, qy), x,
                      y);
          cx = x;
          cy = y;
          break;
        }
        case 'A': {
          const float x = Sum(ox, a[5]), y = Sum(oy, a[6]);
          // Only the end point is offset for a relative arc; radii, rotation and flags are used as
          // written. Any nonzero flag counts as set.
          ArcTo(cx, cy, a[0], a[1], a[2], a[3] != 0, a[4] != 0, x, y);
          cx = x;
          cy = y;
          break;
        }
        default:
          break;
      }
      // Per group, so the implicit repeats of S and T reflect as SVG requires.
      prev = c;
    }
    // Runs even when the command had no complete group, so an empty L between C and S stops the S
    // from reflecting.
    prev = c;
  }
}

// Converts the arc from its end points to a centre, a start angle and a sweep, working in a frame
// aligned with the ellipse's axes, then cuts the sweep into cubic pieces. Calculations stay in
// double until the points are emitted.
void TVellumSvgRendererBase::ArcTo(float x1, float y1, float rx_in, float ry_in, float rotation,
                                   bool large_arc, bool sweep, float x2, float y2) {
  constexpr double kPi = std::numbers::pi;
  if (std::fabs(static_cast<double>(x2) - x1) < 0.001 &&
      std::fabs(static_cast<double>(y2) - y1) < 0.001) {
    return;
  }
  double rx = std::fabs(static_cast<double>(rx_in));
  double ry = std::fabs(static_cast<double>(ry_in));
  if (rx < 0.001 || ry < 0.001) {
    EmitLineTo(x2, y2);
    return;
  }
  const double phi = static_cast<double>(rotation) * kPi / 180;
  const double c = std::cos(phi), s = std::sin(phi);
  const double dx2 = (static_cast<double>(x1) - x2) / 2, dy2 = (static_cast<double>(y1) - y2) / 2;
  // Half the chord from end to start, rotated into the ellipse's own axes with the chord's
  // midpoint as origin.
  const double x1p = c * dx2 + s * dy2;
  const double y1p = -s * dx2 + c * dy2;
  const double lambda = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
  // Above 1 the ellipse is too small to reach both ends, so both radii grow by the same factor.
  // With radii 5 and ends 20 apart, lambda is 100 / 25 = 4 and the radii become 10.
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double rx2 = rx * rx, ry2 = ry * ry;
  const double den = rx2 * y1p * y1p + ry2 * x1p * x1p;
  double q = den > 0 ? (rx2 * ry2 - rx2 * y1p * y1p - ry2 * x1p * x1p) / den : 0;
  // After scaling, the numerator is about 0 and rounding can make it negative. The negated test
  // also turns NaN into 0, keeping the square root valid.
  if (!(q > 0)) q = 0;
  double f = std::sqrt(q);
  // Two ellipses of this size pass through both ends; the sign picks the centre that matches the
  // two flags.
  if (large_arc == sweep) f = -f;
  const double cxp = f * rx * y1p / ry;
  const double cyp = -f * ry * x1p / rx;
  const double cx = c * cxp - s * cyp + (static_cast<double>(x1) + x2) / 2;
  const double cy = s * cxp + c * cyp + (static_cast<double>(y1) + y2) / 2;
  // U and V point from the centre to the start and the end on the unit circle, so the angles
  // between them no longer depend on the radii.
  const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
  const double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
  const double lu = std::max(std::sqrt(ux * ux + uy * uy), 1e-4);
  double theta = std::acos(std::clamp(ux / lu, -1.0, 1.0));
  if (uy < 0) theta = -theta;
  const double luv = std::max(std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy), 1e-4);
  double delta = std::acos(std::clamp((ux * vx + uy * vy) / luv, -1.0, 1.0));
  // Acos gives only the size of the angle; the sign of the cross product gives its direction.
  if (ux * vy - uy * vx < 0) delta = -delta;
  // Makes the sweep run the way the flag asks: with sweep set, -90° becomes 270°.
  if (sweep && delta < 0) delta += 2 * kPi;
  if (!sweep && delta > 0) delta -= 2 * kPi;

  // Computed first and emitted only when every point is finite.
  std::array<std::array<double, 6>, 8> segments;
  int n = 0;
  if (std::isfinite(delta) && std::isfinite(theta)) {
    // At least one piece, even for a tiny sweep. The sweep is at most a full turn, which needs 4,
    // so the limit of 8 merely guards the array.
    n = std::max(1,
                 static_cast<int>(std::ceil(std::fabs(delta) / (kPi / 2) - kArcQuarterTolerance)));
    n = std::min<int>(n, static_cast<int>(segments.size()));
  }
  bool finite = n > 0;
  const double step = n > 0 ? delta / n : 0;
  // Handle length on the unit circle. A quarter turn gives 4/3 × tan(22.5°), about 0.5523, the
  // value of kSvgKappa. It takes the sign of the step, so handles also point the right way on
  // negative sweeps.
  const double t = 4.0 / 3.0 * std::tan(step / 4);
  // Takes a unit circle point through radii, rotation and centre. Once one coordinate does not fit
  // a float, the flag stays false and the whole arc becomes a line.
  const auto map = [&](double a, double b, double& ox, double& oy) {
    ox = cx + rx * c * a - ry * s * b;
    oy = cy + rx * s * a + ry * c * b;
    finite = finite && FitsFloat(ox) && FitsFloat(oy);
  };
  for (int i = 0; i < n && finite; ++i) {
    const double t0 = theta + i * step, t1 = t0 + step;
    const double cos0 = std::cos(t0), sin0 = std::sin(t0), cos1 = std::cos(t1), sin1 = std::sin(t1);
    auto& seg = segments[static_cast<size_t>(i)];
    map(cos0 - t * sin0, sin0 + t * cos0, seg[0], seg[1]);
    map(cos1 + t * sin1, sin1 - t * cos1, seg[2], seg[3]);
    map(cos1, sin1, seg[4], seg[5]);
  }
  if (!finite) {
    EmitLineTo(x2, y2);
    return;
  }
  for (int i = 0; i < n; ++i) {
    const auto& seg = segments[static_cast<size_t>(i)];
    EmitCurveTo(static_cast<float>(seg[0]), static_cast<float>(seg[1]), static_cast<float>(seg[2]),
                static_cast<float>(seg[3]), static_cast<float>(seg[4]), static_cast<float>(seg[5]));
  }
}

// Follows the path without drawing it and records its ends and the points that give the direction
// there. Straight segments supply their own ends, curves their control points.
TVellumSvgMarkerInfo TVellumSvgRendererBase::ComputeMarkerInfo(const TVellumSvgPath& path) {
  TVellumSvgMarkerInfo info;
  float cx = 0, cy = 0, sx = 0, sy = 0;
  const auto straight = [&](float x, float y) {
    if (!info.HasFirstDirection) {
      info.FirstDirX = x;
      info.FirstDirY = y;
      info.HasFirstDirection = true;
    }
    // The current point has not moved yet, so the segment's start is what the end marker is turned
    // away from.
    info.LastDirX = cx;
    info.LastDirY = cy;
    cx = x;
    cy = y;
  };
  const auto curve = [&](float x1, float y1, float x2, float y2, float x, float y) {
    if (!info.HasFirstDirection) {
      info.FirstDirX = x1;
      info.FirstDirY = y1;
      info.HasFirstDirection = true;
    }
    info.LastDirX = x2;
    info.LastDirY = y2;
    cx = x;
    cy = y;
  };
  for (size_t index = 0; index < path.size(); ++index) {
    const TVellumSvgPathCmd& cmd = path[index];
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(cmd.Command)));
    const bool rel = cmd.Command != upper;
    if (upper == 'Z') {
      // A close counts as a segment only when it covers a distance; otherwise the last direction
      // stays that of the segment before.
      if (cx != sx || cy != sy) straight(sx, sy);
      continue;
    }
    const size_t size = GroupSize(upper);
    if (size == 0) continue;
    const size_t groups = cmd.Numbers.size() / size;
    for (size_t g = 0; g < groups; ++g) {
      const float* a = cmd.Numbers.data() + g * size;
      const float ox = rel ? cx : 0, oy = rel ? cy : 0;
      switch (upper) {
        case 'M':
          if (g == 0) {
            cx = sx = Sum(ox, a[0]);
            cy = sy = Sum(oy, a[1]);
            // Data that does not begin with a move keeps the start at (0, 0), where EmitPath
            // begins too.
            if (index == 0) {
              info.StartX = cx;
              info.StartY = cy;
            }
          } else {
            straight(Sum(ox, a[0]), Sum(oy, a[1]));
          }
          break;
        case 'L':
        case 'T':
          straight(Sum(ox, a[0]), Sum(oy, a[1]));
          break;
        case 'H':
          straight(Sum(ox, a[0]), cy);
          break;
        case 'V':
          straight(cx, Sum(oy, a[0]));
          break;
        case 'A':
          // An arc counts as its chord: only its end point is read.
          straight(Sum(ox, a[5]), Sum(oy, a[6]));
          break;
        case 'C':
          curve(Sum(ox, a[0]), Sum(oy, a[1]), Sum(ox, a[2]), Sum(oy, a[3]), Sum(ox, a[4]),
                Sum(oy, a[5]));
          break;
        case 'Q':
        case 'S': {
          // The first pair serves both directions: it is the control point of Q and the second
          // control point of S.
          const float px = Sum(ox, a[0]), py = Sum(oy, a[1]);
          curve(px, py, px, py, Sum(ox, a[2]), Sum(oy, a[3]));
          break;
        }
        default:
          break;
      }
    }
  }
  info.EndX = cx;
  info.EndY = cy;
  return info;
}

}  // namespace orvelle
