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

std::vector<TVellumSvgMatrix> Transforms(const TSvgRecordingRenderer& r) {
  std::vector<TVellumSvgMatrix> out;
  for (const std::string& line : r.log) {
    if (line.rfind("transform ", 0) != 0) continue;
    std::istringstream in(line.substr(10));
    TVellumSvgMatrix m;
    in >> m.A >> m.B >> m.C >> m.D >> m.E >> m.F;
    out.push_back(m);
  }
  return out;
}

TEST(SvgShapes, Rectangles) {
  // rx alone rounds every corner with rx × rx.
  EXPECT_EQ(DrawSvgBody("<rect x='0' y='0' width='20' height='10' rx='5'/>"),
            "save|M 5 0|L 15 0|C 17.7614231 0 20 2.23857617 20 5|L 20 5"
            "|C 20 7.76142406 17.7614231 10 15 10|L 5 10|C 2.23857617 10 0 7.76142406 0 5"
            "|L 0 5|C 0 2.23857617 2.23857617 0 5 0|Z|paint fill=000000FF|restore");
  // Radii larger than half the box are cut to it: 25 × 10 on 50 × 20.
  TSvgRecordingRenderer r;
  DrawSvgBody(r, "<rect width='50' height='20' rx='100'/>");
  ASSERT_GE(r.log.size(), 3u);
  EXPECT_EQ(r.log[1], "M 25 0");
  EXPECT_EQ(r.log[3], "C 38.8071213 0 50 4.47715235 50 10");
  // ry written as 0: the corners stay square (their curves have no height).
  DrawSvgBody(r, "<rect width='50' height='20' rx='5' ry='0'/>");
  EXPECT_EQ(r.log[3], "C 47.761425 0 50 0 50 0");
  // Square corners without radii; nothing without a positive size.
  EXPECT_EQ(DrawSvgBody("<rect x='1' y='2' width='3' height='4'/>"),
            "save|M 1 2|L 4 2|L 4 6|L 1 6|Z|paint fill=000000FF|restore");
  EXPECT_EQ(DrawSvgBody("<rect width='0' height='5'/><rect width='5' height='-1'/>"), "");
}

TEST(SvgShapes, EllipsesLinesAndPolylines) {
  EXPECT_EQ(DrawSvgBody("<circle r='0'/><ellipse rx='5'/>"), "");
  TSvgRecordingRenderer r;
  DrawSvgBody(r, "<circle cx='10' cy='10' r='5'/>");
  // A closed figure from the top, clockwise, ending where it started.
  EXPECT_EQ(r.log[1], "M 10 5");
  EXPECT_TRUE(r.log[5].ends_with(" 10 5")) << r.log[5];
  EXPECT_EQ(r.log[6], "Z");
  // A line is drawn only with a stroke.
  EXPECT_EQ(DrawSvgBody("<line x2='10' fill='red'/>"), "");
  EXPECT_EQ(DrawSvgBody("<line x1='1' y1='2' x2='3' y2='4' stroke='red'/>"),
            "save|M 1 2|L 3 4|paint fill=000000FF stroke=FF0000FF|restore");
  // Polylines need two points; an odd last number is dropped.
  EXPECT_EQ(DrawSvgBody("<polyline points='1 2'/><polyline points='1 2 3'/>"), "");
  EXPECT_EQ(DrawSvgBody("<polyline points='1,2 3,4 5'/>"),
            "save|M 1 2|L 3 4|paint fill=000000FF|restore");
  EXPECT_EQ(DrawSvgBody("<polygon points='0 0 1e2 5 5 5'/>"),
            "save|M 0 0|L 1 2|L 5 5|Z|paint fill=000000FF|restore");
  EXPECT_EQ(DrawSvgBody("<path d=''/>"), "");
}

TEST(SvgShapes, FrameAppliesTransformClipAndOpacity) {
  EXPECT_EQ(DrawSvgBody("<clipPath id='c'><rect width='2' height='2'/></clipPath>"
                        "<rect width='1' height='1' transform='translate(5)' clip-path='url(#c)' "
                        "opacity='0.5'/>"),
            "save|transform 1 0 0 1 5 0|M 0 0|L 2 0|L 2 2|L 0 2|Z|clip|opacity 0.5"
            "|M 0 0|L 1 0|L 1 1|L 0 1|Z|paint fill=000000FF|end-opacity|restore");
}

const char* kMarkerDefs =
    "<marker id='m' markerWidth='4' markerHeight='4' refX='1' refY='2' "
    "orient='auto-start-reverse' viewBox='0 0 2 4'>"
    "<path d='M0 0 L2 2' fill='context-stroke'/></marker>"
    "<marker id='u' markerUnits='userSpaceOnUse' orient='auto'><path d='M0 0 h1'/></marker>";

TEST(SvgMarkers, PlacementOrientationAndUnits) {
  TSvgRecordingRenderer r;
  DrawSvgBody(r, std::string(kMarkerDefs) +
                     "<path d='M10 10 L20 10 L30 10' stroke='red' stroke-width='2' "
                     "marker-start='url(#m)' marker-mid='url(#m)' marker-end='url(#m)'/>");
  const std::vector<TVellumSvgMatrix> t = Transforms(r);
  ASSERT_EQ(t.size(), 2u);  // start and end; mid markers are never drawn
  float x, y;
  t[0].Map(1, 2, x, y);  // the reference point lands on the vertex
  EXPECT_NEAR(x, 10, 1e-4);
  EXPECT_NEAR(y, 10, 1e-4);
  t[1].Map(1, 2, x, y);
  EXPECT_NEAR(x, 30, 1e-4);
  EXPECT_NEAR(y, 10, 1e-4);
  // auto-start-reverse turns the start marker around; stroke width 2 and
  // the viewBox scale (4 / 2, 4 / 4) apply.
  EXPECT_NEAR(t[0].A, -4, 1e-5);
  EXPECT_NEAR(t[0].D, -2, 1e-5);
  EXPECT_NEAR(t[1].A, 4, 1e-5);
  EXPECT_NEAR(t[1].D, 2, 1e-5);
  // The content's context-stroke is the shape's stroke.
  ASSERT_EQ(r.paint_states.size(), 3u);
  EXPECT_EQ(r.paint_states[1].Fill.ToHex(), "FF0000FF");
  EXPECT_EQ(r.paint_states[2].Fill.ToHex(), "FF0000FF");

  r.Reset();
  DrawSvgBody(r, std::string(kMarkerDefs) +
                     "<path d='M0 0 C 0 10 10 10 10 0' stroke-width='5' marker-start='url(#u)' "
                     "marker-end='url(#u)'/>");
  const std::vector<TVellumSvgMatrix> u = Transforms(r);
  ASSERT_EQ(u.size(), 2u);
  // userSpaceOnUse ignores the stroke width; a curve points along its
  // control points: 90° at the start, −90° at the end.
  EXPECT_NEAR(u[0].A, 0, 1e-6);
  EXPECT_NEAR(u[0].B, 1, 1e-6);
  EXPECT_NEAR(u[1].B, -1, 1e-6);
}

TEST(SvgMarkers, LinesAndPolylinesHaveMarkersPolygonsNot) {
  TSvgRecordingRenderer r;
  DrawSvgBody(r,
              std::string(kMarkerDefs) +
                  "<line x2='10' y2='10' stroke='blue' marker-end='url(#u)'/>"
                  "<polyline points='0 0 10 0 10 10' marker-end='url(#u)'/>"
                  "<polygon points='0 0 10 0 10 10' marker-start='url(#u)' marker-end='url(#u)'/>");
  const std::vector<TVellumSvgMatrix> t = Transforms(r);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_NEAR(t[0].A, std::cos(std::numbers::pi / 4), 1e-6);  // 45° along the line
  EXPECT_NEAR(t[1].B, 1, 1e-6);  // 90°: the last polyline segment points down
  EXPECT_FLOAT_EQ(t[1].E, 10);
  EXPECT_FLOAT_EQ(t[1].F, 10);
}

TEST(SvgMarkers, ReferenceLoopsEndAndContextIsRestored) {
  TSvgRecordingRenderer r;
  // m1 uses itself and m2; m2 uses m1: each content draws once per level.
  DrawSvgBody(
      r,
      "<marker id='m1'><path d='M0 0 h1' marker-start='url(#m1)' marker-end='url(#m2)'/></marker>"
      "<marker id='m2'><path d='M0 0 h1' marker-start='url(#m1)'/></marker>"
      "<path d='M0 0 h5' stroke='lime' marker-start='url(#m1)'/>"
      "<rect width='1' height='1' fill='context-stroke'/>");
  // The path, m1's content, m2's content inside it (m1 is not drawn again),
  // then the rect.
  EXPECT_EQ(r.paths, 4);
  EXPECT_EQ(r.paint_states.back().Fill.ToHex(), "000000FF");  // no context outside markers
  // A chain of distinct markers stops at the nesting limit.
  std::string chain;
  for (int i = 0; i < 20; ++i) {
    chain += "<marker id='c" + std::to_string(i) + "'><path d='M0 0 h1' marker-start='url(#c" +
             std::to_string(i + 1) + ")'/></marker>";
  }
  r.Reset();
  DrawSvgBody(r, chain + "<path d='M0 0 h1' marker-start='url(#c0)'/>");
  EXPECT_EQ(r.paths, 1 + kSvgMaxMarkerDepth);
}

// Every number of a joined log, in order.
std::vector<double> Numbers(std::string log) {
  for (char& c : log) {
    if (c == '|') c = ' ';
  }
  std::vector<double> out;
  std::istringstream in(log);
  std::string token;
  while (in >> token) {
    std::istringstream t(token);
    double v;
    if (t >> v) out.push_back(v);
  }
  return out;
}

TEST(SvgClip, RelativePathsMapLikeTheirAbsoluteForm) {
  TSvgRecordingRenderer r;
  float w, h;
  ASSERT_TRUE(r.LoadFromString(
      "<svg><path id='rel' d='m10 10 l10 0 a5 5 0 0 1 10 0 h5 v5 q5 5 10 0 t5 5 s2 2 4 4 "
      "c1 1 2 2 3 3 z l1 1'/>"
      "<path id='abs' d='M10 10 L20 10 A5 5 0 0 1 30 10 H35 V15 Q40 20 45 15 T50 20 S52 22 54 24 "
      "C55 25 56 26 57 27 Z L11 11'/></svg>",
      w, h));
  const TVellumSvgMatrix m = Svg::ParseTransform("scale(2) rotate(30)");
  r.Reset();
  r.EmitClipGeometry(*r.Ids().at("rel"), m);
  const std::string rel = r.Joined();
  r.Reset();
  r.EmitClipGeometry(*r.Ids().at("abs"), m);
  const std::string abs = r.Joined();
  const std::vector<double> a = Numbers(rel), b = Numbers(abs);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-3) << i;
  // Every point is mapped: the first moves to M(10, 10).
  float x, y;
  m.Map(10, 10, x, y);
  EXPECT_EQ(r.log[0], "M " + TSvgRecordingRenderer::Num(x) + " " + TSvgRecordingRenderer::Num(y));
}

TEST(SvgClip, ClipPathChildren) {
  // A use child adds its target; rect radii come from each other even when
  // written as 0; a polygon's own transform is ignored; other children add
  // nothing.
  EXPECT_EQ(DrawSvgBody("<defs><rect id='r' x='1' width='2' height='2'/></defs>"
                        "<clipPath id='c'><use href='#r' x='50'/><polygon points='0 0 4 0 4 4' "
                        "transform='scale(2)'/><text>t</text></clipPath>"
                        "<g clip-path='url(#c)'/>"),
            "save|M 1 0|L 3 0|L 3 2|L 1 2|Z|M 0 0|L 4 0|L 4 4|Z|clip|restore");
  TSvgRecordingRenderer r;
  DrawSvgBody(
      r,
      "<clipPath id='c'><rect width='4' height='4' rx='1' ry='0' transform='translate(1 1)'/>"
      "</clipPath><g clip-path='url(#c)'/>");
  EXPECT_EQ(r.log[1], "M 2 1");  // rounded with 1 × 1, shifted by the child's transform
  EXPECT_EQ(r.log[3], "C 4.55228472 1 5 1.44771528 5 2");
  // A clip path that is missing does not clip; one without children clips to nothing.
  EXPECT_EQ(DrawSvgBody("<g clip-path='url(#none)'/>"), "save|restore");
  EXPECT_EQ(DrawSvgBody("<clipPath id='e'/><g clip-path='url(#e)'/>"), "save|clip|restore");
}

TEST(SvgClip, UseLoopsEnd) {
  TSvgRecordingRenderer r;
  DrawSvgBody(r,
              "<clipPath id='c'><use id='u' href='#u'/><use href='#c'/><use href='#v'/></clipPath>"
              "<g id='v'><use href='#c'/></g><g clip-path='url(#c)'/>");
  EXPECT_EQ(r.clips, 1);
}

}  // namespace
}  // namespace orvelle
