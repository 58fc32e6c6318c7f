/*
 * Gives inline boxes and text runs pooled memory, font-based baselines and per-line fragment
 * rectangles, which the document size walk reads through GetInlineBoxes.
 */
#include "html/layout/render_inline.h"

#include "html/base/block_pool.h"
#include "html/css/css_properties.h"
#include "html/dom/element.h"

namespace orvelle {

void* TVellumRenderInline::operator new(std::size_t size) {
  return TVellumBlockPool<sizeof(TVellumRenderInline)>::Allocate(size);
}

void TVellumRenderInline::operator delete(void* block, std::size_t size) noexcept {
  TVellumBlockPool<sizeof(TVellumRenderInline)>::Free(block, size);
}

float TVellumRenderInline::GetFirstBaseline() {
  const TVellumFontMetrics& m = Css().FontMetrics;
  return m.Height - m.Descent;
}

float TVellumRenderInline::GetLastBaseline() {
  return TVellumRenderInline::GetFirstBaseline();
}

std::unique_ptr<TVellumRenderItem> TVellumRenderInline::Clone() const {
  // The copy takes over the element only; its fragment list starts empty.
  return std::make_unique<TVellumRenderInline>(Element());
}

void TVellumRenderInline::GetInlineBoxes(std::vector<TVellumPosition>& boxes) const {
  // Assignment replaces whatever the caller's list held.
  boxes = fragments_;
}

void TVellumRenderInline::YShift(float dy) {
  // A text run also has a content box of its own, which must move along with the fragments.
  if (Css().Display == TVellumCssDisplay::InlineText) Pos.Y += dy;
  for (TVellumPosition& f : fragments_) f.Y += dy;
}

}  // namespace orvelle
