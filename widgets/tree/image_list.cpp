/*
 * Keeps each image as a set of resolutions and paints the one that fits the target. Draw asks
 * Resolution for a stored image wide enough in device pixels, then scales it into the logical
 * rectangle from SizeForWidth. Changes to the list pass through Changed, which emits the signal at
 * once or leaves it to the outermost EndUpdate.
 */
#include "widgets/tree/image_list.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "widgets/tree/tree_canvas.h"

namespace orvelle {

ArborImageList::ArborImageList(int width, int height, QObject* parent)
    : QObject(parent), width_(width), height_(height) {}

int ArborImageList::Add(std::vector<QImage> resolutions) {
  // Resolution takes the first image that is wide enough, which is the smallest such image only in
  // ascending order.
  std::sort(resolutions.begin(), resolutions.end(),
            [](const QImage& a, const QImage& b) { return a.width() < b.width(); });
  images_.push_back(std::move(resolutions));
  Changed();
  return Count() - 1;
}

void ArborImageList::Clear() {
  images_.clear();
  Changed();
}

void ArborImageList::BeginUpdate() {
  ++updateCount_;
}

void ArborImageList::EndUpdate() {
  // The count is tested first, so an EndUpdate without a BeginUpdate does nothing.
  if (updateCount_ > 0 && --updateCount_ == 0 && pending_) {
    pending_ = false;
    emit changed();
  }
}

void ArborImageList::Changed() {
  if (updateCount_ > 0) {
    pending_ = true;
  } else {
    emit changed();
  }
}

TSize ArborImageList::SizeForWidth(int width) const {
  if (width <= 0 || width_ <= 0) return TSize{width_, height_};
  return TSize{width, width * height_ / width_};
}

const QImage* ArborImageList::Resolution(int index, int width, double devicePixelRatio) const {
  if (index < 0 || index >= Count() || images_[static_cast<size_t>(index)].empty()) return nullptr;
  const auto& set = images_[static_cast<size_t>(index)];
  if (width <= 0) width = width_;
  // Subtracting 1e-9 keeps rounding noise from raising an exact product by a pixel. Width 16 at
  // ratio 1.25 wants 20 pixels, so a 24 pixel image is taken over a 16 pixel one.
  const int wanted = static_cast<int>(std::ceil(width * devicePixelRatio - 1e-9));
  for (const QImage& image : set) {
    if (image.width() >= wanted) return &image;
  }
  return &set.back();
}

void ArborImageList::Draw(TArborCanvas& canvas, int x, int y, int index, TArborImageEffect effect,
                          int width) const {
  QPainter* p = canvas.Painter();
  if (p == nullptr) return;
  const double ratio = p->device() != nullptr ? p->device()->devicePixelRatioF() : 1.0;
  const QImage* image = Resolution(index, width, ratio);
  if (image == nullptr || image->isNull()) return;
  const TSize size = SizeForWidth(width);
  const QRectF target(x, y, size.cx, size.cy);
  if (effect == TArborImageEffect::ieNormal) {
    p->drawImage(target, *image);
    return;
  }
  // Disabled images are grey; shadowed ones half transparent.
  QImage shaded = image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (effect == TArborImageEffect::ieDisabled) {
    for (int row = 0; row < shaded.height(); ++row) {
      auto* px = reinterpret_cast<QRgb*>(shaded.scanLine(row));
      for (int col = 0; col < shaded.width(); ++col) {
        const int g = qGray(px[col]);
        const int a = qAlpha(px[col]);
        // Two parts grey to one part white, scaled by alpha so that no channel exceeds it, as the
        // premultiplied format requires; opaque grey 90 becomes 145.
        const int v = (g * 2 + 255) / 3 * a / 255;
        px[col] = qRgba(v, v, v, a);
      }
    }
    p->drawImage(target, shaded);
  } else {
    const double opacity = p->opacity();
    p->setOpacity(opacity * 0.5);
    p->drawImage(target, shaded);
    p->setOpacity(opacity);
  }
}

}  // namespace orvelle
