// The HTML view widget shown offscreen and driven with QTest events: its
// look, keys, wheel, the scroll bar, auto-scrolling and the caret timer.

#include "html/paint/qt/html_view.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "html/css/content_sniffers.h"
#include "html/css/property_table.h"
#include "html/dom/document.h"
#include "html/layout/layout_engine.h"
#include "html/paint/qt/support/qt_test_support.h"

namespace orvelle {
namespace {

using test::Near;
using test::PixelAt;
using test::Rgba;
using test::ToString;

std::string TallPage(int height) {
  return "<html><body style=\"margin:0\"><p style=\"margin:0\">Some text to press on</p>"
         "<div style=\"height:" +
         std::to_string(height) + "px\"></div></body></html>";
}

// A parent that records the keys its child left to it.
class KeyParent : public QWidget {
 public:
  std::vector<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

class HtmlViewWidget : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureQtApp();
    InitCssTables();
    StartLayoutEngine();
    parent_ = std::make_unique<KeyParent>();
    auto* layout = new QVBoxLayout(parent_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new TVellumHtmlView(parent_.get());
    layout->addWidget(view_);
    view_->OnScrollChanged = [this](TVellumHtmlView& sender) {
      EXPECT_EQ(&sender, view_);
      ++scroll_changes_;
    };
  }
  void TearDown() override {
    parent_.reset();
    StopLayoutEngine();
  }
  // Shows the view at Width x Height (logical pixels) with the page.
  void Show(const std::string& html, int width = 400, int height = 300) {
    parent_->resize(width, height);
    parent_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(parent_.get()));
    view_->setFocus();
    view_->LoadHtml(html, "");
    Repaint();
  }
  QImage Repaint() {
    view_->repaint();
    return view_->grab().toImage();
  }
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
  EXPECT_TRUE(view.CaretTimer().isActive());
  EXPECT_EQ(view.CaretTimer().interval(), 530);
  const QImage image = view.grab().toImage();
  EXPECT_EQ(image.pixelColor(200, 150), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(view.frameWidth() + 1, view.frameWidth() + 1), QColor(Qt::white));

  const TVellumWebColor c = TVellumControlBase::ColorRefToWebColor(QColor(10, 20, 30, 40));
  EXPECT_EQ(c.Red, 10);
  EXPECT_EQ(c.Green, 20);
  EXPECT_EQ(c.Blue, 30);
  EXPECT_EQ(c.Alpha, 255);
  EXPECT_FALSE(c.IsCurrentColor);
}

TEST_F(HtmlViewWidget, PaintsThePageWithTheBackgroundColour) {
  Show("<body style=\"margin:0\"><div style=\"margin:20px;height:40px;background:#00f\"></div>");
  view_->SetColor(QColor(0, 255, 0));
  const QImage image = Repaint();
  const QPoint origin = view_->contentsRect().topLeft();
  EXPECT_EQ(image.pixelColor(origin + QPoint(50, 40)), QColor(0, 0, 255));
  EXPECT_EQ(image.pixelColor(origin + QPoint(50, 100)), QColor(0, 255, 0)) << "the view's colour";
  EXPECT_THROW(view_->LoadHtml(std::string("\x01\x02", 2), ""), EVellumBinaryContent);
  EXPECT_EQ(view_->GetDocument(), nullptr);
}

TEST_F(HtmlViewWidget, ScrollKeysAreHandledOthersReachTheParent) {
  Show(TallPage(2000));
  ASSERT_NE(view_->GetDocument(), nullptr);
  QTest::keyClick(view_, Qt::Key_Down);
  EXPECT_EQ(view_->Core().ScrollY(), 40);
  QTest::keyClick(view_, Qt::Key_PageDown);
  EXPECT_FLOAT_EQ(view_->Core().ScrollY(), 40 + view_->Core().ViewHeight());
  EXPECT_GE(scroll_changes_, 2);
  QTest::keyClick(view_, Qt::Key_Home);
  EXPECT_EQ(view_->Core().ScrollY(), 0);
  EXPECT_TRUE(parent_->keys.empty()) << "handled keys stay in the view";
  QTest::keyClick(view_, Qt::Key_Left);
  QTest::keyClick(view_, Qt::Key_Escape);
  EXPECT_EQ(parent_->keys, (std::vector<int>{Qt::Key_Left, Qt::Key_Escape}));
  QTest::keyClick(view_, Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(std::count(parent_->keys.begin(), parent_->keys.end(), Qt::Key_0), 0)
      << "Ctrl+0 is the view's";
}

TEST_F(HtmlViewWidget, KeyTable) {
  struct Case {
    int qt;
    uint16_t vk;
  };
  const Case cases[] = {
      {Qt::Key_A, 65},        {Qt::Key_Z, 90},        {Qt::Key_0, 48},      {Qt::Key_9, 57},
      {Qt::Key_Tab, 9},       {Qt::Key_Backtab, 9},   {Qt::Key_Return, 13}, {Qt::Key_Enter, 13},
      {Qt::Key_Backspace, 8}, {Qt::Key_Delete, 46},   {Qt::Key_Home, 36},   {Qt::Key_End, 35},
      {Qt::Key_Left, 37},     {Qt::Key_Up, 38},       {Qt::Key_Right, 39},  {Qt::Key_Down, 40},
      {Qt::Key_PageUp, 33},   {Qt::Key_PageDown, 34}, {Qt::Key_Escape, 27}, {Qt::Key_F1, 112},
      {Qt::Key_F12, 123},     {Qt::Key_Shift, 0},     {Qt::Key_unknown, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qt);
    EXPECT_EQ(QtKeyToVirtualKey(c.qt), c.vk);
  }
}

TEST_F(HtmlViewWidget, WheelScrollsZoomsAndHonoursTheHook) {
  Show(TallPage(2000));
  Wheel(-120);
  EXPECT_EQ(view_->Core().ScrollY(), 40);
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
  view_->OnMouseWheel = nullptr;
  Wheel(120, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(view_->Zoom(), 1.1);
  Wheel(-120, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(view_->Zoom(), 1.0);
}

TEST_F(HtmlViewWidget, ScrollBarShowsOnScrollAndDragsWithTheMouse) {
  Show(TallPage(2000));
  const QPoint origin = view_->contentsRect().topLeft();
  const int width = view_->contentsRect().width();
  QTest::keyClick(view_, Qt::Key_End);
  const float range = view_->Core().ContentHeight() - view_->Core().ViewHeight();
  EXPECT_EQ(view_->Core().ScrollY(), range);
  const QImage image = Repaint();
  const QColor thumb =
      image.pixelColor(origin + QPoint(width - 4, view_->contentsRect().height() - 20));
  EXPECT_LT(thumb.red(), 200) << "the thumb at the bottom";
  EXPECT_EQ(thumb.red(), thumb.blue());

  // Drag the thumb from the bottom to the top.
  const QPoint grip = origin + QPoint(width - 4, view_->contentsRect().height() - 20);
  QTest::mousePress(view_, Qt::LeftButton, Qt::NoModifier, grip);
  EXPECT_TRUE(view_->Core().ThumbDragging());
  QTest::mouseMove(view_, grip - QPoint(0, 1000));
  QTest::mouseRelease(view_, Qt::LeftButton, Qt::NoModifier, grip - QPoint(0, 1000));
  EXPECT_EQ(view_->Core().ScrollY(), 0);
}

TEST_F(HtmlViewWidget, DraggingAtTheBottomEdgeAutoScrollsUntilRelease) {
  Show(TallPage(2000));
  const QPoint origin = view_->contentsRect().topLeft();
  const int height = view_->contentsRect().height();
  QTest::mousePress(view_, Qt::LeftButton, Qt::NoModifier, origin + QPoint(30, 8));
  QTest::mouseMove(view_, origin + QPoint(30, height - 5));
  QTest::qWait(200);
  const float scrolled = view_->Core().ScrollY();
  EXPECT_GT(scrolled, 0) << "scrolls within 200 ms";
  QTest::mouseRelease(view_, Qt::LeftButton, Qt::NoModifier, origin + QPoint(30, height - 5));
  QTest::qWait(120);
  EXPECT_EQ(view_->Core().ScrollY(), scrolled) << "release stops it";
}

TEST_F(HtmlViewWidget, CaretBlinksEvery530Ms) {
  Show("<p>text</p>");
  TVellumNativeContainer& container = view_->Core().Container();
  view_->Core().RestartCaret();
  EXPECT_TRUE(container.CaretVisible());
  QTest::qWait(600);
  EXPECT_FALSE(container.CaretVisible());
  view_->Core().RestartCaret();  // typing restarts the blink
  EXPECT_TRUE(container.CaretVisible());
  QTest::qWait(300);
  EXPECT_TRUE(container.CaretVisible()) << "the restart moved the next toggle";
  EXPECT_FALSE(view_->inputMethodQuery(Qt::ImCursorRectangle).toRectF().isValid())
      << "no focused input";
}

TEST_F(HtmlViewWidget, MouseLeaveRestoresTheArrow) {
  Show("<p>text</p>");
  view_->SetEngineCursor(kCursorPointer);
  EXPECT_EQ(view_->cursor().shape(), Qt::PointingHandCursor);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(view_, &leave);
  EXPECT_EQ(view_->cursor().shape(), Qt::ArrowCursor);
  for (const auto& [kind, shape] :
       std::vector<std::pair<uint8_t, Qt::CursorShape>>{{2, Qt::IBeamCursor},
                                                        {3, Qt::CrossCursor},
                                                        {4, Qt::SizeAllCursor},
                                                        {9, Qt::ArrowCursor}}) {
    view_->SetEngineCursor(kind);
    EXPECT_EQ(view_->cursor().shape(), shape);
  }
}

}  // namespace
}  // namespace orvelle
