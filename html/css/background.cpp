/*
 * Presents a background as numbered layers, the images first and the color at index ImageCount().
 * GetLayerKind classifies an index, and the image and gradient getters consult it before they
 * touch Images, so an index of the wrong kind or out of range yields an empty result. The gradient
 * methods then pass the stored gradient, the layer's image box and the current color to free
 * functions that build the layer.
 */
#include "html/css/background.h"

#include "html/css/gradient_layer.h"

namespace orvelle {

bool TVellumBackground::IsEmpty() const {
  // Only alpha counts here, as a fully transparent color paints nothing whatever its other
  // channels hold.
  if (Color.Alpha != 0) return false;
  for (const auto& image : Images) {
    if (image && !image->IsEmpty()) return false;
  }
  return true;
}

int32_t TVellumBackground::GetLayerCount() const {
  // Unlike in IsEmpty, one nonzero channel is enough: red 255 with alpha 0 still adds a layer.
  const bool has_color = Color.Red != 0 || Color.Green != 0 || Color.Blue != 0 || Color.Alpha != 0;
  return ImageCount() + (has_color ? 1 : 0);
}

TVellumBackgroundLayerKind TVellumBackground::GetLayerKind(int32_t n) const {
  using enum TVellumBackgroundLayerKind;
  // The color index answers blColor even when the color is all zero and GetLayerCount leaves it
  // out.
  if (n == ImageCount()) return blColor;
  if (n < 0 || n > ImageCount()) return blNone;
  const TVellumImage* image = Images[static_cast<size_t>(n)].get();
  // A null entry keeps its index, so the layers after it do not shift.
  if (image == nullptr) return blNone;
  if (image->Kind == TVellumImageKind::ikUrl) return blImage;
  // A gradient image without a gradient object falls through to blNone, which is why the Make
  // methods can dereference Gradient untested.
  if (image->Kind == TVellumImageKind::ikGradient && image->Gradient) {
    if (image->Gradient->IsLinear()) return blLinearGradient;
    if (image->Gradient->IsRadial()) return blRadialGradient;
    if (image->Gradient->IsConic()) return blConicGradient;
  }
  return blNone;
}

std::optional<TVellumBackgroundImage> TVellumBackground::GetImageLayer(int32_t n) const {
  if (GetLayerKind(n) != TVellumBackgroundLayerKind::blImage) return std::nullopt;
  return TVellumBackgroundImage{Images[static_cast<size_t>(n)]->Url, BaseUrl};
}

std::optional<TVellumBackgroundColor> TVellumBackground::GetColorLayer(int32_t n) const {
  if (n != ImageCount()) return std::nullopt;
  return TVellumBackgroundColor{Color};
}

std::unique_ptr<TVellumLinearGradientLayer> TVellumBackground::MakeLinearLayer(
    int32_t n, const TVellumBackgroundLayer& layer, const TVellumWebColor& current_color) const {
  if (GetLayerKind(n) != TVellumBackgroundLayerKind::blLinearGradient) return nullptr;
  // The qualified name is needed: unqualified, the lookup would stop at this member function.
  return ::orvelle::MakeLinearLayer(*Images[static_cast<size_t>(n)]->Gradient, layer.ImageBox,
                                    current_color);
}

std::unique_ptr<TVellumRadialGradientLayer> TVellumBackground::MakeRadialLayer(
    int32_t n, const TVellumBackgroundLayer& layer, const TVellumWebColor& current_color) const {
  if (GetLayerKind(n) != TVellumBackgroundLayerKind::blRadialGradient) return nullptr;
  return ::orvelle::MakeRadialLayer(*Images[static_cast<size_t>(n)]->Gradient, layer.ImageBox,
                                    current_color);
}

std::unique_ptr<TVellumConicGradientLayer> TVellumBackground::MakeConicLayer(
    int32_t n, const TVellumBackgroundLayer& layer, const TVellumWebColor& current_color) const {
  if (GetLayerKind(n) != TVellumBackgroundLayerKind::blConicGradient) return nullptr;
  return ::orvelle::MakeConicLayer(*Images[static_cast<size_t>(n)]->Gradient, layer.ImageBox,
                                   current_color);
}

}  // namespace orvelle
