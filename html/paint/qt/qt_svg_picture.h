#pragma once

#include <QImage>
#include <QSize>
#include <QTransform>
#include <string_view>

#include "html/paint/qt/qt_canvas.h"
#include "html/paint/svg/svg_canvas_renderer.h"

namespace orvelle {

// An SVG picture drawn into images without a view: a QPainter canvas of its
// own with the SVG canvas renderer on it. The program's icons, the tools,
// the benchmarks and the pixel tests draw pictures through this.
class TVellumQtSvgPicture {
 public:
  TVellumQtSvgPicture();
  TVellumQtSvgPicture(const TVellumQtSvgPicture&) = delete;
  TVellumQtSvgPicture& operator=(const TVellumQtSvgPicture&) = delete;

  // Replaces the picture; false (and nothing to draw) when the text is no
  // picture.
  bool Load(std::string_view data);
  bool Loaded() const { return loaded_; }
  // The intrinsic size.
  float Width() const { return width_; }
  float Height() const { return height_; }
  const TVellumSvgCanvasRenderer& Renderer() const { return renderer_; }
  const TVellumQtCanvas& Canvas() const { return canvas_; }

  // Draws into the canvas's image, cleared to transparent and Size device
  // pixels large: the canvas's scale is Scale, Transform applies next (in
  // canvas units), then the picture is fitted into (X, Y, W, H). The image
  // stays valid until the next Render or Load.
  const QImage& Render(QSize size, float scale, const QTransform& transform, float x, float y,
                       float w, float h);
  // Render at scale 1 without a transform.
  const QImage& Render(QSize size, float x, float y, float w, float h) {
    return Render(size, 1, QTransform(), x, y, w, h);
  }

 private:
  TVellumQtCanvas canvas_;
  TVellumSvgCanvasRenderer renderer_;
  bool loaded_ = false;
  float width_ = 0, height_ = 0;
};

}  // namespace orvelle
