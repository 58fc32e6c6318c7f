// The styled trees of tests/html/dom/fixtures/styles.txt, as html_dump
// --styles prints them.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "html/css/property_table.h"
#include "html/dom/default_style_sheet.h"
#include "html/dom/document.h"
#include "tests/html/support/detail_page.h"
#include "tests/html/support/fake_render_factory.h"
#include "tests/html/support/fixed_metrics_container.h"
#include "tests/html/support/styled_tree_dump.h"

namespace orvelle {
namespace {

// Styles whole HTML pages and compares their text dumps. ReadCases turns the fixture file into
// pairs of a page and its expected dump, and both tests take their pages from it. The first test
// checks each dump against the file. The second takes reference dumps with the document engine
// stopped, starts the engine, and expects the same dumps from documents that share sheets, so its
// steps depend on their order.
struct StyleCase {
  std::string data;
  std::string styles;
};

// Reads line by line with section as the state: "#data" opens a new case and "#styles" switches to
// its dump. Lines before the first marker are ignored. A file that cannot be opened gives an empty
// list, which EveryCase reports through its minimum count.
std::vector<StyleCase> ReadCases() {
  std::ifstream in(std::string(ORVELLE_SOURCE_DIR) + "/tests/html/dom/fixtures/styles.txt");
  std::vector<StyleCase> cases;
  std::string line;
  enum { kNone, kData, kStyles } section = kNone;
  while (std::getline(in, line)) {
    if (line == "#data") {
      cases.emplace_back();
      section = kData;
    } else if (line == "#styles") {
      section = kStyles;
    } else if (section == kData) {
      // Newlines go between lines and not after the last, so "<p>" and "x" become "<p>\nx". Blank
      // lines ahead of the first text vanish because data is still empty then.
      cases.back().data += (cases.back().data.empty() ? "" : "\n") + line;
    } else if (section == kStyles && !line.empty()) {
      // Blank lines only set cases apart. Each line kept ends in a newline, the last one too.
      cases.back().styles += line + "\n";
    }
  }
  return cases;
}

TEST(StylesFixture, EveryCase) {
  InitCssTables();
  const auto cases = ReadCases();
  ASSERT_GE(cases.size(), 5u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    html_test::ScopedFakeRenderFactory factory;
    html_test::FixedMetricsContainer container;
    const auto document = TVellumDocument::CreateFromHtml(c.data, &container);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(html_test::DumpStyledTree(*document), c.styles);
  }
}

// With the engine started, documents reference one parsed default sheet and
// style exactly as with a sheet of their own (both quirks modes, the detail
// page too); master CSS added after it gives the document its own sheet.
TEST(StylesFixture, SharedDefaultSheetStylesAlike) {
  InitCssTables();
  std::vector<std::string> pages;
  for (const auto& c : ReadCases()) pages.push_back(c.data);
  // Without a doctype this page is read in quirks mode.
  pages.push_back("<p>quirks <b>mode</b></p><table><tr><td>x</td></tr></table>");
  pages.push_back(html_test::DetailPageHtml());
  html_test::ScopedFakeRenderFactory factory;
  html_test::FixedMetricsContainer container;
  std::vector<std::string> own_dumps;
  // The engine may still run from elsewhere, so it is stopped before the reference dumps are
  // taken.
  StopDocumentEngine();
  for (const auto& page : pages) {
    const auto document = TVellumDocument::CreateFromHtml(page, &container);
    ASSERT_NE(document, nullptr);
    own_dumps.push_back(html_test::DumpStyledTree(*document));
  }
  StartDocumentEngine();
  // Held until the end of the test, so that the address in shared stays valid for the comparisons
  // after StopDocumentEngine.
  const auto shared_sheet = SharedDefaultStyleSheet(CssQuirks::No);
  ASSERT_NE(shared_sheet, nullptr);
  const TVellumStylesheet* shared = shared_sheet.get();
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(pages[i].substr(0, 80));
    const auto document = TVellumDocument::CreateFromHtml(pages[i], &container);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(html_test::DumpStyledTree(*document), own_dumps[i]);
    // The shared sheet is looked up by quirks mode, so the address to expect depends on how this
    // page was read.
    const CssQuirks quirks =
        document->QuirksMode() == TVellumQuirksMode::qmQuirks ? CssQuirks::Yes : CssQuirks::No;
    EXPECT_EQ(&document->MasterSheet(), SharedDefaultStyleSheet(quirks).get());
    // Styling a second time from the shared sheet must give the same result as the first.
    document->Rebuild();
    EXPECT_EQ(html_test::DumpStyledTree(*document), own_dumps[i]);
  }

  // One style text without media: the documents share one parsed author
  // sheet; with media each parses its own.
  const std::string page = html_test::DetailPageHtml();
  const auto first = TVellumDocument::CreateFromHtml(page, &container);
  const auto second = TVellumDocument::CreateFromHtml(page, &container);
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(first->AuthorSheet().Selectors().empty());
  EXPECT_EQ(&first->AuthorSheet(), &second->AuthorSheet());
  second->Rebuild();
  // The detail page was pushed last, so its reference dump is the last one.
  EXPECT_EQ(html_test::DumpStyledTree(*second), own_dumps.back());
  const char* with_media = "<style>@media screen { p { color: red } }</style><p>x</p>";
  const auto m1 = TVellumDocument::CreateFromHtml(with_media, &container);
  const auto m2 = TVellumDocument::CreateFromHtml(with_media, &container);
  ASSERT_TRUE(m1 && m2);
  EXPECT_NE(&m1->AuthorSheet(), &m2->AuthorSheet());

  TVellumDocument more(&container);  // no quirks
  // The default text alone keeps the shared sheet. The rule added next moves the document to a
  // sheet of its own that holds the default selectors and one more, and the shared sheet keeps its
  // size.
  more.SetMasterCss(kDefaultStyleSheet);
  EXPECT_EQ(&more.MasterSheet(), shared);
  more.SetMasterCss("p { color: red }");
  EXPECT_NE(&more.MasterSheet(), shared);
  EXPECT_EQ(more.MasterSheet().Selectors().size(), shared->Selectors().size() + 1);
  StopDocumentEngine();
  const auto after_stop = TVellumDocument::CreateFromHtml("<p>x</p>", &container);
  ASSERT_NE(after_stop, nullptr);
  EXPECT_NE(&after_stop->MasterSheet(), shared);
}

}  // namespace
}  // namespace orvelle
