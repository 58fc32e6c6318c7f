// Form controls end to end: a page of inputs in the HTML view widget shown
// offscreen, driven with QTest mouse and key events as a user would, with
// copy and paste through the desktop's clipboard.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <string>
#include <vector>

#include "html/css/property_table.h"
#include "html/css/string_id.h"
#include "html/dom/clipboard_text.h"
#include "html/dom/document.h"
#include "html/dom/element_input.h"
#include "html/dom/element_text_input.h"
#include "html/dom/render_item.h"
#include "html/layout/layout_engine.h"
#include "html/paint/qt/html_view.h"
#include "html/paint/qt/support/qt_test_support.h"

namespace orvelle {
namespace {

// Rows of 40 px: a text input, a text area, a check box, a check box inside a
// label, two named radios and an unnamed one, a button and a disabled one.
// Hovering the form or a field changes their style.
constexpr const char* kFormPage =
    "<html><head><style>"
    "form:hover { background: #eef8ff }"
    "input:hover, textarea:hover { border-color: #c00000 }"
    "div { height: 40px }"
    "</style></head><body style=\"margin:0\"><form id=form>"
    "<div><input id=name type=text style=\"width:200px\"></div>"
    "<div><textarea id=notes style=\"width:200px;height:30px\"></textarea></div>"
    "<div><input id=agree type=checkbox style=\"width:20px;height:20px\"></div>"
    "<div><label id=lnews><input id=news type=checkbox style=\"width:20px;height:20px\">"
    " Send news</label></div>"
    "<div><input id=r1 type=radio name=g checked style=\"width:20px;height:20px\">"
    "<input id=r2 type=radio name=g style=\"width:20px;height:20px\">"
    "<input id=r3 type=radio style=\"width:20px;height:20px\"></div>"
    "<div><button id=go>Go</button> <button id=off disabled>Off</button></div>"
    "</form></body></html>";

class FormControlView : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureQtApp();
    InitCssTables();
    StartLayoutEngine();
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new TVellumHtmlView(window_.get());
    layout->addWidget(view_);
    view_->OnElementClick = [this](TVellumHtmlView&, TVellumElement* element) {
      clicked_.push_back(element->GetAttr("id"));
      return false;
    };
    window_->resize(400, 300);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    view_->LoadHtml(kFormPage, "");
    view_->repaint();
  }
  void TearDown() override {
    window_.reset();
    StopLayoutEngine();
  }

  TVellumElement* Element(const char* id) const {
    TVellumElement* element = view_->GetDocument()->GetElementById(id);
    EXPECT_NE(element, nullptr) << id;
    return element;
  }
  TVellumElTextBase* Text(const char* id) const {
    return dynamic_cast<TVellumElTextBase*>(Element(id));
  }
  bool Checked(const char* id) const {
    auto* box = dynamic_cast<TVellumElCheckbox*>(Element(id));
    EXPECT_NE(box, nullptr) << id;
    return box != nullptr && box->Checked();
  }
  // A point inside element Id's box, in widget coordinates (CSS pixels are
  // logical pixels at zoom 1).
  QPoint Inside(const char* id, int dx = 5, int dy = 5) const {
    const TVellumRenderItem* item = Element(id)->RenderItem();
    float x = item->Pos.X, y = item->Pos.Y;
    for (const TVellumRenderItem* p = item->Parent(); p != nullptr; p = p->Parent()) {
      x += p->Pos.X;
      y += p->Pos.Y;
    }
    return view_->contentsRect().topLeft() +
           QPoint(static_cast<int>(x) + dx, static_cast<int>(y) + dy);
  }
  void Click(const char* id, int dx = 5, int dy = 5) {
    QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, Inside(id, dx, dy));
  }
  std::string Focused() const {
    const TVellumElement* focused = view_->GetDocument()->FocusedElement();
    return focused == nullptr ? "" : focused->GetAttr("id");
  }

  std::unique_ptr<QWidget> window_;
  TVellumHtmlView* view_ = nullptr;
  std::vector<std::string> clicked_;
};

TEST_F(FormControlView, TypeSelectAllCopyAndPasteThroughTheDesktopClipboard) {
  QGuiApplication::clipboard()->clear();
  Click("name");
  EXPECT_EQ(Focused(), "name");
  EXPECT_TRUE(view_->hasFocus());
  QTest::keyClicks(view_, "abc");
  TVellumElTextBase* name = Text("name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->Value(), "abc");
  EXPECT_EQ(name->CaretPos(), 3u);

  // Ctrl+A selects the field's text, not the page's.
  QTest::keyClick(view_, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(name->SelectedText(), "abc");
  QTest::keyClick(view_, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "abc");
  EXPECT_EQ(GetClipboardText(), "abc") << "the view installed the desktop clipboard";

  // Pasted into the text area after a click; Ctrl+V in the input replaces
  // the selection, and a line break becomes a blank there.
  Click("notes");
  EXPECT_EQ(Focused(), "notes");
  QTest::keyClick(view_, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(view_, Qt::Key_Return);
  QTest::keyClick(view_, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Text("notes")->Value(), "abc\nabc");

  QGuiApplication::clipboard()->setText("x\ny");
  Click("name");
  QTest::keyClick(view_, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(view_, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(name->Value(), "x y");
  // Ctrl+X cuts into the clipboard; Ctrl+Z brings the text back.
  QTest::keyClick(view_, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(view_, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(name->Value(), "");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "x y");
  QTest::keyClick(view_, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(name->Value(), "x y");
  // Keys with text the field does not take stay out of it.
  QTest::keyClick(view_, Qt::Key_End);
  QTest::keyClick(view_, Qt::Key_Backspace);
  EXPECT_EQ(name->Value(), "x ");
}

TEST_F(FormControlView, HoverAndRepaintsKeepTheTypedText) {
  Click("name");
  QTest::keyClicks(view_, "typed");
  Click("notes");
  QTest::keyClicks(view_, "more");
  // Over the fields, over the form, out of the window and back; every move
  // restyles the form and its fields.
  for (const QPoint& at : {Inside("name"), Inside("notes"), Inside("agree", 100, 5),
                           Inside("name", 20, 8), QPoint(390, 290)}) {
    QTest::mouseMove(view_, at);
    view_->repaint();
    if (at == Inside("name", 20, 8)) {
      EXPECT_TRUE(Element("name")->HasPseudoClass(vsid_hover));
      EXPECT_TRUE(Element("form")->HasPseudoClass(vsid_hover));
    }
  }
  EXPECT_FALSE(Element("name")->HasPseudoClass(vsid_hover));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(view_, &leave);
  view_->repaint();
  EXPECT_EQ(Text("name")->Value(), "typed");
  EXPECT_EQ(Text("notes")->Value(), "more");
  EXPECT_EQ(Text("notes")->CaretPos(), 4u);
  // Typing goes on where it stopped.
  QTest::keyClicks(view_, "!");
  EXPECT_EQ(Text("notes")->Value(), "more!");
  // A double click selects the word under the mouse.
  QTest::mouseDClick(view_, Qt::LeftButton, Qt::NoModifier, Inside("name", 6, 8));
  EXPECT_EQ(Text("name")->SelectedText(), "typed");
}

TEST_F(FormControlView, CheckBoxesRadiosLabelsAndButtonsByMouse) {
  EXPECT_FALSE(Checked("agree"));
  Click("agree");
  EXPECT_TRUE(Checked("agree"));
  Click("agree");
  EXPECT_FALSE(Checked("agree"));

  // A click on the label's text toggles its box once; one on the box inside
  // the label toggles it once too.
  Click("lnews", 60, 8);
  EXPECT_TRUE(Checked("news"));
  Click("news");
  EXPECT_FALSE(Checked("news"));

  // Radios of a group: one checked at a time; the unnamed one is a group of
  // its own and leaves the named ones alone.
  EXPECT_TRUE(Checked("r1"));
  Click("r2");
  EXPECT_FALSE(Checked("r1"));
  EXPECT_TRUE(Checked("r2"));
  Click("r3");
  EXPECT_TRUE(Checked("r2"));
  EXPECT_TRUE(Checked("r3"));
  view_->repaint();

  // A button reports its click; a disabled one does not reach the view.
  clicked_.clear();
  Click("go");
  ASSERT_FALSE(clicked_.empty());
  EXPECT_EQ(clicked_.front(), "go");
  clicked_.clear();
  Click("off");
  EXPECT_TRUE(clicked_.empty());
}

}  // namespace
}  // namespace orvelle
