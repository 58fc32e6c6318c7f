// The anonymous-box fix-up, through render-tree dumps of the fake factory,
// and the list-marker counter texts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "html/css/property_table.h"
#include "html/dom/document.h"
#include "html/dom/list_marker_text.h"
#include "tests/html/support/fake_render_factory.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle {
namespace {

using html_test::DumpRenderTree;

class AnonymousTables : public ::testing::Test {
 protected:
  // The property tables are filled before any document is created, since BodyBoxes parses a style
  // sheet straight away.
  void SetUp() override { InitCssTables(); }
  // The render tree of the body of Html (styles: table parts by class).
  std::string BodyBoxes(std::string_view html) {
    // The classes give plain elements table display types, so a test can nest parts in ways the
    // HTML parser would rearrange if they were real table tags. The document is kept in the
    // fixture because several tests go on to inspect it after the dump is returned.
    document = TVellumDocument::CreateFromHtml(
        std::string("<style>.t { display: table } .it { display: inline-table }"
                    " .g { display: table-row-group } .r { display: table-row }"
                    " .c { display: table-cell } .cap { display: table-caption }"
                    " .cg { display: table-column-group } .col { display: table-column }"
                    "</style>") +
            std::string(html),
        &container);
    // EXPECT rather than ASSERT, because the fatal form can't be used in a function that returns a
    // value.
    EXPECT_NE(document, nullptr);
    const TVellumRenderItem* root = document->RootRenderItem();
    // html > body: the body's box is the root box's last child.
    const TVellumRenderItem* body = root->Child(root->ChildCount() - 1);
    return DumpRenderTree(body);
  }
  html_test::FixedMetricsContainer container;
  html_test::ScopedFakeRenderFactory factory;
  // Declared last so that it is destroyed first: the document was given the address of the
  // container, which must outlive it.
  std::unique_ptr<TVellumDocument> document;
};

TEST_F(AnonymousTables, RowsInATableGetOneRowGroupAroundTheCaption) {
  // The caption stands between the two rows but doesn't split them. Both rows move into one
  // anonymous group at the place of the first row, and the caption follows that group.
  EXPECT_EQ(BodyBoxes("<div class=t><div class=r></div><div class=cap></div>"
                      "<div class=r></div></div>"),
            "block body [html_tag]\n"
            "  table div [html_tag]\n"
            "    table-part anon [html_tag]\n"
            "      table-row div [html_tag]\n"
            "      table-row div [html_tag]\n"
            "    block div [html_tag]\n");
}

// Column groups and columns make no rows: a row group around them would be
// an empty row, one border-spacing high.
TEST_F(AnonymousTables, ColumnGroupsAndColumnsStayChildrenOfTheTable) {
  // The column between the two rows doesn't end the run either: the rows share one group, and the
  // column comes after it. The column group, which precedes the first row, stays in front.
  EXPECT_EQ(BodyBoxes("<div class=t><div class=cg><div class=col></div></div>"
                      "<div class=r></div><div class=col></div><div class=r></div></div>"),
            "block body [html_tag]\n"
            "  table div [html_tag]\n"
            "    table-part div [html_tag]\n"
            "      table-part div [html_tag]\n"
            "    table-part anon [html_tag]\n"
            "      table-row div [html_tag]\n"
            "      table-row div [html_tag]\n"
            "    table-part div [html_tag]\n");
}

TEST_F(AnonymousTables, CellsInADivBecomeRowGroupAndTable) {
  // Neighbouring cells share a single chain of row, row group and table, so the wrapping works on
  // runs of siblings and not on each cell. The dump shows a cell as a "block" box.
  EXPECT_EQ(BodyBoxes("<div><div class=c>a</div><div class=c>b</div></div>"),
            "block body [html_tag]\n"
            "  block div [html_tag]\n"
            "    table anon [html_tag]\n"
            "      table-part anon [html_tag]\n"
            "        table-row anon [html_tag]\n"
            "          block div [html_tag]\n"
            "            inline text: \"a\"\n"
            "          block div [html_tag]\n"
            "            inline text: \"b\"\n");
}

TEST_F(AnonymousTables, TextBetweenCellsGetsItsOwnCell) {
  // White space alone is not worth a cell: the blank before the first cell stays a direct child of
  // the row. The word "text" does get one, dumped under the tag name table_cell instead of anon.
  EXPECT_EQ(BodyBoxes("<div class=t><div class=g><div class=r> <div class=c>a</div>text"
                      "<div class=c>b</div></div></div></div>"),
            "block body [html_tag]\n"
            "  table div [html_tag]\n"
            "    table-part div [html_tag]\n"
            "      table-row div [html_tag]\n"
            "        inline space: \" \"\n"
            "        block div [html_tag]\n"
            "          inline text: \"a\"\n"
            "        block table_cell [html_tag]\n"
            "          inline text: \"text\"\n"
            "        block div [html_tag]\n"
            "          inline text: \"b\"\n");
}

TEST_F(AnonymousTables, RowGroupsInTablesAndInlineTablesStay) {
  // Parts that already have a proper parent gain no wrapper. An inline table counts as such a
  // parent and is dumped as "table" too.
  EXPECT_EQ(BodyBoxes("<div class=t><div class=g></div></div>"
                      "<span class=it><span class=g></span></span>"),
            "block body [html_tag]\n"
            "  table div [html_tag]\n"
            "    table-part div [html_tag]\n"
            "  table span [html_tag]\n"
            "    table-part span [html_tag]\n");
}

TEST_F(AnonymousTables, ATableWithAStyleWrapsOnlyItsRows) {
  // White space is treated by position: the blank before the first row stays in the table, while
  // the blank between two rows goes into the group with them. The style element has no box and
  // doesn't appear in the dump.
  EXPECT_EQ(BodyBoxes("<div class=t> <style>.x { color: red }</style>"
                      "<div class=r></div> <div class=r></div></div>"),
            "block body [html_tag]\n"
            "  table div [html_tag]\n"
            "    inline space: \" \"\n"
            "    table-part anon [html_tag]\n"
            "      table-row div [html_tag]\n"
            "      inline space: \" \"\n"
            "      table-row div [html_tag]\n");
}

TEST_F(AnonymousTables, ParsedTablesNeedNoFixUp) {
  // Called only to build the document; the dump is not needed. The HTML parser itself puts a tbody
  // around a tr written directly in a table, so no group has to be invented.
  BodyBoxes(
      "<table><tr><td>a</td></tr></table>"
      "<table><colgroup><col span=2></colgroup><tr><td>a</td></tr></table>");
  for (TVellumElement* e : document->AllElements()) EXPECT_FALSE(e->IsAnonymous());
}

TEST_F(AnonymousTables, RebuildsMakeTheBoxesAnew) {
  // The "x" separates the cells, so they can't share a chain as adjacent cells do: two cells with
  // three wrappers each make the 6 counted below.
  BodyBoxes("<div><div class=c>a</div>x<div class=c>b</div></div>");
  // Taken after the first build, so this count already includes the anonymous elements. If a
  // rebuild kept the old ones and added new ones, it would grow by 6 each time.
  const size_t elements = document->ElementCount();
  size_t anonymous = 0;
  for (TVellumElement* e : document->AllElements()) anonymous += e->IsAnonymous() ? 1 : 0;
  EXPECT_EQ(anonymous, 6u);  // per cell: a row, a row group and a table
  const std::string boxes = DumpRenderTree(document->RootRenderItem());
  const int per_build = factory.created;
  for (int i = 0; i < 100; ++i) document->Rebuild();
  EXPECT_EQ(document->ElementCount(), elements);
  // The first build plus 100 rebuilds make 101, each creating the same number of items.
  EXPECT_EQ(factory.created, per_build * 101);
  EXPECT_EQ(DumpRenderTree(document->RootRenderItem()), boxes);
}

TEST_F(AnonymousTables, WrappingIsLinear) {
  // Text runs between the cells of one row: every run gets its own cell, and
  // the row's children are rebuilt in one pass (erasing each run from the
  // middle was quadratic). Kept small for the sanitizers: ORVELLE_WRAP_PAIRS
  // scales it up by hand.
  const char* env = std::getenv("ORVELLE_WRAP_PAIRS");
  // The variable replaces the default count; std::atoi turns text that isn't a number into 0.
  const int pairs = env != nullptr ? std::atoi(env) : 5000;
  std::string html = "<div class=r>";
  // Each pair gives the row two children, the empty cell and the anonymous cell around "w ", so
  // 5000 pairs end up as 10000 children.
  for (int i = 0; i < pairs; ++i) html += "<div class=c></div>w ";
  html += "</div>";
  BodyBoxes(html);
  const TVellumRenderItem* body =
      document->RootRenderItem()->Child(document->RootRenderItem()->ChildCount() - 1);
  // The row sits directly in the body, so the fix-up has put a table and a row group around it.
  // The three steps go to the table, the group and the row.
  const TVellumRenderItem* row = body->Child(0)->Child(0)->Child(0);
  EXPECT_EQ(row->ChildCount(), 2u * static_cast<size_t>(pairs));
}

TEST(MarkerText, CounterTable) {
  using L = TVellumCssListStyleType;
  // Alphabetic styles count without a zero digit: 26 is "z", 27 is "aa", 53 = 2 * 26 + 1 is "ba",
  // and 702 = 26 * 26 + 26 is "zz", after which a third letter is needed. Greek does the same with
  // 24 letters, so 25 is a doubled alpha.
  struct Case {
    L type;
    // Any value may come in, zero and negatives included. Alphabetic zero and Roman zero or below
    // give an empty text, and Roman numerals turn to decimal digits from 10000 on.
    int64_t n;
    // Empty for styles that have no counter text here, which covers the bullet shapes as well as
    // the Armenian, Hebrew, Georgian, CJK and kana styles.
    const char* text;
  } const cases[] = {
      {L::DecimalLeadingZero, 7, "07"},
      {L::DecimalLeadingZero, 12, "12"},
      {L::DecimalLeadingZero, -3, "-3"},
      {L::Decimal, 42, "42"},
      {L::LowerAlpha, 0, ""},
      {L::LowerAlpha, 1, "a"},
      {L::LowerAlpha, 26, "z"},
      {L::LowerAlpha, 27, "aa"},
      {L::LowerAlpha, 52, "az"},
      {L::LowerAlpha, 53, "ba"},
      {L::LowerAlpha, 702, "zz"},
      {L::LowerAlpha, 703, "aaa"},
      {L::LowerLatin, 3, "c"},
      {L::UpperAlpha, 28, "AB"},
      {L::UpperLatin, 1, "A"},
      {L::LowerGreek, 1, "\xCE\xB1"},
      {L::LowerGreek, 17, "\xCF\x81"},
      {L::LowerGreek, 18, "\xCF\x83"},  // rho, then sigma: no final sigma
      {L::LowerGreek, 24, "\xCF\x89"},
      {L::LowerGreek, 25, "\xCE\xB1\xCE\xB1"},
      {L::UpperRoman, 1994, "MCMXCIV"},
      {L::UpperRoman, 3999, "MMMCMXCIX"},
      {L::UpperRoman, 4000, "MMMM"},
      {L::UpperRoman, 9999, "MMMMMMMMMCMXCIX"},
      {L::UpperRoman, 10000, "10000"},
      {L::UpperRoman, 2000000000, "2000000000"},
      {L::LowerRoman, 14, "xiv"},
      {L::LowerRoman, 0, ""},
      {L::LowerRoman, -5, ""},
      {L::None, 3, ""},
      {L::Circle, 3, ""},
      {L::Disc, 3, ""},
      {L::Square, 3, ""},
      {L::Armenian, 3, ""},
      {L::CjkIdeographic, 3, ""},
      {L::Georgian, 3, ""},
      {L::Hebrew, 3, ""},
      {L::Hiragana, 3, ""},
      {L::HiraganaIroha, 3, ""},
      {L::Katakana, 3, ""},
      {L::KatakanaIroha, 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(CssKeywordIndex(c.type)) + " " + std::to_string(c.n));
    EXPECT_EQ(MarkerText(c.type, c.n), c.text);
  }
}

}  // namespace
}  // namespace orvelle
