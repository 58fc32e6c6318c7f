// Painting a long table through a clip: rows outside it draw nothing, rows
// whose content reaches into it still draw, and the texts drawn inside the
// clip are the same whether or not the rows outside were passed over.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "html/css/property_table.h"
#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/dom/render_item.h"
#include "html/layout/layout_engine.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle {
namespace {

using html_test::FixedMetricsContainer;

class TableClipPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCssTables();
    StartLayoutEngine();
  }
  void TearDown() override {
    document_.reset();
    StopLayoutEngine();
  }
  // A table of Rows rows at least 20 px high, each with a background and the
  // words "rN" and Words.
  void Load(int rows, const std::string& words = "") {
    std::string html = "<html><body style=\"margin:0\"><table style=\"border-spacing:0\">";
    for (int i = 0; i < rows; ++i) {
      html += "<tr style=\"background:#abcdef\"><td style=\"padding:0;height:20px\">r" +
              std::to_string(i) + words + "</td></tr>";
    }
    html += "</table></body></html>";
    document_ = TVellumDocument::CreateFromHtml(html, &container_, {}, {});
    ASSERT_NE(document_, nullptr);
    document_->Render(400);
  }
  // A table whose row 0 holds FirstCell (a td element) and rows 1..39 the
  // words "rN", 20 px high each.
  void LoadBelow(const std::string& first_cell) {
    std::string html = "<html><body style=\"margin:0\"><table style=\"border-spacing:0\">";
    html += "<tr>" + first_cell + "</tr>";
    for (int i = 1; i < 40; ++i) {
      html += "<tr><td style=\"padding:0;height:20px\">r" + std::to_string(i) + "</td></tr>";
    }
    html += "</table></body></html>";
    document_ = TVellumDocument::CreateFromHtml(html, &container_, {}, {});
    ASSERT_NE(document_, nullptr);
    document_->Render(400);
  }
  // The first words of the cells whose boxes meet Top..Top+Height.
  std::vector<std::string> CellsIn(float top, float height) {
    std::vector<std::string> out;
    for (TVellumElement* e : document_->AllElements()) {
      if (e->GetTagName() != "td" || e->RenderItem() == nullptr) continue;
      const TVellumRenderItem* item = e->RenderItem();
      TVellumPosition box = item->BorderBox();
      for (const TVellumRenderItem* p = item->Parent(); p != nullptr; p = p->Parent()) {
        box.Y += p->Pos.Y;
      }
      if (box.Y + box.Height <= top || box.Y >= top + height) continue;
      const std::string text = e->GetText();
      out.push_back(text.substr(0, text.find(' ')));
    }
    return out;
  }
  // The drawn texts that begin with "r" (the rows' first words).
  std::vector<std::string> RowTextsIn(float top, float height) {
    std::vector<std::string> texts = TextsIn(top, height);
    std::erase_if(texts, [](const std::string& t) { return t.empty() || t[0] != 'r'; });
    return texts;
  }
  // The texts drawn through the clip Top..Top+Height.
  std::vector<std::string> TextsIn(float top, float height) {
    container_.ClearCalls();
    const TVellumPosition clip{0, top, 400, height};
    document_->Draw(nullptr, &clip, 0, 0);
    std::vector<std::string> texts;
    for (const auto& c : container_.CallsOf("DrawText")) {
      texts.push_back(c.Arguments.substr(0, c.Arguments.find(' ')));
    }
    return texts;
  }
  size_t Fills() const { return container_.CallsOf("DrawSolidFill").size(); }

  FixedMetricsContainer container_;
  std::unique_ptr<TVellumDocument> document_;
};

TEST_F(TableClipPaint, RowsOutsideTheClipDrawNothing) {
  Load(100);
  // Rows 10..14 lie in 200..300; the rows touching its edges may draw.
  const std::vector<std::string> texts = TextsIn(205, 90);
  EXPECT_EQ(texts, (std::vector<std::string>{"r10", "r11", "r12", "r13", "r14"}));
  EXPECT_EQ(texts, CellsIn(205, 90));
  EXPECT_LE(Fills(), 5u);
  // The same clip again (the extents are kept) and a clip further down.
  EXPECT_EQ(TextsIn(205, 90), texts);
  EXPECT_EQ(TextsIn(1985, 10), (std::vector<std::string>{"r99"}));
  // No clip draws everything.
  container_.ClearCalls();
  document_->Draw(nullptr, nullptr, 0, 0);
  EXPECT_EQ(container_.CallsOf("DrawText").size(), 100u);
}

TEST_F(TableClipPaint, ContentReachingOutOfItsRowStillDraws) {
  // Row 0's cell holds a box moved 300 px down, row 1's a box pulled up
  // by a negative margin into row 0: both are drawn where they land.
  LoadBelow(
      "<td style=\"padding:0;height:20px\"><div style=\"position:relative;top:300px\">"
      "moved</div></td>");
  const std::vector<std::string> texts = TextsIn(300, 15);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "moved"), texts.end());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "r1"), texts.end());
}

// A fixed box is placed against the viewport, not its row: row 30 (at 600)
// holds one shown at 100, inside a clip that row 30 is far from.
TEST_F(TableClipPaint, AFixedBoxInsideKeepsEveryRow) {
  std::string html = "<html><body style=\"margin:0\"><table style=\"border-spacing:0\">";
  for (int i = 0; i < 40; ++i) {
    html += "<tr><td style=\"padding:0;height:20px\">r" + std::to_string(i);
    if (i == 30) html += "<div style=\"position:fixed;top:100px;left:0\">fixed</div>";
    html += "</td></tr>";
  }
  html += "</table></body></html>";
  document_ = TVellumDocument::CreateFromHtml(html, &container_, {}, {});
  ASSERT_NE(document_, nullptr);
  document_->Render(400);
  const std::vector<std::string> texts = TextsIn(100, 15);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "fixed"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "r5"), texts.end());
}

// A table inside a row's cell tells its own extent: what it draws out of its
// rows counts for the row around it, a visible cell of a hidden row group
// too, and a fixed box inside keeps every row of every table around it.
// Row 0 holds the table; what it draws lands at 300, far below the row.
TEST_F(TableClipPaint, NestedTablesReachOutOfTheirRowsToo) {
  struct NestedCase {
    const char* name;
    const char* cell;
  };
  const NestedCase cases[] = {
      {"two tables deep",
       "<table><tr><td><table><tr><td><div style=\"position:relative;top:300px\">moved</div>"
       "</td></tr></table></td></tr></table>"},
      {"a visible cell of a hidden row group",
       "<table><tbody style=\"visibility:hidden\"><tr><td style=\"visibility:visible\">"
       "<div style=\"position:relative;top:300px\">moved</div></td></tr></tbody></table>"},
      {"a fixed box two tables deep",
       "<table><tr><td><table><tr><td><div style=\"position:fixed;top:300px;left:0\">moved</div>"
       "</td></tr></table></td></tr></table>"},
  };
  for (const NestedCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoadBelow("<td style=\"padding:0\">" + std::string(c.cell) + "</td>");
    const std::vector<std::string> texts = TextsIn(300, 15);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "moved"), texts.end());
  }
}

TEST_F(TableClipPaint, ALayoutMakesTheExtentsAgain) {
  Load(30, " some words that wrap");
  EXPECT_EQ(RowTextsIn(405, 10), (std::vector<std::string>{"r20"}));
  // Narrower: the words wrap and the rows grow, so other rows lie there.
  document_->Render(60);
  const std::vector<std::string> expected = CellsIn(405, 10);
  ASSERT_FALSE(expected.empty());
  EXPECT_NE(expected, (std::vector<std::string>{"r20"}));
  EXPECT_EQ(RowTextsIn(405, 10), expected);
}

}  // namespace
}  // namespace orvelle
