#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "html/css/container.h"
#include "html/css/css_image.h"
#include "html/css/css_length.h"
#include "html/css/font_description.h"
#include "html/css/value_records.h"
#include "html/css/web_color.h"

namespace orvelle {

// The document's font cache: a font handle for a description and its metrics.
class TVellumFontProvider {
 public:
  virtual ~TVellumFontProvider() = default;
  // 0 for no font (a description of size 0 gives none).
  virtual TVellumFontHandle GetFont(const TVellumFontDescription& description,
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
