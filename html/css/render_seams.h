#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "html/css/css_image.h"
#include "html/css/css_length.h"
#include "html/css/value_records.h"
#include "html/css/web_color.h"

namespace orvelle {

// The host of a document as the computed-value stage sees it. The painting
// layer implements it on the real canvas; tests use a fake.
class TVellumContainer {
 public:
  virtual ~TVellumContainer() = default;
  // A length in points as device pixels (may truncate).
  virtual float PtToPx(float pt) const = 0;
  virtual float GetDefaultFontSize() const = 0;
  virtual std::string GetDefaultFontName() const = 0;
  // Starts loading an image into the host's cache; asks for a redraw on arrival when set.
  virtual void LoadImage(const std::string& url, const std::string& base_url, bool redraw) = 0;
  virtual void GetMediaFeatures(TVellumMediaFeatures& features) const = 0;
};

// What a font is asked for by. Painting adds behaviour (cache keys, family
// resolution) as free functions.
struct TVellumFontDescription {
  std::string Family;
  float Size = 0;
  uint8_t Style = 0;    // 1 italic
  uint8_t Variant = 0;  // 1 small-caps
  int32_t Weight = 400;
  int32_t DecorationLine = 0;
  TVellumCssLength DecorationThickness;
  uint8_t DecorationStyle = 0;
  TVellumWebColor DecorationColor = TVellumWebColor::CurrentColor();
  std::string EmphasisStyle;
  TVellumWebColor EmphasisColor = TVellumWebColor::CurrentColor();
  int32_t EmphasisPosition = 0;

  void Init() { *this = TVellumFontDescription{}; }
};

// The document's font cache: a font handle for a description and its metrics.
class TVellumFontProvider {
 public:
  virtual ~TVellumFontProvider() = default;
  // 0 for no font (a description of size 0 gives none).
  virtual uint32_t GetFont(const TVellumFontDescription& description,
                           TVellumFontMetrics& metrics) = 0;
};

// An element's computed background, one entry per layer.
struct TVellumBackground {
  std::vector<std::unique_ptr<TVellumImage>> Images;
  std::string BaseUrl;
  TVellumWebColor Color = TVellumWebColor::Transparent();
  std::vector<int32_t> Attachments;  // scroll, fixed
  std::vector<TVellumCssLength> PositionsX;
  std::vector<TVellumCssLength> PositionsY;
  std::vector<TVellumCssSize> Sizes;
  std::vector<int32_t> Repeats;  // repeat, repeat-x, repeat-y, no-repeat
  std::vector<int32_t> Clips;    // border-box, padding-box, content-box
  std::vector<int32_t> Origins;
};

}  // namespace orvelle
