// The native container: fonts, text, drawing, events and media features.
// Loading of images and style sheets is in native_container_loading.cpp.

#include "html/paint/native_container.h"

#include <algorithm>

#include "html/css/background.h"
#include "html/paint/text_case.h"

namespace orvelle {

TVellumNativeContainer::TVellumNativeContainer(TVellumCanvas& canvas) : canvas_(canvas) {}

// The container owns the handles in its cache, so callers of LoadImageData must not free them. An
// entry of 0 records a file that failed to load and has nothing to free. The canvas must still be
// alive here.
TVellumNativeContainer::~TVellumNativeContainer() {
  for (const auto& [url, image] : image_cache_) {
    if (image != 0) canvas_.FreeImage(image);
  }
}

TVellumFontHandle TVellumNativeContainer::CreateFont(const TVellumFontDescription& description,
                                                     TVellumDocument*,
                                                     TVellumFontMetrics& metrics) {
  return canvas_.CreateFont(description, metrics);
}

void TVellumNativeContainer::DeleteFont(TVellumFontHandle font) {
  canvas_.ReleaseFont(font);
}

float TVellumNativeContainer::TextWidth(std::string_view text, TVellumFontHandle font) {
  return canvas_.TextWidth(text, font);
}

// The draw context is ignored here and in the other drawing methods: they paint on the canvas
// given at construction.
void TVellumNativeContainer::DrawText(TVellumDrawContext, std::string_view text,
                                      TVellumFontHandle font, const TVellumWebColor& color,
                                      const TVellumPosition& box) {
  canvas_.DrawText(text, font, color, box.X, box.Y, box.Width, box.Height);
}

float TVellumNativeContainer::PtToPx(float pt) const {
  return canvas_.PtToPx(pt);
}

void TVellumNativeContainer::DrawListMarker(TVellumDrawContext, const TVellumListMarker& marker) {
  const TVellumPosition& box = marker.Pos;
  // The smaller side keeps the marker as wide as it is high: a box of 10 by 14 gives 10, placed at
  // the box's top left corner.
  const float d = std::min(box.Width, box.Height);
  switch (marker.MarkerType) {
    case TVellumCssListStyleType::Circle:
      canvas_.DrawEllipse(marker.Color, box.X, box.Y, d, d, 1);
      break;
    case TVellumCssListStyleType::Disc:
      canvas_.FillEllipse(marker.Color, box.X, box.Y, d, d);
      break;
    case TVellumCssListStyleType::Square:
      canvas_.FillRect(marker.Color, box.X, box.Y, d, d);
      break;
    default:
      // The element draws its own counter texts; what reaches here is a
      // plain number.
      if (marker.Font != 0) {
        // Index 3 becomes "3."; without a font nothing is drawn.
        canvas_.DrawText(std::to_string(marker.Index) + ".", marker.Font, marker.Color, box.X,
                         box.Y, box.Width, box.Height);
      }
      break;
  }
}

void TVellumNativeContainer::DrawSolidFill(TVellumDrawContext, const TVellumBackgroundLayer& layer,
                                           const TVellumWebColor& color) {
  // A fully transparent colour paints nothing, so the canvas state is not touched.
  if (color.Alpha == 0) return;
  canvas_.Save();
  // The rounded shape belongs to the border box, while ClipBox limits what is seen of it. Filling
  // ClipBox itself would put the corners in the wrong place whenever the two boxes differ.
  canvas_.PushClip(layer.ClipBox, layer.Radii);
  const TVellumPosition& b = layer.BorderBox;
  canvas_.FillRoundRect(layer.Radii, color, b.X, b.Y, b.Width, b.Height);
  // Undoes the clip; without it, later drawing would stay confined to this layer.
  canvas_.Restore();
}

void TVellumNativeContainer::DrawLinearGradient(TVellumDrawContext,
                                                const TVellumBackgroundLayer& layer,
                                                const TVellumLinearGradientLayer& gradient) {
  // ImageBox sets the extent over which the gradient runs, ClipBox the part that shows. Filling
  // the clip box instead would stretch or shift the colours. The radial and conic versions below
  // work the same way.
  const TVellumPosition& b = layer.ImageBox;
  canvas_.Save();
  canvas_.PushClip(layer.ClipBox, layer.Radii);
  canvas_.FillLinearGradient(layer.Radii, gradient, b.X, b.Y, b.Width, b.Height);
  canvas_.Restore();
}

void TVellumNativeContainer::DrawRadialGradient(TVellumDrawContext,
                                                const TVellumBackgroundLayer& layer,
                                                const TVellumRadialGradientLayer& gradient) {
  // The gradient's geometry refers to this box, not to the clip.
  const TVellumPosition& b = layer.ImageBox;
  canvas_.Save();
  canvas_.PushClip(layer.ClipBox, layer.Radii);
  canvas_.FillRadialGradient(layer.Radii, gradient, b.X, b.Y, b.Width, b.Height);
  canvas_.Restore();
}

void TVellumNativeContainer::DrawConicGradient(TVellumDrawContext,
                                               const TVellumBackgroundLayer& layer,
                                               const TVellumConicGradientLayer& gradient) {
  // Save and Restore enclose the clip, as for the other gradients.
  const TVellumPosition& b = layer.ImageBox;
  canvas_.Save();
  canvas_.PushClip(layer.ClipBox, layer.Radii);
  canvas_.FillConicGradient(layer.Radii, gradient, b.X, b.Y, b.Width, b.Height);
  canvas_.Restore();
}

void TVellumNativeContainer::DrawBorders(TVellumDrawContext, const TVellumBorders& borders,
                                         const TVellumPosition& box, bool root) {
  canvas_.DrawBorders(borders, box, root);
}

// Stores the text before raising the event: the handler receives just the sender and reads the new
// text through Caption().
void TVellumNativeContainer::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (OnCaptionChanged) OnCaptionChanged(*this);
}

// Required by the interface; this container does nothing with it.
void TVellumNativeContainer::Link(TVellumDocument*, TVellumElement*) {}

// The URL is passed on as received, without resolving it against the base. With no handler the
// click has no effect here.
void TVellumNativeContainer::OnAnchorClick(const std::string& url, TVellumElement*) {
  if (OnAnchorClickEvent) OnAnchorClickEvent(*this, url);
}

// Without a handler the answer is false, so the click goes on bubbling.
bool TVellumNativeContainer::OnElementClick(TVellumElement* element) {
  return OnElementClickEvent ? OnElementClickEvent(*this, element) : false;
}

void TVellumNativeContainer::OnMouseEvent(TVellumElement*, TVellumMouseEvent) {}

void TVellumNativeContainer::TransformText(std::string& text, TVellumCssTextTransform transform) {
  TransformTextCase(text, transform);
}

void TVellumNativeContainer::PushOpacity(float opacity) {
  canvas_.PushOpacity(opacity);
}

// Has to match an earlier PushOpacity, in reverse order when they are nested.
void TVellumNativeContainer::PopOpacity() {
  canvas_.PopOpacity();
}

// Saves the canvas state first, so that DelClip can bring back the former clip with a single
// Restore. Each call needs its DelClip, and nested clips end in reverse order.
void TVellumNativeContainer::SetClip(const TVellumPosition& box, const TVellumBorderRadii& radii) {
  canvas_.Save();
  canvas_.PushClip(box, radii);
}

void TVellumNativeContainer::DelClip() {
  canvas_.Restore();
}

// The size is the one set by the owner, or 1024 by 768 until then. The origin is always 0, so
// scrolling does not show in it.
void TVellumNativeContainer::GetViewport(TVellumPosition& viewport) const {
  viewport = TVellumPosition{0, 0, viewport_width_, viewport_height_};
}

// Device sizes repeat the viewport, so queries for device-width and width get the same answer. As
// in CSS media queries, Color counts bits per component, and the zeros mean no colour table and no
// monochrome output. Resolution is fixed and does not follow the view's zoom.
void TVellumNativeContainer::GetMediaFeatures(TVellumMediaFeatures& features) const {
  features.MediaType = media_type_;
  features.Width = viewport_width_;
  features.Height = viewport_height_;
  features.DeviceWidth = viewport_width_;
  features.DeviceHeight = viewport_height_;
  features.Color = 8;
  features.ColorIndex = 0;
  features.Monochrome = 0;
  features.Resolution = 96;
}

// A fixed answer that does not depend on the system's locale; the culture is left empty.
void TVellumNativeContainer::GetLanguage(std::string& language, std::string& culture) const {
  language = "en";
  culture.clear();
}

// This container supplies no element classes of its own, whatever the tag.
TVellumElement* TVellumNativeContainer::CreateElement(const std::string&,
                                                      const TVellumAttributeMap*,
                                                      TVellumDocument*) {
  return nullptr;
}

void TVellumNativeContainer::FillRect(TVellumDrawContext, const TVellumPosition& box,
                                      const TVellumWebColor& color) {
  canvas_.FillRect(color, box.X, box.Y, box.Width, box.Height);
}

// The canvas expects the style before the coordinates and the width after them, unlike this
// interface.
void TVellumNativeContainer::DrawLine(TVellumDrawContext, const TVellumWebColor& color, float x1,
                                      float y1, float x2, float y2, float width, uint8_t style) {
  canvas_.DrawLine(color, style, x1, y1, x2, y2, width);
}

}  // namespace orvelle
