// Text and white-space runs measured and drawn through the fixed-metrics
// container (a font of size s: every code point s wide, s high).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "html/css/property_table.h"
#include "html/dom/document.h"
#include "html/dom/element_text.h"
#include "html/dom/html_tag.h"
#include "support/markup.h"
#include "tests/html/support/fake_render_factory.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle {
namespace {

using html_test::BuildMarkup;
using html_test::FindById;
using html_test::FixedMetricsContainer;

// Lays out small documents and checks what their text and space runs show, measure, share and
// draw. Run builds a page with one p, appends one hand-made run to it and renders, which suits
// tests of a single run. Tests about several runs build their own markup, let the document split
// the text, and style it before they look at the results. Document and container live in the
// fixture, and a run is used only until the next document takes the place of its own.
class TextRuns : public ::testing::Test {
 protected:
  void SetUp() override { InitCssTables(); }
  // A p (id p) styled with Css, holding Runs appended directly (no splitting).
  TVellumElText* Run(std::string_view css, std::string_view text, bool space = false) {
    // Replaces the document of an earlier call, so a run returned by that call must not be used
    // after this.
    document = std::make_unique<TVellumDocument>(&container);
    BuildMarkup(*document, std::string("<html><body><p id=p style='") + std::string(css) +
                               "'></p></body></html>");
    TVellumElement* p = FindById(*document, "p");
    // The caller chooses the element type because nothing splits the text here: "a\tb" stays one
    // text run, and "\n" is a space run only when space is true.
    TVellumElText* run =
        space ? document->Register(std::make_unique<TVellumElSpace>(text, document.get()))
              : document->Register(std::make_unique<TVellumElText>(text, document.get()));
    p->AppendChild(run);
    // Comes after the append, because a run takes its font and white-space handling from its
    // parent.
    document->StyleAndRender();
    return run;
  }
  // Declared before document and so destroyed after it; the document is given this object's
  // address.
  FixedMetricsContainer container;
  std::unique_ptr<TVellumDocument> document;
};

TEST_F(TextRuns, TransformShowsAndMeasuresTheTransformedText) {
  TVellumElText* run = Run("text-transform: uppercase; font-size: 10px", "abc");
  EXPECT_EQ(run->GetDisplayText(), "ABC");
  EXPECT_EQ(run->Width(), 30);
  EXPECT_EQ(run->Height(), 10);
  // The transform affects what is shown and measured, while the source text stays as written.
  EXPECT_EQ(run->GetText(), "abc");
  EXPECT_EQ(run->Css().Display, TVellumCssDisplay::InlineText);
}

// A word cut after its hyphen is capitalised once, at its start.
TEST_F(TextRuns, CapitalizeChangesOnlyTheFirstRunOfAWord) {
  document = std::make_unique<TVellumDocument>(&container);
  BuildMarkup(
      *document,
      "<html><body><p id=p style='text-transform: capitalize'>e-mail now</p></body></html>");
  document->StyleAndRender();
  std::string shown;
  // The hyphen ends a run but not the word, so "mail" starts a run and still keeps its small m.
  for (const TVellumElement* run : FindById(*document, "p")->Children()) {
    shown += "[" + run->GetDisplayText() + "]";
  }
  EXPECT_EQ(shown, "[E-][mail][ ][Now]");
}

TEST_F(TextRuns, CollapsibleSpaceMeasuresAsOneSpace) {
  TVellumElText* run = Run("", "\t \n  ", true);
  EXPECT_TRUE(run->IsWhiteSpace());
  EXPECT_EQ(run->GetDisplayText(), " ");
  // Five characters collapse into one space, and with no font size set that space is 16 wide.
  EXPECT_EQ(run->Width(), 16);
  // The debug name shows the source characters in escaped form, not the collapsed space.
  EXPECT_EQ(run->GetDebugName(), "space: \"\\t \\n  \"");
}

// Runs keep no record of their own: the runs of one parent share one, which
// holds the parent's font, line height and white space over initial values;
// a run moved to another parent shows that parent's values once restyled,
// and the first run's record is not touched by it.
TEST_F(TextRuns, RunsOfOneParentShareOneRecord) {
  document = std::make_unique<TVellumDocument>(&container);
  BuildMarkup(*document,
              "<html><body><p id=a style='font-size: 12px; white-space: pre; margin: 5px'>one "
              "two</p><p id=b style='font-size: 20px; color: red'>three</p></body></html>");
  TVellumElement* a = FindById(*document, "a");
  TVellumElement* b = FindById(*document, "b");
  // "one two" splits into a word, a space and a word; the indexes below rely on it.
  ASSERT_EQ(a->Children().size(), 3u);
  EXPECT_EQ(a->Children()[0]->Css().Display, TVellumCssDisplay::InlineText);  // before styling
  document->StyleAndRender();
  const TVellumElement* one = a->Children()[0];
  TVellumElement* two = a->Children()[2];
  EXPECT_TRUE(a->Children()[1]->IsSpace());
  // Addresses are compared, since equal values alone would not show that a record is shared.
  EXPECT_EQ(&one->Css(), &a->Children()[1]->Css());
  EXPECT_EQ(&one->Css(), &two->Css());
  EXPECT_NE(&one->Css(), &a->Css());
  EXPECT_EQ(one->Css().FontSize(), 12);
  EXPECT_EQ(one->Css().WhiteSpace, a->Css().WhiteSpace);
  EXPECT_EQ(one->Css().Display, TVellumCssDisplay::InlineText);
  EXPECT_EQ(one->Css().Margins.Left.Val(), 0);  // not inherited
  EXPECT_EQ(one->Css().Color.ToHex(), "000000");

  a->RemoveChild(two);
  b->AppendChild(two);
  // Moving a run does not restyle it, so its styles are computed again under the new parent.
  // Recurse::No is enough for a node without children.
  two->ComputeStyles(Recurse::No);
  // The moved run joins the record already used by "three", and so takes on b's font size of 20.
  EXPECT_EQ(&two->Css(), &b->Children()[0]->Css());
  EXPECT_EQ(two->Css().FontSize(), 20);
  // The run left behind in a keeps its 12, so the shared record was not overwritten by the move.
  EXPECT_EQ(one->Css().FontSize(), 12);
  EXPECT_EQ(two->Css().Color.ToHex(), "000000");  // painted with the parent's colour
}

// Parents that share computed values share their runs' record too; a run
// written to (a closed details hiding its runs) gets a record of its own.
TEST_F(TextRuns, RunsUnderSharedParentValuesShareOneRecord) {
  document = std::make_unique<TVellumDocument>(&container);
  BuildMarkup(*document,
              "<html><body><p id=a>one two</p><p id=b>three</p>"
              "<details id=c><summary>s</summary>hidden</details>"
              "<details id=d open><summary>s</summary>shown</details></body></html>");
  document->StyleAndRender();
  TVellumElement* a = FindById(*document, "a");
  TVellumElement* b = FindById(*document, "b");
  // The check after this one depends on it: runs can share a record across parents only if the
  // parents' computed values are shared.
  ASSERT_EQ(&a->Css(), &b->Css());
  EXPECT_EQ(&a->Children()[0]->Css(), &b->Children()[0]->Css());
  // Looks the element up again on each call, so it can be used after Rebuild as well. The last
  // child is the text that follows the summary.
  const auto last_run = [&](const char* id) { return FindById(*document, id)->Children().back(); };
  EXPECT_EQ(last_run("c")->Css().Display, TVellumCssDisplay::None);
  EXPECT_EQ(last_run("d")->Css().Display, TVellumCssDisplay::InlineText);
  // Asking for a writable record separates this run from the others. Neither b's run nor the third
  // child of a sees the 99.
  a->Children()[0]->CssWritable().FontMetrics.Height = 99;
  EXPECT_NE(b->Children()[0]->Css().FontMetrics.Height, 99);
  EXPECT_EQ(a->Children()[2]->Css().FontMetrics.Height, b->Children()[0]->Css().FontMetrics.Height);
  // Rebuilding drops the separate record: the first run of a shares with b's run again, and the
  // details contents are hidden or shown as before.
  document->Rebuild();
  EXPECT_EQ(&a->Children()[0]->Css(), &b->Children()[0]->Css());
  EXPECT_EQ(last_run("c")->Css().Display, TVellumCssDisplay::None);
  EXPECT_EQ(last_run("d")->Css().Display, TVellumCssDisplay::InlineText);
}

TEST_F(TextRuns, TabBecomesFourSpaces) {
  TVellumElText* run = Run("font-size: 10px", "a\tb");
  EXPECT_EQ(run->GetDisplayText(), "a    b");
  // One letter, four spaces and one letter make six code points of 10 each.
  EXPECT_EQ(run->Width(), 60);
  EXPECT_EQ(run->GetDebugName(), "text: \"a\\tb\"");
  TVellumElText* space = Run("white-space: pre; font-size: 10px", "\t", true);
  // Under pre the space run does not count as collapsible, so its tab also widens to four spaces.
  EXPECT_FALSE(space->IsWhiteSpace());
  EXPECT_EQ(space->GetDisplayText(), "    ");
}

TEST_F(TextRuns, LineFeedsByWhiteSpace) {
  struct Case {
    const char* white_space;
    const char* shown;
  } const cases[] = {{"normal", "ab"},
                     {"nowrap", "a\nb"},
                     {"pre", "a\nb"},
                     {"pre-line", "a\nb"},
                     {"pre-wrap", "a\r\nb"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.white_space);
    // Only the pre-wrap row gets a carriage return, and it expects both characters to be kept. Of
    // the others, normal alone drops the line feed.
    const std::string text = std::string(c.white_space) == "pre-wrap" ? "a\r\nb" : "a\nb";
    TVellumElText* run = Run(std::string("white-space: ") + c.white_space, text);
    EXPECT_EQ(run->GetDisplayText(), c.shown);
  }
}

TEST_F(TextRuns, LineFeedUnderPreLineIsSpaceAndBreak) {
  struct Case {
    const char* white_space;
    // The two answers are independent: pre-line collapses and breaks, normal and nowrap only
    // collapse, pre and pre-wrap only break.
    bool collapsible, line_break;
  } const cases[] = {{"normal", true, false},
                     {"nowrap", true, false},
                     {"pre", false, true},
                     {"pre-line", true, true},
                     {"pre-wrap", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.white_space);
    TVellumElText* run = Run(std::string("white-space: ") + c.white_space, "\n", true);
    EXPECT_EQ(run->IsWhiteSpace(), c.collapsible);
    EXPECT_EQ(run->IsBreak(), c.line_break);
    if (c.line_break) {
      EXPECT_EQ(run->Width(), 0);  // a break is not measured
      EXPECT_EQ(run->Height(), 0);
    }
  }
}

TEST_F(TextRuns, RelativeParentMovesItsRuns) {
  TVellumElText* run = Run("position: relative; left: 5px; top: 7px", "x");
  // Position and offsets are not inherited in CSS, yet a run carries those of its relative parent,
  // so that it moves along with it.
  EXPECT_EQ(run->Css().Position, TVellumCssPosition::Relative);
  EXPECT_EQ(run->Css().Offsets.Left.Val(), 5);
  EXPECT_EQ(run->Css().Offsets.Top.Val(), 7);
}

TEST_F(TextRuns, WithoutContainerWidthIsZeroButHeightIsTheFonts) {
  // A parent that is not a tag gives no container; its font still counts.
  struct Plain : TVellumElement {
    using TVellumElement::TVellumElement;
  };
  TVellumDocument doc(&container);
  auto* parent = doc.Register(std::make_unique<Plain>(&doc));
  parent->CssWritable().Font = 7;
  parent->CssWritable().FontMetrics.Height = 12;
  // Lives on the stack and is not appended, only told its parent, so it goes away before doc
  // without the parent listing it as a child.
  TVellumElText run("word", &doc);
  run.SetParent(parent);
  run.ComputeStyles(Recurse::No);
  // Width needs a container to measure the word and stays 0 without one, while height is read from
  // the parent's font metrics.
  EXPECT_EQ(run.Width(), 0);
  EXPECT_EQ(run.Height(), 12);
}

TEST_F(TextRuns, DrawingWithTheSelectionHighlight) {
  // Set up before the document so that the fake is in place when rendering starts.
  html_test::ScopedFakeRenderFactory factory;
  document = std::make_unique<TVellumDocument>(&container);
  BuildMarkup(*document,
              "<html><body><p id=p style='font-size:10px; color:#102030'>ab cd</p>"
              "</body></html>");
  document->StyleAndRender();
  TVellumElement* p = FindById(*document, "p");
  auto* ab = dynamic_cast<TVellumElText*>(p->Children()[0]);
  auto* space = dynamic_cast<TVellumElText*>(p->Children()[1]);
  auto* cd = dynamic_cast<TVellumElText*>(p->Children()[2]);
  ASSERT_NE(cd, nullptr);
  for (TVellumElement* e : {static_cast<TVellumElement*>(ab), static_cast<TVellumElement*>(space),
                            static_cast<TVellumElement*>(cd)}) {
    // Each box gets the same place and size, so the expected rectangles depend only on the draw
    // offset and the selected characters.
    e->RenderItem()->Pos.Init(0, 0, 20, 10);
  }
  // Drops the calls made during layout, so the counts below cover only Draw.
  container.ClearCalls();
  ab->Draw(nullptr, nullptr, ab->RenderItem(), 100.4f, 50);
  EXPECT_EQ(container.CallsOf("FillRect").size(), 0u);  // nothing selected
  ASSERT_EQ(container.CallsOf("DrawText").size(), 1u);
  // The offset 100.4 is drawn at the whole pixel 100, and the box keeps its 20 by 10 size.
  EXPECT_EQ(container.CallsOf("DrawText")[0].Arguments, "ab 10 #102030FF 100,50,20,10");

  // Selects from after the "a" of ab to after the "c" of cd, which leaves one selected letter in
  // each word.
  document->SetSelectionEnds(ab, 1, cd, 1);
  container.ClearCalls();
  ab->Draw(nullptr, nullptr, ab->RenderItem(), 0, 0);
  space->Draw(nullptr, nullptr, space->RenderItem(), 0, 0);
  cd->Draw(nullptr, nullptr, cd->RenderItem(), 0, 0);
  const auto fills = container.CallsOf("FillRect");
  ASSERT_EQ(fills.size(), 2u);  // the space run is never highlighted
  // In ab the highlight starts at x 10, past the "a"; in cd it starts at 0 and ends after the "c".
  // Each is one 10 wide letter.
  EXPECT_EQ(fills[0].Arguments, "10,0,10,10 #3399FF66");
  EXPECT_EQ(fills[1].Arguments, "0,0,10,10 #3399FF66");

  document->SelectAll();
  container.ClearCalls();
  cd->Draw(nullptr, nullptr, cd->RenderItem(), 0, 0);
  // With everything selected the highlight spans both letters, 2 times 10.
  EXPECT_EQ(container.CallsOf("FillRect")[0].Arguments, "0,0,20,10 #3399FF66");
  // A clip that misses the box draws nothing.
  container.ClearCalls();
  TVellumPosition clip;
  // The run's box ends at 20,10, far from a clip that begins at 500,500, so neither text nor
  // highlight is drawn.
  clip.Init(500, 500, 10, 10);
  cd->Draw(nullptr, &clip, cd->RenderItem(), 0, 0);
  EXPECT_TRUE(container.calls.empty());
}

}  // namespace
}  // namespace orvelle
