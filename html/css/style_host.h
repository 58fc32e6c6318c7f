#pragma once

#include <string>

#include "html/css/font_description.h"
#include "html/css/value_records.h"

namespace orvelle {

// What computing an element's style asks of the world outside the style
// sheets. The document's container (html/seams/container.h) is the style
// host and the document the font provider: the computed style calls them
// through these, so the seams build on CSS and never the other way round.

// The host's part: units that depend on the output device, the default
// font, the media features and the loading of the images a style names.
class TVellumStyleHost {
 public:
  virtual ~TVellumStyleHost() = default;

  // A length in points as pixels (may truncate).
  virtual float PtToPx(float pt) const = 0;
  virtual float GetDefaultFontSize() const = 0;
  virtual std::string GetDefaultFontName() const = 0;
  // Starts loading an image into the host's cache; asks for a redraw on arrival when set.
  virtual void LoadImage(const std::string& url, const std::string& base_url, bool redraw) = 0;
  virtual void GetMediaFeatures(TVellumMediaFeatures& features) const = 0;
};

// The document's font cache: a font handle for a description and its metrics.
class TVellumFontProvider {
 public:
  virtual ~TVellumFontProvider() = default;
  // 0 for no font (a description of size 0 gives none).
  virtual TVellumFontHandle GetFont(const TVellumFontDescription& description,
                                    TVellumFontMetrics& metrics) = 0;
};

}  // namespace orvelle
