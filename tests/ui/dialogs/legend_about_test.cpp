// The legend window (seven translated rows with their status images, one
// window at a time, Escape closes it) and the About box (caption, version,
// logo, link, the feedback line's pictograms, which pages draw as well).

#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <algorithm>
#include <memory>

#include "core/i18n/language.h"
#include "tests/core/support/scoped_language.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/legend_window.h"
#include "ui/status_image_list.h"
#include "ui/support/fake_prompts.h"
#include "ui/support/page_picture.h"
#include "ui/support/test_output.h"
#include "widgets/tree/string_tree.h"

namespace orvelle {
namespace {

TEST(Legend, SevenTranslatedRowsWithTheirImages) {
  const orvelle_test::ScopedLanguage german("German");
  std::unique_ptr<ArborImageList> images = CreateStatusImageList();
  QPointer<TfmLegend> legend;
  TfmLegend* window = ShowLegend(nullptr, legend, images.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_EQ(window->size(), QSize(350, 210));
  TArborStringTree& tree = *window->stLegend;
  EXPECT_EQ(tree.RootNodeCount(), 7u);
  EXPECT_EQ(tree.Images(), images.get());
  EXPECT_EQ(tree.Header().Columns().Count(), 0);
  int row = 0;
  for (PArborNode n = tree.GetFirst(); n != nullptr; n = tree.GetNextSibling(n), ++row) {
    const std::string text = tree.GetText(n, kNoColumn);
    EXPECT_EQ(text, GetLanguage().Translate(kLegendTexts[row])) << row;
    EXPECT_NE(text, kLegendTexts[row]) << row;  // German, not English
    bool ghosted = false;
    int index = -2;
    tree.OnGetImageIndex(&tree, n, TArborImageKind::ikNormal, kNoColumn, ghosted, index);
    EXPECT_EQ(index, row);
    tree.OnGetImageIndex(&tree, n, TArborImageKind::ikState, kNoColumn, ghosted, index);
    EXPECT_EQ(index, -1);
  }
  EXPECT_EQ(row, 7);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  testing::SaveTestPicture(window->grab().toImage(), "legend-de");

  // A second request raises the same window; after closing, a new one.
  EXPECT_EQ(ShowLegend(nullptr, legend, images.get()), window);
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(legend.isNull());
  TfmLegend* second = ShowLegend(nullptr, legend, images.get());
  EXPECT_NE(second, nullptr);
  second->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(Legend, EscapeClosesItWhicheverControlHasTheFocus) {
  std::unique_ptr<ArborImageList> images = CreateStatusImageList();
  QPointer<TfmLegend> legend;
  TfmLegend* window = ShowLegend(nullptr, legend, images.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  window->stLegend->setFocus();
  ASSERT_TRUE(window->stLegend->hasFocus());
  QTest::keyClick(window->stLegend, Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(legend.isNull());
}

// The pixels of a picture clearly unlike Colour (rounding aside).
int PixelsUnlike(const QImage& image, QColor colour) {
  return testing::CountPixels(image, [&](const QColor& c) {
    return std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
               std::abs(c.blue() - colour.blue()) >
           48;
  });
}

// Share of a picture's pixels in a clear colour (not black, grey or white).
double ColourShare(const QImage& image) {
  const int coloured = testing::CountPixels(image, [](const QColor& c) {
    return c.alpha() > 128 && c.hsvSaturation() > 100 && c.value() > 60;
  });
  return double(coloured) / std::max(1, image.width() * image.height());
}

// The feedback line's three pictograms come from a colour emoji font, not as
// empty boxes: each has a glyph of its own and is drawn in its own colours.
TEST(About, FeedbackPictogramsAreDrawnInColour) {
  TfmAbout about;
  const QString text = about.lbFeedback->text();
  QFont font = about.lbFeedback->font();
  for (char32_t pictogram : {U'\U0001F4AC', U'\U0001F4A1', U'\U0001F41B'}) {
    const QString one = QString::fromUcs4(&pictogram, 1);
    SCOPED_TRACE(one.toStdString());
    EXPECT_TRUE(text.contains(one));
    QTextLayout layout(one, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty());
    for (const QGlyphRun& run : runs) {
      SCOPED_TRACE(run.rawFont().familyName().toStdString());
      ASSERT_FALSE(run.glyphIndexes().isEmpty());
      for (quint32 glyph : run.glyphIndexes()) EXPECT_NE(glyph, 0u) << "no glyph: a box";
    }
    // Drawn large with the pen in the background's colour: a one-colour
    // glyph (an empty box included) leaves no trace, a colour one does.
    const QColor background(40, 90, 200);
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    QFont large = font;
    large.setPixelSize(32);
    painter.setFont(large);
    painter.setPen(background);
    painter.drawText(image.rect(), Qt::AlignCenter, one);
    painter.end();
    EXPECT_GT(PixelsUnlike(image, background), 32 * 32 / 4);
    testing::SaveTestPicture(image, QString("about-pictogram-%1").arg(uint(pictogram), 0, 16));
  }
  // As the box shows the line: the bulb and the bug bring colour.
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  EXPECT_GT(ColourShare(about.lbFeedback->grab().toImage()), 0.0);
}

// The page engine's canvas (the detail panel, the tiles' pages) falls back
// to the same font: text in the background's colour leaves only the
// pictograms' own colours.
TEST(Pictograms, PagesDrawThemFromTheColourFont) {
  const QImage page = testing::PagePicture(
      "<body style='margin:0;background:#285ac8;color:#285ac8;font:32px sans-serif'>"
      "\xF0\x9F\x92\xAC\xF0\x9F\x92\xA1\xF0\x9F\x90\x9B</body>",
      QSize(200, 60));
  testing::SaveTestPicture(page, "page-pictograms");
  EXPECT_GT(PixelsUnlike(page, QColor(0x28, 0x5a, 0xc8)), 3 * 32 * 32 / 4);
}

TEST(About, CaptionVersionLogoAndLink) {
  TfmAbout about;
  EXPECT_EQ(about.windowTitle().toStdString(), "About Velmora Orvelle");
  EXPECT_EQ(about.lbAppName->text().toStdString(), "Velmora Orvelle");
  EXPECT_TRUE(about.lbAppName->font().bold());
  EXPECT_EQ(GetProductVersion(), ORVELLE_TEST_PROJECT_VERSION);
  EXPECT_EQ(about.lbVersion->text().toStdString(), "Version " + GetProductVersion());
  EXPECT_EQ(about.lbWebsite->text().toStdString(), kMakerWebAddress);
  EXPECT_TRUE(about.lbWebsite->font().bold());
  EXPECT_TRUE(about.lbWebsite->font().underline());
  EXPECT_EQ(about.lbWebsite->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(about.lbFeedback->wordWrap());
  EXPECT_TRUE(about.btOK->isDefault());
  // The logo is drawn (not empty) at the device pixel ratio.
  const QPixmap logo = about.pbLogo->pixmap();
  ASSERT_FALSE(logo.isNull());
  EXPECT_EQ(logo.deviceIndependentSize().toSize(), QSize(64, 64));
  const QImage image = logo.toImage();
  int painted = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) painted += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
  }
  EXPECT_GT(painted, image.width() * image.height() / 4);

  auto opener = std::make_shared<testing::FakeUrlOpener>();
  auto old = SetUrlOpener(opener);
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  QTest::mouseClick(about.lbWebsite, Qt::LeftButton);
  EXPECT_EQ(opener->Opened, std::vector<std::string>{kMakerWebAddress});
  SetUrlOpener(old);
  testing::SaveTestPicture(about.grab().toImage(), "about");
}

}  // namespace
}  // namespace orvelle
