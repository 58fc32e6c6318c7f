// The HTML view widget shown offscreen and driven with QTest events: its
// look, keys, wheel, the scroll bar, auto-scrolling and the caret timer.

#include "html/paint/qt/html_view.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "html/base/content_sniffers.h"
#include "html/css/property_table.h"
#include "html/dom/clipboard_text.h"
#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/layout/layout_engine.h"
#include "html/paint/qt/support/qt_test_support.h"

namespace orvelle {
namespace {

using test::Near;
using test::PixelAt;
using test::Rgba;
using test::ToString;

// The text line comes first with every margin zero, so a press a few pixels below the top lands on
// text. With 2000 the spacer makes the page far taller than the 300 px widget, which leaves room
// to scroll.
std::string TallTextPage(int height) {
  return "<html><body style=\"margin:0\"><p style=\"margin:0\">Some text to press on</p>"
         "<div style=\"height:" +
         std::to_string(height) + "px\"></div></body></html>";
}

// A parent that records the keys its child left to it.
class KeyParent : public QWidget {
 public:
  // Key codes in order of arrival. A test that checks a second batch clears the list first.
  std::vector<int> keys;

 protected:
  // Qt offers a key event to the parent widget when the child ignores it, so an entry here means
  // the view did not accept that key.
  void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

class HtmlViewWidget : public ::testing::Test {
 protected:
  // The order matters: Qt needs its application object before a widget is made, and the CSS tables
  // and the layout engine are started before the view exists. The window stays hidden until a test
  // calls Show.
  void SetUp() override {
    test::EnsureQtApp();
    InitCssTables();
    StartLayoutEngine();
    parent_ = std::make_unique<KeyParent>();
    auto* layout = new QVBoxLayout(parent_.get());
    // Without margins the view fills its parent, so the size given to Show is also the size of the
    // view.
    layout->setContentsMargins(0, 0, 0, 0);
    // The parent widget owns the view through Qt's parent link; view_ only points at it and must
    // not be deleted.
    view_ = new TVellumHtmlView(parent_.get());
    layout->addWidget(view_);
    view_->OnScrollChanged = [this](TVellumHtmlView& sender) {
      EXPECT_EQ(&sender, view_);
      ++scroll_changes_;
    };
  }
  // Undoes SetUp backwards: destroying the parent destroys the view with it, and only then does
  // the layout engine stop. view_ dangles from here on.
  void TearDown() override {
    parent_.reset();
    StopLayoutEngine();
  }
  // Shows the view at Width x Height (logical pixels) with the page.
  void Show(const std::string& html, int width = 400, int height = 300) {
    // The widget gets its size and is exposed before the page is loaded, so the page is laid out
    // for the size the test asked for.
    parent_->resize(width, height);
    parent_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(parent_.get()));
    view_->setFocus();
    view_->LoadHtml(html, "");
    Repaint();
  }
  // repaint() paints at once instead of queueing, and grab() renders the whole widget with its
  // frame. Pixels of the returned image are therefore widget positions: tests add
  // contentsRect().topLeft() to reach a point of the page.
  QImage Repaint() {
    view_->repaint();
    return view_->grab().toImage();
  }
  // Sends one wheel event synchronously, with the delta in Qt's angle units, where 120 is one
  // notch and a negative value turns towards the user. The pixel delta stays empty, so the view
  // has to work from the angle.
  void Wheel(int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointF at(50, 50);
    QWheelEvent event(at, view_->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view_, &event);
  }

  std::unique_ptr<KeyParent> parent_;
  TVellumHtmlView* view_ = nullptr;
  int scroll_changes_ = 0;
};

// Works on a second view without parent or layout, so the size and the frame are the widget's own
// defaults and not something the fixture's layout gave it.
TEST_F(HtmlViewWidget, NewViewIsWhiteBorderedAndFocusable) {
  TVellumHtmlView view;
  EXPECT_EQ(view.size(), QSize(400, 300));
  EXPECT_EQ(view.frameShape(), QFrame::StyledPanel);
  EXPECT_GT(view.frameWidth(), 0);
  EXPECT_EQ(view.focusPolicy(), Qt::StrongFocus);
  EXPECT_TRUE(view.hasMouseTracking());
  EXPECT_TRUE(view.testAttribute(Qt::WA_OpaquePaintEvent));
  EXPECT_TRUE(view.testAttribute(Qt::WA_InputMethodEnabled));
  EXPECT_EQ(view.Color(), QColor(Qt::white));
  EXPECT_TRUE(view.Lines().empty());
  EXPECT_EQ(view.GetDocument(), nullptr);
  // The blink timer runs from construction, even though no page is loaded yet.
  EXPECT_TRUE(view.CaretTimer().isActive());
  EXPECT_EQ(view.CaretTimer().interval(), 530);
  // grab() renders a widget that was never shown as well, so no window is needed here. The second
  // probe lies just inside the frame's corner.
  const QImage image = view.grab().toImage();
  EXPECT_EQ(image.pixelColor(200, 150), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(view.frameWidth() + 1, view.frameWidth() + 1), QColor(Qt::white));

  // The text controls of its pages copy to the desktop's clipboard.
  SetClipboardText("from a text input");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "from a text input");

  // The alpha of 40 is dropped and comes back as 255, while red, green and blue pass through
  // unchanged.
  const TVellumWebColor c = TVellumControlBase::ColorRefToWebColor(QColor(10, 20, 30, 40));
  EXPECT_EQ(c.Red, 10);
  EXPECT_EQ(c.Green, 20);
  EXPECT_EQ(c.Blue, 30);
  EXPECT_EQ(c.Alpha, 255);
  EXPECT_FALSE(c.IsCurrentColor);
}

// The block spans y 20 to 60 of the page, so the probe at y 40 hits its blue, and the one at y 100
// falls below it, where the view's own colour shows through.
TEST_F(HtmlViewWidget, PaintsThePageWithTheBackgroundColour) {
  Show("<body style=\"margin:0\"><div style=\"margin:20px;height:40px;background:#00f\"></div>");
  view_->SetColor(QColor(0, 255, 0));
  const QImage image = Repaint();
  const QPoint origin = view_->contentsRect().topLeft();
  EXPECT_EQ(image.pixelColor(origin + QPoint(50, 40)), QColor(0, 0, 255));
  EXPECT_EQ(image.pixelColor(origin + QPoint(50, 100)), QColor(0, 255, 0)) << "the view's colour";
  // A refused load does not keep the page that was shown before: after the exception the view has
  // no document.
  EXPECT_THROW(view_->LoadHtml(std::string("\x01\x02", 2), ""), EVellumBinaryContent);
  EXPECT_EQ(view_->GetDocument(), nullptr);
}

TEST_F(HtmlViewWidget, ScrollKeysAreHandledOthersReachTheParent) {
  Show(TallTextPage(2000));
  ASSERT_NE(view_->GetDocument(), nullptr);
  QTest::keyClick(view_, Qt::Key_Down);
  EXPECT_EQ(view_->Core().ScrollY(), 40);
  QTest::keyClick(view_, Qt::Key_PageDown);
  // Page Down moves by one full view height, added to the 40 px that Down has already scrolled.
  EXPECT_FLOAT_EQ(view_->Core().ScrollY(), 40 + view_->Core().ViewHeight());
  EXPECT_GE(scroll_changes_, 2);
  QTest::keyClick(view_, Qt::Key_Home);
  EXPECT_EQ(view_->Core().ScrollY(), 0);
  EXPECT_TRUE(parent_->keys.empty()) << "handled keys stay in the view";
  QTest::keyClick(view_, Qt::Key_Left);
  QTest::keyClick(view_, Qt::Key_Escape);
  EXPECT_EQ(parent_->keys, (std::vector<int>{Qt::Key_Left, Qt::Key_Escape}));
  // So do the modifier, editing and pad keys the page has no use for.
  parent_->keys.clear();
  QTest::keyClick(view_, Qt::Key_Shift);
  QTest::keyClick(view_, Qt::Key_Insert);
  QTest::keyClick(view_, Qt::Key_Plus, Qt::ControlModifier);
  // QTest sends a press of the modifier itself before the key, so Ctrl+Plus reaches the parent as
  // Key_Control followed by Key_Plus.
  EXPECT_EQ(parent_->keys,
            (std::vector<int>{Qt::Key_Shift, Qt::Key_Insert, Qt::Key_Control, Qt::Key_Plus}));
  QTest::keyClick(view_, Qt::Key_0, Qt::ControlModifier);
  // Counts Key_0 instead of expecting an unchanged list, because the press of Ctrl that QTest
  // sends first may still reach the parent.
  EXPECT_EQ(std::count(parent_->keys.begin(), parent_->keys.end(), Qt::Key_0), 0)
      << "Ctrl+0 is the view's";
}

// One notch scrolls 40 px. The hook decides by its result: true keeps the event from the page, so
// the offset stays at 40, and false lets it through, giving 80. With Ctrl held a notch changes the
// zoom by 0.1 instead.
TEST_F(HtmlViewWidget, WheelScrollsZoomsAndHonoursTheHook) {
  Show(TallTextPage(2000));
  Wheel(-120);
  EXPECT_EQ(view_->Core().ScrollY(), 40);
  // The hook captures this flag by reference, so changing it later switches the installed hook
  // from consuming to passing on.
  bool hooked = true;
  int hook_calls = 0;
  view_->OnMouseWheel = [&](TVellumHtmlView&, Qt::KeyboardModifiers, int delta, QPoint) {
    ++hook_calls;
    EXPECT_EQ(delta, -120);
    return hooked;
  };
  Wheel(-120);
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(view_->Core().ScrollY(), 40) << "the hook kept it from the page";
  hooked = false;
  Wheel(-120);
  EXPECT_EQ(view_->Core().ScrollY(), 80);
  // The hook must go before the zoom steps: it expects a delta of -120, and the next event carries
  // +120.
  view_->OnMouseWheel = nullptr;
  Wheel(120, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(view_->Zoom(), 1.1);
  Wheel(-120, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(view_->Zoom(), 1.0);
}

TEST_F(HtmlViewWidget, ScrollBarShowsOnScrollAndDragsWithTheMouse) {
  Show(TallTextPage(2000));
  const QPoint origin = view_->contentsRect().topLeft();
  const int width = view_->contentsRect().width();
  QTest::keyClick(view_, Qt::Key_End);
  // The largest offset puts the end of the content at the bottom of the view, hence content height
  // less view height.
  const float range = view_->Core().ContentHeight() - view_->Core().ViewHeight();
  EXPECT_EQ(view_->Core().ScrollY(), range);
  const QImage image = Repaint();
  const QColor thumb =
      image.pixelColor(origin + QPoint(width - 4, view_->contentsRect().height() - 20));
  EXPECT_LT(thumb.red(), 200) << "the thumb at the bottom";
  // Equal red and blue, together with the bound on red above, tell a grey thumb from the white
  // page behind it.
  EXPECT_EQ(thumb.red(), thumb.blue());

  // Drag the thumb from the bottom to the top.
  const QPoint grip = origin + QPoint(width - 4, view_->contentsRect().height() - 20);
  QTest::mousePress(view_, Qt::LeftButton, Qt::NoModifier, grip);
  EXPECT_TRUE(view_->Core().ThumbDragging());
  // Moving 1000 px up goes far past the top of the track, so the offset must be clamped to exactly
  // 0 whatever the length of the thumb.
  QTest::mouseMove(view_, grip - QPoint(0, 1000));
  QTest::mouseRelease(view_, Qt::LeftButton, Qt::NoModifier, grip - QPoint(0, 1000));
  EXPECT_EQ(view_->Core().ScrollY(), 0);
}

// The press starts on the text line and the pointer then rests 5 px above the lower edge. No
// further mouse events are sent, so the scrolling that follows has to come from the timer, which
// runs while qWaitFor processes events.
TEST_F(HtmlViewWidget, DraggingAtTheBottomEdgeAutoScrollsUntilRelease) {
  Show(TallTextPage(2000));
  const QPoint origin = view_->contentsRect().topLeft();
  const int height = view_->contentsRect().height();
  QTest::mousePress(view_, Qt::LeftButton, Qt::NoModifier, origin + QPoint(30, 8));
  QTest::mouseMove(view_, origin + QPoint(30, height - 5));
  // 50 ms ticks: within 200 ms on an idle machine; a loaded one may be late.
  EXPECT_TRUE(QTest::qWaitFor([&] { return view_->Core().ScrollY() > 0; }, 2000));
  QTest::mouseRelease(view_, Qt::LeftButton, Qt::NoModifier, origin + QPoint(30, height - 5));
  EXPECT_FALSE(view_->Core().AutoScrollTimer().Running());
  const float scrolled = view_->Core().ScrollY();
  // 120 ms covers two of the 50 ms ticks, so a timer still running after the release would have
  // moved the page.
  QTest::qWait(120);
  EXPECT_EQ(view_->Core().ScrollY(), scrolled) << "release stops it";
}

TEST_F(HtmlViewWidget, CaretBlinksEvery530Ms) {
  Show("<p>text</p>");
  TVellumNativeContainer& container = view_->Core().Container();
  view_->Core().RestartCaret();
  EXPECT_TRUE(container.CaretVisible());
  QElapsedTimer elapsed;
  elapsed.start();
  // A loaded machine may deliver the tick late, never early.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !container.CaretVisible(); }, 5000));
  // The bound leaves 30 ms of slack below the 530 ms interval.
  EXPECT_GE(elapsed.elapsed(), 500);
  view_->Core().RestartCaret();  // typing restarts the blink
  EXPECT_TRUE(container.CaretVisible());
  // 300 ms is shorter than one interval, so a caret restarted just before has to be visible still.
  QTest::qWait(300);
  EXPECT_TRUE(container.CaretVisible()) << "the restart moved the next toggle";
  EXPECT_FALSE(view_->inputMethodQuery(Qt::ImCursorRectangle).toRectF().isValid())
      << "no focused input";
}

TEST_F(HtmlViewWidget, MouseLeaveRestoresTheArrow) {
  Show("<p>text</p>");
  view_->SetEngineCursor(TVellumCursorKind::ckPointer);
  EXPECT_EQ(view_->cursor().shape(), Qt::PointingHandCursor);
  QEvent leave(QEvent::Leave);
  // The leave event is built by hand, so the test does not depend on where the real pointer is.
  QApplication::sendEvent(view_, &leave);
  EXPECT_EQ(view_->cursor().shape(), Qt::ArrowCursor);
  for (const auto& [kind, shape] :
       std::vector<std::pair<uint8_t, Qt::CursorShape>>{{2, Qt::IBeamCursor},
                                                        {3, Qt::CrossCursor},
                                                        {4, Qt::SizeAllCursor},
                                                        {9, Qt::ArrowCursor}}) {
    // 9 is no kind: a value outside the kinds shows the arrow.
    view_->SetEngineCursor(static_cast<TVellumCursorKind>(kind));
    EXPECT_EQ(view_->cursor().shape(), shape);
  }
}

// --- The page's own input ----------------------------------------------------------------

// Rows of known heights (CSS px = logical px at zoom 1): two tabs, a link to
// another page, a link into the page, two paragraphs, two text inputs.
constexpr const char* kTabPage =
    "<html><body style=\"margin:0\">"
    "<div id=tab1 style=\"height:30px\">One</div>"
    "<div id=tab2 style=\"height:30px\">Two</div>"
    "<div style=\"height:30px\"><a id=out href=\"https://example.org/\">out</a></div>"
    "<div style=\"height:30px\"><a id=jump href=\"#far\">jump</a></div>"
    "<p style=\"margin:0;height:30px\">first line</p>"
    "<p style=\"margin:0;height:30px\">second line</p>"
    "<div style=\"height:30px\"><input id=in1 type=text style=\"width:100px\">"
    "<input id=in2 type=text style=\"width:100px\"></div>"
    "<div style=\"height:2000px\"></div>"
    "<div id=far style=\"height:600px\">far</div>"
    "</body></html>";

// Records what the page reports about clicks. Each row of kTabPage is 30 px high, so row n,
// counted from 0, spans 30n to 30n + 30, and tests aim at the middle: 15 is tab1, 45 is tab2, 75
// and 105 are the links, 135 and 165 the paragraphs.
class HtmlViewWidgetPage : public HtmlViewWidget {
 protected:
  // The base runs first because it creates view_; both hooks are in place before Show loads the
  // page.
  void SetUp() override {
    HtmlViewWidget::SetUp();
    view_->OnElementClick = [this](TVellumHtmlView& sender, TVellumElement* element) {
      EXPECT_EQ(&sender, view_);
      clicked_.push_back(element->GetAttr("id"));
      // The null check must come first, since comparing a string with a null pointer is undefined.
      // Returning true marks the click as handled and ends its way up through the ancestors.
      return stop_at_ != nullptr && element->GetAttr("id") == stop_at_;
    };
    view_->OnAnchorClick = [this](TVellumHtmlView&, const std::string& url) {
      urls_.push_back(url);
    };
    Show(kTabPage);
  }
  // Turns a page position into a widget position by adding the frame's offset. It holds at zoom 1
  // and while the page is not scrolled.
  QPoint At(int x, int y) const { return view_->contentsRect().topLeft() + QPoint(x, y); }
  // Gives an empty string when nothing has the focus. A document must be loaded, as the pointer to
  // it is used unchecked.
  std::string Focused() const {
    const TVellumElement* focused = view_->GetDocument()->FocusedElement();
    return focused == nullptr ? "" : focused->GetAttr("id");
  }

  std::vector<std::string> clicked_;
  std::vector<std::string> urls_;
  const char* stop_at_ = nullptr;
};

TEST_F(HtmlViewWidgetPage, TabClicksLinksAndFragments) {
  QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, At(10, 45));
  ASSERT_FALSE(clicked_.empty());
  EXPECT_NE(std::find(clicked_.begin(), clicked_.end(), "tab2"), clicked_.end());
  // tab1 and tab2 are siblings, so an unhandled click passes the same number of elements from
  // either. That makes this count a fair measure for the stopped click below.
  const size_t bubbled = clicked_.size();
  clicked_.clear();
  stop_at_ = "tab1";
  QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, At(10, 15));
  ASSERT_FALSE(clicked_.empty());
  EXPECT_EQ(clicked_.back(), "tab1");
  EXPECT_LT(clicked_.size(), bubbled) << "a handled click stops bubbling";

  QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, At(8, 75));
  EXPECT_EQ(urls_, (std::vector<std::string>{"https://example.org/"}));
  scroll_changes_ = 0;
  QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, At(8, 105));
  // The count stays at 1: a link into the page scrolls and is not passed to OnAnchorClick.
  EXPECT_EQ(urls_.size(), 1u);
  // Seven rows of 30 px and the 2000 px spacer put the target at 210 + 2000 = 2210. Its own 600 px
  // exceed the view's height, so the end of the page does not cut the scroll short.
  EXPECT_EQ(view_->Core().ScrollY(), 2210) << "the fragment's top";
  EXPECT_GE(scroll_changes_, 1);
}

TEST_F(HtmlViewWidgetPage, SelectionAndCopying) {
  // The clipboard is shared by the whole process, so text left by an earlier test is removed
  // first.
  QGuiApplication::clipboard()->clear();
  // The drag runs from before the first letter of one paragraph to a point right of the last
  // letter of the next, so both lines are selected whole and copied with a line break between the
  // blocks.
  QTest::mousePress(view_, Qt::LeftButton, Qt::NoModifier, At(1, 135));
  QTest::mouseMove(view_, At(100, 140));
  QTest::mouseMove(view_, At(300, 165));
  QTest::mouseRelease(view_, Qt::LeftButton, Qt::NoModifier, At(300, 165));
  QTest::keyClick(view_, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "first line\nsecond line");

  // The double click lands inside the first word and replaces the dragged selection with that word
  // alone.
  QTest::mouseDClick(view_, Qt::LeftButton, Qt::NoModifier, At(3, 165));
  QTest::keyClick(view_, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "second");

  QTest::keyClick(view_, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(view_, Qt::Key_C, Qt::ControlModifier);
  const QString all = QGuiApplication::clipboard()->text();
  // Only the start and the end of the copied text are checked, which leaves open what the inputs
  // and the empty spacer add in between.
  EXPECT_TRUE(all.startsWith("One\nTwo\nout\njump\nfirst line\nsecond line")) << all.toStdString();
  EXPECT_TRUE(all.endsWith("far")) << all.toStdString();
}

TEST_F(HtmlViewWidgetPage, TabMovesFocusBetweenInputsAndTheCaretBlinks) {
  QTest::keyClick(view_, Qt::Key_Tab);
  EXPECT_EQ(Focused(), "in1");
  QTest::keyClick(view_, Qt::Key_Tab);
  EXPECT_EQ(Focused(), "in2");
  QTest::keyClick(view_, Qt::Key_Tab);
  EXPECT_EQ(Focused(), "in1") << "wraps around";
  // Shift+Tab from the first input wraps backwards to the last one.
  QTest::keyClick(view_, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Focused(), "in2");
  EXPECT_TRUE(view_->hasFocus()) << "Tab stayed in the view";
  for (int key : parent_->keys) EXPECT_NE(key, Qt::Key_Tab) << "the parent saw Tab";
  for (int key : parent_->keys) EXPECT_NE(key, Qt::Key_Backtab) << "the parent saw Backtab";

  TVellumNativeContainer& container = view_->Core().Container();
  QTest::keyClicks(view_, "ab");
  EXPECT_TRUE(container.CaretVisible()) << "typing restarts the caret";
  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !container.CaretVisible(); }, 5000));
  EXPECT_GE(elapsed.elapsed(), 500);
  EXPECT_TRUE(QTest::qWaitFor([&] { return container.CaretVisible(); }, 5000));
  // The clock was started once, just after typing, so this covers two intervals: 1060 ms less some
  // slack.
  EXPECT_GE(elapsed.elapsed(), 1000);
  QTest::keyClick(view_, Qt::Key_C);
  EXPECT_TRUE(container.CaretVisible());

  // The rectangle is in widget coordinates, so the frame's offset is added to each bound. The
  // inputs are in row 6, y 180 to 210, with a pixel of tolerance on both sides, and the first
  // input alone takes up 100 px of x.
  const QRectF caret = view_->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
  ASSERT_TRUE(caret.isValid());
  const QPoint origin = view_->contentsRect().topLeft();
  EXPECT_GT(caret.x(), origin.x() + 100) << "inside the second input";
  EXPECT_LT(caret.x(), origin.x() + 220);
  EXPECT_GE(caret.y(), origin.y() + 180 - 1);
  EXPECT_LE(caret.bottom(), origin.y() + 210 + 1);
  EXPECT_GT(caret.height(), 5);
}

// Between two other widgets the page is a stretch of the window's Tab
// chain: Tab goes in at its first input, through its inputs and out to the
// next widget; Shift+Tab comes back in at the last input and out to the
// widget before. The page keeps no focus mark once the focus has left.
TEST(HtmlViewWidgetNeighbours, TabGoesThroughThePageAndOnToTheNextWidget) {
  test::EnsureQtApp();
  InitCssTables();
  StartLayoutEngine();
  {
    // The window lives in an inner block so that it and its child widgets, the view among them,
    // are destroyed before StopLayoutEngine runs.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    before->setObjectName("before");
    auto* view = new TVellumHtmlView(&window);
    view->setObjectName("view");
    auto* after = new QPushButton("after", &window);
    after->setObjectName("after");
    after->setFocusPolicy(Qt::StrongFocus);
    // The Tab chain follows the order in which the children were created; the layout is filled in
    // the same order, so the picture on screen agrees with it.
    for (QWidget* w : std::initializer_list<QWidget*>{before, view, after}) layout->addWidget(w);
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    // Waits for activation and not just exposure, because focusWidget() is null while no window of
    // the application is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->LoadHtml(kTabPage, "");
    view->repaint();
    // Where the keyboard is: the focused widget, and in the view the
    // focused element of the page.
    auto at = [&] {
      QWidget* w = QApplication::focusWidget();
      std::string where = w != nullptr ? w->objectName().toStdString() : "<none>";
      // The page's focused element is added even when another widget has the focus. A mark left
      // behind would read "after/in2" and fail the comparison.
      const TVellumElement* e = view->GetDocument()->FocusedElement();
      if (e != nullptr) where += "/" + e->GetAttr("id");
      return where;
    };
    auto press = [&](Qt::Key key) {
      // Sends the key to whichever widget has the focus now, so each press continues from where
      // the last one led.
      QTest::keyClick(QApplication::focusWidget(), key,
                      key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
      return at();
    };
    before->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(at(), "before");
    // The chain is circular: the fourth Tab goes from the button round to the line edit. Both runs
    // end on "before", so the second can start where the first stopped.
    const std::vector<std::string> forwards = {"view/in1", "view/in2", "after", "before"};
    const std::vector<std::string> backwards = {"after", "view/in2", "view/in1", "before"};
    std::vector<std::string> seen;
    for (size_t i = 0; i < forwards.size(); ++i) seen.push_back(press(Qt::Key_Tab));
    EXPECT_EQ(seen, forwards);
    seen.clear();
    for (size_t i = 0; i < backwards.size(); ++i) seen.push_back(press(Qt::Key_Backtab));
    EXPECT_EQ(seen, backwards);
  }
  StopLayoutEngine();
}

TEST_F(HtmlViewWidgetPage, CursorOverALinkIsThePointingHand) {
  QTest::mouseMove(view_, At(8, 75));
  EXPECT_EQ(view_->cursor().shape(), Qt::PointingHandCursor);
  // This point lies in the empty spacer, which begins at y 210, so leaving the link has to bring
  // the arrow back.
  QTest::mouseMove(view_, At(300, 250));
  EXPECT_EQ(view_->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
}  // namespace orvelle
