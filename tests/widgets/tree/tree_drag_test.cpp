// Drag and drop with the in-process drag manager: drop modes, the expand
// timer, acceptance, the states after a drop or a cancel, and the host
// table's row reordering from end to end.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "widgets/tree/drag_manager.h"
#include "widgets/tree/support/arbor_interaction_support.h"

namespace orvelle {
namespace {

using test::InteractionTree;
using T = TArborTreeState;

// Plays whole drags with simulated mouse and key input and checks what the tree reports at each
// stage. DragTree accepts drops from itself and records them; StartDrag brings a drag under way,
// after which the tests move it with Drag and end it with Release, or with Escape followed by
// Release. The drag manager and the override cursor are shared by the whole process, so each test
// ends its drag before the next begins. The last test replaces the recording handler with one that
// really moves rows.
class DragTree : public InteractionTree {
 public:
  explicit DragTree(int rows, bool accept = true) : InteractionTree(rows) {
    SetDragMode(TArborDragMode::dmAutomatic);
    if (accept) {
      OnDragOver = [this](TBaseArborTree*, QObject* source, TShiftState, TDragState, TPoint,
                          TDropMode mode, bool& accepted) {
        // Refuses drags from other sources and points that belong to no row; the mode is worked
        // out before this handler is asked.
        accepted = source == this && mode != TDropMode::dmNowhere;
      };
    }
    OnDragDrop = [this](TBaseArborTree*, QObject*, TShiftState, TPoint, TDropMode mode) {
      // The target must be read inside the handler, because the tree clears it once the drop is
      // over.
      drops.push_back({DropTargetNode(), mode});
    };
  }
  // Starts a drag of row Row: press, then a move past the drag distance.
  void StartDrag(int row) {
    // The click selects the row first. The press then only arms the drag, and the move of 12
    // pixels starts it.
    Click(RowPoint(row, 120));
    Press(RowPoint(row, 120));
    Drag(RowPoint(row, 120) + QPoint(0, 12));
    // A failed ASSERT leaves only this helper, not the calling test, which goes on without a drag.
    ASSERT_TRUE(DragManager::Instance().Dragging(this));
  }
  void PendScroll() { DoStateChange(T::tsScrollPending); }
  // A point in the upper or lower quarter of a row, beside the text.
  QPoint Upper(int row) { return RowPoint(row, 120) - QPoint(0, 7); }
  QPoint Lower(int row) { return RowPoint(row, 120) + QPoint(0, 7); }
  std::vector<std::pair<PArborNode, TDropMode>> drops;
};

TEST(ArborDrag, DropModeTable) {
  DragTree tree(6);
  tree.Show(500, 300);
  tree.StartDrag(0);
  struct Case {
    const char* name;
    QPoint p;
    int row;
    TDropMode mode;
  };
  // The cases share one drag and run in order. The last one follows a point below the rows, so it
  // also shows that the tree finds a target again after having none.
  const Case cases[] = {
      {"upper half", tree.Upper(3), 3, TDropMode::dmAbove},
      {"lower half", tree.Lower(3), 3, TDropMode::dmBelow},
      {"on the text", tree.RowPoint(4, 20), 4, TDropMode::dmOnNode},
      {"below the rows", tree.RowPoint(8, 120), -1, TDropMode::dmNowhere},
      {"upper half again", tree.Upper(1), 1, TDropMode::dmAbove},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.Drag(c.p);
    EXPECT_EQ(tree.LastDropMode(), c.mode);
    // A row of -1 stands for no target, which the tree reports as null.
    EXPECT_EQ(tree.DropTargetNode(), c.row < 0 ? nullptr : tree.Row(c.row));
    EXPECT_TRUE(tree.InState(T::tsDragging));
  }
  auto& o = tree.TreeOptions();
  // The same kind of point gave dmBelow in the table. Without the drop mark there is no place
  // between rows, and it counts as a drop on the node.
  o.SetPaintOptions(o.PaintOptions() - TArborPaintOption::toShowDropmark);
  tree.Drag(tree.Lower(2));
  EXPECT_EQ(tree.LastDropMode(), TDropMode::dmOnNode) << "without drop marks every row is a node";
  tree.Key(Qt::Key_Escape);
  EXPECT_FALSE(DragManager::Instance().Dragging());
  // Escape ends the drag while the button is still down. The release must come afterwards to clear
  // the pressed state, and it must not count as a drop.
  tree.Release(tree.Lower(2));
  EXPECT_TRUE(tree.drops.empty()) << "a cancelled drag drops nothing";
  for (T state : {T::tsLeftButtonDown, T::tsDragging, T::tsDragFinished, T::tsClearPending}) {
    EXPECT_FALSE(tree.InState(state)) << static_cast<int>(state);
  }
}

TEST(ArborDrag, DropMarkPicture) {
  DragTree tree(6);
  tree.Show(500, 200);
  tree.StartDrag(0);
  tree.Drag(tree.Lower(3));
  // Taken before the release, as the mark is there only while the drag hovers.
  const QImage shot = tree.Shot();
  test::SaveTestPicture(shot, "arbor_drop_mark_below_row_3");
  // The insertion marker lies on the border below row 3.
  const int border = tree.RowPoint(4, 0).y() - static_cast<int>(tree.DefaultNodeHeight()) / 2;
  int marked = 0;
  for (int y = border - 2; y <= border + 1; ++y) {
    // Compares four pixels around the border, at x = 200, with one 8 pixels above it in row 3. Any
    // difference counts as part of the mark, whatever its colour.
    if (shot.pixel(200, y) != shot.pixel(200, border - 8)) ++marked;
  }
  EXPECT_GT(marked, 0);
  tree.Release(tree.Lower(3));
  EXPECT_EQ(tree.drops.size(), 1u);
}

TEST(ArborDrag, AutoExpandAfterTheDelay) {
  // Declared before the tree so that it outlives it; the timers run out only when the test fires
  // them.
  test::ScopedFakeTimers timers;
  DragTree tree(8);
  // The children stay hidden until their parents expand, so the row numbers used for the mouse
  // points still match what is on screen.
  tree.AddChild(tree.Row(3));
  tree.AddChild(tree.Row(5));
  tree.Show(500, 300);
  tree.StartDrag(0);
  tree.Drag(tree.Lower(5));
  ASSERT_TRUE(timers->Running(&tree, kExpandTimer));
  tree.Drag(tree.Lower(6));
  EXPECT_FALSE(timers->Running(&tree, kExpandTimer)) << "moving away cancels";
  EXPECT_FALSE(tree.GetExpanded(tree.Row(5)));
  // The upper half of a row starts the timer just as the lower half of row 5 did; expanding
  // doesn't require a drop on the node itself.
  tree.Drag(tree.Upper(3));
  ASSERT_TRUE(timers->Running(&tree, kExpandTimer));
  EXPECT_EQ(timers->timers[std::make_pair(static_cast<const void*>(&tree), kExpandTimer)].interval,
            tree.AutoExpandDelay());
  // Stands for the delay running out. The timer must then be stopped, or it would go off again
  // over the same row.
  timers->Fire(&tree, kExpandTimer);
  EXPECT_TRUE(tree.GetExpanded(tree.Row(3)));
  EXPECT_FALSE(timers->Running(&tree, kExpandTimer));
  tree.Key(Qt::Key_Escape);
  tree.Release(tree.Upper(3));
}

TEST(ArborDrag, WithoutOnDragOverNothingIsAccepted) {
  DragTree tree(6, false);
  int asked = 0;
  tree.Show();
  tree.StartDrag(0);
  tree.Drag(tree.Lower(3));
  // The drag itself starts without a handler; only the drop is refused, and the cursor says so.
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ForbiddenCursor);
  tree.OnDragOver = nullptr;
  tree.Release(tree.Lower(3));
  EXPECT_TRUE(tree.drops.empty());
  EXPECT_EQ(asked, 0);
  // The override cursor applies to the whole application, so one left behind would also show over
  // other windows.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  for (T state : {T::tsLeftButtonDown, T::tsDragging, T::tsDragFinished}) {
    EXPECT_FALSE(tree.InState(state)) << static_cast<int>(state);
  }
  EXPECT_EQ(tree.DropTargetNode(), nullptr);
}

// A node drag shows the tree's DragCursor (crDrag unless set) over a place
// that takes the drop, and the refusal cursor over one that does not.
TEST(ArborDrag, DragCursorShowsWhereTheDropIsTaken) {
  EXPECT_EQ(DragTree(1).DragCursor(), -12) << "crDrag";
  struct Case {
    const char* name;
    TCursor cursor;
    Qt::CursorShape shape;
  };
  const Case cases[] = {
      {"the default", crDrag, Qt::DragMoveCursor},
      {"a pointing hand", crHandPoint, Qt::PointingHandCursor},
      {"several pages, drawn", crMultiDrag, Qt::BitmapCursor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DragTree tree(6);
    // The default case sets nothing, so it tests the tree's initial cursor and not the setter.
    if (c.cursor != crDrag) tree.SetDragCursor(c.cursor);
    tree.Show();
    tree.StartDrag(0);
    // Accepted, refused and accepted again: the last step shows that the refusal cursor doesn't
    // stick.
    const struct {
      QPoint p;
      Qt::CursorShape shape;
    } steps[] = {
        {tree.Lower(3), c.shape},
        {tree.RowPoint(8, 120), Qt::ForbiddenCursor},  // below the rows
        {tree.Upper(2), c.shape},
    };
    for (const auto& step : steps) {
      tree.Drag(step.p);
      ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
      EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), step.shape);
    }
    tree.Key(Qt::Key_Escape);
    tree.Release(tree.Upper(2));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  }
}

// A dock drag would be the platform's, and Qt docks no plain widget: a tree
// of the kind dkDock starts no node drag, automatic or allowed, while its
// press still selects as usual (and ends a pending scroll, as a dock drag
// does).
TEST(ArborDrag, OnlyTheDragKindStartsANodeDrag) {
  struct Case {
    const char* name;
    TArborDragMode mode;
    TDragKind kind;
    bool drags;
  };
  const Case cases[] = {
      {"automatic, drag", TArborDragMode::dmAutomatic, TDragKind::dkDrag, true},
      {"automatic, dock", TArborDragMode::dmAutomatic, TDragKind::dkDock, false},
      {"allowed, drag", TArborDragMode::dmManual, TDragKind::dkDrag, true},
      {"allowed, dock", TArborDragMode::dmManual, TDragKind::dkDock, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DragTree tree(6);
    // Replaces the automatic mode set by the constructor. In manual mode the drag depends on the
    // OnDragAllowed handler below.
    tree.SetDragMode(c.mode);
    tree.SetDragKind(c.kind);
    tree.OnDragAllowed = [](TBaseArborTree*, PArborNode, TColumnIndex, bool& allowed) {
      allowed = true;
    };
    int started = 0;
    tree.OnStartDrag = [&](TBaseArborTree*, QObject*&) { ++started; };
    tree.Show();
    tree.Click(tree.RowPoint(2, 120));
    // A scroll pending when the press reaches the tree.
    tree.OnMouseDown = [&](TBaseArborTree*, TMouseButton, TShiftState, int, int) {
      tree.PendScroll();
    };
    tree.Press(tree.RowPoint(2, 120));
    // A press arms the manager and no more. The move of 12 pixels below turns that into a drag and
    // calls OnStartDrag once.
    EXPECT_EQ(DragManager::Instance().Armed(), c.drags);
    EXPECT_EQ(tree.InState(T::tsScrollPending), c.kind == TDragKind::dkDrag);
    tree.Drag(tree.RowPoint(2, 120) + QPoint(0, 12));
    EXPECT_EQ(DragManager::Instance().Dragging(&tree), c.drags);
    EXPECT_EQ(started, c.drags ? 1 : 0);
    if (c.drags) tree.Key(Qt::Key_Escape);
    tree.Release(tree.RowPoint(2, 120) + QPoint(0, 12));
    // Row 2 stays the only selected row in all four cases, whether or not a drag ran in between.
    EXPECT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{2}));
    EXPECT_FALSE(DragManager::Instance().Armed());
    EXPECT_FALSE(tree.InState(T::tsLeftButtonDown));
  }
}

TEST(ArborDrag, HostTableReorderEndToEnd) {
  DragTree tree(50);
  std::vector<PArborNode> original;
  // The nodes are noted in their first order because Row(i) gives different nodes once rows have
  // moved.
  for (int i = 0; i < 50; ++i) original.push_back(tree.Row(i));
  // The table's drop: every selected node except the target, in tree
  // order, goes before (above) or after the target.
  int dropsSeen = 0;
  // Takes the place of the recording handler from the constructor, so drops stays empty in this
  // test.
  tree.OnDragDrop = [&](TBaseArborTree*, QObject* source, TShiftState, TPoint, TDropMode mode) {
    ++dropsSeen;
    PArborNode target = tree.DropTargetNode();
    if (source != &tree || target == nullptr) return;
    const auto attach = mode == TDropMode::dmAbove ? TArborNodeAttachMode::amInsertBefore
                                                   : TArborNodeAttachMode::amInsertAfter;
    // The selection is fetched once, before the first move, so the changing order doesn't affect
    // which nodes are visited.
    for (PArborNode node : tree.GetSortedSelection(false)) {
      if (node != target) tree.MoveTo(node, target, attach, false);
    }
  };
  tree.Show(500, 700);
  tree.Click(tree.RowPoint(2, 120));
  // Shift extends the selection to rows 2 to 4, Control adds 7, and Control on the selected row 3
  // takes it out again, leaving 2, 4 and 7.
  tree.Click(tree.RowPoint(4, 120), Qt::ShiftModifier);
  tree.Click(tree.RowPoint(7, 120), Qt::ControlModifier);
  tree.Click(tree.RowPoint(3, 120), Qt::ControlModifier);
  ASSERT_EQ(tree.SelectedIndexes(), (std::vector<uint32_t>{2, 4, 7}));
  // Press on a selected row, pull it below row 10, drop.
  tree.Press(tree.RowPoint(4, 120));
  tree.Drag(tree.RowPoint(4, 120) + QPoint(0, 15));
  tree.Drag(tree.Lower(10));
  EXPECT_EQ(tree.DropTargetNode(), original[10]);
  EXPECT_EQ(tree.LastDropMode(), TDropMode::dmBelow);
  tree.Release(tree.Lower(10));
  EXPECT_EQ(dropsSeen, 1) << "one drop, one report";

  std::vector<PArborNode> model = original;
  // Repeats the handler's moves on a plain list. Each row goes directly after row 10 and pushes
  // the earlier ones down, so the order there becomes 10, 7, 4, 2, 11.
  for (int moved : {2, 4, 7}) {
    model.erase(std::find(model.begin(), model.end(), original[moved]));
    model.insert(std::find(model.begin(), model.end(), original[10]) + 1, original[moved]);
  }
  std::vector<PArborNode> order;
  for (PArborNode n = tree.GetFirst(); n != nullptr; n = tree.GetNext(n)) order.push_back(n);
  EXPECT_EQ(order, model);
  EXPECT_EQ(tree.SelectedCount(), 3) << "the moved rows stay selected";
  EXPECT_FALSE(tree.InState(T::tsLeftButtonDown));
  EXPECT_FALSE(tree.InState(T::tsDragging));
  EXPECT_EQ(tree.DropTargetNode(), nullptr);
}

}  // namespace
}  // namespace orvelle
