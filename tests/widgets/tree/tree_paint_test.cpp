// Painting checked by pixel probes on a shown tree, with distinctive colours.

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "widgets/tree/platform.h"
#include "widgets/tree/string_tree.h"
#include "widgets/tree/support/arbor_test_support.h"

namespace orvelle {
namespace {

using test::ProbeTree;
using P = TArborPaintOption;

// Each layer that can cover a pixel gets its own flat colour, so an exact comparison at one point
// tells which layer was painted last there.
constexpr TColor kBackground = RGBColor(10, 200, 10);
constexpr TColor kSelection = RGBColor(200, 10, 10);
constexpr TColor kUnfocused = RGBColor(10, 10, 200);
constexpr TColor kOdd = RGBColor(250, 250, 0);
constexpr TColor kColumnColor = RGBColor(0, 200, 200);

using test::Rgb;

class PaintTree : public ProbeTree {
 public:
  // Selection borders get the same colour as their fill, so a probe need not avoid the edge. Empty
  // default text and the removed root, line and button options leave the rows free of ink that
  // could land on a probe.
  PaintTree() {
    SetColor(kBackground);
    Colors().Set(TArborColors::FocusedSelectionColor, kSelection);
    Colors().Set(TArborColors::FocusedSelectionBorderColor, kSelection);
    Colors().Set(TArborColors::UnfocusedSelectionColor, kUnfocused);
    Colors().Set(TArborColors::UnfocusedSelectionBorderColor, kUnfocused);
    SetDefaultText("");
    auto& o = TreeOptions();
    o.SetPaintOptions(o.PaintOptions() - P::toShowRoot - P::toShowTreeLines - P::toShowButtons);
  }
  // Sizes the viewport, not the widget, because the probes use viewport coordinates. The frame's
  // extent is known only once the window is shown, hence the second resize: a 200-wide widget with
  // a 198-wide viewport would be resized to 202. A failed ASSERT here returns from this helper
  // only, and the calling test carries on.
  void Show(int width, int height) {
    resize(width, height);
    show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(this));
    resize(width + this->width() - viewport()->width(),
           height + this->height() - viewport()->height());
  }
  // grab() renders at once, so a shot shows the current state without waiting for a paint event.
  // RGB32 makes pixel() report full alpha, which lets values compare equal to qRgb() results.
  QImage Shot() { return viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  using TBaseArborTree::DetermineLineImages;
};

TEST(ArborPaint, EmptyListMessageCentredInGrey) {
  PaintTree tree;
  tree.SetEmptyListMessage("Nothing here");
  tree.Show(300, 200);
  const QImage image = tree.Shot();
  // The box starts inside out, with left at 300 and right at 0. If no pixel differs from the
  // background it stays that way, and the ASSERT_LT below fails instead of measuring nothing.
  int left = 300, right = 0, top = 200, bottom = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 300; ++x) {
      if (image.pixel(x, y) != Rgb(kBackground)) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  ASSERT_LT(left, right) << "the message is drawn";
  // The midpoint of the inked box is compared, not the text origin, so a few pixels of tolerance
  // absorb the side bearings and the ascent of whatever font is in use.
  EXPECT_NEAR((left + right) / 2.0, 150, 3);
  EXPECT_NEAR((top + bottom) / 2.0, 100, 4);
  EXPECT_LT(bottom - top, 30) << "one line";
  tree.SetEmptyListMessage("");
  EXPECT_EQ(tree.Shot().pixel(150, 100), Rgb(kBackground));
}

TEST(ArborPaint, BandsFollowTopLevelNodes) {
  PaintTree tree;
  tree.Colors().Set(TArborColors::OddRowColor, kOdd);
  // Six top-level nodes give these rows: node 1, node 2, its child, node 4, node 5, node 6. Node 3
  // is hidden, and the alternation runs over the visible top-level nodes, so node 4 is coloured
  // like node 1.
  tree.SetRootNodeCount(6);
  PArborNode second = tree.GetFirst()->NextSibling;
  tree.AddChild(second);
  // The child must be expanded to take up row 2; otherwise every later probe would hit a different
  // node.
  tree.ToggleNode(second);
  tree.SetVisible(second->NextSibling, false);  // a hidden row shifts no band
  tree.Show(200, 300);
  const QImage image = tree.Shot();
  // Rows are 25 pixels high and the probe takes the middle of one: row 3 is read at y = 3 * 25 +
  // 12 = 87.
  auto at = [&](int row) { return image.pixel(150, row * 25 + 12); };
  EXPECT_EQ(at(0), Rgb(kOdd));
  EXPECT_EQ(at(1), Rgb(kBackground));
  EXPECT_EQ(at(2), Rgb(kBackground)) << "a child takes its top-level node's band";
  EXPECT_EQ(at(3), Rgb(kOdd)) << "the fourth top-level node, after a hidden one";
  EXPECT_EQ(at(4), Rgb(kBackground));
  // clNone switches the bands off, so the first row falls back to the tree's own background.
  tree.Colors().Set(TArborColors::OddRowColor, clNone);
  EXPECT_EQ(tree.Shot().pixel(150, 12), Rgb(kBackground));
}

TEST(ArborPaint, FullRowSelectionFocusedUnfocusedAndHidden) {
  PaintTree tree;
  tree.SetRootNodeCount(3);
  // The second node covers y 25 to 49, so y 37 probes the selected row and y 12 the unselected one
  // above it.
  tree.SetSelected(tree.GetFirst()->NextSibling, true);
  tree.Show(200, 100);
  tree.setFocus();
  // Focus changes arrive through the event loop, so events have to be processed before the focus
  // state and the colours that depend on it are checked.
  QTest::qWait(10);
  ASSERT_TRUE(tree.hasFocus());
  EXPECT_EQ(tree.Shot().pixel(150, 37), Rgb(kSelection));
  EXPECT_EQ(tree.Shot().pixel(150, 12), Rgb(kBackground));
  tree.clearFocus();
  QTest::qWait(10);
  ASSERT_FALSE(tree.hasFocus());
  EXPECT_EQ(tree.Shot().pixel(150, 37), Rgb(kUnfocused));
  // The reference stays bound to the tree's options, so each change below shows in the next shot
  // without any further call.
  auto& o = tree.TreeOptions();
  o.SetPaintOptions(o.PaintOptions() + P::toPopupMode);
  EXPECT_EQ(tree.Shot().pixel(150, 37), Rgb(kSelection)) << "pop-up mode paints as focused";
  // Pop-up mode has to go in the same step: it paints the selection as focused, and the tree is
  // still without focus here.
  o.SetPaintOptions(o.PaintOptions() - P::toPopupMode + P::toHideSelection);
  EXPECT_EQ(tree.Shot().pixel(150, 37), Rgb(kBackground)) << "hidden without focus";
  tree.setFocus();
  QTest::qWait(10);
  EXPECT_EQ(tree.Shot().pixel(150, 37), Rgb(kSelection));
  // The focus from the previous step is kept on purpose: this option hides the selection even
  // where toHideSelection alone still shows it.
  o.SetPaintOptions(o.PaintOptions() + P::toAlwaysHideSelection);
  EXPECT_EQ(tree.Shot().pixel(150, 37), Rgb(kBackground));
}

TEST(ArborPaint, SelectedOnlyLeavesOtherPixelsAlone) {
  PaintTree tree;
  tree.SetRootNodeCount(4);
  tree.SetSelected(tree.GetFirst()->NextSibling, true);
  tree.Show(200, 100);
  QImage image(200, 100, QImage::Format_RGB32);
  // Black is none of the tree's colours, so a pixel that is still black was not painted at all,
  // not even with the background.
  image.fill(Qt::black);
  QPainter painter(&image);
  TArborCanvas canvas;
  canvas.SetPainter(&painter);
  TArborTreePaintOptions options = kDefaultPaintTreeOptions;
  options.insert(TArborTreePaintOption::tpoSelectedOnly);
  // The call is qualified because inside the test class the plain name PaintTree means the class
  // itself and hides the base method.
  tree.TBaseArborTree::PaintTree(canvas, Rect(0, 0, 200, 100), TPoint{0, 0}, options);
  // The painter must be finished before the image is read and before either goes out of scope.
  painter.end();
  EXPECT_EQ(image.pixel(100, 12), qRgb(0, 0, 0)) << "an unselected row is not touched";
  // Only a difference from black is asked for, since the selection colour depends on whether the
  // tree has focus.
  EXPECT_NE(image.pixel(100, 37), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(100, 62), qRgb(0, 0, 0));
}

TEST(ArborPaint, FixedColumnHoldsStillWhileScrolled) {
  PaintTree tree;
  TArborHeader& h = tree.Header();
  // Four columns of 150 make a range of 600, twice the 300-pixel viewport, so there is room to
  // scroll by 100.
  for (int i = 0; i < 4; ++i) h.Columns().Add()->SetWidth(150);
  h.Columns().Items(0)->SetColor(kColumnColor);
  h.Columns().Items(0)->SetFixed(true);
  h.Columns().Items(1)->SetColor(kOdd);
  tree.SetRootNodeCount(3);
  tree.Show(300, 100);
  EXPECT_EQ(tree.RangeX(), 600);
  // Column 1 moves from 150..299 to 50..199. The fixed column 0 still covers 0..149, so only
  // 150..199 of column 1 shows, and column 2 begins at 200. The probes at 140, 160 and 210 hit one
  // column each.
  tree.SetOffsetX(-100);
  EXPECT_EQ(tree.OffsetX(), -100);
  const QImage image = tree.Shot();
  EXPECT_EQ(image.pixel(140, 12), Rgb(kColumnColor)) << "the fixed column stays";
  EXPECT_EQ(image.pixel(160, 12), Rgb(kOdd)) << "column 1 scrolled under the fixed column";
  EXPECT_EQ(image.pixel(210, 12), Rgb(kBackground)) << "column 2 starts at 200";
}

TEST(ArborPaint, VerticalGridLines) {
  PaintTree tree;
  TArborHeader& h = tree.Header();
  h.Columns().Add()->SetWidth(100);
  h.Columns().Add()->SetWidth(100);
  tree.Colors().Set(TArborColors::GridLineColor, RGBColor(255, 0, 255));
  auto& o = tree.TreeOptions();
  o.SetPaintOptions(o.PaintOptions() + P::toShowVertGridLines);
  tree.SetRootNodeCount(2);
  tree.Show(200, 100);
  const QImage image = tree.Shot();
  // Counts line pixels over the height of the first row. Asking for more than 5 of 25 accepts a
  // dotted line as well as a solid one.
  auto magenta = [&](int x) {
    int count = 0;
    for (int y = 0; y < 25; ++y) count += image.pixel(x, y) == qRgb(255, 0, 255);
    return count;
  };
  EXPECT_GT(magenta(99), 5) << "between the columns";
  // The two columns fill the viewport exactly, so x 199 is both the end of the last column and the
  // edge of the window.
  EXPECT_EQ(magenta(199), 0) << "none at the window's right edge";
  h.Columns().Items(1)->SetFixed(true);
  h.Columns().Items(0)->SetFixed(true);
  EXPECT_GT(
      magenta(199) +
          [&] {
            // A new shot is needed because the lambda above reads the one taken before the columns
            // were fixed, which has no line at 199.
            const QImage again = tree.Shot();
            int count = 0;
            for (int y = 0; y < 25; ++y) count += again.pixel(199, y) == qRgb(255, 0, 255);
            return count;
          }(),
      5)
      << "a fixed last column keeps its line";
}

TEST(ArborPaint, InsertionMarker) {
  PaintTree tree;
  tree.Colors().Set(TArborColors::DropMarkColor, RGBColor(255, 128, 0));
  tree.SetRootNodeCount(3);
  tree.Show(200, 100);
  // The target row covers y 25 to 49, so a mark above it starts at 25 and a mark below it lies
  // just before 50.
  tree.SetDropTarget(tree.GetFirst()->NextSibling, TDropMode::dmAbove);
  QImage image = tree.Shot();
  EXPECT_EQ(image.pixel(100, 25), qRgb(255, 128, 0)) << "top edge of the second row";
  EXPECT_EQ(image.pixel(100, 48), Rgb(kBackground));
  tree.SetDropTarget(tree.GetFirst()->NextSibling, TDropMode::dmBelow);
  image = tree.Shot();
  EXPECT_EQ(image.pixel(100, 48), qRgb(255, 128, 0)) << "bottom edge";
  // With 48 inside the mark and 44 outside, the mark is known to be a thin bar at the edge and not
  // a filled row.
  EXPECT_EQ(image.pixel(100, 44), Rgb(kBackground));
  // Moving the target from above to below must also take the old mark away.
  EXPECT_EQ(image.pixel(100, 25), Rgb(kBackground));
}

// ---- Header ------------------------------------------------------------------------------

class BlueHeaderTree : public PaintTree {
 public:
  // The header is painted into the viewport, so with it visible the upper rows of a shot belong to
  // the header and not to the nodes.
  BlueHeaderTree() {
    TArborHeader& h = Header();
    h.SetOptions(h.Options() + TArborHeaderOption::hoVisible);
    h.SetBackground(RGBColor(0, 0, 255));
  }
};

TEST(ArborHeaderPaint, BackgroundBesideTheColumnsHasNoFrame) {
  BlueHeaderTree tree;
  tree.Header().Columns().Add()->SetWidth(100);
  tree.Show(300, 100);
  const QImage image = tree.Shot();
  // The column ends at x 99, so x 200 lies in the empty part of the header. Every row is checked
  // because a frame would show only in the outermost ones.
  for (int y = 0; y < 25; ++y) EXPECT_EQ(image.pixel(200, y), qRgb(0, 0, 255)) << y;
  EXPECT_NE(image.pixel(50, 0), qRgb(0, 0, 255)) << "the column cell is framed";
}

TEST(ArborHeaderPaint, SortGlyphSitsAtTheRightEdge) {
  BlueHeaderTree tree;
  tree.Header().Columns().Add()->SetWidth(150);
  tree.Header().SetSortColumn(0);
  tree.Show(300, 100);
  const QImage image = tree.Shot();
  // The cell's own colour is sampled from the shot, so the test does not depend on the theme that
  // paints the header.
  const QRgb face = image.pixel(75, 2);
  int minX = 1000, maxX = -1;
  // The scan keeps 3 pixels away from the top and 2 from the right end of the cell, so its frame
  // is not counted as part of the glyph.
  for (int y = 3; y < 22; ++y) {
    for (int x = 60; x < 148; ++x) {
      if (image.pixel(x, y) != face) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
      }
    }
  }
  // The 16-pixel glyph is centred on the 11-pixel slot 150-29 .. 150-18.
  EXPECT_GE(minX, 150 - 29 - 3);
  // Centring 16 pixels on 11 leaves 2.5 over on each side, rounded up to 3 here: the ink has to
  // lie between x 118 and x 135.
  EXPECT_LE(maxX, 150 - 18 + 3);
}

TEST(ArborHeaderPaint, PressedCaptionMovesByOnePixel) {
  BlueHeaderTree tree;
  TArborTreeColumn* c = tree.Header().Columns().Add();
  c->SetWidth(150);
  c->SetText("Caption");
  tree.Show(300, 100);
  // Finds the top left corner of the dark caption pixels. The face colour is read again from each
  // image, so a pressed cell may have a different face, and the margin of 80 grey levels leaves
  // out faint shading.
  auto ink = [&](const QImage& image) {
    const QRgb face = image.pixel(140, 12);
    int minX = 1000, minY = 1000;
    for (int y = 3; y < 22; ++y) {
      for (int x = 3; x < 140; ++x) {
        if (qGray(image.pixel(x, y)) < qGray(face) - 80) {
          minX = std::min(minX, x);
          minY = std::min(minY, y);
        }
      }
    }
    return QPoint(minX, minY);
  };
  const QPoint normal = ink(tree.Shot());
  // Setting the index directly puts the column in the pressed state without a mouse event, which
  // could also start a click or a drag.
  tree.Header().Columns().DownIndex = 0;
  tree.viewport()->update();
  const QPoint pressed = ink(tree.Shot());
  // Comparing two shots makes the check independent of the font: only the shift counts, not where
  // the caption starts.
  EXPECT_EQ(pressed, normal + QPoint(1, 1));
}

TEST(ArborHeaderPaint, GroupRowSpansEqualTexts) {
  BlueHeaderTree tree;
  TArborTreeColumns& cols = tree.Header().Columns();
  const char* groups[] = {"A", "A", "B"};
  for (const char* g : groups) {
    TArborTreeColumn* c = cols.Add();
    c->SetWidth(100);
    c->SetGroupText(g);
  }
  // The header needs extra height here to hold the group row above the column captions.
  tree.Header().SetHeight(50);
  tree.Show(400, 150);
  const QImage image = tree.Shot();
  const QRgb face = image.pixel(50, 5);
  // No frame between the first two group cells; one between A and B.
  // Rows above the centred group captions.
  auto column = [&](int x) {
    // Counts over the four rows 2 to 5, so one frame line of one pixel adds 4 at most.
    int differing = 0;
    for (int y = 2; y < 6; ++y) differing += image.pixel(x, y) != face;
    return differing;
  };
  EXPECT_EQ(column(99) + column(100), 0) << "A spans the first two columns";
  // More than 5 differing pixels cannot come from a single pixel column, which gives 4 at most;
  // the frame must show in at least two of the four around x 200.
  EXPECT_GT(column(198) + column(199) + column(200) + column(201), 5) << "a frame between A and B";
}

// One alignment, with or without a sort glyph, and the positions expected for it; sortX is
// compared only when sortGlyph is set.
struct LayoutCase {
  const char* name;
  TAlignment alignment;
  bool sortGlyph;
  int textLeft;   // expected TextBounds.Left
  int textRight;  // expected TextBounds.Right
  int sortX;      // expected SortGlyphPos.X (when used)
};

TEST(ArborHeaderPaint, LayoutHeaderCellTable) {
  // Client 200 x 20, margin 4, spacing 3, caption "abcd" = 4 x 10 + 2 pixels.
  const LayoutCase cases[] = {
      {"left", TAlignment::taLeftJustify, false, 4, 46, 0},
      {"right", TAlignment::taRightJustify, false, 154, 196, 0},
      {"centre: glyph, spacing and text as one block", TAlignment::taCenter, false, 77, 119, 0},
      {"left with sort glyph", TAlignment::taLeftJustify, true, 4, 46, 167},
      {"right with sort glyph", TAlignment::taRightJustify, true, 122, 164, 167},
  };
  // Text is 42 wide. Left: 4 to 46. Right: 200 - 4 - 42 = 154. Centred together with the spacing
  // of 3: (200 - 45) / 2 gives 77. A sort glyph of 29 sits at 200 - 4 - 29 = 167, and
  // right-aligned text then ends 3 before it, at 164.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeTree tree;
    TArborTreeColumn* col = tree.Header().Columns().Add();
    col->SetWidth(200);
    col->SetText("abcd");
    col->SetAlignment(c.alignment);
    // A fixed 10 pixels per character and 16 per line keep the expected numbers the same on every
    // machine, whatever fonts it has.
    test::FixedAdvanceMeasurer measurer(10, 16);
    TRect text;
    TSize sortSize;
    TPoint sortPos;
    TPoint glyphPos;
    col->LayoutHeaderCell(measurer, Rect(0, 0, 200, 20), DT_NOPREFIX, text, sortSize, sortPos,
                          glyphPos, c.sortGlyph, false);
    EXPECT_EQ(text.Left, c.textLeft);
    EXPECT_EQ(text.Right, c.textRight);
    // The 16-pixel line is centred in the height of 20: (20 - 16) / 2 = 2.
    EXPECT_EQ(text.Top, 2);
    if (c.sortGlyph) {
      EXPECT_EQ(sortPos.X, c.sortX);
      EXPECT_EQ(sortSize, (TSize{29, 9}));
      // (20 - 9) / 2 is 5.5, and the half pixel is dropped.
      EXPECT_EQ(sortPos.Y, 5);
    }
  }
}

// ---- Layout tables -------------------------------------------------------------------------

TEST(ArborCellLayout, LineImages) {
  PaintTree tree;
  auto& o = tree.TreeOptions();
  // The constructor removed the root and line options, so they are put back here; without them
  // there would be no lines to determine.
  o.SetPaintOptions(o.PaintOptions() + P::toShowRoot + P::toShowTreeLines + P::toShowRootTreeLines);
  tree.SetRootNodeCount(3);
  PArborNode first = tree.GetFirst();
  PArborNode child = tree.AddChild(first);
  tree.AddChild(first);
  PArborNode grandchild = tree.AddChild(child);
  tree.FullExpand();
  using L = TArborLineType;
  // The same list is passed to every call. Going from three entries for the grandchild to one for
  // a single node shows that each call replaces the old contents.
  TLineImage lines;
  tree.DetermineLineImages(first, lines);
  EXPECT_EQ(lines, (TLineImage{L::ltBottomRight}));
  tree.DetermineLineImages(first->NextSibling, lines);
  EXPECT_EQ(lines, (TLineImage{L::ltTopDownRight}));
  tree.DetermineLineImages(tree.RootNode()->LastChild, lines);
  EXPECT_EQ(lines, (TLineImage{L::ltTopRight}));
  tree.DetermineLineImages(grandchild, lines);
  // One entry per level, outermost first: the first top-level node and the child both have a later
  // sibling, so their lines run on down, while the grandchild is the last of its parent and ends
  // with a corner.
  EXPECT_EQ(lines, (TLineImage{L::ltTopDown, L::ltTopDown, L::ltTopRight}));
  tree.SetRootNodeCount(1);
  tree.DetermineLineImages(tree.GetFirst(), lines);
  EXPECT_EQ(lines, (TLineImage{L::ltRight})) << "a single top-level node";
}

TEST(ArborCellLayout, OffsetsButtonsAndCheckImages) {
  PaintTree tree;
  tree.SetRootNodeCount(1);
  PArborNode n = tree.GetFirst();
  tree.SetNodeHeight(n, 17);
  int vAlign = 0, buttonY = 0;
  tree.DetermineVerticalOffsets(false, false, n, vAlign, buttonY);
  EXPECT_EQ(vAlign, 9) << "MulDiv(17, 50, 100) = 8.5 rounds away from zero";
  EXPECT_EQ(TBaseArborTree::ButtonSizeForResolution(96), (TSize{13, 13}));
  // 13 * 144 / 96 is 19.5, and the expected size is the odd 19, not 20.
  EXPECT_EQ(TBaseArborTree::ButtonSizeForResolution(144), (TSize{19, 19}));
  using C = TCheckState;
  struct CheckCase {
    TCheckType type;
    C state;
    bool enabled;
    int index;
  };
  const CheckCase cases[] = {
      {TCheckType::ctCheckBox, C::csUncheckedNormal, true, 9},
      {TCheckType::ctCheckBox, C::csCheckedNormal, false, 16},
      {TCheckType::ctTriStateCheckBox, C::csMixedPressed, true, 19},
      {TCheckType::ctRadioButton, C::csCheckedPressed, true, 7},
      {TCheckType::ctRadioButton, C::csUncheckedNormal, false, 4},
      {TCheckType::ctNone, C::csCheckedNormal, true, -1},
  };
  for (const auto& c : cases) {
    // No node is passed: the index follows from type, state and enabled alone, and ctNone gives
    // -1, meaning no image.
    EXPECT_EQ(tree.GetCheckImage(nullptr, c.type, c.state, c.enabled), c.index);
  }
}

}  // namespace
}  // namespace orvelle

namespace orvelle {
namespace {

// The reporter is a plain function that cannot carry a context, so it reaches the test's list
// through this pointer. While it is null, reports are dropped.
std::vector<std::string>* g_reports = nullptr;
void RecordReport(const char* where, const char* message) {
  if (g_reports != nullptr) g_reports->push_back(std::string(where) + ": " + message);
}

TEST(ArborPaint, HandlerExceptionsAreReportedAndStatesStayClean) {
  std::vector<std::string> reports;
  g_reports = &reports;
  // The reporter is shared by the whole process, so the previous one is kept and put back at the
  // end; the pointer is cleared too, because the list it refers to is local to this test.
  const TArborExceptionReporter previous = SetArborExceptionReporter(&RecordReport);
  PaintTree tree;
  bool fail = true;
  // Throws from inside painting until fail is cleared, which lets one tree go through a failed
  // paint and then a good one.
  tree.OnGetText = [&](TBaseArborTree*, PArborNode, TColumnIndex, TVSTTextType, std::string& s) {
    if (fail) throw Exception("cell text failed");
    s = "fine";
  };
  tree.SetRootNodeCount(3);
  tree.Show(200, 100);
  tree.Shot();
  ASSERT_FALSE(reports.empty());
  // RecordReport joins place and message with a colon, so this also checks that the failure was
  // reported as coming from painting. The text may occur more than once, as several cells and
  // paints fail.
  EXPECT_NE(std::find(reports.begin(), reports.end(), "paint: cell text failed"), reports.end());
  // The painting state must be left even when a handler throws; a state that stuck would outlive
  // the paint that set it.
  EXPECT_FALSE(tree.TreeStates().contains(TArborTreeState::tsPainting));
  fail = false;
  const QImage image = tree.Shot();
  EXPECT_FALSE(tree.TreeStates().contains(TArborTreeState::tsPainting));
  int ink = 0;
  // Counts caption pixels along the middle of the first row; the background alone would give 0.
  for (int x = 0; x < 100; ++x) ink += image.pixel(x, 12) != Rgb(kBackground);
  EXPECT_GT(ink, 3) << "painting works again";
  SetArborExceptionReporter(previous);
  g_reports = nullptr;
}

}  // namespace
}  // namespace orvelle
