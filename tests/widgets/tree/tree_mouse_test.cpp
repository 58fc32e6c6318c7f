// Hit testing and the mouse: clicks with Ctrl and Shift, presses on selected
// rows, the rubber band, right clicks with a menu (also on a selection),
// node-height tracking.

#include <gtest/gtest.h>

#include <QMenu>
#include <memory>

#include "widgets/tree/drag_manager.h"
#include "widgets/tree/support/arbor_interaction_support.h"

namespace orvelle {
namespace {

using H = THitPosition;
using test::InteractionTree;
using T = TArborTreeState;

// x runs along the row, and positions is the exact set expected. column is compared just for real
// rows, so the value in the header case has no effect.
struct HitCase {
  const char* name;
  int row;  // -1: the header band
  int x;
  TColumnIndex column;
  THitPositions positions;
};

TEST(ArborHitTest, HostTableGeometry) {
  InteractionTree tree(5);
  // Twenty characters need 20 * 7 + 2 * 4 = 148 px. The column has 100, so the label fills the
  // cell and x = 240 still hits it, where a short text would give hiOnItemRight.
  tree.texts[{1, 1}] = std::string(20, 'x');  // clipped in the 100 px column
  // A 36 px text centred in the 60 px column leaves 12 px on either side and spans 262 to 298. The
  // three centred cases, 255, 270 and 305, lie before, on and after it.
  tree.Header().Columns().Items(2)->SetAlignment(TAlignment::taCenter);
  tree.Show(500, 300);
  // Column 0 spans 0..150, column 1 150..250, column 2 250..310; "rowN" is
  // 4 * 7 + 2 * 4 = 36 px wide and starts at Margin 4.
  const HitCase cases[] = {
      {"indent of a childless node", 0, 2, 0, {H::hiOnItem, H::hiOnItemIndent}},
      {"label", 0, 20, 0, {H::hiOnItem, H::hiOnItemLabel}},
      {"right of a short label", 0, 100, 0, {H::hiOnItem, H::hiOnItemRight}},
      {"clipped text is all label", 1, 240, 1, {H::hiOnItem, H::hiOnItemLabel}},
      {"centred column, left of the text", 0, 255, 2, {H::hiOnItem, H::hiOnItemLeft}},
      {"centred column, on the text", 0, 270, 2, {H::hiOnItem, H::hiOnItemLabel}},
      {"centred column, right of the text", 0, 305, 2, {H::hiOnItem, H::hiOnItemRight}},
      {"beside every column", 0, 480, kInvalidColumn, {H::hiNowhere}},
      {"below the last row", 7, 20, 0, {H::hiNowhere}},
      {"header band", -1, 20, kNoColumn, {H::hiAbove}},
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QPoint p = c.row < 0 ? QPoint(c.x, 5) : tree.RowPoint(c.row, c.x);
    THitInfo hit;
    tree.GetHitTestInfoAt(p.x(), p.y(), true, hit);
    // Comparing the whole masks also catches a position reported in addition to the expected ones.
    EXPECT_EQ(hit.HitPositions.bits(), c.positions.bits());
    if (c.row >= 0) {
      EXPECT_EQ(hit.HitColumn, c.column);
    }
  }
}

TEST(ArborHitTest, ButtonAreaNeedsChildren) {
  InteractionTree tree(3, false);
  auto& o = tree.TreeOptions();
  o.SetPaintOptions(o.PaintOptions() + TArborPaintOption::toShowRoot +
                    TArborPaintOption::toShowButtons);
  // Row 1 alone gets a child, so the same x gives a button there and plain indent in row 0. The
  // two positions exclude each other.
  tree.AddChild(tree.Row(1));
  tree.Show(300, 200);
  THitInfo hit;
  // Indent 18: the button lies in the first indent level.
  const QPoint leaf = tree.RowPoint(0, 10);
  tree.GetHitTestInfoAt(leaf.x(), leaf.y(), true, hit);
  EXPECT_TRUE(hit.HitPositions.contains(H::hiOnItemIndent));
  EXPECT_FALSE(hit.HitPositions.contains(H::hiOnItemButton));
  const QPoint parent = tree.RowPoint(1, 10);
  tree.GetHitTestInfoAt(parent.x(), parent.y(), true, hit);
  EXPECT_TRUE(hit.HitPositions.contains(H::hiOnItemButton));
  EXPECT_FALSE(hit.HitPositions.contains(H::hiOnItemIndent));
  tree.Click(parent);
  EXPECT_TRUE(tree.GetExpanded(tree.Row(1))) << "a press on the button expands";
}

TEST(ArborMouse, ClickCtrlAndShiftSelection) {
  InteractionTree tree(10);
  int changes = 0;
  int doubleClicks = 0;
  tree.OnChange = [&](TBaseArborTree*, PArborNode) { ++changes; };
  tree.OnNodeDblClick = [&](TBaseArborTree*, const THitInfo& hit) {
    ++doubleClicks;
    EXPECT_EQ(hit.HitNode, tree.Row(3));
  };
  tree.Show();
  tree.Click(tree.RowPoint(2));
  EXPECT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{2}));
  EXPECT_EQ(tree.FocusedNode(), tree.Row(2));
  EXPECT_GT(changes, 0);
  // The Ctrl click adds row 4 and also moves the anchor to it. That is why the Shift click that
  // follows selects 4 to 6 and drops row 2, instead of reaching back to it.
  tree.Click(tree.RowPoint(4), Qt::ControlModifier);
  EXPECT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{2, 4}));
  tree.Click(tree.RowPoint(6), Qt::ShiftModifier);
  EXPECT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{4, 5, 6})) << "from the anchor";
  tree.Click(tree.RowPoint(5), Qt::ControlModifier);
  EXPECT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{4, 6})) << "Ctrl toggles";
  tree.Click(tree.RowPoint(8));
  EXPECT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{8}));
  // QTest sends ordinary presses and releases along with the double click, yet the handler must
  // run once. Afterwards neither button state may remain, or later moves would count as made with
  // the button down.
  QTest::mouseDClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, tree.RowPoint(3));
  EXPECT_EQ(doubleClicks, 1);
  EXPECT_FALSE(tree.InState(T::tsLeftButtonDown));
  EXPECT_FALSE(tree.InState(T::tsLeftDblClick));
}

TEST(ArborMouse, PressOnASelectedRow) {
  for (TArborDragMode mode : {TArborDragMode::dmManual, TArborDragMode::dmAutomatic}) {
    SCOPED_TRACE(mode == TArborDragMode::dmManual ? "manual drag" : "automatic drag");
    InteractionTree tree(10);
    tree.SetDragMode(mode);
    tree.Show();
    tree.Click(tree.RowPoint(4));
    tree.Click(tree.RowPoint(6), Qt::ShiftModifier);
    ASSERT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{4, 5, 6}));
    // With automatic dragging the tree cannot tell yet whether a click or a drag begins. It keeps
    // the three rows and notes tsClearPending; the release without a drag then reduces the
    // selection to row 5. Manual dragging has to reach the same end state.
    tree.Press(tree.RowPoint(5));
    if (mode == TArborDragMode::dmAutomatic) {
      EXPECT_EQ(tree.SelectedIndexes().size(), 3u) << "a drag may still take them all";
      EXPECT_TRUE(tree.InState(T::tsClearPending));
    }
    tree.Release(tree.RowPoint(5));
    EXPECT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{5}));
    EXPECT_FALSE(tree.InState(T::tsClearPending));
  }
}

TEST(ArborMouse, PressAndDragKeepsTheSelection) {
  InteractionTree tree(10);
  tree.SetDragMode(TArborDragMode::dmAutomatic);
  int starts = 0;
  int ends = 0;
  tree.OnStartDrag = [&](TBaseArborTree*, QObject*&) { ++starts; };
  tree.OnEndDrag = [&](TBaseArborTree*, QObject*, int, int) { ++ends; };
  tree.Show();
  tree.Click(tree.RowPoint(4));
  tree.Click(tree.RowPoint(6), Qt::ShiftModifier);
  tree.Press(tree.RowPoint(5));
  // Four pixels are still a click with an unsteady hand, so no drag may start. The move to row 8
  // then does start one.
  tree.Drag(tree.RowPoint(5) + QPoint(0, 4));
  EXPECT_FALSE(DragManager::Instance().Dragging()) << "within the threshold";
  tree.Drag(tree.RowPoint(8));
  EXPECT_TRUE(DragManager::Instance().Dragging(&tree));
  EXPECT_EQ(starts, 1);
  // The release ends the drag and must not carry out the reduction that a plain click on a
  // selected row causes, so rows 4 to 6 stay selected.
  tree.Release(tree.RowPoint(8));
  EXPECT_FALSE(DragManager::Instance().Dragging());
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{4, 5, 6}));
  EXPECT_FALSE(tree.InState(T::tsLeftButtonDown));
  EXPECT_FALSE(tree.InState(T::tsDragging));
}

TEST(ArborMouse, RubberBandStartsPastTheThreshold) {
  InteractionTree tree(5);
  tree.Show(500, 300);
  tree.Click(tree.RowPoint(0));
  // The tree has rows 0 to 4, so row 7 is empty space; a band pulled up from there reaches row 4
  // first.
  const QPoint start = tree.RowPoint(7, 60);  // below the last row
  tree.Press(start);
  EXPECT_TRUE(tree.SelectedIndexes().empty()) << "a press on empty space clears";
  EXPECT_TRUE(tree.InState(T::tsDrawSelPending));
  // The press has already cleared the selection, but the band itself waits in tsDrawSelPending
  // until the pointer has moved far enough.
  tree.Drag(start + QPoint(-3, -4));
  EXPECT_TRUE(tree.InState(T::tsDrawSelPending)) << "within the drag distance";
  EXPECT_FALSE(tree.InState(T::tsDrawSelecting));
  tree.Drag(tree.RowPoint(3, 40));
  EXPECT_TRUE(tree.InState(T::tsDrawSelecting));
  EXPECT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{3, 4}));
  tree.Drag(tree.RowPoint(1, 40));
  EXPECT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{1, 2, 3, 4}));
  {
    // What the user sees: the band from the press point to the pointer.
    const QImage shot = tree.Shot();
    test::SaveTestPicture(shot, "arbor_rubber_band");
    // The band spans x from 40 to 60, so 50 lies inside it and 200 outside. Both pixels are taken
    // at the same height below the last row, where no text can cause the difference.
    const QRgb inside = shot.pixel(50, tree.RowPoint(5, 0).y() + 30);
    const QRgb outside = shot.pixel(200, tree.RowPoint(5, 0).y() + 30);
    EXPECT_NE(inside, outside) << "the band is drawn over the empty area";
  }
  // The selection follows the band as it shrinks: going back from row 1 to row 4 releases rows 1
  // to 3.
  tree.Drag(tree.RowPoint(4, 40));
  EXPECT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{4})) << "rows left behind drop out";
  tree.Release(tree.RowPoint(4, 40));
  EXPECT_FALSE(tree.InState(T::tsDrawSelecting));
  EXPECT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{4}));
}

TEST(ArborMouse, CtrlRubberBandToggles) {
  InteractionTree tree(6);
  tree.Show(500, 300);
  tree.Click(tree.RowPoint(1));
  // The Ctrl press on empty space keeps row 1 selected. The band then covers rows 0 to 5 and
  // reverses each of them, so row 1 drops out and the other five join.
  tree.Press(tree.RowPoint(8, 60), Qt::ControlModifier);
  tree.Drag(tree.RowPoint(0, 40), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{0, 2, 3, 4, 5}));
  tree.Release(tree.RowPoint(0, 40), Qt::ControlModifier);
}

TEST(ArborMouse, RightClickSelectsBeforeTheMenu) {
  InteractionTree tree(6);
  auto menu = std::make_unique<QMenu>();
  menu->addAction("Edit");
  std::vector<uint32_t> selectedWhenAsked;
  // Notes the selection at the moment the tree asks for the menu. Row 1 was selected before, so
  // finding row 3 here shows that the right click selected it first; a menu command acts on the
  // row under the pointer.
  tree.OnGetPopupMenu = [&](TBaseArborTree*, PArborNode node, TColumnIndex, TPoint, bool&,
                            QMenu*& popup) {
    if (node == nullptr) return;
    selectedWhenAsked = tree.SelectedIndexes();
    popup = menu.get();
  };
  tree.Show();
  tree.Click(tree.RowPoint(1));
  tree.Click(tree.RowPoint(3), Qt::NoModifier, Qt::RightButton);
  EXPECT_EQ(selectedWhenAsked, (std::vector<uint32_t>{3}));
  EXPECT_TRUE(menu->isVisible());
  // The menu carries the tree that opened it in a property, so an action shared by several trees
  // can find out which one it was called for.
  EXPECT_EQ(menu->property("popupComponent").value<QObject*>(), &tree);
  menu->hide();
  EXPECT_FALSE(tree.InState(T::tsRightButtonDown));
}

// As in the host table: rows dragged by the whole row, a pop-up menu. A
// right click on a selected row keeps the selection for the menu's command;
// on a row outside the selection it selects that row alone.
TEST(ArborMouse, RightClickOnASelectedRowKeepsTheSelection) {
  InteractionTree tree(6);
  tree.SetDragMode(TArborDragMode::dmAutomatic);
  auto menu = std::make_unique<QMenu>();
  menu->addAction("Remove");
  tree.SetPopupMenu(menu.get());
  tree.Show();
  tree.Click(tree.RowPoint(1));
  tree.Click(tree.RowPoint(3), Qt::ControlModifier);
  tree.Click(tree.RowPoint(4), Qt::ControlModifier);
  tree.Click(tree.RowPoint(3), Qt::NoModifier, Qt::RightButton);
  EXPECT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{1, 3, 4}));
  EXPECT_TRUE(menu->isVisible());
  // A right click must not leave the pending reduction that a left press on a selected row notes
  // in this drag mode, or the selection could still be lost after the menu had opened.
  EXPECT_FALSE(tree.InState(T::tsClearPending));
  menu->hide();
  tree.Click(tree.RowPoint(5), Qt::NoModifier, Qt::RightButton);
  EXPECT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{5}));
  menu->hide();
  // A left click on a selected row still selects that row alone.
  tree.Click(tree.RowPoint(1), Qt::ControlModifier);
  // The Ctrl click has just added row 1 to row 5, so this plain click really lands on a selected
  // row and must drop row 5.
  tree.Click(tree.RowPoint(1));
  EXPECT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{1}));
}

TEST(ArborMouse, NodeHeightNeverBelowOnePixel) {
  InteractionTree tree(6);
  auto& o = tree.TreeOptions();
  o.SetMiscOptions(o.MiscOptions() + TArborMiscOption::toNodeHeightResize);
  tree.Header().Columns().Items(0)->SetOptions(tree.Header().Columns().Items(0)->Options() +
                                               TArborColumnOption::coFixed);
  tree.Show();
  const int rowHeight = static_cast<int>(tree.DefaultNodeHeight());
  const int rowTop = tree.RowPoint(2).y() - rowHeight / 2;
  // Two pixels above the lower edge of row 2, close enough for the press to take hold of the edge
  // instead of selecting.
  const QPoint lower(60, rowTop + rowHeight - 2);
  tree.Press(lower);
  EXPECT_TRUE(tree.InState(T::tsNodeHeightTrackPending));
  tree.Drag(lower + QPoint(0, 10));
  // The new height is the distance from the top of the row to the pointer. For a 25 px row the
  // press is at 23, and 10 px further down gives 33, not 35.
  EXPECT_EQ(tree.NodeHeight(tree.Row(2)), static_cast<uint32_t>(rowHeight - 2 + 10));
  // The pointer is now above the top of the row, so the distance would be negative. The height
  // stops at 1 px, which leaves an edge that can be pulled open again.
  tree.Drag(QPoint(60, 0));
  EXPECT_EQ(tree.NodeHeight(tree.Row(2)), 1u);
  tree.Release(QPoint(60, 0));
  // Both neighbours keep their height; the tracking changes just the row whose edge was pressed.
  EXPECT_EQ(tree.NodeHeight(tree.Row(1)), static_cast<uint32_t>(rowHeight));
  EXPECT_EQ(tree.NodeHeight(tree.Row(3)), static_cast<uint32_t>(rowHeight));
  EXPECT_FALSE(tree.InState(T::tsNodeHeightTracking));
}

}  // namespace
}  // namespace orvelle
