// Hints and tooltips on real help events, and the owner-drawn tree.

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QScreen>

#include "widgets/tree/draw_tree.h"
#include "widgets/tree/hint_window.h"
#include "widgets/tree/support/arbor_interaction_support.h"

namespace orvelle {
namespace {

using test::InteractionTree;

// Sends tooltip events to a tree's viewport and checks which hint window the tree shows, what it
// says and where it lies. The events go through sendEvent, which returns only after delivery, so a
// test can check the result on its next line. HintTree supplies one cell whose text does not fit
// its column, and DrawTree supplies a tree without texts whose pixels are compared. Between two
// requests the tests often move the mouse to another cell, since a hint lasts while the mouse
// stays in its cell.
void Help(QWidget* viewport, QPoint p) {
  QHelpEvent event(QEvent::ToolTip, p, viewport->mapToGlobal(p));
  QApplication::sendEvent(viewport, &event);
}

// The long text sits in row 1, column 1, so a help event there has clipped text to show, while row
// 0 in column 0 fits and gives the opposite case.
class HintTree : public InteractionTree {
 public:
  HintTree() : InteractionTree(6) {
    texts[{1, 1}] = std::string(20, 'x');  // 148 px in a 100 px column
    Show(500, 300);
  }
  // HintWindow can be null as long as no hint was shown, so the null test must come first.
  bool HintShown() { return HintWindow() != nullptr && HintWindow()->isVisible(); }
  // Dereferences the window without a test, so call it only after an ASSERT that the hint is
  // shown.
  QPoint HintPos() { return HintWindow()->geometry().topLeft(); }
};

TEST(ArborHint, FittingTextShowsNothing) {
  HintTree tree;
  Help(tree.viewport(), tree.RowPoint(0, 20));
  EXPECT_FALSE(tree.HintShown());
  // Beyond the missing window, the tree must keep no trace of the request: no hint rectangle and
  // no hint state.
  EXPECT_TRUE(tree.LastHintRect().IsEmpty());
  EXPECT_FALSE(tree.InState(TArborTreeState::tsHint));
}

TEST(ArborHint, ClippedCellShowsTheFullTextOverIt) {
  HintTree tree;
  // The handler makes the cell text bold while painting, so a bold hint font below shows that the
  // hint takes its style from this handler and not just from the tree's plain font.
  tree.OnPaintText = [](TBaseArborTree*, TArborCanvas& canvas, PArborNode, TColumnIndex,
                        TVSTTextType) { canvas.Font().SetStyle({TFontStyle::fsBold}); };
  Help(tree.viewport(), tree.RowPoint(1, 200));
  ASSERT_TRUE(tree.HintShown());
  EXPECT_EQ(tree.HintWindow()->HintText(), std::string(20, 'x'));
  const TRect text = tree.GetDisplayRect(tree.Row(1), 1, true, true, true);
  // A tooltip lies on the text itself: its top left corner is that of the text rectangle, in
  // screen coordinates.
  EXPECT_EQ(tree.HintPos(), tree.viewport()->mapToGlobal(QPoint(text.Left, text.Top)));
  EXPECT_TRUE(tree.HintWindow()->HintFont().bold()) << "styled like the cell";
  EXPECT_TRUE(tree.InState(TArborTreeState::tsHint));
  test::SaveTestPicture(tree.HintWindow()->grab().toImage(), "arbor_tooltip");
  // Leaving the cell hides it; hiding clears the window's data.
  tree.Move(tree.RowPoint(3, 200));
  EXPECT_FALSE(tree.HintShown());
  // The window object outlives the hiding, so it can still be asked here. With its tree pointer
  // reset, it has nothing to measure and gives an empty rectangle.
  EXPECT_EQ(tree.HintWindow()->HintData().Tree, nullptr);
  EXPECT_TRUE(tree.HintWindow()->CalcHintRect(200, "text", nullptr).IsEmpty());
}

TEST(ArborHint, HintModeBelowTheRowWithoutRecomputing) {
  HintTree tree;
  tree.SetHintMode(TArborHintMode::hmHint);
  int asked = 0;
  // In this mode the text comes from the handler, so even cells whose text fits get a hint. The
  // counter shows how often the tree asks.
  tree.OnGetHint = [&](TBaseArborTree*, PArborNode node, TColumnIndex column,
                       TArborTooltipLineBreakStyle&, std::string& text) {
    ++asked;
    text = "hint " + std::to_string(node->Index) + "/" + std::to_string(column);
  };
  // Starting 10 px higher leaves room for the second request: adding (30, 5) gives x 50 and a
  // point 5 px above RowPoint, still in row 2 and column 0.
  const QPoint p = tree.RowPoint(2, 20) - QPoint(0, 10);
  Help(tree.viewport(), p);
  ASSERT_TRUE(tree.HintShown());
  EXPECT_EQ(tree.HintWindow()->HintText(), "hint 2/0");
  const TRect row = tree.GetDisplayRect(tree.Row(2), kNoColumn, false);
  // A hint of this kind starts 2 px below the row's bottom edge, so it does not cover the row.
  EXPECT_EQ(tree.HintPos().y(), tree.viewport()->mapToGlobal(QPoint(0, row.Bottom + 2)).y());
  Help(tree.viewport(), p + QPoint(30, 5));
  EXPECT_EQ(asked, 1) << "the same cell asks nothing again";
  // Column 1 of the same row is a different cell, so the handler is asked a second time and gets
  // the new column.
  tree.Move(tree.RowPoint(2, 200));
  Help(tree.viewport(), tree.RowPoint(2, 200) - QPoint(0, 10));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(tree.HintWindow()->HintText(), "hint 2/1");
}

TEST(ArborHint, SuppressedWithoutShowHintOrDuringARubberBand) {
  HintTree tree;
  // The request goes to the clipped cell, which would show a hint otherwise, so its absence comes
  // from ShowHint alone.
  tree.SetShowHint(false);
  Help(tree.viewport(), tree.RowPoint(1, 200));
  EXPECT_FALSE(tree.HintShown());
  tree.SetShowHint(true);
  // The tree has rows 0 to 5, so row 8 is empty space below them. Dragging from there up to row 4
  // starts a rubber band instead of a node drag.
  tree.Press(tree.RowPoint(8, 60));
  tree.Drag(tree.RowPoint(4, 60));
  ASSERT_TRUE(tree.InState(TArborTreeState::tsDrawSelecting));
  Help(tree.viewport(), tree.RowPoint(1, 200));
  EXPECT_FALSE(tree.HintShown());
  tree.Release(tree.RowPoint(4, 60));
  // The same request as before succeeds once the button is released, so only the running selection
  // held it back.
  Help(tree.viewport(), tree.RowPoint(1, 200));
  EXPECT_TRUE(tree.HintShown());
}

// While ParentShowHint holds, a tree shows hints as the tree it lies in
// says, also across a plain widget between them, and under plain widgets
// alone it shows them. Setting ShowHint makes the choice the tree's own;
// ending the link keeps the value it followed.
TEST(ArborHint, ParentShowHintFollowsTheTreeAbove) {
  TArborStringTree outer;
  outer.resize(600, 400);
  InteractionTree inner(6);
  inner.texts[{1, 1}] = std::string(20, 'x');
  inner.setParent(&outer);
  inner.setGeometry(0, 0, 560, 360);
  outer.SetShowHint(false);
  inner.SetParentShowHint(true);
  outer.show();
  QApplication::setActiveWindow(&outer);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&outer));
  // Moves to row 3 first so that a window left from an earlier call is gone; otherwise it would
  // count as shown even if the new request did nothing.
  auto hintShown = [&inner] {
    inner.Move(inner.RowPoint(3, 200));
    Help(inner.viewport(), inner.RowPoint(1, 200));
    return inner.HintWindow() != nullptr && inner.HintWindow()->isVisible();
  };
  EXPECT_FALSE(inner.ShowHint());
  EXPECT_FALSE(hintShown());
  outer.SetShowHint(true);
  EXPECT_TRUE(inner.ShowHint());
  EXPECT_TRUE(hintShown());
  outer.SetShowHint(false);
  EXPECT_FALSE(hintShown());

  // Setting the value directly also ends the link, which is why ParentShowHint reads false
  // afterwards.
  inner.SetShowHint(true);
  EXPECT_FALSE(inner.ParentShowHint());
  EXPECT_TRUE(hintShown()) << "its own choice now";
  inner.SetParentShowHint(true);
  EXPECT_FALSE(inner.ShowHint()) << "the parent's again";
  inner.SetParentShowHint(false);
  // The link ended while the outer tree said false, so its later change to true must not reach the
  // inner tree.
  outer.SetShowHint(true);
  EXPECT_FALSE(inner.ShowHint()) << "kept from the link";

  QWidget panel(&outer);
  TArborStringTree nested(&panel);
  nested.SetParentShowHint(true);
  // The outer tree was set to true just above, and the nested tree must find it through the panel,
  // which has no such setting.
  EXPECT_TRUE(nested.ShowHint());
  outer.SetShowHint(false);
  EXPECT_FALSE(nested.ShowHint()) << "through the plain widget between";
  QWidget plain;
  TArborStringTree lone(&plain);
  // Set to false beforehand so that the true expected below can only come from the rule for a
  // missing tree above.
  lone.SetShowHint(false);
  lone.SetParentShowHint(true);
  EXPECT_TRUE(lone.ShowHint()) << "no tree above";
}

TEST(ArborHint, NeverLeftOfTheClientArea) {
  HintTree tree;
  tree.Show(300, 300);
  tree.SetOffsetX(-160);  // column 1's text now starts left of the window
  ASSERT_EQ(tree.OffsetX(), -160);
  // With an offset of -160, x 40 in the window is x 200 in the content, the same spot in column 1
  // that other tests use.
  Help(tree.viewport(), tree.RowPoint(1, 40));
  ASSERT_TRUE(tree.HintShown());
  // The text's own left edge is outside the window, so the hint starts at the client area's left
  // edge instead.
  EXPECT_EQ(tree.HintPos().x(), tree.viewport()->mapToGlobal(QPoint(0, 0)).x());
}

TEST(ArborHint, HeaderHintAndScreenEdge) {
  HintTree tree;
  tree.Header().SetOptions(tree.Header().Options() + TArborHeaderOption::hoShowHint);
  tree.Header().Columns().Items(2)->SetHint("The grade from A to F");
  Help(tree.viewport(), QPoint(270, 10));
  ASSERT_TRUE(tree.HintShown());
  EXPECT_EQ(tree.HintWindow()->HintText(), "The grade from A to F");
  // A header hint hangs directly from the header's bottom edge.
  EXPECT_EQ(tree.HintPos().y(), tree.viewport()->mapToGlobal(QPoint(0, tree.HeaderHeight())).y());
  tree.Move(QPoint(100, 10));
  Help(tree.viewport(), QPoint(100, 10));
  EXPECT_FALSE(tree.HintShown()) << "a column without hint text";
  // Near the screen's right edge the window is pulled back onto it.
  const QRect screen = tree.screen()->availableGeometry();
  // Puts the tree's left edge 250 px before the screen's right edge, which leaves about 50 px
  // right of the hinted point for a text 148 px wide.
  tree.move(screen.right() - 250, screen.top() + 50);
  QApplication::processEvents();
  tree.Move(tree.RowPoint(5, 20));
  Help(tree.viewport(), tree.RowPoint(1, 200));
  ASSERT_TRUE(tree.HintShown());
  EXPECT_LE(tree.HintWindow()->geometry().right(), screen.right());
}

// ---- The draw tree -----------------------------------------------------------------

class DrawTree : public TCustomArborDrawTree {
 public:
  DrawTree() {
    // Without root indentation, lines and buttons, just the background and the selection are left
    // to paint, which the two-colour pixel check relies on.
    auto& o = TreeOptions();
    o.SetPaintOptions(o.PaintOptions() - TArborPaintOption::toShowRoot -
                      TArborPaintOption::toShowTreeLines - TArborPaintOption::toShowButtons);
    SetColor(RGBColor(10, 200, 10));
    SetRootNodeCount(4);
    resize(300, 200);
    show();
    QApplication::setActiveWindow(this);
    // EXPECT is used since the ASSERT macros return from the function and cannot stand in a
    // constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
    setFocus();
  }
  // Goes to the viewport with no button held, so the tree sees hovering and not a drag.
  void Move(QPoint p) {
    QMouseEvent move(QEvent::MouseMove, QPointF(p), viewport()->mapToGlobal(QPointF(p)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &move);
  }
  using TBaseArborTree::GetHitTestInfoAt;
  using TCustomArborDrawTree::DoGetNodeWidth;
};

TEST(ArborDrawTree, WithoutHandlersOnlyThePipelinePaints) {
  DrawTree tree;
  tree.SetSelected(tree.GetFirst(), true);
  const QImage shot = tree.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRgb background = qRgb(10, 200, 10);
  const QRgb selection = shot.pixel(150, 12);
  // Guards the loop below: if the selection were not painted, both colours would be equal and the
  // loop would prove little.
  EXPECT_NE(selection, background);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 280; ++x) {
      const QRgb p = shot.pixel(x, y);
      ASSERT_TRUE(p == background || p == selection) << x << "," << y;
    }
  }
  int cells = 0;
  tree.OnDrawCell = [&](TBaseArborTree*, const TArborPaintContext& context) {
    ++cells;
    context.Canvas->Brush().Color = RGBColor(200, 0, 0);
    context.Canvas->FillRect(context.ContentRect);
  };
  // Grabbing repaints at once, and with no columns each of the four nodes is one cell, hence four
  // calls.
  tree.viewport()->grab();
  EXPECT_EQ(cells, 4);
}

TEST(ArborDrawTree, NodeWidthIsTwiceTheTextMargin) {
  DrawTree tree;
  PArborNode node = tree.GetFirst();
  EXPECT_EQ(tree.DoGetNodeWidth(node, kNoColumn, nullptr), 2 * tree.TextMargin());
  THitInfo hit;
  tree.GetHitTestInfoAt(tree.Margin() + 2, 12, true, hit);
  EXPECT_TRUE(hit.HitPositions.contains(THitPosition::hiOnItemLabel));
  // The label spans 2 * TextMargin from the margin on, so 3 px past its end counts as right of the
  // item.
  tree.GetHitTestInfoAt(tree.Margin() + 2 * tree.TextMargin() + 3, 12, true, hit);
  EXPECT_TRUE(hit.HitPositions.contains(THitPosition::hiOnItemRight));
  tree.OnMeasureCellWidth = [](TBaseArborTree*, TArborCanvas&, PArborNode, TColumnIndex,
                               int& width) { width = 120; };
  EXPECT_EQ(tree.DoGetNodeWidth(node, kNoColumn, nullptr), 120);
  // The range is computed anew with the handler's width: the margin plus 120, the widest node.
  tree.UpdateHorizontalRange();
  EXPECT_EQ(tree.RangeX(), tree.Margin() + 120);
}

TEST(ArborDrawTree, OwnerDrawnHintsNeedASize) {
  DrawTree tree;
  tree.SetHintMode(TArborHintMode::hmHint);
  int drawn = 0;
  tree.OnDrawHint = [&](TBaseArborTree*, TArborCanvas& canvas, PArborNode, TRect r, TColumnIndex) {
    ++drawn;
    canvas.Brush().Color = RGBColor(250, 200, 0);
    canvas.FillRect(r);
  };
  Help(tree.viewport(), QPoint(10, 12));
  // Both outcomes are allowed because the window may not have been created at all.
  EXPECT_TRUE(tree.HintWindow() == nullptr || !tree.HintWindow()->isVisible());
  tree.OnGetHintSize = [](TBaseArborTree*, PArborNode, TColumnIndex, TRect& r) {
    r = TRect{0, 0, 90, 30};
  };
  // Another row makes this a new cell, so the tree asks again and now gets a size.
  tree.Move(QPoint(10, 40));
  Help(tree.viewport(), QPoint(10, 40));
  ASSERT_NE(tree.HintWindow(), nullptr);
  ASSERT_TRUE(tree.HintWindow()->isVisible());
  EXPECT_EQ(tree.HintWindow()->size(), QSize(90, 30));
  // Grabbing paints the hint, so the drawn counter and the pixel are checked after it. Point (40,
  // 15) lies well inside the 90 by 30 area.
  const QImage hint = tree.HintWindow()->grab().toImage();
  EXPECT_GT(drawn, 0);
  EXPECT_EQ(hint.pixelColor(40, 15), QColor(250, 200, 0));
}

}  // namespace
}  // namespace orvelle
