// Feeds arbitrary bytes to the style sheet: parse, sort, media evaluation,
// var() resolution of every rule style on a fake parent and child, and
// matching of every selector against a small fake tree. The engine never
// throws here; any exception, crash or sanitizer report is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "html/css/css_tokenizer.h"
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

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "css_stylesheet_fuzzer: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view css(reinterpret_cast<const char*>(data), size);
  TVellumStylesheet sheet;
  const CssQuirks quirks = size % 2 ? CssQuirks::Yes : CssQuirks::No;
  sheet.Parse(css, "http://fuzz/", quirks, nullptr, CssTopLevel::Yes);
  sheet.SortSelectors();
  TVellumMediaFeatures features;
  features.MediaType = TVellumMediaType::Screen;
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
  auto& em = div.Child(0).Add("em").Attr("class", "y");
  auto& deep = em.Add("div").Add("p").Add("span").Attr("class", "x");
  // Matching through one cache for the whole pass answers what matching
  // without it does.
  TVellumSelectorMatchCache cache;
  for (const auto& selector : sheet.Selectors()) {
    for (const css_test::FakeNode* e :
         {&root, &body, &div, &div.Child(0), &div.Child(1), &em, &deep}) {
      for (const CssPseudoClasses pseudo : {CssPseudoClasses::Test, CssPseudoClasses::Assume}) {
        const int32_t plain = MatchSelector(*e, *selector, pseudo);
        if (MatchSelector(*e, *selector, pseudo, &cache) != plain) Fail("cached match differs");
      }
    }
  }

  // Parsing rule by rule from flat tokens gives the rules, selectors and
  // declared values of parsing the whole token list.
  TVellumStylesheet whole;
  whole.AddRules(TokenizeCss(css), "http://fuzz/", quirks, nullptr, CssTopLevel::Yes);
  whole.SortSelectors();
  if (whole.Selectors().size() != sheet.Selectors().size() ||
      whole.Styles().size() != sheet.Styles().size()) {
    Fail("rule counts differ");
  }
  for (size_t i = 0; i < sheet.Selectors().size(); ++i) {
    const auto& x = *sheet.Selectors()[i];
    const auto& y = *whole.Selectors()[i];
    if (x.Order != y.Order || !(x.Specificity == y.Specificity)) Fail("selectors differ");
  }
  for (size_t i = 0; i < sheet.Styles().size(); ++i) {
    const TVellumStyle& x = *sheet.Styles()[i];
    const TVellumStyle& y = *whole.Styles()[i];
    if (x.PropertyIds() != y.PropertyIds()) Fail("declarations differ");
    for (const int32_t id : x.PropertyIds()) {
      const TVellumPropertyValue& a = x.GetProperty(id);
      const TVellumPropertyValue& b = y.GetProperty(id);
      if (a.Kind != b.Kind || a.Important != b.Important || a.KeywordValue != b.KeywordValue ||
          a.StringValue != b.StringValue ||
          TokensToText(a.Tokens, 0, -1, CssSpaces::Yes) !=
              TokensToText(b.Tokens, 0, -1, CssSpaces::Yes)) {
        Fail("declared values differ");
      }
    }
  }
  return 0;
}
