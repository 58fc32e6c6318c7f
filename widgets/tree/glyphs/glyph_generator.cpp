// Draws the tree control's glyphs (expand buttons, triangles, sort arrows,
// column drop marks and check images, light and dark, at every size the
// control asks for) as PNG files, and writes the resource list that embeds
// them. Run by the build: glyph_generator <output folder>.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace {

// The colours of one theme. kLight and kDark fill it by position, so a field added or moved here
// must be added or moved in both tables as well.
struct Palette {
  QColor border, borderHot, fill, fillHot, fillPressed, fillDisabled, sign, signHot, signDisabled,
      accent;
};

const Palette kLight = {QColor(0x80, 0x80, 0x80), QColor(0x1C, 0x74, 0xC4),
                        QColor(0xFF, 0xFF, 0xFF), QColor(0xE5, 0xF1, 0xFB),
                        QColor(0xCC, 0xE4, 0xF7), QColor(0xF0, 0xF0, 0xF0),
                        QColor(0x40, 0x40, 0x40), QColor(0x1C, 0x74, 0xC4),
                        QColor(0xA8, 0xA8, 0xA8), QColor(0x00, 0x78, 0xD7)};
const Palette kDark = {QColor(0xA0, 0xA0, 0xA0), QColor(0x62, 0xA8, 0xE0), QColor(0x2B, 0x2B, 0x2B),
                       QColor(0x35, 0x3F, 0x49), QColor(0x2A, 0x4E, 0x6E), QColor(0x38, 0x38, 0x38),
                       QColor(0xE0, 0xE0, 0xE0), QColor(0x8C, 0xC4, 0xF0), QColor(0x70, 0x70, 0x70),
                       QColor(0x3A, 0x96, 0xDD)};

QImage NewImage(int size) {
  // A new QImage holds uninitialized pixels, so it is cleared to transparent before anything is
  // drawn.
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// A one-pixel frame on whole pixels: lines drawn through pixel centres.
void Frame(QPainter& p, const QRect& r, const QColor& c) {
  p.setPen(QPen(c, 1));
  p.setBrush(Qt::NoBrush);
  // For a 9 pixel box the rectangle runs from 0.5 to 8.5 and the pen spreads half a pixel to each
  // side, so the lines cover pixels 0 and 8 exactly.
  p.drawRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 1, r.height() - 1));
}

// Plus and minus boxes of the classic style. Odd sizes keep the sign centred
// on a whole pixel.
QImage Box(int size, bool plus, bool hot, const Palette& pal) {
  QImage image = NewImage(size);
  QPainter p(&image);
  // An even size leaves the last row and column transparent, so that the box still has a middle
  // pixel: size 10 gives a box of 9.
  const int box = size % 2 ? size : size - 1;
  const QRect r(0, 0, box, box);
  p.fillRect(r.adjusted(1, 1, -1, -1), hot ? pal.fillHot : pal.fill);
  Frame(p, r, hot ? pal.borderHot : pal.border);
  const int mid = box / 2;
  // At size 9 mid is 4, arm is 4 - 2 = 2 and thick is 1, so the sign spans pixels 2 to 6 and keeps
  // one clear pixel to the frame.
  const int arm = std::max(1, box / 2 - std::max(2, box / 5));
  const int thick = std::max(1, box / 12);
  const QColor sign = hot ? pal.signHot : pal.sign;
  p.fillRect(QRect(mid - arm, mid - thick / 2, 2 * arm + 1, thick), sign);
  if (plus) p.fillRect(QRect(mid - thick / 2, mid - arm, thick, 2 * arm + 1), sign);
  return image;
}

// The corners are fractions of the size, so the shape scales with it; expanded points down,
// collapsed points right.
QImage Triangle(int size, bool expanded, bool hot, const Palette& pal) {
  QImage image = NewImage(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  QPolygonF shape;
  if (expanded) {
    shape << QPointF(s * 0.22, s * 0.34) << QPointF(s * 0.78, s * 0.34)
          << QPointF(s * 0.5, s * 0.72);
  } else {
    shape << QPointF(s * 0.34, s * 0.2) << QPointF(s * 0.72, s * 0.5) << QPointF(s * 0.34, s * 0.8);
  }
  const QColor c = hot ? pal.signHot : pal.sign;
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPolygon(shape);
  return image;
}

// In the image y grows downwards, so descending has its tip at the bottom. No brush is set, which
// leaves the path an open stroke, 2 wide at size 24 and never thinner than 1.
QImage SortArrow(int size, bool descending, const Palette& pal) {
  QImage image = NewImage(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  QPainterPath path;
  const double top = s * 0.35, bottom = s * 0.65;
  if (descending) {
    path.moveTo(s * 0.2, top);
    path.lineTo(s * 0.5, bottom);
    path.lineTo(s * 0.8, top);
  } else {
    path.moveTo(s * 0.2, bottom);
    path.lineTo(s * 0.5, top);
    path.lineTo(s * 0.8, bottom);
  }
  p.setPen(QPen(pal.sign, std::max(1.0, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
  return image;
}

// The column drop mark: a bar at the side where the column would land, with
// an arrow head pointing at it.
QImage DropMark(int size, bool left, const Palette& pal) {
  QImage image = NewImage(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  const double bar = std::max(2.0, s / 8);
  // The two marks mirror each other: at size 16 the bar is 2 wide and starts at 2.4 or 11.6, and
  // the head's tip stays 1 away from it, at 5.4 or 10.6.
  const double x = left ? s * 0.15 : s * 0.85 - bar;
  p.fillRect(QRectF(x, s * 0.1, bar, s * 0.8), pal.accent);
  QPolygonF head;
  if (left) {
    head << QPointF(x + bar + 1, s * 0.5) << QPointF(s * 0.8, s * 0.25)
         << QPointF(s * 0.8, s * 0.75);
  } else {
    head << QPointF(x - 1, s * 0.5) << QPointF(s * 0.2, s * 0.25) << QPointF(s * 0.2, s * 0.75);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(pal.accent);
  p.drawPolygon(head);
  return image;
}

// Check images 1..24: radio buttons (1-8), check boxes (9-20), push buttons
// (21-24); in each group of four: normal, hot, pressed, disabled.
QImage CheckImage(int index, int size, const Palette& pal) {
  QImage image = NewImage(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Index 14 gives 13 % 4 = 1, hot, and further down (14 - 9) / 4 = 1, a checked box.
  const int state = (index - 1) % 4;  // 0 normal, 1 hot, 2 pressed, 3 disabled
  const QColor border = state == 3 ? pal.signDisabled : state == 0 ? pal.border : pal.borderHot;
  const QColor fill = state == 1   ? pal.fillHot
                      : state == 2 ? pal.fillPressed
                      : state == 3 ? pal.fillDisabled
                                   : pal.fill;
  const QColor mark = state == 3 ? pal.signDisabled : pal.sign;
  const double s = size;
  const double inset = std::max(1.0, s / 8);
  // At size 16 the inset is 2 and the box runs from 2.5 to 13.5, which puts its one-pixel outline
  // on whole pixels.
  const QRectF box(inset + 0.5, inset + 0.5, s - 2 * inset - 1, s - 2 * inset - 1);
  const double pen = std::max(1.0, s / 16);
  if (index <= 8) {
    p.setPen(QPen(border, pen));
    p.setBrush(fill);
    p.drawEllipse(box);
    // Radio buttons 5 to 8 get the dot; 1 to 4 stay empty.
    if (index >= 5) {
      p.setPen(Qt::NoPen);
      p.setBrush(mark);
      const double r = box.width() * 0.27;
      p.drawEllipse(box.center(), r, r);
    }
  } else if (index <= 20) {
    p.setPen(QPen(border, pen));
    p.setBrush(fill);
    p.drawRoundedRect(box, s / 10, s / 10);
    const int group = (index - 9) / 4;  // 0 unchecked, 1 checked, 2 mixed
    if (group == 1) {
      QPainterPath tick;
      tick.moveTo(box.left() + box.width() * 0.2, box.top() + box.height() * 0.52);
      tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.74);
      tick.lineTo(box.left() + box.width() * 0.8, box.top() + box.height() * 0.28);
      p.setPen(QPen(mark, std::max(1.5, s / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      p.drawPath(tick);
    } else if (group == 2) {
      p.setPen(Qt::NoPen);
      p.setBrush(mark);
      p.drawRect(box.adjusted(box.width() * 0.25, box.height() * 0.25, -box.width() * 0.25,
                              -box.height() * 0.25));
    }
  } else {
    p.setPen(QPen(border, pen));
    p.setBrush(fill);
    p.drawRoundedRect(box, s / 6, s / 6);
  }
  return image;
}

// The entry is added only after its PNG was written, so the list names no file that failed. The
// alias drops the .png, and the file name is relative to the list, which main writes to the same
// folder.
bool Save(const QImage& image, const QString& folder, const QString& name, QTextStream& qrc) {
  const QString file = name + ".png";
  if (!image.save(folder + "/" + file, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
  }
  qrc << "    <file alias=\"" << name << "\">" << file << "</file>\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: glyph_generator <output folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  QString list;
  QTextStream qrc(&list);
  qrc << "<RCC>\n  <qresource prefix=\"/arbor\">\n";
  // The position in this array selects the drawing in the loop below: under 8 the odd entries are
  // hot, under 4 are boxes, 6 and 7 are expanded triangles, 9 is descending, 10 is the left mark.
  // Reordering the names alone would put wrong pictures under them.
  const char* kinds[] = {"WINPLUS_NORMAL",
                         "WINPLUS_HOT",
                         "WINMINUS_NORMAL",
                         "WINMINUS_HOT",
                         "TRI_COLLAPSED_NORMAL",
                         "TRI_COLLAPSED_HOT",
                         "TRI_EXPANDED_NORMAL",
                         "TRI_EXPANDED_HOT",
                         "SORT_ASC",
                         "SORT_DESC",
                         "DROP_LEFT",
                         "DROP_RIGHT"};
  const char* themes[] = {"LIGHT", "DARK"};
  int count = 0;
  bool ok = true;
  for (int t = 0; t < 2; ++t) {
    const Palette& pal = t == 0 ? kLight : kDark;
    for (int k = 0; k < 12; ++k) {
      const QString base = QString("ST_%1_%2_").arg(kinds[k], themes[t]);
      if (k < 8) {
        for (int size = 9; size <= 49; size += 2) {
          const bool hot = k % 2 == 1;
          const QImage image =
              k < 4 ? Box(size, k < 2, hot, pal) : Triangle(size, k >= 6, hot, pal);
          // After one failure Save is not called again, while count goes on; the failure is
          // reported after the loops.
          ok = ok && Save(image, folder, base + QString::number(size), qrc);
          ++count;
        }
      } else {
        for (int size : {16, 24, 32, 48}) {
          const QImage image = k < 10 ? SortArrow(size, k == 9, pal) : DropMark(size, k == 10, pal);
          ok = ok && Save(image, folder, base + QString::number(size), qrc);
          ++count;
        }
      }
    }
    for (int index = 1; index <= 24; ++index) {
      for (int size : {16, 24, 32, 40, 48}) {
        const QString name =
            QString("ST_CHECK_%1_%2_%3").arg(index, 2, 10, QChar('0')).arg(themes[t]).arg(size);
        ok = ok && Save(CheckImage(index, size, pal), folder, name, qrc);
        ++count;
      }
    }
  }
  qrc << "  </qresource>\n</RCC>\n";
  qrc.flush();
  QFile file(folder + "/arbor_glyphs.qrc");
  // When an image failed the list is not opened, so an earlier list is not replaced by an
  // incomplete one.
  if (!ok || !file.open(QIODevice::WriteOnly) || file.write(list.toUtf8()) < 0) {
    std::fprintf(stderr, "arbor_glyph_generator: cannot write the glyphs to %s\n", argv[1]);
    return 1;
  }
  // Said under the build's "Drawing the tree glyphs" line: named, so that it
  // reads as this step's own.
  std::printf("arbor_glyph_generator: drew %d tree glyphs\n", count);
  // 608 is 2 themes times 304 images: 8 kinds in 21 sizes (168), 4 kinds in 4 sizes (16) and 24
  // check images in 5 sizes (120). A change to the kinds or sizes must change this number too, or
  // the program reports failure.
  return count == 608 ? 0 : 1;
}
