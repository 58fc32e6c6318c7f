// The control platform's properties on real widgets: Align, Anchors and
// BorderSpacing as the parent resizes (and a Qt layout placing the tree
// instead), the action link with the click that triggers the action, and
// ParentColor in the painted picture.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "widgets/tree/string_tree.h"
#include "widgets/tree/support/arbor_interaction_support.h"
#include "widgets/tree/support/arbor_test_support.h"

namespace orvelle {
namespace {

// A shown window with a plain parent inside it (a child resizes at once,
// where a window waits for its platform). The parent's client area is its
// contents rectangle, inside margins of 3, 4, 5 and 6.
class PlacementStage {
 public:
  PlacementStage() {
    window_.resize(900, 700);
    parent = new QWidget(&window_);
    parent->setContentsMargins(3, 4, 5, 6);
    parent->setGeometry(0, 0, 400, 300);
  }
  void Show() {
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  // A tree in the parent at Bounds.
  TArborStringTree* Tree(const QRect& bounds) {
    auto* tree = new TArborStringTree(parent);
    tree->setGeometry(bounds);
    return tree;
  }
  QWidget* parent;

 private:
  QWidget window_;
};

TEST(ArborControlPlatform, AlignFollowsTheParentsResizes) {
  PlacementStage stage;
  stage.Show();
  TArborStringTree* top = stage.Tree(QRect(0, 0, 100, 40));
  TArborStringTree* bottom = stage.Tree(QRect(0, 0, 100, 30));
  TArborStringTree* left = stage.Tree(QRect(0, 0, 50, 100));
  TArborStringTree* right = stage.Tree(QRect(0, 0, 60, 100));
  TArborStringTree* client = stage.Tree(QRect(0, 0, 10, 10));
  for (TArborStringTree* t : {top, bottom, left, right, client}) t->show();
  // Room of 2 around the top tree, 3 above it.
  top->SetBorderSpacing(TControlBorderSpacing{0, 1, 0, 0, 2});
  top->SetAlign(TAlign::alTop);
  bottom->SetAlign(TAlign::alBottom);
  left->SetAlign(TAlign::alLeft);
  right->SetAlign(TAlign::alRight);
  client->SetAlign(TAlign::alClient);

  struct Case {
    const char* name;
    QSize parentSize;
    QRect top, bottom, left, right, client;
  };
  // Client areas (3, 4, 392, 290), (3, 4, 492, 390) and (3, 4, 242, 190).
  const Case cases[] = {
      {"as aligned", QSize(400, 300), QRect(5, 7, 388, 40), QRect(3, 264, 392, 30),
       QRect(3, 49, 50, 215), QRect(335, 49, 60, 215), QRect(53, 49, 282, 215)},
      {"grown", QSize(500, 400), QRect(5, 7, 488, 40), QRect(3, 364, 492, 30),
       QRect(3, 49, 50, 315), QRect(435, 49, 60, 315), QRect(53, 49, 382, 315)},
      {"shrunk", QSize(250, 200), QRect(5, 7, 238, 40), QRect(3, 164, 242, 30),
       QRect(3, 49, 50, 115), QRect(185, 49, 60, 115), QRect(53, 49, 132, 115)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stage.parent->resize(c.parentSize);
    EXPECT_EQ(top->geometry(), c.top);
    EXPECT_EQ(bottom->geometry(), c.bottom);
    EXPECT_EQ(left->geometry(), c.left);
    EXPECT_EQ(right->geometry(), c.right);
    EXPECT_EQ(client->geometry(), c.client);
  }
  // A hidden tree takes no room; its height is its own to change.
  top->hide();
  EXPECT_EQ(client->geometry(), QRect(53, 4, 132, 160));
  top->show();
  top->resize(top->width(), 20);
  EXPECT_EQ(top->geometry(), QRect(5, 7, 238, 20));
  EXPECT_EQ(client->geometry(), QRect(53, 29, 132, 135));
  // No longer aligned: it stays and keeps its place by its anchors.
  client->SetAlign(TAlign::alNone);
  stage.parent->resize(300, 200);
  EXPECT_EQ(client->geometry(), QRect(53, 29, 132, 135));
  EXPECT_EQ(right->geometry(), QRect(235, 29, 60, 135));
}

TEST(ArborControlPlatform, AnchorsKeepTheEdgesDistances) {
  using A = TAnchorKind;
  struct Case {
    const char* name;
    TAnchors anchors;
    int around;
    QRect after;
  };
  // The tree lies at (20, 30, 100, 50) in the client area (3, 4, 392, 290):
  // 17 and 26 from its left and top edges, 275 and 214 from its right and
  // bottom ones. The parent then grows by 100 and 60.
  const Case cases[] = {
      {"left and top", {A::akLeft, A::akTop}, 0, QRect(20, 30, 100, 50)},
      {"right and bottom", {A::akRight, A::akBottom}, 0, QRect(120, 90, 100, 50)},
      {"left and right", {A::akLeft, A::akRight, A::akTop}, 0, QRect(20, 30, 200, 50)},
      {"top and bottom", {A::akTop, A::akBottom, A::akLeft}, 0, QRect(20, 30, 100, 110)},
      {"none: the centre keeps its relative place", {}, 0, QRect(37, 41, 100, 50)},
      {"every side, room of 20 around",
       {A::akLeft, A::akTop, A::akRight, A::akBottom},
       20,
       QRect(23, 30, 197, 110)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlacementStage stage;
    stage.Show();
    TArborStringTree* tree = stage.Tree(QRect(20, 30, 100, 50));
    tree->show();
    tree->SetAnchors(c.anchors);
    tree->SetBorderSpacing(TControlBorderSpacing{0, 0, 0, 0, c.around});
    stage.parent->resize(500, 360);
    EXPECT_EQ(tree->geometry(), c.after);
    stage.parent->resize(400, 300);
    EXPECT_EQ(tree->geometry().size(), c.around == 0 ? QSize(100, 50) : QSize(97, 50));
  }

  // Bounds set from outside are what the anchors keep from then on.
  PlacementStage stage;
  stage.Show();
  TArborStringTree* tree = stage.Tree(QRect(20, 30, 100, 50));
  tree->show();
  tree->SetAnchors(TAnchors{A::akRight, A::akBottom});
  tree->setGeometry(250, 200, 80, 40);
  stage.parent->resize(450, 320);
  EXPECT_EQ(tree->geometry(), QRect(300, 220, 80, 40));
}

// Before anything is shown the rules hold as well: the tree is placed when
// the parent first shows at its new size.
TEST(ArborControlPlatform, PlacedBeforeTheParentShows) {
  PlacementStage stage;
  TArborStringTree* anchored = stage.Tree(QRect(20, 30, 100, 50));
  anchored->SetAnchors(TAnchors{TAnchorKind::akRight, TAnchorKind::akBottom});
  TArborStringTree* aligned = stage.Tree(QRect(0, 0, 100, 50));
  aligned->SetAlign(TAlign::alBottom);
  stage.parent->resize(500, 360);
  stage.Show();
  EXPECT_EQ(anchored->geometry(), QRect(120, 90, 100, 50));
  EXPECT_EQ(aligned->geometry(), QRect(3, 304, 492, 50));
}

// A parent with a Qt layout places the tree itself: Align, Anchors and
// BorderSpacing are kept but move nothing.
TEST(ArborControlPlatform, TheParentsLayoutWins) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* tree = new TArborStringTree(&window);
  layout->addWidget(tree);
  window.resize(400, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_EQ(tree->geometry(), QRect(0, 0, 400, 300));
  tree->SetAlign(TAlign::alLeft);
  tree->SetAnchors(TAnchors{TAnchorKind::akRight});
  tree->SetBorderSpacing(TControlBorderSpacing{5, 5, 5, 5, 5});
  EXPECT_EQ(tree->geometry(), QRect(0, 0, 400, 300));
  EXPECT_EQ(tree->Align(), TAlign::alLeft);
  EXPECT_EQ(tree->BorderSpacing().Around, 5);
  tree->SetAlign(TAlign::alNone);
  EXPECT_EQ(tree->geometry(), QRect(0, 0, 400, 300));
}

TEST(ArborControlPlatform, ActionLink) {
  QWidget parent;
  auto* tree = new TArborStringTree(&parent);
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  auto action = std::make_unique<QAction>("Refresh");
  action->setToolTip("Check every host now");
  action->setEnabled(false);
  tree->SetAction(action.get());
  EXPECT_EQ(tree->Action(), action.get());
  EXPECT_FALSE(tree->isEnabled());
  EXPECT_EQ(tree->Hint(), "Check every host now");
  action->setEnabled(true);
  EXPECT_TRUE(tree->isEnabled());
  action->setVisible(false);
  EXPECT_FALSE(tree->isVisible());
  action->setVisible(true);
  EXPECT_TRUE(tree->isVisible());
  action->setToolTip("Check again");
  EXPECT_EQ(tree->Hint(), "Check again");
  // The link ends with the action; the tree keeps what it had.
  action.reset();
  EXPECT_EQ(tree->Action(), nullptr);
  EXPECT_TRUE(tree->isEnabled());
  EXPECT_EQ(tree->Hint(), "Check again");
  // And with another action, the old one no longer reaches the tree.
  QAction first("first");
  QAction second("second");
  tree->SetAction(&first);
  tree->SetAction(&second);
  first.setEnabled(false);
  EXPECT_TRUE(tree->isEnabled());
}

// A left-button click on the tree, on a row or below the rows, triggers
// its action; a right click, a click on the header and a tree with a click
// handler of its own do not.
TEST(ArborControlPlatform, ClickTriggersTheAction) {
  test::InteractionTree tree(6);
  tree.Show(500, 300);
  QAction action("Refresh");
  int triggered = 0;
  QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
  tree.SetAction(&action);
  const struct {
    const char* name;
    QPoint at;
    Qt::MouseButton button;
    int triggered;
  } cases[] = {
      {"on a row", tree.RowPoint(1, 60), Qt::LeftButton, 1},
      {"below the rows", tree.RowPoint(9, 60), Qt::LeftButton, 1},
      {"with the right button", tree.RowPoint(2, 60), Qt::RightButton, 0},
      {"on the header", QPoint(60, tree.HeaderHeight() / 2), Qt::LeftButton, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    triggered = 0;
    tree.Click(c.at, Qt::NoModifier, c.button);
    EXPECT_EQ(triggered, c.triggered);
  }
  int clicks = 0;
  tree.OnClick = [&](TBaseArborTree*) { ++clicks; };
  triggered = 0;
  tree.Click(tree.RowPoint(1, 60));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(triggered, 0) << "the tree's own handler instead";
}

// The colour of the tree's empty area in a picture of it.
QColor PaintedBackground(TArborStringTree& tree) {
  const QImage shot = tree.viewport()->grab().toImage();
  return QColor(shot.pixel(shot.width() / 2, shot.height() / 2));
}

void SetWindowColour(QWidget& widget, const QColor& color) {
  QPalette palette = widget.palette();
  palette.setColor(widget.backgroundRole(), color);
  widget.setPalette(palette);
}

TEST(ArborControlPlatform, ParentColorPaintsTheParentsColour) {
  QWidget parent;
  SetWindowColour(parent, QColor(10, 200, 30));
  parent.resize(400, 200);
  auto* follower = new TArborStringTree(&parent);
  auto* own = new TArborStringTree(&parent);
  own->move(200, 0);
  follower->SetParentColor(true);
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  EXPECT_TRUE(follower->ParentColor());
  EXPECT_EQ(follower->Color(), RGBColor(10, 200, 30));
  EXPECT_EQ(PaintedBackground(*follower), QColor(10, 200, 30));
  EXPECT_FALSE(own->ParentColor());
  const QColor window(test::Rgb(static_cast<TColor>(ColorToRGB(own->Color()))));
  ASSERT_NE(window, QColor(10, 200, 30));
  EXPECT_EQ(PaintedBackground(*own), window);

  // It follows the parent's colour as that changes.
  SetWindowColour(parent, QColor(200, 10, 30));
  EXPECT_EQ(PaintedBackground(*follower), QColor(200, 10, 30));
  // Setting Color ends it.
  follower->SetColor(RGBColor(1, 2, 3));
  EXPECT_FALSE(follower->ParentColor());
  SetWindowColour(parent, QColor(90, 90, 200));
  EXPECT_EQ(PaintedBackground(*follower), QColor(1, 2, 3));
  // A tree moved to another parent takes that one's colour.
  follower->SetParentColor(true);
  QWidget other;
  SetWindowColour(other, QColor(40, 50, 60));
  follower->setParent(&other);
  EXPECT_EQ(follower->Color(), RGBColor(40, 50, 60));
}

}  // namespace
}  // namespace orvelle
