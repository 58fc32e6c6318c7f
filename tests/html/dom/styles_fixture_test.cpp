// The styled trees of tests/html/dom/fixtures/styles.txt, as html_dump
// --styles prints them.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "html/css/property_table.h"
#include "html/dom/document.h"
#include "tests/html/support/fake_render_factory.h"
#include "tests/html/support/fixed_metrics_container.h"
#include "tests/html/support/styled_tree_dump.h"

namespace orvelle {
namespace {

struct StyleCase {
  std::string data;
  std::string styles;
};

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
      cases.back().data += (cases.back().data.empty() ? "" : "\n") + line;
    } else if (section == kStyles && !line.empty()) {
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

}  // namespace
}  // namespace orvelle
