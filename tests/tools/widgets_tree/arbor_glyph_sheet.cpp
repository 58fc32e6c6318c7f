// Writes every embedded tree glyph onto one sheet, magnified, for a look:
//   arbor_glyph_sheet sheet.png [scale]

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>

#include "widgets/tree/icon_cache.h"

using namespace orvelle;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: arbor_glyph_sheet <out.png> [scale]\n");
    return 2;
  }
  const int scale = argc > 2 ? std::atoi(argv[2]) : 3;
  QGuiApplication app(argc, argv);
  // The largest size drawn is 49, so 52 leaves a gap between neighbours. At scale 3 a cell is 156
  // pixels wide and the sheet 3744 by 4056.
  const int cell = 52 * scale;
  QImage sheet(cell * 24, cell * 26, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(200, 200, 200));
  QPainter p(&sheet);
  TIconCache cache;
  int row = 0;
  for (int t = 0; t < 2; ++t) {
    const TThemeMode theme = t == 0 ? TThemeMode::tmLight : TThemeMode::tmDark;
    for (int k = 0; k < kIconTypeCount; ++k) {
      int col = 0;
      for (int size = 9; size <= 49; ++size) {
        const QImage* icon = cache.GetIcon(static_cast<TIconType>(k), theme, size);
        // Skips a size that IconSizeFor maps to another one, so a glyph is not repeated at sizes
        // it merely stands in for. col advances only for drawn glyphs, which packs each row to the
        // left.
        if (icon == nullptr || TIconCache::IconSizeFor(static_cast<TIconType>(k), size) != size) {
          continue;
        }
        const QRect r(col * cell, row * cell, icon->width() * scale, icon->height() * scale);
        p.fillRect(r, t == 0 ? Qt::white : QColor(30, 30, 30));
        p.drawImage(r, *icon);
        ++col;
      }
      ++row;
    }
  }
  // row now stands just below the glyphs, and the check images take one row per theme. Here the
  // column follows the index, so a missing image leaves a gap.
  for (int t = 0; t < 2; ++t) {
    for (int index = 1; index <= 24; ++index) {
      auto image =
          TIconCache::LoadCheckImage(index, t == 0 ? TThemeMode::tmLight : TThemeMode::tmDark, 24);
      if (image == nullptr) continue;
      const QRect r((index - 1) * cell, (row + t) * cell, 24 * scale, 24 * scale);
      p.fillRect(r, t == 0 ? Qt::white : QColor(30, 30, 30));
      p.drawImage(r, *image);
    }
  }
  // The painter must let go of the sheet before the image is saved.
  p.end();
  return sheet.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
