// Resolution choices at the device pixel ratio of a real window. The build
// runs this program once more under QT_SCALE_FACTOR=2.

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <cmath>
#include <cstdlib>

#include "widgets/tree/image_list.h"
#include "widgets/tree/string_tree.h"
#include "widgets/tree/support/arbor_test_support.h"
#include "widgets/tree/tree_renderer.h"

namespace orvelle {
namespace {

QImage Solid(int size, QRgb color) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

TEST(ArborScaled, ImageListAndGlyphsFollowTheWindow) {
  test::ProbeTree tree;
  tree.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
  const double ratio = tree.devicePixelRatioF();
  if (const char* factor = std::getenv("QT_SCALE_FACTOR"); factor != nullptr) {
    EXPECT_DOUBLE_EQ(ratio, std::atof(factor));
  }
  // Red at 16 pixels, blue at 32: a 16-pixel image at 2x draws the blue one.
  ArborImageList list(16, 16);
  list.Add({Solid(16, qRgb(255, 0, 0)), Solid(32, qRgb(0, 0, 255))});
  QImage target(static_cast<int>(std::lround(40 * ratio)),
                static_cast<int>(std::lround(40 * ratio)), QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(ratio);
  target.fill(Qt::white);
  QPainter painter(&target);
  TArborCanvas canvas;
  canvas.SetPainter(&painter);
  EXPECT_DOUBLE_EQ(canvas.ScaleFactor(), ratio);
  list.Draw(canvas, 4, 4, 0);
  painter.end();
  const QRgb expected = ratio > 1.0 ? qRgb(0, 0, 255) : qRgb(255, 0, 0);
  EXPECT_EQ(target.pixel(static_cast<int>(10 * ratio), static_cast<int>(10 * ratio)), expected);

  // The expand button glyph is the one for the button's device size.
  TTreeRenderer& renderer = tree.Renderer();
  renderer.SetScale(ratio);
  const int button = tree.GetButtonSize().cx;
  EXPECT_EQ(button, 13);
  const int device = static_cast<int>(std::lround(button * ratio));
  const QImage* glyph =
      renderer.Icons().GetIcon(TIconType::itWindowsPlusNormal, TThemeMode::tmLight, device);
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(glyph->width(), device % 2 ? device : device - 1);
}

TEST(ArborScaled, GrabAndButtonGlyphAtTheRatio) {
  test::ProbeTree tree;
  tree.SetColor(clWhite);
  tree.SetDefaultText("");
  tree.OnInitNode = [](TBaseArborTree*, PArborNode, PArborNode, TArborNodeInitStates& s) {
    s.insert(TArborNodeInitState::ivsHasChildren);
  };
  tree.OnInitChildren = [](TBaseArborTree*, PArborNode, uint32_t& count) { count = 1; };
  auto& o = tree.TreeOptions();
  o.SetPaintOptions(o.PaintOptions() - TArborPaintOption::toShowTreeLines);
  tree.SetRootNodeCount(1);
  tree.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
  const double ratio = tree.devicePixelRatioF();
  const QImage image = tree.viewport()->grab().toImage();
  EXPECT_EQ(image.width(), static_cast<int>(std::lround(tree.viewport()->width() * ratio)));
  // The button's inked square in device pixels: the glyph for 13 x ratio.
  int minX = 1 << 20, maxX = -1;
  for (int y = 0; y < static_cast<int>(25 * ratio); ++y) {
    for (int x = 0; x < static_cast<int>(30 * ratio); ++x) {
      if (qGray(image.pixel(x, y)) < 200) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
      }
    }
  }
  const int device = static_cast<int>(std::lround(13 * ratio));
  ASSERT_GE(maxX, minX);
  EXPECT_NEAR(maxX - minX + 1, device % 2 ? device : device - 1, 1.0);
}

}  // namespace
}  // namespace orvelle
