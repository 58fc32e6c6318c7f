// The canvas keeps the lines it draws and the extents it measures shaped
// between paints. Kept or not, a text must land on the same pixels as Qt's
// own drawing of it and measure as Qt measures it.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <string>

#include "widgets/tree/tree_canvas.h"
#include "widgets/tree/tree_text.h"

namespace orvelle {
namespace {

// The set mixes one-byte and multi-byte characters, a right-to-left run inside left-to-right text,
// blanks at either end, an ampersand and a line wider than the 160 px box.
const char* const kCachedTexts[] = {
    "Company site",
    "199 days  2 Jul 2027",
    "Abgelaufen, 5 Tage überfällig",
    "已过期 365 天",
    "チェーンエラー",
    "R&D",
    "abc שלום def",
    "trailing  ",
    " leading",
    "x",
    "a text far too long for its box, so that Qt clips it at the edge"};

// format reaches the canvas as it stands and QPainter through DrawFormatToQtFlags(); direction is
// set on both painters, so both sides get the same request.
struct TCachedLineCase {
  const char* name;
  uint32_t format;
  Qt::LayoutDirection direction;
};
const TCachedLineCase kCachedLineCases[] = {
    {"left, centred", DT_SINGLELINE | DT_VCENTER, Qt::LeftToRight},
    {"right, top", DT_SINGLELINE | DT_RIGHT, Qt::LeftToRight},
    {"centred, bottom, unclipped", DT_SINGLELINE | DT_CENTER | DT_BOTTOM | DT_NOCLIP,
     Qt::LeftToRight},
    {"painter reading in its text's direction", DT_SINGLELINE | DT_VCENTER,
     Qt::LayoutDirectionAuto},
};

// The image holds 220 x 40 logical pixels, which is 330 x 60 device pixels at ratio 1.5. Setting
// the ratio keeps drawing coordinates logical, and the white fill gives both images the same
// background.
QImage Blank(double ratio) {
  QImage image(QSize(220, 40) * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::white);
  return image;
}

TEST(ArborTextCache, KeptLinesLandOnQtsPixels) {
  for (const TCachedLineCase& c : kCachedLineCases) {
    for (double ratio : {1.0, 1.5, 2.0}) {
      for (int height : {9, 18, 25}) {
        for (bool underline : {false, true}) {
          QFont font("DejaVu Sans");
          // Lines of the 11 px font are taller than the 9 px box, so that height exercises
          // vertical overflow and clipping.
          font.setPixelSize(height == 9 ? 11 : 13);
          font.setUnderline(underline);
          for (const char* text : kCachedTexts) {
            SCOPED_TRACE(std::string(c.name) + ", ratio " + std::to_string(ratio) + ", height " +
                         std::to_string(height) + (underline ? ", underlined: " : ": ") + text);
            const TRect box{3, 2, 163, 2 + height};
            const QRect qbox(box.Left, box.Top, box.Width(), box.Height());
            QImage qt = Blank(ratio);
            {
              QPainter painter(&qt);
              painter.setLayoutDirection(c.direction);
              painter.setFont(font);
              painter.setPen(QColor(200, 30, 40));
              // Without DT_NOCLIP the canvas is expected to cut the text at the box, so the
              // reference painter needs the same clip.
              if ((c.format & DT_NOCLIP) == 0) painter.setClipRect(qbox);
              painter.drawText(qbox, DrawFormatToQtFlags(c.format), QString::fromUtf8(text));
            }
            // Twice: the first draw lays the line out, the second takes it
            // from what was kept.
            for (int pass = 0; pass < 2; ++pass) {
              QImage kept = Blank(ratio);
              QPainter painter(&kept);
              painter.setLayoutDirection(c.direction);
              // Each pass has a new canvas, so a line kept from the first pass must outlive the
              // canvas that drew it to be found by the second.
              TArborCanvas canvas;
              canvas.SetPainter(&painter);
              canvas.Font().Assign(font, RGBColor(200, 30, 40));
              canvas.DrawText(text, box, c.format);
              // The painter has to finish before the image it paints on is compared.
              painter.end();
              EXPECT_TRUE(kept == qt) << "pass " << pass;
            }
          }
        }
      }
    }
  }
}

TEST(ArborTextCache, ExtentsAreQtsForEveryFont) {
  // One canvas serves all the fonts, so an extent kept for one size or weight must not answer for
  // another.
  TArborCanvas canvas;
  for (int pixels : {10, 13, 21}) {
    for (bool bold : {false, true}) {
      QFont font("DejaVu Sans");
      font.setPixelSize(pixels);
      font.setBold(bold);
      const QFontMetrics metrics(font);
      canvas.Font().Assign(font, clWindowText);
      for (const char* text : kCachedTexts) {
        SCOPED_TRACE(std::to_string(pixels) + (bold ? " bold: " : ": ") + text);
        for (int pass = 0; pass < 2; ++pass) {
          const TSize extent = canvas.TextExtent(text);
          // horizontalAdvance() counts blanks at the end, so the extent of "trailing  " has to
          // include them.
          EXPECT_EQ(extent.cx, metrics.horizontalAdvance(QString::fromUtf8(text)));
          EXPECT_EQ(extent.cy, metrics.height());
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvelle
