// The paint options and hooks behind the row painting: what the cell
// highlight covers, focus and drop-target colours, blending, grid lines,
// custom-drawn rows and backgrounds, the order of the paint events, nested
// painting, the rubber band and the header's drop mark.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "widgets/tree/platform.h"
#include "widgets/tree/support/arbor_test_support.h"

namespace orvelle {
namespace {

using P = TArborPaintOption;
using SO = TArborSelectionOption;

// The colours are solid and differ from one another, so a single exact pixel comparison tells
// which part of the painting produced a pixel.
constexpr TColor kBg = RGBColor(10, 200, 10);
constexpr TColor kSel = RGBColor(200, 10, 10);
constexpr TColor kUnfocusedSel = RGBColor(10, 10, 200);
constexpr TColor kDrop = RGBColor(250, 150, 0);
constexpr TColor kGrid = RGBColor(255, 0, 255);
constexpr TColor kCustom = RGBColor(90, 60, 30);
constexpr TColor kOddRows = RGBColor(250, 250, 0);

using test::Rgb;

// Two columns of 100 pixels, no header, four rows of 25 pixels. Every cell's
// text is 40 pixels wide and never drawn, so the highlight of a node ends 48
// pixels (text and both text margins) after the margin of 4.
class OptionsTree : public test::ProbeTree {
 public:
  // Replaces whatever would depend on the font or the style by fixed values, so the tests can name
  // exact pixels and colours.
  OptionsTree() {
    SetColor(kBg);
    // Border and fill share one colour, here and for the other two pairs, so a probe on the
    // outline reads the same as one inside.
    Colors().Set(TArborColors::FocusedSelectionColor, kSel);
    Colors().Set(TArborColors::FocusedSelectionBorderColor, kSel);
    Colors().Set(TArborColors::UnfocusedSelectionColor, kUnfocusedSel);
    Colors().Set(TArborColors::UnfocusedSelectionBorderColor, kUnfocusedSel);
    Colors().Set(TArborColors::DropTargetColor, kDrop);
    Colors().Set(TArborColors::DropTargetBorderColor, kDrop);
    Colors().Set(TArborColors::GridLineColor, kGrid);
    auto& o = TreeOptions();
    // Root indentation, tree lines and buttons would shift the text and add pixels of their own in
    // the main column.
    o.SetPaintOptions(o.PaintOptions() - P::toShowRoot - P::toShowTreeLines - P::toShowButtons);
    // Cases that need whole rows highlighted add this option back themselves.
    o.SetSelectionOptions(o.SelectionOptions() - SO::toFullRowSelect);
    for (int i = 0; i < 2; ++i) {
      TArborTreeColumn* c = Header().Columns().Add();
      c->SetWidth(100);
      c->SetColor(kBg);
    }
    Header().SetMainColumn(0);
    OnGetText = [](TBaseArborTree*, PArborNode, TColumnIndex, TVSTTextType, std::string& text) {
      text = "text";
    };
    // A fixed extent makes the highlight independent of the installed fonts: it starts at x = 4
    // and is 40 + 8 = 48 wide, so it covers x 4 to 51. Probes at 30 lie inside it, those at 70
    // outside.
    OnMeasureTextWidth = [](TBaseArborTree*, TArborCanvas&, PArborNode, TColumnIndex,
                            const std::string&, int& extent) { extent = 40; };
    // Clearing defaultDraw keeps glyphs out of the picture, while the text still counts for the
    // width of the highlight.
    OnDrawText = [](TBaseArborTree*, TArborCanvas&, PArborNode, TColumnIndex, const std::string&,
                    const TRect&, bool& defaultDraw) { defaultDraw = false; };
    // Four rows of 25 pixels end at y = 100, which leaves 50 pixels of a viewport 150 high for the
    // tests of the background below the rows.
    SetRootNodeCount(4);
  }
  // Brings the tree on screen, active and focused, with a viewport of exactly 200 by 150. Tests
  // that paint straight to an image do without it.
  void Show() {
    resize(200, 150);
    show();
    QApplication::setActiveWindow(this);
    // ASSERT_TRUE leaves the function it stands in, so Show has to return void, and on a failure
    // the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(this));
    // The first resize set the outer size. Now that the frame is laid out, the difference between
    // widget and viewport is added: a frame of one pixel on each side would give 202 by 152
    // outside.
    resize(200 + width() - viewport()->width(), 150 + height() - viewport()->height());
    // The selection takes the focused colours only while the tree has the focus, and most cases
    // probe for kSel.
    setFocus();
    // Lets the pending resize and focus events take effect before a test changes or grabs
    // anything.
    QApplication::processEvents();
  }
  // Walks the top-level siblings, so the index has to be below the root node count.
  PArborNode Row(int index) {
    PArborNode n = GetFirst();
    for (int i = 0; i < index; ++i) n = GetNextSibling(n);
    return n;
  }
  // RGB32 pixels read back with full alpha, which lets them be compared directly with the opaque
  // values from Rgb().
  QImage Shot() { return viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // The viewport painted over a black and white checkerboard: a row that
  // let what lies below show through would show the squares.
  QImage ShotOverCheckerboard() {
    // Starts from a known pattern in which horizontal and vertical neighbours differ, so one
    // colour on two adjacent pixels shows that nothing below came through.
    QImage image(viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        image.setPixel(x, y, (x + y) % 2 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
      }
    }
    // Passing DrawChildren alone drops the default DrawWindowBackground flag; with it Qt would
    // first fill the widget's background over the squares and hide what the tests look for.
    viewport()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_RGB32);
  }

  using TBaseArborTree::DoPaintHeaderDropMark;
  using TBaseArborTree::DoStateChange;
  using TBaseArborTree::PaintSelectionRectangle;
};

// ---- Pixels of the cell and row painting ------------------------------------------------

struct Probe {
  // Viewport coordinates, with the header, if there is one, counted in.
  int x;
  int y;
  // Defaults to the focused selection colour, so a probe without a colour means "highlighted
  // here".
  TColor color = kSel;
};

struct PixelCase {
  const char* name;
  // Runs after the tree is shown and focused, unlike the setUp of the navigation cases.
  std::function<void(OptionsTree&)> setup;
  std::vector<Probe> probes;
};

// Row 1 spans y 25 .. 49; probes stay three pixels inside the highlight's
// outline so its corners do not matter.
const PixelCase kPixelCases[] = {
    {"the highlight covers the text, in the focused column only",
     [](OptionsTree& t) { t.SetSelected(t.Row(1), true); },
     {{30, 37}, {70, 37, kBg}, {150, 37, kBg}}},
    {"toGridExtensions widens it to the whole cell",
     [](OptionsTree& t) {
       // The probe at x = 90 tells the two modes apart: it is past the text highlight, which ends
       // at 51, but still inside column 0.
       t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() +
                                      TArborMiscOption::toGridExtensions);
       t.SetSelected(t.Row(1), true);
     },
     {{30, 37}, {90, 37}, {150, 37, kBg}}},
    {"toFullRowSelect highlights every cell",
     [](OptionsTree& t) {
       t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() +
                                           SO::toFullRowSelect);
       t.SetSelected(t.Row(1), true);
     },
     {{30, 37}, {90, 37}, {150, 37}, {190, 37}}},
    {"without the focus the unfocused colours",
     [](OptionsTree& t) {
       // The focus is dropped after selecting, so the same selected row has to switch to the other
       // pair of colours.
       t.SetSelected(t.Row(1), true);
       t.clearFocus();
     },
     {{30, 37, kUnfocusedSel}}},
    {"a drop target on the node takes the drop colours",
     [](OptionsTree& t) {
       // Without full-row selection the highlight belongs to the focused column, so column 0 is
       // made the focused one to have the probe at x = 30 fall on it.
       t.SetFocusedColumn(0);
       t.SetDropTarget(t.Row(2), TDropMode::dmOnNode);
     },
     {{30, 62, kDrop}, {70, 62, kBg}}},
    {"a drop target above the node is not highlighted",
     [](OptionsTree& t) {
       // The column is focused here too; otherwise the missing highlight could be due to the
       // column and would say nothing about the drop mode.
       t.SetFocusedColumn(0);
       t.SetDropTarget(t.Row(2), TDropMode::dmAbove);
     },
     {{30, 62, kBg}}},
    {"a selected drop target above the node is highlighted in drop colours",
     [](OptionsTree& t) {
       // Same drop mode as in the case before, which showed no highlight: being selected is what
       // brings it back, and the drop colour then replaces the selection colour.
       t.SetSelected(t.Row(2), true);
       t.SetDropTarget(t.Row(2), TDropMode::dmAbove);
     },
     {{30, 62, kDrop}}},
    {"a curve radius rounds the highlight's corners",
     [](OptionsTree& t) {
       // The probes at (4, 25) and (51, 48) are corner pixels of the highlight, cut off by the
       // rounding. The next case probes the same two without a radius and expects them filled.
       t.SetSelectionCurveRadius(12);
       t.SetSelected(t.Row(1), true);
     },
     {{4, 25, kBg}, {51, 48, kBg}, {10, 37}}},
    {"without a radius the corners are square",
     [](OptionsTree& t) { t.SetSelected(t.Row(1), true); },
     {{4, 25}, {51, 48}}},
    {"a column colour fills its cells",
     [](OptionsTree& t) { t.Header().Columns().Items(1)->SetColor(kCustom); },
     {{150, 12, kCustom}, {50, 12, kBg}}},
    {"a custom-drawn row shows only what its handler drew",
     [](OptionsTree& t) {
       t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() +
                                           SO::toFullRowSelect);
       // Selection and drop mark are both switched on so that there is something to suppress:
       // either would show if the tree went on painting the row after the handler.
       t.SetSelected(t.Row(1), true);
       t.SetDropTarget(t.Row(1), TDropMode::dmBelow);
       t.OnBeforeItemPaint = [&t](TBaseArborTree*, TArborCanvas& canvas, PArborNode node,
                                  const TRect& r, bool& customDraw) {
         // Other rows return with customDraw untouched and are painted normally; the last probe,
         // in row 2, also shows that the handler's fill stayed within its own row.
         if (node != t.Row(1)) return;
         canvas.Brush().Color = kCustom;
         canvas.FillRect(r);
         customDraw = true;
       };
     },
     {{30, 37, kCustom}, {150, 37, kCustom}, {100, 48, kCustom}, {150, 62, kBg}}},
    {"an erase handler's colour wins over the row bands",
     [](OptionsTree& t) {
       // The band colour falls on rows 0 and 2, that is, on the odd ones counted from one, so row
       // 1 keeps the background.
       t.Colors().Set(TArborColors::OddRowColor, kOddRows);
       t.OnBeforeItemErase = [&t](TBaseArborTree*, TArborCanvas&, PArborNode node, const TRect&,
                                  TColor& color, TItemEraseAction& action) {
         if (node != t.Row(0)) return;
         color = kCustom;
         // The action is what makes the tree use the colour; row 2 is left alone and still shows
         // its band.
         action = TItemEraseAction::eaColor;
       };
       // Column 1 has a colour of its own, which would fill its cells and cover both the band and
       // the handler's colour. Taking the parent's colour lets them show.
       t.Header().Columns().Items(1)->SetOptions(t.Header().Columns().Items(1)->Options() +
                                                 TArborColumnOption::coParentColor);
     },
     {{150, 12, kCustom}, {150, 62, kOddRows}, {150, 37, kBg}}},
    {"a handled background keeps the handler's fill below the rows",
     [](OptionsTree& t) {
       // The area below the rows begins at y = 100. The probe at y = 12 checks that the handler's
       // fill does not replace the background of the rows themselves.
       t.OnPaintBackground = [](TBaseArborTree*, TArborCanvas& canvas, const TRect& r,
                                bool& handled) {
         canvas.Brush().Color = kCustom;
         canvas.FillRect(r);
         handled = true;
       };
     },
     {{50, 120, kCustom}, {150, 140, kCustom}, {50, 12, kBg}}},
    {"an unhandled background is the columns' colour",
     [](OptionsTree& t) {
       // Leaves handled as it was passed in, so the tree fills the area itself.
       t.OnPaintBackground = [](TBaseArborTree*, TArborCanvas&, const TRect&, bool&) {};
     },
     {{50, 120, kBg}}},
};

// Each case gets its own tree and one grab, which serves all its probes. Show comes before the
// setup because it takes the focus, and the unfocused case has to give it up afterwards.
TEST(ArborPaintOptions, CellAndRowPixels) {
  for (const PixelCase& c : kPixelCases) {
    SCOPED_TRACE(c.name);
    OptionsTree tree;
    tree.Show();
    c.setup(tree);
    const QImage shot = tree.Shot();
    for (const Probe& p : c.probes) {
      EXPECT_EQ(shot.pixel(p.x, p.y), Rgb(p.color)) << "at " << p.x << "," << p.y;
    }
  }
}

TEST(ArborPaintOptions, BlendedSelectionMixesIntoTheRow) {
  OptionsTree tree;
  tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() + P::toUseBlendedSelection);
  tree.Show();
  tree.SetSelected(tree.Row(1), true);
  const QImage shot = tree.ShotOverCheckerboard();
  // 128 of 255 parts selection colour over the row's background, and nothing
  // of what lay below the row: the same colour on black and on white squares.
  auto mix = [](int over, int under) { return (over * 128 + under * 127) / 255; };
  // Expected red is (200 * 128 + 10 * 127) / 255 = 105, green (10 * 128 + 200 * 127) / 255 = 104,
  // and blue stays 10. The tolerance of 2 absorbs rounding in the blend. Sixteen adjacent pixels
  // cover eight black and eight white squares, and a row that let them through would miss the
  // range.
  for (int y = 35; y < 39; ++y) {
    for (int x = 28; x < 32; ++x) {
      SCOPED_TRACE(testing::Message() << "at " << x << "," << y);
      const QRgb mixed = shot.pixel(x, y);
      EXPECT_NEAR(qRed(mixed), mix(200, 10), 2);
      EXPECT_NEAR(qGreen(mixed), mix(10, 200), 2);
      EXPECT_NEAR(qBlue(mixed), mix(10, 10), 2);
    }
  }
  // x = 70 lies on a white square and x = 71 on a black one, both past the highlight: the plain
  // part of the row has to be opaque as well.
  EXPECT_EQ(shot.pixel(70, 37), Rgb(kBg));
  EXPECT_EQ(shot.pixel(71, 37), Rgb(kBg));
}

// A row painted by its own handler starts as the tree's background: where
// the handler draws nothing the row shows neither the row composed before it
// in the row buffer (rows with a blended highlight are buffered) nor what lay
// below the tree (other rows are painted in place).
TEST(ArborPaintOptions, UntouchedPixelsOfACustomDrawnRowAreBackground) {
  // Runs the same expectations through both ways of composing a row, since what could show through
  // differs: the previous row's pixels in the buffer, or the squares below the tree.
  for (bool blended : {true, false}) {
    SCOPED_TRACE(blended ? "buffered rows" : "rows painted in place");
    OptionsTree tree;
    auto& o = tree.TreeOptions();
    // Multiple selection is needed for rows 0 and 1 to be highlighted together, and full rows put
    // the highlight of row 0 above every probed x.
    o.SetSelectionOptions(o.SelectionOptions() + SO::toFullRowSelect + SO::toMultiSelect);
    if (blended) o.SetPaintOptions(o.PaintOptions() + P::toUseBlendedSelection);
    tree.Show();
    tree.SetSelected(tree.Row(0), true);
    tree.SetSelected(tree.Row(1), true);
    tree.OnBeforeItemPaint = [&tree](TBaseArborTree*, TArborCanvas& canvas, PArborNode node,
                                     const TRect& r, bool& customDraw) {
      if (node != tree.Row(1)) return;
      // A mark at the row's left end; the rest is left as it is.
      canvas.Brush().Color = kCustom;
      canvas.FillRect(TRect{r.Left, r.Top, r.Left + 10, r.Bottom});
      customDraw = true;
    };
    const QImage shot = tree.ShotOverCheckerboard();
    // Confirms the precondition: row 0 must hold something other than background, or leftovers of
    // it in row 1 could not be noticed. The exact colour differs between the two modes, so it is
    // only compared as unequal.
    EXPECT_NE(shot.pixel(30, 12), Rgb(kBg)) << "the row above is highlighted";
    EXPECT_EQ(shot.pixel(5, 37), Rgb(kCustom));
    // The pairs 30 and 31, 150 and 151, and 37 and 38 cover squares of both colours; y = 26 and 48
    // come close to the row's upper and lower edges.
    for (int x : {30, 31, 90, 150, 151}) {
      for (int y : {26, 37, 38, 48}) {
        EXPECT_EQ(shot.pixel(x, y), Rgb(kBg)) << "at " << x << "," << y;
      }
    }
  }
}

TEST(ArborPaintOptions, HorizontalGridLinesCloseEveryRow) {
  OptionsTree tree;
  tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() + P::toShowHorzGridLines);
  tree.Show();
  const QImage shot = tree.Shot();
  // Counts instead of probing single pixels, so it does not matter on which pixel the dots of the
  // line begin.
  auto gridPixels = [&](int y) {
    int count = 0;
    for (int x = 0; x < 200; ++x) count += shot.pixel(x, y) == Rgb(kGrid);
    return count;
  };
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    // The last pixel rows are y = 24, 49, 74 and 99. A dotted line across 200 pixels sets about
    // every other one, so roughly 100; the limit of 95 leaves a little slack.
    EXPECT_GE(gridPixels(row * 25 + 24), 95) << "a dotted line along the row's last pixel row";
    EXPECT_EQ(gridPixels(row * 25 + 12), 0);
  }
  EXPECT_EQ(gridPixels(120), 0) << "none below the rows";
}

// The header's options move and shape what the rows paint: a visible header
// takes its height off the client area, the auto-size column fills the
// width, and the last column of an auto-sized header draws no grid line.
TEST(ArborPaintOptions, HeaderOptionsBehindTheRows) {
  const struct {
    const char* name;
    std::function<void(OptionsTree&)> setup;
    int rowTop;     // where row 0 starts
    int lineRight;  // the right edge of column 1 when a line is expected there, else 0
  } cases[] = {
      {"no header: rows start at the top", [](OptionsTree&) {}, 0, 199},
      {"a visible header moves the rows down by its height",
       [](OptionsTree& t) {
         // The height is left at its default, which the expected rowTop of 25 relies on.
         t.Header().SetOptions(t.Header().Options() + TArborHeaderOption::hoVisible);
       },
       25, 199},
      {"a taller header",
       [](OptionsTree& t) {
         t.Header().SetOptions(t.Header().Options() + TArborHeaderOption::hoVisible);
         t.Header().SetHeight(40);
       },
       40, 199},
      {"hoAutoResize: the last column fills the width and draws no line",
       [](OptionsTree& t) {
         // Narrowed to 50 first, so the columns add up to 150 and the auto-size column has to grow
         // back to 100 to fill the viewport. Without this the total of 200 checked below would
         // hold even if nothing were resized.
         t.Header().Columns().Items(1)->SetWidth(50);
         t.Header().SetAutoSizeIndex(1);
         t.Header().SetOptions(t.Header().Options() + TArborHeaderOption::hoAutoResize);
       },
       0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OptionsTree tree;
    auto& o = tree.TreeOptions();
    // Full lines run on below the last row, and that is where they are counted, away from the
    // cells and the highlight.
    o.SetPaintOptions(o.PaintOptions() + P::toShowVertGridLines + P::toFullVertGridLines);
    o.SetSelectionOptions(o.SelectionOptions() + SO::toFullRowSelect);
    // Fixed columns keep their lines at the window's right edge.
    tree.Header().Columns().Items(1)->SetFixed(true);
    tree.Show();
    c.setup(tree);
    tree.SetSelected(tree.Row(0), true);
    const QImage shot = tree.Shot();
    // The client height leaves out the header while the viewport includes it: a header of 40
    // leaves 150 - 40 = 110.
    EXPECT_EQ(tree.ClientHeight(), tree.viewport()->height() - c.rowTop);
    EXPECT_EQ(shot.pixel(50, c.rowTop + 12), Rgb(kSel)) << "row 0";
    // Without a header the probe would be at y = -12, outside the image. With one it falls into
    // the header, at 13 or 28.
    if (c.rowTop > 0) {
      EXPECT_NE(shot.pixel(50, c.rowTop - 12), Rgb(kSel)) << "the header band";
    }
    EXPECT_EQ(shot.pixel(50, c.rowTop + 37), Rgb(kBg)) << "row 1";
    EXPECT_EQ(tree.Header().Columns().TotalVisibleWidth(), 200);
    // Counts from the end of the fourth row to the bottom of the viewport. Under the 40-pixel
    // header only y 140 to 149 remain, so the limit of 5 must be passed within ten pixels; taller
    // headers or more rows would leave too few.
    auto gridBelowRows = [&](int x) {
      int count = 0;
      for (int y = c.rowTop + 100; y < shot.height(); ++y) count += shot.pixel(x, y) == Rgb(kGrid);
      return count;
    };
    EXPECT_GT(gridBelowRows(99), 5) << "the full-length line between the columns";
    // x = 199 is the last pixel of column 1. The comparison works both ways: a line must be there
    // when lineRight is 199 and must be missing when it is 0.
    EXPECT_EQ(gridBelowRows(199) > 5, c.lineRight == 199);
  }
}

// What Paint draws on a white image of the given size.
QImage PaintedOnWhite(int width, int height, const std::function<void(TArborCanvas&)>& paint) {
  // Painting to an image needs no window. The uniform start lets a test find what was drawn by
  // comparing with a second image made by a callback that draws nothing.
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  TArborCanvas canvas;
  canvas.SetPainter(&painter);
  paint(canvas);
  return image;
}

// ---- Events and states of one paint -----------------------------------------------------

TEST(ArborPaintOptions, EventOrderOfOnePaint) {
  // Declared before the tree and therefore destroyed after it, as the handlers keep a reference to
  // it.
  std::vector<std::string> events;
  OptionsTree tree;
  // Two rows take 50 of the 100 pixels painted below, so there is a free area left for the
  // PaintBackground event to report.
  tree.SetRootNodeCount(2);
  auto row = [&](PArborNode n) { return std::to_string(n->Index); };
  tree.OnBeforePaint = [&](TBaseArborTree*, TArborCanvas&) { events.push_back("BeforePaint"); };
  tree.OnAfterPaint = [&](TBaseArborTree*, TArborCanvas&) { events.push_back("AfterPaint"); };
  // The handlers only record. Leaving customDraw, the erase action and handled untouched keeps the
  // tree on its default path; a custom-drawn row would skip steps listed below.
  tree.OnBeforeItemPaint = [&](TBaseArborTree*, TArborCanvas&, PArborNode n, const TRect&, bool&) {
    events.push_back("BeforeItemPaint " + row(n));
  };
  tree.OnAfterItemPaint = [&](TBaseArborTree*, TArborCanvas&, PArborNode n, const TRect&) {
    events.push_back("AfterItemPaint " + row(n));
  };
  tree.OnBeforeItemErase = [&](TBaseArborTree*, TArborCanvas&, PArborNode n, const TRect&, TColor&,
                               TItemEraseAction&) {
    events.push_back("BeforeItemErase " + row(n));
  };
  tree.OnAfterItemErase = [&](TBaseArborTree*, TArborCanvas&, PArborNode n, const TRect&) {
    events.push_back("AfterItemErase " + row(n));
  };
  tree.OnBeforeCellPaint = [&](TBaseArborTree*, TArborCanvas&, PArborNode n, TColumnIndex c,
                               TArborCellPaintMode, TRect, TRect&) {
    events.push_back("BeforeCellPaint " + row(n) + "/" + std::to_string(c));
  };
  tree.OnAfterCellPaint = [&](TBaseArborTree*, TArborCanvas&, PArborNode n, TColumnIndex c,
                              const TRect&) {
    events.push_back("AfterCellPaint " + row(n) + "/" + std::to_string(c));
  };
  tree.OnPaintBackground = [&](TBaseArborTree*, TArborCanvas&, const TRect&, bool&) {
    events.push_back("PaintBackground");
  };
  PaintedOnWhite(200, 100, [&](TArborCanvas& canvas) {
    // Called directly on the canvas, so the log holds exactly one paint, with no extra ones
    // requested by the window system.
    tree.PaintTree(canvas, TRect{0, 0, 200, 100}, TPoint{0, 0}, kDefaultPaintTreeOptions);
  });
  // Each row contributes eight events, with the erase pair before the cells and the cells from
  // left to right; with the two outer events and the background that makes 2 * 8 + 3 = 19. The
  // background comes after the last row, not before the first.
  const std::vector<std::string> expected = {
      "BeforePaint",         "BeforeItemPaint 0",  "BeforeItemErase 0",   "AfterItemErase 0",
      "BeforeCellPaint 0/0", "AfterCellPaint 0/0", "BeforeCellPaint 0/1", "AfterCellPaint 0/1",
      "AfterItemPaint 0",    "BeforeItemPaint 1",  "BeforeItemErase 1",   "AfterItemErase 1",
      "BeforeCellPaint 1/0", "AfterCellPaint 1/0", "BeforeCellPaint 1/1", "AfterCellPaint 1/1",
      "AfterItemPaint 1",    "PaintBackground",    "AfterPaint"};
  EXPECT_EQ(events, expected);
}

// Calls PaintTree again from inside a paint. If the inner call painted rows, it would reach the
// same handler and recurse without end, so the tree has to turn it away while tsPainting is set.
TEST(ArborPaintOptions, NestedPaintFromAHandlerDoesNothing) {
  int paints = 0;
  int nestedItems = 0;
  std::vector<bool> painting;
  OptionsTree tree;
  // Records true on entering the painting state and false on leaving it, so a nested call that
  // touched the state would add entries or change their order.
  tree.OnStateChange = [&](TBaseArborTree*, TArborTreeStates enter, TArborTreeStates leave) {
    if (enter.contains(TArborTreeState::tsPainting)) painting.push_back(true);
    if (leave.contains(TArborTreeState::tsPainting)) painting.push_back(false);
  };
  QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  TArborCanvas canvas;
  canvas.SetPainter(&painter);
  tree.OnBeforePaint = [&](TBaseArborTree*, TArborCanvas&) { ++paints; };
  tree.OnAfterItemPaint = [&](TBaseArborTree*, TArborCanvas&, PArborNode, const TRect&) {
    // The difference in OnBeforePaint calls across the inner PaintTree shows whether it began a
    // paint of its own; nestedItems adds these up over the rows.
    const int before = paints;
    tree.PaintTree(canvas, TRect{0, 0, 200, 100}, TPoint{0, 0}, kDefaultPaintTreeOptions);
    nestedItems += paints - before;
  };
  tree.PaintTree(canvas, TRect{0, 0, 200, 100}, TPoint{0, 0}, kDefaultPaintTreeOptions);
  // The handler refers to the canvas, which is destroyed before the tree. Removing it keeps a
  // later paint from reaching a canvas that is gone.
  tree.OnAfterItemPaint = nullptr;
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(nestedItems, 0);
  // One entry and one exit: the refused inner calls must not clear the state while the outer paint
  // is still running.
  EXPECT_EQ(painting, (std::vector<bool>{true, false})) << "entered and left once";
  EXPECT_FALSE(tree.TreeStates().contains(TArborTreeState::tsPainting));
}

// ---- The rubber band and the header's drop mark ----------------------------------------

int ChangedPixels(const QImage& a, const QImage& b, const QRect& inside, int* outside = nullptr) {
  // Compares two images of the same size pixel by pixel and splits the differences by the given
  // rectangle. An empty rectangle contains no point, so every difference then counts as outside.
  int in = 0;
  int out = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) == b.pixel(x, y)) continue;
      (inside.contains(x, y) ? in : out)++;
    }
  }
  // The outside count is optional; callers that pass a pointer use it to check that nothing was
  // drawn beyond the expected area.
  if (outside != nullptr) *outside = out;
  return in;
}

TEST(ArborPaintOptions, RubberBandDottedOrBlended) {
  const struct {
    const char* name;
    TArborDrawSelectionMode mode;
    bool themes;
    bool blended;
  } cases[] = {
      {"dotted without themes", TArborDrawSelectionMode::smDottedRectangle, false, false},
      {"dotted on a themed system is blended", TArborDrawSelectionMode::smDottedRectangle, true,
       true},
      {"blended", TArborDrawSelectionMode::smBlendedRectangle, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OptionsTree tree;
    tree.SetDrawSelectionMode(c.mode);
    // The first argument lists states to enter, the second those to leave. Setting or clearing
    // tsUseThemes explicitly makes each case independent of whether the platform running the test
    // has themes.
    tree.DoStateChange(
        c.themes ? TArborTreeStates{TArborTreeState::tsUseThemes} : TArborTreeStates{},
        c.themes ? TArborTreeStates{} : TArborTreeStates{TArborTreeState::tsUseThemes});
    const QImage before = PaintedOnWhite(100, 60, [](TArborCanvas&) {});
    const QImage image = PaintedOnWhite(100, 60, [&](TArborCanvas& canvas) {
      // The right and bottom edges of a TRect are exclusive, so this band covers x 10 to 59 and y
      // 10 to 39, the same area as QRect(10, 10, 50, 30) below.
      tree.PaintSelectionRectangle(canvas, 0, TRect{10, 10, 60, 40}, TRect{0, 0, 100, 60});
    });
    // (35, 25) is the middle of the band, far from the frame. A dotted band leaves it white and a
    // blended one tints it, which is how the two are told apart.
    EXPECT_EQ(image.pixel(35, 25) != before.pixel(35, 25), c.blended) << "inside the band";
    int outside = 0;
    // Some pixels must change in either mode; for the dotted band these can only come from the
    // frame.
    EXPECT_GT(ChangedPixels(before, image, QRect(10, 10, 50, 30), &outside), 0) << "its frame";
    EXPECT_EQ(outside, 0);
  }
}

// The glyph is centred in the 30-pixel height, (30 - 24) / 2 = 3, and keeps 4 pixels from the
// column's edge: it starts at x = 4 on the left and at 200 - 4 - 24 = 172 on the right.
TEST(ArborPaintOptions, HeaderDropMarkBesideTheColumnEdge) {
  const struct {
    TArborDropMarkMode mode;
    QRect glyph;  // where the 24 x 24 glyph may draw
  } cases[] = {
      {TArborDropMarkMode::dmmNone, QRect()},
      {TArborDropMarkMode::dmmLeft, QRect(4, 3, 24, 24)},
      {TArborDropMarkMode::dmmRight, QRect(172, 3, 24, 24)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    OptionsTree tree;
    const QImage before = PaintedOnWhite(200, 30, [](TArborCanvas&) {});
    const QImage image = PaintedOnWhite(200, 30, [&](TArborCanvas& canvas) {
      tree.DoPaintHeaderDropMark(canvas, TRect{0, 0, 200, 30}, c.mode);
    });
    int outside = 0;
    // For dmmNone the rectangle is empty, so a single drawn pixel would turn up in the outside
    // count and fail the test.
    const int inside = ChangedPixels(before, image, c.glyph, &outside);
    EXPECT_EQ(outside, 0);
    // The rectangle is an outer limit, not a shape: the glyph has to draw something inside it, but
    // how much is left open.
    EXPECT_EQ(inside > 0, c.mode != TArborDropMarkMode::dmmNone);
  }
}

}  // namespace
}  // namespace orvelle
