// The view at the screen's device pixel ratio. The build runs this program
// once more under QT_SCALE_FACTOR=2: the canvas then draws twice the widget's
// size and mouse positions reach the page in the same CSS pixels.

#include <gtest/gtest.h>

#include <QTest>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "html/css/property_table.h"
#include "html/dom/element.h"
#include "html/layout/layout_engine.h"
#include "html/paint/qt/html_view.h"
#include "html/paint/qt/support/qt_test_support.h"

namespace orvelle {
namespace {

TEST(HtmlViewWidgetScaled, BackingImageAndPointsFollowTheRatio) {
  test::EnsureQtApp();
  InitCssTables();
  StartLayoutEngine();
  {
    TVellumHtmlView view;
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const double ratio = view.devicePixelRatioF();
    if (const char* factor = std::getenv("QT_SCALE_FACTOR"); factor != nullptr) {
      EXPECT_DOUBLE_EQ(ratio, std::atof(factor));
    }
    EXPECT_FLOAT_EQ(view.GetScaleFactor(), static_cast<float>(ratio));
    std::vector<std::string> clicked;
    view.OnElementClick = [&](TVellumHtmlView&, TVellumElement* element) {
      clicked.push_back(element->GetAttr("id"));
      return false;
    };
    view.LoadHtml(
        "<body style=\"margin:0\"><div id=red style=\"margin-left:100px;width:50px;height:30px;"
        "background:#f00\"></div><div id=below style=\"height:2000px\"></div>",
        "");
    view.repaint();
    const QRect client = view.contentsRect();
    const QImage& backing = view.Canvas()->Image();
    EXPECT_EQ(backing.width(), std::lround(client.width() * ratio));
    EXPECT_EQ(backing.height(), std::lround(client.height() * ratio));
    // The view is as wide in CSS pixels as the widget is in logical pixels.
    EXPECT_FLOAT_EQ(view.Core().ViewWidth(), static_cast<float>(client.width()));
    const QImage shot = view.grab().toImage();
    const QPoint red = client.topLeft() + QPoint(125, 15);
    EXPECT_EQ(shot.pixelColor(std::lround(red.x() * ratio), std::lround(red.y() * ratio)),
              QColor(255, 0, 0));

    // A click at the box's logical position reaches the box.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, red);
    ASSERT_FALSE(clicked.empty());
    EXPECT_EQ(clicked.front(), "red");
    clicked.clear();
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, red + QPoint(0, 20));
    ASSERT_FALSE(clicked.empty());
    EXPECT_EQ(clicked.front(), "below");

    // A key scrolls 40 CSS pixels at any ratio; a press on the thumb
    // at its logical position grabs it.
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.Core().ScrollY(), 40);
    const TVellumScrollbarGeometry g = view.Core().ScrollbarGeometry();
    const QPoint thumb =
        client.topLeft() +
        QPoint(static_cast<int>(g.BarX + 2), static_cast<int>(g.ThumbTop + g.ThumbLength / 2));
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, thumb);
    EXPECT_TRUE(view.Core().ThumbDragging());
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, thumb);
  }
  StopLayoutEngine();
}

}  // namespace
}  // namespace orvelle
