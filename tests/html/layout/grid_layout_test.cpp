// Grid layout: track sizing, placement, alignment, the occupancy, and the
// caps that keep hostile grids small.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/layout/grid_container.h"
#include "html/layout/grid_item.h"
#include "html/layout/layout_engine.h"
#include "tests/html/layout/support/layout_fixture.h"
#include "tests/html/layout/support/rendered_page.h"

namespace orvelle {
namespace {

using html_test::BoxText;
using html_test::LayOut;

using html_test::kBody;

// Lays out whole pages with a grid container and compares the item boxes with worked-out
// positions, then tests the occupancy map on its own and the behaviour at the track cap and on
// very large pages. GridPage turns a container style and a list of item styles into markup through
// the shared ContainerPage helper, and the case table goes through ExpectContainerCases. The later
// tests write their own markup where they need following content or thousands of items, and find
// the boxes by path or by tag name.
std::string GridPage(const std::string& container, const std::vector<std::string>& items) {
  return html_test::ContainerPage("grid", container, items);
}

// Boxes read left, top, width, height, and the optional last field is the text put in the items;
// "ab" measures 32 by 16. Three 1fr columns at 320 share 320 - 2 * 10 = 300, so they start at 0,
// 110 and 220. With minmax(100px,1fr) minmax(50px,80px) 1fr at 400, the middle column keeps 50 and
// the other two split 350 into 175 each. An item centred in a 40 px row with a 16 px line starts
// at (40 - 16) / 2 = 12. An item spanning rows of 7 and 5 is 12 high.
const html_test::ContainerCase kGridCases[] = {
    {"1fr 2fr at 300 gives 100 and 200 at 0 and 100",
     "grid-template-columns:1fr 2fr;width:300px",
     {"height:5px", "height:5px"},
     {"0,0,100,5", "100,0,200,5"}},
    {"three 1fr columns with a 10 px gap at 320",
     "grid-template-columns:1fr 1fr 1fr;column-gap:10px;width:320px",
     {"height:5px", "height:5px", "height:5px"},
     {"0,0,100,5", "110,0,100,5", "220,0,100,5"}},
    {"six auto items in three columns fill two rows",
     "grid-template-columns:10px 10px 10px",
     {"height:5px", "height:5px", "height:5px", "height:5px", "height:5px", "height:6px"},
     {"0,0,10,5", "10,0,10,5", "20,0,10,5", "0,5,10,5", "10,5,10,5", "20,5,10,6"}},
    {"row-start 1 with column 2 / span 2 takes columns 1-2 of row 0; a later item skips them",
     "grid-template-columns:10px 10px 10px",
     {"grid-row-start:1;grid-column:2 / span 2;height:5px", "height:5px", "height:5px"},
     {"10,0,20,5", "0,0,10,5", "0,5,10,5"}},
    {"column 2 / span 2 without a row is auto-placed keeping only its span",
     "grid-template-columns:10px 10px 10px",
     {"height:5px", "grid-column:2 / span 2;height:5px"},
     {"0,0,10,5", "10,0,20,5"}},
    {"column-start 5 in a two-column template adds implicit auto columns",
     "grid-template-columns:10px 10px",
     {"grid-row-start:1;grid-column-start:5;width:7px;height:5px"},
     {"20,0,7,5"}},
    {"fr rows in an auto-height container act as auto",
     "grid-template-columns:50px;grid-template-rows:1fr 3fr",
     {"height:5px", "height:9px"},
     {"0,0,50,5", "0,5,50,9"}},
    {"fr rows share a definite height",
     "grid-template-columns:50px;grid-template-rows:1fr 3fr;height:100px",
     {"", ""},
     {"0,0,50,25", "0,25,50,75"}},
    {"justify-self center in 200 with outer 50 starts at 75",
     "grid-template-columns:200px",
     {"justify-self:center;width:50px;height:5px"},
     {"75,0,50,5"}},
    {"auto auto columns with text items: the row takes the text height",
     "grid-template-columns:auto auto",
     {"", ""},
     {"0,0,32,16", "32,0,32,16"},
     "ab"},
    {"items placed before earlier rows are sized: a row is final once its items are in",
     "grid-template-columns:10px 10px;grid-template-rows:auto auto 20px",
     {"grid-row:2;grid-column:1;height:5px", "grid-row:1 / span 2;grid-column:2",
      "grid-row:1;grid-column:1;height:7px", "grid-row:3;grid-column:1 / span 2"},
     {"0,7,10,5", "10,0,10,12", "0,0,10,7", "0,12,20,20"}},
    {"an item whose rows are sized early is still placed after its own measure",
     "grid-template-columns:10px 10px;grid-template-rows:auto 20px",
     {"grid-row:1;grid-column:1;height:7px", "grid-row:1 / span 2;grid-column:2",
      "grid-row:2;grid-column:1;height:5px"},
     {"0,0,10,7", "10,0,10,27", "0,7,10,5"}},
    {"align-self center keeps the item's content height",
     "grid-template-columns:50px 50px",
     {"height:40px", "align-self:center"},
     {"0,0,50,40", "50,12,50,16"},
     "ab"},
    // A minmax column starts at its minimum: with a length maximum it stays
    // there and the fr columns share all the room left; with an fr maximum
    // it takes the larger of its minimum and its fr share.
    {"minmax with a length maximum stays at its minimum; the fr columns share the rest",
     "grid-template-columns:minmax(60px,200px) 1fr 1fr;width:300px",
     {"height:5px", "height:5px", "height:5px"},
     {"0,0,60,5", "60,0,120,5", "180,0,120,5"}},
    {"minmax with an fr maximum takes its share, a length maximum keeps its minimum",
     "grid-template-columns:minmax(100px,1fr) minmax(50px,80px) 1fr;width:400px",
     {"height:5px", "height:5px", "height:5px"},
     {"0,0,175,5", "175,0,50,5", "225,0,175,5"}},
    {"minmax columns without fr columns leave the room free",
     "grid-template-columns:minmax(10px,100px) minmax(10px,40px) 100px;width:200px",
     {"height:5px", "height:5px", "height:5px"},
     {"0,0,10,5", "10,0,10,5", "20,0,100,5"}},
    {"minmax columns at their minimums, the gaps and the fr column take the width",
     "grid-template-columns:minmax(10px,100px) minmax(20px,40px) 1fr;column-gap:10px;width:150px",
     {"height:5px", "height:5px", "height:5px"},
     {"0,0,10,5", "20,0,20,5", "50,0,100,5"}},
    {"minmax with a percentage maximum stays at its minimum",
     "grid-template-columns:minmax(30px,50%) 1fr;width:300px",
     {"height:5px", "height:5px"},
     {"0,0,30,5", "30,0,270,5"}},
};

TEST(GridLayout, Table) {
  html_test::ExpectContainerCases("grid", kGridCases);
}

TEST(GridLayout, AutoRowsOfTextItemsDoNotOverlapWhatFollows) {
  // Items measured into still-empty auto columns raise their row too.
  const auto page = LayOut(
      R"(<body style="margin:0"><div style="display:grid;grid-template-columns:auto auto"><div>a</div><div>b</div></div><p style="margin:0">after</p>)");
  // With all margins at 0, the grid's height is its one 16 px text line and the paragraph starts
  // right there. A row left at zero height would put the paragraph on top of the items.
  EXPECT_EQ(page.Box(kBody + "/div[1]").Height, 16);
  EXPECT_EQ(page.Box(kBody + "/p[1]").Y, 16);
}

TEST(GridLayout, Occupancy) {
  TVellumGridOccupancy o;
  // The arguments are row start, row end, column start and column end, with the ends exclusive:
  // this marks columns 1 and 2 of row 0.
  o.Mark(0, 1, 1, 3);
  EXPECT_TRUE(o.IsTaken(0, 1, 2, 3));
  EXPECT_FALSE(o.IsTaken(0, 1, 0, 1));
  EXPECT_FALSE(o.IsTaken(5, 6, 0, 100));  // outside the size: free
  // Searching row 0 for one free column out of three finds column 0. A span of two would have to
  // cover column 1 in either position, so the next call returns the column count, 3, to say that
  // there is none.
  EXPECT_EQ(o.FindColumn(0, 1, 3), 0);
  EXPECT_EQ(o.FindColumn(0, 2, 3), 3);  // none
  o.Mark(3, 4, 100, 130);               // grows across a word boundary
  EXPECT_TRUE(o.IsTaken(3, 4, 127, 128));
  // Column 130 is the exclusive end of the mark and stays free.
  EXPECT_FALSE(o.IsTaken(3, 4, 130, 131));
  // The counts are the largest ends marked so far, not the number of rows in use: rows 1 and 2
  // hold nothing, yet the count is 4.
  EXPECT_EQ(o.RowCount(), 4);
  EXPECT_EQ(o.ColumnCount(), 130);
}

TEST(GridLayout, LinesAndTracksAreCapped) {
  // The limit and one past it: line 1000 is the last start, line 1001 is
  // held there; spans end at the cap.
  const auto page =
      LayOut(GridPage("grid-template-columns:1px",
                      {"grid-row-start:1;grid-column-start:1000;height:1px",
                       "grid-row-start:2;grid-column-start:1001;height:1px",
                       "grid-row-start:3;grid-column:1000000 / span 1000000;height:1px"}));
  const TVellumElement* grid = page.Element(kBody + "/div[1]");
  ASSERT_NE(grid, nullptr);
  // The cast also proves that the element got a grid box; the resolved tracks and placements are
  // read from it directly, since the item boxes would not show the indices.
  auto* box = dynamic_cast<TVellumRenderGrid*>(grid->RenderItem());
  ASSERT_NE(box, nullptr);
  // The template names one column; the implicit ones added for the items bring the total exactly
  // to the cap.
  EXPECT_EQ(box->Columns.size(), size_t{kMaxGridTracks});
  EXPECT_EQ(box->Items[0].ColumnStart, 999);
  EXPECT_EQ(box->Items[1].ColumnStart, 999);
  EXPECT_EQ(box->Items[2].ColumnEnd, kMaxGridTracks);
  EXPECT_TRUE(html_test::AllFinite(page.Document->RootRenderItem()));
}

TEST(GridLayout, TenThousandAutoItemsPlaceQuickly) {
  std::string html =
      R"(<body style="margin:0"><div style="display:grid;grid-template-columns:1fr 1fr 1fr;width:300px">)";
  for (int i = 0; i < 10000; ++i) {
    // Every seventh item, starting with item 0, spans two of the three columns, which leaves gaps
    // that a search from the first row would keep revisiting.
    html += i % 7 == 0 ? R"(<p style="margin:0;grid-column:span 2;height:1px"></p>)"
                       : R"(<p style="margin:0;height:1px"></p>)";
  }
  html += "</div>";
  const auto page = LayOut(html, 800, 600, html_test::Dump::No);
  EXPECT_TRUE(html_test::AllFinite(page.Document->RootRenderItem()));
  const auto items = html_test::ElementsNamed(*page.Document, "p");
  // The count must hold before items 6 to 8 are indexed.
  ASSERT_EQ(items.size(), 10000u);
  // Items 0 and 7 span two columns. Item 7 does not fit beside item 6 in
  // row 2, so it starts row 3 and item 8 follows it: the cursor never goes
  // back to the free cell of row 2.
  EXPECT_EQ(BoxText(items[6]->RenderItem()->BorderBox()), "100,2,100,1");
  // Row 0 holds items 0 and 1, row 1 items 2 to 4, and row 2 items 5 and 6. Columns are 300 / 3 =
  // 100 wide and rows 1 px high, so y equals the row index, and item 7 lies at 0,3 with a width of
  // 200.
  EXPECT_EQ(BoxText(items[7]->RenderItem()->BorderBox()), "0,3,200,1");
  EXPECT_EQ(BoxText(items[8]->RenderItem()->BorderBox()), "200,3,100,1");
}

TEST(GridLayout, DeeplyNestedGridsAreCutAtTheDepthLimit) {
  std::string html;
  // The divs are never closed, so each opens inside the one before, and the only text goes in
  // after the last. No exact boxes are expected, only a layout that ends with finite numbers.
  for (int i = 0; i < 20000; ++i) html += R"(<div style="display:grid">)";
  html += "x";
  const auto page = LayOut(html, 800, 600, html_test::Dump::No);
  ASSERT_NE(page.Document, nullptr);
  EXPECT_TRUE(html_test::AllFinite(page.Document->RootRenderItem()));
}

}  // namespace
}  // namespace orvelle
