// Look-alike elements taking another's cascade results during a style pass:
// wherever a rule can tell two elements apart, each gets its own results,
// and what they take equals what matching on their own gives.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/css/property_table.h"
#include "html/css/selector_match.h"
#include "html/css/string_id.h"
#include "html/css/stylesheet.h"
#include "html/dom/default_style_sheet.h"
#include "html/dom/document.h"
#include "html/dom/html_tag.h"
#include "support/markup.h"
#include "tests/html/support/detail_page.h"
#include "tests/html/support/fake_render_factory.h"
#include "tests/html/support/fixed_metrics_container.h"
#include "tests/html/support/styled_tree_dump.h"

namespace orvelle {
namespace {

using html_test::FindById;

class CascadeShare : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCssTables();
    // The factory is installed through a free function and not held by the fixture, so TearDown
    // has to clear it or it would stay set for tests that run later.
    SetPseudoElementFactory(&html_test::MakeTagPseudo);
  }
  void TearDown() override { SetPseudoElementFactory(nullptr); }
  // The caller owns the document and keeps it in a local variable, so it is gone before the
  // fixture's container, whose address it was given. With no master text the default sheet
  // applies, which the nowrap check relies on.
  std::unique_ptr<TVellumDocument> Load(const std::string& html, std::string_view master = {}) {
    auto document = TVellumDocument::CreateFromHtml(html, &container, master);
    EXPECT_NE(document, nullptr);
    return document;
  }
  html_test::FixedMetricsContainer container;
  html_test::ScopedFakeRenderFactory factory;
};

// Three rows of two cells: every cell of a row looks like the cell above it
// unless a rule reads what differs.
std::string Rows(const std::string& css, const std::string& r1, const std::string& r2,
                 const std::string& r3, const std::string& cell2 = {}) {
  std::string html = "<style>" + css + "</style><table class=t><tbody>";
  const std::string rows[] = {r1, r2, r3};
  for (int r = 1; r <= 3; ++r) {
    const std::string n = std::to_string(r);
    // The extra text lands right behind an unquoted id, so it must begin with a space: " class=on"
    // gives "<tr id=r2 class=on>", whereas without the space it would become part of the id. The
    // ids differ in every cell, which must not matter unless a rule tests them.
    html += "<tr id=r" + n + rows[r - 1] + "><td id=a" + n + ">x</td><td id=b" + n + cell2 +
            ">y</td></tr>";
  }
  return html + "</tbody></table>";
}

struct ColourCase {
  const char* name;
  std::string html;
  // Cell ids and their colours ("" for the default black).
  std::vector<std::pair<const char*, const char*>> expected;
};

TEST_F(CascadeShare, RulesThatTellLookAlikesApartStillApply) {
  // Black is spelled out as ToHex returns it, with the alpha digits, because the expected texts
  // are compared literally.
  const char* k = "000000FF";
  // Most cases list cells that a rule hits beside look-alikes that it misses, so a result taken
  // wrongly shows up in either direction. Where only row 2 differs, a3 matters as much as a2: it
  // has to come out like a1, although the coloured row lies between them.
  const ColourCase cases[] = {
      {"nth-child of the row",
       Rows("tr:nth-child(2) td { color: #000001 }", "", "", ""),
       {{"a1", k}, {"a2", "000001FF"}, {"b2", "000001FF"}, {"a3", k}}},
      {"nth-child of the cell",
       Rows("td:nth-child(2n) { color: #000001 }", "", "", ""),
       {{"a1", k}, {"b1", "000001FF"}, {"a3", k}, {"b3", "000001FF"}}},
      {"sibling combinator",
       Rows("td + td { color: #000002 }", "", "", ""),
       {{"a1", k}, {"b1", "000002FF"}, {"a2", k}, {"b3", "000002FF"}}},
      {"subsequent sibling of the row",
       Rows("tr ~ tr > td { color: #000002 }", "", "", ""),
       {{"a1", k}, {"b1", k}, {"a2", "000002FF"}, {"b3", "000002FF"}}},
      {"first and last child",
       Rows("tr:last-child td:first-child { color: #000003 }", "", "", ""),
       {{"a1", k}, {"a2", k}, {"a3", "000003FF"}, {"b3", k}}},
      {"sibling read inside :not()",
       Rows("td:not(:first-child) { color: #000004 }", "", "", ""),
       {{"a1", k}, {"b1", "000004FF"}, {"a2", k}, {"b2", "000004FF"}}},
      {"sibling read inside :is()",
       Rows("td:is(td + *) { color: #000004 }", "", "", ""),
       {{"a2", k}, {"b2", "000004FF"}}},
      {"differing attribute of the row",
       Rows("tr[data-x='1'] td { color: #000005 }", " data-x=0", " data-x=1", " data-x=0"),
       {{"a1", k}, {"a2", "000005FF"}, {"b2", "000005FF"}, {"a3", k}}},
      {"attribute present or not",
       Rows("tr[title] td { color: #000005 }", "", " title=t", ""),
       {{"a1", k}, {"a2", "000005FF"}, {"a3", k}}},
      {"differing class of the row",
       Rows("tr.on td { color: #000006 }", "", " class=on", ""),
       {{"a1", k}, {"b2", "000006FF"}, {"a3", k}}},
      {"id tested by a rule",
       Rows("#r3 td { color: #000007 }", "", "", ""),
       {{"a1", k}, {"a2", k}, {"a3", "000007FF"}, {"b3", "000007FF"}}},
      {"differing inline style of the row",
       Rows("", "", " style='color: #000008'", ""),
       {{"a1", k}, {"a2", "000008FF"}, {"b2", "000008FF"}, {"a3", k}}},
      {"differing inline style of a cell",
       "<table><tr><td id=p>x</td><td id=q style='color: #00000B'>x</td><td id=s>x</td></tr>"
       "</table>",
       {{"p", k}, {"q", "00000BFF"}, {"s", k}}},
      {"attribute of the table",
       "<style>table[data-k] td { color: #000009 }</style><table><tr><td id=p>x</td></tr>"
       "</table><table data-k><tr><td id=q>x</td></tr></table>",
       {{"p", k}, {"q", "000009FF"}}},
      {"attribute value compared without case",
       "<style>td[data-v='on' i] { color: #00000A }</style><table><tr><td id=p data-v=off>x"
       "</td><td id=q data-v=ON>x</td><td id=s data-v=off>x</td></tr></table>",
       {{"p", k}, {"q", "00000AFF"}, {"s", k}}},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Load(c.html);
    for (const auto& [id, colour] : c.expected) {
      SCOPED_TRACE(id);
      // Fatal, because the next line dereferences the result.
      ASSERT_NE(FindById(*d, id), nullptr);
      EXPECT_EQ(FindById(*d, id)->Css().Color.ToHex(), colour);
    }
  }
  // An attribute the default sheet tests.
  auto d = Load("<table><tr><td id=p>a b</td><td id=q nowrap>a b</td><td id=s>c</td></tr></table>");
  // No author rule is involved here. The attributes that keep elements apart must therefore
  // include those tested by the default sheet: "q" differs from "p" only by nowrap, while "s" has
  // other text but the same style.
  EXPECT_EQ(FindById(*d, "p")->Css().WhiteSpace, FindById(*d, "s")->Css().WhiteSpace);
  EXPECT_NE(FindById(*d, "q")->Css().WhiteSpace, FindById(*d, "p")->Css().WhiteSpace);
}

// Generated content and counters are made per element, never taken.
TEST_F(CascadeShare, PseudoElementsAndCountersStayPerElement) {
  auto d = Load(
      "<style>td::before { content: 'x' } p { counter-reset: n } span { counter-increment: n }"
      "</style><table><tr><td id=a>1</td><td id=b>2</td><td id=c>3</td></tr></table>"
      "<p id=p><span>a</span><span>b</span><span>c</span></p>");
  for (const char* id : {"a", "b", "c"}) {
    SCOPED_TRACE(id);
    TVellumElement* cell = FindById(*d, id);
    // Must hold before front() is called on the list.
    ASSERT_FALSE(cell->Children().empty());
    EXPECT_EQ(cell->Children().front()->GetTagId(), vsid__tag_before);
  }
  // Each span counts once.
  EXPECT_EQ(FindById(*d, "p")->CounterText(InternStringId("n")), "3");
}

// The selectors an element records are those that match it, found by trying
// every selector of the default and the author sheet on it.
void ExpectMatchesOfEverySelector(TVellumDocument& d) {
  size_t checked = 0;
  for (TVellumElement* e : d.AllElements()) {
    const auto* tag = dynamic_cast<const TVellumHtmlTag*>(e);
    // Text and other elements that aren't HTML tags fail the cast; generated and anonymous ones
    // are left out by hand.
    if (tag == nullptr || e->IsPseudoElement() || e->IsAnonymous()) continue;
    std::vector<const TVellumCssSelector*> expected;
    // The master sheet goes first, then the author sheet, each in its own order. The vectors are
    // compared in sequence further down, so the recorded list must keep this order as well as the
    // same members.
    for (const TVellumStylesheet* sheet : {&d.MasterSheet(), &d.AuthorSheet()}) {
      for (const auto& s : sheet->Selectors()) {
        // Assume decides which selectors belong in the list at all, and Test, used below, decides
        // whether one applies at present. A td:hover selector can thus be recorded without being
        // applied.
        if (tag->MatchSelector(*s, CssPseudoClasses::Assume) != 0) expected.push_back(s.get());
      }
    }
    std::vector<const TVellumCssSelector*> used;
    // An element without a list passes only if no selector matches it.
    if (const auto* list = tag->UsedSelectors()) {
      for (const TVellumUsedSelector& u : *list) {
        used.push_back(u.Selector);
        const bool pseudo_element =
            SelectorHasKind(*u.Selector, TVellumAttrSelectorKind::PseudoElement, {});
        // For selectors with a pseudo-element the Applied flag is not compared, though they must
        // still be in the list.
        if (!pseudo_element) {
          EXPECT_EQ(u.Applied != 0, tag->MatchSelector(*u.Selector, CssPseudoClasses::Test) != 0)
              << tag->GetTagName();
        }
      }
    }
    EXPECT_EQ(used, expected) << tag->GetTagName() << " " << tag->GetAttr("id");
    ++checked;
  }
  // Without this, a document with no usable elements would pass.
  EXPECT_GT(checked, 0u);
}

TEST_F(CascadeShare, RecordedMatchesEqualMatchingEverySelector) {
  // Stays paired with the stop call at the end. Load and the helper use only non-fatal checks, so
  // a mismatch doesn't skip that call, and each document is destroyed within its loop round,
  // before the engine stops.
  StartDocumentEngine();
  // The pages mix repeated look-alikes with things that tell them apart: position, title, class,
  // id, nesting depth, and links with and without href.
  const std::string pages[] = {
      html_test::DetailPageHtml(60),
      Rows("tr:nth-child(2) td { color: #000001 } td + td { color: red } tr[title] td, "
           ".t td:hover, tr.on > td { margin: 1px } #r3 td { padding: 2px }",
           "", " title=t class=on", ""),
      "<ul><li>a<ul><li>b</li><li>c</li></ul></li><li>d<ul><li>e</li></ul></li></ul>"
      "<p><a href=x>l</a> <a>n</a> <a href=y>m</a></p><q>q</q><q>r</q>",
  };
  for (const std::string& page : pages) {
    SCOPED_TRACE(page.substr(0, 80));
    auto d = Load(page);
    ExpectMatchesOfEverySelector(*d);
  }
  StopDocumentEngine();
}

// A rule that reads siblings and is a candidate for every element stops all
// sharing; the styles must come out the same with and without it.
TEST_F(CascadeShare, SameStylesAsWithoutSharing) {
  // No element here is anywhere near the millionth child, so the red is never applied, yet the
  // rule has to be considered for every element.
  const std::string blocker = " :nth-child(1000000) { color: #FF0000 }";
  const std::string page = html_test::DetailPageHtml(40);
  // Needed by the insert below, which would throw on npos.
  ASSERT_NE(page.find("</style>"), std::string::npos);
  std::string blocked_page = page;
  blocked_page.insert(blocked_page.find("</style>"), blocker);
  auto shared = Load(page);
  // The rule goes into the master sheet as well as the page's own style, so the two documents
  // differ in nothing else that could change the outcome.
  auto alone = Load(blocked_page, std::string(kDefaultStyleSheet) + blocker);
  EXPECT_EQ(html_test::DumpStyledTree(*shared), html_test::DumpStyledTree(*alone));
  // The style text has more words in the second: tag elements only.
  const auto tags = [](const TVellumDocument& d) {
    std::vector<const TVellumElement*> list;
    for (const TVellumElement* e : d.AllElements()) {
      if (!e->IsText()) list.push_back(e);
    }
    return list;
  };
  const auto a = tags(*shared);
  const auto b = tags(*alone);
  // The lists are compared by index from here on, which makes sense only if they are equally long.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    const TVellumStyle* x = a[i]->DeclaredStyle();
    const TVellumStyle* y = b[i]->DeclaredStyle();
    // Either both elements have a declared style or neither does; being fatal, it also makes the
    // null test on x enough for y.
    ASSERT_EQ(x == nullptr, y == nullptr);
    if (x != nullptr) {
      // Compares which properties were declared, not their values.
      EXPECT_EQ(x->PropertyIds(), y->PropertyIds()) << a[i]->GetTagName();
    }
  }
}

}  // namespace
}  // namespace orvelle
