// The background operations that reach the document's container and the
// render tree: layer geometry for a box, and drawing a layer. It sits in
// html/dom rather than html/paint because the elements' Draw members call it,
// and html_paint is built above html_dom.

#include "html/css/background.h"
#include "html/css/css_properties.h"
#include "html/css/gradient_layer.h"
#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/dom/render_item.h"

namespace orvelle {
namespace {

// Box edges as the clip and origin lists hold them.
constexpr int32_t kBoxBorder = CssKeywordIndex(TVellumCssBoxEdge::BorderBox);
// The border box has no test of its own in the clip choices below: a clip value that is neither of
// these two falls back to it.
constexpr int32_t kBoxPadding = CssKeywordIndex(TVellumCssBoxEdge::PaddingBox);
constexpr int32_t kBoxContent = CssKeywordIndex(TVellumCssBoxEdge::ContentBox);

// Entry N of a per-layer list, or Default for an empty list.
template <typename T>
T LayerValue(const std::vector<T>& list, int32_t n, T fallback) {
  // Short lists repeat from their start: with two entries, layer 2 takes entry 0 again. The empty
  // test also prevents a modulo by zero; n must not be negative.
  if (list.empty()) return fallback;
  return list[static_cast<size_t>(n) % list.size()];
}

}  // namespace

// Fills layer with the geometry DrawLayer needs. The boxes are built outward from the content box,
// adding padding and then borders. Indexes below ImageCount are image or gradient layers, and the
// index equal to it is the colour. An index out of range returns false before layer is touched.
bool TVellumBackground::GetLayer(int32_t n, const TVellumPosition& content_box,
                                 TVellumBackgroundLayer& layer, const TVellumRenderItem& item,
                                 const TVellumElement& element) const {
  if (n < 0 || n >= GetLayerCount()) return false;
  layer = TVellumBackgroundLayer{};
  TVellumPosition padding_box = content_box;
  padding_box.AddMargins(item.Padding);
  TVellumPosition border_box = padding_box;
  border_box.AddMargins(item.Borders);
  layer.Radii = CalcBorderRadii(element.Css().BorderRadii, border_box.Width, border_box.Height);
  layer.BorderBox = border_box;
  layer.IsRoot = element.IsRoot();

  const int32_t images = ImageCount();
  int32_t clip = 0;
  if (n == images) {
    // The colour takes the clip of the last image layer.
    clip = images > 0 ? LayerValue(Clips, images - 1, 0) : LayerValue(Clips, 0, 0);
    layer.ClipBox = clip == kBoxPadding   ? padding_box
                    : clip == kBoxContent ? content_box
                                          : border_box;
    // The colour layer stops here, with the repeat, attachment and image box still at their
    // defaults; DrawLayer does not look at the image box for a colour.
    return true;
  }

  layer.Attachment = static_cast<TVellumCssBackgroundAttachment>(LayerValue(Attachments, n, 0));
  layer.Repeat = static_cast<TVellumCssBackgroundRepeat>(LayerValue(Repeats, n, 0));
  clip = LayerValue(Clips, n, 0);
  const int32_t origin = LayerValue(Origins, n, kBoxPadding);
  const TVellumCssSize size = LayerValue(
      Sizes, n,
      TVellumCssSize::Make(TVellumCssLength::Predefined(0), TVellumCssLength::Predefined(0)));
  const auto pct0 = TVellumCssLength::Make(0, TVellumCssUnits::cssUnitsPercentage);
  const TVellumCssLength position_x = LayerValue(PositionsX, n, pct0);
  const TVellumCssLength position_y = LayerValue(PositionsY, n, pct0);

  // Origin decides the box that sizing and positioning refer to, clip the box that limits
  // painting; they are chosen independently.
  const TVellumPosition origin_box = origin == kBoxBorder    ? border_box
                                     : origin == kBoxContent ? content_box
                                                             : padding_box;
  layer.ClipBox = clip == kBoxPadding   ? padding_box
                  : clip == kBoxContent ? content_box
                                        : border_box;

  // The origin box is the starting size. Gradients without explicit lengths keep it, and so does
  // an image whose width or height is reported as 0, which also avoids dividing by zero below.
  const float ow = origin_box.Width, oh = origin_box.Height;
  float w = ow, h = oh;
  if (GetLayerKind(n) == TVellumBackgroundLayerKind::blImage) {
    TVellumSize image_size;
    if (TVellumContainer* container = element.GetContainer()) {
      container->GetImageSize(Images[static_cast<size_t>(n)]->Url, BaseUrl, image_size);
    }
    const float iw = image_size.Width, ih = image_size.Height;
    if (iw != 0 && ih != 0) {
      w = iw;
      h = ih;
      if (size.Width.IsPredefined()) {
        switch (size.Width.PredefIndex()) {
          case CssKeywordIndex(TVellumCssBackgroundSize::Cover):
            // Cover takes the larger scale. A 50 x 50 image in a 200 x 100 box would be 200 high
            // at full width; 100 is not greater, so it becomes 200 x 200 and overflows.
            if (oh > ow * ih / iw) {
              h = oh;
              w = oh * iw / ih;
            } else {
              w = ow;
              h = ow * ih / iw;
            }
            break;
          case CssKeywordIndex(TVellumCssBackgroundSize::Contain):
            // Contain takes the smaller scale: the same image and box give 100 < 200, so the
            // result is 100 x 100.
            if (oh < ow * ih / iw) {
              h = oh;
              w = oh * iw / ih;
            } else {
              w = ow;
              h = ow * ih / iw;
            }
            break;
          default:  // auto
            // With only the height given, the width follows the image's proportions: a 40 x 20
            // image at height 50 becomes 100 wide. With neither given, the image keeps its own
            // size.
            if (!size.Height.IsPredefined()) {
              h = size.Height.Resolve(oh);
              w = h * iw / ih;
            }
            break;
        }
      } else {
        w = size.Width.Resolve(ow);
        h = size.Height.IsPredefined() ? w * ih / iw : size.Height.Resolve(oh);
      }
    }
  } else {
    // A gradient has no proportions to keep, so each axis is resolved alone and any keyword, cover
    // and contain included, leaves the origin size.
    if (!size.Width.IsPredefined()) w = size.Width.Resolve(ow);
    if (!size.Height.IsPredefined()) h = size.Height.Resolve(oh);
  }
  // Percentages apply to the free space, not to the box: a width of 50 in 200 at 50% starts 75 in.
  // When the image is larger than the box the space is negative, so 50% centres the overflow.
  const float x = origin_box.X + position_x.Resolve(ow - w);
  const float y = origin_box.Y + position_y.Resolve(oh - h);
  layer.ImageBox = TVellumPosition{x, y, w, h};
  return true;
}

// Expects the layer that GetLayer filled for the same n. Gradients receive current_color when they
// are built, whereas the solid fill passes its stored colour on as it is.
void TVellumBackground::DrawLayer(TVellumDrawContext context, int32_t n,
                                  const TVellumBackgroundLayer& layer, TVellumContainer& container,
                                  const TVellumWebColor& current_color) const {
  // An image or gradient tile with no width or height is skipped before its layer is built.
  const bool has_box = layer.ImageBox.Width != 0 && layer.ImageBox.Height != 0;
  using enum TVellumBackgroundLayerKind;
  switch (GetLayerKind(n)) {
    case blColor:
      if (const auto color = GetColorLayer(n))
        container.DrawSolidFill(context, layer, color->Color);
      break;
    case blImage:
      if (!has_box) break;
      if (const auto image = GetImageLayer(n)) {
        container.DrawImage(context, layer, image->Url, image->BaseUrl);
      }
      break;
    case blLinearGradient:
      if (!has_box) break;
      if (const auto gradient = MakeLinearLayer(n, layer, current_color)) {
        container.DrawLinearGradient(context, layer, *gradient);
      }
      break;
    case blRadialGradient:
      if (!has_box) break;
      if (const auto gradient = MakeRadialLayer(n, layer, current_color)) {
        container.DrawRadialGradient(context, layer, *gradient);
      }
      break;
    case blConicGradient:
      if (!has_box) break;
      if (const auto gradient = MakeConicLayer(n, layer, current_color)) {
        container.DrawConicGradient(context, layer, *gradient);
      }
      break;
    case blNone:
      break;
  }
}

}  // namespace orvelle
