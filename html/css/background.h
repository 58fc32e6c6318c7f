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

// An element's computed background: the image layers (first = top) with
// their per-layer properties, and the colour beneath them. A per-layer
// property of image layer N is entry N mod the list's length.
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

// Background-repeat values of a layer.
inline constexpr uint8_t kBackgroundRepeat = 0;
inline constexpr uint8_t kBackgroundRepeatX = 1;
inline constexpr uint8_t kBackgroundRepeatY = 2;
inline constexpr uint8_t kBackgroundNoRepeat = 3;

// The geometry of one background layer for one box.
struct TVellumBackgroundLayer {
  TVellumPosition BorderBox;
  TVellumBorderRadii Radii;  // resolved for the border box
  TVellumPosition ClipBox;
  TVellumPosition ImageBox;  // one image (or the gradient's box); zero for the colour
  uint8_t Attachment = 0;    // recorded; fixed backgrounds scroll with the page
  uint8_t Repeat = kBackgroundRepeat;
  bool IsRoot = false;  // recorded
};

}  // namespace orvelle
