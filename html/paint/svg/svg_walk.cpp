// The drawing walk: which elements draw, in document order, with which
// state.

#include "html/css/text_helpers.h"
#include "html/paint/svg/svg_guards.h"
#include "html/paint/svg/svg_renderer_base.h"
#include "html/paint/svg/svg_text_util.h"

namespace orvelle {

void TVellumSvgRendererBase::DrawRoot() {
  if (!root_) return;
  DrawChildren(*root_, root_state_);
}

void TVellumSvgRendererBase::DrawChildren(const TDOMElement& element,
                                          const TVellumSvgState& state) {
  for (const TDOMElement* child = SvgFirstChildElement(element); child;
       child = SvgNextElement(*child)) {
    DrawElement(*child, ApplyStyle(*child, state));
  }
}

void TVellumSvgRendererBase::DrawElement(const TDOMElement& element, const TVellumSvgState& state) {
  // display: the attribute, else the element's own style attribute.
  std::string display(GetAttr(element, "display"));
  if (!element.HasAttribute("display"))
    display = GetStyleValue(GetAttr(element, "style"), "display");
  if (display == "none") return;
  const std::string name = LowerCaseAscii(element.NodeName);
  if (name == "g" || name == "symbol" || name == "a") {
    SvgSaveGuard save(*this);
    ApplyTransformAttribute(element);
    ApplyClipPath(element);
    SvgMaskGuard mask(*this, ApplyMask(element));
    SvgOpacityGuard opacity(*this, BeginOpacity(state));
    DrawChildren(element, state);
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
  } else if (name == "defs") {
    ParseDefinitions(element);
  } else if (name == "lineargradient") {
    ParseGradient(element, TVellumSvgGradient::kLinear);
  } else if (name == "radialgradient") {
    ParseGradient(element, TVellumSvgGradient::kRadial);
  }
}

}  // namespace orvelle
