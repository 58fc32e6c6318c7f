#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/types.h"
#include "html/paint/qt/html_view.h"
#include "ui/readable_colors.h"

namespace orvelle::testing {

// Html as the program's page view shows it at Size, inside the view's frame.
inline QImage PagePicture(std::string_view html, QSize size) {
  TVellumHtmlView view;
  view.resize(size);
  view.LoadHtml(html, std::string());
  view.show();
  return view.grab(view.contentsRect().adjusted(2, 2, -2, -2)).toImage();
}

// How many pixels of Image pass Test.
inline int CountPixels(const QImage& image, const std::function<bool(const QColor&)>& test) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += test(image.pixelColor(x, y)) ? 1 : 0;
  }
  return count;
}

// Drawn pixels land a little off the colour asked for (blending rounds each
// channel): pictures are held to the contrast ratios less this.
inline constexpr double kRoundingSlack = 0.05;

// The pixel at At as an opaque colour.
inline TRGBColor PixelRGB(const QImage& image, QPoint at) {
  const QColor c = image.pixelColor(at);
  return {static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
          static_cast<uint8_t>(c.blue())};
}

// The highest contrast any pixel of Area has against Background: text drawn
// there reaches at least this.
inline double BestContrast(const QImage& image, const QRect& area, TRGBColor background) {
  // Text has few distinct colours: each is measured once.
  std::unordered_set<QRgb> seen;
  double best = 1;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (!seen.insert(image.pixel(x, y)).second) continue;
      best = std::max(best, ContrastRatio(PixelRGB(image, QPoint(x, y)), background));
    }
  }
  return best;
}

}  // namespace orvelle::testing
