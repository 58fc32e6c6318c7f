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

// Makes a picture from SVG text; null when the text is no picture.
using TSvgPictureFactory = std::unique_ptr<TSvgPicture> (*)(std::string_view data);

// Loads SVG text through the installed factory; null when the text cannot be
// loaded or no renderer is available.
std::unique_ptr<TSvgPicture> LoadSvgPicture(std::string_view data);
// True when pictures can be drawn (a renderer is available).
bool HasSvgRenderer();
// Replaces the renderer (tests); nullptr restores the program's own.
// Returns the previous one. Call before the first picture is loaded: loaded
// pictures and rendered images are cached.
TSvgPictureFactory SetSvgPictureFactory(TSvgPictureFactory factory);

}  // namespace orvelle
