// Selector matching on document elements: the flags the cascade relies on.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "html/css/css_parser.h"
#include "html/css/property_table.h"
#include "html/css/selector.h"
#include "html/css/string_id.h"
#include "html/dom/document.h"
#include "html/dom/html_tag.h"
#include "support/markup.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle {
namespace {

// Matches parsed selectors against small hand-written trees and checks the flag word or element
// that comes back. One turns a selector text into a single parsed selector and gives null unless
// the list holds exactly one. The table test builds a document per row, sets the hover state, then
// matches the target twice, first assuming pseudo-classes and then testing them. The other tests
// edit a parsed selector in place, or ask elements for ancestors, siblings, child positions and
// descendants. Each test calls InitCssTables before it parses anything.
std::unique_ptr<TVellumCssSelector> One(std::string_view text) {
  auto list = ParseSelectorList(ParseCssTokens(text, kNormalizeComponents), {}, CssQuirks::No);
  if (list.size() != 1) return nullptr;
  return std::move(list[0]);
}

// The two flag words part where a pseudo-class decides: "div p:hover" on a p that is not hovered
// gives 0x03 assumed and 0 tested, while "div > p" gives 0x01 both times.
struct MatchCase {
  const char* selector;
  const char* markup;
  const char* target;  // id of the element tested
  // In the rows below, bit 0x02 appears in this column alone, and only for selectors with a
  // pseudo-class.
  int32_t assume;      // flags with pseudo-classes assumed
  int32_t test;        // flags with pseudo-classes evaluated
};

// Positions count from 1 among element siblings: 2n+1 takes items 1 and 3 of three, -n+2 takes 1
// and 2, and 0n+0 takes none. Text and -tag-before elements hold no position, so li:only-child
// matches with text on both sides. "2 of .x" counts only the .x items, which makes the third li
// the second one.
const MatchCase kMatchCases[] = {
    {"div > p", "<div><p id=t></p></div>", "t", 0x01, 0x01},
    {"div p:hover", "<div><span><p id=t></p></span></div>", "t", 0x03, 0},
    {"div:hover p", "<div><p id=t></p></div>", "t", 0x03, 0},
    {"div p:hover", "<div><p id=t class=hovered></p></div>", "t", 0x03, 0x01},
    {"p::after", "<div><p id=t></p></div>", "t", 0x21, 0x21},
    {"p::before", "<div><p id=t></p></div>", "t", 0x11, 0x11},
    {"::after", "<div><p id=t></p></div>", "t", 0, 0},
    {"::after", "<div><p><-tag-after id=t></-tag-after></p></div>", "t", 0x21, 0x21},
    {"li:nth-child(0n+0)", "<ul><li id=t></li></ul>", "t", 0x03, 0},
    {"li:nth-child(2n+1)", "<ul><li id=t></li><li></li><li></li></ul>", "t", 0x03, 0x01},
    {"li:nth-child(2n+1)", "<ul><li></li><li id=t></li><li></li></ul>", "t", 0x03, 0},
    {"li:nth-child(2n+1)", "<ul><li></li><li></li><li id=t></li></ul>", "t", 0x03, 0x01},
    {"li:nth-child(-n+2)", "<ul><li></li><li id=t></li><li></li></ul>", "t", 0x03, 0x01},
    {"li:nth-child(-n+2)", "<ul><li></li><li></li><li id=t></li></ul>", "t", 0x03, 0},
    {"li:nth-child(2 of .x)", "<ul><li class=x></li><li></li><li class=x id=t></li></ul>", "t",
     0x03, 0x01},
    {"li:nth-child(2 of .x)", "<ul><li class=x></li><li id=t></li><li class=x></li></ul>", "t",
     0x03, 0},
    {"li:first-child", "<ul><-tag-before></-tag-before><li id=t></li></ul>", "t", 0x03, 0x01},
    {"li:last-of-type", "<ul><li id=t></li><p></p></ul>", "t", 0x03, 0x01},
    {"li:only-child", "<ul> text <li id=t></li> more </ul>", "t", 0x03, 0x01},
    {"[lang|=en]", "<div><p id=t lang=en></p></div>", "t", 0x01, 0x01},
    {"[lang|=en]", "<div><p id=t lang=en-GB></p></div>", "t", 0x01, 0x01},
    {"[lang|=en]", "<div><p id=t lang=eng></p></div>", "t", 0, 0},
    {"[class~=a]", "<div><p id=t class='ab c'></p></div>", "t", 0, 0},
    {"[class~=a]", "<div><p id=t class='b a'></p></div>", "t", 0x01, 0x01},
    {"[title=abc i]", "<div><p id=t title=ABC></p></div>", "t", 0x01, 0x01},
    {"[title=abc]", "<div><p id=t title=ABC></p></div>", "t", 0, 0},
    {"[title^=a]", "<div><p id=t title=abc></p></div>", "t", 0x01, 0x01},
    {"[title$='']", "<div><p id=t title=abc></p></div>", "t", 0, 0},
    {"[title*=b]", "<div><p id=t title=abc></p></div>", "t", 0x01, 0x01},
    {"h1 + p", "<div><h1></h1> some text <p id=t></p></div>", "t", 0x01, 0x01},
    {"h1 + p", "<div><h1></h1><span></span><p id=t></p></div>", "t", 0, 0},
    {"h1 ~ p", "<div><h1></h1><span></span><p id=t></p></div>", "t", 0x01, 0x01},
    {"h1:hover ~ p", "<div><h1></h1><span></span><p id=t></p></div>", "t", 0x03, 0},
    {".A#B", "<div><p id=b class=a></p></div>", "b", 0x01, 0x01},
    {":is(.a, .b) > p", "<div class=b><p id=t></p></div>", "t", 0x03, 0x01},
    {"p:not(.a)", "<div><p id=t class=a></p></div>", "t", 0x03, 0},
    {"p:not(.a)", "<div><p id=t></p></div>", "t", 0x03, 0x01},
    {"p:lang(en)", "<div><p id=t lang=en></p></div>", "t", 0x03, 0},
};

TEST(SelectorMatching, Table) {
  InitCssTables();
  for (const auto& c : kMatchCases) {
    SCOPED_TRACE(std::string(c.selector) + " on " + c.markup);
    // Each row has a new container and document, so hover state and ids do not carry over to the
    // next.
    html_test::FixedMetricsContainer container;
    TVellumDocument document(&container);
    html_test::BuildMarkup(document, c.markup);
    auto selector = One(c.selector);
    // ASSERT leaves the whole test, so the rows after a selector that does not parse are not run.
    ASSERT_NE(selector, nullptr);
    TVellumElement* target = html_test::FindById(document, c.target);
    ASSERT_NE(target, nullptr);
    // Markup cannot express hover, so class=hovered stands for it and is applied before matching.
    // That is why "div p:hover" expects 0x01 in the row with this class and 0 in the row without
    // it.
    for (TVellumElement* e : document.AllElements()) {
      if (e->GetAttr("class") == "hovered") e->SetPseudoClass(vsid_hover, true);
    }
    // For li:nth-child(2n+1) on the second of three items, Assume gives 0x03 because the position
    // is not checked, and Test gives 0 because 2 is even.
    EXPECT_EQ(target->MatchSelector(*selector, CssPseudoClasses::Assume), c.assume);
    EXPECT_EQ(target->MatchSelector(*selector, CssPseudoClasses::Test), c.test);
  }
}

TEST(SelectorMatching, UnknownCombinatorNeverMatches) {
  InitCssTables();
  html_test::FixedMetricsContainer container;
  TVellumDocument document(&container);
  html_test::BuildMarkup(document, "<div><p id=t></p></div>");
  auto selector = One("div p");
  ASSERT_NE(selector, nullptr);
  TVellumElement* p = html_test::FindById(document, "t");
  EXPECT_EQ(p->MatchSelector(*selector, CssPseudoClasses::Test), 0x01);
  // The same selector matched just above, so the 0 that follows can come only from the changed
  // combinator.
  selector->Combinator = '%';
  EXPECT_EQ(p->MatchSelector(*selector, CssPseudoClasses::Test), 0);
}

TEST(SelectorMatching, ElementSlotsShareTheMatcher) {
  InitCssTables();
  html_test::FixedMetricsContainer container;
  TVellumDocument document(&container);
  html_test::BuildMarkup(document,
                         "<div class=top><ul><li id=a></li> <li id=b class=x></li>"
                         "<li id=c></li></ul></div>");
  TVellumElement* a = html_test::FindById(document, "a");
  TVellumElement* b = html_test::FindById(document, "b");
  TVellumElement* c = html_test::FindById(document, "c");
  TVellumElement* ul = a->Parent();
  // Starts as true so that the EXPECT_FALSE after FindAncestor shows that the call wrote to it.
  bool dynamic = true;
  // The ul is nearer to c but has no class top, so the search goes on to the div.
  EXPECT_EQ(c->FindAncestor(*One(".top"), CssPseudoClasses::Test, dynamic), ul->Parent());
  EXPECT_FALSE(dynamic);
  EXPECT_EQ(ul->FindAdjacentSibling(c, *One(".x"), dynamic, CssPseudoClasses::Test), b);
  // The element before b is a, which lacks class x. The search does not go further back or look at
  // b itself.
  EXPECT_EQ(ul->FindAdjacentSibling(b, *One(".x"), dynamic, CssPseudoClasses::Test), nullptr);
  // Both a and b stand before c and match li; the result is the first in document order, not the
  // nearest.
  EXPECT_EQ(ul->FindSibling(c, *One("li"), dynamic, CssPseudoClasses::Test), a);
  // No li is hovered here. Assume lets a match all the same, and dynamic turns true to tell that
  // the match rests on a pseudo-class.
  EXPECT_EQ(ul->FindSibling(c, *One("li:hover"), dynamic, CssPseudoClasses::Assume), a);
  EXPECT_TRUE(dynamic);
  // b is second and a is third from the end, because the space between the two takes no position.
  EXPECT_TRUE(ul->IsNthChild(b, 0, nullptr, false, 2));
  EXPECT_TRUE(ul->IsNthLastChild(a, 0, nullptr, false, 3));
  EXPECT_FALSE(ul->IsOnlyChild(a, false));
  std::vector<TVellumElement*> found;
  // Matches are collected in document order, and b is left out for its class x.
  document.Root()->FindMatching(*One("li:not(.x)"), found);
  EXPECT_EQ(found, (std::vector<TVellumElement*>{a, c}));
}

}  // namespace
}  // namespace orvelle
