// Form controls through the native container on the Qt canvas: a few pixel
// probes of their faces, and copy and paste through the desktop clipboard.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <memory>
#include <string>
#include <vector>

#include "html/css/property_table.h"
#include "html/dom/document.h"
#include "html/dom/element_text_input.h"
#include "html/dom/render_item.h"
#include "html/layout/layout_engine.h"
#include "html/paint/native_container.h"
#include "html/paint/qt/qt_canvas.h"
#include "html/paint/qt/qt_clipboard.h"
#include "html/paint/qt/support/qt_test_support.h"

namespace orvelle {
namespace {

using test::Near;
using test::PixelAt;
using test::Rgba;
using test::ToString;

// Small HTML snippets are loaded onto a 200 by 100 canvas, and their controls are probed by pixel
// or driven by text and key events sent to the document. Load must come first in a test, because
// painting, box lookup and input all go through the document it creates. The container is built on
// the canvas and the document on the container, so the members are declared in that order and
// destroyed in reverse.
class FormControlQt : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureQtApp();
    InitCssTables();
    StartLayoutEngine();
    canvas_ = test::WhiteCanvas(200, 100);
    container_ = std::make_unique<TVellumNativeContainer>(*canvas_);
  }
  void TearDown() override {
    document_.reset();
    // Runs after every test, so a failed assertion cannot leave the clipboard hook installed for
    // the next one.
    RemoveQtClipboard();
  }
  void Load(const std::string& body) {
    document_ = TVellumDocument::CreateFromHtml(
        "<!DOCTYPE html><html><body style='margin:0'>" + body + "</body></html>", container_.get());
    ASSERT_TRUE(document_);
    document_->Render(200);
  }
  const QImage& Paint() {
    canvas_->BeginDraw(nullptr);
    canvas_->FillRect(TVellumWebColor::Create(255, 255, 255), 0, 0, 200, 100);
    const TVellumPosition clip{0, 0, 200, 100};
    document_->Draw(nullptr, &clip, 0, 0);
    canvas_->EndDraw();
    return canvas_->Image();
  }
  TVellumPosition Box(const char* id) {
    const TVellumRenderItem* item = document_->GetElementById(id)->RenderItem();
    // Unlike a border box, this leaves out padding and borders, so probe offsets count from the
    // content's top left corner.
    TVellumPosition box = item->Pos;
    for (const TVellumRenderItem* p = item->Parent(); p != nullptr; p = p->Parent()) {
      box.X += p->Pos.X;
      box.Y += p->Pos.Y;
    }
    return box;
  }

  std::unique_ptr<TVellumQtCanvas> canvas_;
  std::unique_ptr<TVellumNativeContainer> container_;
  std::unique_ptr<TVellumDocument> document_;
};

TEST_F(FormControlQt, CheckedFacesAreBlue) {
  // Three 48-pixel faces take 144 of the 200 pixels of width, before any margins. The large size
  // leaves flat areas to probe away from the marks and edges.
  Load(
      "<input id=a type=checkbox checked style='width:48px;height:48px'>"
      "<input id=b type=checkbox style='width:48px;height:48px'>"
      "<input id=r type=radio checked style='width:48px;height:48px'>");
  const QImage& image = Paint();
  const Rgba blue{0, 112, 201, 255};
  const Rgba grey{192, 192, 192, 255};
  const TVellumPosition a = Box("a"), b = Box("b"), r = Box("r");
  // Inside the face, away from the check mark; the unchecked box is grey.
  EXPECT_TRUE(Near(PixelAt(image, int(a.X + 12), int(a.Y + 36)), blue, 3))
      << ToString(PixelAt(image, int(a.X + 12), int(a.Y + 36)));
  EXPECT_TRUE(Near(PixelAt(image, int(b.X + 12), int(b.Y + 36)), grey, 3));
  // The radio's centre dot is white, its ring blue.
  EXPECT_TRUE(Near(PixelAt(image, int(r.X + 24), int(r.Y + 24)), test::kWhitePixel, 3));
  // 8 pixels below the top is 16 above the centre at 24, which lands between the white dot and the
  // outer edge.
  EXPECT_TRUE(Near(PixelAt(image, int(r.X + 24), int(r.Y + 8)), blue, 3));
}

TEST_F(FormControlQt, CopyAndPasteThroughTheDesktopClipboard) {
  // Must precede the key events, which reach the desktop clipboard through it.
  InstallQtClipboard();
  Load("<input id=f value=''><textarea id=t></textarea>");
  auto* f = dynamic_cast<TVellumElTextBase*>(document_->GetElementById("f"));
  ASSERT_NE(f, nullptr);
  // Text and keys carry no target, so focus decides which control receives them.
  document_->SetFocus(f);
  document_->TextInput("abc");
  // Typing leaves no selection, so Ctrl+A has to select "abc" before Ctrl+C can copy it.
  EXPECT_TRUE(document_->KeyDown(TVirtualKey::vkA, TShiftState{TShiftStateFlag::ssCtrl}));
  EXPECT_TRUE(document_->KeyDown(TVirtualKey::vkC, TShiftState{TShiftStateFlag::ssCtrl}));
  // Read through Qt rather than the document, which proves the text left the page.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "abc");

  // Differs from the copied "abc", so a stale value cannot pass, and the line break checks that a
  // textarea keeps both lines.
  QGuiApplication::clipboard()->setText("x\ny");
  auto* t = dynamic_cast<TVellumElTextBase*>(document_->GetElementById("t"));
  document_->SetFocus(t);
  EXPECT_TRUE(document_->KeyDown(TVirtualKey::vkV, TShiftState{TShiftStateFlag::ssCtrl}));
  EXPECT_EQ(t->Value(), "x\ny");
  // The field draws its text and caret without upsetting the canvas.
  container_->SetCaretVisible(true);
  // No pixel is compared here; the frame only has to complete with the textarea focused and the
  // caret shown.
  Paint();
}

}  // namespace
}  // namespace orvelle
