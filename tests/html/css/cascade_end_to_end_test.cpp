// The detail panel's style sheet applied to a fake tree of its header
// markup: sheet, index, matching, cascade, var() and computed values.

#include <gtest/gtest.h>

#include <filesystem>

#include "html/base/text_helpers.h"
#include "html/css/css_properties.h"
#include "html/css/selector_match.h"
#include "html/css/stylesheet.h"
#include "support/computed_test_util.h"
#include "support/css_test_data.h"
#include "support/style_test_util.h"

namespace orvelle {
namespace {

using namespace css_test;

// One fake element that serves both the selector matcher and the style computation, so a single
// tree feeds the whole pass. Parent and sibling links are raw pointers; each node owns its
// children through unique_ptr, so the references returned by Add stay valid when the vector of
// children grows. The root must outlive every such reference.
class Node : public TVellumSelectorElement, public TVellumStyleElement {
 public:
  Node(Node* parent, std::string_view tag, std::string classes = {}, std::string style_attr = {})
      : parent_(parent), tag_(InternStringId(tag)), style_attr_(std::move(style_attr)) {
    // Class names are split at spaces and interned, so HasClassId can compare integers. The tag
    // goes through the same interning, which is what makes its id comparable with the ids the
    // selectors hold.
    std::vector<std::string> words;
    SplitString(classes, words, " ");
    for (const auto& w : words) classes_.push_back(InternStringId(w));
  }
  Node& Add(std::string_view tag, std::string classes = {}, std::string style_attr = {}) {
    children_.push_back(
        std::make_unique<Node>(this, tag, std::move(classes), std::move(style_attr)));
    Node& child = *children_.back();
    // The new child is already in the vector, so its elder sibling is at size - 2. Both directions
    // are linked, as sibling selectors look backwards and position tests may look forwards.
    if (children_.size() > 1) {
      child.previous_ = children_[children_.size() - 2].get();
      child.previous_->next_ = &child;
    }
    return child;
  }

  // The document's style pass, in cascade order.
  void Restyle(const TVellumStylesheet& sheet, TVellumFontProvider* fonts) {
    // Starting from an empty style lets the pass be repeated on the same tree. Matching rules are
    // then combined in the order of Selectors(), so the sheet has to be sorted beforehand; the
    // style attribute follows the sheet's rules, and var() references are resolved once all
    // declarations are in.
    style.Clear();
    for (const auto& s : sheet.Selectors()) {
      // A rule without a media condition is always considered. The others depend on the state left
      // by ApplyMedia, which therefore has to run before Restyle.
      if (s->Media != nullptr && !s->Media->IsUsed()) continue;
      if (MatchSelector(*this, *s, CssPseudoClasses::Test) != 0) style.Combine(*s->Style);
    }
    if (!style_attr_.empty()) style.ParseText(style_attr_, {});
    style.ResolveVars(*this);
    css.Compute(*this, fonts);
    // Children come last because they reach this node's declared and computed values through
    // StyleParent(), and those must be final by then.
    for (auto& c : children_) c->Restyle(sheet, fonts);
  }

  // Selector side.
  int32_t SelectorTagId() const override { return tag_; }
  // Nodes carry no ids, attributes, pseudo-class states or language, so this tree is matched by
  // tag, class and position.
  int32_t SelectorIdAtom() const override { return -1; }
  bool HasClassId(int32_t id) const override {
    return std::find(classes_.begin(), classes_.end(), id) != classes_.end();
  }
  const std::string* FindAttribute(std::string_view) const override { return nullptr; }
  const TVellumSelectorElement* SelectorParent() const override { return parent_; }
  const TVellumSelectorElement* PreviousSiblingElement() const override { return previous_; }
  const TVellumSelectorElement* NextSiblingElement() const override { return next_; }
  bool HasPseudoClass(int32_t) const override { return false; }
  bool MatchesLang(std::string_view) const override { return false; }
  // Style side.
  const TVellumStyleElement* StyleParent() const override { return parent_; }
  TVellumStyle* DeclaredStyle() const override { return &style; }
  const TVellumCssProperties* ComputedProperties() const override { return &css; }

  // Mutable because DeclaredStyle() is const yet hands out a pointer through which the style can
  // be changed.
  mutable TVellumStyle style;
  TVellumCssProperties css;

 private:
  Node* parent_;
  Node* previous_ = nullptr;
  Node* next_ = nullptr;
  int32_t tag_;
  std::vector<int32_t> classes_;
  std::string style_attr_;
  std::vector<std::unique_ptr<Node>> children_;
};

TEST(CascadeEndToEnd, DetailPanelHeader) {
  TVellumStylesheet sheet;
  sheet.Parse(ReadTextFile(std::filesystem::path(ORVELLE_SOURCE_DIR) /
                           "tests/html/css/data/detail_panel.css"),
              {}, CssQuirks::No, nullptr, CssTopLevel::Yes);
  sheet.SortSelectors();
  TVellumMediaFeatures screen;
  screen.MediaType = TVellumMediaType::Screen;
  sheet.ApplyMedia(screen);

  Node html(nullptr, "html");
  Node& body = html.Add("body");
  Node& header = body.Add("div", "header");
  Node& hostname = header.Add("span", "hostname");
  // The inline background is the source of the 0xC5 green channel checked below: #22C55E is red
  // 22, green C5, blue 5E.
  Node& dot = hostname.Add("span", "dot", "background: #22C55E");
  Node& grade = header.Add("span", "grade", "background: #16A34A");
  Node& explanation = header.Add("span", "explanation");
  FakeFonts fonts;
  html.Restyle(sheet, &fonts);

  EXPECT_EQ(body.css.Background->Color.Red, 0x10);
  EXPECT_EQ(body.css.Color.Red, 0x20);
  EXPECT_EQ(body.css.FontSize(), 14);
  EXPECT_EQ(body.css.FontFamily, "system-ui,sans-serif");
  EXPECT_EQ(header.css.Display, TVellumCssDisplay::Flex);
  EXPECT_EQ(header.css.AlignItems, TVellumCssAlignment::Center);
  EXPECT_EQ(header.css.ColumnGap, Px(6));
  EXPECT_EQ(header.css.Borders.Bottom.Width, Px(1));
  EXPECT_EQ(header.css.Borders.Bottom.Color.Red, 0x30);
  EXPECT_EQ(header.css.Borders.Top.Width, Px(0));
  EXPECT_EQ(dot.css.BorderRadii[kTopLeftX], Pct(50));
  // The dot's parent is the hostname span, not the flex header, so it keeps inline-block, while
  // the grade, a direct child of the header, becomes a block.
  EXPECT_EQ(dot.css.Display, TVellumCssDisplay::InlineBlock);
  EXPECT_EQ(dot.css.Background->Color.Green, 0xC5);
  EXPECT_EQ(grade.css.FontWeight, Num(700));
  EXPECT_EQ(grade.css.Paddings.Left, Px(8));
  EXPECT_EQ(grade.css.Paddings.Top, Px(2));
  EXPECT_EQ(grade.css.Color.Red, 255);
  EXPECT_EQ(grade.css.Display, TVellumCssDisplay::Block);  // a flex item is blockified
  EXPECT_EQ(explanation.css.Margins.Left, Key(0));
  EXPECT_EQ(explanation.css.FontSize(), 11);
  EXPECT_EQ(explanation.css.Color.Red, 0x40);
  EXPECT_NE(grade.css.Font, 0u);
  EXPECT_EQ(fonts.last.Family, "system-ui,sans-serif");
}

}  // namespace
}  // namespace orvelle
