#include "tests/html/layout/support/rendered_page.h"

#include "html/dom/element.h"
#include "html/layout/layout_engine.h"

namespace orvelle::html_test {

std::vector<TVellumElement*> RenderedPage::Tagged(const std::string& tag) const {
  std::vector<TVellumElement*> out;
  for (TVellumElement* e : Document->AllElements()) {
    if (e->GetTagName() == tag) out.push_back(e);
  }
  return out;
}

RenderedPage RenderOnly(const std::string& html, float width) {
  StartLayoutEngine();
  RenderedPage page;
  page.Container = std::make_unique<FixedMetricsContainer>();
  page.Container->viewport_width = width;
  page.Document = TVellumDocument::CreateFromHtml(html, page.Container.get());
  if (page.Document) page.Document->Render(width);
  return page;
}

}  // namespace orvelle::html_test
