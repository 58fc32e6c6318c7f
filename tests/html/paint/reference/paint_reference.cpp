// Renders every document of documents.list with html_render and compares the
// picture with the browser's (golden/NAME.png). A pixel of either picture
// that is not near white must find a pixel of the same colour (within the
// tolerance) at most 1 px away in the other one (2 px for text documents);
// dashes and dots are compared on 4 x 4 block averages, since where a dash
// starts is each renderer's own choice. Prints the matched share per
// document and fails when one is below its threshold; the rendered pictures
// and pictures of the unmatched pixels (NAME.misses.png) go to --out.
//
//   paint_reference --render PATH_TO_HTML_RENDER --dir REFERENCE_DIR [--out DIR]
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kTolerance = 40;
constexpr double kShapesThreshold = 0.90;
constexpr double kTextThreshold = 0.65;

struct Document {
  QString Name;
  int Width = 0;
  int Height = 0;
  QString Kind;  // shapes, text, dashes
};

std::vector<Document> ReadList(const QString& path) {
  std::vector<Document> list;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return list;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
    if (parts.size() != 4) continue;
    list.push_back({parts[0], parts[1].toInt(), parts[2].toInt(), parts[3]});
  }
  return list;
}

// The picture on white, as 8-bit RGB.
QImage OnWhite(const QImage& image) {
  QImage out(image.size(), QImage::Format_RGB32);
  out.fill(Qt::white);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      const double a = c.alphaF();
      out.setPixel(x, y,
                   qRgb(static_cast<int>(c.red() * a + 255 * (1 - a) + 0.5),
                        static_cast<int>(c.green() * a + 255 * (1 - a) + 0.5),
                        static_cast<int>(c.blue() * a + 255 * (1 - a) + 0.5)));
    }
  }
  return out;
}

// Every pixel replaced by the average of the 4 x 4 block whose top-left
// corner it is (the last rows and columns average what is left).
QImage Blocks(const QImage& image) {
  QImage out(image.size(), QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      int r = 0, g = 0, b = 0, n = 0;
      for (int by = y; by < std::min(y + 4, image.height()); ++by) {
        for (int bx = x; bx < std::min(x + 4, image.width()); ++bx) {
          const QRgb p = image.pixel(bx, by);
          r += qRed(p);
          g += qGreen(p);
          b += qBlue(p);
          ++n;
        }
      }
      out.setPixel(x, y, qRgb(r / n, g / n, b / n));
    }
  }
  return out;
}

bool Inked(QRgb p) {
  return std::max({255 - qRed(p), 255 - qGreen(p), 255 - qBlue(p)}) > kTolerance;
}

bool Near(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                   std::abs(qBlue(a) - qBlue(b))}) <= kTolerance;
}

// Inked pixels of A, and how many of them have a near pixel in B within
// Radius; the others are marked in Misses when given.
void Match(const QImage& a, const QImage& b, int radius, long& inked, long& matched,
           QImage* misses) {
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      if (!Inked(p)) continue;
      ++inked;
      bool found = false;
      for (int dy = -radius; dy <= radius && !found; ++dy) {
        for (int dx = -radius; dx <= radius && !found; ++dx) {
          const int qx = x + dx, qy = y + dy;
          if (qx < 0 || qy < 0 || qx >= b.width() || qy >= b.height()) continue;
          found = Near(p, b.pixel(qx, qy));
        }
      }
      matched += found;
      if (!found && misses != nullptr) misses->setPixel(x, y, qRgb(255, 0, 0));
    }
  }
}

// Misses (when given) becomes a picture of the unmatched pixels of both.
double Share(QImage mine, QImage golden, const QString& kind, QImage* misses) {
  if (mine.size() != golden.size()) return 0;
  mine = OnWhite(mine);
  golden = OnWhite(golden);
  int radius = kind == "text" ? 2 : 1;
  if (kind == "dashes") {
    mine = Blocks(mine);
    golden = Blocks(golden);
    radius = 2;
  }
  if (misses != nullptr) {
    *misses = QImage(mine.size(), QImage::Format_RGB32);
    misses->fill(Qt::white);
  }
  long inked = 0, matched = 0;
  Match(mine, golden, radius, inked, matched, misses);
  Match(golden, mine, radius, inked, matched, misses);
  return inked == 0 ? 1.0 : static_cast<double>(matched) / static_cast<double>(inked);
}

}  // namespace

int main(int argc, char** argv) {
  QString render, dir, out_dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--render") render = argv[i + 1];
    if (arg == "--dir") dir = argv[i + 1];
    if (arg == "--out") out_dir = argv[i + 1];
  }
  if (render.isEmpty() || dir.isEmpty()) {
    std::fprintf(stderr, "usage: paint_reference --render HTML_RENDER --dir DIR [--out DIR]\n");
    return 2;
  }
  if (out_dir.isEmpty()) out_dir = QDir::tempPath() + "/paint_reference";
  QDir().mkpath(out_dir);
  const std::vector<Document> documents = ReadList(dir + "/documents.list");
  if (documents.empty()) {
    std::fprintf(stderr, "paint_reference: no documents in %s\n", qPrintable(dir));
    return 2;
  }
  int failures = 0;
  for (const Document& d : documents) {
    const QString picture = out_dir + "/" + d.Name + ".png";
    QFile::remove(picture);
    QProcess process;
    process.start(render, {dir + "/" + d.Name + ".html", "--width", QString::number(d.Width),
                           "--height", QString::number(d.Height), "--out", picture});
    const bool ran = process.waitForFinished(120000) &&
                     process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    const QImage mine(picture);
    const QImage golden(dir + "/golden/" + d.Name + ".png");
    QImage misses;
    const double share =
        ran && !mine.isNull() && !golden.isNull() ? Share(mine, golden, d.Kind, &misses) : 0;
    if (!misses.isNull()) misses.save(out_dir + "/" + d.Name + ".misses.png");
    const double threshold = d.Kind == "text" ? kTextThreshold : kShapesThreshold;
    const bool ok = share >= threshold;
    failures += !ok;
    std::printf("%-24s %-6s %.3f (needs %.2f) %s%s\n", qPrintable(d.Name), qPrintable(d.Kind),
                share, threshold, ok ? "ok" : "FAILED", ran ? "" : " (html_render failed)");
    if (!ran) std::printf("%s\n", process.readAllStandardError().constData());
  }
  std::printf("pictures in %s\n", qPrintable(out_dir));
  return failures == 0 ? 0 : 1;
}
