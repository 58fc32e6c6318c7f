// The document: building from HTML, the default style sheet, rebuilding,
// units, languages and the event guard.

#include "html/dom/document.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "html/css/property_table.h"
#include "html/css/string_id.h"
#include "html/dom/element_misc.h"
#include "html/dom/element_text.h"
#include "html/dom/html_tag.h"
#include "support/markup.h"
#include "support/styled_dump.h"
#include "tests/html/support/fake_render_factory.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle {
namespace {

using html_test::DeclaredText;
using html_test::FindById;
using html_test::FindByTag;
using html_test::FixedMetricsContainer;

// Runs whole documents, mostly from HTML text through parsing and cascade to computed styles,
// against a container with fixed metrics and a fake render factory. Load builds a document on the
// fixture's container with optional master and user sheets; the tests then find elements by id or
// tag and read their computed values, change the container or the tree, and rebuild. The container
// belongs to the fixture and the documents are locals of the tests, so a document is gone before
// the container it points to. The CSS tables and the pseudo-element factory must be set before the
// first load, which SetUp does.
class Document : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCssTables();
    SetPseudoElementFactory(&html_test::MakeTagPseudo);
  }
  // The pseudo-element factory is set through a free function and outlives the fixture, so it is
  // put back to null here; otherwise later tests in the same process would still get the fake one.
  void TearDown() override { SetPseudoElementFactory(nullptr); }
  // An empty master text selects the built-in default sheet, while a non-empty one takes its place
  // entirely. A test that passes its own master therefore loses the default margins, font sizes
  // and display values.
  std::unique_ptr<TVellumDocument> Load(std::string_view html, std::string_view master = {},
                                        std::string_view user = {}) {
    auto document = TVellumDocument::CreateFromHtml(html, &container, master, user);
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. A failed load is
    // recorded and the null pointer still goes back to the caller.
    EXPECT_NE(document, nullptr);
    return document;
  }
  float Px(const TVellumCssLength& l) const { return l.Val(); }
  FixedMetricsContainer container;
  html_test::ScopedFakeRenderFactory factory;
};

TEST_F(Document, DefaultSheetBasics) {
  auto d = Load(
      "<html><head><title>T</title><meta charset=utf-8><link rel=icon href=x><style>"
      "</style><script>s()</script></head><body><h1 id=h>Head</h1>"
      "<a id=a href=x>link</a><p id=p>text</p></body></html>");
  TVellumElement* body = FindByTag(*d, "body");
  EXPECT_EQ(Px(body->Css().Margins.Left), 8);
  EXPECT_EQ(Px(body->Css().Margins.Top), 8);
  TVellumElement* h1 = FindById(*d, "h");
  EXPECT_EQ(h1->Css().FontSize(), 32);
  EXPECT_EQ(h1->Css().FontWeight.Val(), 700);
  // The margin is relative to the heading's own font size: 0.67 times 32 is 21.44, not 0.67 times
  // the 16 of a paragraph. The tolerance absorbs float rounding.
  EXPECT_NEAR(Px(h1->Css().Margins.Top), 0.67f * 32, 1e-3);
  EXPECT_NEAR(Px(h1->Css().Margins.Bottom), 0.67f * 32, 1e-3);
  TVellumElement* a = FindById(*d, "a");
  // Tests one bit of the mask, so other decoration lines set on the link would not fail here.
  EXPECT_EQ(a->Css().TextDecorationLine & 1, 1);
  EXPECT_EQ(a->Css().Color.ToHex(), "0000FFFF");
  EXPECT_EQ(a->Css().Cursor, "pointer");
  EXPECT_EQ(Px(FindById(*d, "p")->Css().Margins.Top), 16);
  for (const char* tag : {"head", "title", "style", "script", "meta", "link"}) {
    SCOPED_TRACE(tag);
    // Undisplayed elements still stand in the tree with a computed style. The ASSERT ends the test
    // before the next line would dereference null.
    ASSERT_NE(FindByTag(*d, tag), nullptr);
    EXPECT_EQ(FindByTag(*d, tag)->Css().Display, TVellumCssDisplay::None);
  }
}

TEST_F(Document, DefaultSheetTables) {
  auto d = Load(
      "<table id=t0 border=0><tr><td id=c0>x</td></tr></table>"
      "<table id=t1 border=1><tr><td id=c1>x</td></tr></table>"
      "<table id=t><tr><td id=c>x</td></tr></table>");
  TVellumElement* t = FindById(*d, "t");
  EXPECT_EQ(Px(t->Css().BorderSpacingX), 2);
  TVellumElement* c = FindById(*d, "c");
  EXPECT_EQ(Px(c->Css().Paddings.Left), 1);
  EXPECT_EQ(c->Css().VerticalAlign,
            TVellumCssVerticalAlign::Middle);  // inherited from tbody through tr
  EXPECT_EQ(FindById(*d, "t0")->Css().Borders.Top.Style, TVellumCssBorderStyle::None);
  EXPECT_EQ(FindById(*d, "c0")->Css().Borders.Top.Style, TVellumCssBorderStyle::None);
  EXPECT_EQ(FindById(*d, "t1")->Css().Borders.Top.Style, TVellumCssBorderStyle::Outset);
  // The cell carries no border attribute of its own; its inset style follows from border=1 on the
  // table, as the missing border of c0 follows from border=0.
  EXPECT_EQ(FindById(*d, "c1")->Css().Borders.Top.Style, TVellumCssBorderStyle::Inset);
}

TEST_F(Document, DefaultSheetLists) {
  auto d = Load(
      "<ul id=a><li>1<ul id=b><li>2<ul id=c><li>3</ul></ul></ul>"
      "<ol><li><ul id=d><li>x</ul></ol>");
  EXPECT_EQ(FindById(*d, "a")->Css().ListStyleType, TVellumCssListStyleType::Disc);
  EXPECT_EQ(FindById(*d, "b")->Css().ListStyleType, TVellumCssListStyleType::Circle);
  EXPECT_EQ(FindById(*d, "c")->Css().ListStyleType, TVellumCssListStyleType::Square);
  // The marker depends on how many lists enclose the element, and an ol counts as well: d is the
  // first ul on its path but sits at depth two, so it gets the circle that b has.
  EXPECT_EQ(FindById(*d, "d")->Css().ListStyleType, TVellumCssListStyleType::Circle);
  EXPECT_EQ(Px(FindById(*d, "a")->Css().Margins.Top), 16);
  EXPECT_EQ(Px(FindById(*d, "b")->Css().Margins.Top), 0);
  EXPECT_EQ(Px(FindById(*d, "c")->Css().Margins.Bottom), 0);
  EXPECT_EQ(Px(FindById(*d, "a")->Css().Paddings.Left), 40);
}

TEST_F(Document, DefaultSheetFormControlsAndGeneratedContent) {
  auto d = Load(
      "<input id=h type=hidden><input id=t type=text><input id=T type=password>"
      "<details id=closed><summary id=s1>a</summary></details>"
      "<details id=open open><summary id=s2>b</summary></details><q id=q>said</q>");
  EXPECT_EQ(FindById(*d, "h")->Css().Display, TVellumCssDisplay::None);
  for (const char* id : {"t", "T"}) {
    TVellumElement* input = FindById(*d, id);
    EXPECT_EQ(Px(input->Css().Paddings.Top), 2);
    EXPECT_EQ(Px(input->Css().Paddings.Left), 4);
    EXPECT_EQ(input->Css().Cursor, "text");
    EXPECT_EQ(input->Css().Display, TVellumCssDisplay::InlineBlock);
  }
  const auto content = [](TVellumElement* e) { return DeclaredText(*e, vsid_content); };
  TVellumElement* s1 = FindById(*d, "s1");
  TVellumElement* s2 = FindById(*d, "s2");
  // The marker must be the first child of the summary, since the next checks read its declared
  // content through front(). Whether the parent details has the open attribute decides which of
  // the two escapes is declared.
  ASSERT_TRUE(s1->Children().front()->IsPseudoElement());
  // Stored as written; the generated-content element decodes the escapes.
  EXPECT_EQ(content(s1->Children().front()), "\"\\25B8 \"");
  EXPECT_EQ(content(s2->Children().front()), "\"\\25BE \"");
  TVellumElement* q = FindById(*d, "q");
  // The quotes are generated children on either side of the parsed text, hence front() for the
  // opening and back() for the closing one.
  EXPECT_EQ(content(q->Children().front()), "\"\\201C\"");
  EXPECT_EQ(content(q->Children().back()), "\"\\201D\"");
}

// Elements with the same declared values under parents with the same values
// share one computed record; cousins too, once their parents share. A
// different style attribute, a presentational hint with another value or a
// :first-child rule keeps an element apart, and writing to a shared record
// copies it first.
TEST_F(Document, SiblingsShareComputedValues) {
  auto d = Load(
      "<style>.c { color: #102030; padding: 3px } tr:first-child td { margin-left: 1px }</style>"
      "<div id=d1 class=c>x</div><div id=d2 class=c>y</div>"
      "<div id=d3 class=c style='color: red'>z</div><div id=d4 class=c style='color: red'>w</div>"
      "<table><tr id=r1><td id=a1 class=c>1</td><td id=a2 class=c align=right>2</td></tr>"
      "<tr id=r2><td id=b1 class=c>1</td><td id=b2 class=c>2</td></tr></table>");
  // Returns the address of the record, so EXPECT_EQ below asks for the same object and not for
  // equal values. The lookup is repeated at each call because a write or a rebuild can move an
  // element to another record.
  const auto css = [&](const char* id) { return &FindById(*d, id)->Css(); };
  EXPECT_EQ(css("d1"), css("d2"));
  EXPECT_NE(css("d1"), css("d3"));
  EXPECT_EQ(css("d3"), css("d4"));
  EXPECT_EQ(css("d3")->Color.ToHex(), "FF0000FF");
  EXPECT_EQ(css("d1")->Color.ToHex(), "102030FF");
  // The rows share even though r1 is the first child: the :first-child rule declares its margin on
  // the cells, so the rows' own declared values are the same.
  EXPECT_EQ(css("r1"), css("r2"));
  EXPECT_NE(css("a1"), css("a2"));  // align=right
  EXPECT_NE(css("a1"), css("b1"));  // :first-child row
  EXPECT_EQ(Px(css("a1")->Margins.Left), 1);
  EXPECT_EQ(Px(css("b1")->Margins.Left), 0);
  EXPECT_EQ(css("b1"), css("b2"));
  EXPECT_EQ(Px(css("b2")->Paddings.Top), 3);

  // Asking for the writable record detaches d2 from d1. The copy starts with the shared values, so
  // d2 keeps its colour 102030 while d1 stays a block.
  FindById(*d, "d2")->CssWritable().Display = TVellumCssDisplay::None;
  EXPECT_NE(css("d1"), css("d2"));
  EXPECT_EQ(css("d1")->Display, TVellumCssDisplay::Block);
  EXPECT_EQ(css("d2")->Color.ToHex(), "102030FF");
  // A rebuild computes again from the declared values. The display written by hand is lost, and
  // with equal declarations the two share once more.
  d->Rebuild();
  EXPECT_EQ(css("d1"), css("d2"));
  EXPECT_EQ(css("d2")->Display, TVellumCssDisplay::Block);
}

// The first of two siblings with a thousand children of different styles:
// their candidates take every place of the sharing table, and the second
// sibling still shares the first one's record.
TEST_F(Document, SiblingsShareWhateverTheFirstOnesChildren) {
  std::string html = "<style>.c { color: #102030 }</style><div id=first class=c>";
  for (int i = 0; i < 1000; ++i) {
    // The margins run from 0px to 999px, so no two children have the same declared values and each
    // one is a new candidate for the table.
    html += "<b style='margin-left: " + std::to_string(i) + "px'>x</b>";
  }
  html += "</div><div id=second class=c>y</div>";
  auto d = Load(html);
  EXPECT_EQ(&FindById(*d, "first")->Css(), &FindById(*d, "second")->Css());
}

// A background colour alone (a layer of no image) loads nothing: such
// siblings share; elements whose background loads an image compute each.
TEST_F(Document, BackgroundColourSharesImagesCompute) {
  auto d = Load(
      "<p><span id=s1 style='background: #63BE1E'></span><span id=s2 "
      "style='background: #63BE1E'></span><span id=s3 style='background: url(a.png)'></span>"
      "<span id=s4 style='background: url(a.png)'></span></p>");
  const auto css = [&](const char* id) { return &FindById(*d, id)->Css(); };
  EXPECT_EQ(css("s1"), css("s2"));
  EXPECT_EQ(css("s2")->Background->Color.ToHex(), "63BE1EFF");
  EXPECT_NE(css("s3"), css("s4"));
  // Two calls for one address: s3 and s4 each compute their own background, and the two plain
  // colours add none.
  EXPECT_EQ(container.CallsOf("LoadImage").size(), 2u);
}

TEST_F(Document, MasterAndUserSheets) {
  auto d = Load("<p>x</p>");
  EXPECT_FALSE(d->MasterSheet().Selectors().empty());
  EXPECT_TRUE(d->UserSheet().Selectors().empty());
  auto own = Load("<p id=p>x</p>", "p { color: #010203 }", "p { margin-left: 3px }");
  EXPECT_EQ(own->MasterSheet().Selectors().size(), 1u);
  EXPECT_EQ(FindById(*own, "p")->Css().Color.ToHex(), "010203FF");
  EXPECT_EQ(Px(FindById(*own, "p")->Css().Margins.Left), 3);
  // The markup has no body tag, yet the parser supplies the element. With the default sheet
  // replaced, its display falls back to the CSS initial value, inline.
  EXPECT_EQ(FindByTag(*own, "body")->Css().Display, TVellumCssDisplay::Inline);  // no default sheet
}

TEST_F(Document, CascadeOrderFromHtml) {
  auto d = Load(
      "<style>font { color: #000003 } #b { color: #000003 }</style>"
      "<font id=a color=#000002>a</font><font id=b color=#000002>b</font>"
      "<font id=c color=#000002 style='color: #000005'>c</font><font id=e>e</font>",
      "font { color: #000001 }", "#b { color: #000004 }");
  // The last digit of each colour names its source: 1 master sheet, 2 color attribute, 3 page
  // sheet, 4 user sheet, 5 style attribute. For a, the page's font rule beats the attribute, so 3
  // wins over 2.
  EXPECT_EQ(FindById(*d, "a")->Css().Color.ToHex(), "000003FF");
  // Both #b rules have the same specificity, so the sheet decides: the user's 4 beats the page's
  // 3.
  EXPECT_EQ(FindById(*d, "b")->Css().Color.ToHex(), "000004FF");
  EXPECT_EQ(FindById(*d, "c")->Css().Color.ToHex(), "000005FF");
  EXPECT_EQ(FindById(*d, "e")->Css().Color.ToHex(), "000003FF");
}

TEST_F(Document, ScriptTextIsNotSplit) {
  auto d = Load("<p>a b</p><script>one two three</script>");
  int runs = 0;
  for (TVellumElement* e : d->AllElements()) {
    if (e->IsText()) {
      ++runs;
      // Passes over the run that is just the space between a and b. Any other run with a space in
      // it must be the script, kept in one piece.
      if (e->GetText().find(' ') != std::string::npos && !e->IsSpace()) {
        EXPECT_EQ(e->GetText(), "one two three");
      }
    }
  }
  EXPECT_EQ(runs, 4);  // a, " ", b and the whole script text
  auto* script = dynamic_cast<TVellumElScript*>(FindByTag(*d, "script"));
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->Content(), "one two three");
}

TEST_F(Document, InputTypesAndCustomElements) {
  container.element_factory = [](const std::string& tag, const TVellumAttributeMap*,
                                 TVellumDocument* document) -> TVellumElement* {
    // Null means the container has no element for this tag and the document makes its own, which
    // is why the inputs below are still found.
    if (tag != "x-gauge") return nullptr;
    auto e = std::make_unique<TVellumElBody>(document);
    e->SetTagName("x-gauge");
    // The document takes ownership of the element here, and the raw pointer handed back is the
    // registered one.
    return document->RegisterElement(std::move(e));
  };
  auto d = Load(
      "<input id=a type=TEXT><input id=b type=hidden><input id=c type=checkbox>"
      "<x-gauge id=g value=3></x-gauge>");
  for (const char* id : {"a", "b", "c"}) {
    ASSERT_NE(FindById(*d, id), nullptr) << id;
  }
  EXPECT_EQ(FindById(*d, "b")->Css().Display, TVellumCssDisplay::None);
  // The container's element is used as it is: no attributes set on it.
  TVellumElement* gauge = FindByTag(*d, "x-gauge");
  // Looked up by tag because the id in the markup is an attribute too, and none are copied to the
  // container's element.
  ASSERT_NE(gauge, nullptr);
  EXPECT_TRUE(gauge->IsBody());
  EXPECT_EQ(gauge->GetAttr("value"), "");
}

TEST_F(Document, TwoTopLevelElementsTheLastIsTheRoot) {
  auto tree = std::make_unique<TVellumHtmlNode>(TVellumNodeKind::nkDocument);
  auto first = std::make_unique<TVellumHtmlNode>(TVellumNodeKind::nkElement);
  first->Name = "first";
  auto second = std::make_unique<TVellumHtmlNode>(TVellumNodeKind::nkElement);
  second->Name = "second";
  // The node pointer type takes over the released raw pointer, so from here the tree owns both
  // nodes; second is appended last and becomes the root.
  tree->AppendChild(TVellumHtmlNodePtr(first.release()));
  tree->AppendChild(TVellumHtmlNodePtr(second.release()));
  TVellumDocument d(&container);
  d.LoadNodeTree(*tree);
  ASSERT_NE(d.Root(), nullptr);
  EXPECT_EQ(d.Root()->GetTagName(), "second");
  EXPECT_EQ(d.ElementCount(), 2u);  // the first stays registered
}

TEST_F(Document, RebuildKeepsParsedElementsAndRemakesTheRest) {
  auto d = Load(
      "<q id=q>x</q><details open><summary>s</summary></details>"
      "<div style='display: table-cell'>cell</div><div style='display: table-cell'>b</div>");
  const size_t count = d->ElementCount();
  TVellumElement* q = FindById(*d, "q");
  TVellumElement* before = q->Children().front();
  ASSERT_TRUE(before->IsPseudoElement());
  const int boxes = factory.created;
  int rebuilt = 0;
  // Set after the load, so the first build is not counted and the 100 rebuilds give exactly 100
  // calls.
  d->OnRebuilt = [&] { ++rebuilt; };
  for (int i = 0; i < 100; ++i) d->Rebuild();
  EXPECT_EQ(rebuilt, 100);
  EXPECT_EQ(d->ElementCount(), count);
  EXPECT_EQ(FindById(*d, "q"), q);
  EXPECT_TRUE(q->Children().front()->IsPseudoElement());
  // The count is cumulative: one load plus 100 rebuilds make 101 equal sets of boxes. If a load
  // made 12, the total would be 1212. The element count stays level meanwhile, so remade elements
  // replace the old ones and do not pile up.
  EXPECT_EQ(factory.created, boxes * 101);
  EXPECT_NE(d->RootRenderItem(), nullptr);
  EXPECT_EQ(q->RenderItem()->Element(), q);
}

TEST_F(Document, RenderDoesNotGrowFixedBoxes) {
  auto d = Load("<div style='position: fixed'>x</div>");
  // Seeds the list with one entry, so that a render which appended without clearing would show
  // after three rounds.
  d->AddFixedBox(TVellumPosition{});
  for (int i = 0; i < 3; ++i) d->Render(800);
  EXPECT_LE(d->FixedBoxes().size(), 1u);
  EXPECT_EQ(d->Height(), 0);  // the fake boxes lay nothing out
}

TEST_F(Document, ToPixels) {
  TVellumFontMetrics m;
  m.FontSize = 10;
  m.XHeight = 6;
  m.ChWidth = 7;
  using U = TVellumCssUnits;
  struct Case {
    float value;
    U unit;
    float with_container, without;
  } const cases[] = {
      {1, U::cssUnitsIn, 96, 96},     {2.54f, U::cssUnitsCm, 96, 96},
      {25.4f, U::cssUnitsMm, 96, 96}, {72, U::cssUnitsPt, 96, 96},
      {6, U::cssUnitsPc, 96, 96},     {3, U::cssUnitsPx, 3, 3},
      {2, U::cssUnitsEm, 20, 20},     {2, U::cssUnitsEx, 12, 12},
      {2, U::cssUnitsCh, 14, 14},     {50, U::cssUnitsPercentage, 100, 100},
      {1, U::cssUnitsRem, 16, 16},    {10, U::cssUnitsVw, 80, 0},
      {10, U::cssUnitsVh, 60, 0},     {10, U::cssUnitsVmin, 60, 0},
      {10, U::cssUnitsVmax, 80, 0},   {5, U::cssUnitsNone, 5, 5},
  };
  auto with = Load("<p>x</p>", "p { color: red }");  // no font sizes from the default sheet
  // The rem cases need a known root size. The document built without a container has no root at
  // all and gives the same 16 as its fallback.
  with->Root()->CssWritable().SetFontSize(16);
  TVellumDocument without(nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.unit));
    const TVellumCssLength l = TVellumCssLength::Make(c.value, c.unit);
    // Font-relative units read m: 2em is 2 * 10, 2ex is 2 * 6 and 2ch is 2 * 7. The 200 is the
    // base for percentages, so 50% gives 100. Viewport units come from the container, where 10vw
    // is 80 and 10vh is 60; without one they give 0.
    EXPECT_NEAR(with->ToPixels(l, m, 200), c.with_container, 1e-3);
    EXPECT_NEAR(without.ToPixels(l, m, 200), c.without, 1e-3);
  }
  with->Root()->CssWritable().SetFontSize(20);
  EXPECT_EQ(with->ToPixels(TVellumCssLength::Make(1, U::cssUnitsRem), m, 0), 20);
  // A predefined keyword has no length to convert and gives 0, whatever the percentage base.
  EXPECT_EQ(with->ToPixels(TVellumCssLength::Predefined(0), m, 100), 0);
}

TEST_F(Document, MatchesLang) {
  TVellumDocument d(&container);
  EXPECT_FALSE(d.MatchesLang("en"));
  d.SetLanguage("en-US", "");
  EXPECT_TRUE(d.MatchesLang("en"));
  EXPECT_TRUE(d.MatchesLang("EN-us"));
  EXPECT_FALSE(d.MatchesLang("eng"));
  // A shorter tag matches up to a hyphen, not at an arbitrary letter: "en" fits "en-US", but
  // "en-U" does not.
  EXPECT_FALSE(d.MatchesLang("en-U"));
  d.SetLanguage("eng", "");
  EXPECT_FALSE(d.MatchesLang("en"));
  d.SetLanguage("de", "fr-CH");
  // The second argument is matched as a whole, ignoring case. Its "fr" part alone does not match,
  // unlike "en" of the first argument above.
  EXPECT_TRUE(d.MatchesLang("fr-ch"));
  EXPECT_FALSE(d.MatchesLang("fr"));
}

TEST_F(Document, ClickHandlerThatRemovesTheElementWaitsForTheGuard) {
  auto d = Load("<div id=outer><p id=p><span id=s>click</span></p></div>");
  int rebuilds = 0;
  d->OnRebuilt = [&] { ++rebuilds; };
  TVellumDocument* doc = d.get();
  // Returning false passes the click on to the parent. The span's call declines, p's call returns
  // true and ends the walk.
  container.on_element_click = [&](TVellumElement* e) {
    if (e->GetAttr("id") == "p") {
      doc->RemoveElement(e);  // frees p and the span that is clicking
      doc->RequestRebuild();
      return true;
    }
    return false;
  };
  const size_t before = d->ElementCount();
  {
    // While the guard lives, removal and rebuild are put off, so the span stays valid after its
    // parent has been removed from inside its own click. Leaving the block does the pending work.
    TVellumDocument::EventGuard guard(*d);
    TVellumElement* span = FindById(*d, "s");
    EXPECT_TRUE(span->OnLButtonDown());
    EXPECT_TRUE(span->OnLButtonUp(true));  // the click reaches p, which removes itself
    EXPECT_EQ(rebuilds, 0);
    EXPECT_EQ(d->ElementCount(), before);  // nothing freed yet
    EXPECT_EQ(span->GetText(), "click");   // still alive
  }
  // The removal and the request together lead to a single rebuild, run as the guard is destroyed.
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(FindById(*d, "p"), nullptr);
  EXPECT_EQ(FindById(*d, "s"), nullptr);
  EXPECT_LT(d->ElementCount(), before);
  EXPECT_TRUE(FindById(*d, "outer")->Children().empty());
}

TEST_F(Document, FontsAreDeletedOncePerCachedHandle) {
  {
    auto d = Load("<h1>a</h1><p>b</p><p>c</p>");
    // The heading and the paragraphs differ in size and weight, so more than one font is needed.
    // The inner block destroys the document first, since its cached fonts are deleted with it.
    EXPECT_GT(container.fonts_created, 1);
  }
  EXPECT_EQ(container.fonts_deleted, container.fonts_created);
}

TEST_F(Document, NoContainerNoSplittingNoFonts) {
  auto d = TVellumDocument::CreateFromHtml("<p id=p>two words</p>", nullptr);
  ASSERT_NE(d, nullptr);
  TVellumElement* p = FindById(*d, "p");
  // Splitting text into words is left out without a container, so the paragraph has one child that
  // still holds the space; the font handle stays 0.
  ASSERT_EQ(p->Children().size(), 1u);
  EXPECT_EQ(p->Children()[0]->GetText(), "two words");
  EXPECT_EQ(p->Css().Font, 0u);
  EXPECT_FALSE(d->MediaChanged());
}

TEST_F(Document, MediaChanged) {
  auto d = Load("<style>@media (max-width: 600px) { p { color: red } }</style><p>x</p>");
  EXPECT_FALSE(d->MediaChanged());
  // Moves the width below the 600px limit, so the query's result flips. Rebuild then takes the new
  // result as the current one, and the same width of 500 no longer counts as a change.
  container.viewport_width = 500;
  EXPECT_TRUE(d->MediaChanged());
  d->Rebuild();
  EXPECT_FALSE(d->MediaChanged());
}

}  // namespace
}  // namespace orvelle
