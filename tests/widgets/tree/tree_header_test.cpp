// Columns, the column set and the header: widths and limits, positions,
// hit tests, clicks, heights, sorting, width distribution and colours.

#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "widgets/tree/string_tree.h"
#include "widgets/tree/support/arbor_test_support.h"

namespace orvelle {
namespace {

using test::ProbeTree;
using O = TArborColumnOption;
using HO = TArborHeaderOption;

// A shown tree whose client area (the viewport) has the given size.
void ShowWithClientSize(TBaseArborTree& tree, int width, int height) {
  // The tree must be shown and exposed first, because its frame and viewport have their real sizes
  // only then. The assertions leave just this helper on failure, and they require it to return
  // void.
  tree.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
  // The window is larger than the viewport by its frame and whatever else surrounds it. Adding
  // that difference gives the wanted inner size: with 4 px around it, 400 asks for a window of
  // 404.
  tree.resize(width + tree.width() - tree.viewport()->width(),
              height + tree.height() - tree.viewport()->height());
  ASSERT_EQ(tree.viewport()->width(), width);
}

// The column set owns the returned column, so the pointer is good until the column is deleted or
// the tree goes. Setting the width here also makes it the previous width for the next SetWidth,
// which the RestoreColumns test builds on.
TArborTreeColumn* AddColumn(TBaseArborTree& tree, int width, const char* text = "") {
  TArborTreeColumn* c = tree.Header().Columns().Add();
  c->SetWidth(width);
  c->SetText(text);
  return c;
}

TEST(ArborColumns, Defaults) {
  ProbeTree tree;
  TArborTreeColumn* c = tree.Header().Columns().Add();
  // Pins the whole default option set in one number, so it also fails when the options are
  // reordered.
  EXPECT_EQ(c->Options().bits(), 0x48FFu);
  EXPECT_EQ(c->Width(), 50);
  EXPECT_EQ(c->MinWidth(), 10);
  EXPECT_EQ(c->MaxWidth(), 10000);
  EXPECT_EQ(c->Margin(), 4);
  EXPECT_EQ(c->Spacing(), 3);
  EXPECT_EQ(c->ImageIndex(), -1);
  EXPECT_EQ(c->Color(), clWindow);
  // Without a text the display name is built from the index.
  EXPECT_EQ(c->GetDisplayName(), "Column 0");
  EXPECT_EQ(tree.Header().Columns().Add()->GetDisplayName(), "Column 1");
  EXPECT_EQ(tree.Header().MainColumn(), 0);
  // A negative margin is ignored, not clamped to 0: the old value 4 stays.
  c->SetMargin(-1);
  EXPECT_EQ(c->Margin(), 4);
  // An own colour takes coParentColor away, so the tree's change to clLime passes this column by.
  // Setting the option again makes the column follow the tree's colour, not the red it had.
  c->SetColor(clRed);
  EXPECT_FALSE(c->Options().contains(O::coParentColor));
  tree.SetColor(clLime);
  EXPECT_EQ(c->Color(), clRed);
  c->SetOptions(c->Options() + O::coParentColor);
  EXPECT_EQ(c->Color(), clLime) << "the parent colour comes back";
}

struct LimitCase {
  const char* name;
  int minWidth, maxWidth, width;
  // What the three values should read after the maximum and then the minimum have been set on a
  // column of the given width.
  int expectMin, expectMax, expectWidth;
};

TEST(ArborColumns, WidthLimits) {
  const LimitCase cases[] = {
      {"negative minimum", -5, 10000, 50, 0, 10000, 50},
      {"minimum above maximum", 80, 60, 50, 60, 60, 60},
      {"width pulled up", 70, 10000, 50, 70, 10000, 70},
      {"width pulled down", 10, 30, 50, 10, 30, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeTree tree;
    TArborTreeColumn* col = AddColumn(tree, c.width);
    // The maximum comes first, so the minimum meets a limit that already stands. With 60 and then
    // 80, the minimum is cut to 60 and the width of 50 is lifted to 60.
    col->SetMaxWidth(c.maxWidth);
    col->SetMinWidth(c.minWidth);
    EXPECT_EQ(col->MinWidth(), c.expectMin);
    EXPECT_EQ(col->MaxWidth(), c.expectMax);
    EXPECT_EQ(col->Width(), c.expectWidth);
  }
  // The opposite order, minimum first. In both orders the value set later gives way to the one
  // already there.
  ProbeTree tree;
  TArborTreeColumn* col = AddColumn(tree, 50);
  col->SetMinWidth(40);
  col->SetMaxWidth(20);
  EXPECT_EQ(col->MaxWidth(), 40) << "a maximum below the minimum stores the minimum";
}

TEST(ArborColumns, PositionsAndFixedNeighbours) {
  ProbeTree tree;
  for (int i = 0; i < 5; ++i) AddColumn(tree, 10 * (i + 1));
  TArborTreeColumns& cols = tree.Header().Columns();
  // Position 100 is cut to the last one, 4. The columns behind the old place move up, giving 0, 2,
  // 3, 4, 1.
  cols.Items(1)->SetPosition(100);
  EXPECT_EQ(cols.Items(1)->Position(), 4u);
  EXPECT_EQ(cols.PositionMap(), (std::vector<TColumnIndex>{0, 2, 3, 4, 1}));
  EXPECT_EQ(cols.Items(0)->AbsoluteLeft(), 0);
  EXPECT_EQ(cols.Items(2)->AbsoluteLeft(), 10);
  // Column 1 is now last, so its left edge is the sum of the other four widths: 130.
  EXPECT_EQ(cols.Items(1)->AbsoluteLeft(), 10 + 30 + 40 + 50);

  cols.Items(0)->SetFixed(true);
  // Fixed columns form one block at the left. Moving column 3 in front of the fixed column 0 gives
  // 3, 0, 2, 4, 1, so it has to join the block.
  cols.Items(3)->SetPosition(0);
  EXPECT_TRUE(cols.Items(3)->Fixed()) << "a column moved before a fixed one becomes fixed";
  // The order becomes 0, 2, 4, 3, 1. Column 3 now stands behind the loose columns 2 and 4, so it
  // cannot stay fixed.
  cols.Items(3)->SetPosition(3);
  EXPECT_FALSE(cols.Items(3)->Fixed()) << "a fixed column moved behind loose ones is loose";
}

TEST(ArborColumns, DeletionFixesIndexes) {
  ProbeTree tree;
  for (int i = 0; i < 5; ++i) AddColumn(tree, 20);
  TArborHeader& h = tree.Header();
  TArborTreeColumns& cols = h.Columns();
  h.SetMainColumn(3);
  h.SetSortColumn(2);
  tree.SetFocusedColumnDirectly(1);
  // Indexes behind a deleted column drop by one, and the stored roles follow: main goes from 3 to
  // 2, sort from 2 to 1.
  cols.Delete(0);
  EXPECT_EQ(h.MainColumn(), 2) << "the same column keeps the role";
  EXPECT_EQ(h.SortColumn(), 1);
  // Index 1 is now the sort column. Sorting has no substitute and is cleared, while the main role
  // passes to the first remaining column when its own is deleted two lines on.
  cols.Delete(1);
  EXPECT_EQ(h.SortColumn(), kNoColumn) << "the sort column itself clears";
  EXPECT_EQ(h.MainColumn(), 1);
  cols.Delete(1);
  EXPECT_EQ(h.MainColumn(), 0) << "the main column itself: the first remaining";
  tree.SetFocusedColumnDirectly(0);
  cols.Delete(0);
  // Index 0 again, because the last remaining column has moved there.
  cols.Delete(0);
  EXPECT_EQ(h.MainColumn(), kNoColumn);
  EXPECT_EQ(tree.FocusedColumn(), kNoColumn) << "the focused column is gone";
  EXPECT_TRUE(cols.PositionMap().empty());
}

TEST(ArborColumns, RandomMovesKeepAPermutation) {
  // The fixed seed gives the same sequence on each run, so a step number in a failure message can
  // be reproduced.
  std::mt19937 rng(5);
  ProbeTree tree;
  TArborTreeColumns& cols = tree.Header().Columns();
  for (int i = 0; i < 8; ++i) AddColumn(tree, 10 + static_cast<int>(rng() % 90));
  for (int step = 0; step < 400; ++step) {
    // Adds a column in about one step of ten, and whenever none is left; the modulo in the next
    // line must not see a count of 0.
    if (cols.Count() == 0 || rng() % 10 == 0) AddColumn(tree, 10 + static_cast<int>(rng() % 90));
    const int c = static_cast<int>(rng() % static_cast<unsigned>(cols.Count()));
    switch (rng() % 4) {
      case 0:
        // Positions go up to 11, often past the last column, so clamping is exercised too.
        cols.Items(c)->SetPosition(rng() % 12);
        break;
      case 1:
        cols.Items(c)->SetVisible(!cols.Items(c)->Visible());
        break;
      case 2:
        cols.Delete(c);
        break;
      default:
        // Widths from 0 to 119 include some below the default minimum of 10. The check below
        // therefore adds up the stored widths and not the requested ones.
        cols.Items(c)->SetWidth(static_cast<int>(rng() % 120));
        break;
    }
    std::vector<TColumnIndex> map = cols.PositionMap();
    ASSERT_EQ(static_cast<int>(map.size()), cols.Count());
    // Sorted, the map must read 0, 1, 2 and so on, which means that each column appears exactly
    // once.
    std::vector<TColumnIndex> sorted = map;
    std::sort(sorted.begin(), sorted.end());
    std::vector<TColumnIndex> identity(map.size());
    std::iota(identity.begin(), identity.end(), 0);
    ASSERT_EQ(sorted, identity) << "step " << step;
    // The running sum of the visible widths to the left of each position. A hidden column still
    // gets the left edge it would have, but adds nothing for those after it; at the end the sum is
    // the total visible width.
    int sum = 0;
    for (size_t p = 0; p < map.size(); ++p) {
      const TArborTreeColumn* col = cols.Items(map[p]);
      ASSERT_EQ(col->Position(), p);
      ASSERT_EQ(col->AbsoluteLeft(), sum) << "step " << step;
      if (col->Visible()) sum += col->Width();
    }
    ASSERT_EQ(cols.TotalVisibleWidth() == 0 ? 0 : cols.TotalVisibleWidth(), sum);
  }
}

TEST(ArborColumns, ColumnFromPointEdges) {
  ProbeTree tree;
  AddColumn(tree, 100);
  AddColumn(tree, 50);
  AddColumn(tree, 70);
  TArborTreeColumns& cols = tree.Header().Columns();
  // Hiding the middle column closes the gap: column 0 covers 0 to 99 and column 2 covers 100 to
  // 169, so 170 is already outside.
  cols.Items(1)->SetVisible(false);
  EXPECT_EQ(cols.ColumnFromPoint({0, 5}), 0);
  EXPECT_EQ(cols.ColumnFromPoint({99, 5}), 0);
  EXPECT_EQ(cols.ColumnFromPoint({100, 5}), 2) << "a right edge belongs to the next column";
  EXPECT_EQ(cols.ColumnFromPoint({169, 5}), 2);
  EXPECT_EQ(cols.ColumnFromPoint({170, 5}), kInvalidColumn);
  EXPECT_EQ(cols.ColumnFromPoint({-1, 5}), kInvalidColumn);
  // With a group text the header's upper part belongs to the group, so the same x hits no column
  // at y 5 but column 0 at y 13.
  cols.Items(0)->SetGroupText("A");
  EXPECT_EQ(cols.ColumnFromPoint({5, 5}), kInvalidColumn) << "the group row's upper half";
  EXPECT_EQ(cols.ColumnFromPoint({5, 13}), 0);
}

TEST(ArborColumns, HeaderClickSortCycle) {
  ProbeTree tree;
  AddColumn(tree, 100);
  AddColumn(tree, 100)->SetDefaultSortDirection(TSortDirection::sdDescending);
  TArborHeader& h = tree.Header();
  h.SetOptions(h.Options() + HO::hoHeaderClickAutoSort);
  std::vector<TArborHeaderHitInfo> clicks;
  tree.OnHeaderClick = [&](TArborHeader*, const TArborHeaderHitInfo& hit) {
    clicks.push_back(hit);
  };
  TArborTreeColumns& cols = h.Columns();
  // The first click on an unsorted column uses its default direction, and each further click on it
  // turns the direction round. A click on another column starts with that column's own default.
  cols.HandleClick({10, 5}, TMouseButton::mbLeft, true, false);
  EXPECT_EQ(h.SortColumn(), 0);
  EXPECT_EQ(h.SortDirection(), TSortDirection::sdAscending);
  cols.HandleClick({10, 5}, TMouseButton::mbLeft, true, false);
  EXPECT_EQ(h.SortDirection(), TSortDirection::sdDescending);
  cols.HandleClick({10, 5}, TMouseButton::mbLeft, true, false);
  EXPECT_EQ(h.SortDirection(), TSortDirection::sdAscending);
  cols.HandleClick({150, 5}, TMouseButton::mbLeft, true, false);
  EXPECT_EQ(h.SortColumn(), 1);
  EXPECT_EQ(h.SortDirection(), TSortDirection::sdDescending) << "the column's default direction";
  cols.HandleClick({10, 5}, TMouseButton::mbRight, true, false);
  EXPECT_EQ(h.SortColumn(), 1) << "the right button never sorts";
  cols.Items(0)->SetCheckBox(true);
  // The check box rectangle is set by hand together with its flag, so the hit test has one to work
  // with. The click at (10, 5) lies inside it.
  cols.Items(0)->GlyphRect = Rect(2, 2, 18, 18);
  cols.Items(0)->HasGlyphRect = true;
  cols.HandleClick({10, 5}, TMouseButton::mbLeft, true, false);
  EXPECT_EQ(h.SortColumn(), 1) << "a click on the check box does not sort";
  EXPECT_EQ(cols.Items(0)->CheckState(), TCheckState::csCheckedNormal);
  // The event is raised for every click, including the right button (entry 4) and the check box
  // (the last), although neither of them sorts.
  ASSERT_EQ(clicks.size(), 6u);
  EXPECT_TRUE(clicks.back().HitPosition.contains(TArborHeaderHitPosition::hhiOnCheckbox));
  EXPECT_EQ(clicks[4].Button, TMouseButton::mbRight);
  // The columns end at 200, so 500 hits none. The hit info then says kNoColumn, whereas
  // ColumnFromPoint answers kInvalidColumn for such a point.
  cols.HandleClick({500, 5}, TMouseButton::mbLeft, true, false);
  EXPECT_EQ(clicks.back().Column, kNoColumn);
  EXPECT_TRUE(clicks.back().HitPosition.contains(TArborHeaderHitPosition::hhiNoWhere));
}

TEST(ArborColumns, FitAutoSizeColumn) {
  ProbeTree tree;
  ShowWithClientSize(tree, 400, 200);
  AddColumn(tree, 100);
  TArborTreeColumn* last = AddColumn(tree, 100);
  TArborHeader& h = tree.Header();
  h.SetAutoSizeIndex(1);
  // Switching the option on fits at once, so the automatic column must be named before. It gets
  // what the other leaves free: 400 - 100 = 300.
  h.SetOptions(h.Options() + HO::hoAutoResize);
  EXPECT_EQ(last->Width(), 300);
  last->SetMaxWidth(250);
  h.Columns().FitAutoSizeColumn(kInvalidColumn, false);
  EXPECT_EQ(last->Width(), 250) << "MaxWidth wins over the free space";
  last->SetMaxWidth(10000);
  last->SetMinWidth(350);
  h.Columns().FitAutoSizeColumn(kInvalidColumn, false);
  // 100 + 350 is 450, which is 50 more than the client width.
  EXPECT_EQ(last->Width(), 350) << "MinWidth wins: the columns overflow";
}

TEST(ArborHeader, HeightRules) {
  ProbeTree tree;
  TArborHeader& h = tree.Header();
  h.SetOptions(h.Options() + HO::hoVisible);
  // The viewport of 325 includes the header's 25, which leaves the 300 that ClientHeight reports.
  ShowWithClientSize(tree, 300, 325);
  EXPECT_EQ(tree.ClientHeight(), 300);
  h.SetHeight(1000);
  EXPECT_EQ(h.Height(), 1000);
  // Back to 25 so that the client height is 300 again, the starting point for the percentage
  // below.
  h.SetHeight(25);
  ASSERT_EQ(tree.ClientHeight(), 300);
  h.FixedAreaConstraints().SetMaxHeightPercent(50);
  h.SetHeight(1000);
  // The share is taken of client plus header height, so it does not depend on how the two divide
  // the space: 325 / 2 = 162.5, cut to 162.
  EXPECT_EQ(h.Height(), 162) << "(300 + 25) * 50%";
  // 0 switches the percentage limit off, so it does not interfere with the steps below.
  h.FixedAreaConstraints().SetMaxHeightPercent(0);
  h.SetMinHeight(-3);
  EXPECT_EQ(h.MinHeight(), 0);
  h.SetMinHeight(10);
  h.SetMaxHeight(5);
  EXPECT_EQ(h.MaxHeight(), 10);
  h.SetMaxHeight(10000);
  h.SetHeight(30);
  // The group row doubles the height from 30 to 60, and taking the option away halves it again.
  h.SetOptions(h.Options() + HO::hoGroupView);
  EXPECT_EQ(h.Height(), 60);
  h.SetOptions(h.Options() - HO::hoGroupView);
  EXPECT_EQ(h.Height(), 30);
}

TEST(ArborHeader, SortColumnClampsAndSorts) {
  ProbeTree tree;
  for (int i = 0; i < 5; ++i) AddColumn(tree, 20);
  TArborHeader& h = tree.Header();
  // Too large an index is cut to the last column, 4, while a negative one means no sorting.
  h.SetSortColumn(99);
  EXPECT_EQ(h.SortColumn(), 4);
  h.SetSortColumn(-7);
  EXPECT_EQ(h.SortColumn(), kNoColumn);
  tree.SetNodeDataSize(sizeof(int));
  tree.SetRootNodeCount(3);
  // The labels run 3, 2, 1 in creation order, so an ascending sort has to move the nodes.
  int label = 3;
  for (PArborNode n = tree.GetFirstNoInit(); n != nullptr; n = n->NextSibling) {
    *tree.GetNodeData<int>(n) = label--;
  }
  tree.OnCompareNodes = [&](TBaseArborTree*, PArborNode a, PArborNode b, TColumnIndex, int& r) {
    // The handler compares ascending without looking at the direction; the tree turns the result
    // round for sdDescending.
    r = *tree.GetNodeData<int>(a) - *tree.GetNodeData<int>(b);
  };
  h.SetSortColumn(0);
  EXPECT_EQ(*tree.GetNodeData<int>(tree.GetFirstNoInit()), 1) << "toAutoSort sorts at once";
  h.SetSortDirection(TSortDirection::sdDescending);
  EXPECT_EQ(*tree.GetNodeData<int>(tree.GetFirstNoInit()), 3);
  // Inside an update the sort is put off: label 3 stays first until EndUpdate, and then 1 comes to
  // the front.
  tree.BeginUpdate();
  h.SetSortDirection(TSortDirection::sdAscending);
  EXPECT_EQ(*tree.GetNodeData<int>(tree.GetFirstNoInit()), 3) << "not inside an update";
  tree.EndUpdate();
  EXPECT_EQ(*tree.GetNodeData<int>(tree.GetFirstNoInit()), 1) << "the update's end sorts";
}

TEST(ArborHeader, ResizeColumnsHandsOutExtraPixels) {
  ProbeTree tree;
  for (int i = 0; i < 3; ++i) AddColumn(tree, 100);
  TArborHeader& h = tree.Header();
  TArborTreeColumns& cols = h.Columns();
  // 7 over three columns is 2 each with 1 left over, which column 0 takes. In the next call the
  // spare pixel goes to column 1. The result is the number of pixels actually handed out.
  EXPECT_EQ(h.ResizeColumns(7, 0, 2), 7);
  EXPECT_EQ(cols.Items(0)->Width(), 103);
  EXPECT_EQ(cols.Items(1)->Width(), 102);
  EXPECT_EQ(cols.Items(2)->Width(), 102);
  EXPECT_EQ(h.ResizeColumns(7, 0, 2), 7);
  EXPECT_EQ(cols.Items(0)->Width(), 105);
  EXPECT_EQ(cols.Items(1)->Width(), 105) << "the extra pixel rotates";
  EXPECT_EQ(cols.Items(2)->Width(), 104);
  // Column 2 stands at 104 and may take just 2 of its 3 pixels. The remaining one goes to another
  // column, so the call still hands out all 9.
  cols.Items(2)->SetMaxWidth(106);
  EXPECT_EQ(h.ResizeColumns(9, 0, 2), 9) << "what one column cannot take goes to the others";
  EXPECT_EQ(cols.Items(2)->Width(), 106);
  EXPECT_EQ(h.ResizeColumns(0, 0, 2), 0);
}

TEST(ArborHeader, FixedAreaConstraints) {
  ProbeTree tree;
  ShowWithClientSize(tree, 500, 200);
  for (int i = 0; i < 3; ++i) AddColumn(tree, 100);
  TArborTreeColumns& cols = tree.Header().Columns();
  cols.Items(0)->SetFixed(true);
  cols.Items(1)->SetFixed(true);
  ASSERT_EQ(cols.VisibleFixedWidth(), 200);
  auto& c = tree.Header().FixedAreaConstraints();
  // 30 percent of the 500 px client width is 150, so the two fixed columns shrink from 200
  // together.
  c.SetMaxWidthPercent(30);
  EXPECT_EQ(cols.VisibleFixedWidth(), 150);
  EXPECT_EQ(cols.Items(2)->Width(), 100) << "loose columns keep their width";

  // A separate object, so the rules between minimum and maximum can be tried without changing the
  // header's own constraints. Here the value set last wins and pulls the other along, unlike the
  // width limits of a column.
  TArborFixedAreaConstraints k(&tree.Header());
  k.SetMinWidthPercent(50);
  k.SetMaxWidthPercent(30);
  EXPECT_EQ(k.MinWidthPercent(), 30);
  EXPECT_EQ(k.MaxWidthPercent(), 30);
  k.SetMaxWidthPercent(40);
  k.SetMinWidthPercent(60);
  EXPECT_EQ(k.MaxWidthPercent(), 60);
  TArborFixedAreaConstraints off(&tree.Header());
  off.SetMinWidthPercent(60);
  EXPECT_EQ(off.MaxWidthPercent(), 0) << "a maximum of 0 stays off";
}

TEST(ArborHeader, ScaleByScalesFontHeightAndWidths) {
  ProbeTree tree;
  AddColumn(tree, 100);
  AddColumn(tree, 37);
  TArborHeader& h = tree.Header();
  // The size is set in pixels because QFont reports pixelSize as -1 for a font sized in points.
  QFont font = h.Font();
  font.setPixelSize(12);
  h.SetFont(font);
  h.SetHeight(30);
  h.ScaleBy(3, 2);
  EXPECT_EQ(h.Font().pixelSize(), 18);
  EXPECT_EQ(h.Height(), 45);
  EXPECT_EQ(h.Columns().Items(0)->Width(), 150);
  EXPECT_EQ(h.Columns().Items(1)->Width(), 55) << "37 * 3 div 2";
  // With the parent's font the second call leaves the font alone, but the height still doubles
  // from 45 to 90.
  h.SetParentFont(true);
  const QFont parent = h.Font();
  h.ScaleBy(2, 1);
  EXPECT_EQ(h.Font(), parent) << "a parent font is scaled with the parent";
  EXPECT_EQ(h.Height(), 90);
}

// Sizes equal to their defaults are left alone; the others are multiplied,
// heights by the first proportion and widths by the second.
TEST(ArborHeader, AdjustLayoutScaleMultipliesWhatDiffersFromItsDefault) {
  ProbeTree tree;
  TArborHeader& h = tree.Header();
  TArborTreeColumn* plain = AddColumn(tree, 50);
  TArborTreeColumn* wide = AddColumn(tree, 80);
  wide->SetMargin(6);
  wide->SetSpacing(5);
  h.SetMinHeight(12);
  // The column with a width of 80 takes the second factor: 80 * 1.5 = 120, margin 6 * 1.5 = 9,
  // spacing 5 * 1.5 = 7.5, rounded to 8. The minimum height of 12 takes the first and becomes 24.
  h.AdjustLayoutScale(2.0, 1.5);
  EXPECT_EQ(h.Height(), 25) << "the default height";
  EXPECT_EQ(h.DefaultHeight(), 25);
  EXPECT_EQ(h.MinHeight(), 24);
  EXPECT_EQ(h.Columns().DefaultWidth(), 50);
  EXPECT_EQ(plain->Width(), 50) << "the default width";
  EXPECT_EQ(plain->Margin(), 4);
  EXPECT_EQ(plain->Spacing(), 3);
  EXPECT_EQ(wide->Width(), 120);
  EXPECT_EQ(wide->Margin(), 9);
  EXPECT_EQ(wide->Spacing(), 8) << "7.5 rounded";
  // 31 differs from the default of 25, so this time the height is scaled.
  h.SetHeight(31);
  h.AdjustLayoutScale(1.5, 1.0);
  EXPECT_EQ(h.Height(), 47) << "46.5 rounded";
  EXPECT_EQ(wide->Width(), 120);
}

TEST(ArborHeader, DistributeSpringSharesTheChangeWithTheSpringColumns) {
  ProbeTree tree;
  TArborHeader& h = tree.Header();
  h.SetOptions(h.Options() + HO::hoVisible);
  TArborTreeColumn* a = AddColumn(tree, 100);
  TArborTreeColumn* fixedWidth = AddColumn(tree, 100);
  TArborTreeColumn* b = AddColumn(tree, 100);
  for (TArborTreeColumn* c : {a, b}) c->SetOptions(c->Options() + O::coAutoSpring);
  ShowWithClientSize(tree, 400, 200);  // every distribution records the width
  h.SetOptions(h.Options() + HO::hoAutoSpring);
  ASSERT_EQ(a->Width(), 100);
  // Changes only the width of the client area and checks that it was reached, since the expected
  // column widths depend on the exact difference.
  auto clientWidth = [&](int width) {
    tree.resize(width + tree.width() - tree.viewport()->width(), tree.height());
    ASSERT_EQ(tree.viewport()->width(), width);
  };
  clientWidth(407);
  EXPECT_EQ(a->Width(), 103) << "3.5 each: the whole pixels now";
  EXPECT_EQ(b->Width(), 103);
  EXPECT_EQ(fixedWidth->Width(), 100);
  // One more pixel is 0.5 each. Together with the 0.5 kept from before that makes a whole pixel,
  // so both columns go to 104; without the kept part they would stay at 103.
  clientWidth(408);
  EXPECT_EQ(a->Width(), 104) << "the halves kept from before add up";
  EXPECT_EQ(b->Width(), 104);
  // Ten pixels less take 5 from each spring column: 104 - 5 = 99.
  clientWidth(398);
  EXPECT_EQ(a->Width(), 99);
  EXPECT_EQ(b->Width(), 99);
  h.SetOptions(h.Options() - HO::hoAutoSpring);
  clientWidth(450);
  EXPECT_EQ(a->Width(), 99) << "without hoAutoSpring nothing moves";
}

TEST(ArborHeader, RestoreColumnsGivesBackThePreviousWidths) {
  ProbeTree tree;
  TArborTreeColumn* a = AddColumn(tree, 100);
  TArborTreeColumn* b = AddColumn(tree, 100);
  TArborTreeColumn* locked = AddColumn(tree, 100);
  TArborTreeColumn* hidden = AddColumn(tree, 100);
  // Each SetWidth remembers the width it replaces, here the 100 from AddColumn.
  a->SetWidth(150);
  b->SetWidth(60);
  locked->SetWidth(70);
  // The option is taken away after the width was changed, so there is a previous width of 100 that
  // the restore has to leave alone.
  locked->SetOptions(locked->Options() - O::coResizable);
  hidden->SetWidth(90);
  hidden->SetVisible(false);
  // Restoring exchanges the current and the previous width, so a second call brings the 150 back.
  tree.Header().RestoreColumns();
  EXPECT_EQ(a->Width(), 100);
  EXPECT_EQ(b->Width(), 100);
  EXPECT_EQ(locked->Width(), 70) << "not resizable";
  EXPECT_EQ(hidden->Width(), 90) << "not visible";
  tree.Header().RestoreColumns();
  EXPECT_EQ(a->Width(), 150) << "restoring again swaps back";
}

// A tree whose content widths are known.
class MeasuredTree : public ProbeTree {
 public:
  int GetMaxColumnWidth(TColumnIndex column, bool useSmartColumnWidth) override {
    asked.emplace_back(column, useSmartColumnWidth);
    // Gives 60, 70 and 80 for columns 0 to 2, so a fitted width shows which column it was measured
    // for.
    return 60 + 10 * column;
  }
  std::vector<std::pair<TColumnIndex, bool>> asked;
};

TEST(ArborHeader, AutoFitColumns) {
  MeasuredTree tree;
  for (int i = 0; i < 3; ++i) AddColumn(tree, 100);
  TArborTreeColumns& cols = tree.Header().Columns();
  // Only column 1 carries the option. smaNoColumn ignores it and asks with false throughout, while
  // smaUseColumnOption passes true for this column alone.
  cols.Items(1)->SetOptions(cols.Items(1)->Options() + O::coArborResize);
  tree.Header().AutoFitColumns(TSmartAutoFitType::smaNoColumn);
  EXPECT_EQ(tree.asked,
            (std::vector<std::pair<TColumnIndex, bool>>{{0, false}, {1, false}, {2, false}}));
  EXPECT_EQ(cols.Items(2)->Width(), 80);
  tree.asked.clear();
  tree.Header().AutoFitColumns(TSmartAutoFitType::smaUseColumnOption);
  EXPECT_EQ(tree.asked,
            (std::vector<std::pair<TColumnIndex, bool>>{{0, false}, {1, true}, {2, false}}));
}

TEST(ArborColorsTest, DefaultsAndAssign) {
  ProbeTree tree;
  TArborColors& c = tree.Colors();
  EXPECT_EQ(c.Get(TArborColors::DisabledColor), clGrayText);
  EXPECT_EQ(c.Get(TArborColors::SelectionTextColor), clHighlightText);
  EXPECT_EQ(c.Get(TArborColors::OddRowColor), clNone);
  EXPECT_EQ(c.Get(TArborColors::HotColor), clWindowText);
  EXPECT_EQ(tree.ScrollBarOptions().ScrollBars(), TScrollStyle::ssBoth);
  EXPECT_EQ(tree.ScrollBarOptions().VerticalIncrement(), 20);
  ProbeTree other;
  other.Colors().Set(TArborColors::OddRowColor, clRed);
  // Copies the colours from the other tree's set into this one; the red was set there and not
  // here.
  c.Assign(other.Colors());
  EXPECT_EQ(c.Get(TArborColors::OddRowColor), clRed);
}

}  // namespace
}  // namespace orvelle
