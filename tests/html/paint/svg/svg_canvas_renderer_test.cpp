// The SVG canvas renderer's calls on a recording canvas: fitting, the paint
// order of fills and strokes, gradient layers, pattern tiles, text runs,
// images and masks, and the limits that keep hostile pictures bounded.

#include "html/paint/svg/svg_canvas_renderer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "html/paint/support/recording_canvas.h"

namespace orvelle {
namespace {

// A recording canvas whose loaders give images: every stream decodes, files
// named "missing…" do not, and ".svg" files are pictures that cannot mask.
class TImageCanvas : public test::TRecordingCanvas {
 public:
  // The base call is made only for its record, so tests can count loads; its own result is
  // dropped, and the caller gets the handle of a newly added 10 by 10 image.
  TVellumImageHandle LoadImageFromStream(std::span<const uint8_t> data) override {
    TRecordingCanvas::LoadImageFromStream(data);
    return AddImage(10, 10);
  }
  TVellumImageHandle LoadImageFromFile(const std::string& name) override {
    TRecordingCanvas::LoadImageFromFile(name);
    // A failed load returns 0 only after the base call, so the attempt still shows in the recorded
    // calls. The tests on missing files count those attempts.
    if (name.starts_with("missing")) return 0;
    const TVellumImageHandle image = AddImage(10, 10);
    // The handle is valid either way: a ".svg" image loads and can be drawn, and only its use as a
    // mask is refused. That keeps "cannot mask" apart from "did not load".
    if (name.ends_with(".svg")) Unmaskable.insert(image);
    return image;
  }
};

// Holds a canvas and the renderer that draws on it. The canvas must be declared first: members are
// destroyed in reverse order, and the renderer still calls FreeImage on the canvas while it is
// being destroyed.
struct TPicture {
  TImageCanvas canvas;
  TVellumSvgCanvasRenderer renderer{&canvas};

  // Wraps the body in an svg root, so callers pass only its content and any root attributes. A
  // failed load is reported as a test failure, but the object is still built; the reported size is
  // not kept.
  explicit TPicture(const std::string& body, const std::string& root_attributes = "") {
    float w = 0, h = 0;
    EXPECT_TRUE(renderer.LoadFromString(
        "<svg xmlns='http://www.w3.org/2000/svg' " + root_attributes + ">" + body + "</svg>", w,
        h));
  }

  // Draws into (X, Y, W, H) and checks that every push met its pop.
  void Draw(float x = 0, float y = 0, float w = 100, float h = 100) {
    // Earlier calls are dropped first, so after Draw the canvas holds just this drawing. A test
    // that draws twice therefore reads the counts of the second drawing alone.
    canvas.ClearCalls();
    renderer.Draw(x, y, w, h);
    // Only the totals are compared, not the nesting. The last two checks make sure that no path
    // points or bounds are left over to leak into the next shape or drawing.
    EXPECT_EQ(canvas.Count("Save"), canvas.Count("Restore"));
    EXPECT_EQ(canvas.Count("PushOpacity"), canvas.Count("PopOpacity"));
    EXPECT_EQ(canvas.Count("PushMask"), canvas.Count("PopMask"));
    EXPECT_TRUE(renderer.Path().empty());
    EXPECT_FALSE(renderer.BoundsValid());
  }

  // The names of the painting calls, without path building, stroke state,
  // saves and transforms, joined with spaces.
  std::string Paints() const {
    // Works by exclusion: a call that is not listed below appears in the result, so unexpected
    // painting calls break the comparison. ClearPath and SetLineDash are kept on purpose, as tests
    // look for a discarded path or a dash that was set.
    std::string s;
    for (const auto& c : canvas.Calls) {
      if (c.Name == "MoveTo" || c.Name == "LineTo" || c.Name == "CurveTo" ||
          c.Name == "ClosePath" || c.Name == "BeginPath" || c.Name == "SetLineStyle" ||
          c.Name == "ClearLineDash" || c.Name == "Save" || c.Name == "Restore" ||
          c.Name == "Transform") {
        continue;
      }
      if (!s.empty()) s += ' ';
      s += c.Name;
    }
    return s;
  }
};

// Returns a copy, so the values outlive the temporary list in calls such as
// Args(Named("SetLineDash")[0]).
std::vector<float> Args(const test::TRecordedCall& c) {
  return c.Args;
}

// ---- Fitting the picture into the box ----

TEST(SvgCanvasDraw, ViewBoxIsScaledUniformlyAndCentred) {
  // The scale is the smaller of 200 / 100 and 200 / 50, which is 2. The picture is then 200 by
  // 100, and the 100 left over in height is split evenly, giving the move down by 50.
  TPicture p("<rect x='0' y='0' width='100' height='50'/>", "viewBox='0 0 100 50'");
  p.Draw(0, 0, 200, 200);
  const auto transforms = p.canvas.Named("Transform");
  ASSERT_EQ(transforms.size(), 3u);
  EXPECT_EQ(Args(transforms[0]), (std::vector<float>{1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(Args(transforms[1]), (std::vector<float>{1, 0, 0, 1, 0, 50}));  // moved down 50
  EXPECT_EQ(Args(transforms[2]), (std::vector<float>{2, 0, 0, 2, 0, 0}));   // scaled 2
  EXPECT_EQ(p.canvas.Count("PushClip"), 0u) << "overflow is visible by default";
  // The whole drawing sits between one outer Save and Restore, so the fitting transforms do not
  // stay on the caller's canvas.
  EXPECT_EQ(p.canvas.Calls.front().Name, "Save");
  EXPECT_EQ(p.canvas.Calls.back().Name, "Restore");
}

TEST(SvgCanvasDraw, OverflowHiddenClipsToTheViewBoxAndOriginMoves) {
  TPicture p("<rect width='10' height='10'/>", "viewBox='5 7 100 50' overflow='hidden'");
  p.Draw(10, 20, 100, 50);
  const auto clips = p.canvas.Named("PushClip");
  ASSERT_EQ(clips.size(), 1u);
  // Only the last four arguments are the clip's box. It starts at (0, 0) and not at the view box
  // origin (5, 7), so it belongs to the space before the move by (-5, -7).
  const std::vector<float> box(clips[0].Args.end() - 4, clips[0].Args.end());
  EXPECT_EQ(box, (std::vector<float>{0, 0, 100, 50}));
  const auto transforms = p.canvas.Named("Transform");
  ASSERT_EQ(transforms.size(), 3u);  // translate(10, 20), scale 1, translate(-5, -7)
  EXPECT_EQ(Args(transforms[0]), (std::vector<float>{1, 0, 0, 1, 10, 20}));
  EXPECT_EQ(Args(transforms[2]), (std::vector<float>{1, 0, 0, 1, -5, -7}));
}

// ---- Fills and strokes ----

TEST(SvgCanvasPaint, OneStopGradientPaintsNothingAndLeavesNoPath) {
  // The first rectangle's path is already built when its gradient turns out to have too few stops,
  // so it has to be thrown away with ClearPath. Without that, the blue fill would cover both
  // rectangles.
  TPicture p(
      "<linearGradient id='g'><stop offset='0' stop-color='red'/></linearGradient>"
      "<rect width='10' height='10' fill='url(#g)'/>"
      "<rect x='20' width='5' height='5' fill='#0000ff'/>");
  p.Draw();
  EXPECT_EQ(p.Paints(), "ClearPath FillPath");
  const auto fills = p.canvas.Named("FillPath");
  EXPECT_EQ(Args(fills[0]), (std::vector<float>{0, 0, 255, 255, 0}));
  // The second rectangle's path starts afresh after the discarded one.
  const auto moves = p.canvas.Named("MoveTo");
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(Args(moves[1]), (std::vector<float>{20, 0}));
}

// The canvas turns the blend mode down, so nothing was begun and EndBlendMode must not follow. The
// red fill is given up rather than painted unblended, while the blue stroke needs no blend group
// and is still drawn.
TEST(SvgCanvasPaint, RefusedBlendModeDropsTheFillButKeepsTheStroke) {
  TPicture p(
      "<rect width='10' height='10' fill='red' stroke='blue' style='mix-blend-mode:multiply'/>");
  p.Draw();
  EXPECT_EQ(p.Paints(), "BeginBlendMode StrokePath");
  EXPECT_EQ(p.canvas.Count("EndBlendMode"), 0u);
}

// With the stroke first, the two paints need separate calls. The second rectangle has the normal
// order and goes out as one FillStrokePath.
TEST(SvgCanvasPaint, PaintOrderStrokeDrawsTheFillOverTheStroke) {
  TPicture p(
      "<rect width='10' height='10' fill='red' stroke='blue' paint-order='stroke'/>"
      "<rect width='10' height='10' fill='red' stroke='blue'/>");
  p.Draw();
  EXPECT_EQ(p.Paints(), "StrokePath FillPath FillStrokePath");
  // The fill replays the same path the stroke consumed.
  size_t first_fill_moves = 0;
  // Counts the MoveTo calls up to the first plain FillPath: one for the stroked path and one for
  // its replay. FillStrokePath is a different name and does not stop the loop.
  for (const auto& c : p.canvas.Calls) {
    if (c.Name == "FillPath") break;
    first_fill_moves += c.Name == "MoveTo";
  }
  EXPECT_EQ(first_fill_moves, 2u);
}

TEST(SvgCanvasPaint, DashBelongsToItsShapeOnly) {
  TPicture p(
      "<line x2='100' fill='none' stroke='black' stroke-dasharray='4 2' stroke-dashoffset='1'/>"
      "<line y1='5' x2='100' y2='5' fill='none' stroke='black'/>");
  p.Draw();
  EXPECT_EQ(p.Paints(), "SetLineDash StrokePath StrokePath");
  // The dash lengths come first and the offset last, so 4 2 with offset 1 is recorded as 4, 2, 1.
  EXPECT_EQ(Args(p.canvas.Named("SetLineDash")[0]), (std::vector<float>{4, 2, 1}));
  // Between the two strokes the dash is cleared.
  bool cleared = false, first_stroke = false;
  // The loop stops at the second stroke, so only a clear that falls between the two strokes
  // counts. A clear after both would be too late, as the second line would already have been drawn
  // dashed.
  for (const auto& c : p.canvas.Calls) {
    if (c.Name == "StrokePath" && first_stroke) break;
    if (c.Name == "StrokePath") first_stroke = true;
    if (first_stroke && c.Name == "ClearLineDash") cleared = true;
  }
  EXPECT_TRUE(cleared);
  EXPECT_TRUE(p.canvas.Dash().empty());
}

// A plain fill and a gradient stroke cannot share one call, so the rectangle is filled first and
// its path is built again for the stroke.
TEST(SvgCanvasPaint, StrokeWithGradientReplaysAfterTheFill) {
  TPicture p(
      "<linearGradient id='g'><stop offset='0' stop-color='red'/>"
      "<stop offset='1' stop-color='blue'/></linearGradient>"
      "<rect x='10' y='20' width='100' height='50' fill='green' stroke='url(#g)'/>");
  p.Draw(0, 0, 200, 200);
  // (The base canvas's gradient stroke ends its path with ClearPath.)
  EXPECT_EQ(p.Paints(), "FillPath StrokePathLinearGradient ClearPath");
  // Bounding-box units mapped into the box: the line runs along x at the
  // box's top (y1 = y2 = 0).
  EXPECT_FLOAT_EQ(p.canvas.LastLinear.StartX, 10);
  // The end x is 10 + 1 × 100 = 110: the unit-box coordinate times the box width, plus the box's
  // left edge.
  EXPECT_FLOAT_EQ(p.canvas.LastLinear.EndX, 110);
  EXPECT_FLOAT_EQ(p.canvas.LastLinear.StartY, 20);
  // The end points already include the box mapping. A transform on top of it would map them twice.
  EXPECT_FALSE(p.canvas.LastLinear.HasTransform);
}

// For a fill, the box mapping travels as a transform and the centre and radii stay in unit-box
// numbers. This is what lets a circle in the unit box become an ellipse in a box of 100 by 50.
TEST(SvgCanvasPaint, BoundingBoxGradientCarriesTheBoxTransform) {
  TPicture p(
      "<radialGradient id='g' gradientTransform='translate(0.25 0) scale(2)'>"
      "<stop offset='0' stop-color='red' stop-opacity='0.5'/>"
      "<stop offset='1' stop-color='blue'/></radialGradient>"
      "<rect x='10' y='20' width='100' height='50' fill='url(#g)' fill-opacity='0.5'/>");
  p.Draw(0, 0, 200, 200);
  EXPECT_EQ(p.canvas.Count("FillPathRadialGradient"), 1u);
  const TVellumRadialGradientLayer& g = p.canvas.LastRadial;
  ASSERT_TRUE(g.HasTransform);
  // A and D are the box's width and height, E and F its top left corner, so the unit point (1, 1)
  // lands on (110, 70).
  EXPECT_FLOAT_EQ(g.Transform.A, 100);
  EXPECT_FLOAT_EQ(g.Transform.D, 50);
  EXPECT_FLOAT_EQ(g.Transform.E, 10);
  EXPECT_FLOAT_EQ(g.Transform.F, 20);
  // The gradient transform works in the unit box: centre 0.5 → 1.25, radii × 2.
  EXPECT_FLOAT_EQ(g.CenterX, 1.25f);
  // The gradient transform scales first and then moves: x is 0.5 × 2 + 0.25 = 1.25 and y is 0.5 ×
  // 2 = 1. The radii are 0.5 × 2 = 1.
  EXPECT_FLOAT_EQ(g.CenterY, 1.0f);
  EXPECT_FLOAT_EQ(g.RadiusX, 1.0f);
  EXPECT_FLOAT_EQ(g.RadiusY, 1.0f);
  ASSERT_EQ(g.ColorPoints.size(), 2u);
  EXPECT_EQ(g.ColorPoints[0].Color.Alpha, 64);  // 128 × 0.5, rounded
  // The second stop is opaque, so only the fill opacity acts on it: 255 × 0.5 = 127.5, rounded up
  // to 128.
  EXPECT_EQ(g.ColorPoints[1].Color.Alpha, 128);
}

// Both lines have a bounding box of height 0. The first gradient uses user space and strokes
// normally; the second needs the box, so its path is discarded, which gives the last ClearPath.
TEST(SvgCanvasPaint, UserSpaceGradientStrokesAStraightLine) {
  TPicture p(
      "<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='0' x2='100'>"
      "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient>"
      "<linearGradient id='b'>"
      "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient>"
      "<line x1='0' y1='5' x2='100' y2='5' fill='none' stroke='url(#g)'/>"
      "<line x1='0' y1='5' x2='100' y2='5' fill='none' stroke='url(#b)'/>");
  p.Draw();
  // A box without height has no bounding-box units, but user space needs
  // none. (The base canvas's gradient stroke ends with ClearPath too.)
  EXPECT_EQ(p.Paints(), "StrokePathLinearGradient ClearPath ClearPath");
}

// The first matrix row takes red from blue and the third takes blue from red, while green and
// alpha pass through. Pure red (255, 0, 0) must therefore arrive as (0, 0, 255).
TEST(SvgCanvasPaint, ColourMatrixAppliesToFillAndStops) {
  TPicture p(
      "<filter id='swap'><feColorMatrix values='0 0 1 0 0 0 1 0 0 0 1 0 0 0 0 0 0 0 1 0'/>"
      "</filter><rect width='10' height='10' fill='#ff0000' filter='url(#swap)'/>");
  p.Draw();
  const auto fills = p.canvas.Named("FillPath");
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(Args(fills[0]), (std::vector<float>{0, 0, 255, 255, 0}));
}

// Opacities are kept as written; the alphas made from them never leave a byte.
TEST(SvgCanvasPaint, OpacitiesOutsideTheRangeClamp) {
  // The middle of the range is 255 × 0.5 = 127.5, rounded to 128. The value 1e30 shows that the
  // clamp holds for numbers far too large for an integer.
  struct {
    const char* attributes;
    float fill_alpha;
    float stroke_alpha;
  } cases[] = {
      {"fill-opacity='2' stroke-opacity='2'", 255, 255},
      {"fill-opacity='-1' stroke-opacity='-1'", 0, 0},
      {"fill-opacity='0.5' stroke-opacity='1e30'", 128, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    TPicture p(std::string("<rect width='10' height='10' fill='#000' stroke='#000' ") +
               c.attributes + "/>");
    p.Draw();
    const auto calls = p.canvas.Named("FillStrokePath");
    ASSERT_EQ(calls.size(), 1u);
    // A FillStrokePath record starts with the fill colour's four channels, followed by the stroke
    // colour's four, so the alphas are at 3 and 7.
    EXPECT_EQ(calls[0].Args[3], c.fill_alpha);
    EXPECT_EQ(calls[0].Args[7], c.stroke_alpha);
  }
  // A negative group opacity is pushed as 0. The group is still opened and closed as usual, so the
  // pushes and pops stay balanced.
  for (const auto& [opacity, pushed] : {std::pair{"-1", 0.0f}, std::pair{"0.25", 0.25f}}) {
    TPicture p(std::string("<g opacity='") + opacity + "'><rect width='1' height='1'/></g>");
    p.Draw();
    const auto pushes = p.canvas.Named("PushOpacity");
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].Args[0], pushed);
  }
}

// Dash patterns that cannot be drawn are solid.
TEST(SvgCanvasPaint, UndrawableDashesAreSolid) {
  struct {
    const char* dashes;
    const char* length;
    bool dashed;
  } cases[] = {
      {"0 0", "100", false},        // sum 0
      {"0.0001", "100000", false},  // 2·10⁹ dashes
      {"5", "100000", true},        // 20,000 dashes
      {"1 1", "100001", false},     // just over 100,000
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dashes);
    TPicture p(std::string("<line x2='") + c.length +
               "' fill='none' stroke='black' stroke-dasharray='" + c.dashes + "'/>");
    // The time limit catches a renderer that steps through the dashes before it has checked how
    // many there will be.
    const auto start = std::chrono::steady_clock::now();
    p.Draw();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(p.canvas.Count("SetLineDash"), c.dashed ? 1u : 0u);
    // Whatever happens to the dash, the line itself must still be stroked exactly once.
    EXPECT_EQ(p.canvas.Count("StrokePath"), 1u);
  }
}

// Builds the path by hand, with no document loaded, to feed in a point that is infinite. The
// finite point that follows does not rescue the path: one bad point discards all of it.
TEST(SvgCanvasPaint, NonFinitePointDiscardsThePath) {
  TImageCanvas canvas;
  TVellumSvgCanvasRenderer r(&canvas);
  r.MoveTo(0, 0);
  r.LineTo(std::numeric_limits<float>::infinity(), 1);
  r.LineTo(5, 5);
  r.PaintPath(TVellumSvgState{});
  EXPECT_EQ(canvas.Count("FillPath"), 0u);
  EXPECT_EQ(canvas.Count("ClearPath"), 1u);
  // Checks every recorded call and not only the fills, so the infinity must not reach the canvas
  // by path building either.
  for (const auto& c : canvas.Calls) {
    for (float v : c.Args) EXPECT_TRUE(std::isfinite(v)) << c.Name;
  }
  EXPECT_TRUE(r.Path().empty());
}

// ---- Patterns ----

TEST(SvgCanvasPattern, TilesCoverTheShape) {
  // The tiles are 10 by 10 in a shape of 100 by 100, so there are 10 × 10 = 100 of them, each with
  // one filled rectangle. The stroke is not part of the tiling and appears once.
  TPicture p(
      "<pattern id='p' patternUnits='userSpaceOnUse' width='10' height='10'>"
      "<rect width='5' height='5' fill='red'/></pattern>"
      "<rect width='100' height='100' fill='url(#p)' stroke='blue'/>");
  p.Draw(0, 0, 100, 100);
  EXPECT_EQ(p.canvas.Count("FillPath"), 100u);
  EXPECT_EQ(p.canvas.Count("ClipToPath"), 101u);  // the shape, then each tile
  // The stroke comes last, on the shape's own path, with its stroke state.
  EXPECT_EQ(p.canvas.Calls.back().Name, "Restore");
  const auto strokes = p.canvas.Named("StrokePath");
  ASSERT_EQ(strokes.size(), 1u);
}

TEST(SvgCanvasPattern, TooManyTilesDrawNone) {
  // A size of 0.01 gives 10,000 tiles a side and 10⁸ in all. A size of 1e-30 gives about 10³² a
  // side, and the product fits neither a float nor a 64-bit integer, so the limit has to hold
  // there too.
  for (const char* size : {"0.01", "1e-30"}) {
    SCOPED_TRACE(size);
    TPicture p(std::string("<pattern id='p' patternUnits='userSpaceOnUse' width='") + size +
               "' height='" + size +
               "'><rect width='5' height='5'/></pattern>"
               "<rect width='100' height='100' fill='url(#p)'/>");
    const auto start = std::chrono::steady_clock::now();
    p.Draw();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(p.canvas.Count("FillPath"), 0u);
    // The one clip is the shape's own. No tile is started after it, since each tile would add a
    // clip of its own.
    EXPECT_EQ(p.canvas.Count("ClipToPath"), 1u);
  }
}

// Counts saves and keeps only the latest calls: a drawing that runs to the
// element budget makes millions of them.
class TCountingCanvas : public TImageCanvas {
 public:
  // The totals are kept here because Calls is emptied along the way and Count would miss the
  // earlier saves.
  int64_t saves = 0, restores = 0;
  void Save() override {
    ++saves;
    // Save is a good place to trim the list, as it is called again and again throughout a long
    // drawing. Neither override calls the base class, so saves and restores are not recorded
    // themselves.
    if (Calls.size() > 10000) Calls.clear();
  }
  void Restore() override { ++restores; }
};

// Three levels of 10,000 tiles each would come to 10¹² tiles, so the nesting limit alone is not
// enough and the element budget has to end the drawing.
TEST(SvgCanvasPattern, SelfUsingPatternEndsPromptly) {
  // Every level would draw 10,000 tiles of the same content again.
  TCountingCanvas canvas;
  TVellumSvgCanvasRenderer r(&canvas);
  float w, h;
  ASSERT_TRUE(
      r.LoadFromString("<svg><pattern id='p' patternUnits='userSpaceOnUse' width='1' height='1'>"
                       "<rect width='100' height='100' fill='url(#p)'/></pattern>"
                       "<rect width='100' height='100' fill='url(#p)'/></svg>",
                       w, h));
  r.Draw(0, 0, 100, 100);
  // The count must equal the budget exactly: less would mean that something else ended the
  // drawing, more that elements were drawn past the limit.
  EXPECT_EQ(r.ElementsDrawn(), kSvgMaxDrawnElements);
  // The budget runs out deep inside nested tiles, and each open level must still restore what it
  // saved.
  EXPECT_EQ(canvas.saves, canvas.restores);
}

TEST(SvgCanvasPattern, NestedPatternsStopAtThreeLevels) {
  TPicture p(
      "<pattern id='p' patternUnits='userSpaceOnUse' width='100' height='100'>"
      "<rect width='100' height='100' fill='url(#p)'/></pattern>"
      "<rect width='100' height='100' fill='url(#p)'/>");
  p.Draw();
  // Three levels of content (a clip for the shape and one for its tile),
  // then the innermost rectangle has neither content nor an image.
  EXPECT_EQ(p.canvas.Count("ClipToPath"), 3u * 2);
  EXPECT_EQ(p.renderer.ElementsDrawn(), 2 + 3);  // pattern, rectangle, three contents
}

TEST(SvgCanvasPattern, ImagePatternsBelowTheContentLevelsTileTheImage) {
  // Content draws three levels deep; the fourth pattern shows its image.
  TPicture p(
      "<pattern id='img' patternUnits='userSpaceOnUse' width='10' height='10'>"
      "<image width='10' height='10' href='tile.png'/></pattern>"
      "<pattern id='c' patternUnits='userSpaceOnUse' width='100' height='100'>"
      "<rect width='30' height='20' fill='url(#img)'/></pattern>"
      "<pattern id='b' patternUnits='userSpaceOnUse' width='100' height='100'>"
      "<rect width='30' height='20' fill='url(#c)'/></pattern>"
      "<pattern id='a' patternUnits='userSpaceOnUse' width='100' height='100'>"
      "<rect width='30' height='20' fill='url(#b)'/></pattern>"
      "<rect width='30' height='20' fill='url(#a)'/>");
  p.Draw();
  const auto tiled = p.canvas.Named("DrawImageTiled");
  ASSERT_EQ(tiled.size(), 1u);
  // The first argument is left out. The rest are the tile (0, 0, 10, 10) and the box to cover (0,
  // 0, 30, 20).
  EXPECT_EQ(std::vector<float>(tiled[0].Args.begin() + 1, tiled[0].Args.end()),
            (std::vector<float>{0, 0, 10, 10, 0, 0, 30, 20}));
  EXPECT_EQ(p.canvas.Count("DrawImage"), 6u);  // the base tiling: 3 × 2 tiles
}

TEST(SvgCanvasPattern, ImageContentIsDrawnPerTile) {
  TPicture p(
      "<pattern id='p' patternUnits='userSpaceOnUse' width='10' height='10'>"
      "<image width='10' height='10' href='tile.png'/></pattern>"
      "<rect width='30' height='20' fill='url(#p)'/>");
  p.Draw();
  // The box is 30 by 20 and the tile 10 by 10, so 3 × 2 = 6 images are drawn. They all share one
  // loaded file.
  EXPECT_EQ(p.canvas.Count("DrawImage"), 6u);
  EXPECT_EQ(p.canvas.Count("LoadImageFromFile"), 1u);
}

// ---- Text ----

TEST(SvgCanvasText, LetterSpacingAndDecorations) {
  TPicture p(
      "<text x='10' y='50' font-size='20' letter-spacing='2' text-decoration='underline'>abc"
      "</text>");
  // The character width must be set before drawing, as the run positions below are built from it.
  p.canvas.ChWidth = 8;
  p.Draw();
  const auto runs = p.canvas.Named("DrawTextBaseline");
  ASSERT_EQ(runs.size(), 3u);
  // Each code point is its own run, 8 px wide plus 2 px a gap.
  EXPECT_EQ(runs[0].Args[5], 10);
  EXPECT_EQ(runs[1].Args[5], 20);
  EXPECT_EQ(runs[2].Args[5], 30);
  EXPECT_EQ(runs[2].Args[6], 50);
  const auto lines = p.canvas.Named("DrawLine");
  ASSERT_EQ(lines.size(), 1u);
  // colour, style 0, (10, 53) to (38, 53), thickness 1.
  EXPECT_EQ(std::vector<float>(lines[0].Args.begin() + 4, lines[0].Args.end()),
            (std::vector<float>{0, 10, 53, 38, 53, 1}));
  // Three characters of 8 make 24. Spacing adds 2 for each of the two gaps and nothing after the
  // last character, giving 28, which is also the underline's length from 10 to 38.
  EXPECT_FLOAT_EQ(p.renderer.MeasureText("abc", p.renderer.RootState()), 24);
  TVellumSvgState spaced = p.renderer.RootState();
  spaced.LetterSpacing = 2;
  EXPECT_FLOAT_EQ(p.renderer.MeasureText("abc", spaced), 28);
}

TEST(SvgCanvasText, OverlineAndLineThroughFollowTheFontMetrics) {
  TPicture p(
      "<text y='50' font-size='20' text-decoration='overline line-through' fill='none' "
      "stroke='#00f'>ab</text>");
  p.Draw();
  EXPECT_EQ(p.canvas.Count("StrokeTextBaseline"), 1u);
  EXPECT_EQ(p.canvas.Count("DrawTextBaseline"), 0u);
  const auto lines = p.canvas.Named("DrawLine");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Args[2], 255) << "the stroke colour without a fill";
  // Argument 6 is the line's starting y. The overline sits one ascent above the baseline, and the
  // line-through half an x-height above it: 50 - 5 = 45.
  EXPECT_EQ(lines[0].Args[6], 50 - p.canvas.Ascent);
  EXPECT_EQ(lines[1].Args[6], 50 - 20 / 2 * 0.5f);  // x-height 10
}

// Text is drawn here as a plain coloured run, so a gradient can give it only one colour. The first
// stop gives (0, 255, 0), and the fill opacity gives the alpha 255 × 0.5, rounded to 128.
TEST(SvgCanvasText, GradientFillLendsItsFirstStop) {
  TPicture p(
      "<linearGradient id='g'><stop offset='0' stop-color='#00ff00'/>"
      "<stop offset='1' stop-color='red'/></linearGradient>"
      "<text y='20' fill='url(#g)' fill-opacity='0.5'>a</text>");
  p.Draw();
  const auto runs = p.canvas.Named("DrawTextBaseline");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(std::vector<float>(runs[0].Args.begin(), runs[0].Args.begin() + 4),
            (std::vector<float>{0, 255, 0, 128}));
}

// Size 16.005 is close enough to 16 to reuse its font; 16.02 is not, and bold needs a font of its
// own. That makes three fonts. Each new one replaces the one before, so two are deleted and the
// last is still in use.
TEST(SvgCanvasText, FontsAreMadeOnlyOnChange) {
  TPicture p(
      "<text y='20' font-size='16'>a</text><text y='40' font-size='16.005'>b</text>"
      "<text y='60' font-size='16.02'>c</text><text y='80' font-weight='bold'>d</text>");
  p.Draw();
  EXPECT_EQ(p.canvas.Count("CreateFont"), 3u);
  EXPECT_EQ(p.canvas.Count("DeleteFont"), 2u);
}

// ---- Images and masks ----

TEST(SvgCanvasImage, AnImageReferencedTwiceLoadsOnce) {
  TPicture p(
      "<image width='10' height='10' href='data:image/png;base64,AAAA'/>"
      "<image x='20' width='10' height='10' href='data:image/png;base64,AAAA'/>"
      "<image x='40' width='10' height='10' href='missing.png'/>"
      "<image x='60' width='10' height='10' href='missing.png'/>");
  p.Draw();
  EXPECT_EQ(p.canvas.Count("LoadImageFromStream"), 1u);
  EXPECT_EQ(p.canvas.Count("LoadImageFromFile"), 1u) << "a failure is tried once a drawing";
  // Only the two data images are drawn; the missing file leaves no DrawImage call.
  EXPECT_EQ(p.canvas.Count("DrawImage"), 2u);
  p.Draw();
  EXPECT_EQ(p.canvas.Count("LoadImageFromStream"), 0u);
  EXPECT_EQ(p.canvas.Count("LoadImageFromFile"), 1u) << "and again at the next drawing";
  // Only the image that loaded is kept across drawings. The failure is not stored as an image,
  // which is why the file is tried again.
  EXPECT_EQ(p.renderer.ImageCount(), 1u);
}

// The two addresses also share their first 150 data characters and differ only in the middle. A
// cache key made from the length and the ends would show the first image twice.
TEST(SvgCanvasImage, LongDataUrisWithTheSameLengthAndTailAreTwoImages) {
  const std::string tail(40, 'B');
  const std::string a = "data:image/png;base64," + std::string(300, 'A') + tail;
  const std::string b =
      "data:image/png;base64," + std::string(150, 'A') + std::string(150, 'C') + tail;
  TPicture p("<image width='10' height='10' href='" + a +
             "'/><image width='10' height='10' href='" + b + "'/>");
  p.Draw();
  EXPECT_EQ(p.canvas.Count("LoadImageFromStream"), 2u);
  const auto draws = p.canvas.Named("DrawImage");
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_NE(draws[0].Args[0], draws[1].Args[0]);
}

TEST(SvgCanvasImage, ImagesAreFreedWithTheRenderer) {
  // The canvas is declared outside the inner block so that it outlives the renderer and can still
  // be read after the renderer is gone.
  auto canvas = std::make_unique<TImageCanvas>();
  {
    TVellumSvgCanvasRenderer r(canvas.get());
    float w, h;
    ASSERT_TRUE(r.LoadFromString("<svg><image width='1' height='1' href='a.png'/></svg>", w, h));
    r.Draw(0, 0, 10, 10);
    // Clearing the calls just before the block ends leaves only what the renderer's destructor
    // does.
    canvas->ClearCalls();
  }
  EXPECT_EQ(canvas->Count("FreeImage"), 1u);
}

TEST(SvgCanvasImage, MasksArePushedOnlyWhenTheCanvasCanMask) {
  const std::string mask =
      "<mask id='m' x='0' y='0' width='10' height='10'><image width='10' height='10' href='";
  {
    TPicture p(mask + "mask.png'/></mask><g mask='url(#m)'><rect width='5' height='5'/></g>");
    p.Draw();
    EXPECT_EQ(p.canvas.Count("PushMask"), 1u);
  }
  // There are two ways to fail: the first image loads but cannot serve as a mask, and the second
  // does not load at all.
  for (const char* href : {"picture.svg", "missing.png"}) {
    SCOPED_TRACE(href);
    // Inside an opacity group: the group must end as it began.
    TPicture p(mask + href +
               "'/></mask><g opacity='0.5'><g mask='url(#m)'><rect width='5' height='5'/></g>"
               "<rect x='6' width='5' height='5'/></g>");
    p.Draw();
    EXPECT_EQ(p.canvas.Count("PushMask"), 0u);
    EXPECT_EQ(p.canvas.Count("PopMask"), 0u);
    // A result of 0 means that the painting calls start with PushOpacity. The check below takes
    // the last 10 characters, the length of "PopOpacity", so the group also closes last.
    EXPECT_EQ(p.Paints().find("PushOpacity"), 0u);
    const std::string paints = p.Paints();
    EXPECT_EQ(paints.substr(paints.size() - 10), "PopOpacity");
    // A mask that cannot be used is ignored: the masked rectangle is painted like the one beside
    // it.
    EXPECT_EQ(p.canvas.Count("FillPath"), 2u);
  }
}

}  // namespace
}  // namespace orvelle
