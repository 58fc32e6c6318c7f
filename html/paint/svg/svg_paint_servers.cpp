// Definitions that elements refer to by id: gradients, patterns,
// colour-matrix filters, clip paths and image masks.

#include <algorithm>
#include <cmath>

#include "html/base/text_helpers.h"
#include "html/paint/svg/svg_lengths.h"
#include "html/paint/svg/svg_renderer_base.h"
#include "html/paint/svg/svg_text_util.h"

namespace orvelle {

namespace {

using svg_detail::Length;

// Decodes an sRGB channel in the range 0 to 1 to linear light; LinearToSrgb is the inverse.
double SrgbToLinear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double LinearToSrgb(double c) {
  // Negative values, which a colour matrix can produce, take the linear branch, so pow does not
  // see a negative base.
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

uint8_t ToByte(double v) {
  // clamp would let NaN through, and converting it to an integer is undefined.
  if (std::isnan(v)) return 0;
  return static_cast<uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
}

}  // namespace

// Looks at the direct children of defs alone. Patterns, clip paths and masks are not collected
// here; they are found through ids_ when an element refers to them.
void TVellumSvgRendererBase::ParseDefinitions(const TDOMElement& defs) {
  for (const TDOMElement* child = SvgFirstChildElement(defs); child;
       child = SvgNextElement(*child)) {
    if (SvgElementIs(*child, "lineargradient")) {
      ParseGradient(*child, TVellumSvgGradientKind::sgLinear);
    } else if (SvgElementIs(*child, "radialgradient")) {
      ParseGradient(*child, TVellumSvgGradientKind::sgRadial);
    } else if (SvgElementIs(*child, "filter")) {
      ParseFilter(*child);
    }
  }
}

void TVellumSvgRendererBase::ParseGradient(const TDOMElement& element,
                                           TVellumSvgGradientKind kind) {
  const std::string id(GetAttr(element, "id"));
  if (id.empty() || gradients_.count(id)) return;  // the first definition stays
  auto g = std::make_unique<TVellumSvgGradient>();
  g->Id = id;
  g->Kind = kind;
  const std::string* units = element.FindAttribute("gradientUnits");
  // The Has flags record what this element states itself. ResolveGradient needs them to tell a
  // stated default from a missing value that the referenced gradient may supply.
  g->HasUnits = units != nullptr;
  g->UserSpaceOnUse = units && LowerCaseAscii(*units) == "userspaceonuse";
  const std::string_view href = GetHref(element);
  if (href.starts_with('#')) g->HrefId = href.substr(1);
  g->TransformText = GetAttr(element, "gradientTransform");
  g->HasTransform = !g->TransformText.empty();
  const auto geometry = [&](std::string_view name, float& field) {
    if (const std::string* v = element.FindAttribute(name)) {
      field = ParseLength(*v);
      // One stated coordinate marks the whole geometry as own. With x2 alone, the others keep
      // their defaults and are not taken from the referenced gradient.
      g->HasGeometry = true;
    }
  };
  if (kind == TVellumSvgGradientKind::sgRadial) {
    geometry("cx", g->CX);
    geometry("cy", g->CY);
    geometry("r", g->R);
    g->FX = Length(element, "fx", "-1");
    g->FY = Length(element, "fy", "-1");
  } else {
    geometry("x1", g->X1);
    geometry("y1", g->Y1);
    geometry("x2", g->X2);
    geometry("y2", g->Y2);
  }
  for (const TDOMElement* stop = SvgFirstChildElement(element); stop;
       stop = SvgNextElement(*stop)) {
    if (!SvgElementIs(*stop, "stop")) continue;
    TVellumSvgGradientStop s;
    s.Offset = std::clamp(Length(*stop, "offset"), 0.0f, 1.0f);
    // Attributes, then the stop's own style attribute; style rules do not
    // reach stops.
    const std::string_view style = GetAttr(*stop, "style");
    std::string color_text(GetAttr(*stop, "stop-color"));
    // The style is consulted just when the attribute is absent. An attribute that is present but
    // empty ends up as black, as does an unreadable colour.
    if (!stop->HasAttribute("stop-color")) color_text = GetStyleValue(style, "stop-color");
    if (color_text.empty()) color_text = "black";
    if (!ParseColor(color_text, s.Color)) s.Color = TVellumWebColor::Black();
    float opacity = 1;
    if (const std::string* v = stop->FindAttribute("stop-opacity")) {
      opacity = std::clamp(ParseLength(*v), 0.0f, 1.0f);
    } else {
      const std::string declared = GetStyleValue(style, "stop-opacity");
      if (!declared.empty()) opacity = std::clamp(ParseLength(declared), 0.0f, 1.0f);
    }
    // Multiplies into the alpha the colour already had: 128 with a stop-opacity of 0.5 gives 64.
    s.Color.Alpha = ToByte(s.Color.Alpha * static_cast<double>(opacity));
    g->Stops.push_back(s);
  }
  gradients_.emplace(id, std::move(g));
}

// Fills the gaps of a gradient from the ones it refers to, once, and writes the result back into
// the stored object. The returned pointer stays owned by gradients_. Null means an unknown id or
// no stops anywhere along the chain.
TVellumSvgGradient* TVellumSvgRendererBase::ResolveGradient(const std::string& id) {
  const auto it = gradients_.find(id);
  if (it == gradients_.end()) return nullptr;
  TVellumSvgGradient* g = it->second.get();
  if (!g->Resolved) {
    g->Resolved = true;
    const TVellumSvgGradient* cur = g;
    // The step limit also ends circular references, such as a to b to a.
    for (int step = 0; step < kSvgMaxReferenceChain && !cur->HrefId.empty(); ++step) {
      const auto ref = gradients_.find(cur->HrefId);
      if (ref == gradients_.end()) break;
      const TVellumSvgGradient* r = ref->second.get();
      if (!g->HasUnits) {
        g->UserSpaceOnUse = r->UserSpaceOnUse;
        // Copying the flag with the value lets the nearest definition win: once it is true,
        // farther gradients cannot overwrite it. If it is still false, the next one in the chain
        // gets its turn.
        g->HasUnits = r->HasUnits;
      }
      if (!g->HasGeometry) {
        g->X1 = r->X1;
        g->Y1 = r->Y1;
        g->X2 = r->X2;
        g->Y2 = r->Y2;
        g->CX = r->CX;
        g->CY = r->CY;
        g->R = r->R;
        g->FX = r->FX;
        g->FY = r->FY;
        g->HasGeometry = r->HasGeometry;
      }
      if (!g->HasTransform) {
        g->TransformText = r->TransformText;
        g->HasTransform = r->HasTransform;
      }
      if (g->Stops.empty() && !r->Stops.empty()) g->Stops = r->Stops;
      if (g->HasUnits && g->HasGeometry && g->HasTransform && !g->Stops.empty()) break;
      cur = r;
    }
  }
  return g->Stops.empty() ? nullptr : g;
}

bool TVellumSvgRendererBase::IsPatternRef(const std::string& id) const {
  const auto it = ids_.find(id);
  return it != ids_.end() && SvgElementIs(*it->second, "pattern");
}

// Searches depth first for an image, following use references. The depth limit stops reference
// cycles. The budget is shared by the whole search, because nested use elements can fan out into a
// huge number of visits even at a small depth.
const TDOMElement* TVellumSvgRendererBase::FindImageNode(const TDOMElement& element, int depth,
                                                         int& budget) const {
  if (depth >= kSvgMaxReferenceChain || --budget < 0) return nullptr;
  if (SvgElementIs(element, "image")) return &element;
  if (SvgElementIs(element, "use")) {
    const std::string_view href = GetHref(element);
    if (!href.starts_with('#')) return nullptr;
    const auto it = ids_.find(std::string(href.substr(1)));
    return it == ids_.end() ? nullptr : FindImageNode(*it->second, depth + 1, budget);
  }
  for (const TDOMElement* child = SvgFirstChildElement(element); child;
       child = SvgNextElement(*child)) {
    if (const TDOMElement* found = FindImageNode(*child, depth + 1, budget)) return found;
    // Without this, the remaining siblings would still be visited one by one, just to fail at the
    // budget test.
    if (budget < 0) break;
  }
  return nullptr;
}

// Overwrites just what the element states and leaves the rest of info alone. ResolvePattern relies
// on this when it layers the patterns of a reference chain.
void TVellumSvgRendererBase::ApplyPatternAttributes(const TDOMElement& element,
                                                    TVellumSvgPatternInfo& info) {
  const auto length = [&](std::string_view name, float& field) {
    if (const std::string* v = element.FindAttribute(name)) field = ParseLength(*v);
  };
  length("x", info.X);
  length("y", info.Y);
  length("width", info.Width);
  length("height", info.Height);
  if (const std::string* v = element.FindAttribute("viewBox")) {
    ParseViewBox(*v, info.ViewBoxX, info.ViewBoxY, info.ViewBoxWidth, info.ViewBoxHeight);
    info.HasViewBox = info.ViewBoxWidth > 0 && info.ViewBoxHeight > 0;
  }
  if (const std::string* v = element.FindAttribute("patternUnits")) {
    info.UserSpaceOnUse = *v == "userSpaceOnUse";
  }
  if (const std::string* v = element.FindAttribute("patternContentUnits")) {
    info.ContentBoundingBox = *v == "objectBoundingBox";
  }
  if (const std::string* v = element.FindAttribute("patternTransform")) {
    info.HasTransform = true;
    info.Transform = ParseTransform(*v);
  }
  if (SvgFirstChildElement(element)) {
    // Points into the document tree, and patterns_ keeps it, so the tree must outlive the cached
    // entry.
    info.ContentNode = &element;
    info.HasContent = true;
  }
  int budget = kSvgMaxImageSearch;
  // If this element holds no image, the image found in a referenced pattern stays in info.
  if (const TDOMElement* image = FindImageNode(element, 0, budget)) {
    info.ImageHref = GetHref(*image);
    info.ImageX = Length(*image, "x");
    info.ImageY = Length(*image, "y");
    info.ImageWidth = Length(*image, "width");
    info.ImageHeight = Length(*image, "height");
  }
}

bool TVellumSvgRendererBase::ResolvePattern(const std::string& id, TVellumSvgPatternInfo& info) {
  const auto usable = [](const TVellumSvgPatternInfo& i) {
    // A tile needs a positive size and something to draw.
    return i.Width > 0 && i.Height > 0 && (i.HasContent || !i.ImageHref.empty());
  };
  if (const auto cached = patterns_.find(id); cached != patterns_.end()) {
    // Unusable patterns are cached as well, so the test is repeated here. The caller's info is
    // filled even when the result is false.
    info = cached->second;
    return usable(info);
  }
  if (!IsPatternRef(id)) return false;
  std::vector<const TDOMElement*> chain{ids_.at(id)};
  // The length limit also ends a pattern chain that refers back to itself.
  while (chain.size() < static_cast<size_t>(kSvgMaxReferenceChain)) {
    const std::string_view href = GetHref(*chain.back());
    if (!href.starts_with('#')) break;
    const auto it = ids_.find(std::string(href.substr(1)));
    if (it == ids_.end() || !SvgElementIs(*it->second, "pattern")) break;
    chain.push_back(it->second);
  }
  info = TVellumSvgPatternInfo();
  // Goes from the farthest reference to the pattern itself, so the nearest statement is written
  // last and wins. If p1 refers to p2 and both give a width, p1's stays.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) ApplyPatternAttributes(**it, info);
  patterns_[id] = info;
  return usable(info);
}

// Reduces a filter to a single colour matrix, taken from the first feColorMatrix that does not
// read SourceAlpha. A filter without one gets no entry in filters_.
void TVellumSvgRendererBase::ParseFilter(const TDOMElement& element) {
  const std::string id(GetAttr(element, "id"));
  if (id.empty()) return;
  for (const TDOMElement* child = SvgFirstChildElement(element); child;
       child = SvgNextElement(*child)) {
    for (std::string_view other :
         {"feblend", "feflood", "feoffset", "fegaussianblur", "fecomposite", "femerge"}) {
      // A primitive this renderer cannot draw cancels the whole filter.
      if (SvgElementIs(*child, other)) return;
    }
    if (!SvgElementIs(*child, "fecolormatrix")) continue;
    if (LowerCaseAscii(SvgTrim(GetAttr(*child, "in"))) == "sourcealpha") continue;
    const std::string type = LowerCaseAscii(SvgTrim(GetAttr(*child, "type", "matrix")));
    const std::string_view values = SvgTrim(GetAttr(*child, "values"));
    TVellumSvgColorMatrix m;
    if (type == "matrix") {
      size_t i = 0, n = 0;
      while (n < m.M.size() && i < values.size()) {
        while (i < values.size() && SvgIsSeparator(values[i])) ++i;
        const size_t start = i;
        while (i < values.size() && !SvgIsSeparator(values[i])) ++i;
        // Runs of separators count as one, so "1, 0" gives two numbers. Numbers beyond the matrix
        // size are ignored.
        if (i > start) m.M[n++] = ParseLength(values.substr(start, i - start));
      }
    } else if (type == "saturate") {
      const float s = std::clamp(ParseLength(values), 0.0f, 1.0f);
      // At s = 1 the rows reduce to the identity; at s = 0 the three colour rows are the same
      // luminance weights, which gives grey. The last row keeps alpha.
      m.M = {0.2126f + 0.7874f * s,
             0.7152f - 0.7152f * s,
             0.0722f - 0.0722f * s,
             0,
             0,
             0.2126f - 0.2126f * s,
             0.7152f + 0.2848f * s,
             0.0722f - 0.0722f * s,
             0,
             0,
             0.2126f - 0.2126f * s,
             0.7152f - 0.7152f * s,
             0.0722f + 0.9278f * s,
             0,
             0,
             0,
             0,
             0,
             1,
             0};
    } else {
      // Other types, such as hueRotate, are accepted but leave colours unchanged.
      m = TVellumSvgColorMatrix::IdentityMatrix();
    }
    filters_[id] = m;
    return;
  }
}

// The colour rows work on linear light, so the channels are decoded before the matrix and encoded
// again after it. Alpha is linear already and skips both conversions.
TVellumWebColor TVellumSvgRendererBase::ApplyColorMatrix(const TVellumWebColor& color,
                                                         const TVellumSvgColorMatrix& matrix) {
  const double r = SrgbToLinear(color.Red / 255.0);
  const double g = SrgbToLinear(color.Green / 255.0);
  const double b = SrgbToLinear(color.Blue / 255.0);
  const double a = color.Alpha / 255.0;
  const auto& m = matrix.M;
  const auto row = [&](int i) {
    // i is the offset of a row in the flat array of five numbers per row: 0, 5, 10 and 15. The
    // fifth number is a constant added to the sum.
    return m[i] * r + m[i + 1] * g + m[i + 2] * b + m[i + 3] * a + m[i + 4];
  };
  const auto channel = [&](double v) { return ToByte(LinearToSrgb(v) * 255); };
  TVellumWebColor out = color;
  out.Red = channel(row(0));
  out.Green = channel(row(5));
  out.Blue = channel(row(10));
  out.Alpha = ToByte(row(15) * 255);
  out.IsCurrentColor = false;
  return out;
}

void TVellumSvgRendererBase::ApplyClipPath(const TDOMElement& element) {
  const std::string* ref = element.FindAttribute("clip-path");
  if (!ref) return;
  const auto it = ids_.find(ExtractUrlId(*ref));
  if (it == ids_.end()) return;
  for (const TDOMElement* child = SvgFirstChildElement(*it->second); child;
       child = SvgNextElement(*child)) {
    const std::string* t = child->FindAttribute("transform");
    EmitClipGeometry(*child, t ? ParseTransform(*t) : TVellumSvgMatrix::Identity());
  }
  // Runs once, after the children have emitted their geometry, each under its own transform.
  ClipToPath();
}

bool TVellumSvgRendererBase::ApplyMask(const TDOMElement& element) {
  std::string ref(GetAttr(element, "mask"));
  // A mask attribute, even an empty one, takes precedence over the style; otherwise style rules
  // and the style attribute are searched.
  if (!element.HasAttribute("mask")) {
    const TVellumSvgStyleDecls decls = GetElementStyle(element);
    if (const std::string* v = decls.Find(TVellumSvgProperty::Mask)) ref = *v;
  }
  if (ref.empty()) return false;
  const auto it = ids_.find(ExtractUrlId(ref));
  if (it == ids_.end() || !SvgElementIs(*it->second, "mask")) return false;
  const TDOMElement& mask = *it->second;
  // Just direct children are tried, and the first image is used. A mask made of other shapes gives
  // false, so no mask is begun.
  const TDOMElement* image = SvgFirstChildElement(mask);
  while (image && !SvgElementIs(*image, "image")) image = SvgNextElement(*image);
  if (!image) return false;
  // The result tells whether a mask was opened and so must be closed with EndMask; SvgMaskGuard
  // takes it as begun.
  return BeginMask(std::string(GetHref(*image)), Length(mask, "x"), Length(mask, "y"),
                   Length(mask, "width", "1"), Length(mask, "height", "1"));
}

}  // namespace orvelle
