// Offsets, scroll bars, the wheel, bringing rows into view, automatic
// scrolling and the animation loop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <memory>
#include <vector>

#include "security/runtime/date_time.h"
#include "widgets/tree/platform.h"
#include "widgets/tree/string_tree.h"
#include "widgets/tree/support/arbor_test_support.h"

namespace orvelle {
namespace {

using test::ProbeTree;

// A probe tree for tests that need exact geometry and synthetic wheel input. Show fixes the size
// of the viewport, not of the widget, so that expected offsets can be worked out from round
// numbers. DoStateChange is made public because automatic scrolling depends on the tree's state.
class ScrollTree : public ProbeTree {
 public:
  // Must return void, since ASSERT_TRUE leaves the function with a plain return. A failure there
  // ends Show but not the test that called it.
  void Show(int width, int height) {
    resize(width, height);
    show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(this));
    // Frame and scroll bars take their share of the widget, and that share is known once the
    // window is up. If a widget 200 wide has a viewport of 183, the second resize asks for 217.
    // The this-> is needed because the parameters hide width() and height().
    resize(width + this->width() - viewport()->width(),
           height + this->height() - viewport()->height());
  }
  // The angle is in eighths of a degree, 120 for one notch of a common wheel, and negative values
  // scroll down or right. The pixel delta is left empty, so the tree has just the angle to go by.
  // sendEvent delivers synchronously, so offsets can be read right after the call.
  void Wheel(QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWheelEvent event(QPointF(10, 10), viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), angle,
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport(), &event);
  }
  using TBaseArborTree::DoStateChange;
};

TEST(ArborScroll, OffsetsAreClamped) {
  ScrollTree tree;
  tree.SetRootNodeCount(100);
  tree.Show(200, 300);
  // 100 rows of 25 pixels.
  EXPECT_EQ(tree.RangeY(), 2500);
  tree.SetOffsetY(50);
  // Offsets run from 0 down to the viewport height minus the range, here 300 - 2500 = -2200. The
  // bar holds the same position with the sign turned round.
  EXPECT_EQ(tree.OffsetY(), 0);
  tree.SetOffsetY(-100000);
  EXPECT_EQ(tree.OffsetY(), 300 - 2500);
  EXPECT_EQ(tree.verticalScrollBar()->value(), 2200);
  EXPECT_EQ(tree.verticalScrollBar()->maximum(), 2200) << "range minus page";
  EXPECT_EQ(tree.verticalScrollBar()->pageStep(), 300);
  tree.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(tree.OffsetY(), 0);
  tree.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(tree.OffsetY(), -20) << "one line is VerticalIncrement";
  tree.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  // A page is the viewport's 300 pixels, added to the line of 20 already scrolled.
  EXPECT_EQ(tree.OffsetY(), -320);
}

// BottomSpace is room below the last row that a shown tree's bar reaches
// at once; rows that fit the window get a bar once the room no longer does.
TEST(ArborScroll, BottomSpaceReachesTheBar) {
  ScrollTree tree;
  tree.SetRootNodeCount(100);
  tree.Show(200, 300);
  QScrollBar* bar = tree.verticalScrollBar();
  ASSERT_EQ(bar->maximum(), 2200);
  tree.SetBottomSpace(150);
  // 2500 for the rows plus 150 of empty room.
  EXPECT_EQ(tree.RangeY(), 2650);
  EXPECT_EQ(bar->maximum(), 2200 + 150);
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(tree.OffsetY(), 300 - 2650);
  EXPECT_EQ(bar->value(), 2350);
  // Less room takes the offset back with it.
  tree.SetBottomSpace(50);
  // The range shrinks to 2550, so the lowest offset is -2250. The old offset of -2350 lies beyond
  // that and is pulled back.
  EXPECT_EQ(bar->maximum(), 2250);
  EXPECT_EQ(tree.OffsetY(), 300 - 2550);

  // Four rows take 100 pixels and fit the window of 300, so without extra room no bar is needed.
  tree.SetRootNodeCount(4);
  tree.SetBottomSpace(0);
  // Bars are shown and hidden through the event loop, so pending events run before visibility is
  // checked.
  QApplication::processEvents();
  ASSERT_FALSE(bar->isVisible());
  tree.SetBottomSpace(400);
  QApplication::processEvents();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->maximum(), 100 + 400 - 300);
}

TEST(ArborScroll, AlwaysVisibleShowsADisabledBar) {
  ScrollTree tree;
  tree.SetRootNodeCount(2);
  tree.Show(200, 300);
  EXPECT_FALSE(tree.verticalScrollBar()->isVisible());
  tree.ScrollBarOptions().SetAlwaysVisible(true);
  QApplication::processEvents();
  EXPECT_TRUE(tree.verticalScrollBar()->isVisible());
  EXPECT_FALSE(tree.verticalScrollBar()->isEnabled());
  // ssNone wins over AlwaysVisible, which is still set here.
  tree.ScrollBarOptions().SetScrollBars(TScrollStyle::ssNone);
  QApplication::processEvents();
  EXPECT_FALSE(tree.verticalScrollBar()->isVisible());
}

TEST(ArborWheel, LinesPagesAndSideways) {
  ScrollTree tree;
  TArborHeader& h = tree.Header();
  // Eight columns of 200 make 1600 pixels in a viewport of 300, enough room for the sideways steps
  // below without reaching the end.
  for (int i = 0; i < 8; ++i) h.Columns().Add()->SetWidth(200);
  tree.SetRootNodeCount(100);
  tree.Show(300, 300);
  // The number of lines per notch is a desktop setting, so expectations are built from it. With 3
  // lines a notch moves 3 * 25 = 75 pixels down or 3 * 200 = 600 sideways.
  const int lines = QApplication::wheelScrollLines();
  tree.Wheel(QPoint(0, -120));
  EXPECT_EQ(tree.OffsetY(), -lines * 25);
  tree.Wheel(QPoint(0, -120), Qt::ControlModifier);
  EXPECT_EQ(tree.OffsetY(), -lines * 25 - 300) << "Ctrl scrolls a page";
  tree.Wheel(QPoint(0, -120), Qt::ShiftModifier);
  EXPECT_EQ(tree.OffsetX(), -lines * 200) << "Shift scrolls sideways by the columns' step";
  tree.SetOffsetX(0);
  tree.Wheel(QPoint(-120, 0));
  EXPECT_EQ(tree.OffsetX(), -lines * 200) << "a sideways wheel scrolls like Shift";
}

TEST(ArborWheel, TouchpadDeltasAddUp) {
  ScrollTree tree;
  tree.SetRootNodeCount(100);
  tree.Show(200, 300);
  const int lines = QApplication::wheelScrollLines();
  // 15 * 8 = 120, the angle of one notch.
  for (int i = 0; i < 15; ++i) tree.Wheel(QPoint(0, -8));
  EXPECT_EQ(tree.OffsetY(), -lines * 25) << "fifteen deltas of 8 scroll like one notch";
  // Starts well away from both ends, so clamping cannot hide a movement in either direction.
  tree.SetOffsetY(-500);
  // With 3 lines a notch is 75 pixels, so a delta of 3 is worth 75 * 3 / 120 = 1.875 pixels.
  tree.Wheel(QPoint(0, -3));  // part of a pixel carried
  const int before = tree.OffsetY();
  tree.Wheel(QPoint(0, 3));  // a reversal drops the carried part
  EXPECT_LE(std::abs(tree.OffsetY() - before), 2);
}

TEST(ArborScroll, IntoView) {
  ScrollTree tree;
  tree.SetRootNodeCount(100);
  PArborNode target = tree.GetFirst();
  for (int i = 0; i < 60; ++i) target = target->NextSibling;
  tree.Show(200, 300);
  EXPECT_TRUE(tree.ScrollIntoView(target, true));
  const TRect r = tree.GetDisplayRect(target, kNoColumn, false);
  // Row 60 ends at 61 * 25 = 1525 in the content, so the offset becomes 150 - 1525 = -1375.
  EXPECT_EQ(r.Bottom, 150) << "centred: the bottom edge at the middle";

  // The second row now lies far above the view, so the call has to expand it and also scroll back
  // up.
  PArborNode parent = tree.GetFirst()->NextSibling;
  PArborNode child = tree.AddChild(parent);
  ASSERT_FALSE(parent->States.contains(TArborNodeState::vsExpanded));
  tree.ScrollIntoView(child, false);
  EXPECT_TRUE(parent->States.contains(TArborNodeState::vsExpanded)) << "the ancestor is expanded";
  const TRect c = tree.GetDisplayRect(child, kNoColumn, false);
  EXPECT_GE(c.Top, 0);
  EXPECT_LE(c.Bottom, 300);
}

TEST(ArborScroll, BottomNodeWithHeader) {
  ScrollTree tree;
  TArborHeader& h = tree.Header();
  h.SetOptions(h.Options() + TArborHeaderOption::hoVisible);
  tree.SetRootNodeCount(100);
  // 25 pixels for the header and 300 for the rows.
  tree.Show(200, 325);
  ASSERT_EQ(tree.ClientHeight(), 300);
  PArborNode node = tree.GetFirst();
  for (int i = 0; i < 40; ++i) node = node->NextSibling;
  tree.SetBottomNode(node);
  const TRect r = tree.GetDisplayRect(node, kNoColumn, false);
  // Display rectangles count from the top of the viewport and so include the header. Row 40 ends
  // at 41 * 25 = 1025; the offset of -725 and the header's 25 bring that to 325.
  EXPECT_EQ(r.Bottom, 325) << "the node's bottom meets the bottom of the tree area";
  EXPECT_EQ(tree.GetBottomNode(), node);
}

// A tree whose animation pauses advance a manual clock instead of sleeping.
class ClockTree : public ScrollTree {
 public:
  // Expects the very clock that the test also hands to ScopedClock, so that advancing it moves the
  // time the tree reads.
  explicit ClockTree(std::shared_ptr<ManualClock> clock) : clock_(std::move(clock)) {}
  // The guard matters because ticks are unsigned: for a tick already past, tick - now would wrap
  // round to a huge advance. Such a wait is still recorded, so the test counts every pause asked
  // for.
  void WaitUntil(uint64_t tick) override {
    const uint64_t now = TickCount();
    if (tick > now) clock_->Advance(std::chrono::milliseconds(tick - now));
    waits.push_back(tick);
  }
  std::vector<uint64_t> waits;

 private:
  std::shared_ptr<ManualClock> clock_;
};

TEST(ArborAnimate, StepsOnTheClock) {
  auto clock = std::make_shared<ManualClock>(TDateTime{46000});
  ScopedClock scoped(clock);
  ClockTree tree(clock);
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  // Five steps in 100 ms leave time for each, so the callback sees (0, 1) to (4, 1) and then the
  // closing (0, 0), six calls in all.
  tree.Animate(5, 100, [&](uint32_t step, uint32_t size) {
    calls.emplace_back(step, size);
    return true;
  });
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls.front(), (std::pair<uint32_t, uint32_t>{0, 1}));
  EXPECT_EQ(calls[4], (std::pair<uint32_t, uint32_t>{4, 1}));
  EXPECT_EQ(calls.back(), (std::pair<uint32_t, uint32_t>{0, 0})) << "the final call";
  ASSERT_FALSE(tree.waits.empty());
  EXPECT_EQ(tree.waits.size(), 5u) << "one pause per step, no spinning";

  calls.clear();
  tree.Animate(200, 20, [&](uint32_t step, uint32_t size) {
    calls.emplace_back(step, size);
    // Refusing the first step ends the run, which leaves that call and the closing one.
    return false;
  });
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].second, 10u) << "200 steps over 20 ms: steps of 10";
  EXPECT_EQ(calls.back(), (std::pair<uint32_t, uint32_t>{0, 0})) << "a refusal still ends with 0";

  int nested = 0;
  tree.Animate(2, 10, [&](uint32_t, uint32_t size) {
    // The size is 0 in the closing call, so the inner animation is attempted just while the outer
    // one is stepping.
    if (size != 0) tree.Animate(2, 10, [&](uint32_t, uint32_t) { return ++nested, true; });
    return true;
  });
  EXPECT_EQ(nested, 0) << "an animation started from inside one does nothing";
}

TEST(ArborAutoScroll, DelayAndRearm) {
  auto clock = std::make_shared<ManualClock>(TDateTime{46000});
  ScopedClock scoped(clock);
  ScrollTree tree;
  auto& o = tree.TreeOptions();
  o.SetAutoOptions(o.AutoOptions() + TArborAutoOption::toAutoScroll);
  tree.SetRootNodeCount(100);
  tree.Show(200, 300);
  tree.activateWindow();
  // Puts the tree in a state where a pointer near the edge is a reason to scroll.
  tree.DoStateChange(TArborTreeState::tsDrawSelPending);
  const TScrollDirections down{TScrollDirection::sdDown};
  // y = 295 is close to the bottom of the 300 pixel viewport. The first call starts the delay and
  // reports nothing yet.
  EXPECT_TRUE(tree.DetermineScrollDirections(100, 295).empty()) << "the delay runs first";
  clock->Advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(tree.DetermineScrollDirections(100, 295), down);
  // The middle of the viewport asks for no direction, and this also resets the start tick, so the
  // next approach to the edge has to wait anew.
  EXPECT_TRUE(tree.DetermineScrollDirections(100, 150).empty());
  EXPECT_EQ(tree.ScrollStartTick(), 0u) << "re-armed when no direction is found";
  EXPECT_TRUE(tree.DetermineScrollDirections(100, 295).empty()) << "a new hover waits again";
  tree.DoStateChange({}, TArborTreeStates{TArborTreeState::tsDrawSelPending});
  EXPECT_TRUE(tree.DetermineScrollDirections(100, 295).empty()) << "nothing to scroll for";
}

}  // namespace
}  // namespace orvelle
