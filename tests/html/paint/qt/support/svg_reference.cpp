/*
 * Finds rsvg-convert on the PATH, has it draw an SVG file, and measures how far another rendering
 * agrees with that drawing. ReferenceRender hands back a premultiplied image or a null one;
 * ComparePictures brings both pictures to that same format, looks for a counterpart of each pixel
 * in the other picture and paints the unmatched ones red. MaybeSaveComparison then lays both
 * pictures and the red map out on one sheet. No state is kept between calls.
 */
#include "html/paint/qt/support/svg_reference.h"

#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <array>
#include <cstdlib>

#include "html/paint/qt/support/qt_test_support.h"

namespace orvelle::test {
namespace {

QString ReferenceProgram() {
  return QStandardPaths::findExecutable("rsvg-convert");
}

// A premultiplied pixel over white (first three) and over black (last three).
std::array<int, 6> Composites(const QImage& image, int x, int y) {
  // Reads four bytes per pixel, so both images must already be 32-bit ARGB; ComparePictures
  // converts them first.
  const uchar* p = image.constScanLine(y) + 4 * x;
  const int b = p[0], g = p[1], r = p[2], a = p[3];
  // Over white a premultiplied channel c becomes c + 255 - a, over black it stays c. Half-covering
  // red (r 128, a 128) gives 255, 127, 127 and 128, 0, 0. Opaque white and full transparency agree
  // over white and differ by 255 over black, so alpha errors show.
  return {r + 255 - a, g + 255 - a, b + 255 - a, r, g, b};
}

bool MatchesNear(const QImage& from, const QImage& in, int x, int y, int tolerance) {
  const std::array<int, 6> want = Composites(from, x, y);
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int qx = x + dx, qy = y + dy;
      // Neighbours outside the image are skipped, which leaves a corner pixel four candidates.
      if (qx < 0 || qy < 0 || qx >= in.width() || qy >= in.height()) continue;
      const std::array<int, 6> got = Composites(in, qx, qy);
      bool ok = true;
      for (size_t i = 0; i < want.size() && ok; ++i) ok = std::abs(want[i] - got[i]) <= tolerance;
      if (ok) return true;
    }
  }
  return false;
}

}  // namespace

bool HasReferenceRenderer() {
  return !ReferenceProgram().isEmpty();
}

QImage ReferenceRender(const QString& file, int width, int height) {
  QProcess process;
  // A fixed language, so systemLanguage tests do not follow the machine.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LANGUAGE", "en");
  env.insert("LANG", "en_US.UTF-8");
  process.setProcessEnvironment(env);
  process.start(ReferenceProgram(), {"--width", QString::number(width), "--height",
                                     QString::number(height), "--format", "png", file});
  // Waits are in milliseconds. A program that was not found ends here too, as a null image.
  if (!process.waitForStarted(10000)) return {};
  if (!process.waitForFinished(30000)) {
    process.kill();
    // Gives the killed process time to end before the QProcess is destroyed.
    process.waitForFinished(5000);
    return {};
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return {};
  // Output that is no PNG gives a null image, and converting that keeps it null.
  return QImage::fromData(process.readAllStandardOutput(), "PNG")
      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TPictureMatch ComparePictures(const QImage& ours_in, const QImage& reference_in, int tolerance) {
  TPictureMatch match;
  // Pictures that cannot be compared score 0 and leave Diff null, which MaybeSaveComparison checks
  // before drawing it.
  if (ours_in.size() != reference_in.size() || ours_in.isNull()) return match;
  const QImage ours = ours_in.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage reference = reference_in.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  match.Diff = QImage(ours.size(), QImage::Format_ARGB32_Premultiplied);
  match.Diff.fill(Qt::white);
  int64_t good = 0;
  for (int y = 0; y < ours.height(); ++y) {
    for (int x = 0; x < ours.width(); ++x) {
      if (MatchesNear(ours, reference, x, y, tolerance) &&
          MatchesNear(reference, ours, x, y, tolerance)) {
        ++good;
      } else {
        match.Diff.setPixelColor(x, y, Qt::red);
      }
    }
  }
  match.Fraction = static_cast<double>(good) / (static_cast<double>(ours.width()) * ours.height());
  return match;
}

void MaybeSaveComparison(const QImage& ours, const QImage& reference, const QImage& diff,
                         const std::string& name) {
  if (!std::getenv("ORVELLE_PAINT_PNG_DIR")) return;
  const int w = ours.width(), h = ours.height();
  // Three pictures with two gaps of 4: for w = 40 they start at 0, 44 and 88 on a sheet 128 wide.
  QImage sheet(3 * w + 8, h, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(200, 200, 200));
  QPainter p(&sheet);
  // A checkerboard behind the two renderings shows their transparency.
  for (int y = 0; y < h; y += 8) {
    for (int x = 0; x < 2 * w + 4; x += 8) {
      if (((x + y) / 8) % 2 == 0) p.fillRect(x, y, 8, 8, QColor(235, 235, 235));
    }
  }
  // One pixel for one, whatever device pixel ratio the images carry.
  QImage a = ours, b = reference;
  a.setDevicePixelRatio(1);
  b.setDevicePixelRatio(1);
  p.drawImage(0, 0, a);
  p.drawImage(w + 4, 0, b);
  if (!diff.isNull()) p.drawImage(2 * w + 8, 0, diff);
  p.end();
  MaybeSavePng(sheet, name);
}

}  // namespace orvelle::test
