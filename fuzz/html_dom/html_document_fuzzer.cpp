// A whole document from arbitrary bytes: parse, cascade, computed styles and
// the render tree with the fixed-metrics test container and the fake render
// factory; then a rebuild, a media check, a click on every tenth element under
// the event guard (the detail panel's handler may remove what it is given),
// and the destructor. Fonts created and deleted must pair up.
// Run with the dictionary: -dict=fuzz/html_dom/html.dict
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "html/css/property_table.h"
#include "html/dom/document.h"
#include "tests/html/support/fake_render_factory.h"
#include "tests/html/support/fixed_metrics_container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvelle;
  static const bool ready = [] {
    InitCssTables();
    return true;
  }();
  (void)ready;
  static html_test::ScopedFakeRenderFactory factory;
  html_test::FixedMetricsContainer container;
  {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    auto document = TVellumDocument::CreateFromHtml(html, &container);
    if (!document) return 0;
    document->Rebuild();
    container.viewport_width = 300;
    if (document->MediaChanged()) document->Rebuild();
    // Clicks: every tenth element asks to be removed, as a page handler may.
    TVellumDocument* doc = document.get();
    container.on_element_click = [doc](TVellumElement* e) {
      if (e->RegistryIndex() % 10 == 0) doc->RemoveElement(e);
      return false;
    };
    {
      TVellumDocument::EventGuard guard(*document);
      const auto all = document->AllElements();
      for (size_t i = 0; i < all.size() && i < 200; i += 7) all[i]->OnClick();
    }
    document->Render(800);
  }
  if (container.fonts_created != container.fonts_deleted) std::abort();
  return 0;
}
