#pragma once

#include <QRectF>
#include <memory>
#include <string_view>

class QPainter;

namespace orvelle {

// A loaded SVG picture as the window layer draws it. The pictures are drawn
// by the program's own SVG renderer; this is the one place where the window
// layer meets it.
class TSvgPicture {
 public:
  virtual ~TSvgPicture() = default;
  // The picture's view box in user units (its intrinsic size when it has
  // none); empty when the picture has no extent.
  virtual QRectF ViewBox() const = 0;
  // Draws the view box into Target (logical pixels of the painter), scaled
  // independently in both directions; the painter's device pixel ratio
  // decides the pixel detail.
  virtual void Render(QPainter& painter, const QRectF& target) const = 0;
};

// Loads SVG text with the program's own renderer; null when the text is no
// picture.
std::unique_ptr<TSvgPicture> LoadSvgPicture(std::string_view data);
// True when pictures can be drawn: always, as the program draws them with
// its own renderer.
bool HasSvgRenderer();

}  // namespace orvelle
