// Tables: the grid's placement and width and height distribution, table
// layout goldens, the detail page's tables, painting and hits, hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "html/dom/element.h"
#include "html/layout/render_table.h"
#include "html/layout/table_grid.h"
#include "tests/html/layout/support/golden_cases.h"
#include "tests/html/layout/support/layout_fixture.h"
#include "tests/html/support/detail_page.h"

namespace orvelle {
namespace {

using html_test::kBody;
using html_test::LayOut;

TVellumCssLength Px(float v) {
  return TVellumCssLength::Make(v, TVellumCssUnits::cssUnitsPx);
}
TVellumCssLength Percent(float v) {
  return TVellumCssLength::Make(v, TVellumCssUnits::cssUnitsPercentage);
}
const TVellumCssLength kAuto = TVellumCssLength::Predefined(0);

// Stand-in cell boxes for grid tests; the grid only refers to them.
struct Boxes {
  std::vector<std::unique_ptr<TVellumRenderItem>> items;
  TVellumRenderItem* New() {
    items.push_back(std::make_unique<TVellumRenderItem>(nullptr));
    return items.back().get();
  }
};

// The slot map of a grid: per row, the index of the cell box in Boxes (or
// '.' for a placeholder).
std::string Slots(TVellumTableGrid& grid, const Boxes& boxes) {
  std::string out;
  for (int32_t r = 0; r < grid.RowCount(); ++r) {
    for (int32_t c = 0; c < grid.ColumnCount(); ++c) {
      const TVellumRenderItem* item = grid.GetCell(c, r)->Item;
      char ch = '.';
      for (size_t i = 0; i < boxes.items.size(); ++i) {
        if (boxes.items[i].get() == item) ch = static_cast<char>('a' + i);
      }
      out += ch;
    }
    out += '\n';
  }
  return out;
}

TEST(TableGrid, PlacementAndOccupancy) {
  Boxes b;
  TVellumTableGrid grid;
  // Row 0: a (rowspan 2), b (colspan 2, rowspan 2), c.
  // Row 1: d, e: both start after the spans, as in the HTML table model.
  // Row 2: f (short row, padded).
  grid.AddRow(nullptr, kAuto);
  grid.AddCell(b.New(), 1, kAuto, kAuto, {}, 2);
  grid.AddCell(b.New(), 2, kAuto, kAuto, {}, 2);
  grid.AddCell(b.New(), 1, kAuto, kAuto, {}, 1);
  grid.AddRow(nullptr, kAuto);
  grid.AddCell(b.New(), 1, kAuto, kAuto, {}, 1);
  grid.AddCell(b.New(), 1, kAuto, kAuto, {}, 1);
  grid.AddRow(nullptr, kAuto);
  grid.AddCell(b.New(), 1, kAuto, kAuto, {}, 1);
  grid.Finish();
  EXPECT_EQ(Slots(grid, b), "ab.c.\n...de\nf....\n");
  EXPECT_EQ(grid.GetCell(5, 0), nullptr);
  EXPECT_EQ(grid.GetCell(0, 3), nullptr);
  EXPECT_EQ(grid.GetCell(-1, 0), nullptr);
}

TEST(TableGrid, Caps) {
  Boxes b;
  TVellumTableGrid grid;
  grid.AddRow(nullptr, kAuto);
  EXPECT_TRUE(grid.AddCell(b.New(), 100000, kAuto, kAuto, {}, 1));
  // The row is full: a further cell would start beyond the last column.
  EXPECT_FALSE(grid.AddCell(b.New(), 1, kAuto, kAuto, {}, 1));
  grid.Finish();
  EXPECT_EQ(grid.ColumnCount(), kMaxTableColumns);
  EXPECT_EQ(grid.GetCell(0, 0)->ColSpan, kMaxColSpan);
  // Rows stop at the slot limit.
  TVellumTableGrid tall;
  tall.AddRow(nullptr, kAuto);
  tall.AddCell(b.New(), 1000, kAuto, kAuto, {}, 1);
  int32_t added = 1;
  while (tall.AddRow(nullptr, kAuto)) ++added;
  EXPECT_EQ(added, kMaxTableSlots / kMaxTableColumns);
}

TEST(TableGrid, SpanAttributes) {
  struct Case {
    const char* attrs;
    int32_t col_span, row_span;
  };
  const Case cases[] = {
      {R"(colspan="100000")", 1000, 1}, {R"(rowspan="2147483648")", 1, 3},
      {R"(colspan="-3")", 1, 1},        {R"(colspan="0x10")", 1, 1},
      {R"(colspan="2x")", 1, 1},        {R"(colspan=" +2 " rowspan="0")", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    const auto page = LayOut(std::string("<table><tr><td ") + c.attrs +
                             ">x</td></tr><tr><td>y</td></tr><tr><td>z</td></tr></table>");
    auto* table =
        dynamic_cast<TVellumRenderTable*>(page.Element("/html[1]/body[1]/table[1]")->RenderItem());
    ASSERT_NE(table, nullptr);
    const TVellumTableCell* cell = table->Grid()->GetCell(0, 0);
    EXPECT_EQ(cell->ColSpan, c.col_span);
    // A rowspan ends with its row group (three rows here).
    EXPECT_EQ(cell->RowSpan, c.row_span);
  }
}

struct ColumnCase {
  const char* name;
  float block_width;
  bool is_auto;
  std::vector<float> min, max;
  std::vector<TVellumCssLength> css;
  std::vector<float> widths;
};

TEST(TableGrid, ColumnWidths) {
  const ColumnCase cases[] = {
      {"fixed 300 over two 100/100 auto columns",
       300,
       false,
       {100, 100},
       {100, 100},
       {kAuto, kAuto},
       {100, 200}},
      {"fixed 300 over 100/150 and 100/250",
       300,
       false,
       {100, 100},
       {150, 250},
       {kAuto, kAuto},
       {125, 175}},
      {"50% and 50% beside a 10 px column",
       300,
       false,
       {0, 0, 10},
       {0, 0, 10},
       {Percent(50), Percent(50), Px(10)},
       {145, 145, 10}},
      {"auto table keeps its content width",
       800,
       true,
       {50, 60},
       {100, 200},
       {kAuto, kAuto},
       {100, 200}},
      {"no columns", 300, false, {}, {}, {}, {}},
  };
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.name);
    Boxes b;
    TVellumTableGrid grid;
    grid.AddRow(nullptr, kAuto);
    for (size_t i = 0; i < c.min.size(); ++i) grid.AddCell(b.New(), 1, kAuto, kAuto, {}, 1);
    grid.Finish();
    for (size_t i = 0; i < c.min.size(); ++i) {
      auto& col = grid.Columns()[i];
      col.MinWidth = c.min[i];
      col.MaxWidth = c.max[i];
      col.CssWidth = c.css[i];
    }
    float mn = 0, mx = 0;
    grid.CalcTableWidth(c.is_auto, mn, mx, c.block_width);
    for (size_t i = 0; i < c.widths.size(); ++i) {
      EXPECT_FLOAT_EQ(grid.Columns()[i].Width, c.widths[i]) << i;
    }
  }
}

TEST(TableGrid, SpreadAndPositions) {
  Boxes b;
  TVellumTableGrid grid;
  grid.AddRow(nullptr, kAuto);
  grid.AddCell(b.New(), 3, kAuto, kAuto, {}, 1);
  grid.AddRow(nullptr, kAuto);
  grid.AddRow(nullptr, kAuto);
  grid.Finish();
  ASSERT_EQ(grid.ColumnCount(), 3);
  // Evenly when every MaxWidth is 0, the remainder to the first column.
  grid.DistributeMin(0, 2, 100);
  EXPECT_NEAR(grid.Columns()[0].MinWidth, 33.3334f, 1e-3);
  EXPECT_NEAR(grid.Columns()[1].MinWidth, 33.3333f, 1e-3);
  // In proportion to MaxWidth.
  grid.Columns()[0].MaxWidth = 10;
  grid.Columns()[1].MaxWidth = 30;
  grid.Columns()[2].MaxWidth = 60;
  grid.DistributeMax(0, 2, 100);
  EXPECT_FLOAT_EQ(grid.Columns()[2].MaxWidth, 120);
  // Out-of-range spans do nothing.
  grid.DistributeMax(1, 3, 100);
  EXPECT_FLOAT_EQ(grid.Columns()[1].MaxWidth, 60);

  // Separate borders, spacing 2: 2..52 and 54..114.
  grid.Columns()[0].Width = 50;
  grid.Columns()[1].Width = 60;
  grid.Columns()[2].Width = 0;
  grid.CalcHorizontalPositions({}, false, 2);
  EXPECT_EQ(grid.Columns()[0].Left, 2);
  EXPECT_EQ(grid.Columns()[0].Right, 52);
  EXPECT_EQ(grid.Columns()[1].Left, 54);
  EXPECT_EQ(grid.Columns()[1].Right, 114);
  // Collapsed: neighbouring borders 2 and 3 overlap by 2.
  grid.Columns()[0].BorderRight = 2;
  grid.Columns()[1].BorderLeft = 3;
  grid.CalcHorizontalPositions({}, true, 0);
  EXPECT_EQ(grid.Columns()[1].Left, 48);

  // Height 200 over two auto rows of 50 (and one empty): each auto row grows.
  grid.Rows()[0].Height = 50;
  grid.Rows()[1].Height = 50;
  grid.DistributeHeight(200);
  EXPECT_NEAR(grid.Rows()[0].Height, 83.333f, 1e-3);
  EXPECT_NEAR(grid.Rows()[2].Height, 33.333f, 1e-3);
  TVellumTableGrid empty;
  empty.Finish();
  empty.DistributeHeight(100);  // no rows: nothing, no division by zero
  empty.DistributeExtra(0, 0, 100);
}

TEST(TableLayout, Goldens) {
  html_test::RunGoldenFile("tests/html/layout/goldens/table.txt");
}

// The detail page: its tables lay rows out one below the other, cells of a
// row side by side, at the panel widths it is shown at; the opened detail
// row spans all six columns.
TEST(TableLayout, DetailPage) {
  const std::string html = html_test::DetailPageHtml(300);
  ASSERT_FALSE(html.empty());
  for (const float width : {400.0f, 800.0f}) {
    SCOPED_TRACE(width);
    const auto page = LayOut(html, width);
    for (const char* table : {"/html[1]/body[1]/table[1]", "/html[1]/body[1]/table[2]"}) {
      SCOPED_TRACE(table);
      const std::string tbody = std::string(table) + "/tbody[1]";
      float bottom = -1;
      int rows = 0;
      for (int r = 1; page.HasBox(tbody + "/tr[" + std::to_string(r) + "]"); ++r) {
        const std::string tr = tbody + "/tr[" + std::to_string(r) + "]";
        const TVellumPosition row = page.Box(tr);
        EXPECT_GE(row.Y, bottom) << tr;
        EXPECT_GT(row.Height, 0) << tr;
        bottom = row.Y + row.Height;
        float right = -1;
        for (int c = 1; page.HasBox(tr + "/td[" + std::to_string(c) + "]"); ++c) {
          const TVellumPosition cell = page.Box(tr + "/td[" + std::to_string(c) + "]");
          EXPECT_GE(cell.X, right);
          EXPECT_EQ(cell.Y, row.Y);
          right = cell.X + cell.Width;
        }
        // Long unbreakable words (the fingerprint) may make a table wider
        // than the page, never wider than its own box.
        EXPECT_LE(right, page.Box(table).X + page.Box(table).Width + 0.5f) << tr;
        ++rows;
      }
      EXPECT_GE(rows, 10);
      EXPECT_LE(bottom, page.Box(table).Y + page.Box(table).Height + 0.5f);
    }
    EXPECT_GE(
        page.Box("/html[1]/body[1]/table[2]").Y,
        page.Box("/html[1]/body[1]/table[1]").Y + page.Box("/html[1]/body[1]/table[1]").Height);
  }
}

// A cell's width property is its column's whole width, the cell's paddings
// and borders inside it, whatever its box-sizing, as a col element's width
// is: two 50 px inline-blocks do not fit side by side in a 100 px cell with
// paddings, and a later cell with wider paddings does not widen the column.
TEST(TableLayout, CellWidthIsTheColumnsWholeWidth) {
  const std::string blocks =
      R"(<span id="i1" style="display:inline-block;width:50px;height:8px"></span>)"
      R"(<span id="i2" style="display:inline-block;width:50px;height:8px"></span>)";
  struct Case {
    const char* name;
    std::string html;
    bool wraps;  // the two blocks in cell "c"
  } cases[] = {
      {"content box", R"(<tr><td id="c" style="width:100px;padding:0 8px">)" + blocks + "</td>",
       true},
      {"borders too",
       R"(<tr><td id="c" style="width:100px;padding:0 10px;border:3px solid">)" + blocks + "</td>",
       true},
      {"border box",
       R"(<tr><td id="c" style="width:100px;padding:0 8px;box-sizing:border-box">)" + blocks +
           "</td>",
       true},
      {"col element",
       R"(<col width="100"><tr><td id="c" style="padding:0 8px">)" + blocks + "</td>", true},
      {"no paddings", R"(<tr><td id="c" style="width:100px;padding:0">)" + blocks + "</td>", false},
      {"wider paddings below",
       R"(<tr><td style="width:100px;padding:0 8px">x</td></tr><tr><td id="c" style="padding:0 30px">x</td>)",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto page = LayOut(R"(<body style="margin:0"><table style="border-spacing:0">)" + c.html +
                             "<td>x</td></tr></table>");
    const TVellumRenderItem* cell = page.Document->GetElementById("c")->RenderItem();
    EXPECT_EQ(cell->Pos.Width + cell->LeftOutline() + cell->RightOutline(), 100);
    if (const TVellumElement* i2 = page.Document->GetElementById("i2")) {
      const TVellumElement* i1 = page.Document->GetElementById("i1");
      EXPECT_EQ(i1->RenderItem()->Pos.Y != i2->RenderItem()->Pos.Y, c.wraps);
    }
  }
}

// Collapsed borders: two columns 50 wide, each cell's border of 1 and its
// paddings inside that width, in a table with a border of 1. The three
// lines the cells share with each other and the table overlap, so the
// table's content is 100 - 3 = 97 wide and the second cell starts at 49.
TEST(TableLayout, CollapsedBordersOverlapInsideTheColumnWidths) {
  for (const char* padding : {"0", "0 6px", "2px 10px"}) {
    SCOPED_TRACE(padding);
    const std::string td =
        std::string(R"(<td style="width:50px;border:1px solid;height:10px;padding:)") + padding +
        R"("></td>)";
    const auto page = LayOut(
        R"(<body style="margin:0"><table style="border-collapse:collapse;border:1px solid"><tr>)" +
        td + td + "</tr></table>");
    const TVellumRenderItem* table = page.Element(kBody + "/table[1]")->RenderItem();
    EXPECT_EQ(table->Pos.Width, 97);
    const std::string tr = kBody + "/table[1]/tbody[1]/tr[1]";
    EXPECT_EQ(page.Box(tr + "/td[1]").X, 0);
    EXPECT_EQ(page.Box(tr + "/td[1]").Width, 50);
    EXPECT_EQ(page.Box(tr + "/td[2]").X, 49);
    EXPECT_EQ(page.Box(tr + "/td[2]").Width, 50);
  }
}

// Columns stand on whole pixels, each edge its exact place rounded: the
// rounding of one column does not carry into the next, so neighbouring cells
// meet and the last one ends where the table does, at any width of the page
// (a detail panel 598 px wide once pushed its last column 1 px past the
// table, and so past the panel).
TEST(TableLayout, RoundedColumnsEndWithTheTable) {
  for (const char* collapse : {"collapse", "separate"}) {
    for (int width = 300; width <= 340; ++width) {
      SCOPED_TRACE(std::string(collapse) + " in " + std::to_string(width));
      const auto page = LayOut(std::string(R"(<body style="margin:0"><table style="width:100%;)") +
                                   "border-spacing:0;border-collapse:" + collapse +
                                   R"("><tr><td>a</td><td>bbb bbb</td><td>cc</td><td>ddddd</td>)" +
                                   "<td>e e e</td><td>ffff</td></tr></table>",
                               static_cast<float>(width));
      const TVellumPosition table = page.Box(kBody + "/table[1]");
      EXPECT_EQ(table.Width, static_cast<float>(width));
      const std::string tr = kBody + "/table[1]/tbody[1]/tr[1]";
      float right = table.X;
      for (int c = 1; c <= 6; ++c) {
        const TVellumPosition cell = page.Box(tr + "/td[" + std::to_string(c) + "]");
        EXPECT_EQ(cell.X, right) << "cell " << c;
        EXPECT_EQ(cell.X, std::round(cell.X)) << "cell " << c;
        right = cell.X + cell.Width;
      }
      EXPECT_EQ(right, table.X + table.Width);
    }
  }
}

TEST(TableLayout, PaintingAndHits) {
  auto page = LayOut(
      R"(<body style="margin:0"><table style="border-spacing:0"><caption>cap</caption>
         <tr style="padding:0"><td id="a" style="padding:0;width:40px;height:20px"></td>
         <td id="b" style="padding:0;width:40px">x</td></tr></table>)");
  TVellumRenderItem* root = page.Document->RootRenderItem();
  const auto hit = [&](float x, float y) -> std::string {
    TVellumElement* e = root->GetElementByPoint({}, x, y, x, y);
    return e == nullptr ? "null" : e->GetTagName() + "#" + e->GetAttr("id", "");
  };
  EXPECT_EQ(hit(10, 26), "td#a");
  EXPECT_EQ(hit(50, 18), "td#b");
  EXPECT_EQ(hit(10, 5), "caption#");
}

// Deep and huge tables end, quickly, with finite geometry.
TEST(TableLayout, Hostile) {
  const auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Hostile {
    const char* name;
    std::string html;
  };
  const Hostile cases[] = {
      {"10,000 nested tables", repeat("<table><tr><td>", 10000) + "x"},
      {"30 nested tables with two cells",
       repeat("<table><tr><td>a b c</td><td>", 30) + "x" + repeat("</td></tr></table>", 30)},
      {"a 20,000-row table with a colspan=1000 row",
       "<table><tr><td colspan=1000>x</td></tr>" + repeat("<tr><td>a</td><td>b</td></tr>", 20000) +
           "</table>"},
      {"spans and sizes",
       R"(<table style="width:1e30px;height:-1e30px;border-spacing:3e38px"><tr><td rowspan=2147483648 colspan=2147483647>a</td></tr></table>
          <table style="border-collapse:collapse;border:1e30px solid"><tr><td style="height:1e38px;width:1e9%">b</td></tr></table>)"},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = LayOut(c.html, 800, 600, html_test::Dump::No);
    ASSERT_NE(page.Document, nullptr);
    for (const float width : {0.0f, 320.0f, 100000.0f}) {
      page.Document->Render(width);
      EXPECT_TRUE(html_test::AllFinite(page.Document->RootRenderItem()));
      EXPECT_TRUE(std::isfinite(page.Document->ContentHeight()));
    }
  }
}

}  // namespace
}  // namespace orvelle
