/*
 * Sizes and paints an image that the container holds; the element itself keeps only the source and
 * the alternative text. ParseAttributes copies these two, ComputeStyles asks the container to load
 * the source, and GetContentSize and Draw ask for the natural size anew on each call, so no
 * loading state is kept here. While that size is zero, the alternative text takes the image's
 * place in measuring and painting.
 */
#include "html/dom/element_image.h"

#include <cmath>

#include "html/css/background.h"
#include "html/css/css_properties.h"
#include "html/css/string_id.h"
#include "html/dom/document.h"
#include "html/dom/render_item.h"
#include "html/seams/container.h"

namespace orvelle {

TVellumElImage::TVellumElImage(TVellumDocument* document) : TVellumHtmlTag(document) {
  CssWritable().Display = TVellumCssDisplay::InlineBlock;
}

void TVellumElImage::ParseAttributes() {
  // Later changes to the src or alt attribute show only after this has run again, as the other
  // methods read the copies.
  src_ = GetAttr("src");
  alt_ = GetAttr("alt");
  TVellumHtmlTag::ParseAttributes();
}

void TVellumElImage::AddPresentationalHints() {
  TVellumHtmlTag::AddPresentationalHints();
  if (HasAttr("width")) AddLengthDeclaration(vsid_width, GetAttr("width"));
  if (HasAttr("height")) AddLengthDeclaration(vsid_height, GetAttr("height"));
  if (HasAttr("hspace")) {
    AddPxDeclaration(vsid_margin_left, GetAttr("hspace"));
    AddPxDeclaration(vsid_margin_right, GetAttr("hspace"));
  }
  if (HasAttr("vspace")) {
    AddPxDeclaration(vsid_margin_top, GetAttr("vspace"));
    AddPxDeclaration(vsid_margin_bottom, GetAttr("vspace"));
  }
}

void TVellumElImage::ComputeStyles(Recurse recurse) {
  TVellumHtmlTag::ComputeStyles(recurse);
  TVellumDocument* document = Document();
  // The load comes after the base call because the choice below reads the computed width and
  // height.
  if (src_.empty() || document == nullptr || document->Container() == nullptr) return;
  const TVellumCssProperties& css = Css();
  // Width 100px with an automatic height gives false: the natural height can still move the layout
  // when the image arrives.
  const bool redraw_only = !css.Width.IsPredefined() && !css.Height.IsPredefined();
  document->Container()->LoadImage(src_, {}, redraw_only);
}

void TVellumElImage::GetContentSize(TVellumSize& size, float) {
  // Cleared first, so that without a container the result is 0 by 0.
  size = TVellumSize{};
  TVellumDocument* document = Document();
  TVellumContainer* container = document != nullptr ? document->Container() : nullptr;
  if (container == nullptr) return;
  container->GetImageSize(src_, {}, size);
  if (size.Width == 0 && size.Height == 0 && !alt_.empty() && Css().Font != 0) {
    size.Width = container->TextWidth(alt_, Css().Font);
    size.Height = Css().FontMetrics.Height;
  }
}

std::unique_ptr<TVellumRenderItem> TVellumElImage::CreateRenderItem(TVellumRenderItem* parent) {
  if (Css().Display == TVellumCssDisplay::None) return nullptr;
  // A parent at depth kMaxRenderDepth - 1 gets no child item, which bounds the depth of the render
  // tree.
  if (parent != nullptr && parent->Depth() + 1 >= kMaxRenderDepth) return nullptr;
  std::unique_ptr<TVellumRenderItem> item = CreateRenderBox(TVellumRenderKind::rkImage, this);
  item->SetParent(parent);
  return item;
}

void TVellumElImage::Draw(TVellumDrawContext context, const TVellumPosition* clip,
                          TVellumRenderItem* item, float x, float y) {
  // 1.
  TVellumHtmlTag::Draw(context, clip, item, x, y);
  TVellumContainer* container = GetContainer();
  if (item == nullptr || container == nullptr) return;
  // 2. The content box in paint coordinates, on whole pixels.
  TVellumPosition box = item->Pos;
  // Position and size are rounded separately. A width of 0.4 becomes 0, and then the image is not
  // painted at all.
  box.X = std::round(box.X + x);
  box.Y = std::round(box.Y + y);
  box.Width = std::round(box.Width);
  box.Height = std::round(box.Height);
  // Written as !(> 0) so that a NaN size also ends here.
  if (!(box.Width > 0) || !(box.Height > 0)) return;
  if (clip != nullptr && !box.Intersects(*clip)) return;
  const TVellumCssProperties& css = Css();
  TVellumSize natural;
  container->GetImageSize(src_, {}, natural);
  if (!(natural.Width > 0) || !(natural.Height > 0)) {
    // 3. No image: the alternative text.
    if (!alt_.empty() && css.Font != 0)
      container->DrawText(context, alt_, css.Font, css.Color, box);
    return;
  }
  // 4.
  TVellumBackgroundLayer layer;
  layer.BorderBox = box;
  // Pos is the content box, so padding and then borders are added to reach the border box. A
  // content width of 100 with padding 5 and border 1 on each side gives 112, the width the radii
  // are worked out from.
  layer.BorderBox.AddMargins(item->Padding);
  layer.BorderBox.AddMargins(item->Borders);
  layer.Radii = CalcBorderRadii(css.BorderRadii, layer.BorderBox.Width, layer.BorderBox.Height);
  // Clipping to the content box keeps the picture out of the padding.
  layer.ClipBox = box;
  layer.ImageBox = box;
  layer.Repeat = TVellumCssBackgroundRepeat::NoRepeat;
  container->DrawImage(context, layer, src_, {});
}

std::string TVellumElImage::GetDebugName() const {
  return "img src=\"" + src_ + "\"";
}

}  // namespace orvelle
