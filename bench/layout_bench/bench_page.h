#pragma once

// The page the layout benchmarks build: a document over the fixed-metrics
// container, with the engines started as the program starts them.

#include <memory>
#include <string>

#include "html/dom/default_style_sheet.h"
#include "html/dom/document.h"
#include "html/layout/layout_engine.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle::layout_bench {

struct Page {
  std::unique_ptr<html_test::FixedMetricsContainer> Container;
  std::unique_ptr<TVellumDocument> Document;
};

// The default style sheet is parsed once per program and shared by every
// document, as in the program; the layout engine's classes are set on every
// call, since a benchmark that stops the engine takes them away.
inline void StartEngines() {
  static const bool document_engine = [] {
    StartDocumentEngine();
    return true;
  }();
  (void)document_engine;
  StartLayoutEngine();
}

inline Page Build(const std::string& html) {
  StartEngines();
  Page page;
  page.Container = std::make_unique<html_test::FixedMetricsContainer>();
  page.Document = TVellumDocument::CreateFromHtml(html, page.Container.get());
  return page;
}

}  // namespace orvelle::layout_bench
