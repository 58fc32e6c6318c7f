/*
 * Turns SVG data into pictures by piping it through rsvg-convert. InstallTestSvgRenderer registers
 * LoadReference as the picture factory, which takes the view box from the text and wraps the bytes
 * in a ReferencePicture. The converter first runs when that picture is rendered, once for each
 * device size, and the installation has to come before pictures are loaded.
 */
#include "ui/support/reference_svg.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "ui/svg_picture.h"

namespace orvelle::testing {
namespace {

const char* g_name = "none";

class ReferencePicture final : public TSvgPicture {
 public:
  ReferencePicture(QByteArray data, QRectF viewBox) : data_(std::move(data)), viewBox_(viewBox) {}

  QRectF ViewBox() const override { return viewBox_; }

  void Render(QPainter& painter, const QRectF& target) const override {
    // Rasterises in device pixels but draws into the logical target: a 16 wide target at ratio 2.0
    // gets a 32 pixel image, so nothing is enlarged.
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const int w = qRound(target.width() * ratio);
    const int h = qRound(target.height() * ratio);
    if (w <= 0 || h <= 0) return;
    const QImage& image = Rasterise(w, h);
    if (image.isNull()) return;
    painter.drawImage(target, image);
  }

 private:
  const QImage& Rasterise(int w, int h) const {
    auto key = std::make_pair(w, h);
    auto it = images_.find(key);
    if (it != images_.end()) return it->second;
    QProcess process;
    process.start("rsvg-convert", {"--width", QString::number(w), "--height", QString::number(h),
                                   "--keep-aspect-ratio", "--format", "png"});
    QImage image;
    if (process.waitForStarted(10000)) {
      process.write(data_);
      // The converter reads its input to the end, so without closing the channel it would keep
      // waiting until the timeout.
      process.closeWriteChannel();
      if (process.waitForFinished(20000)) {
        image = QImage::fromData(process.readAllStandardOutput(), "PNG")
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
      }
    }
    // A failed run is stored as a null image too, so later renders draw nothing at once instead of
    // waiting again. The reference stays valid because std::map never moves its entries.
    return images_.emplace(key, std::move(image)).first->second;
  }

  QByteArray data_;
  QRectF viewBox_;
  mutable std::map<std::pair<int, int>, QImage> images_;
};

std::unique_ptr<TSvgPicture> LoadReference(std::string_view data) {
  const QByteArray bytes(data.data(), static_cast<qsizetype>(data.size()));
  const QString text = QString::fromUtf8(bytes);
  if (!text.contains("<svg")) return nullptr;
  static const QRegularExpression viewBox(
      R"(viewBox\s*=\s*["']\s*([-\d.]+)[\s,]+([-\d.]+)[\s,]+([-\d.]+)[\s,]+([-\d.]+)\s*["'])");
  const auto match = viewBox.match(text);
  // Without a view box there are no bounds to report, so the data is refused.
  if (!match.hasMatch()) return nullptr;
  const QRectF box(match.captured(1).toDouble(), match.captured(2).toDouble(),
                   match.captured(3).toDouble(), match.captured(4).toDouble());
  return std::make_unique<ReferencePicture>(bytes, box);
}

}  // namespace

void InstallTestSvgRenderer() {
  if (HasSvgRenderer()) {
    g_name = "own";
    return;
  }
  if (QStandardPaths::findExecutable("rsvg-convert").isEmpty()) return;
  SetSvgPictureFactory(&LoadReference);
  g_name = "reference";
}

const char* TestSvgRendererName() {
  return g_name;
}

}  // namespace orvelle::testing
