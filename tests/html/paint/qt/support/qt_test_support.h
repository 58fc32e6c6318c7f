#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>

#include "html/paint/qt/qt_canvas.h"

namespace orvelle::test {

// The one QApplication of a Qt test program, made on first use with the
// offscreen platform unless QT_QPA_PLATFORM says otherwise.
void EnsureQtApp();

// A pixel of a premultiplied ARGB32 image as its stored bytes.
struct Rgba {
  int R = 0, G = 0, B = 0, A = 0;
  bool operator==(const Rgba&) const = default;
};
Rgba PixelAt(const QImage& image, int x, int y);
std::string ToString(const Rgba& p);
// Every channel within Tolerance.
bool Near(const Rgba& a, const Rgba& b, int tolerance);

// Expects the pixel at (X, Y) of Image within Tolerance of Expected, and
// names both when it is not.
#define EXPECT_PIXEL(image, x, y, expected, tolerance)                                           \
  EXPECT_TRUE(::orvelle::test::Near(::orvelle::test::PixelAt(image, x, y), expected, tolerance)) \
      << "pixel (" << (x) << ", " << (y) << ") is "                                              \
      << ::orvelle::test::ToString(::orvelle::test::PixelAt(image, x, y)) << ", expected "       \
      << ::orvelle::test::ToString(expected)

inline constexpr Rgba kWhitePixel{255, 255, 255, 255};
inline constexpr Rgba kRedPixel{255, 0, 0, 255};
inline constexpr Rgba kBluePixel{0, 0, 255, 255};

// Red that covers nothing: drawing with it must leave the canvas as it was.
inline constexpr TVellumWebColor kClear = TVellumWebColor::Create(255, 0, 0, 0);

// The rectangle at (X, Y), W x H.
inline TVellumPosition Box(float x, float y, float w, float h) {
  TVellumPosition p;
  p.Init(x, y, w, h);
  return p;
}

// A canvas of W x H device pixels at Scale, drawing, its image white.
std::unique_ptr<TVellumQtCanvas> WhiteCanvas(int width, int height, float scale = 1);

// Saves the image for a person to look at when ORVELLE_PAINT_PNG_DIR is set.
void MaybeSavePng(const QImage& image, const std::string& name);

}  // namespace orvelle::test
