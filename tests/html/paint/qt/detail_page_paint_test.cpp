// The detail page (tests/html/dom/fixtures/detail_page.html) from text to
// pixels: layout, element painting, the native container and the Qt canvas,
// probed where the page must show its colours.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/css/property_table.h"
#include "html/dom/document.h"
#include "html/dom/render_item.h"
#include "html/layout/layout_engine.h"
#include "html/paint/native_container.h"
#include "html/paint/qt/qt_canvas.h"
#include "html/paint/qt/support/qt_test_support.h"
#include "tests/html/support/detail_page.h"

namespace orvelle {
namespace {

using test::Near;
using test::PixelAt;
using test::Rgba;
using test::ToString;

// The detail page is parsed and laid out 800 pixels wide anew for each test, then painted into an
// in-memory image. Tests look up an element by attribute, turn its render item into a page
// rectangle and compare pixels there within a small tolerance. Boxes and pixels are valid only
// after Render, and a change of style such as hover needs another Render before the next Paint.
constexpr int kWidth = 800;
constexpr int kHeight = 1000;

// The element's border box in page coordinates.
TVellumPosition PageBox(const TVellumElement& element) {
  const TVellumRenderItem* item = element.RenderItem();
  if (item == nullptr) return {};
  // Pos covers the content only and is relative to the parent item, so padding and borders are
  // added first and then every ancestor's offset.
  TVellumPosition box = item->Pos;
  box.AddMargins(item->Padding);
  box.AddMargins(item->Borders);
  for (const TVellumRenderItem* p = item->Parent(); p != nullptr; p = p->Parent()) {
    box.X += p->Pos.X;
    box.Y += p->Pos.Y;
  }
  return box;
}

Rgba Hex(uint32_t rgb) {
  // 0x63BE1E gives 99, 190, 30 with full alpha.
  return Rgba{int(rgb >> 16) & 255, int(rgb >> 8) & 255, int(rgb) & 255, 255};
}

class DetailPagePaint : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureQtApp();
    InitCssTables();
    StartLayoutEngine();
    canvas_.SetSize(kWidth, kHeight, 1);
    html_ = html_test::DetailPageHtml();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use document_
    // without checking it.
    ASSERT_FALSE(html_.empty());
    document_ = TVellumDocument::CreateFromHtml(html_, &container_);
    ASSERT_NE(document_, nullptr);
    document_->Render(kWidth);
  }
  void TearDown() override {
    // The document goes while the layout engine is still running.
    document_.reset();
    StopLayoutEngine();
  }
  const QImage& Paint() {
    canvas_.BeginDraw(nullptr);
    // Wipes the previous frame and supplies the white that the corner and unhovered row probes
    // expect.
    canvas_.FillRect(TVellumWebColor::Create(255, 255, 255), 0, 0, kWidth, kHeight);
    const TVellumPosition clip{0, 0, kWidth, kHeight};
    document_->Draw(nullptr, &clip, 0, 0);
    canvas_.EndDraw();
    return canvas_.Image();
  }
  TVellumElement* Find(const std::string& attribute, const std::string& value, int nth = 0) {
    for (TVellumElement* e : document_->AllElements()) {
      // The whole attribute value must match, and nth drops only on a match: nth 1 skips the first
      // hit and returns the second.
      if (e->GetAttr(attribute, "") == value && nth-- == 0) return e;
    }
    ADD_FAILURE() << "no element with " << attribute << "=" << value;
    return nullptr;
  }
  // The pixel in the middle of the element's border box.
  Rgba Middle(const QImage& image, const TVellumElement& element) {
    const TVellumPosition box = PageBox(element);
    return PixelAt(image, int(box.X + box.Width / 2), int(box.Y + box.Height / 2));
  }

  TVellumQtCanvas canvas_;
  // Built on canvas_, so it must stay declared after it.
  TVellumNativeContainer container_{canvas_};
  std::string html_;
  std::unique_ptr<TVellumDocument> document_;
};

TEST_F(DetailPagePaint, HeaderDotAndGradeBadge) {
  const QImage& image = Paint();
  test::MaybeSavePng(image, "detail_page");
  const TVellumElement* dot = Find("class", "dot");
  ASSERT_NE(dot, nullptr);
  const TVellumPosition box = PageBox(*dot);
  EXPECT_NEAR(box.Width, 10, 0.01);
  EXPECT_NEAR(box.Height, 10, 0.01);
  EXPECT_TRUE(Near(Middle(image, *dot), Hex(0x63BE1E), 2)) << ToString(Middle(image, *dot));
  // The dot is round: its box's corners stay white.
  EXPECT_TRUE(Near(PixelAt(image, int(box.X), int(box.Y)), test::kWhitePixel, 40));

  const TVellumElement* grade = Find("class", "grade");
  ASSERT_NE(grade, nullptr);
  const TVellumPosition badge = PageBox(*grade);
  // Two pixels in from the left edge, since text could cover the middle.
  EXPECT_TRUE(
      Near(PixelAt(image, int(badge.X + 2), int(badge.Y + badge.Height / 2)), Hex(0x63BE1E), 2));
}

// A hovered history row paints its :hover background. Table rows paint their
// background through their row fragments, which the table layout makes.
TEST_F(DetailPagePaint, HoveredHistoryRow) {
  TVellumElement* row = Find("id", "hist-3");
  ASSERT_NE(row, nullptr);
  // Both frames are drawn on the same canvas, so the first needs a deep copy to outlive the second
  // Paint.
  const QImage before = Paint().copy();
  const TVellumPosition box = PageBox(*row);
  // One point, 20 pixels in from the right edge, serves both as the mouse position and as the
  // probe.
  const int x = int(box.X + box.Width - 20), y = int(box.Y + box.Height / 2);
  std::vector<TVellumPosition> redraw;
  ASSERT_TRUE(document_->OnMouseOver(redraw, x, y, x, y));
  document_->Render(kWidth);
  const QImage& after = Paint();
  EXPECT_TRUE(Near(PixelAt(before, x, y), test::kWhitePixel, 2));
  EXPECT_TRUE(Near(PixelAt(after, x, y), Hex(0xF5F5F5), 2)) << ToString(PixelAt(after, x, y));
}

}  // namespace
}  // namespace orvelle
