/*
 * Checks how path data becomes move, line, cubic curve and close calls. A text goes through
 * ParsePathData, which keeps commands with their raw numbers, then EmitPath, which resolves
 * relative, smooth and arc commands; the recording renderer logs the calls. Emit returns that log
 * as text for exact comparison, while the arc tests rebuild curves from it with Curves and measure
 * them. Marker directions come from the parsed path alone, through ComputeMarkerInfo.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "html/paint/svg/support/svg_recording_renderer.h"

namespace orvelle {
namespace {

using Svg = TVellumSvgRendererBase;

// Both counters have to be 0 for any path sent through here, so each caller gets these two checks
// along with its own.
std::string Emit(std::string_view d) {
  TSvgRecordingRenderer r;
  r.EmitPath(Svg::ParsePathData(d));
  EXPECT_EQ(r.non_finite, 0);
  EXPECT_EQ(r.segment_after_close, 0);
  return r.Joined();
}

TEST(SvgPathData, Grammar) {
  struct Case {
    const char* d;
    const char* primitives;
  };
  // S mirrors the last control point in the current point: 2 * (10, 0) - (10, 10) = (10, -10). A
  // quadratic becomes a cubic whose control points lie two thirds of the way from each end to its
  // own: Q15 15 30 0 from the origin gives (10, 10) and (20, 10). T mirrors (15, 15) in (30, 0) to
  // (45, -15), hence (40, -10) and (50, -10). A sign or a second dot starts a new number, so .5.5
  // is two.
  const Case cases[] = {
      {"M0,0L10,10 20,0", "M 0 0|L 10 10|L 20 0"},
      {"M0 0 10 10", "M 0 0|L 10 10"},
      {"m10 10 20 0", "M 10 10|L 30 10"},
      {"M.5.5", "M 0.5 0.5"},
      {"M1e1 0 L 2E-1,1e+1", "M 10 0|L 0.200000003 10"},
      {"M0-1-2-3", "M 0 -1|L -2 -3"},
      {"M0 0 L10 10 20", "M 0 0|L 10 10"},  // an incomplete last group is ignored
      {"M0 0 H5 h5 V5 v5", "M 0 0|L 5 0|L 10 0|L 10 5|L 10 10"},
      {"M 0 0 X L 1 1", "M 0 0|L 1 1"},  // a stray letter is skipped
      {"M1 1e", "M 1 1"},                // an exponent needs digits
      // S after L starts at the current point.
      {"M0 0 L10 0 S20 10 30 0", "M 0 0|L 10 0|C 10 0 20 10 30 0"},
      // Implicit repeats of S reflect the previous group's control point.
      {"M0 0 C0 10 10 10 10 0 S20 -10 20 0 30 10 30 0",
       "M 0 0|C 0 10 10 10 10 0|C 10 -10 20 -10 20 0|C 20 10 30 10 30 0"},
      // T after Q reflects the quadratic control point.
      {"M0 0 Q15 15 30 0 T60 0", "M 0 0|C 10 10 20 10 30 0|C 40 -10 50 -10 60 0"},
      {"M0 0 q15 15 30 0 t30 0", "M 0 0|C 10 10 20 10 30 0|C 40 -10 50 -10 60 0"},
      // After Z: the subpath start is the current point, a drawing command
      // first moves there, and S and T do not reflect across it.
      {"M0 0 h10 v10 z l5 5", "M 0 0|L 10 0|L 10 10|Z|M 0 0|L 5 5"},
      {"M2 2 h10 v10 z m5 5 l1 1", "M 2 2|L 12 2|L 12 12|Z|M 7 7|L 8 8"},
      {"M0 0 C0 10 10 10 10 0 Z S20 10 30 0", "M 0 0|C 0 10 10 10 10 0|Z|M 0 0|C 0 0 20 10 30 0"},
      {"M0 0 Q15 15 30 0 Z T30 0", "M 0 0|C 10 10 20 10 30 0|Z|M 0 0|C 0 0 10 0 30 0"},
      {"M0 0 L1 1 Z Z", "M 0 0|L 1 1|Z|Z"},
      {"L5 5 h1", "M 0 0|L 5 5|L 6 5"},  // no initial move: the path starts at (0, 0)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    EXPECT_EQ(Emit(c.d), c.primitives);
  }
}

TEST(SvgPathData, ParseKeepsAllNumbersOfACommand) {
  // The odd fifth number stays in the parsed command; it is EmitPath that ignores incomplete
  // groups.
  const TVellumSvgPath p = Svg::ParsePathData("M1 2 3 4 5 z,L");
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].Command, 'M');
  EXPECT_EQ(p[0].Numbers, (TVellumSingleArray{1, 2, 3, 4, 5}));
  EXPECT_EQ(p[1].Command, 'z');
  EXPECT_EQ(p[2].Command, 'L');
  EXPECT_TRUE(p[2].Numbers.empty());
}

struct Curve {
  double p[8];  // start, control 1, control 2, end
};

// Reads the log back into curves. A C line does not hold the start of its curve, so the current
// point is carried along from M, L and C lines; other lines are skipped.
std::vector<Curve> Curves(const TSvgRecordingRenderer& r) {
  std::vector<Curve> out;
  double cx = 0, cy = 0;
  for (const std::string& line : r.log) {
    std::istringstream in(line);
    char op;
    in >> op;
    if (op == 'M' || op == 'L') {
      in >> cx >> cy;
    } else if (op == 'C') {
      Curve c{};
      c.p[0] = cx;
      c.p[1] = cy;
      for (int i = 2; i < 8; ++i) in >> c.p[i];
      cx = c.p[6];
      cy = c.p[7];
      out.push_back(c);
    }
  }
  return out;
}

// The centre of the arc after the SVG standard's implementation notes
// (F.6.5), computed here independently of the renderer.
void ArcCentre(double x1, double y1, double x2, double y2, double rx, double ry, double phi_deg,
               bool large, bool sweep, double& cx, double& cy) {
  // Takes the radii as given, so it fits only arcs whose radii reach both ends, and the ends must
  // differ, or the divisor below is 0.
  const double phi = phi_deg * std::numbers::pi / 180, c = std::cos(phi), s = std::sin(phi);
  const double xp = c * (x1 - x2) / 2 + s * (y1 - y2) / 2;
  const double yp = -s * (x1 - x2) / 2 + c * (y1 - y2) / 2;
  double k = std::sqrt(std::max(0.0, (rx * rx * ry * ry - rx * rx * yp * yp - ry * ry * xp * xp) /
                                         (rx * rx * yp * yp + ry * ry * xp * xp)));
  if (large == sweep) k = -k;
  const double cxp = k * rx * yp / ry, cyp = -k * ry * xp / rx;
  cx = c * cxp - s * cyp + (x1 + x2) / 2;
  cy = s * cxp + c * cyp + (y1 + y2) / 2;
}

TEST(SvgArc, SegmentsLieOnTheEllipseForEveryFlagCombination) {
  // These radii span the chord without being scaled: half the chord in the turned frame is about
  // (-11.16, 0.67), and (11.16 / 15)^2 + (0.67 / 8)^2 is about 0.56, below 1. Otherwise ArcCentre
  // and the renderer would use different ellipses.
  const double rx = 15, ry = 8, rot = 30;
  for (int large = 0; large < 2; ++large) {
    for (int sweep = 0; sweep < 2; ++sweep) {
      SCOPED_TRACE(testing::Message() << "large " << large << " sweep " << sweep);
      TSvgRecordingRenderer r;
      r.MoveTo(0, 0);
      r.ArcTo(0, 0, rx, ry, rot, large, sweep, 20, 10);
      const std::vector<Curve> curves = Curves(r);
      ASSERT_FALSE(curves.empty());
      EXPECT_LE(curves.size(), 4u);
      double cx, cy;
      ArcCentre(0, 0, 20, 10, rx, ry, rot, large, sweep, cx, cy);
      const double phi = rot * std::numbers::pi / 180;
      double swept = 0, last_angle = 0;
      bool first = true;
      for (const Curve& c : curves) {
        for (double t : {0.0, 0.5, 1.0}) {
          const double u = 1 - t;
          const double px = u * u * u * c.p[0] + 3 * u * u * t * c.p[2] + 3 * u * t * t * c.p[4] +
                            t * t * t * c.p[6];
          const double py = u * u * u * c.p[1] + 3 * u * u * t * c.p[3] + 3 * u * t * t * c.p[5] +
                            t * t * t * c.p[7];
          // Turned back by phi and divided by the radii, a point of the ellipse lies on the unit
          // circle. A cubic only approximates an arc, hence the tolerance.
          const double ex = std::cos(phi) * (px - cx) + std::sin(phi) * (py - cy);
          const double ey = -std::sin(phi) * (px - cx) + std::cos(phi) * (py - cy);
          EXPECT_NEAR(std::hypot(ex / rx, ey / ry), 1.0, 1e-3);
          const double angle = std::atan2(ey / ry, ex / rx);
          if (!first) {
            // Angles jump at pi, so each step is brought back into -pi to pi. That works because
            // samples are at most about an eighth of a turn apart; the shared point of two curves
            // adds about 0.
            double d = angle - last_angle;
            while (d > std::numbers::pi) d -= 2 * std::numbers::pi;
            while (d < -std::numbers::pi) d += 2 * std::numbers::pi;
            swept += d;
          }
          first = false;
          last_angle = angle;
        }
      }
      EXPECT_NEAR(curves.back().p[6], 20, 1e-3);
      EXPECT_NEAR(curves.back().p[7], 10, 1e-3);
      // The sweep flag gives the direction, the large-arc flag the extent.
      EXPECT_EQ(swept > 0, sweep == 1);
      EXPECT_EQ(std::fabs(swept) > std::numbers::pi, large == 1);
    }
  }
}

TEST(SvgArc, SpecialCases) {
  EXPECT_EQ(Emit("M10 10 A5 5 0 0 1 10 10"), "M 10 10");    // equal ends: nothing
  EXPECT_EQ(Emit("M0 0 A0 5 0 0 1 10 0"), "M 0 0|L 10 0");  // rx 0: a line
  EXPECT_EQ(Emit("M0 0 a5 -0.0001 0 0 1 10 0"), "M 0 0|L 10 0");
  TSvgRecordingRenderer r;
  r.EmitPath(Svg::ParsePathData("M0 0 A10 10 0 0 1 20 0"));  // a half circle
  std::vector<Curve> half = Curves(r);
  ASSERT_EQ(half.size(), 2u);
  EXPECT_NEAR(half[0].p[6], 10, 1e-4);
  EXPECT_NEAR(std::fabs(half[0].p[7]), 10, 1e-4);
  // Clears the log, or Curves would return the half circle again as well.
  r.Reset();
  r.EmitPath(Svg::ParsePathData("M0 0 A1 2 0 0 1 20 0"));  // radii too small: scaled up
  const std::vector<Curve> scaled = Curves(r);
  ASSERT_EQ(scaled.size(), 2u);
  EXPECT_NEAR(scaled.back().p[6], 20, 1e-3);
  EXPECT_NEAR(std::fabs(scaled[0].p[7]), 20, 1e-3);  // rx 10, ry 20 after scaling
}

// One curve per started quarter turn, however rounding leaves the sweep.
TEST(SvgArc, CurveCountFollowsTheQuarterTurns) {
  struct Case {
    const char* name;
    const char* d;
    size_t curves;
    float end_x, end_y;
  };
  // The count cannot be a plain rounding up of sweep / (pi / 2), since a sweep a hair above pi
  // would give 3. Any tolerance has to stay below a thousandth of a radian all the same: -0.01 at
  // radius 10 is 0.001 beyond a quarter and needs its second curve.
  const Case cases[] = {
      // Radii scaled up to reach: exactly half the ellipse, a hair above pi.
      {"half circle, radius scaled up", "M0 0 A1 1 45 1 1 20 0", 2, 20, 0},
      {"half ellipse, radii scaled up", "M0 0 A2 1 45 1 1 20 0", 2, 20, 0},
      {"half ellipse, rotated and off the axes", "M45.6 44.78 A4.19 3.71 241.1 1 1 -44.34 -41.51",
       2, -44.34f, -41.51f},
      // A sweep a hair above pi / 2.
      {"exact quarter", "M0 -30 A30 30 90 0 1 30 0", 1, 30, 0},
      {"a thousandth beyond a quarter", "M10 0 A10 10 0 0 1 -0.01 10", 2, -0.01f, 10},
      {"full turn less a hundredth", "M10 0 A10 10 0 1 1 10 -0.01", 4, 10, -0.01f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSvgRecordingRenderer r;
    r.EmitPath(Svg::ParsePathData(c.d));
    const std::vector<Curve> curves = Curves(r);
    ASSERT_EQ(curves.size(), c.curves);
    EXPECT_NEAR(curves.back().p[6], c.end_x, 1e-3);
    EXPECT_NEAR(curves.back().p[7], c.end_y, 1e-3);
  }
}

TEST(SvgArc, HugeNumbersStayFinite) {
  // 3e38 is close to the largest float, about 3.4e38, so doubling or squaring it as a float
  // overflows.
  for (const char* d : {"M0 0 A3e38 1e-3 0 1 1 3e38 -3e38", "M-3e38 3e38 A1 1 45 1 0 3e38 -3e38",
                        "M0 0 A1e-30 1e30 90 0 1 1 1", "M1e38 1e38 a1e38 1e38 0 1 1 3e38 3e38",
                        "M0 0 a 1 1 0 1 1 1e-3 0"}) {
    SCOPED_TRACE(d);
    Emit(d);  // checks finiteness
  }
}

TEST(SvgMarkerInfo, DirectionsFromSegmentsAndControlPoints) {
  struct Case {
    const char* d;
    float start[2], end[2], first[2], last[2];
    bool has_first;
  };
  // The first direction is the point the path heads for at its start, the last one the point it
  // comes from at its end, both as absolute positions. Curves use their control points, lines
  // their ends, arcs their chord: the arc from (0, 0) to (10, 0) gives (10, 0) and (0, 0). After z
  // the path ends at its start, coming from (10, 10).
  const Case cases[] = {
      {"M0 0 C 0 10 10 10 10 0", {0, 0}, {10, 0}, {0, 10}, {10, 10}, true},
      {"M1 1 L5 1 l0 4", {1, 1}, {5, 5}, {5, 1}, {5, 1}, true},
      {"M0 0 Q5 5 10 0", {0, 0}, {10, 0}, {5, 5}, {5, 5}, true},
      {"M0 0 h10 v10 z", {0, 0}, {0, 0}, {10, 0}, {10, 10}, true},
      {"M3 4", {3, 4}, {3, 4}, {0, 0}, {0, 0}, false},
      {"M0 0 A5 5 0 0 1 10 0", {0, 0}, {10, 0}, {10, 0}, {0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    const TVellumSvgMarkerInfo m = Svg::ComputeMarkerInfo(Svg::ParsePathData(c.d));
    EXPECT_EQ(m.HasFirstDirection, c.has_first);
    EXPECT_EQ((std::vector<float>{m.StartX, m.StartY, m.EndX, m.EndY}),
              (std::vector<float>{c.start[0], c.start[1], c.end[0], c.end[1]}));
    if (c.has_first) {
      EXPECT_EQ((std::vector<float>{m.FirstDirX, m.FirstDirY, m.LastDirX, m.LastDirY}),
                (std::vector<float>{c.first[0], c.first[1], c.last[0], c.last[1]}));
    }
  }
}

TEST(SvgPathData, MillionSegmentsAreLinear) {
  std::string d = "M0 0";
  d.reserve(10 << 20);
  for (int i = 0; i < 1000000; ++i) d += (i % 2) ? "l1 1" : "h-1";
  TSvgRecordingRenderer r;
  // Keeps a million lines out of the log while the count still runs. The million drawing commands
  // and the first move make 1000001.
  r.record = false;
  r.EmitPath(Svg::ParsePathData(d));
  EXPECT_EQ(r.segments, 1000001);
}

}  // namespace
}  // namespace orvelle
