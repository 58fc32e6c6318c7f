/*
 * Parses whole sheets and checks the resulting rules, their cascade order, the lookup index, media
 * conditions and matching against small node trees. Most tests go through one helper that parses
 * and then sorts, because the index by id, class and tag exists only after sorting. Selectors
 * point to styles and media lists held by the sheet, and ApplyMedia sets which of those lists
 * count as used. One test compares two ways of feeding the parser, and the last ones bound the
 * cost of deep or very wide input.
 */
#include "html/css/stylesheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "html/css/css_tokenizer.h"
#include "html/css/selector_match.h"
#include "support/css_test_data.h"
#include "support/fake_dom.h"
#include "support/style_test_util.h"

namespace orvelle {
namespace {

using namespace css_test;

// Only the width differs between calls, so a changed media result in these tests can come from
// nothing else.
TVellumMediaFeatures Screen(float width) {
  TVellumMediaFeatures f;
  f.MediaType = TVellumMediaType::Screen;
  f.Width = f.DeviceWidth = width;
  f.Height = f.DeviceHeight = 600;
  f.Color = 8;
  f.Resolution = 96;
  return f;
}

std::string Fixture(const char* name) {
  return ReadTextFile(std::filesystem::path(ORVELLE_SOURCE_DIR) / "tests/html/css/data" / name);
}

std::unique_ptr<TVellumStylesheet> Sheet(std::string_view css) {
  auto sheet = std::make_unique<TVellumStylesheet>();
  sheet->Parse(css, "http://base/", CssQuirks::No, nullptr, CssTopLevel::Yes);
  // Without this step the index is not built and the lookups by id, class and tag return null.
  sheet->SortSelectors();
  return sheet;
}

TEST(Stylesheet, RulesSelectorsAndOrder) {
  auto sheet = Sheet(
      "h1, h2 { color: red } h1, 3 { color: blue } p {} div { width: 1px }"
      "@import url(x.css); @charset 'x'; @font-face { font-family: x }"
      "@layer base { a { color: red } }");
  // The invalid "3" discards its whole selector list, so the second h1 rule is gone too. That
  // leaves h1, h2, p and div with three blocks between them; the at-rules, including the one with
  // a rule inside @layer, add neither selectors nor styles.
  ASSERT_EQ(sheet->Selectors().size(), 4u);
  ASSERT_EQ(sheet->Styles().size(), 3u);
  EXPECT_EQ(sheet->Selectors()[0]->Style, sheet->Selectors()[1]->Style);  // shared by the rule
  EXPECT_EQ(sheet->Selectors()[0]->Order, 0);
  EXPECT_EQ(sheet->Selectors()[1]->Order, 1);
  EXPECT_TRUE(sheet->Styles()[1]->IsEmpty());  // an empty block still gets a style
}

TEST(Stylesheet, SortKeepsSourceOrderAtEqualSpecificity) {
  auto sheet = Sheet("#x { } p { } .a { } div { } span.b { } * { }");
  std::vector<int32_t> orders;
  for (const auto& s : sheet->Selectors()) orders.push_back(s->Order);
  // The numbers are source positions: "*" is 5, then the single tags p (1) and div (3) in source
  // order, then .a (2), span.b (4) and #x (0).
  EXPECT_EQ(orders, (std::vector<int32_t>{5, 1, 3, 2, 4, 0}));
}

TEST(Stylesheet, Index) {
  auto sheet = Sheet("p.note#x {} .a.b {} div.a {} div {} :hover {} * {} #x > p {}");
  ASSERT_TRUE(sheet->Indexed());
  ASSERT_NE(sheet->SelectorsById(InternStringId("x")), nullptr);
  // "#x > p" is not counted here, because only the subject of a selector, its rightmost part,
  // chooses the entry.
  EXPECT_EQ(sheet->SelectorsById(InternStringId("x"))->size(), 1u);
  // Holds ".a.b" and "div.a": a class is preferred to a tag, and of several classes the first one
  // is used.
  EXPECT_EQ(sheet->SelectorsByClass(InternStringId("a"))->size(), 2u);
  // A name with no entries gives null and not an empty list, so callers have to test the pointer
  // before using it.
  EXPECT_EQ(sheet->SelectorsByClass(InternStringId("b")), nullptr);
  EXPECT_EQ(sheet->SelectorsByTag(vsid_div)->size(), 1u);
  EXPECT_EQ(sheet->SelectorsByTag(vsid_p)->size(), 1u);  // "#x > p" under its subject p
  // ":hover" and "*" have no id, class or tag to be filed under. The lists checked here add up to
  // 1 + 2 + 1 + 1 + 2 = 7, the number of rules, so a lookup over an element's keys meets each
  // selector once.
  EXPECT_EQ(sheet->UniversalSelectors()->size(), 2u);
  TVellumStylesheet unsorted;
  unsorted.Parse("p {}", {}, CssQuirks::No, nullptr, CssTopLevel::Yes);
  EXPECT_FALSE(unsorted.Indexed());
  EXPECT_EQ(unsorted.SelectorsByTag(vsid_p), nullptr);
  EXPECT_EQ(unsorted.UniversalSelectors(), nullptr);
}

TEST(Stylesheet, MediaRules) {
  auto sheet = Sheet(
      "@media print { p { color: red } }"
      "@media screen { @media (min-width: 500px) { div { color: red } } }"
      "@media nonsense and { span {} } a {}");
  // The rule under the malformed query is kept as a selector too; it is its media list that never
  // holds, as the span check below shows.
  ASSERT_EQ(sheet->Selectors().size(), 4u);
  sheet->ApplyMedia(Screen(800));
  const auto media_of = [&](int32_t tag) {
    for (const auto& s : sheet->Selectors()) {
      if (s->Right->TagId == tag) return s->Media;
    }
    // The cast gives both return statements the same pointer type; a bare nullptr would break the
    // deduction of the lambda's return type.
    return static_cast<TVellumMediaQueryListList*>(nullptr);
  };
  ASSERT_NE(media_of(vsid_p), nullptr);
  EXPECT_FALSE(media_of(vsid_p)->IsUsed());
  ASSERT_NE(media_of(vsid_div), nullptr);
  // One list for each enclosing @media block, outer and inner, and both must hold for the rule to
  // apply.
  EXPECT_EQ(media_of(vsid_div)->Lists().size(), 2u);
  EXPECT_TRUE(media_of(vsid_div)->IsUsed());
  EXPECT_FALSE(media_of(vsid_span)->IsUsed());
  // Null means that no condition is attached, so code that reads Media has to treat null as
  // applying.
  EXPECT_EQ(media_of(vsid_a), nullptr);
  // Going from 800 to 400 crosses the 500px bound and changes a result; going from 800 to 900
  // stays on the same side of it.
  EXPECT_TRUE(sheet->MediaResultChanged(Screen(800), Screen(400)));
  EXPECT_FALSE(sheet->MediaResultChanged(Screen(800), Screen(900)));
  // The used flags follow the features passed last, so ApplyMedia must run again after a change of
  // width.
  sheet->ApplyMedia(Screen(400));
  EXPECT_FALSE(media_of(vsid_div)->IsUsed());

  // A sheet-wide media list from a media attribute.
  TVellumStylesheet attr;
  auto lists = std::make_unique<TVellumMediaQueryListList>();
  lists->Add(ParseMediaQueryList("print"));
  // Ownership of the list passes to Parse here, so the local pointer must not be used afterwards.
  // The condition then reaches even a rule that stands outside any @media block.
  attr.Parse("p {}", {}, CssQuirks::No, std::move(lists), CssTopLevel::Yes);
  attr.ApplyMedia(Screen(800));
  EXPECT_FALSE(attr.Selectors()[0]->Media->IsUsed());
}

TEST(Stylesheet, DefaultStylesheetFixture) {
  auto sheet = Sheet(Fixture("default_stylesheet.css"));
  // These totals describe the fixture: adding or removing a rule or a selector there changes them,
  // and the highest order below as well.
  ASSERT_EQ(sheet->Styles().size(), 87u);
  ASSERT_EQ(sheet->Selectors().size(), 136u);
  std::set<int32_t> orders;
  for (const auto& s : sheet->Selectors()) orders.insert(s->Order);
  // 136 different values from 0 to 135 leave no gap and no repeat, so order can break every tie in
  // specificity.
  EXPECT_EQ(orders.size(), 136u);
  EXPECT_EQ(*orders.begin(), 0);
  EXPECT_EQ(*orders.rbegin(), 135);
  // Sorted: specificity first, then order.
  for (size_t i = 1; i < sheet->Selectors().size(); ++i) {
    const auto& a = *sheet->Selectors()[i - 1];
    const auto& b = *sheet->Selectors()[i];
    const int32_t c = CompareSpecificity(a.Specificity, b.Specificity);
    // The comparison of orders is strict: two neighbours equal in both keys would have no defined
    // sequence in the cascade.
    EXPECT_TRUE(c < 0 || (c == 0 && a.Order < b.Order)) << i;
  }
  // Rule 1 (html) and rule 8 (body).
  const auto* html = sheet->SelectorsByTag(vsid_html);
  ASSERT_NE(html, nullptr);
  EXPECT_TRUE(HasKeyword(*(*html)[0]->Style, "display", 1));
  const auto* body = sheet->SelectorsByTag(vsid_body);
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(HasLength(*(*body)[0]->Style, "margin-left", Px(8)));
  const auto* a = sheet->SelectorsByTag(vsid_a);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Prop(*(*a)[0]->Style, "cursor").StringValue, "pointer");
  // Every rule kept; color: initial and text-shadow dropped from theirs.
  for (const auto& style : sheet->Styles()) {
    EXPECT_EQ(Prop(*style, "text-shadow").Kind, TVellumPropertyKind::pvNone);
  }
  const auto* summary = sheet->SelectorsByTag(vsid_summary);
  ASSERT_NE(summary, nullptr);
  bool has_content = false;
  for (const auto* s : *summary) {
    // The content value is held as written in the sheet, with its quotes and with the escape still
    // undecoded.
    has_content |= Prop(*s->Style, "content").StringValue == "\"\\25B8 \"";
  }
  EXPECT_TRUE(has_content);
}

TEST(Stylesheet, DetailPanelFixture) {
  auto sheet = Sheet(Fixture("detail_panel.css"));
  EXPECT_EQ(sheet->Styles().size(), 25u);
  EXPECT_EQ(sheet->Selectors().size(), 25u);
  const auto* header = sheet->SelectorsByClass(InternStringId("header"));
  ASSERT_NE(header, nullptr);
  EXPECT_TRUE(HasKeyword(*(*header)[0]->Style, "display", 16));
  // ".tab.active" is indexed under its first class, after ".tab".
  const auto* tab = sheet->SelectorsByClass(InternStringId("tab"));
  ASSERT_NE(tab, nullptr);
  // The three are .tab, .tab.active and .tab:hover. Extra classes and pseudo-classes do not move a
  // selector to another entry; they are checked when matching.
  EXPECT_EQ(tab->size(), 3u);
  FakeNode root("html");
  FakeNode& body = root.Add("body");
  FakeNode& tabs = body.Add("div");
  tabs.Attr("class", "tabs");
  FakeNode& active = tabs.Add("span");
  active.Attr("class", "tab active");
  int matched = 0;
  // A result other than zero is a match. Pseudo-classes are tested here, so .tab:hover fails on a
  // node that is not hovered.
  for (const auto* s : *tab) matched += MatchSelector(active, *s, CssPseudoClasses::Test) != 0;
  EXPECT_EQ(matched, 2);  // .tab and .tab.active; not .tab:hover
}

// Parse reads the text one top-level rule at a time; the rules, their order,
// their declarations and their media must be exactly those of parsing the
// whole token list at once, also where brackets do not match, a ";" sits in
// a prelude, a rule is cut off by the end, or "{" opens inside a function.
TEST(Stylesheet, RuleByRuleParsingMatchesWholeList) {
  std::vector<std::string> sheets = {
      "a{color:red}b{color:blue}",
      "@import url(x.css);@charset \"x\"; a{color:red}",
      "@import url(a;b); a { color: red }",
      "a;b { color: red } c { color: blue }",
      "a ) { color: red } ] b { color: blue }",
      "a:is(b{c) { color: red } d { color: blue } }  e { color: green }",
      "@media screen { a { color: red } @media (min-width: 10px) { b { color: blue } } } c{}",
      "@media print { a { color: red }",
      "a { color: red",
      "a { color: red } @foo bar",
      "@foo bar { baz } ; a { color: red }",
      "<!-- a { color: red } --> b { color: blue }",
      "a[x=\"}\"] { color: red } b { content: \"{\" }",
      "f(((( { color: red } a { color: blue }",
      "{ color: red } a { color: blue }",
      "@media screen; a{} @media { } b { color: red }",
      "a { b: c; & d { color: red } } e { color: blue }",
      "a { color: red !important; margin: 1px ! important; padding: 2px !IMPORTANT }",
      "a { color : red ; ; --x: { a b } ; --y:; width: calc( 1px + ( 2% ) ) !important }",
      "a { color: var(--c, blue); background: url( x.png ) no-repeat, url(\"y z\") }",
      "a { font-family: \"A\\42 c\", 'd\\\ne', b\\ c; content: \"x\ny\" }",
      "a { @media print { color: red } color: blue; junk here; [color]: x; } b { c: d }",
      "a { color: red; } @media screen { b { margin: 0 !important } } c { width: 1px",
      "a { width: min(((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
      "((((((((1px)))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))) }",
      "\\61 , .\\62 c, #\\31 x, [data-\\41=\"v\"] { color: red }",
      "a { color: red } @media (min-width: 1px) { @media print { } @font-face { x: y } b { } }",
      "a { color:red}/* c */b/* d */{/* e */color/* f */:/* g */blue/* h */}",
      Fixture("default_stylesheet.css"),
      Fixture("detail_panel.css"),
  };
  // Rules, values and functions on both sides of the nesting cap.
  std::string deep;
  // Each round leaves its @media block open, so rule a0 lies in one block and a69 in seventy,
  // while the parentheses inside calc() grow at the same pace from 0 to 69.
  for (int i = 0; i < 70; ++i) {
    deep += "@media screen { a" + std::to_string(i) + " { width: calc(" + std::string(i, '(') +
            "1px" + std::string(i, ')') + "); color: red } ";
  }
  // Closes the seventy @media blocks; the braces of the inner rules were closed in their own
  // round.
  deep += std::string(70, '}');
  sheets.push_back(deep);
  // Turns a sheet into text so that two sheets can be compared and a mismatch shows readable
  // differences. A field takes part in the comparison only if it is written out here, so a new
  // kind of value has to be added.
  auto describe = [](const TVellumStylesheet& sheet) {
    std::string out;
    // Replaces a pointer by its position in the sheet's list, since addresses differ between two
    // sheets. Null, as for a rule without media, becomes -1.
    auto index = [](const auto& list, const void* p) {
      for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == p) return static_cast<int>(i);
      }
      return -1;
    };
    for (const auto& sel : sheet.Selectors()) {
      out += std::to_string(sel->Order) + ":" + std::to_string(sel->Specificity.B) + "," +
             std::to_string(sel->Specificity.C) + "," + std::to_string(sel->Specificity.D) +
             " style " + std::to_string(index(sheet.Styles(), sel->Style)) + " media " +
             std::to_string(index(sheet.MediaLists(), sel->Media)) + "\n";
    }
    for (const auto& style : sheet.Styles()) {
      out += "{";
      for (const int32_t id : style->PropertyIds()) {
        const TVellumPropertyValue& v = style->GetProperty(id);
        out += StringIdName(id) + ":" + std::to_string(static_cast<int>(v.Kind)) + "/" +
               std::to_string(v.Important) + std::to_string(v.HasVar) +
               std::to_string(v.RelativeCalc) + "/" + std::to_string(v.KeywordValue) + "/" +
               std::to_string(v.NumberValue) + "/" + Describe(v.LengthValue) + "/" +
               std::to_string(v.ColorValue.Red) + "," + std::to_string(v.ColorValue.Alpha) + "/" +
               v.StringValue + "/" + std::to_string(v.IntList.size()) + "," +
               std::to_string(v.LengthList.size()) + "," + std::to_string(v.StringList.size()) +
               "," + std::to_string(v.SizeList.size()) + "/" +
               TokensToText(v.Tokens, 0, -1, CssSpaces::Yes) + ";";
      }
      out += "} ";
    }
    out += "\nmedia lists " + std::to_string(sheet.MediaLists().size());
    return out;
  };
  for (const std::string& css : sheets) {
    SCOPED_TRACE(css.substr(0, 80));
    for (CssTopLevel top : {CssTopLevel::Yes, CssTopLevel::No}) {
      TVellumStylesheet ruleByRule;
      ruleByRule.Parse(css, "http://base/", CssQuirks::No, nullptr, top);
      // Neither sheet is sorted, so the comparison also covers the sequence in which selectors
      // were added.
      TVellumStylesheet whole;
      whole.AddRules(TokenizeCss(css), "http://base/", CssQuirks::No, nullptr, top);
      EXPECT_EQ(describe(ruleByRule), describe(whole));
    }
  }
}

// <ul><li> nested 50,000 deep, every element styled through the index with
// one match cache, as a document styles its tree. The list rules of the
// default sheet ("ul ul", "ol ul ul", ...) must not search all ancestors
// again for each candidate; the results are those of matching without the
// cache.
TEST(Stylesheet, DeepListNestingMatchesLinearly) {
  auto sheet = Sheet(Fixture("default_stylesheet.css"));
  FakeNode root("html");
  FakeNode* at = &root.Add("body");
  std::vector<const FakeNode*> lists;
  // Each round adds a ul and an li inside it, and the next round continues within that li, so
  // 25,000 rounds give 50,000 levels.
  for (int i = 0; i < 25000; ++i) {
    at = &at->Add("ul");
    lists.push_back(at);
    at = &at->Add("li");
  }
  const auto* candidates = sheet->SelectorsByTag(InternStringId("ul"));
  ASSERT_NE(candidates, nullptr);
  // Lists the orders of the matching rules, each followed by one space. The text shows which rules
  // matched, and its spaces give their number.
  const auto matches = [&](const FakeNode& e, TVellumSelectorMatchCache* cache) {
    std::string out;
    for (const auto* s : *candidates) {
      if (MatchSelector(e, *s, CssPseudoClasses::Test, cache) != 0) {
        out += std::to_string(s->Order) + " ";
      }
    }
    return out;
  };
  // Shared by all elements below, which are visited from the outermost list inwards; what was
  // found for outer elements can then serve the inner ones.
  TVellumSelectorMatchCache cache;
  std::vector<size_t> counts(lists.size());
  for (size_t i = 0; i < lists.size(); ++i) {
    const std::string found = matches(*lists[i], &cache);
    counts[i] = static_cast<size_t>(std::count(found.begin(), found.end(), ' '));
    // Matching without the cache agrees where it is cheap enough to ask.
    if (i < 200 || i + 10 >= lists.size()) {
      ASSERT_EQ(found, matches(*lists[i], nullptr)) << "list " << i;
    }
  }
  // "ul"; then "ul ul" twice; then "ul ul ul" as well. No "ol" rule matches.
  EXPECT_EQ(counts[0], 1u);
  EXPECT_EQ(counts[1], 3u);
  // ASSERT ends the test at the first wrong count; EXPECT could print thousands of the same
  // failure.
  for (size_t i = 2; i < counts.size(); ++i) ASSERT_EQ(counts[i], 4u) << "list " << i;
}

TEST(Stylesheet, HostileSheets) {
  std::string nested;
  for (int i = 0; i < 1000; ++i) nested += "@media screen { ";
  nested += "p { color: red }";
  for (int i = 0; i < 1000; ++i) nested += " }";
  auto deep = Sheet(nested);
  EXPECT_TRUE(deep->Selectors().empty());  // the rule lies past the nesting cap
  std::string shallow;
  for (int i = 0; i < 30; ++i) shallow += "@media screen { ";
  shallow += "p { color: red }";
  for (int i = 0; i < 30; ++i) shallow += " }";
  auto ok = Sheet(shallow);
  ASSERT_EQ(ok->Selectors().size(), 1u);
  // Each of the 30 enclosing blocks contributes its own list, so depth costs memory for every
  // nested rule.
  EXPECT_EQ(ok->Selectors()[0]->Media->Lists().size(), 30u);

  std::string many = "a";
  // The names repeat after 97 classes, yet repeated selectors are not merged: "a" plus 100,000
  // entries gives 100,001 selectors, all sharing one style.
  for (int i = 0; i < 100000; ++i) many += ", .c" + std::to_string(i % 97);
  many += " { color: red }";
  auto wide = Sheet(many);
  EXPECT_EQ(wide->Selectors().size(), 100001u);
  EXPECT_EQ(wide->Styles().size(), 1u);
}

}  // namespace
}  // namespace orvelle
