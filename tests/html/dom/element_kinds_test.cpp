// The structural element kinds: presentational attributes, the elements that
// talk to the container, script and style content, and details.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "html/css/property_table.h"
#include "html/css/string_id.h"
#include "html/dom/document.h"
#include "html/dom/element_details.h"
#include "html/dom/element_misc.h"
#include "html/dom/html_tag.h"
#include "support/markup.h"
#include "support/styled_dump.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle {
namespace {

using html_test::BuildMarkup;
using html_test::DeclaredText;
using html_test::FindById;
using html_test::FixedMetricsContainer;

// gtest builds a new fixture for each test, so the calls recorded by the container start empty.
// The documents keep the container's address, and since they are locals of the test bodies they
// are destroyed before it.
class ElementKinds : public ::testing::Test {
 protected:
  void SetUp() override { InitCssTables(); }
  // Builds the tree first, then sets the master sheet, then styles, so that both the master rules
  // and the page's own style elements take part in the one styling pass. Tests that expect a
  // display value or a link color have to pass a master sheet, because the remaining ones run
  // without its rules.
  std::unique_ptr<TVellumDocument> Styled(std::string_view markup, std::string_view master = {}) {
    auto document = std::make_unique<TVellumDocument>(&container);
    BuildMarkup(*document, markup);
    document->SetMasterCss(master);
    document->StyleAndRender();
    return document;
  }
  FixedMetricsContainer container;
};

// One row reads one property of one element. The text must match exactly, including unit and
// letter case, so a row pins the declared value and not a computed one.
struct HintCase {
  const char* markup;  // the element tested has id t
  const char* property;
  const char* declared;  // "" for none
};

// Font sizes count from 3, medium: +2 gives 5, x-large, and -1 gives 2, small. Results are held
// between 1 and 7, even for numbers too large for 32 bits, and unreadable text falls back to
// medium. A rule's height excludes its two 1px borders, so size 5 gives 3px, size 2 gives 0px, and
// size 1 drops the bottom border instead. An empty table border counts as 1. Cells take border,
// rules and cellpadding from the nearest table only, which is why the nested cell has no padding.
// List type letters are case-sensitive for ol, but SQUARE on ul is not.
const HintCase kHintCases[] = {
    {"<table id=t border=''></table>", "border-top-width", "1px"},
    {"<table id=t border=0></table>", "border-top-width", "0px"},
    {"<table id=t border=2></table>", "border-left-width", "2px"},
    {"<table border=''><tr><td id=t></td></tr></table>", "border-top-style", "inset"},
    {"<table border=0><tr><td id=t></td></tr></table>", "border-top-style", "none"},
    {"<table border=2><tr><td id=t></td></tr></table>", "border-top-style", "inset"},
    {"<table><tr><td id=t></td></tr></table>", "border-top-style", ""},
    {"<table id=t align=CENTER></table>", "margin-left", "auto"},
    {"<table id=t align=CENTER></table>", "margin-right", "auto"},
    {"<table id=t align=left></table>", "margin-left", ""},
    {"<table id=t width=50% height=20 cellspacing=3></table>", "width", "50%"},
    {"<table id=t width=0></table>", "width", ""},
    {"<table id=t height=20></table>", "height", "20px"},
    {"<table id=t bgcolor=#ff0000></table>", "background-color", "#FF0000FF"},
    {"<table id=t frame=VOID></table>", "border-top-style", "none"},
    {"<table id=t frame=box></table>", "border-bottom-style", "solid"},
    {"<table id=t frame=hsides></table>", "border-left-style", "none"},
    {"<table id=t frame=hsides></table>", "border-top-style", ""},
    {"<table id=t frame=vsides></table>", "border-bottom-style", "none"},
    {"<table id=t frame=above></table>", "border-bottom-style", "none"},
    {"<table id=t frame=above></table>", "border-top-style", ""},
    {"<table id=t frame=below></table>", "border-top-style", "none"},
    {"<table id=t frame=below></table>", "border-bottom-style", ""},
    {"<table id=t rules=ALL></table>", "border-collapse", "collapse"},
    {"<table id=t rules=none></table>", "border-collapse", ""},
    {"<table rules=all><tr><td id=t></td></tr></table>", "border-left-style", "solid"},
    {"<table rules=rows><tr><td id=t></td></tr></table>", "border-top-width", "1px"},
    {"<table rules=rows><tr><td id=t></td></tr></table>", "border-left-style", ""},
    {"<table rules=cols><tr><td id=t></td></tr></table>", "border-right-style", "solid"},
    {"<table rules=cols><tr><td id=t></td></tr></table>", "border-top-style", ""},
    {"<table><tr><td id=t></td></tr></table>", "text-align", "left"},
    {"<table><tr><th id=t></th></tr></table>", "text-align", "center"},
    {"<table><tr align=right><td id=t></td></tr></table>", "text-align", "-webkit-right"},
    {"<table><tr align=right><td id=t align=center></td></tr></table>", "text-align",
     "-webkit-center"},
    {"<table><tr><td id=t valign=top width=30 height=0></td></tr></table>", "vertical-align",
     "top"},
    {"<table><tr><td id=t valign=top width=30 height=0></td></tr></table>", "width", "30px"},
    {"<table><tr><td id=t valign=top width=30 height=0></td></tr></table>", "height", ""},
    {"<table><tr id=t height=40 valign=bottom bgcolor=blue></tr></table>", "height", "40px"},
    {"<table cellpadding=5><tr><td id=t></td></tr></table>", "padding-left", "5px"},
    {"<table cellpadding=5><tr><td><table><tr><td id=t></td></tr></table></td></tr></table>",
     "padding-left", ""},
    {"<div id=t align=Right></div>", "text-align", "-webkit-right"},
    {"<p id=t align=justify></p>", "text-align", "justify"},
    {"<font id=t size=+2></font>", "font-size", "x-large"},
    {"<font id=t size=-1></font>", "font-size", "small"},
    {"<font id=t size=abc></font>", "font-size", "medium"},
    {"<font id=t size=+abc></font>", "font-size", "medium"},
    {"<font id=t size=7></font>", "font-size", "xx-large"},
    {"<font id=t size=1></font>", "font-size", "x-small"},
    {"<font id=t size=+99999999999></font>", "font-size", "xx-large"},
    {"<font id=t size=-99999999999></font>", "font-size", "x-small"},
    {"<font id=t color=red face=Serif></font>", "font-family", "Serif"},
    {"<hr id=t size=1 noshade>", "height", "0px"},
    {"<hr id=t size=1 noshade>", "border-bottom-width", "0px"},
    {"<hr id=t size=1 noshade>", "border-top-style", "solid"},
    {"<hr id=t size=1>", "border-bottom-width", ""},
    {"<hr id=t size=1>", "border-top-style", ""},
    {"<hr id=t size=2 noshade>", "height", "0px"},
    {"<hr id=t size=2 noshade>", "border-bottom-width", ""},
    {"<hr id=t size=5>", "height", "3px"},
    {"<hr id=t size=1 color=red>", "border-bottom-width", "0px"},
    {"<hr id=t color=red>", "border-top-color", "#FF0000FF"},
    {"<hr id=t color=red>", "background-color", "#FF0000FF"},
    {"<hr id=t size=0 width=50%>", "height", ""},
    {"<hr id=t size=0 width=50%>", "width", "50%"},
    {"<ol id=t type=A></ol>", "list-style-type", "upper-alpha"},
    {"<ol id=t type=a></ol>", "list-style-type", "lower-alpha"},
    {"<ol id=t type=i></ol>", "list-style-type", "lower-roman"},
    {"<ol id=t type=I></ol>", "list-style-type", "upper-roman"},
    {"<ol id=t type=1></ol>", "list-style-type", "decimal"},
    {"<ol id=t type=X></ol>", "list-style-type", ""},
    {"<ul id=t type=SQUARE></ul>", "list-style-type", "square"},
    {"<ul id=t type=A></ul>", "list-style-type", ""},
};

TEST_F(ElementKinds, HintsTable) {
  for (const auto& c : kHintCases) {
    // Many rows share the same markup, so the trace needs the property as well to tell which row
    // failed.
    SCOPED_TRACE(std::string(c.markup) + " " + c.property);
    // Each row gets its own document, so a hint from one row cannot reach the next.
    auto document = Styled(std::string("<html><body>") + c.markup + "</body></html>");
    TVellumElement* e = FindById(*document, "t");
    // A missing element ends the whole table here, since the next line would dereference null.
    ASSERT_NE(e, nullptr);
    // An expected empty text means that the attribute must declare nothing at all, which differs
    // from declaring none or 0px.
    EXPECT_EQ(DeclaredText(*e, InternStringId(c.property)), c.declared);
  }
}

// A type selector has the lowest specificity that a selector naming an element can have, so the
// hint has to rank below even that. If hints were applied after the author rules, the color would
// come out red.
TEST_F(ElementKinds, HintsLoseToAuthorRules) {
  auto document = Styled(
      "<html><body><style>font { color: #00FF00 }</style><font id=t color=red>x</font>"
      "</body></html>");
  EXPECT_EQ(FindById(*document, "t")->Css().Color.ToHex(), "00FF00FF");
}

TEST_F(ElementKinds, LinkStyleSheetImportedOncePerBuildAndNotOnHover) {
  // The entry pairs the sheet's text with the base address that the container reports for it. The
  // hover rule is there so that hovering the root really changes a style and forces a restyle.
  container.style_sheets["a.css"] = {"p { color: #0000FF } html:hover p { margin: 2px }",
                                     "http://host/"};
  auto document = Styled(
      "<html><head><link rel=StyleSheet href=a.css media=screen><link rel=icon href=i.png>"
      "<base href='http://base/'><title>The <b>title</b></title></head>"
      "<body><p id=t>x</p></body></html>");
  // The rel value is matched without regard to case, and the icon link does not cause an import.
  EXPECT_EQ(container.imports, std::vector<std::string>{"a.css"});
  ASSERT_EQ(document->CssTexts().size(), 1u);
  // The sheet keeps the address that came with its text, not the page's base element, so that
  // relative addresses inside it resolve against its own location.
  EXPECT_EQ(document->CssTexts()[0].BaseUrl, "http://host/");
  EXPECT_EQ(document->CssTexts()[0].Media, "screen");
  EXPECT_EQ(FindById(*document, "t")->Css().Color.ToHex(), "0000FFFF");
  EXPECT_EQ(container.links.size(), 1u);  // the icon
  // The caption joins the text of the whole title subtree, so the b element adds its text but no
  // markup.
  EXPECT_EQ(container.caption, "The title");
  EXPECT_EQ(container.base_url, "http://base/");

  // Only the root's state changes, yet the paragraph below it has to be restyled through the
  // descendant selector. That pass must not run the link and title handling again, or the
  // container would see a second import and caption.
  document->Root()->SetPseudoClass(vsid_hover, true);
  EXPECT_TRUE(TVellumElement::UpdateDynamicStyles(document->Root()));
  EXPECT_EQ(container.imports.size(), 1u);
  EXPECT_EQ(container.CallsOf("SetCaption").size(), 1u);
  // The import count runs on over both builds, while the sheet list stays at one entry. A rebuild
  // therefore has to replace the collected sheets; appending would apply the same rules twice.
  document->Rebuild();
  EXPECT_EQ(container.imports.size(), 2u);  // once per build
  EXPECT_EQ(document->CssTexts().size(), 1u);
}

TEST_F(ElementKinds, AnchorClickGoesToTheContainerAndStops) {
  auto document = Styled(
      "<html><body><div><a id=t href='#tab2'><span id=s>go</span></a><a id=n>no</a></div>"
      "</body></html>",
      "a:link { color: #0000FF }");
  TVellumElement* a = FindById(*document, "t");
  // The link state comes from having an href, so the second anchor lacks it and the a:link rule
  // skips it.
  EXPECT_TRUE(a->HasPseudoClass(vsid_link));
  EXPECT_EQ(a->Css().Color.ToHex(), "0000FFFF");
  EXPECT_FALSE(FindById(*document, "n")->HasPseudoClass(vsid_link));
  // The click starts on the span and travels upward until an element handles it. Here that is the
  // anchor, so neither the div nor the body reports a click.
  EXPECT_TRUE(FindById(*document, "s")->OnClick());
  EXPECT_EQ(container.anchor_clicks, std::vector<std::string>{"#tab2"});
  // The span asked the container first; the anchor stopped the bubbling.
  EXPECT_EQ(container.element_clicks.size(), 1u);
  // Cleared so that the next count covers only the second click.
  container.element_clicks.clear();
  FindById(*document, "n")->OnClick();
  EXPECT_EQ(container.element_clicks.size(), 3u);  // a without href bubbles: a, div, body
}

TEST_F(ElementKinds, TableKeepsItsStyleAndScriptTextIsNotText) {
  auto document = Styled(
      "<html><body><table id=tab> <style>td { color: #00AA00 }</style>"
      "<script>var x = 1;</script><tr><td id=t>cell</td></tr></table>"
      "<div id=d>a<script>hidden()</script>b</div></body></html>");
  // The style element sits inside the table, and its rule still has to reach the cell.
  EXPECT_EQ(FindById(*document, "t")->Css().Color.ToHex(), "00AA00FF");
  EXPECT_EQ(FindById(*document, "d")->GetText(), "ab");
  // The script is the middle child, between the text runs a and b. The cast yields null if the
  // element was created as another kind.
  auto* script = dynamic_cast<TVellumElScript*>(FindById(*document, "d")->Children()[1]);
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->Content(), "hidden()");
  // A script keeps its content for reading but gets no box, so nothing of it can be laid out.
  EXPECT_EQ(script->CreateRenderItem(nullptr), nullptr);
  // The four children are the white space, the style, the script and what holds the row, so
  // nothing was moved out of the table or dropped.
  EXPECT_EQ(FindById(*document, "tab")->Children().size(), 4u);
}

TEST_F(ElementKinds, CommentsAndCData) {
  TVellumDocument document(&container);
  BuildMarkup(document, "<div id=d>a<!-- note -->b</div>");
  TVellumElement* d = FindById(document, "d");
  // Unlike script content, a comment's text does count here: a, then the comment with both of its
  // spaces, then b.
  EXPECT_EQ(d->GetText(), "a note b");
  EXPECT_TRUE(d->Children()[1]->IsComment());
  EXPECT_TRUE(d->Children()[1]->IsIgnorable());
  EXPECT_EQ(d->Children()[1]->CreateRenderItem(nullptr), nullptr);
  TVellumElement* cdata = document.CreateCData("x<y");
  std::string text;
  cdata->CollectText(text);
  // The character data comes back literally, with the angle bracket neither escaped nor read as
  // markup.
  EXPECT_EQ(text, "x<y");
}

TEST_F(ElementKinds, DetailsOpenAndClose) {
  const char* markup =
      "<html><body><details id=d>before<summary id=s>More</summary><p id=p>body</p>"
      "</details></body></html>";
  // Without this sheet the elements would keep the initial display, inline, and the Block checks
  // below could not tell an open details from a closed one.
  auto document = Styled(markup, "details, summary, p, body, html { display: block }");
  auto* details = dynamic_cast<TVellumElDetails*>(FindById(*document, "d"));
  ASSERT_NE(details, nullptr);
  EXPECT_FALSE(details->Open());
  EXPECT_EQ(FindById(*document, "s")->Css().Display, TVellumCssDisplay::Block);
  // While closed, children other than the summary are forced to none, over the master rule that
  // says block.
  EXPECT_EQ(FindById(*document, "p")->Css().Display, TVellumCssDisplay::None);
  EXPECT_EQ(details->Children()[0]->Css().Display, TVellumCssDisplay::None);  // the text run

  int rebuilds = 0;
  document->OnRebuilt = [&] { ++rebuilds; };
  {
    // A click that changes the open state needs a rebuild, but rebuilding while an event is still
    // being handled would change the tree's styles under the handler. The guard holds the rebuild
    // back until its scope ends.
    TVellumDocument::EventGuard guard(*document);
    EXPECT_TRUE(FindById(*document, "s")->OnClick());
    EXPECT_EQ(rebuilds, 0);  // waits for the guard
  }
  EXPECT_EQ(rebuilds, 1);
  // The pointer was taken before the rebuild, so a rebuild must restyle the existing elements and
  // not replace them.
  EXPECT_TRUE(details->Open());
  // The state is kept as the open attribute, so it has to be set on opening and removed on
  // closing, not merely given another value.
  EXPECT_TRUE(details->HasAttr("open"));
  EXPECT_EQ(FindById(*document, "p")->Css().Display, TVellumCssDisplay::Block);
  EXPECT_EQ(details->Children()[0]->Css().Display, TVellumCssDisplay::InlineText);

  // No guard is active now, so the rebuild has finished by the time the click returns.
  EXPECT_TRUE(FindById(*document, "s")->OnClick());
  EXPECT_EQ(rebuilds, 2);
  EXPECT_FALSE(details->HasAttr("open"));
  EXPECT_EQ(FindById(*document, "p")->Css().Display, TVellumCssDisplay::None);
  EXPECT_TRUE(container.element_clicks.empty());  // the summary's click goes no further
}

TEST_F(ElementKinds, SummaryOutsideDetailsClicksLikeAnyTag) {
  auto document = Styled("<html><body><summary id=s>x</summary></body></html>");
  EXPECT_TRUE(FindById(*document, "s")->OnClick());
  // With no details parent to toggle, the click bubbles in the ordinary way. The two reports are
  // from the summary and the body.
  EXPECT_EQ(container.element_clicks.size(), 2u);
}

}  // namespace
}  // namespace orvelle
