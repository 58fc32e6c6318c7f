// Feeds arbitrary bytes to the XML reader and the SVG loader, then computes
// every element's style from its parent's and parses every transform list.
// Values must stay finite; nothing may crash, hang or leak.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "html/dom/simple_xml.h"
#include "html/paint/svg/support/svg_recording_renderer.h"

using namespace orvelle;

namespace {

void CheckFinite(float v) {
  if (!std::isfinite(v)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ReadXmlDocument(text);

  TSvgRecordingRenderer r;
  float w = 0, h = 0;
  if (!r.LoadFromString(text, w, h)) return 0;
  CheckFinite(w);
  CheckFinite(h);
  std::vector<std::pair<const TDOMElement*, TVellumSvgState>> stack;
  for (const TDOMNode* c = r.Root()->FirstChild.get(); c; c = c->NextSibling.get()) {
    if (const TDOMElement* e = c->AsElement()) stack.push_back({e, r.RootState()});
  }
  while (!stack.empty()) {
    auto [e, parent] = std::move(stack.back());
    stack.pop_back();
    const TVellumSvgState s = r.ApplyStyle(*e, parent);
    for (float v : {s.StrokeWidth, s.DashOffset, s.Opacity, s.FillOpacity, s.StrokeOpacity,
                    s.FontSize, s.LetterSpacing, s.BaselineShift}) {
      CheckFinite(v);
    }
    for (float v : s.DashArray) CheckFinite(v);
    if (const std::string* t = e->FindAttribute("transform")) {
      const TVellumSvgMatrix m = TVellumSvgRendererBase::ParseTransform(*t);
      for (float v : {m.A, m.B, m.C, m.D, m.E, m.F}) CheckFinite(v);
    }
    for (const TDOMNode* c = e->FirstChild.get(); c; c = c->NextSibling.get()) {
      if (const TDOMElement* child = c->AsElement()) stack.push_back({child, s});
    }
  }
  return 0;
}
