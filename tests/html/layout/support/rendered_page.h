#pragma once

// Large pages laid out without the fixture's box dump, which names every
// element by path and costs more than the layout itself.

#include <memory>
#include <string>
#include <vector>

#include "html/dom/document.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle::html_test {

struct RenderedPage {
  std::unique_ptr<FixedMetricsContainer> Container;
  std::unique_ptr<TVellumDocument> Document;
  // The elements named Tag in document order.
  std::vector<TVellumElement*> Tagged(const std::string& tag) const;
};

RenderedPage RenderOnly(const std::string& html, float width = 800);

}  // namespace orvelle::html_test
