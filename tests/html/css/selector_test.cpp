/*
 * Checks selector parsing, specificity and matching against a small tree of fake nodes. Text goes
 * through ParseCssTokens and ParseSelectorList, and One adds the specificity for tests that need a
 * single selector. The parsing tests look at counts, structure and limits. The fixture then builds
 * one document, and its table compares the bit flags returned by MatchSelector. An empty list
 * stands for invalid input throughout.
 */
#include "html/css/selector.h"

#include <gtest/gtest.h>

#include "html/css/css_parser.h"
#include "html/css/selector_match.h"
#include "html/css/string_id.h"
#include "support/fake_dom.h"

namespace orvelle {
namespace {

using css_test::FakeNode;

TVellumSelectorList Parse(std::string_view text, TVellumSelectorListFlags flags = {},
                          CssQuirks quirks = CssQuirks::No) {
  return ParseSelectorList(ParseCssTokens(text, kNormalizeComponents), flags, quirks);
}

// Returns null unless the text gives exactly one selector, so callers check the pointer before
// they go into it. Specificity is filled in by this extra call, and tests that compare it must
// come through here rather than through Parse.
std::unique_ptr<TVellumCssSelector> One(std::string_view text) {
  auto list = Parse(text);
  if (list.size() != 1) return nullptr;
  ComputeSpecificity(*list[0]);
  return std::move(list[0]);
}

TEST(Selector, ValidityTable) {
  struct Case {
    const char* text;
    size_t count;
  };
  // An invalid member spoils an ordinary list, so "a, , b" counts 0. Inside :is() a bad member is
  // merely dropped, while inside :not() it makes the selector invalid. Adding ", b" to a row would
  // therefore not make it valid.
  const Case cases[] = {
      {"div >", 0},
      {"div ", 1},
      {"a, , b", 0},
      {":is(a, ::before, b)", 1},
      {":not(a, ::before)", 0},
      {":unknown", 0},
      {"::first-line", 0},
      {"a:nonsense", 0},
      {"a:before", 1},
      {"p::before:hover", 1},
      {"#1x", 0},
      {"a #1x", 0},
      {"*", 1},
      {":hover", 1},
      {"[a=b c]", 0},
      {"[a = ]", 0},
      {"[a|=b]", 1},
      {"ns|div", 1},
      {"|div", 1},
      {"*|*", 1},
      {"div, p > a ~ b + c", 2},
      {":checked, :disabled", 2},
      {"a b c d", 1},
      {".x.y#z[q]:first-child", 1},
      {":NTH-CHILD(odd)", 1},
      {":nth-child(2n+)", 0},
      {":lang(en)", 1},
      {"a::before::after", 1},
      {"::before a", 1},
      {"div..x", 0},
      {"+ a", 0},
      {"a !", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parse(c.text).size(), c.count);
  }
}

TEST(Selector, StructureAndSpecificity) {
  auto universal = One("*");
  ASSERT_TRUE(universal);
  // A selector with no tag name gets the star id, so :hover alone has the same TagId as "*".
  EXPECT_EQ(universal->Right->TagId, StarNameId());
  EXPECT_EQ(One(":hover")->Right->TagId, StarNameId());

  auto s = One("#a.b c");
  ASSERT_TRUE(s);
  // The slots after the first count ids, classes and types. "#a.b c" has one of each. The selector
  // is held by its last compound in Right, and Left leads to the part before the combinator, whose
  // own count lacks the type c.
  EXPECT_EQ(s->Specificity, (TVellumSpecificity{0, 1, 1, 1}));
  EXPECT_EQ(s->Combinator, ' ');
  ASSERT_TRUE(s->Left);
  EXPECT_EQ(s->Left->Specificity, (TVellumSpecificity{0, 1, 1, 0}));
  EXPECT_EQ(One("li:nth-child(2n+1 of .x)")->Specificity, (TVellumSpecificity{0, 0, 1, 1}));
  EXPECT_EQ(One(":is(#a, #b) p::before")->Specificity, (TVellumSpecificity{0, 0, 2, 1}));
  // Slots are compared from the left without any carry, so one id outweighs five classes and nine
  // types.
  EXPECT_LT(CompareSpecificity({0, 0, 5, 9}, {0, 1, 0, 0}), 0);
  EXPECT_EQ(CompareSpecificity({0, 1, 2, 3}, {0, 1, 2, 3}), 0);

  // The type attribute ignores case without being asked, so its value is folded to lower case
  // while parsing. Names such as data-x keep their case unless the "i" flag is given, and "s"
  // turns the folding off for lang.
  auto attr = One("[Type=Text]");
  ASSERT_TRUE(attr);
  const auto& c = attr->Right->Conditions[0];
  EXPECT_EQ(c.Kind, TVellumAttrSelectorKind::Attribute);
  EXPECT_EQ(c.CaseInsensitive, 1);
  EXPECT_EQ(c.Value, "text");
  EXPECT_EQ(c.Operator, '=');
  EXPECT_EQ(One("[data-x=Foo i]")->Right->Conditions[0].Value, "foo");
  EXPECT_EQ(One("[data-x=Foo]")->Right->Conditions[0].Value, "Foo");
  EXPECT_EQ(One("[lang=EN s]")->Right->Conditions[0].CaseInsensitive, 0);
  // The selector is kept in a variable because the next line takes a reference into it. A
  // temporary would be gone by the end of that line.
  const auto dash_selector = One("[a|=b]");
  const auto& dash = dash_selector->Right->Conditions[0];
  EXPECT_EQ(dash.NameId, InternStringId("a"));
  EXPECT_EQ(dash.Operator, '|');

  struct Nth {
    const char* text;
    int a, b;
  };
  // The formula an+b is stored as two integers. "odd" means 2n+1 and gives 2 and 1, "-n+3" gives
  // -1 and 3, and a plain "+5" has no step, so a is 0.
  const Nth nths[] = {{":nth-child(-n+3)", -1, 3},       {":nth-child(3n - 2)", 3, -2},
                      {":nth-child(n)", 1, 0},           {":nth-child(odd)", 2, 1},
                      {":nth-last-of-type(even)", 2, 0}, {":nth-child(+5)", 0, 5}};
  for (const auto& n : nths) {
    SCOPED_TRACE(n.text);
    auto sel = One(n.text);
    ASSERT_TRUE(sel);
    EXPECT_EQ(sel->Right->Conditions[0].NthA, n.a);
    EXPECT_EQ(sel->Right->Conditions[0].NthB, n.b);
  }
  EXPECT_TRUE(
      SelectorHasKind(*One("a > p::BEFORE"), TVellumAttrSelectorKind::PseudoElement, "before"));
  EXPECT_FALSE(SelectorHasKind(*One("a > p"), TVellumAttrSelectorKind::PseudoElement, ""));
  // The conditions keep their source order: the id is at index 0 and the class at index 1.
  EXPECT_EQ(Parse("#A.Foo", {}, CssQuirks::Yes)[0]->Right->Conditions[1].Value, "foo");
}

TEST(Selector, CompoundLimitAndDeepIs) {
  std::string compounds = "a";
  // The count starts at 1 because the string already holds one compound. The first check is thus
  // exactly at the limit, and the next is one above it and loses the whole selector.
  for (int i = 1; i < kMaxSelectorCompounds; ++i) compounds += " a";
  EXPECT_EQ(Parse(compounds).size(), 1u);
  EXPECT_EQ(Parse(compounds + " a").size(), 0u);
  std::string huge = "a";
  for (int i = 0; i < 10000; ++i) huge += " > a";
  EXPECT_EQ(Parse(huge).size(), 0u);
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += ":is(";
  // Nesting stops at the parser's cap; the innermost :is() is empty, so the
  // selector is valid and matches nothing.
  auto nested = Parse(deep);
  ASSERT_EQ(nested.size(), 1u);
  FakeNode element("p");
  EXPECT_EQ(MatchSelector(element, *nested[0], CssPseudoClasses::Test), 0);
  // The limit applies to the compounds of one selector and not to the members of a list, so all
  // 100001 selectors are kept.
  std::string many = "a";
  for (int i = 0; i < 100000; ++i) many += ", b";
  EXPECT_EQ(Parse(many).size(), 100001u);
}

class SelectorMatch : public testing::Test {
 protected:
  // <html><body>
  //   <div id="main" class="box wide" lang="en-GB">
  //     <p class="x" title="a b">1</p><p>2</p><span class="x">3</span><p class="x">4</p>
  //     <-tag-before/>
  //   </div>
  //   <ul><li/><li/><li/></ul>
  // </body></html>
  SelectorMatch() : root("html") {
    // Pointers to earlier nodes are kept while more children are added, so a FakeNode must not
    // move when its parent grows.
    FakeNode& body = root.Add("body");
    div = &body.Add("div");
    div->Attr("id", "main").Attr("class", "box wide").Lang("en-GB");
    p1 = &div->Add("p");
    p1->Attr("class", "x").Attr("title", "a b").Attr("data-k", "Val-ue");
    p2 = &div->Add("p");
    span = &div->Add("span");
    span->Attr("class", "x");
    p4 = &div->Add("p");
    p4->Attr("class", "x").Pseudo(vsid_hover);
    // This node plays the part of a generated element. It is found by ::before but is left out
    // when positions among the children are counted.
    before = &div->Add("-tag-before");
    ul = &body.Add("ul");
    for (int i = 0; i < 3; ++i) ul->Add("li");
  }

  int32_t Match(const FakeNode& e, std::string_view text,
                CssPseudoClasses pseudo = CssPseudoClasses::Test) {
    auto s = One(text);
    EXPECT_TRUE(s) << text;
    // No row expects -1, so text that fails to parse cannot pass as a mere mismatch.
    return s ? MatchSelector(e, *s, pseudo) : -1;
  }

  FakeNode root;
  FakeNode* div;
  FakeNode* p1;
  FakeNode* p2;
  FakeNode* span;
  FakeNode* p4;
  FakeNode* before;
  FakeNode* ul;
};

TEST_F(SelectorMatch, Table) {
  struct Case {
    const FakeNode* element;
    const char* selector;
    int32_t flags;
  };
  // Bit 0x01 means a match, 0x02 that a dynamic pseudo-class was assumed, and 0x10 or 0x20 is
  // added for ::before or ::after. With "of .x" just the x elements are counted: p1, span and p4,
  // so p4 is third and not second. It is also the third p, after p1 and p2. The word test fails
  // for "a b", since a title split at spaces has no word with a space in it.
  const Case cases[] = {
      {p1, "div > p", 0x01},
      {p1, "html p", 0x01},
      {p1, "body > p", 0},
      {p2, "p + p", 0x01},
      {span, "p ~ span", 0x01},
      {span, "span ~ p", 0},
      {p4, "span + p", 0x01},
      {p4, "p + p", 0},
      {p1, "#MAIN > .X", 0x01},  // ids and classes fold like every identifier
      {div, ".box.wide#main", 0x01},
      {div, ".box.narrow", 0},
      {p1, "[title~=b]", 0x01},
      {p1, "[title~=a\\ b]", 0},
      {p1, "[data-k|=val i]", 0x01},
      {p1, "[data-k|=Val]", 0x01},
      {p1, "[data-k^=Va][data-k$=ue][data-k*=l-u]", 0x01},
      {p1, "[data-k^=va]", 0},
      {p1, "[missing]", 0},
      {p1, ":first-child", 0x01},
      {p2, ":first-child", 0},
      {p4, ":last-child", 0x01},  // the generated element after it does not count
      {p4, ":last-of-type", 0x01},
      {span, ":only-of-type", 0x01},
      {p2, ":nth-child(2)", 0x01},
      {p4, ":nth-child(2n)", 0x01},
      {p4, ":nth-child(2 of .x)", 0},
      {p4, ":nth-child(3 of .x)", 0x01},
      {p2, ":nth-child(1 of .x)", 0},
      {p4, ":nth-of-type(3)", 0x01},
      {p1, ":nth-last-child(4)", 0x01},
      {p1, ":nth-child(0)", 0},
      {p1, ":nth-child(-n+2)", 0x01},
      {span, ":nth-child(-n+2)", 0},
      {p1, ":not(.x)", 0},
      {p2, ":not(.x)", 0x01},
      {span, ":is(p, span).x", 0x01},
      {p1, ":lang(en)", 0x01},
      {p1, ":lang(fr)", 0},
      {p4, "p:hover", 0x01},
      {p1, "p:hover", 0},
      {p1, "div p:hover", 0x03},  // assumed below
      {before, "::before", 0x11},
      {p1, "::before", 0},
      {p1, "p::after", 0x21},
      {ul, ":root", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selector);
    // Rows that expect the dynamic bit run in Assume mode, where :hover counts as met without
    // asking the node. The others use the real state, which is set on p4 alone.
    const auto pseudo = c.flags & kMatchDynamic ? CssPseudoClasses::Assume : CssPseudoClasses::Test;
    EXPECT_EQ(Match(*c.element, c.selector, pseudo), c.flags);
  }
  // Without pseudo-class tests a combinator passes the left side's dynamic flag on.
  EXPECT_EQ(Match(*p2, "p:hover + p", CssPseudoClasses::Assume), 0x03);
  EXPECT_EQ(Match(*p1, "div:hover > p", CssPseudoClasses::Assume), 0x03);
  EXPECT_EQ(Match(ul->Child(2), "li:nth-child(3)"), 0x01);
  EXPECT_EQ(Match(root, ":first-child"), 0);  // no parent
  // The first member does not fit p1, so the flags must come from the second.
  auto list = Parse("span, p");
  EXPECT_EQ(MatchSelectorList(*p1, list, CssPseudoClasses::Test), 0x01);
}

}  // namespace
}  // namespace orvelle
