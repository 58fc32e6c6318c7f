// Style elements, style attributes, presentation attributes and the
// inheritance of the SVG drawing state.

#include <algorithm>
#include <array>
#include <cmath>

#include "html/base/text_helpers.h"
#include "html/paint/svg/svg_renderer_base.h"
#include "html/paint/svg/svg_text_util.h"

namespace orvelle {

namespace {

// The style-rule key of an element type: "@" and the lower-case name, so
// that it never meets a class name's key.
std::string TypeSelectorKey(std::string_view name) {
  // Both sides of the lookup build type keys here: ParseStyleSheet when it stores a rule and
  // GetElementStyle when it looks one up. "linearGradient" becomes "@lineargradient" in both
  // places, so letter case does not matter.
  std::string key = "@";
  key += LowerCaseAscii(name);
  return key;
}

// The style-rule key of a selector's last compound, or empty when the
// renderer has no use for it (#id, *, [attr], pseudo-classes).
std::string SelectorKey(std::string_view compound) {
  // A selector list with a stray comma, such as "a,,b", can hand over an empty part; the test also
  // has to come before compound[0] is read.
  if (compound.empty()) return {};
  // The dot is dropped, so ".Axis" is stored as "axis", the form GetElementStyle gives the names
  // in a class attribute.
  if (compound[0] == '.') return LowerCaseAscii(compound.substr(1));
  // A type with a class keeps its dot: "rect.Big" becomes "@rect.big", which GetElementStyle looks
  // up as tag + "." + name.
  if (SvgIsLetter(compound[0])) return TypeSelectorKey(compound);
  return {};
}

}  // namespace

// Fills style_rules_ with one entry per selector key. GetElementStyle reads that map, so a sheet
// has an effect just on elements styled after it was parsed. The views taken below point into
// text, which must stay alive during the call.
void TVellumSvgRendererBase::ParseStyleSheet(std::string_view text) {
  const size_t n = text.size();
  size_t i = 0;
  std::vector<std::string> selectors;
  while (i < n) {
    while (i < n && SvgIsBlank(text[i])) ++i;
    if (i >= n) break;
    if (text.compare(i, 2, "/*") == 0) {
      const size_t end = text.find("*/", i + 2);
      // An unclosed comment swallows the rest of the sheet; the rules stored before it stay.
      if (end == std::string_view::npos) break;
      i = end + 2;
      continue;
    }
    const size_t open = text.find('{', i);
    if (open == std::string_view::npos) break;
    // The first closing brace ends the body, since nested blocks are not tracked. A rule without
    // one ends the parse and is dropped.
    const size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view body = SvgTrim(text.substr(open + 1, close - open - 1));
    const std::string_view selector_text = SvgTrim(text.substr(i, open - i));
    // The position moves past the rule before the tests below, so that their continue statements
    // cannot loop on the same text.
    i = close + 1;
    if (body.empty()) continue;
    TVellumSvgStyleDecls decls;
    decls.ParseText(body);
    if (decls.Empty()) continue;  // no property this renderer reads
    const auto add = [&](std::string_view selector) {
      selector = SvgTrim(selector);
      // Walks back to the last blank to isolate the final compound. In "g.axis text" that is
      // "text", giving the key "@text"; the ancestor part is ignored, so the rule reaches text
      // elements outside g.axis too.
      size_t last_blank = selector.size();
      while (last_blank > 0 && !SvgIsBlank(selector[last_blank - 1])) --last_blank;
      const std::string key = SelectorKey(selector.substr(last_blank));
      // A selector that occurs in several rules gathers them in one entry, merged in sheet order.
      if (!key.empty()) style_rules_[key].Merge(decls);
    };
    if (selector_text.find(',') == std::string_view::npos) {
      add(selector_text);
      continue;
    }
    selectors.clear();
    SplitString(selector_text, selectors, ",", {}, "\"");
    for (const std::string& part : selectors) add(part);
  }
}

std::string TVellumSvgRendererBase::GetStyleValue(std::string_view style_text,
                                                  std::string_view name) {
  // Overwritten on each match, so the last declaration counts: "fill:red; fill:blue" gives "blue".
  // An absent name gives an empty string, the same as a declaration with no value.
  std::string_view found;
  size_t pos = 0;
  // A trailing semicolon leaves pos equal to the size, where substr still gives a valid empty
  // part. Without one, end is the size and pos then passes it, which ends the loop.
  while (pos <= style_text.size()) {
    size_t end = style_text.find(';', pos);
    if (end == std::string_view::npos) end = style_text.size();
    const std::string_view part = style_text.substr(pos, end - pos);
    const size_t colon = part.find(':');
    if (colon != std::string_view::npos && SameTextAscii(SvgTrim(part.substr(0, colon)), name)) {
      found = SvgTrim(part.substr(colon + 1));
    }
    pos = end + 1;
  }
  return std::string(found);
}

// Gathers the declarations in a fixed order: the element type, then the classes as the attribute
// lists them, then the style attribute. No specificity is computed, so this order alone ranks the
// sources.
TVellumSvgStyleDecls TVellumSvgRendererBase::GetElementStyle(const TDOMElement& element) const {
  TVellumSvgStyleDecls decls;
  if (!style_rules_.empty()) {
    const std::string tag = TypeSelectorKey(element.NodeName);
    const auto merge = [&](const std::string& key) {
      const auto it = style_rules_.find(key);
      if (it != style_rules_.end()) decls.Merge(it->second);
    };
    merge(tag);
    const std::string_view classes = GetAttr(element, "class");
    size_t i = 0;
    while (i < classes.size()) {
      while (i < classes.size() && SvgIsBlank(classes[i])) ++i;
      const size_t start = i;
      while (i < classes.size() && !SvgIsBlank(classes[i])) ++i;
      if (i == start) break;
      const std::string name = LowerCaseAscii(classes.substr(start, i - start));
      merge(name);
      // For class="a b" on a rect the lookups run "@rect", "a", "@rect.a", "b", "@rect.b".
      merge(tag + "." + name);
    }
  }
  if (const std::string* style = element.FindAttribute("style")) decls.ParseText(*style);
  return decls;
}

TVellumSvgState TVellumSvgRendererBase::ApplyStyle(const TDOMElement& element,
                                                   const TVellumSvgState& parent) const {
  // Starting from a copy makes inheritance the default: whatever the element does not set keeps
  // the parent's value. Properties that must not inherit, such as opacity and the blend mode, are
  // reset explicitly further down.
  TVellumSvgState s = parent;
  const TVellumSvgStyleDecls decls = GetElementStyle(element);
  // The presentation attributes, found in one pass (the first of a name
  // counts).
  std::array<const std::string*, kSvgStylePropertyCount> attributes{};
  for (size_t i = 0; i < element.AttributeNames.size(); ++i) {
    const TVellumSvgProperty property = SvgPropertyFromName(element.AttributeNames[i]);
    if (property == TVellumSvgProperty::Count) continue;
    // A reference to the array's pointer, so that the assignment below fills the slot itself. The
    // stored pointers refer to the element's own strings and are used within this call alone.
    const std::string*& slot = attributes[static_cast<size_t>(property)];
    if (!slot) slot = &element.AttributeValues[i];
  }
  // Style text beats the presentation attribute of the same name.
  const auto lookup = [&](TVellumSvgProperty property) -> std::string_view {
    const std::string* v = decls.Find(property);
    // An empty declaration does not hide the attribute; the lookup goes on to it. An empty result
    // therefore means that neither source gives a value.
    if (v && !v->empty()) return *v;
    const std::string* attribute = attributes[static_cast<size_t>(property)];
    return attribute ? std::string_view(*attribute) : std::string_view();
  };
  const auto number = [&](TVellumSvgProperty property, float& field) {
    float v;
    // Text that does not parse leaves the field as it was, which is normally the inherited number.
    if (TryParseNumber(lookup(property), v)) field = v;
  };
  const auto paint = [&](std::string_view v, TVellumWebColor& color, bool& has, std::string& url) {
    if (v.empty()) return;
    if (v == "none") {
      has = false;
      url.clear();
      return;
    }
    if (ContainsTextAscii(v, "url(")) {
      // The plain colour is left alone here, while a later plain colour clears the url, so a
      // non-empty url marks a paint server reference.
      url = ExtractUrlId(v);
      has = true;
      return;
    }
    TVellumWebColor c;
    if (v == "currentColor") {
      // Reads the colour already settled for this element, which is why the Color property is
      // handled before Fill and Stroke.
      c = s.Color;
    } else if (v == "context-stroke" && has_context_stroke_) {
      c = context_stroke_;
    } else if (v == "context-fill" && has_context_fill_) {
      c = context_fill_;
    } else if (v == "inherit" || !ParseColor(v, c)) {
      // Both "inherit" and unreadable text leave the colour, the flag and the url as the parent
      // had them.
      return;
    }
    color = c;
    has = true;
    url.clear();
  };

  std::string_view v = lookup(TVellumSvgProperty::Color);
  if (!v.empty() && v != "inherit") {
    TVellumWebColor c;
    if (ParseColor(v, c)) s.Color = c;
  }
  paint(lookup(TVellumSvgProperty::Fill), s.Fill, s.HasFill, s.FillUrl);
  paint(lookup(TVellumSvgProperty::Stroke), s.Stroke, s.HasStroke, s.StrokeUrl);
  number(TVellumSvgProperty::StrokeWidth, s.StrokeWidth);
  v = lookup(TVellumSvgProperty::StrokeLinecap);
  if (v == "butt") s.LineCap = TVellumLineCap::lcButt;
  if (v == "round") s.LineCap = TVellumLineCap::lcRound;
  if (v == "square") s.LineCap = TVellumLineCap::lcSquare;
  v = lookup(TVellumSvgProperty::StrokeLinejoin);
  if (v == "miter") s.LineJoin = TVellumLineJoin::ljMiter;
  if (v == "round") s.LineJoin = TVellumLineJoin::ljRound;
  if (v == "bevel") s.LineJoin = TVellumLineJoin::ljBevel;
  v = SvgTrim(lookup(TVellumSvgProperty::StrokeDasharray));
  if (!v.empty()) {
    if (v == "none" || v == "inherit") {
      s.DashArray.clear();
    } else {
      s.DashArray = ParseDashArray(v);
    }
  }
  number(TVellumSvgProperty::StrokeDashoffset, s.DashOffset);
  // Group opacity does not inherit; the parent's value would otherwise be applied again on its
  // children. Fill and stroke opacity below do inherit.
  s.Opacity = 1;
  number(TVellumSvgProperty::Opacity, s.Opacity);
  number(TVellumSvgProperty::FillOpacity, s.FillOpacity);
  number(TVellumSvgProperty::StrokeOpacity, s.StrokeOpacity);

  // Fonts: the shorthand comes from style text only.
  if (const std::string* font = decls.Find(TVellumSvgProperty::Font); font && !font->empty()) {
    // Runs before the separate font properties, so font-size or font-weight overrides the
    // shorthand even when it was written earlier in the style text.
    ParseFontShorthand(*font, s);
  }
  v = lookup(TVellumSvgProperty::FontFamily);
  if (!v.empty()) {
    std::string family = ParseFontFamily(v);
    if (!family.empty()) s.FontFamily = std::move(family);
  }
  v = lookup(TVellumSvgProperty::FontSize);
  // The reference size is the one reached so far: the parent's, or the one the shorthand has just
  // set.
  if (!v.empty()) s.FontSize = ParseLengthRef(v, s.FontSize);
  v = lookup(TVellumSvgProperty::FontWeight);
  if (v == "bold") {
    s.FontWeight = 700;
  } else if (v == "normal") {
    s.FontWeight = 400;
  } else {
    float w;
    // Clamped so a huge number cannot overflow the integer.
    if (TryParseNumber(v, w))
      s.FontWeight = static_cast<int>(std::clamp(std::nearbyint(w), 0.0f, 1000.0f));
  }
  v = lookup(TVellumSvgProperty::FontStyle);
  if (!v.empty()) s.Italic = v == "italic" || v == "oblique";
  v = lookup(TVellumSvgProperty::LetterSpacing);
  if (v == "normal") {
    s.LetterSpacing = 0;
  } else {
    number(TVellumSvgProperty::LetterSpacing, s.LetterSpacing);
  }
  v = lookup(TVellumSvgProperty::BaselineShift);
  if (!v.empty()) {
    const std::string lower = LowerCaseAscii(v);
    // Taken after the font size is settled, because the shifts are fractions of it. Negative moves
    // up: at size 20, "super" gives -8 and "sub" gives 4.
    const double size = s.FontSize;
    if (lower == "super") {
      s.BaselineShift = SvgFinite(-0.4 * size);
    } else if (lower == "sub") {
      s.BaselineShift = SvgFinite(0.2 * size);
    } else if (lower.ends_with('%')) {
      s.BaselineShift = SvgFinite(-static_cast<double>(ParseLength(lower)) * size);
    } else if (lower != "baseline") {
      s.BaselineShift = -ParseLength(lower);
    }
  }
  v = lookup(TVellumSvgProperty::TextAnchor);
  if (v == "start") s.TextAnchor = TVellumSvgTextAnchor::taStart;
  if (v == "end") s.TextAnchor = TVellumSvgTextAnchor::taEnd;
  if (v == "middle") s.TextAnchor = TVellumSvgTextAnchor::taMiddle;
  v = lookup(TVellumSvgProperty::TextDecoration);
  if (!v.empty()) {
    const std::string lower = LowerCaseAscii(v);
    using enum TVellumSvgDecoration;
    // A non-empty value replaces the inherited set instead of adding to it, so "none" ends up with
    // an empty one. Several words may combine, as in "underline overline".
    s.Decoration.clear();
    if (lower != "none") {
      if (lower.find("underline") != std::string::npos) s.Decoration.insert(sdUnderline);
      if (lower.find("overline") != std::string::npos) s.Decoration.insert(sdOverline);
      if (lower.find("line-through") != std::string::npos) s.Decoration.insert(sdLineThrough);
    }
  }
  v = lookup(TVellumSvgProperty::FillRule);
  if (v == "evenodd") s.EvenOdd = true;
  if (v == "nonzero") s.EvenOdd = false;
  v = lookup(TVellumSvgProperty::PaintOrder);
  if (!v.empty()) {
    const std::string lower = LowerCaseAscii(SvgTrim(v));
    if (lower == "normal") {
      s.StrokeFirst = false;
    } else {
      const size_t stroke = lower.find("stroke");
      const size_t fill = lower.find("fill");
      // "stroke" and "stroke fill" give true; "fill stroke" gives false, since fill is found at 0
      // and stroke at 5. "markers" alone gives false.
      s.StrokeFirst = stroke != std::string::npos && (fill == std::string::npos || fill > stroke);
    }
  }
  v = lookup(TVellumSvgProperty::Marker);
  if (!v.empty()) {
    const std::string m = v == "none" ? std::string() : std::string(v);
    // The shorthand sets the three positions first, and the specific properties below then
    // override single ones. "none" is stored as an empty string.
    s.MarkerStart = s.MarkerMid = s.MarkerEnd = m;
  }
  const auto marker = [&](TVellumSvgProperty property, std::string& field) {
    const std::string_view m = lookup(property);
    if (!m.empty()) field = m == "none" ? std::string() : std::string(m);
  };
  marker(TVellumSvgProperty::MarkerStart, s.MarkerStart);
  marker(TVellumSvgProperty::MarkerMid, s.MarkerMid);
  marker(TVellumSvgProperty::MarkerEnd, s.MarkerEnd);
  v = GetAttr(element, "space");
  if (v == "preserve") s.PreserveSpace = true;
  if (v == "default") s.PreserveSpace = false;
  s.BlendMode = TVellumBlendMode::bmNormal;
  v = lookup(TVellumSvgProperty::MixBlendMode);
  if (!v.empty()) {
    // In the order of TVellumBlendMode after bmNormal.
    static constexpr std::string_view kModes[] = {
        "multiply",    "screen",     "overlay",    "darken",     "lighten",
        "color-dodge", "color-burn", "hard-light", "soft-light", "difference",
        "exclusion",   "hue",        "saturation", "color",      "luminosity"};
    // Catches a list of the wrong length, not a wrong order. Index 0, "multiply", maps to value 1
    // and index 14, "luminosity", to 15.
    static_assert(std::size(kModes) == static_cast<size_t>(TVellumBlendMode::bmLuminosity));
    for (size_t i = 0; i < std::size(kModes); ++i) {
      if (v == kModes[i]) s.BlendMode = static_cast<TVellumBlendMode>(i + 1);
    }
  }
  v = lookup(TVellumSvgProperty::Filter);
  if (!v.empty()) {
    if (v == "none") {
      s.HasFilter = false;
    } else if (ContainsTextAscii(v, "url(")) {
      // filters_ is filled by ParseFilter, so the definitions must be parsed before this runs. An
      // unknown id leaves the inherited filter state unchanged.
      const auto it = filters_.find(ExtractUrlId(v));
      if (it != filters_.end()) {
        s.HasFilter = true;
        s.FilterMatrix = it->second;
      }
    }
  }
  return s;
}

// Reads words up to the font size, then takes the whole remainder as the family. "italic 600
// 12px/1.5 Open Sans, serif" gives italic, weight 600, the size from "12px" and the family "Open
// Sans".
void TVellumSvgRendererBase::ParseFontShorthand(std::string_view text, TVellumSvgState& state) {
  const auto has_unit = [](std::string_view t) {
    return t.find("px") != std::string_view::npos || t.find("pt") != std::string_view::npos ||
           t.find("em") != std::string_view::npos;
  };
  bool size_read = false;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    if (size_read) {
      // The rest is taken in one piece so that family names containing blanks stay whole.
      std::string family = ParseFontFamily(SvgTrim(text.substr(i)));
      if (!family.empty()) state.FontFamily = std::move(family);
      return;
    }
    const size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    const std::string_view token = text.substr(start, i - start);
    if (token == "italic" || token == "oblique") {
      state.Italic = true;
    } else if (token == "small-caps") {
    } else if (token == "bold" || token == "bolder") {
      state.FontWeight = 700;
    } else if (token == "lighter") {
      state.FontWeight = 300;
    } else if (token == "normal") {
      state.Italic = false;
      state.FontWeight = 400;
    } else if (!SvgIsDigit(token[0])) {
      // Sizes may start with a dot, such as ".5em". Other words without a unit are skipped, and
      // the search for the size goes on.
      if (has_unit(token)) {
        state.FontSize = ParseLengthRef(token, state.FontSize);
        size_read = true;
      }
    } else if (!has_unit(token) && token.find('/') == std::string_view::npos) {
      // A bare number before the size is a weight; a unit or a slash would have made it a size.
      float w;
      if (TryParseNumber(token, w)) {
        state.FontWeight = static_cast<int>(std::clamp(std::nearbyint(w), 0.0f, 1000.0f));
      }
    } else {
      // Cuts off the line height, which is not used: "12px/1.5" leaves "12px". Without a slash,
      // find gives npos and the whole token stays.
      state.FontSize = ParseLengthRef(token.substr(0, token.find('/')), state.FontSize);
      size_read = true;
    }
  }
}

// Keeps the first family of the list: "'Open Sans', Arial" gives "Open Sans". The result may be
// empty, and both callers then keep the family they had.
std::string TVellumSvgRendererBase::ParseFontFamily(std::string_view text) {
  std::string unquoted;
  unquoted.reserve(text.size());
  for (char c : text) {
    if (c != '"' && c != '\'') unquoted += c;
  }
  std::string_view v(unquoted);
  const size_t comma = v.find(',');
  if (comma != std::string_view::npos) v = v.substr(0, comma);
  return std::string(SvgTrim(v));
}

}  // namespace orvelle
