// Paint servers on the drawing surface: gradient fills and strokes through
// gradient layers, and pattern tiles drawn from content or an image.

#include <algorithm>
#include <cmath>

#include "html/paint/svg/svg_canvas_renderer.h"
#include "html/paint/svg/svg_guards.h"
#include "html/paint/svg/svg_text_util.h"

namespace orvelle {
namespace {

// A box narrower or lower than this has no bounding-box units.
constexpr double kMinBoxSize = 0.001;
// Matrices with a smaller determinant are not inverted.
constexpr double kMinDeterminant = 1e-10;
// Tile indices beyond this are not drawn (their positions lose all
// precision long before).
constexpr double kMaxTileIndex = 1e15;

// Each stop's colour goes through PaintColor, so the state's filter and the fill or stroke opacity
// are already in the points; the gradient painters push no opacity on the canvas for them. Stops
// keep the order they have in the gradient.
void AddColorPoints(TVellumGradientBase& layer, const TVellumSvgGradient& g,
                    const TVellumSvgState& state, float opacity) {
  layer.ColorPoints.reserve(g.Stops.size());
  for (const TVellumSvgGradientStop& stop : g.Stops) {
    layer.ColorPoints.push_back(MakeColorPoint(
        stop.Offset, TVellumSvgCanvasRenderer::PaintColor(stop.Color, state, opacity)));
  }
}

// A null matrix means the gradient has no transform, and the point stays as it is.
void MapPoint(const TVellumSvgMatrix* t, float& x, float& y) {
  if (t) t->Map(x, y, x, y);
}

// The length of the transformed x unit vector, so a rotation does not change it: A = 0, B = 2
// gives 2. Only the length survives, which is why a radial layer gets two axis radii and no
// rotation or skew from the matrix.
float ScaleX(const TVellumSvgMatrix* t) {
  return t ? SvgFinite(std::hypot(double{t->A}, double{t->B})) : 1.0f;
}
float ScaleY(const TVellumSvgMatrix* t) {
  return t ? SvgFinite(std::hypot(double{t->C}, double{t->D})) : 1.0f;
}

// False for NaN as well as for either infinity.
bool Finite(std::initializer_list<double> values) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

}  // namespace

// ---- Gradients ----

namespace {

// What the gradient servers share: the resolved gradient, its transform and
// the path's box. False when the server paints nothing.
struct TGradientSetup {
  TVellumSvgGradient* G = nullptr;
  bool HasT = false;
  TVellumSvgMatrix T;
  double X = 0, Y = 0, W = 0, H = 0;
  // Points into this struct, so it must not be used after the setup goes out of scope.
  const TVellumSvgMatrix* Matrix() const { return HasT ? &T : nullptr; }
};

// The tests both gradient servers make before painting.
bool SetUpGradient(TVellumSvgRendererBase& r, const std::string& id, bool bounds_valid, float min_x,
                   float min_y, float max_x, float max_y, TGradientSetup& s) {
  s.G = r.ResolveGradient(id);
  // A gradient with fewer than two stops paints nothing here, not even a solid colour. Invalid
  // bounds are refused before the box is computed from them.
  if (!s.G || s.G->Stops.size() < 2 || !bounds_valid) return false;
  s.X = min_x;
  s.Y = min_y;
  // Subtracted in double, because two large floats of opposite sign could overflow a float.
  s.W = double{max_x} - min_x;
  s.H = double{max_y} - min_y;
  // Only bounding-box units need a box with an extent: a gradient in user
  // space still strokes a horizontal line.
  if (!s.G->UserSpaceOnUse && (s.W < kMinBoxSize || s.H < kMinBoxSize)) return false;
  if (!s.G->TransformText.empty()) {
    s.HasT = true;
    s.T = TVellumSvgRendererBase::ParseTransform(s.G->TransformText);
  }
  return true;
}

}  // namespace

// The fill hands its coordinates to the layer in the gradient's own units and lets the layer's
// transform carry the unit box onto the shape, whereas StrokeWithGradient computes the final
// coordinates itself.
void TVellumSvgCanvasRenderer::FillWithGradient(const TVellumSvgState& state) {
  TGradientSetup s;
  if (!SetUpGradient(*this, state.FillUrl, bounds_valid_, min_x_, min_y_, max_x_, max_y_, s)) {
    canvas_->ClearPath();
    return;
  }
  const uint8_t rule = state.EvenOdd ? kFillRuleEvenOdd : 0;
  const TVellumSvgGradient& g = *s.G;
  const auto box_transform = [&](TVellumGradientBase& layer) {
    if (g.UserSpaceOnUse) return;
    // The unit square onto the box: the gradient's own transform works
    // inside the unit box, before this.
    layer.HasTransform = true;
    // With a box at X = 10 and W = 200, unit coordinate 0 lands at 10, 0.5 at 110 and 1 at 210.
    // User-space gradients return above and leave the layer without a transform.
    layer.Transform = {SvgFinite(s.W), 0, 0, SvgFinite(s.H), SvgFinite(s.X), SvgFinite(s.Y)};
  };
  if (g.Kind == TVellumSvgGradientKind::sgLinear) {
    TVellumLinearGradientLayer layer;
    box_transform(layer);
    layer.StartX = g.X1;
    layer.StartY = g.Y1;
    layer.EndX = g.X2;
    layer.EndY = g.Y2;
    // The points are mapped here, ahead of the layer's transform, which gives the order the box
    // needs: in bounding-box units a shift of 0.5 moves the start by half the box.
    MapPoint(s.Matrix(), layer.StartX, layer.StartY);
    MapPoint(s.Matrix(), layer.EndX, layer.EndY);
    AddColorPoints(layer, g, state, state.FillOpacity);
    canvas_->FillPathLinearGradient(layer, rule);
  } else {
    TVellumRadialGradientLayer layer;
    box_transform(layer);
    layer.CenterX = g.CX;
    layer.CenterY = g.CY;
    MapPoint(s.Matrix(), layer.CenterX, layer.CenterY);
    // In bounding-box units the radii are still fractions here. The layer's transform stretches
    // them, so R = 0.5 on a 200 by 100 box becomes an ellipse of 100 by 50.
    layer.RadiusX = SvgFinite(double{g.R} * ScaleX(s.Matrix()));
    layer.RadiusY = SvgFinite(double{g.R} * ScaleY(s.Matrix()));
    AddColorPoints(layer, g, state, state.FillOpacity);
    canvas_->FillPathRadialGradient(layer, rule);
  }
}

// The layer gets no transform in this method. Box units are resolved by px and py, then the
// gradient's matrix is applied to the result.
void TVellumSvgCanvasRenderer::StrokeWithGradient(const TVellumSvgState& state) {
  TGradientSetup s;
  if (!SetUpGradient(*this, state.StrokeUrl, bounds_valid_, min_x_, min_y_, max_x_, max_y_, s)) {
    canvas_->ClearPath();
    return;
  }
  const TVellumSvgGradient& g = *s.G;
  // Bounding-box units are mapped into the box first; the gradient's own
  // transform then works in user space.
  const auto px = [&](float v) { return g.UserSpaceOnUse ? v : SvgFinite(s.X + s.W * v); };
  const auto py = [&](float v) { return g.UserSpaceOnUse ? v : SvgFinite(s.Y + s.H * v); };
  if (g.Kind == TVellumSvgGradientKind::sgLinear) {
    TVellumLinearGradientLayer layer;
    layer.StartX = px(g.X1);
    layer.StartY = py(g.Y1);
    layer.EndX = px(g.X2);
    layer.EndY = py(g.Y2);
    MapPoint(s.Matrix(), layer.StartX, layer.StartY);
    MapPoint(s.Matrix(), layer.EndX, layer.EndY);
    AddColorPoints(layer, g, state, state.StrokeOpacity);
    canvas_->StrokePathLinearGradient(layer, state.StrokeWidth);
  } else {
    TVellumRadialGradientLayer layer;
    layer.CenterX = px(g.CX);
    layer.CenterY = py(g.CY);
    // Each axis takes its own side of the box, matching the ellipse that a fill gets from the
    // layer's transform.
    const double rx = g.UserSpaceOnUse ? g.R : s.W * g.R;
    const double ry = g.UserSpaceOnUse ? g.R : s.H * g.R;
    MapPoint(s.Matrix(), layer.CenterX, layer.CenterY);
    layer.RadiusX = SvgFinite(rx * ScaleX(s.Matrix()));
    layer.RadiusY = SvgFinite(ry * ScaleY(s.Matrix()));
    AddColorPoints(layer, g, state, state.StrokeOpacity);
    canvas_->StrokePathRadialGradient(layer, state.StrokeWidth);
  }
}

// ---- Patterns ----

void TVellumSvgCanvasRenderer::PaintPattern(const TVellumSvgState& state) {
  // The shape's path becomes a clip and the tiles are painted through it, so the fill rule matters
  // only for that clip. Exits before the clip clear the canvas path themselves.
  const uint8_t rule = state.EvenOdd ? kFillRuleEvenOdd : 0;
  TVellumSvgPatternInfo info;
  if (!ResolvePattern(state.FillUrl, info) || !bounds_valid_) {
    canvas_->ClearPath();
    return;
  }
  // The depth is 0 for a shape outside any pattern and DrawPatternContent raises it, so depths 0,
  // 1 and 2 draw content. At 3 the pattern falls back to its image, if it has one, which also ends
  // a pattern that refers to itself.
  const bool use_content = info.HasContent && pattern_depth_ < kSvgMaxPatternDepth;
  TVellumImageHandle image = 0;
  if (!use_content && !info.ImageHref.empty()) image = LoadImage(info.ImageHref);
  const double bx = min_x_, by = min_y_;
  const double bw = double{max_x_} - min_x_, bh = double{max_y_} - min_y_;
  // Written as !(x > 0) so that NaN is refused along with zero: a straight horizontal or vertical
  // line has no area to tile.
  if ((!use_content && image == 0) || !(bw > 0) || !(bh > 0)) {
    canvas_->ClearPath();
    return;
  }
  double tx = info.X, ty = info.Y, tw = info.Width, th = info.Height;
  // Box fractions become user units: with a box at 10 that is 200 wide, X = 0.25 and Width = 0.1
  // give a first tile at 60 that is 20 wide.
  if (!info.UserSpaceOnUse) {
    tx = bx + bw * info.X;
    ty = by + bh * info.Y;
    tw = bw * info.Width;
    th = bh * info.Height;
  }
  // The tile sizes are divisors in the range computation below, so zero and non-finite values must
  // stop here.
  if (!(tw > 0) || !(th > 0) || !Finite({tx, ty, tw, th})) {
    canvas_->ClearPath();
    return;
  }

  canvas_->Save();
  // Guards run in reverse order, so the opacity is popped before the canvas is restored, on the
  // early returns below as well.
  SvgScopeExit restore([&] { canvas_->Restore(); });
  canvas_->ClipToPath(rule);
  // One opacity covers the whole tiled fill. The negated test sends NaN into this branch, where it
  // is replaced by 1 because clamp cannot handle it.
  const bool faded = !(state.FillOpacity >= 1);
  if (faded) {
    canvas_->PushOpacity(std::isnan(state.FillOpacity) ? 1.0f
                                                       : std::clamp(state.FillOpacity, 0.0f, 1.0f));
  }
  SvgScopeExit pop([&] {
    if (faded) canvas_->PopOpacity();
  });

  // The area to cover, in the pattern's space.
  double ax = bx, ay = by, aw = bw, ah = bh;
  if (info.HasTransform) {
    const TVellumSvgMatrix& m = info.Transform;
    // Applied after the clip, so the outline stays in the shape's space while the tiles follow the
    // pattern's matrix.
    Transform(m);
    const double det = double{m.A} * m.D - double{m.B} * m.C;
    if (std::fabs(det) >= kMinDeterminant) {
      // The box's corners are taken back through the inverse matrix and their bounds become the
      // area: under a scale of 2, a box from 0 to 100 needs tiles only from 0 to 50. Under a
      // rotation the bounds are larger than the shape needs, but leave no gap.
      double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
      for (const auto& [cx, cy] : {std::pair{bx, by}, std::pair{bx + bw, by},
                                   std::pair{bx, by + bh}, std::pair{bx + bw, by + bh}}) {
        const double dx = cx - m.E, dy = cy - m.F;
        const double ix = (m.D * dx - m.C * dy) / det;
        const double iy = (-m.B * dx + m.A * dy) / det;
        x0 = std::min(x0, ix);
        y0 = std::min(y0, iy);
        x1 = std::max(x1, ix);
        y1 = std::max(y1, iy);
      }
      ax = x0;
      ay = y0;
      aw = x1 - x0;
      ah = y1 - y0;
    }
  }

  // The tile range, counted in double before anything becomes an integer.
  const double first_col = std::floor((ax - tx) / tw);
  // The range is inclusive, and the minus 1 leaves out a tile that would begin exactly at the far
  // edge. For an area from 0 to 100 with tx = 10 and tw = 20, the columns run from floor(-0.5) =
  // -1 to ceil(4.5) - 1 = 4, covering -10 to 110.
  const double last_col = std::ceil((ax + aw - tx) / tw) - 1;
  const double first_row = std::floor((ay - ty) / th);
  const double last_row = std::ceil((ay + ah - ty) / th) - 1;
  if (!Finite({first_col, last_col, first_row, last_row}) || last_col < first_col ||
      last_row < first_row) {
    return;
  }
  const double tiles = (last_col - first_col + 1) * (last_row - first_row + 1);
  if (!(tiles <= kSvgMaxPatternTiles)) return;
  // A small count can still lie at huge indices. This must come before the casts, since converting
  // a double that does not fit into int64_t is undefined.
  if (std::max({std::fabs(first_col), std::fabs(last_col), std::fabs(first_row),
                std::fabs(last_row)}) > kMaxTileIndex) {
    return;
  }
  const auto fc = static_cast<int64_t>(first_col), lc = static_cast<int64_t>(last_col);
  const auto fr = static_cast<int64_t>(first_row), lr = static_cast<int64_t>(last_row);
  if (use_content) {
    DrawPatternContent(info, tx, ty, tw, th, bw, bh, fc, lc, fr, lr);
  } else {
    DrawPatternImage(info, image, tx, ty, tw, th, ax, ay, aw, ah, fc, lc, fr, lr);
  }
}

// Each tile is moved into place, clipped to its own box and filled by drawing the pattern's child
// elements with this same renderer. Those elements build paths and may come back into
// PaintPattern, hence the depth counter and the path set aside.
void TVellumSvgCanvasRenderer::DrawPatternContent(const TVellumSvgPatternInfo& info, double tile_x,
                                                  double tile_y, double tile_w, double tile_h,
                                                  double box_w, double box_h, int64_t first_col,
                                                  int64_t last_col, int64_t first_row,
                                                  int64_t last_row) {
  // The shape's path waits while the tiles draw paths of their own.
  ++pattern_depth_;
  std::vector<TPathEntry> saved_path;
  saved_path.swap(path_);
  const float saved_bounds[4] = {min_x_, min_y_, max_x_, max_y_};
  const bool saved_valid = bounds_valid_;
  ResetPath();
  // Puts the shape's recorded path and bounds back on every exit, including the return when the
  // element budget is spent, so a later paint of the same shape can still replay it.
  SvgScopeExit back([&] {
    --pattern_depth_;
    path_.swap(saved_path);
    min_x_ = saved_bounds[0];
    min_y_ = saved_bounds[1];
    max_x_ = saved_bounds[2];
    max_y_ = saved_bounds[3];
    bounds_valid_ = saved_valid;
    path_bad_ = false;
  });
  const float tw = SvgFinite(tile_w), th = SvgFinite(tile_h);
  TVellumSvgMatrix content;
  bool has_content_transform = false;
  if (info.HasViewBox) {
    // The view box is stretched to the tile on each axis separately, and its origin moves to the
    // tile's corner: a tile 20 wide with a view box 10 wide starting at 5 gives sx = 2 and a shift
    // of -10. It takes precedence over bounding-box content units.
    const double sx = tile_w / info.ViewBoxWidth, sy = tile_h / info.ViewBoxHeight;
    content = TVellumSvgMatrix::Make(sx, 0, 0, sy, -info.ViewBoxX * sx, -info.ViewBoxY * sy);
    has_content_transform = true;
  } else if (info.ContentBoundingBox) {
    // No offset is needed, because the tile's own translation already sets the origin.
    content = TVellumSvgMatrix::Make(box_w, 0, 0, box_h, 0, 0);
    has_content_transform = true;
  }
  for (int64_t row = first_row; row <= last_row; ++row) {
    for (int64_t col = first_col; col <= last_col; ++col) {
      // Tiles count against the drawing's element budget: once it is spent,
      // the remaining tiles would draw nothing.
      if (ElementsDrawn() >= kSvgMaxDrawnElements) return;
      canvas_->Save();
      SvgScopeExit restore([&] { canvas_->Restore(); });
      // Computed from the index rather than by adding a step per tile, so rounding errors do not
      // build up across the range.
      canvas_->Transform(1, 0, 0, 1, SvgFinite(tile_x + static_cast<double>(col) * tile_w),
                         SvgFinite(tile_y + static_cast<double>(row) * tile_h));
      canvas_->BeginPath();
      // The tile's box is clipped before the content transform is applied, so it is measured in
      // pattern units and content cannot spill into neighbouring tiles.
      canvas_->MoveTo(0, 0);
      canvas_->LineTo(tw, 0);
      canvas_->LineTo(tw, th);
      canvas_->LineTo(0, th);
      canvas_->ClosePath();
      canvas_->ClipToPath(0);
      if (has_content_transform) Transform(content);
      // Children start from the root state. The style of the shape being filled does not reach
      // them.
      for (const TDOMElement* child = SvgFirstChildElement(*info.ContentNode); child;
           child = SvgNextElement(*child)) {
        DrawElement(*child, ApplyStyle(*child, RootState()));
      }
    }
  }
}

// Works out where the image sits inside one tile, then either lets the canvas repeat it or draws
// it tile by tile.
void TVellumSvgCanvasRenderer::DrawPatternImage(const TVellumSvgPatternInfo& info,
                                                TVellumImageHandle image, double tile_x,
                                                double tile_y, double tile_w, double tile_h,
                                                double area_x, double area_y, double area_w,
                                                double area_h, int64_t first_col, int64_t last_col,
                                                int64_t first_row, int64_t last_row) {
  // The image's box within one tile.
  double ix = info.ImageX, iy = info.ImageY, iw = info.ImageWidth, ih = info.ImageHeight;
  if (info.HasViewBox) {
    const double sx = tile_w / info.ViewBoxWidth, sy = tile_h / info.ViewBoxHeight;
    ix = (info.ImageX - info.ViewBoxX) * sx;
    iy = (info.ImageY - info.ViewBoxY) * sy;
    iw = info.ImageWidth * sx;
    ih = info.ImageHeight * sy;
  } else if (info.ContentBoundingBox) {
    // Sizes up to 1.01 are read as fractions of the tile. Anything larger zeroes the box, which
    // makes the test below stretch the image over the whole tile.
    if (info.ImageWidth <= 1.01f && info.ImageHeight <= 1.01f) {
      ix = tile_w * info.ImageX;
      iy = tile_h * info.ImageY;
      iw = tile_w * info.ImageWidth;
      ih = tile_h * info.ImageHeight;
    } else {
      ix = iy = iw = ih = 0;
    }
  }
  if (!(iw > 0) || !(ih > 0) || !Finite({ix, iy, iw, ih})) {
    ix = iy = 0;
    iw = tile_w;
    ih = tile_h;
  }
  constexpr double kSame = 0.001;
  // An image that fills its tile needs no loop: one call covers the area. The area is in pattern
  // space, as the pattern's transform is already on the canvas.
  if (std::fabs(ix) <= kSame && std::fabs(iy) <= kSame && std::fabs(iw - tile_w) <= kSame &&
      std::fabs(ih - tile_h) <= kSame) {
    canvas_->DrawImageTiled(image, SvgFinite(tile_x), SvgFinite(tile_y), SvgFinite(tile_w),
                            SvgFinite(tile_h), SvgFinite(area_x), SvgFinite(area_y),
                            SvgFinite(area_w), SvgFinite(area_h));
    return;
  }
  for (int64_t row = first_row; row <= last_row; ++row) {
    for (int64_t col = first_col; col <= last_col; ++col) {
      canvas_->DrawImage(image, SvgFinite(tile_x + static_cast<double>(col) * tile_w + ix),
                         SvgFinite(tile_y + static_cast<double>(row) * tile_h + iy), SvgFinite(iw),
                         SvgFinite(ih));
    }
  }
}

}  // namespace orvelle
