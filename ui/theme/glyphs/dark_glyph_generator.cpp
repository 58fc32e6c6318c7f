// Draws the check-box and radio-button glyphs of the dark look (CHECK_ON_,
// CHECK_OFF_, RADIO_ON_ and RADIO_OFF_ at 16, 20, 24, 28 and 32 pixels) as
// PNG files and writes the resource list that embeds them. Run by the build:
// dark_glyph_generator <output folder>.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTextStream>
#include <cmath>
#include <cstdio>

namespace {

// An ON glyph is filled with kAccent and outlined with kAccentFrame, an OFF glyph with kField and
// kFrame. kMark colours the tick and the dot, which ON glyphs alone have.
const QColor kFrame(160, 160, 160);
const QColor kField(42, 42, 42);
const QColor kAccent(42, 130, 218);
const QColor kAccentFrame(88, 160, 232);
const QColor kMark(255, 255, 255);

// The fill is needed because QImage leaves new pixels uninitialised; antialiased edges then blend
// into full transparency.
QImage NewImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Frame widths grow with the size so every glyph reads alike; drawn on
// whole pixels so the edges stay sharp.
int Stroke(int size) {
  // std::lround rounds halves away from zero: 16 and 20 give 1 (1.25 rounds down), 24 gives 2
  // (from 1.5), 28 and 32 give 2.
  return std::max(1, static_cast<int>(std::lround(size / 16.0)));
}

QImage CheckBox(int size, bool on) {
  QImage image = NewImage(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const int w = Stroke(size);
  const int margin = std::max(1, size / 16);
  // Qt centres a pen on its path, so the box is inset by half the stroke to keep the outer edge on
  // whole pixels. At 24, w is 2 and margin 1: the box starts at 2 with side 20, and the stroke
  // covers 1 to 23.
  const QRectF box(margin + w / 2.0, margin + w / 2.0, size - 2 * margin - w,
                   size - 2 * margin - w);
  const double radius = size / 8.0;
  p.setPen(QPen(on ? kAccentFrame : kFrame, w));
  p.setBrush(on ? kAccent : kField);
  p.drawRoundedRect(box, radius, radius);
  if (on) {
    QPainterPath mark;
    mark.moveTo(size * 0.26, size * 0.52);
    mark.lineTo(size * 0.43, size * 0.69);
    mark.lineTo(size * 0.75, size * 0.33);
    QPen pen(kMark, std::max(1.5, size / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
  }
  return image;
}

QImage RadioButton(int size, bool on) {
  QImage image = NewImage(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const int w = Stroke(size);
  const int margin = std::max(1, size / 16);
  const QRectF circle(margin + w / 2.0, margin + w / 2.0, size - 2 * margin - w,
                      size - 2 * margin - w);
  p.setPen(QPen(on ? kAccentFrame : kFrame, w));
  p.setBrush(on ? kAccent : kField);
  p.drawEllipse(circle);
  if (on) {
    const double dot = size * 0.36;
    p.setPen(Qt::NoPen);
    p.setBrush(kMark);
    // Centred by halving what the dot leaves free: at 16 the dot is 5.76 wide and starts at 5.12.
    p.drawEllipse(QRectF((size - dot) / 2, (size - dot) / 2, dot, dot));
  }
  return image;
}

}  // namespace

// Returns 2 for a wrong argument count and 1 when the list or a picture cannot be written. A
// folder that could not be made shows up as the failed open below.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dark_glyph_generator <output folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  QFile qrc(folder + "/dark_glyphs.qrc");
  if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
  QTextStream list(&qrc);
  list << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/dark_glyphs\">\n";
  for (int size : {16, 20, 24, 28, 32}) {
    const struct {
      const char* name;
      QImage image;
    } glyphs[] = {{"CHECK_ON_", CheckBox(size, true)},
                  {"CHECK_OFF_", CheckBox(size, false)},
                  {"RADIO_ON_", RadioButton(size, true)},
                  {"RADIO_OFF_", RadioButton(size, false)}};
    for (const auto& glyph : glyphs) {
      const QString name = QString("%1%2.png").arg(glyph.name).arg(size);
      if (!glyph.image.save(folder + "/" + name, "PNG")) return 1;
      // Names are listed without the folder because rcc resolves them relative to the .qrc file.
      // The 16-pixel ticked box becomes :/dark_glyphs/CHECK_ON_16.png.
      list << "  <file>" << name << "</file>\n";
    }
  }
  list << "</qresource>\n</RCC>\n";
  return 0;
}
