// The drawing walk: which elements draw, in document order, with which
// state, and how groups, use, switch, nested svg and images are placed.

#include <cmath>

#include "html/base/text_helpers.h"
#include "html/paint/svg/svg_guards.h"
#include "html/paint/svg/svg_lengths.h"
#include "html/paint/svg/svg_renderer_base.h"
#include "html/paint/svg/svg_text_util.h"

namespace orvelle {

namespace {

using svg_detail::Length;

// Raises a counter for the scope's lifetime, however it ends.
class CounterScope {
 public:
  explicit CounterScope(int& counter) : counter_(counter) { ++counter_; }
  ~CounterScope() { --counter_; }
  // A copy would lower the counter a second time when destroyed, so copying is ruled out.
  CounterScope(const CounterScope&) = delete;
  CounterScope& operator=(const CounterScope&) = delete;

 private:
  int& counter_;
};

// One element draw: counted against the drawing's budget and one walk level
// deeper for the scope's lifetime, or refused when either limit is spent.
class ElementDrawScope {
 public:
  // Both limits are tested before either counter is raised. The drawn count is never lowered here,
  // which makes it a total for the drawing, while the depth falls again when the scope ends.
  ElementDrawScope(int& drawn, int& depth)
      : depth_(depth), admitted_(drawn < kSvgMaxDrawnElements && depth < kSvgMaxWalkDepth) {
    if (!admitted_) return;
    ++drawn;
    ++depth_;
  }
  ~ElementDrawScope() {
    // A refused scope raised nothing, so it must lower nothing, or the depth would drift below the
    // true level.
    if (admitted_) --depth_;
  }
  ElementDrawScope(const ElementDrawScope&) = delete;
  ElementDrawScope& operator=(const ElementDrawScope&) = delete;
  bool Admitted() const { return admitted_; }

 private:
  int& depth_;
  const bool admitted_;
};

// Offsets, sizes and scales of use and nested svg elements closer than this
// to none (or to 1) need no transform of their own.
constexpr float kPlacementEpsilon = 1e-4f;

}  // namespace

// Only the drawn count needs a reset: the depth counters return to their old values through their
// scopes. Each call thus starts with the full budget.
void TVellumSvgRendererBase::DrawRoot() {
  elements_drawn_ = 0;
  if (!root_) return;
  DrawChildren(*root_, root_state_);
}

void TVellumSvgRendererBase::DrawChildren(const TDOMElement& element,
                                          const TVellumSvgState& state) {
  for (const TDOMElement* child = SvgFirstChildElement(element); child;
       child = SvgNextElement(*child)) {
    // DrawElement would refuse the remaining siblings anyway; leaving here also saves working out
    // their styles.
    if (elements_drawn_ >= kSvgMaxDrawnElements) return;
    // Each child's state is derived from the parent's state, so nothing carries over from one
    // sibling to the next.
    DrawElement(*child, ApplyStyle(*child, state));
  }
}

// Expects the state to be the element's own already, since the callers run ApplyStyle first.
// Admission comes before the display test, so a hidden element still uses up one draw of the
// budget, though its children are not visited.
void TVellumSvgRendererBase::DrawElement(const TDOMElement& element, const TVellumSvgState& state) {
  const ElementDrawScope draw(elements_drawn_, walk_depth_);
  if (!draw.Admitted()) return;
  // display: the attribute, else the element's own style attribute (style
  // rules are not consulted for it).
  std::string display(GetAttr(element, "display"));
  // The mere presence of the attribute decides: an empty display attribute still keeps the style
  // attribute from being read.
  if (!element.HasAttribute("display")) {
    display = GetStyleValue(GetAttr(element, "style"), "display");
  }
  if (display == "none") return;
  // Lowered once, so each comparison below must be spelled in lower case, as "lineargradient" is.
  const std::string name = LowerCaseAscii(element.NodeName);
  if (name == "g" || name == "symbol" || name == "a") {
    // The order matters: the transform comes first so that clip and mask fall under it, and the
    // guards are destroyed in reverse, ending opacity, then mask, then the saved state.
    SvgSaveGuard save(*this);
    ApplyTransformAttribute(element);
    ApplyClipPath(element);
    SvgMaskGuard mask(*this, ApplyMask(element));
    SvgOpacityGuard opacity(*this, BeginOpacity(state));
    DrawChildren(element, state);
  } else if (name == "svg") {
    DrawNestedSvg(element, state);
  } else if (name == "rect") {
    DrawRect(element, state);
  } else if (name == "circle") {
    DrawCircle(element, state);
  } else if (name == "ellipse") {
    DrawEllipse(element, state);
  } else if (name == "line") {
    DrawLine(element, state);
  } else if (name == "polyline") {
    DrawPolyline(element, state, false);
  } else if (name == "polygon") {
    DrawPolyline(element, state, true);
  } else if (name == "path") {
    DrawPath(element, state);
  } else if (name == "text") {
    DrawTextElement(element, state);
  } else if (name == "image") {
    DrawImageElement(element, state);
  } else if (name == "use") {
    DrawUse(element, state);
  } else if (name == "switch") {
    DrawSwitch(element, state);
  } else if (name == "defs") {
    ParseDefinitions(element);
  } else if (name == "lineargradient") {
    ParseGradient(element, TVellumSvgGradientKind::sgLinear);
  } else if (name == "radialgradient") {
    ParseGradient(element, TVellumSvgGradientKind::sgRadial);
  }
  // Everything else (style, title, desc, marker, clipPath, mask, pattern,
  // filter, foreign content) is never drawn directly.
}

void TVellumSvgRendererBase::DrawUse(const TDOMElement& element, const TVellumSvgState& state) {
  // A use may refer to an element that contains it. This limit, with the walk depth and the draw
  // budget, ends such a cycle.
  if (use_depth_ >= kSvgMaxUseDepth) return;
  const std::string_view href = GetHref(element);
  // Only references by id within the same document are followed; other addresses draw nothing.
  if (!href.starts_with('#')) return;
  const auto it = ids_.find(std::string(href.substr(1)));
  if (it == ids_.end()) return;
  const TDOMElement& ref = *it->second;
  const float x = Length(element, "x"), y = Length(element, "y");

  SvgSaveGuard save(*this);
  ApplyTransformAttribute(element);
  ApplyClipPath(element);
  SvgOpacityGuard opacity(*this, BeginOpacity(state));
  if (std::fabs(x) > kPlacementEpsilon || std::fabs(y) > kPlacementEpsilon) {
    Transform(TVellumSvgMatrix::Translate(x, y));
  }
  // The referenced element inherits from the use and not from its own parent in the tree, so one
  // shape can be drawn in different colours by different uses.
  const TVellumSvgState ref_state = ApplyStyle(ref, state);
  // Held until the method returns, so it covers both the plain reference and the symbol below.
  CounterScope use(use_depth_);
  if (!SvgElementIs(ref, "symbol")) {
    DrawElement(ref, ref_state);
    return;
  }
  // A symbol instance is one draw and one level, as the group it stands for
  // would be, so the draw budget bounds a fan-out through symbols exactly as
  // it bounds one through groups.
  const ElementDrawScope draw(elements_drawn_, walk_depth_);
  if (!draw.Admitted()) return;
  // A symbol is stretched to the use's box, not clipped.
  const float w = Length(element, "width"), h = Length(element, "height");
  float vx, vy, vw, vh;
  ParseViewBox(GetAttr(ref, "viewBox"), vx, vy, vw, vh);
  // With viewBox "10 0 50 50" and a 100 by 100 use, the scale is 100 / 50 = 2 on both axes and the
  // shift is -10, which brings the viewBox corner to the use's origin. If any of the four sizes is
  // missing or near zero, the symbol is drawn unscaled.
  if (vw > kPlacementEpsilon && vh > kPlacementEpsilon && w > kPlacementEpsilon &&
      h > kPlacementEpsilon) {
    const float sx = SvgFinite(static_cast<double>(w) / vw);
    const float sy = SvgFinite(static_cast<double>(h) / vh);
    if (std::fabs(sx - 1) > kPlacementEpsilon || std::fabs(sy - 1) > kPlacementEpsilon) {
      Transform(TVellumSvgMatrix::Scale(sx, sy));
    }
    if (std::fabs(vx) > kPlacementEpsilon || std::fabs(vy) > kPlacementEpsilon) {
      // Applied after the scale, so that the offset is measured in viewBox units.
      Transform(TVellumSvgMatrix::Translate(-vx, -vy));
    }
  }
  DrawChildren(ref, ref_state);
}

// Tokens are lowered before the comparison, so language_ has to be in lower case.
bool TVellumSvgRendererBase::MatchesLanguage(std::string_view list) const {
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == ' ' || list[i] == ',')) ++i;
    const size_t start = i;
    while (i < list.size() && list[i] != ' ' && list[i] != ',') ++i;
    if (i == start) break;
    const std::string token = LowerCaseAscii(list.substr(start, i - start));
    if (token == language_) return true;
    // A token also matches as a prefix that ends at a hyphen. With language_ "en-us", "en" matches
    // but "e" does not; with language_ "en", the longer token "en-us" does not match.
    if (token.size() < language_.size() && language_.starts_with(token + "-")) return true;
  }
  return false;
}

// Draws at most one child. A child whose systemLanguage matches wins even if an unconditional
// child stands before it, so the whole list is searched before the fallback is used.
void TVellumSvgRendererBase::DrawSwitch(const TDOMElement& element, const TVellumSvgState& state) {
  SvgSaveGuard save(*this);
  ApplyTransformAttribute(element);
  ApplyClipPath(element);
  SvgOpacityGuard opacity(*this, BeginOpacity(state));
  const TDOMElement* fallback = nullptr;
  for (const TDOMElement* child = SvgFirstChildElement(element); child;
       child = SvgNextElement(*child)) {
    const std::string_view languages = GetAttr(*child, "systemLanguage");
    // A child with a language list that does not match is dropped for good; it cannot become the
    // fallback.
    if (!languages.empty()) {
      if (MatchesLanguage(languages)) {
        DrawElement(*child, ApplyStyle(*child, state));
        return;
      }
    } else if (!fallback && !child->HasAttribute("requiredFeatures") &&
               !child->HasAttribute("requiredExtensions")) {
      fallback = child;
    }
  }
  if (fallback) DrawElement(*fallback, ApplyStyle(*fallback, state));
}

void TVellumSvgRendererBase::DrawNestedSvg(const TDOMElement& element,
                                           const TVellumSvgState& state) {
  const float x = Length(element, "x"), y = Length(element, "y");
  const float w = Length(element, "width"), h = Length(element, "height");
  float vx, vy, vw, vh;
  ParseViewBox(GetAttr(element, "viewBox"), vx, vy, vw, vh);
  std::string overflow;
  // The overflow attribute takes precedence, and the element's style is consulted only when the
  // attribute is absent.
  if (const std::string* attr = element.FindAttribute("overflow")) {
    overflow = LowerCaseAscii(SvgTrim(*attr));
  } else {
    const TVellumSvgStyleDecls decls = GetElementStyle(element);
    if (const std::string* declared = decls.Find(TVellumSvgProperty::Overflow)) {
      overflow = LowerCaseAscii(*declared);
    }
  }
  // A box without area is not used as a clip, because it would hide all the content; a nested svg
  // without a usable width or height is drawn unclipped.
  const bool clip = overflow != "visible" && w > 0 && h > 0;

  SvgSaveGuard save(*this);
  ApplyTransformAttribute(element);
  ApplyClipPath(element);
  SvgOpacityGuard opacity(*this, BeginOpacity(state));
  if (std::fabs(x) > kPlacementEpsilon || std::fabs(y) > kPlacementEpsilon) {
    Transform(TVellumSvgMatrix::Translate(x, y));
  }
  // The clip comes after the shift to x and y but before the viewBox scale, since w and h are in
  // the outer units.
  if (clip) {
    MoveTo(0, 0);
    LineTo(w, 0);
    LineTo(w, h);
    LineTo(0, h);
    ClosePath();
    ClipToPath();
  }
  // The viewBox is stretched to the box; its aspect ratio is not kept.
  if (vw > kPlacementEpsilon && vh > kPlacementEpsilon && w > kPlacementEpsilon &&
      h > kPlacementEpsilon) {
    // A viewBox of 50 by 100 in a box of 100 by 100 gives sx = 2 and sy = 1. The epsilon tests
    // above keep the divisors away from zero.
    const float sx = SvgFinite(static_cast<double>(w) / vw);
    const float sy = SvgFinite(static_cast<double>(h) / vh);
    if (std::fabs(sx - 1) > kPlacementEpsilon || std::fabs(sy - 1) > kPlacementEpsilon) {
      Transform(TVellumSvgMatrix::Scale(sx, sy));
    }
    if (std::fabs(vx) > kPlacementEpsilon || std::fabs(vy) > kPlacementEpsilon) {
      Transform(TVellumSvgMatrix::Translate(-vx, -vy));
    }
  }
  DrawChildren(element, state);
}

void TVellumSvgRendererBase::DrawImageElement(const TDOMElement& element,
                                              const TVellumSvgState& state) {
  const float x = Length(element, "x"), y = Length(element, "y");
  const float w = Length(element, "width"), h = Length(element, "height");
  const std::string href(GetHref(element));
  // Written as !(w > 0) so that a NaN is refused along with zero and negative sizes. The image's
  // own size is not used as a substitute.
  if (href.empty() || !(w > 0) || !(h > 0)) return;
  SvgSaveGuard save(*this);
  ApplyTransformAttribute(element);
  ApplyClipPath(element);
  SvgMaskGuard mask(*this, ApplyMask(element));
  SvgOpacityGuard opacity(*this, BeginOpacity(state));
  DrawImage(href, x, y, w, h);
}

}  // namespace orvelle
