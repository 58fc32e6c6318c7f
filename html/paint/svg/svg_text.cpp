// Text layout: anchored chunks of text and tspans, positioned characters
// and baseline shifts. No line breaking, no text on a path.

#include "html/base/text_helpers.h"
#include "html/paint/svg/svg_guards.h"
#include "html/paint/svg/svg_renderer_base.h"
#include "html/paint/svg/svg_text_util.h"
#include "security/runtime/utf8.h"

namespace orvelle {

namespace {

// The attribute as a length against the font size, added to Value when the
// element has it.
void AddLength(const TDOMElement& e, std::string_view name, float font_size, float& value) {
  if (const std::string* v = e.FindAttribute(name)) {
    value = SvgFinite(static_cast<double>(value) +
                      TVellumSvgRendererBase::ParseLengthRef(*v, font_size));
  }
}

}  // namespace

// Without preserve, line breaks vanish, tabs count as spaces, runs of spaces shrink to one and
// both ends are trimmed. So " a\n b\t\tc " becomes "a b c", but "a\nb" becomes "ab".
std::string TVellumSvgRendererBase::NormalizeSpace(std::string_view text, bool preserve) {
  std::string out;
  out.reserve(text.size());
  if (preserve) {
    // With preserve, each tab or line break becomes one space, so the length stays the same.
    for (char c : text) out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    return out;
  }
  for (char c : text) {
    if (c == '\n' || c == '\r') continue;
    if (c == '\t') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  // Runs have already shrunk to one space, so removing a single one is enough.
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void TVellumSvgRendererBase::DrawTextElement(const TDOMElement& element,
                                             const TVellumSvgState& state) {
  // Text of nothing but white space leaves before any canvas state or opacity group is set up.
  if (SvgTrim(GetTextContent(element)).empty()) return;
  float x = ParseLengthRef(GetAttr(element, "x", "0"), state.FontSize);
  float y = ParseLengthRef(GetAttr(element, "y", "0"), state.FontSize);
  AddLength(element, "dx", state.FontSize, x);
  AddLength(element, "dy", state.FontSize, y);
  SvgSaveGuard save(*this);
  ApplyTransformAttribute(element);
  ApplyClipPath(element);
  SvgOpacityGuard opacity(*this, BeginOpacity(state));
  DrawTextChunk(element, state, y, x);
}

// The whole chunk is measured before anything is drawn, because the anchor moves its start. With x
// = 100 and a width of 40, drawing starts at 80 for taMiddle and at 60 for taEnd. On return x and
// y hold the pen position after the chunk. Note that y comes before x in the parameters.
void TVellumSvgRendererBase::DrawTextChunk(const TDOMElement& element, const TVellumSvgState& state,
                                           float& y, float& x) {
  const float w = MeasureTextRun(element, state);
  if (state.TextAnchor == TVellumSvgTextAnchor::taMiddle) {
    x = SvgFinite(x - static_cast<double>(w) / 2);
  } else if (state.TextAnchor == TVellumSvgTextAnchor::taEnd) {
    x = SvgFinite(static_cast<double>(x) - w);
  }
  DrawTextChildren(element, state, y, x);
}

// Walks the children much as DrawTextChildren does, with the same space handling and the same
// style for each tspan. The two must stay in step, or anchored text would be misplaced.
float TVellumSvgRendererBase::MeasureTextRun(const TDOMElement& element,
                                             const TVellumSvgState& state) {
  double width = 0;
  for (const TDOMNode* c = element.FirstChild.get(); c; c = c->NextSibling.get()) {
    if (c->NodeType == TDOMNodeType::ntText) {
      const std::string s = NormalizeSpace(c->NodeValue, state.PreserveSpace);
      if (!s.empty()) width += MeasureText(s, state);
    } else if (const TDOMElement* child = c->AsElement()) {
      // A tspan with x starts a chunk of its own.
      if (SvgElementIs(*child, "tspan") && !child->HasAttribute("x")) {
        width += MeasureTextRun(*child, ApplyStyle(*child, state));
      }
    }
  }
  return SvgFinite(width);
}

// The pen position goes by reference through all nested tspans, so text after a tspan carries on
// where that one ended. Child elements other than tspan are skipped.
void TVellumSvgRendererBase::DrawTextChildren(const TDOMElement& element,
                                              const TVellumSvgState& state, float& y, float& x) {
  for (const TDOMNode* c = element.FirstChild.get(); c; c = c->NextSibling.get()) {
    if (c->NodeType == TDOMNodeType::ntText) {
      const std::string s = NormalizeSpace(c->NodeValue, state.PreserveSpace);
      if (s.empty()) continue;
      DrawTextSpan(s, state, x, y);
      x = SvgFinite(static_cast<double>(x) + MeasureText(s, state));
      continue;
    }
    const TDOMElement* tspan = c->AsElement();
    if (!tspan || !SvgElementIs(*tspan, "tspan")) continue;
    const TVellumSvgState cs = ApplyStyle(*tspan, state);
    // A positive shift moves down and is taken off again after the tspan: from y = 100, a shift of
    // 4 draws at 104, and the following text is back at 100.
    y = SvgFinite(static_cast<double>(y) + cs.BaselineShift);
    if (const std::string* xs_text = tspan->FindAttribute("x")) {
      const TVellumSingleArray xs = ParseNumberList(*xs_text);
      // One x value starts a new chunk, while two or more place characters one by one. The single
      // value is read again from the text as a length, against the tspan's own font size.
      if (xs.size() <= 1) {
        // A new chunk, anchored of its own.
        float cx = xs.empty() ? 0 : ParseLengthRef(*xs_text, cs.FontSize);
        float cy = y;
        if (const std::string* v = tspan->FindAttribute("y")) cy = ParseLengthRef(*v, cs.FontSize);
        AddLength(*tspan, "dx", cs.FontSize, cx);
        AddLength(*tspan, "dy", cs.FontSize, cy);
        DrawTextChunk(*tspan, cs, cy, cx);
        x = cx;
        y = cy;
      } else {
        TVellumSingleArray ys;
        if (const std::string* v = tspan->FindAttribute("y")) ys = ParseNumberList(*v);
        // DrawPositionedChars returns at once on an empty list, so without y values the current
        // baseline becomes the only entry.
        if (ys.empty()) ys.push_back(y);
        // Starting from zero leaves just the offsets here; they are added to each placed
        // character.
        float dx = 0, dy = 0;
        AddLength(*tspan, "dx", cs.FontSize, dx);
        AddLength(*tspan, "dy", cs.FontSize, dy);
        DrawPositionedChars(*tspan, cs, y, x, dy, dx, ys, xs);
      }
    } else {
      if (const std::string* v = tspan->FindAttribute("y")) y = ParseLengthRef(*v, cs.FontSize);
      AddLength(*tspan, "dx", cs.FontSize, x);
      AddLength(*tspan, "dy", cs.FontSize, y);
      DrawTextChildren(*tspan, cs, y, x);
    }
    // The shift belongs to this tspan only.
    y = SvgFinite(static_cast<double>(y) - cs.BaselineShift);
  }
}

void TVellumSvgRendererBase::DrawPositionedChars(const TDOMElement& element,
                                                 const TVellumSvgState& state, float& y, float& x,
                                                 float dy, float dx, const TVellumSingleArray& ys,
                                                 const TVellumSingleArray& xs) {
  const std::string text = GetTextContent(element);
  if (text.empty() || xs.empty() || ys.empty()) return;
  size_t pos = 0, i = 0;
  float last_x = x, last_y = y, last_width = 0;
  std::string ch;
  // One pass over the code points: each placed one is drawn on its own.
  while (pos < text.size() && i < xs.size()) {
    const size_t start = pos;
    // DecodeUtf8 moves pos past one code point, so the bytes from start to pos are one whole
    // character even when it takes several bytes.
    DecodeUtf8(text, pos);
    ch.assign(text, start, pos - start);
    last_x = SvgFinite(static_cast<double>(dx) + xs[i]);
    // When there are fewer y values than x values, the last one repeats: x values 10, 20, 30 with
    // y values 5, 7 use 5, 7, 7.
    last_y = SvgFinite(static_cast<double>(dy) + (i < ys.size() ? ys[i] : ys.back()));
    DrawTextSpan(ch, state, last_x, last_y);
    last_width = MeasureText(ch, state);
    ++i;
  }
  x = SvgFinite(static_cast<double>(last_x) + last_width);
  // Characters beyond the last x value are drawn as one run after the last placed one. For "abcde"
  // with two x values, "cde" follows the "b".
  if (pos < text.size()) {
    const std::string rest = text.substr(pos);
    DrawTextSpan(rest, state, x, last_y);
    x = SvgFinite(static_cast<double>(x) + MeasureText(rest, state));
  }
  // The baseline of the last placed character, dy included, is handed back as the new pen height.
  y = last_y;
}

}  // namespace orvelle
