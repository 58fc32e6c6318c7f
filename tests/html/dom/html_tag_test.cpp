// The tag element: attributes, the cascade and its refresh after state
// changes, pseudo-elements, clicks, counters, hints and the UTF-8 helpers.

#include "html/dom/html_tag.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "html/css/property_table.h"
#include "html/css/string_id.h"
#include "html/dom/document.h"
#include "support/markup.h"
#include "support/styled_dump.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle {
namespace {

using html_test::BuildMarkup;
using html_test::ComputedFingerprint;
using html_test::FindById;
using html_test::FixedMetricsContainer;

// The container is a fixture member, so it outlives the documents that tests hold in local
// variables and pass its address to. gtest builds a new fixture for each test, so recorded clicks
// do not carry over from one test to the next.
class HtmlTag : public ::testing::Test {
 protected:
  void SetUp() override { InitCssTables(); }
  // A styled document of Markup with the master and user CSS given.
  std::unique_ptr<TVellumDocument> Styled(std::string_view markup, std::string_view master = {},
                                          std::string_view user = {}) {
    auto document = std::make_unique<TVellumDocument>(&container);
    // Markup and both style sheets have to be in place before StyleAndRender, which does the one
    // full style pass that later refreshes are compared with.
    BuildMarkup(*document, markup);
    document->SetMasterCss(master);
    document->SetUserCss(user);
    document->StyleAndRender();
    return document;
  }
  FixedMetricsContainer container;
};

// Only full quirks mode lower-cases the class names; limited quirks keeps "Foo" as written. Names
// stay in source order with repeats, so "Foo b a b" gives four entries.
TEST_F(HtmlTag, SetAttrTable) {
  struct Case {
    TVellumQuirksMode quirks;
    const char* class_text;
    std::vector<std::string> names;
  } const cases[] = {
      {TVellumQuirksMode::qmNoQuirks, "Foo b a b", {"Foo", "b", "a", "b"}},
      {TVellumQuirksMode::qmLimitedQuirks, "Foo", {"Foo"}},
      {TVellumQuirksMode::qmQuirks, "Foo  BAR", {"foo", "bar"}},
  };
  // One by one, as a whole map (the parser's lower-case names) and as a map
  // with mixed-case names: the element ends the same.
  for (const auto& c : cases) {
    for (const int way : {0, 1, 2}) {
      SCOPED_TRACE(std::string(c.class_text) + " way " + std::to_string(way));
      TVellumDocument document(&container);
      document.SetQuirksMode(c.quirks);
      auto* tag = document.Register(std::make_unique<TVellumHtmlTag>(&document));
      tag->SetTagName("DIV");
      if (way == 0) {
        tag->SetAttr("CLASS", c.class_text);
        tag->SetAttr("Id", "Bar");
      } else if (way == 1) {
        tag->SetAttributes({{"class", c.class_text}, {"id", "Bar"}});
      } else {
        tag->SetAttributes({{"CLASS", c.class_text}, {"Id", "Bar"}});
      }
      EXPECT_EQ(tag->Attributes().size(), 2u);
      EXPECT_EQ(tag->GetTagName(), "div");
      EXPECT_EQ(tag->ClassNames(), c.names);
      // The ids are sorted, unlike the names, so an index into one list does not fit the other.
      EXPECT_TRUE(std::is_sorted(tag->ClassIds().begin(), tag->ClassIds().end()));
      EXPECT_EQ(tag->ClassIds().size(), c.names.size());  // duplicates kept
      // Ids match without regard to case even where the names keep it: in no-quirks mode the class
      // is "Foo", yet the id of "foo" finds it. The same holds for the id attribute "Bar" below.
      EXPECT_TRUE(tag->HasClassId(InternStringId("foo")));
      EXPECT_EQ(tag->GetId(), InternStringId("bar"));
      EXPECT_EQ(tag->GetAttr("class"), c.class_text);  // as written in every mode
      EXPECT_EQ(tag->GetAttr("ID"), "Bar");
      EXPECT_EQ(tag->GetAttr("missing", "dflt"), "dflt");
    }
  }
}

// One property set at each of the five levels in every combination: the
// highest level present wins, before and after a hover refresh.
TEST_F(HtmlTag, CascadeMatrixAndRefresh) {
  const char* const colors[] = {"#000001", "#000002", "#000003", "#000004", "#000005"};
  // Each bit of the mask switches on one level, from bit 0 for the master sheet up to bit 4 for
  // the inline style, and the same number indexes `colors`. Mask 11 (1 + 2 + 8) sets master, hint
  // and user, so level 3 wins and the expected colour is "000004FF".
  for (int mask = 0; mask < 32; ++mask) {
    SCOPED_TRACE(mask);
    const bool master = mask & 1, hint = mask & 2, author = mask & 4, user = mask & 8,
               inline_style = mask & 16;
    // The hover rule is in every variant, so even mask 0 has something to refresh. It sets a
    // margin and not a colour, which leaves the colour cascade to be checked unchanged during
    // hover.
    std::string markup = "<html><head><style>html:hover font { margin-left: 3px }";
    if (author) markup += std::string("font { color: ") + colors[2] + " }";
    markup += "</style></head><body><font id=t";
    if (hint) markup += std::string(" color=") + colors[1];
    if (inline_style) markup += std::string(" style='color: ") + colors[4] + "'";
    markup += ">word</font></body></html>";
    const std::string master_css =
        std::string("head, style { display: none } ") +
        (master ? std::string("font { color: ") + colors[0] + " }" : std::string());
    const std::string user_css = user ? std::string("font { color: ") + colors[3] + " }" : "";

    int winner = -1;
    for (int level = 4; level >= 0 && winner < 0; --level) {
      if (mask & (1 << level)) winner = level;
    }
    // The + 1 skips the '#', and "FF" is the opaque alpha that ToHex appends. With no level set
    // the colour is the default black.
    const std::string expected = winner < 0 ? "000000FF" : std::string(colors[winner] + 1) + "FF";

    auto document = Styled(markup, master_css, user_css);
    TVellumElement* font = FindById(*document, "t");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Css().Color.ToHex(), expected);
    // Taken before any state change, so that the end of the loop can show that hovering and
    // leaving restores the whole computed style, not just the colour.
    const std::string fresh = ComputedFingerprint(font->Css());
    const size_t css_texts = document->CssTexts().size();

    ASSERT_TRUE(document->Root()->SetPseudoClass(vsid_hover, true));
    EXPECT_TRUE(TVellumElement::UpdateDynamicStyles(document->Root()));
    EXPECT_EQ(font->Css().Color.ToHex(), expected);
    // Proves that the refresh really applied the hover rule; the unchanged colour alone would also
    // pass if nothing had been recomputed.
    EXPECT_EQ(font->Css().Margins.Left.Val(), 3);

    ASSERT_TRUE(document->Root()->SetPseudoClass(vsid_hover, false));
    EXPECT_TRUE(TVellumElement::UpdateDynamicStyles(document->Root()));
    EXPECT_EQ(ComputedFingerprint(font->Css()), fresh);
    EXPECT_EQ(document->CssTexts().size(), css_texts);  // style texts not added again
  }
}

TEST_F(HtmlTag, RefreshGivesWhatAFreshBuildGives) {
  // Hints of every kind inside a hovered subtree, and a counter.
  const std::string start = "<html><body>";
  // Both documents share this part. Only the hovered one gets the author rules, so once hover ends
  // its elements must match a document that never had them, with the attribute hints applied
  // again.
  const std::string markup =
      "<table id=tab border=2 cellpadding=3 width=50%><tr id=row align=right>"
      "<td id=cell>x</td><th id=head>y</th></tr></table>"
      "<ol type=A id=list><li id=item>z</li></ol><p id=para align=center>w</p></body></html>";
  const std::string author =
      "<style>body:hover td { color: red } li { counter-increment: n }"
      " body:hover li { color: blue }</style>";
  auto fresh = Styled(start + markup);
  auto hovered = Styled(start + author + markup);
  // The body has no id, so it is reached as the parent of the table.
  TVellumElement* body = FindById(*hovered, "tab")->Parent();
  body->SetPseudoClass(vsid_hover, true);
  ASSERT_TRUE(TVellumElement::UpdateDynamicStyles(hovered->Root()));
  EXPECT_EQ(FindById(*hovered, "cell")->Css().Color.ToHex(), "FF0000FF");
  body->SetPseudoClass(vsid_hover, false);
  ASSERT_TRUE(TVellumElement::UpdateDynamicStyles(hovered->Root()));
  for (const char* id : {"tab", "row", "cell", "head", "list", "item", "para"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(ComputedFingerprint(FindById(*hovered, id)->Css()),
              ComputedFingerprint(FindById(*fresh, id)->Css()));
  }
  // The counter was counted once, in the full pass.
  const int32_t* n = FindById(*hovered, "item")->OwnCounter(InternStringId("n"));
  ASSERT_NE(n, nullptr);
  // The full pass and two refreshes have run by now; a refresh that counted again would give more
  // than 1.
  EXPECT_EQ(*n, 1);
}

TEST_F(HtmlTag, HoverRuleIsRecordedAndAppliesOnceHovered) {
  auto document = Styled("<div><p id=t>x</p></div>", {}, {});
  document = std::make_unique<TVellumDocument>(&container);
  BuildMarkup(*document, "<div><p id=t>x</p><style>p:hover { color: #00FF00 }</style></div>");
  document->StyleAndRender();
  TVellumElement* p = FindById(*document, "t");
  // The selector is recorded although it does not match yet, with Applied at 0. The refresh after
  // the mouse events then turns the rule on and sets Applied to 1.
  ASSERT_NE(p->UsedSelectors(), nullptr);
  ASSERT_EQ(p->UsedSelectors()->size(), 1u);
  EXPECT_EQ(p->UsedSelectors()->front().Applied, 0);
  EXPECT_EQ(p->Css().Color.ToHex(), "000000FF");
  EXPECT_FALSE(TVellumElement::UpdateDynamicStyles(document->Root()));
  p->OnMouseOver();
  EXPECT_TRUE(TVellumElement::UpdateDynamicStyles(document->Root()));
  EXPECT_EQ(p->Css().Color.ToHex(), "00FF00FF");
  EXPECT_EQ(p->UsedSelectors()->front().Applied, 1);
  // The return value reports whether anything was recomputed, so a second call with no state
  // change in between gives false.
  EXPECT_FALSE(TVellumElement::UpdateDynamicStyles(document->Root()));
  p->OnMouseLeave();
  EXPECT_TRUE(TVellumElement::UpdateDynamicStyles(document->Root()));
  EXPECT_EQ(p->Css().Color.ToHex(), "000000FF");
}

// Neither rule has a pseudo-class, so hovering the root leaves the refresh with no work and it
// returns false.
TEST_F(HtmlTag, NothingDependsOnStateNothingIsRecomputed) {
  auto document = Styled("<div><p class=a>x</p></div>", "p { color: blue } .a { margin: 1px }");
  document->Root()->SetPseudoClass(vsid_hover, true);
  EXPECT_FALSE(TVellumElement::UpdateDynamicStyles(document->Root()));
}

TEST_F(HtmlTag, ContentNoneRemovesTheBeforeChildAndCreatesNone) {
  // The factory is set through a free function, not on the document or the fixture. It must be in
  // place while Styled builds the pseudo-elements, and is cleared afterwards so that later tests
  // do not inherit it; the elements already made stay in the tree.
  SetPseudoElementFactory(&html_test::MakeTagPseudo);
  auto document = Styled("<div><p id=t>x</p><p id=u>y</p></div>",
                         "p::before { content: 'a' } #t::before { content: none }"
                         " p::after { content: none }");
  SetPseudoElementFactory(nullptr);
  TVellumElement* t = FindById(*document, "t");
  TVellumElement* u = FindById(*document, "u");
  EXPECT_FALSE(t->Children().front()->IsPseudoElement());  // removed by the later rule
  ASSERT_TRUE(u->Children().front()->IsPseudoElement());
  EXPECT_EQ(u->Children().front()->GetTagId(), vsid__tag_before);
  EXPECT_FALSE(u->Children().back()->IsPseudoElement());  // content none made no ::after
}

TEST_F(HtmlTag, ClicksBubbleToTheRootThroughTheContainer) {
  auto document = Styled("<html><body><div id=d><span id=s>x</span></div></body></html>");
  TVellumElement* span = FindById(*document, "s");
  TVellumElement* div = FindById(*document, "d");
  EXPECT_TRUE(span->OnClick());
  // span, div and body ask the container; the root answers itself.
  EXPECT_EQ(container.element_clicks.size(), 3u);
  container.element_clicks.clear();
  // A click that starts at the root still returns true, without asking the container.
  EXPECT_TRUE(document->Root()->OnClick());
  EXPECT_TRUE(container.element_clicks.empty());
  // The handler now accepts the click at the div, so bubbling stops there: span and div are
  // recorded, body is not.
  container.on_element_click = [&](TVellumElement* e) { return e == div; };
  EXPECT_TRUE(span->OnClick());
  EXPECT_EQ(container.element_clicks.size(), 2u);
  // The button: active on the chain, click on release.
  container.element_clicks.clear();
  EXPECT_TRUE(span->OnLButtonDown());
  EXPECT_TRUE(div->HasPseudoClass(vsid_active));
  // The chain is already active, so a second press changes nothing and returns false.
  EXPECT_FALSE(span->OnLButtonDown());
  EXPECT_TRUE(span->OnLButtonUp(true));
  EXPECT_FALSE(div->HasPseudoClass(vsid_active));
  // The handler from above is still set, so the click made on release also stops at the div after
  // two calls.
  EXPECT_EQ(container.element_clicks.size(), 2u);
}

TEST_F(HtmlTag, CounterResetWinsOverIncrementInOneStyle) {
  auto document =
      Styled("<div id=d><p id=p>x</p></div>",
             "div { counter-reset: c 5 } p { counter-reset: c 2; counter-increment: c 7 }"
             " #d { counter-increment: c 3 }");
  // On the div, "#d" only increments what the reset of the same pass opened.
  EXPECT_EQ(FindById(*document, "d")->CounterText(InternStringId("c")), "8");
  // Here reset and increment stand in the same rule and only the reset counts, giving 2 and not 9.
  // The div gets them from two rules, so there 5 + 3 makes 8.
  EXPECT_EQ(FindById(*document, "p")->CounterText(InternStringId("c")), "2");
}

// Surrounding spaces and one sign are accepted, but the rest must be digits: a unit, a fraction or
// a second number rejects the whole text. Values out of range still succeed and are clamped to the
// int32 limits.
TEST_F(HtmlTag, WholeNumbers) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } const cases[] = {
      {" 12 ", true, 12},
      {"-5", true, -5},
      {"12px", false, 0},
      {"50%", false, 0},
      {"0x1F", false, 0},
      {"+3", true, 3},
      {"", false, 0},
      {"+", false, 0},
      {"99999999999", true, 2147483647},
      {"-99999999999999999999999", true, -2147483647 - 1},
      {"1 2", false, 0},
      {"1.5", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t v = 0;
    EXPECT_EQ(ReadWholeNumber(c.text, v), c.ok);
    // The value is compared only on success, so the 0 in the rejected rows says nothing about what
    // a failed call leaves in `v`.
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

// AddPxDeclaration takes whole numbers only, while AddLengthDeclaration also takes percentages and
// fractions; both refuse negative values. The huge input reads 2147483648, which is the int32
// maximum 2147483647 rounded to a float.
TEST_F(HtmlTag, HintRoutines) {
  struct Case {
    const char* text;
    const char* px;      // AddPxDeclaration on width, as "value unit", or "" for none
    const char* length;  // AddLengthDeclaration
  } const cases[] = {
      {" 12 ", "12 9", "12 9"},
      {"-5", "", ""},
      {"12px", "", ""},
      {"50%", "", "50 1"},
      {"0x1F", "", ""},
      {"+3", "3 9", "3 9"},
      {"", "", ""},
      {"99999999999", "2147483648 9", "2147483648 9"},
      {"0", "0 9", "0 9"},
      {"2.5", "", "2.5 9"},
  };
  // Gives the number and the numeric value of its unit enumerator, so "50%" reads "50 1". A
  // refused hint leaves no length on the property and reads as "".
  const auto declared = [](const TVellumHtmlTag& tag) -> std::string {
    const TVellumPropertyValue& v = tag.Style().GetProperty(vsid_width);
    if (v.Kind != TVellumPropertyKind::pvLength) return "";
    return html_test::FormatNumber(v.LengthValue.Val()) + " " +
           std::to_string(static_cast<int>(v.LengthValue.Units()));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TVellumDocument document(&container);
    // Each routine gets its own tag, so a declaration left by one cannot hide that another
    // declared nothing.
    TVellumHtmlTag a(&document), b(&document), z(&document), d(&document);
    a.AddPxDeclaration(vsid_width, c.text);
    EXPECT_EQ(declared(a), c.px);
    b.AddLengthDeclaration(vsid_width, c.text);
    EXPECT_EQ(declared(b), c.length);
    // Zero is a valid number for the other routines, as the "0" row shows, but this one declares
    // nothing for it.
    z.AddNonZeroLengthDeclaration(vsid_width, "0");
    EXPECT_EQ(declared(z), "");
    // Blank text holds no number, so the default 1 is used.
    d.AddPxDeclarationDefault(vsid_width, " ", 1);
    EXPECT_EQ(declared(d), "1 9");
  }
  TVellumDocument document(&container);
  TVellumHtmlTag tag(&document);
  tag.AddAlignDeclaration("CENTER");
  EXPECT_EQ(tag.Style().GetProperty(vsid_text_align).KeywordValue, 4);  // -webkit-center
  // The same tag is used again: the new alignment replaces the earlier one.
  tag.AddAlignDeclaration("justify");
  EXPECT_EQ(tag.Style().GetProperty(vsid_text_align).KeywordValue, 3);
}

// A sequence cut short after a valid beginning gives one U+FFFD: E2 82 at the end becomes a single
// one. Bytes that can never begin a valid sequence are replaced one by one, so E0 80 AF gives
// three, since 80 may not follow E0. The byte that breaks a sequence is not swallowed: in C3
// followed by '<' the '<' is still decoded.
TEST(HtmlUtf8, DecodeTable) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u32string expected;
  } const cases[] = {
      {"overlong C0 AF", "\xC0\xAF", U"\uFFFD\uFFFD"},
      {"overlong C0 BC is no '<'", "\xC0\xBC", U"\uFFFD\uFFFD"},
      {"overlong E0 80 AF", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
      {"overlong F0 80 80 AF", "\xF0\x80\x80\xAF", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"surrogate ED A0 80", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"truncated at the end", "a\xE2\x82", U"a\uFFFD"},
      {"truncated in the middle", "\xE2\x82z", U"\uFFFDz"},
      {"lone continuation bytes", "\x80\xBF", U"\uFFFD\uFFFD"},
      {"C3 then '<'", "\xC3<", U"\uFFFD<"},
      {"U+007F / U+0080", "\x7F\xC2\x80", U"\u007F\u0080"},
      {"U+07FF / U+0800", "\xDF\xBF\xE0\xA0\x80", U"\u07FF\u0800"},
      {"U+FFFF / U+10000", "\xEF\xBF\xBF\xF0\x90\x80\x80", U"\uFFFF\U00010000"},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::u32string decoded;
    // The loop ends only because each call moves `pos` forward while bytes remain, for malformed
    // input too.
    size_t pos = 0;
    while (pos < c.bytes.size()) decoded += Utf8DecodeNext(c.bytes, pos);
    EXPECT_EQ(decoded, c.expected);
    EXPECT_EQ(Utf8DecodeNext(c.bytes, pos), 0u);  // past the end: 0, pos unchanged
    EXPECT_EQ(pos, c.bytes.size());
  }
}

TEST(HtmlUtf8, StepBack) {
  // The literal is split because 'b' is a hex digit and would otherwise be read as part of the
  // \x80 escape. The bytes are 'a' at 0, a three-byte character at 1 to 3 and 'b' at 4.
  const std::string s =
      "a\xE4\xB8\x80"
      "b";
  // Both starts lie inside the three-byte character, and stepping back passes over continuation
  // bytes to its lead byte at 1.
  for (size_t start : {2u, 3u}) {
    size_t pos = start;
    Utf8StepBack(s, pos);
    EXPECT_EQ(pos, 1u);
  }
  // At the start of the text there is nothing to step over, so `pos` stays 0 and does not wrap
  // around.
  size_t pos = 0;
  Utf8StepBack(s, pos);
  EXPECT_EQ(pos, 0u);
}

}  // namespace
}  // namespace orvelle
