// The header under the mouse: border resizing, column dragging, clicks,
// double clicks on borders, its menu and Escape.

#include <gtest/gtest.h>

#include <QMenu>
#include <memory>

#include "widgets/tree/support/arbor_interaction_support.h"

namespace orvelle {
namespace {

using test::InteractionTree;
using HS = THeaderState;

// Column 0 ends at 150, column 1 at 250 (header coordinates).
class HeaderTree : public InteractionTree {
 public:
  // The recorders are connected before Show, so the vectors also hold whatever showing the tree
  // raises. The handlers capture this and write to the members below, which ties them to this one
  // object.
  HeaderTree() : InteractionTree(5) {
    OnBeforeColumnWidthTracking = [this](TArborHeader*, TColumnIndex column, TShiftState) {
      before.push_back(column);
    };
    OnAfterColumnWidthTracking = [this](TArborHeader*, TColumnIndex column) {
      after.push_back(column);
    };
    OnHeaderClick = [this](TArborHeader*, const TArborHeaderHitInfo& hit) {
      clicks.push_back(hit.Column);
    };
    OnHeaderDragged = [this](TArborHeader*, TColumnIndex column, int) {
      dragged.push_back(column);
    };
    OnHeaderDraggedOut = [this](TArborHeader*, TColumnIndex column, TPoint) {
      draggedOut.push_back(column);
    };
    Show(500, 300);
  }
  // Entry p is the index of the column shown at position p, so {1, 0, 2, 3, 4} means that the
  // first two columns have changed places.
  std::vector<TColumnIndex> Order() { return Header().Columns().PositionMap(); }
  // A y of 10 lies inside the header, clear of its lower border, so the tests choose a place by x
  // alone.
  QPoint HeaderPoint(int x) { return QPoint(x, 10); }
  std::vector<TColumnIndex> before, after, clicks, dragged, draggedOut;
};

TEST(ArborHeaderMouse, BorderGrabZone) {
  struct Case {
    int dx;
    bool grabbed;
  };
  // Around the border at 150 the presses land on 148, 154, 156 and 146. The zone reaches further
  // to the right than to the left: 4 px to the right still grabs, 4 px to the left does not.
  for (const Case c : {Case{-2, true}, Case{4, true}, Case{6, false}, Case{-4, false}}) {
    SCOPED_TRACE(c.dx);
    HeaderTree tree;
    tree.Press(tree.HeaderPoint(150 + c.dx));
    // The press alone puts the header into the pending state. Outside the zone the same press must
    // not do so, as it may start a click or a column drag.
    EXPECT_EQ(tree.Header().States().contains(HS::hsColumnWidthTrackPending), c.grabbed);
    EXPECT_EQ(tree.before, c.grabbed ? std::vector<TColumnIndex>{0} : std::vector<TColumnIndex>{});
    tree.Release(tree.HeaderPoint(150 + c.dx));
    // A press and release without a move: only the "before" event, no width change.
    EXPECT_TRUE(tree.after.empty());
    EXPECT_EQ(tree.Header().Columns().Items(0)->Width(), 150);
    EXPECT_TRUE(tree.Header().States().empty());
  }
}

TEST(ArborHeaderMouse, BorderDragResizesAndShowsTheSplitCursor) {
  HeaderTree tree;
  // Moves without a button: the cursor has to announce the border before anything is pressed, and
  // return to the arrow at 100, well inside column 0.
  tree.Move(tree.HeaderPoint(151));
  EXPECT_EQ(tree.viewport()->cursor().shape(), Qt::SplitHCursor);
  tree.Move(tree.HeaderPoint(100));
  EXPECT_EQ(tree.viewport()->cursor().shape(), Qt::ArrowCursor);
  // Pressed one pixel to the right of the border. The final width is 191 and not 150 + 40 = 190,
  // so the width comes from the pointer position and not from the distance moved.
  tree.Press(tree.HeaderPoint(151));
  tree.Drag(tree.HeaderPoint(181));
  tree.Drag(tree.HeaderPoint(191));
  EXPECT_EQ(tree.Header().Columns().Items(0)->Width(), 191) << "the border follows the pointer";
  EXPECT_EQ(tree.Header().Columns().Items(1)->Width(), 100) << "the neighbour keeps its width";
  tree.Release(tree.HeaderPoint(191));
  EXPECT_EQ(tree.after, std::vector<TColumnIndex>{0});
  // The tracked column must be cleared on release, otherwise later moves could still be taken for
  // resizing.
  EXPECT_EQ(tree.Header().Columns().TrackIndex, kNoColumn);
}

TEST(ArborHeaderMouse, SubThresholdDragIsAClick) {
  HeaderTree tree;
  tree.Press(tree.HeaderPoint(200));
  EXPECT_TRUE(tree.Header().States().contains(HS::hsDragPending));
  // Four pixels are too few to turn the pending drag into a real one, so the release counts as a
  // click on column 1, which spans 150 to 250.
  tree.Drag(tree.HeaderPoint(204));
  tree.Release(tree.HeaderPoint(204));
  EXPECT_EQ(tree.clicks, std::vector<TColumnIndex>{1});
  EXPECT_TRUE(tree.dragged.empty());
  EXPECT_EQ(tree.Order(), (std::vector<TColumnIndex>{0, 1, 2, 3, 4}));
}

// The half of the target column decides: its left half drops in front of it, its right half behind
// it. Column 1 has its middle at 200, so 170 leaves column 0 in place and 230 puts it behind
// column 1. At 260, the left half of column 2, the order is the same as for 230.
TEST(ArborHeaderMouse, DropPositionRule) {
  struct Case {
    const char* name;
    int dropX;
    std::vector<TColumnIndex> order;
  };
  const Case cases[] = {
      {"left half of the right neighbour", 170, {0, 1, 2, 3, 4}},
      {"right half of the right neighbour", 230, {1, 0, 2, 3, 4}},
      {"left half of the third column", 260, {1, 0, 2, 3, 4}},
      {"right half of the last column", 460, {1, 2, 3, 4, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeaderTree tree;
    tree.Press(tree.HeaderPoint(75));
    // This first move of 25 px gets past the drag threshold, so the dragging state can be checked
    // before the pointer reaches the drop place.
    tree.Drag(tree.HeaderPoint(100));
    EXPECT_TRUE(tree.Header().States().contains(HS::hsDragging));
    EXPECT_EQ(tree.Header().Columns().DragIndex, 0);
    tree.Drag(tree.HeaderPoint(c.dropX));
    // The drop target is the column under the pointer, whichever half is hit; the half matters
    // when the drop is carried out.
    EXPECT_EQ(tree.Header().Columns().DropTarget,
              tree.Header().Columns().ColumnFromPoint(TPoint{c.dropX, 10}));
    // The picture has to be taken before the release, while the drop mark is still showing.
    if (c.dropX == 230) test::SaveTestPicture(tree.Shot(), "arbor_header_drop_mark");
    tree.Release(tree.HeaderPoint(c.dropX));
    EXPECT_EQ(tree.Order(), c.order);
    EXPECT_TRUE(tree.clicks.empty()) << "a drag is no click";
    EXPECT_EQ(tree.Header().Columns().DropTarget, kNoColumn);
    EXPECT_TRUE(tree.Header().States().empty());
  }
}

TEST(ArborHeaderMouse, ReleaseOutsideIsADragOut) {
  HeaderTree tree;
  tree.Press(tree.HeaderPoint(200));
  tree.Drag(tree.HeaderPoint(300));
  // The drag starts inside the header and then leaves it 60 px above the top. Releasing there
  // raises the dragged-out event in place of the dragged one and moves no column.
  tree.Drag(QPoint(300, -60));
  tree.Release(QPoint(300, -60));
  EXPECT_EQ(tree.draggedOut, std::vector<TColumnIndex>{1});
  EXPECT_TRUE(tree.dragged.empty());
  EXPECT_EQ(tree.Order(), (std::vector<TColumnIndex>{0, 1, 2, 3, 4}));
  // The override cursor belongs to the whole application, so one left behind would carry over into
  // later tests.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the drag cursor is gone";
}

TEST(ArborHeaderMouse, EscapeCancelsDragAndTracking) {
  HeaderTree tree;
  tree.Press(tree.HeaderPoint(75));
  tree.Drag(tree.HeaderPoint(120));
  // A release here would give {1, 0, 2, 3, 4} by the drop rule, so the unchanged order below shows
  // that Escape took effect.
  tree.Drag(tree.HeaderPoint(230));
  tree.Key(Qt::Key_Escape);
  EXPECT_FALSE(tree.Header().States().contains(HS::hsDragging));
  EXPECT_EQ(tree.Header().Columns().DropTarget, kNoColumn);
  tree.Release(tree.HeaderPoint(230));
  EXPECT_EQ(tree.Order(), (std::vector<TColumnIndex>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(tree.dragged.empty());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // The second half cancels a border resize. Unlike the drag it undoes nothing: column 0 keeps the
  // 170 it had reached and does not return to 150.
  tree.Press(tree.HeaderPoint(150));
  tree.Drag(tree.HeaderPoint(160));
  tree.Drag(tree.HeaderPoint(170));
  EXPECT_EQ(tree.Header().Columns().Items(0)->Width(), 170);
  tree.Key(Qt::Key_Escape);
  EXPECT_EQ(tree.after, std::vector<TColumnIndex>{0}) << "tracking ends with its event";
  EXPECT_TRUE(tree.Header().States().empty());
  // No release has come yet, so this move still has the button down. It must not resume the
  // tracking that Escape ended.
  tree.Drag(tree.HeaderPoint(200));
  EXPECT_EQ(tree.Header().Columns().Items(0)->Width(), 170) << "no more tracking";
  tree.Release(tree.HeaderPoint(200));
}

TEST(ArborHeaderMouse, DoubleClickOnTheLowerBorderRestoresTheDefaultHeight) {
  HeaderTree tree;
  TArborHeader& header = tree.Header();
  header.SetOptions(header.Options() + TArborHeaderOption::hoHeightDblClickResize);
  header.SetHeight(40);
  ASSERT_EQ(header.Height(), 40);
  // With a height of 40 the lower border lies at y 40, so this double click hits the border and
  // not column 0.
  QTest::mouseDClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 40));
  EXPECT_EQ(header.Height(), header.DefaultHeight());
  header.SetHeight(40);
  header.SetMinHeight(0);
  // A default height of 0 means that there is none, so the same double click has nothing to
  // restore.
  header.SetDefaultHeight(0);
  QTest::mouseDClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 40));
  EXPECT_EQ(header.Height(), 40) << "without a default the height stays";
}

TEST(ArborHeaderMouse, DoubleClickOnABorderAutoFits) {
  HeaderTree tree;
  tree.Header().SetOptions(tree.Header().Options() + TArborHeaderOption::hoDblClickResize);
  tree.texts[{2, 1}] = std::string(30, 'w');  // 30 * 7 + 2 * 4 = 218 px
  // The point is the right border of column 1, so that column is fitted, and the long text is in
  // it. The check asks for at least 218 because fitting may add room to the bare text width.
  QTest::mouseDClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, tree.HeaderPoint(250));
  EXPECT_GE(tree.Header().Columns().Items(1)->Width(), 218);
  EXPECT_EQ(tree.Header().Columns().Items(0)->Width(), 150);
}

TEST(ArborHeaderMouse, RightClickMenuNeverSorts) {
  HeaderTree tree;
  TArborHeader& header = tree.Header();
  header.SetOptions(header.Options() + TArborHeaderOption::hoHeaderClickAutoSort);
  auto own = std::make_unique<QMenu>();
  own->addAction("Columns");
  auto asked = std::make_unique<QMenu>();
  asked->addAction("Asked");
  // A value that is no column, so an event that was not raised cannot pass for one.
  TColumnIndex askedFor = -5;
  tree.OnGetPopupMenu = [&](TBaseArborTree*, PArborNode node, TColumnIndex column, TPoint, bool&,
                            QMenu*& menu) {
    // Header clicks ask with a null node and the clicked column; requests for a node are ignored.
    if (node != nullptr) return;
    askedFor = column;
    menu = asked.get();
  };
  tree.Click(tree.HeaderPoint(200), Qt::NoModifier, Qt::RightButton);
  EXPECT_EQ(askedFor, 1);
  EXPECT_TRUE(asked->isVisible());
  asked->hide();
  // The header now has a menu of its own, and the same right click shows that one.
  header.SetPopupMenu(own.get());
  tree.Click(tree.HeaderPoint(200), Qt::NoModifier, Qt::RightButton);
  EXPECT_TRUE(own->isVisible());
  own->hide();
  EXPECT_EQ(header.SortColumn(), kNoColumn) << "a right click never sorts";
  // The left click on the same spot shows that automatic sorting was switched on, so the missing
  // sort before was due to the button.
  tree.Click(tree.HeaderPoint(200));
  EXPECT_EQ(header.SortColumn(), 1) << "a left click does";
}

}  // namespace
}  // namespace orvelle
