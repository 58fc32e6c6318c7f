#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "html/css/css_image.h"
#include "html/css/css_keywords.h"
#include "html/css/css_length.h"
#include "html/css/gradient_layer.h"
#include "html/css/value_records.h"
#include "html/css/web_color.h"

namespace orvelle {

class TVellumContainer;
class TVellumElement;
class TVellumRenderItem;
struct TVellumBackgroundLayer;

// The kinds of the layers of a background.
enum class TVellumBackgroundLayerKind : uint8_t {
  blNone,
  blColor,
  blImage,
  blLinearGradient,
  blRadialGradient,
  blConicGradient
};

// What an image layer and the colour layer hand to the container.
struct TVellumBackgroundImage {
  std::string Url;
  std::string BaseUrl;
};
struct TVellumBackgroundColor {
  TVellumWebColor Color;
};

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

  // Layers 0 .. image count - 1 are the image layers; the image count is the
  // colour layer, which exists when any byte of the colour is not 0. They
  // paint from the last (the colour) to layer 0 on top.
  bool IsEmpty() const;
  int32_t GetLayerCount() const;
  int32_t ImageCount() const { return static_cast<int32_t>(Images.size()); }
  TVellumBackgroundLayerKind GetLayerKind(int32_t n) const;
  // For a URL layer only.
  std::optional<TVellumBackgroundImage> GetImageLayer(int32_t n) const;
  // For the colour layer only.
  std::optional<TVellumBackgroundColor> GetColorLayer(int32_t n) const;
  // The gradient of layer N built for the layer's image box; nullptr when the
  // layer is not a gradient of that kind or has no usable stops.
  std::unique_ptr<TVellumLinearGradientLayer> MakeLinearLayer(
      int32_t n, const TVellumBackgroundLayer& layer, const TVellumWebColor& current_color) const;
  std::unique_ptr<TVellumRadialGradientLayer> MakeRadialLayer(
      int32_t n, const TVellumBackgroundLayer& layer, const TVellumWebColor& current_color) const;
  std::unique_ptr<TVellumConicGradientLayer> MakeConicLayer(
      int32_t n, const TVellumBackgroundLayer& layer, const TVellumWebColor& current_color) const;

  // The geometry of layer N for an element's content box (Item gives the
  // padding and border widths, Element its radii, root flag and container).
  // False, with Layer unchanged, when there is no layer N. Defined with the
  // element painting in html/dom.
  bool GetLayer(int32_t n, const TVellumPosition& content_box, TVellumBackgroundLayer& layer,
                const TVellumRenderItem& item, const TVellumElement& element) const;
  // Draws layer N through the container. Defined in html/dom.
  void DrawLayer(TVellumDrawContext context, int32_t n, const TVellumBackgroundLayer& layer,
                 TVellumContainer& container, const TVellumWebColor& current_color) const;
};

// The geometry of one background layer for one box.
struct TVellumBackgroundLayer {
  TVellumPosition BorderBox;
  TVellumBorderRadii Radii;  // resolved for the border box
  TVellumPosition ClipBox;
  TVellumPosition ImageBox;  // one image (or the gradient's box); zero for the colour
  // Recorded; fixed backgrounds scroll with the page.
  TVellumCssBackgroundAttachment Attachment = TVellumCssBackgroundAttachment::Scroll;
  TVellumCssBackgroundRepeat Repeat = TVellumCssBackgroundRepeat::Repeat;
  bool IsRoot = false;  // recorded
};

}  // namespace orvelle
