// Moving the hover from one table row to the next: the restyle a mouse move
// costs on a long table.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "html/css/property_table.h"
#include "html/css/string_id.h"
#include "html/dom/default_style_sheet.h"
#include "html/dom/document.h"
#include "html/dom/element.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle {
namespace {

// Builds a styled table of this many rows through the document's own calls, then times the restyle
// after the hover leaves one row and enters the next. The style element, rows and cells must be in
// place before the master sheet is set and StyleAndRender runs, since the loop only updates styles
// that already exist. An item is one move of the hover.
constexpr int kRows = 500;

// A null parent leaves the new element unattached, as needed for the root, which goes to SetRoot
// instead.
TVellumElement* Add(TVellumDocument& document, TVellumElement* parent, const char* tag,
                    TVellumAttributeMap attributes = {}) {
  TVellumElement* e = document.CreateElement(tag, &attributes);
  if (parent != nullptr) parent->AppendChild(e);
  return e;
}

void BM_HoverRestyle(benchmark::State& state) {
  InitCssTables();
  StartDocumentEngine();
  html_test::FixedMetricsContainer container;
  TVellumDocument document(&container);
  TVellumElement* html = Add(document, nullptr, "html");
  document.SetRoot(html);
  TVellumElement* body = Add(document, html, "body");
  TVellumElement* style = Add(document, body, "style");
  for (TVellumElement* run : document.CreateTextRuns(
           "tr:hover { background-color: #EEF; color: #112233 } .row td { padding: 2px 4px }"
           " .even { background-color: #FAFAFA } .kind-3 td { font-weight: bold }"
           " td { border-bottom: 1px solid #DDD } table { border-collapse: collapse }",
           false)) {
    style->AppendChild(run);
  }
  TVellumElement* table = Add(document, body, "table");
  TVellumElement* tbody = Add(document, table, "tbody");
  std::vector<TVellumElement*> rows;
  for (int i = 0; i < kRows; ++i) {
    // Parity and i % 7 vary the rules that match: row 10 gets "row even kind-3", so its cells also
    // turn bold.
    const std::string classes =
        std::string("row ") + (i % 2 == 0 ? "even" : "odd") + " kind-" + std::to_string(i % 7);
    TVellumElement* tr = Add(document, tbody, "tr", {{"class", classes}});
    rows.push_back(tr);
    for (const char* cell : {"host.example.com", "443", "Valid", "2031-01-01"}) {
      TVellumElement* td = Add(document, tr, "td");
      for (TVellumElement* run : document.CreateTextRuns(cell, true)) td->AppendChild(run);
    }
  }
  document.SetMasterCss(
      "html, body, table, tbody, tr, td, style { display: block }"
      " style { display: none } tr { display: table-row }"
      " td { display: table-cell }");
  // The first full styling happens here, outside the timing.
  document.StyleAndRender();

  size_t at = 0;
  for (auto _ : state) {
    TVellumElement* previous = rows[at];
    // Wraps from the last row, 499, to row 0, so the loop can run for any number of iterations.
    at = (at + 1) % rows.size();
    previous->SetPseudoClass(vsid_hover, false);
    rows[at]->SetPseudoClass(vsid_hover, true);
    // One update from the root handles both changes, the row that lost the hover and the row that
    // gained it.
    benchmark::DoNotOptimize(TVellumElement::UpdateDynamicStyles(document.Root()));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HoverRestyle);

}  // namespace
}  // namespace orvelle
