#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <functional>
#include <string>
#include <string_view>

#include "html/paint/qt/html_view.h"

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

}  // namespace orvelle::testing
