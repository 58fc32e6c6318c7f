// Pictures for reviewers: the host table with every status, a selected row
// and the grade badges, light and dark, at scale 1 and 2, in the test output
// folder. Dark mode stays applied for the rest of the process, so this test
// has a program of its own.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <memory>

#include "core/display.h"
#include "tests/core/support/scoped_language.h"
#include "ui/status_image_list.h"
#include "ui/support/scoped_look.h"
#include "ui/support/test_output.h"
#include "ui/theme/dark_mode.h"
#include "ui/views/support/host_list.h"
#include "ui/views/table_view.h"

namespace orvelle {
namespace {

using testing::THostSpec;

void FillHosts(testing::TTestHostList& hosts) {
  using S = TCertStatus;
  hosts.Add({"www.example.com", "Company site", S::csOK, 'A', 200});
  hosts.Add({"shop.example.com", "Shop", S::csExpiring, 'C', 12});
  hosts.Add({"mail.example.com", "", S::csOK, 'B', 25, true, 993});
  hosts.Add({"old.example.net", "Old portal", S::csExpired, 'F', -4});
  hosts.Add({"intranet.example.org", "Intranet", S::csChainError, 'F', 90});
  hosts.Add({"wrong.example.org", "Wrong name", S::csMismatch, 'F', 60});
  hosts.Add({"10.0.0.7", "Router", S::csUnreachable, NoGrade});
  hosts.Add({"legacy.example.com", "Legacy TLS", S::csTLSError, NoGrade});
  hosts.Add({"new.example.com", "Just added", S::csPending, NoGrade});
  hosts.Add({"busy.example.com", "Being checked", S::csChecking, NoGrade});
  hosts.Add({"paused.example.com", "Paused host", S::csOK, 'A', 5, false});
}

QImage Render(QWidget& widget, qreal scale) {
  QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  widget.render(&image);
  return image;
}

// The width of the badge across the middle of the first row's grade cell.
int BadgeWidth(const QImage& image, ui::TCommonStringTree& tree, qreal scale) {
  const TRect cell = tree.GetDisplayRect(tree.GetFirst(), table_column::kGrade, false);
  const QPoint origin = tree.viewport()->mapTo(&tree, QPoint(0, 0));
  const int y = qRound((origin.y() + (cell.Top + cell.Bottom) / 2.0) * scale);
  const QColor fill = [] {
    const TRGBColor c = GradeColor('A');
    return QColor(c.R, c.G, c.B);
  }();
  int width = 0;
  for (int x = qRound((origin.x() + cell.Left) * scale);
       x < qRound((origin.x() + cell.Right) * scale); ++x) {
    width += image.pixelColor(x, y) == fill;
  }
  return width;
}

TEST(TableViewPictures, LightAndDarkAtScaleOneAndTwo) {
  orvelle_test::ScopedLanguage english("English");
  testing::ScopedLook look;
  std::unique_ptr<ArborImageList> images = CreateStatusImageList();
  testing::TTestHostList hosts;
  FillHosts(hosts);
  for (const char* theme : {"light", "dark"}) {
    if (std::string(theme) == "dark") {
      TDarkMode mode;
      mode.ApplyDarkMode();
    }
    ui::TCommonStringTree tree;
    tree.resize(800, 320);
    TTableViewHelper view(&tree, images.get());
    view.SetSnapshots(hosts.GetSnapshots());
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    QApplication::setActiveWindow(&tree);
    tree.setFocus();
    PArborNode second = tree.GetNext(tree.GetFirst());
    tree.SetSelected(second, true);
    tree.SetFocusedNode(second);
    QCoreApplication::processEvents();
    for (qreal scale : {1.0, 2.0}) {
      const QImage image = Render(tree, scale);
      EXPECT_EQ(image.width(), qRound(tree.width() * scale));
      // The badge is drawn in device pixels: about 28 of them per scale
      // step across its middle, less the letter.
      EXPECT_GT(BadgeWidth(image, tree, scale), qRound(16 * scale)) << theme << scale;
      EXPECT_LE(BadgeWidth(image, tree, scale), qRound(28 * scale)) << theme << scale;
      testing::SaveTestPicture(image, QString("table-view-%1-%2x").arg(theme).arg(scale));
    }
  }
}

}  // namespace
}  // namespace orvelle
