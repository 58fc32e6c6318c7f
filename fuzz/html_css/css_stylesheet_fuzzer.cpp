// Feeds arbitrary bytes to the style sheet: parse, sort, media evaluation,
// var() resolution of every rule style on a fake parent and child, and
// matching of every selector against a small fake tree. The engine never
// throws here; any exception, crash or sanitizer report is a finding.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "html/css/selector_match.h"
#include "html/css/style_element.h"
#include "html/css/stylesheet.h"
#include "html/css/support/fake_dom.h"

namespace {

using namespace orvelle;

class StyleNode : public TVellumStyleElement {
 public:
  explicit StyleNode(const StyleNode* parent) : parent_(parent) {}
  const TVellumStyleElement* StyleParent() const override { return parent_; }
  TVellumStyle* DeclaredStyle() const override { return &style; }
  mutable TVellumStyle style;

 private:
  const StyleNode* parent_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view css(reinterpret_cast<const char*>(data), size);
  TVellumStylesheet sheet;
  sheet.Parse(css, "http://fuzz/", size % 2 ? CssQuirks::Yes : CssQuirks::No, nullptr,
              CssTopLevel::Yes);
  sheet.SortSelectors();
  TVellumMediaFeatures features;
  features.MediaType = 3;
  features.Width = features.DeviceWidth = 800;
  features.Height = features.DeviceHeight = 600;
  features.Color = 8;
  features.Resolution = 96;
  sheet.ApplyMedia(features);
  TVellumMediaFeatures narrow = features;
  narrow.Width = 300;
  (void)sheet.MediaResultChanged(features, narrow);

  StyleNode parent(nullptr);
  StyleNode child(&parent);
  for (const auto& style : sheet.Styles()) {
    parent.style.Clear();
    parent.style.Combine(*style);
    parent.style.ResolveVars(parent);
    child.style.Clear();
    child.style.Combine(*style);
    child.style.ResolveVars(child);
    TVellumUnitContext units{16, 16, 8, 8, 800, 600};
    child.style.ResolveRelativeCalc(units);
  }

  css_test::FakeNode root("html");
  auto& body = root.Add("body");
  auto& div = body.Add("div");
  div.Attr("id", "a").Attr("class", "x y").Attr("lang", "en");
  div.Add("p").Attr("class", "x");
  div.Add("span");
  div.Add("-tag-before");
  for (const auto& selector : sheet.Selectors()) {
    for (const css_test::FakeNode* e : {&root, &body, &div, &div.Child(0), &div.Child(1)}) {
      (void)MatchSelector(*e, *selector, CssPseudoClasses::Test);
      (void)MatchSelector(*e, *selector, CssPseudoClasses::Assume);
    }
  }
  return 0;
}
