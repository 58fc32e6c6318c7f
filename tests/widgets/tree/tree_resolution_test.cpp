// Scaling the tree: ChangeScale by a ratio, the layout that follows a new
// logical resolution, fonts made for another resolution, and a window moved
// between screens of different resolutions and device pixel ratios (the
// build runs the screen cases once more on three offscreen screens).

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "widgets/tree/string_tree.h"
#include "widgets/tree/support/arbor_test_support.h"

namespace orvelle {
namespace {

using test::ProbeTree;

// Copies the base font and replaces just its size, so family and style survive. The tests need
// sizes in pixels because they compare exact integers, and QFont reports a pixelSize() of -1 for a
// font set in points.
QFont PixelFont(const QFont& base, int pixels) {
  QFont f = base;
  f.setPixelSize(pixels);
  return f;
}

// ChangeScale takes a multiplier and a divisor, so (2, 1) doubles and (1, 2) halves. The first
// call runs with toAutoChangeScale set and scales everything. The second runs without it and shows
// which part scales regardless.
TEST(ArborResolution, ChangeScaleScalesRowsHeaderAndTheTreesFont) {
  ProbeTree tree;
  tree.setFont(PixelFont(tree.font(), 12));
  tree.Header().Columns().Add()->SetWidth(100);
  tree.ChangeScale(2, 1);
  EXPECT_EQ(tree.font().pixelSize(), 24);
  // The default row height and the header height both start at 25, so the ratio 2/1 gives 50.
  EXPECT_EQ(tree.DefaultNodeHeight(), 50u);
  EXPECT_EQ(tree.Header().Height(), 50);
  EXPECT_EQ(tree.Header().Columns().Items(0)->Width(), 200);

  auto& o = tree.TreeOptions();
  // With the option gone, halving takes the font from 24 back to 12 but leaves rows at 50 and the
  // column at 200.
  o.SetAutoOptions(o.AutoOptions() - TArborAutoOption::toAutoChangeScale);
  tree.ChangeScale(1, 2);
  EXPECT_EQ(tree.font().pixelSize(), 12) << "the font is the control's own share";
  EXPECT_EQ(tree.DefaultNodeHeight(), 50u) << "without toAutoChangeScale";
  EXPECT_EQ(tree.Header().Columns().Items(0)->Width(), 200);
}

// What a tree laid out at 96 dpi holds, in the order the checks read it.
struct LayoutProbe {
  uint32_t defaultNodeHeight;
  std::vector<uint16_t> rowHeights;
  // Read from the root node, so it includes the root's own height on top of the rows.
  uint32_t totalHeight;
  uint32_t indent;
  int margin;
  int textMargin;
  int dragWidth;
  int dragHeight;
  int headerHeight;
  int headerMinHeight;
  int defaultColumnWidth;
  std::vector<int> columnWidths;
  int columnMargin;
  int headerFontPixels;
  int treeFontPixels;
  int buttonSize;

  // Takes a snapshot by value, so a probe made before a resolution change can be compared with one
  // made after it. The tree needs at least two columns, which BuildLayout provides, because the
  // column margin is read from column 1.
  static LayoutProbe Of(ProbeTree& tree) {
    LayoutProbe p{};
    p.defaultNodeHeight = tree.DefaultNodeHeight();
    for (PArborNode n = tree.GetFirstNoInit(); n != nullptr; n = tree.GetNextNoInit(n)) {
      p.rowHeights.push_back(n->NodeHeight);
    }
    p.totalHeight = tree.RootNode()->TotalHeight;
    p.indent = tree.Indent();
    p.margin = tree.Margin();
    p.textMargin = tree.TextMargin();
    p.dragWidth = tree.DragWidth();
    p.dragHeight = tree.DragHeight();
    const TArborHeader& h = tree.Header();
    p.headerHeight = h.Height();
    p.headerMinHeight = h.MinHeight();
    p.defaultColumnWidth = h.Columns().DefaultWidth();
    for (int i = 0; i < h.Columns().Count(); ++i) {
      p.columnWidths.push_back(h.Columns().Items(i)->Width());
    }
    p.columnMargin = h.Columns().Items(1)->Margin();
    p.headerFontPixels = h.Font().pixelSize();
    p.treeFontPixels = tree.font().pixelSize();
    p.buttonSize = tree.Renderer().ButtonSize().cx;
    return p;
  }
};

// Rows of 25, 40 and 25 pixels, a margin of 6, columns of 50 (the default
// width) and 80 pixels, fonts of 12 and 10 pixels; the rest as made.
void BuildLayout(ProbeTree& tree) {
  tree.setFont(PixelFont(tree.font(), 12));
  tree.Header().SetFont(PixelFont(tree.Header().Font(), 10));
  tree.SetRootNodeCount(3);
  // The second row gets a height unlike the default, so scaling just the default height would not
  // pass: 40 has to become 80 by itself.
  tree.SetNodeHeight(tree.GetFirstNoInit()->NextSibling, 40);
  tree.SetMargin(6);
  // The first column keeps the default width and the second has one of its own, so both kinds are
  // covered when the widths scale.
  tree.Header().Columns().Add();
  tree.Header().Columns().Add()->SetWidth(80);
}

// Compares three snapshots: at 96, at 192 and back at 96. The last is held against the first
// rather than against literals, so what counts is that a round trip loses no pixel.
TEST(ArborResolution, TheLayoutFollowsTheResolutionAndBack) {
  ProbeTree tree;
  BuildLayout(tree);
  const LayoutProbe at96 = LayoutProbe::Of(tree);
  ASSERT_EQ(at96.rowHeights, (std::vector<uint16_t>{25, 40, 25}));
  // The root adds 25 to rows of 25 + 40 + 25 = 90, which makes 115.
  ASSERT_EQ(at96.totalHeight, 25u + 90u) << "the root's own height and its rows";

  // 192 / 96 = 2, so each length below is twice its value at 96, apart from the button size.
  tree.ChangeResolution(192);
  EXPECT_EQ(tree.PixelsPerInch(), 192);
  const LayoutProbe at192 = LayoutProbe::Of(tree);
  EXPECT_EQ(at192.defaultNodeHeight, 50u);
  EXPECT_EQ(at192.rowHeights, (std::vector<uint16_t>{50, 80, 50}));
  EXPECT_EQ(at192.totalHeight, 50u + 180u);
  EXPECT_EQ(at192.indent, 36u);
  EXPECT_EQ(at192.margin, 12);
  EXPECT_EQ(at192.textMargin, 8);
  EXPECT_EQ(at192.dragWidth, 400);
  EXPECT_EQ(at192.dragHeight, 700);
  EXPECT_EQ(at192.headerHeight, 50);
  EXPECT_EQ(at192.headerMinHeight, 20);
  EXPECT_EQ(at192.defaultColumnWidth, 100);
  EXPECT_EQ(at192.columnWidths, (std::vector<int>{100, 160}));
  EXPECT_EQ(at192.columnMargin, 8);
  EXPECT_EQ(at192.headerFontPixels, 20);
  EXPECT_EQ(at192.treeFontPixels, 24);
  // The button is 13 pixels at 96. Doubled it would be 26, and the odd size below that is 25.
  EXPECT_EQ(at192.buttonSize, 25) << "26, less one to stay odd";
  EXPECT_EQ(tree.Header().Columns().Add()->Margin(), 8) << "new parts take the new defaults";
  // The extra column has to go before the way back, or the widths would have three entries and
  // could not equal the two taken at 96.
  tree.Header().Columns().Delete(2);

  tree.ChangeResolution(96);
  const LayoutProbe back = LayoutProbe::Of(tree);
  EXPECT_EQ(back.rowHeights, at96.rowHeights);
  EXPECT_EQ(back.totalHeight, at96.totalHeight);
  EXPECT_EQ(back.columnWidths, at96.columnWidths);
  EXPECT_EQ(back.headerHeight, at96.headerHeight);
  EXPECT_EQ(back.treeFontPixels, at96.treeFontPixels);
  // Half of 25 is 12.5, so this catches a button that is shrunk from its rounded size and misses
  // 13.
  EXPECT_EQ(back.buttonSize, at96.buttonSize);
  EXPECT_EQ(back.margin, at96.margin);
}

// A stored layout's fonts, sized in pixels at 96 dpi, fixed for a tree laid
// out at 144: the tree's own font and the header's grow by half. Fonts in
// points, a header font taken from the tree, and a layout made at the
// tree's own resolution stay as they are.
TEST(ArborResolution, FixDesignFontPPIScalesFontsToTheTreesResolution) {
  ProbeTree tree;
  // The resolution changes before the fonts are set. The other way round, ChangeResolution would
  // already have scaled the 12 and 10 pixels by one and a half.
  tree.ChangeResolution(144);
  tree.setFont(PixelFont(tree.font(), 12));
  tree.Header().SetFont(PixelFont(tree.Header().Font(), 10));
  // Design and tree resolution are equal, a ratio of 1, so both fonts keep their size.
  tree.FixDesignFontPPI(144);
  EXPECT_EQ(tree.font().pixelSize(), 12);
  EXPECT_EQ(tree.Header().Font().pixelSize(), 10);

  // 144 / 96 = 1.5, so 12 becomes 18 and 10 becomes 15.
  tree.FixDesignFontPPI(96);
  EXPECT_EQ(tree.font().pixelSize(), 18);
  EXPECT_EQ(tree.Header().Font().pixelSize(), 15);
  tree.Header().FixDesignFontPPI(96);
  EXPECT_EQ(tree.font().pixelSize(), 18) << "the header's own operation";
  // A second scaling of the header gives 15 * 1.5 = 22.5, which is expected as 22.
  EXPECT_EQ(tree.Header().Font().pixelSize(), 22);

  QFont points = tree.font();
  // Setting a point size removes the pixel size from a QFont, so these two fonts belong to the
  // kind that must stay as it is.
  points.setPointSize(9);
  tree.setFont(points);
  points.setPointSize(8);
  tree.Header().SetFont(points);
  tree.FixDesignFontPPI(96);
  EXPECT_EQ(tree.font().pointSize(), 9);
  EXPECT_EQ(tree.Header().Font().pointSize(), 8);

  tree.setFont(PixelFont(tree.font(), 12));
  // The header now shares the tree's font. Scaling it for the tree and again for the header would
  // give 27 instead of 18.
  tree.Header().SetParentFont(true);
  tree.FixDesignFontPPI(96);
  EXPECT_EQ(tree.font().pixelSize(), 18);
  EXPECT_EQ(tree.Header().Font().pixelSize(), 18) << "follows the tree's, scaled once";
}

// ---- Screens ---------------------------------------------------------------------------

QScreen* ScreenNamed(const char* name) {
  for (QScreen* s : QGuiApplication::screens()) {
    if (s->name() == QLatin1String(name)) return s;
  }
  return nullptr;
}

// Moves the tree's window to Screen and lets the window system deliver it.
void MoveToScreen(ProbeTree& tree, QScreen* screen) {
  tree.windowHandle()->setScreen(screen);
  QCoreApplication::processEvents();
}

TEST(ArborScreens, MovingToAnotherScreenFollowsItsResolution) {
  QScreen* plain = ScreenNamed("Plain");
  QScreen* dense = ScreenNamed("Dense");
  QScreen* large = ScreenNamed("Large");
  if (plain == nullptr || dense == nullptr || large == nullptr) {
    GTEST_SKIP() << "runs on the three offscreen screens of support/three_screens.json";
  }
  ProbeTree tree;
  BuildLayout(tree);
  // The header band has to be visible for the ClientHeight check further down, which subtracts it
  // from the viewport.
  tree.Header().SetOptions(tree.Header().Options() + TArborHeaderOption::hoVisible);
  // Chosen before show(), so the window opens on Plain and the first snapshot is the 96 dpi one.
  tree.setScreen(plain);
  tree.resize(300, 200);
  tree.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
  const LayoutProbe onPlain = LayoutProbe::Of(tree);

  MoveToScreen(tree, dense);
  // Confirms what the screen itself reports, so a later failure points at the tree and not at the
  // screen setup.
  ASSERT_DOUBLE_EQ(tree.devicePixelRatioF(), 2.0);
  EXPECT_EQ(tree.PixelsPerInch(), 96) << "a device pixel ratio changes no logical size";
  EXPECT_EQ(LayoutProbe::Of(tree).columnWidths, onPlain.columnWidths);
  const QImage shot = tree.viewport()->grab().toImage();
  // A grabbed image is measured in device pixels, the viewport in logical ones: at ratio 2 a
  // viewport 280 wide yields 560.
  EXPECT_EQ(shot.width(), 2 * tree.viewport()->width()) << "drawn at the new ratio";

  MoveToScreen(tree, large);
  ASSERT_EQ(tree.logicalDpiY(), 192);
  EXPECT_EQ(tree.PixelsPerInch(), 192);
  const LayoutProbe onLarge = LayoutProbe::Of(tree);
  EXPECT_EQ(onLarge.columnWidths, (std::vector<int>{100, 160}));
  EXPECT_EQ(onLarge.rowHeights, (std::vector<uint16_t>{50, 80, 50}));
  EXPECT_EQ(onLarge.headerHeight, 50);
  EXPECT_EQ(onLarge.treeFontPixels, 24);
  // The band has grown from 25 to 50 along with the resolution, and the rows get what remains of
  // the viewport.
  EXPECT_EQ(tree.ClientHeight(), tree.viewport()->height() - 50) << "the header band follows";

  MoveToScreen(tree, plain);
  const LayoutProbe back = LayoutProbe::Of(tree);
  EXPECT_EQ(back.columnWidths, onPlain.columnWidths);
  EXPECT_EQ(back.rowHeights, onPlain.rowHeights);
  EXPECT_EQ(back.headerHeight, onPlain.headerHeight);
  EXPECT_EQ(back.treeFontPixels, onPlain.treeFontPixels);
}

}  // namespace
}  // namespace orvelle
