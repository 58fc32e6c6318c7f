// The shape elements, their markers and the outlines that clip paths
// collect.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "html/paint/svg/svg_guards.h"
#include "html/paint/svg/svg_lengths.h"
#include "html/paint/svg/svg_renderer_base.h"
#include "html/paint/svg/svg_text_util.h"

namespace orvelle {

namespace {

using svg_detail::Length;

// The vertical difference comes first, as in atan2. The result lies between -180 and 180:
// Degrees(1, 0) is 90 and Degrees(0, -1) is 180.
float Degrees(double dy, double dx) {
  return static_cast<float>(std::atan2(dy, dx) * 180 / std::numbers::pi);
}

}  // namespace

// The result tells the caller whether a group was opened, and goes straight into SvgOpacityGuard.
// An opacity of 1 or more needs no group. NaN compares false with everything, so it has a test of
// its own to take the group path too.
bool TVellumSvgRendererBase::BeginOpacity(const TVellumSvgState& state) {
  if (state.Opacity < 1 || std::isnan(state.Opacity)) {
    BeginGroupOpacity(state.Opacity);
    return true;
  }
  return false;
}

// Runs the callback inside the element's own transform, clip and opacity group. The transform
// comes before the clip, so the clip path is laid out in the element's transformed coordinates.
// The guards are locals and end in reverse order, so the opacity guard finishes before the saved
// canvas state is put back, also when the callback throws.
void TVellumSvgRendererBase::DrawShapeFrame(const TDOMElement& element,
                                            const TVellumSvgState& state,
                                            const std::function<void()>& build_and_paint) {
  SvgSaveGuard save(*this);
  ApplyTransformAttribute(element);
  ApplyClipPath(element);
  SvgOpacityGuard opacity(*this, BeginOpacity(state));
  build_and_paint();
}

// Adds a closed outline to the current path, starting on the top edge and going right, down, left
// and up again. It paints nothing, so both DrawRect and the clip collection can use it.
void TVellumSvgRendererBase::AddRect(float x, float y, float w, float h, float rx, float ry) {
  if (rx > 0 || ry > 0) {
    // A radius can take at most half its side, or opposite corners would overlap. With w = 100, h
    // = 50, rx = 80 and ry = 10 the radii become 50 and 10, and the top line shrinks to a single
    // point at x + 50.
    rx = std::min(rx, w / 2);
    ry = std::min(ry, h / 2);
    const double k = kSvgKappa;
    const auto f = [](double v) { return SvgFinite(v); };
    // The sums are made in double, where adding a few float values cannot overflow, and pass
    // through SvgFinite on their way back to float.
    const double X = x, Y = y, W = w, H = h, RX = rx, RY = ry;
    EmitMoveTo(f(X + RX), y);
    EmitLineTo(f(X + W - RX), y);
    // Each corner is one cubic curve. Its control points lie the fraction k of the radius beyond
    // the tangent points, towards the square corner, which approximates a quarter ellipse.
    EmitCurveTo(f(X + W - RX + RX * k), y, f(X + W), f(Y + RY - RY * k), f(X + W), f(Y + RY));
    EmitLineTo(f(X + W), f(Y + H - RY));
    EmitCurveTo(f(X + W), f(Y + H - RY + RY * k), f(X + W - RX + RX * k), f(Y + H), f(X + W - RX),
                f(Y + H));
    EmitLineTo(f(X + RX), f(Y + H));
    EmitCurveTo(f(X + RX - RX * k), f(Y + H), x, f(Y + H - RY + RY * k), x, f(Y + H - RY));
    EmitLineTo(x, f(Y + RY));
    EmitCurveTo(x, f(Y + RY - RY * k), f(X + RX - RX * k), y, f(X + RX), y);
  } else {
    EmitMoveTo(x, y);
    EmitLineTo(SvgFinite(static_cast<double>(x) + w), y);
    EmitLineTo(SvgFinite(static_cast<double>(x) + w), SvgFinite(static_cast<double>(y) + h));
    EmitLineTo(x, SvgFinite(static_cast<double>(y) + h));
  }
  ClosePath();
}

// Four quarter curves, starting and ending at the top. For centre (50, 50) and both radii 10 the
// points are (50, 40), (60, 50), (50, 60), (40, 50) and (50, 40) again. Callers have already
// checked that the radii are above zero.
void TVellumSvgRendererBase::AddEllipse(float cx, float cy, float rx, float ry) {
  const double k = kSvgKappa;
  const auto f = [](double v) { return SvgFinite(v); };
  const double CX = cx, CY = cy, RX = rx, RY = ry;
  EmitMoveTo(cx, f(CY - RY));
  EmitCurveTo(f(CX + RX * k), f(CY - RY), f(CX + RX), f(CY - RY * k), f(CX + RX), cy);
  EmitCurveTo(f(CX + RX), f(CY + RY * k), f(CX + RX * k), f(CY + RY), cx, f(CY + RY));
  EmitCurveTo(f(CX - RX * k), f(CY + RY), f(CX - RX), f(CY + RY * k), f(CX - RX), cy);
  EmitCurveTo(f(CX - RX), f(CY - RY * k), f(CX - RX * k), f(CY - RY), cx, f(CY - RY));
  ClosePath();
}

void TVellumSvgRendererBase::DrawRect(const TDOMElement& element, const TVellumSvgState& state) {
  const float x = Length(element, "x"), y = Length(element, "y");
  const float w = Length(element, "width"), h = Length(element, "height");
  // A negative radius is an error in SVG; it counts as none.
  float rx = std::max(0.0f, Length(element, "rx"));
  float ry = std::max(0.0f, Length(element, "ry"));
  // Written as a negated test so that NaN is turned away together with zero and negative sizes.
  if (!(w > 0) || !(h > 0)) return;
  // A radius that was not given takes the value of the other, while one written as zero stays
  // zero. So rx="8" alone gives 8 and 8, but rx="8" with ry="0" gives 8 and 0.
  if (rx > 0 && ry == 0 && !element.HasAttribute("ry")) ry = rx;
  if (ry > 0 && rx == 0 && !element.HasAttribute("rx")) rx = ry;
  DrawShapeFrame(element, state, [&] {
    AddRect(x, y, w, h, rx, ry);
    PaintPath(state);
  });
}

void TVellumSvgRendererBase::DrawCircle(const TDOMElement& element, const TVellumSvgState& state) {
  const float r = Length(element, "r");
  // A circle without a positive radius leaves before the frame, so no transform, clip or opacity
  // group is set up for it.
  if (!(r > 0)) return;
  DrawShapeFrame(element, state, [&] {
    AddEllipse(Length(element, "cx"), Length(element, "cy"), r, r);
    PaintPath(state);
  });
}

void TVellumSvgRendererBase::DrawEllipse(const TDOMElement& element, const TVellumSvgState& state) {
  const float rx = Length(element, "rx"), ry = Length(element, "ry");
  if (!(rx > 0) || !(ry > 0)) return;
  DrawShapeFrame(element, state, [&] {
    AddEllipse(Length(element, "cx"), Length(element, "cy"), rx, ry);
    PaintPath(state);
  });
}

void TVellumSvgRendererBase::DrawLine(const TDOMElement& element, const TVellumSvgState& state) {
  // A line encloses no area, so without a stroke there is nothing to paint; its markers are left
  // out as well.
  if (!state.HasStroke) return;
  const float x1 = Length(element, "x1"), y1 = Length(element, "y1");
  const float x2 = Length(element, "x2"), y2 = Length(element, "y2");
  DrawShapeFrame(element, state, [&] {
    MoveTo(x1, y1);
    LineTo(x2, y2);
    PaintPath(state);
    // A single segment has one direction, so both markers share the angle: from (0, 0) to (10, 10)
    // it is 45. The subtraction is done in double to keep large coordinates from overflowing.
    const float angle = Degrees(static_cast<double>(y2) - y1, static_cast<double>(x2) - x1);
    DrawMarkers(element, state, angle, angle, x1, y1, x2, y2);
  });
}

void TVellumSvgRendererBase::DrawPolyline(const TDOMElement& element, const TVellumSvgState& state,
                                          bool closed) {
  const TVellumSingleArray p = ParseNumberList(GetAttr(element, "points"));
  // Four numbers make two points, the least that gives a segment. The marker code below reads
  // p[2], p[3] and p[last - 2] on the strength of this test.
  if (p.size() < 4) return;
  const size_t pairs = p.size() / 2;  // an odd last number is dropped
  DrawShapeFrame(element, state, [&] {
    MoveTo(p[0], p[1]);
    for (size_t i = 1; i < pairs; ++i) LineTo(p[2 * i], p[2 * i + 1]);
    if (closed) ClosePath();
    PaintPath(state);
    if (closed) return;
    // Index of the last point's x. With five points last is 8, so the end angle runs from (p[6],
    // p[7]) to (p[8], p[9]). With two points last is 2 and both angles come from the same segment.
    const size_t last = 2 * (pairs - 1);
    DrawMarkers(element, state,
                Degrees(static_cast<double>(p[3]) - p[1], static_cast<double>(p[2]) - p[0]),
                Degrees(static_cast<double>(p[last + 1]) - p[last - 1],
                        static_cast<double>(p[last]) - p[last - 2]),
                p[0], p[1], p[last], p[last + 1]);
  });
}

void TVellumSvgRendererBase::DrawPath(const TDOMElement& element, const TVellumSvgState& state) {
  const std::string_view d = GetAttr(element, "d");
  if (d.empty()) return;
  const TVellumSvgPath path = ParsePathData(d);
  DrawShapeFrame(element, state, [&] {
    EmitPath(path);
    PaintPath(state);
    // FirstDir and LastDir are points, not vectors, so each angle needs a subtraction: from the
    // start towards FirstDir, and from LastDir towards the end. Without a first direction both
    // angles stay 0.
    const TVellumSvgMarkerInfo m = ComputeMarkerInfo(path);
    float start = 0, end = 0;
    if (m.HasFirstDirection) {
      start = Degrees(static_cast<double>(m.FirstDirY) - m.StartY,
                      static_cast<double>(m.FirstDirX) - m.StartX);
      end = Degrees(static_cast<double>(m.EndY) - m.LastDirY,
                    static_cast<double>(m.EndX) - m.LastDirX);
    }
    DrawMarkers(element, state, start, end, m.StartX, m.StartY, m.EndX, m.EndY);
  });
}

// The callers paint their path first, so markers lie on top of the line. Most shapes have no
// marker, and the first test lets them leave before any reference is taken apart.
void TVellumSvgRendererBase::DrawMarkers(const TDOMElement&, const TVellumSvgState& state,
                                         float start_angle, float end_angle, float start_x,
                                         float start_y, float end_x, float end_y) {
  if (state.MarkerStart.empty() && state.MarkerMid.empty() && state.MarkerEnd.empty()) return;
  const std::string start = ExtractUrlId(state.MarkerStart);
  if (!start.empty())
    DrawMarker(start, state, true, state.StrokeWidth, start_angle, start_x, start_y);
  const std::string end = ExtractUrlId(state.MarkerEnd);
  if (!end.empty()) DrawMarker(end, state, false, state.StrokeWidth, end_angle, end_x, end_y);
}

// Draws the content of one marker element with its reference point on (x, y). An id that is not
// known, or that names some other kind of element, draws nothing.
void TVellumSvgRendererBase::DrawMarker(const std::string& id, const TVellumSvgState& state,
                                        bool at_start, float stroke_width, float angle, float x,
                                        float y) {
  const auto it = ids_.find(id);
  if (it == ids_.end() || !SvgElementIs(*it->second, "marker")) return;
  // A marker is not drawn inside its own content, and markers nest only so
  // deep: marker content can use markers that use it back.
  if (markers_drawing_.size() >= static_cast<size_t>(kSvgMaxMarkerDepth) ||
      std::find(markers_drawing_.begin(), markers_drawing_.end(), id) != markers_drawing_.end()) {
    return;
  }
  const TDOMElement& marker = *it->second;
  const float mw = Length(marker, "markerWidth", "3"), mh = Length(marker, "markerHeight", "3");
  const float ref_x = Length(marker, "refX"), ref_y = Length(marker, "refY");
  const std::string_view orient = GetAttr(marker, "orient", "auto");
  const std::string_view units = GetAttr(marker, "markerUnits", "strokeWidth");
  float sx = 1, sy = 1;
  if (marker.HasAttribute("viewBox")) {
    float vx, vy, vw, vh;
    ParseViewBox(GetAttr(marker, "viewBox"), vx, vy, vw, vh);
    // The scale fits the viewBox into the marker size, each axis on its own: markerWidth 5 with a
    // viewBox 10 wide gives sx = 0.5. An empty viewBox keeps the scale at 1 and avoids a division
    // by zero.
    if (vw > 0 && vh > 0) {
      sx = SvgFinite(static_cast<double>(mw) / vw);
      sy = SvgFinite(static_cast<double>(mh) / vh);
    }
  }
  // The matrix is built from the outside in, so the factor added last acts first on the content.
  // With reference point (5, 5), scale 0.3, stroke width 2 and angle 0, the content point (10, 5)
  // becomes (5, 0), then (1.5, 0), then (3, 0), and lands at (x + 3, y).
  TVellumSvgMatrix m = TVellumSvgMatrix::Translate(x, y);
  if (orient == "auto" || orient == "auto-start-reverse") {
    // Only the start marker is turned round, so that one arrow shape can point outwards at both
    // ends: a start angle of 30 becomes 210.
    const float turn = at_start && orient == "auto-start-reverse" ? 180.0f : 0.0f;
    m = TVellumSvgMatrix::Multiply(m, TVellumSvgMatrix::Rotate(angle + turn));
  }
  if (units == "strokeWidth") {
    m = TVellumSvgMatrix::Multiply(m, TVellumSvgMatrix::Scale(stroke_width, stroke_width));
  }
  m = TVellumSvgMatrix::Multiply(m, TVellumSvgMatrix::Scale(sx, sy));
  m = TVellumSvgMatrix::Multiply(m, TVellumSvgMatrix::Translate(-ref_x, -ref_y));

  SvgSaveGuard save(*this);
  Transform(m);
  // The context colours and the marker stack are put back however the
  // content's drawing ends.
  struct ContextScope {
    TVellumSvgRendererBase& r;
    TVellumWebColor fill, stroke;
    bool has_fill, has_stroke;
    // The destructor removes exactly one id from the stack, so one push must follow the making of
    // the scope.
    ~ContextScope() {
      r.context_fill_ = fill;
      r.context_stroke_ = stroke;
      r.has_context_fill_ = has_fill;
      r.has_context_stroke_ = has_stroke;
      r.markers_drawing_.pop_back();
    }
  };
  // The old context values must be copied here, before the assignments below overwrite them.
  // Nested markers each hold their own copy, so they unwind in order.
  ContextScope scope{*this, context_fill_, context_stroke_, has_context_fill_, has_context_stroke_};
  markers_drawing_.push_back(id);
  context_fill_ = state.Fill;
  context_stroke_ = state.Stroke;
  // Only a plain colour can serve as a context colour. A fill or stroke that refers to a paint
  // server counts as having none.
  has_context_fill_ = state.HasFill && state.FillUrl.empty();
  has_context_stroke_ = state.HasStroke && state.StrokeUrl.empty();
  // The marker's style starts from root_state_, not from the shape that uses it. The shape's paint
  // reaches the content only through the context colours set above.
  const TVellumSvgState content = ApplyStyle(marker, root_state_);
  DrawChildren(marker, content);
}

void TVellumSvgRendererBase::EmitClipGeometry(const TDOMElement& element,
                                              const TVellumSvgMatrix& m) {
  EmitClipGeometry(element, m, 0);
}

// Adds the outline of one clip child to the current path without painting it. Elements of other
// kinds add nothing.
void TVellumSvgRendererBase::EmitClipGeometry(const TDOMElement& element, const TVellumSvgMatrix& m,
                                              int use_depth) {
  // Puts path_matrix_ back on each way out, including the early returns. This matters because the
  // pointer may refer to the caller's m, which must not be used after the call.
  struct MatrixScope {
    const TVellumSvgMatrix*& slot;
    const TVellumSvgMatrix* saved;
    ~MatrixScope() { slot = saved; }
  };
  MatrixScope scope{path_matrix_, path_matrix_};
  if (SvgElementIs(element, "polygon")) {
    // Added unmapped: a polygon's own transform does not reach the clip.
    path_matrix_ = nullptr;
    // The point list becomes path data: "0,0 10,0 10,10" turns into "M0,0 10,0 10,10Z". In path
    // data, further pairs after a move are lines.
    std::string path = "M";
    path += GetAttr(element, "points");
    path += 'Z';
    EmitPath(ParsePathData(path));
    return;
  }
  if (SvgElementIs(element, "use")) {
    const std::string_view href = GetHref(element);
    // Only references within the document are followed. The depth limit also ends a chain of use
    // elements that leads back to itself.
    if (use_depth >= kSvgMaxClipUseDepth || !href.starts_with('#')) return;
    const auto it = ids_.find(std::string(href.substr(1)));
    if (it != ids_.end()) EmitClipGeometry(*it->second, m, use_depth + 1);
    return;
  }
  // A null matrix stands for no mapping, so an identity matrix takes the same way as none.
  path_matrix_ = m.IsIdentity() ? nullptr : &m;
  if (SvgElementIs(element, "path")) {
    EmitPath(ParsePathData(GetAttr(element, "d")));
  } else if (SvgElementIs(element, "rect")) {
    const float w = Length(element, "width"), h = Length(element, "height");
    if (!(w > 0) || !(h > 0)) return;
    float rx = std::max(0.0f, Length(element, "rx"));
    float ry = std::max(0.0f, Length(element, "ry"));
    if (rx == 0) rx = ry;
    if (ry == 0) ry = rx;
    AddRect(Length(element, "x"), Length(element, "y"), w, h, rx, ry);
  } else if (SvgElementIs(element, "circle")) {
    const float r = Length(element, "r");
    if (r > 0) AddEllipse(Length(element, "cx"), Length(element, "cy"), r, r);
  } else if (SvgElementIs(element, "ellipse")) {
    const float rx = Length(element, "rx"), ry = Length(element, "ry");
    if (rx > 0 && ry > 0) AddEllipse(Length(element, "cx"), Length(element, "cy"), rx, ry);
  }
}

}  // namespace orvelle
