#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "html/css/background.h"
#include "html/css/css_image.h"
#include "html/css/css_length.h"
#include "html/css/font_description.h"
#include "html/css/value_records.h"
#include "html/css/web_color.h"
#include "html/seams/container.h"

namespace orvelle {

// The document's font cache: a font handle for a description and its metrics.
class TVellumFontProvider {
 public:
  virtual ~TVellumFontProvider() = default;
  // 0 for no font (a description of size 0 gives none).
  virtual TVellumFontHandle GetFont(const TVellumFontDescription& description,
                                    TVellumFontMetrics& metrics) = 0;
};

}  // namespace orvelle
