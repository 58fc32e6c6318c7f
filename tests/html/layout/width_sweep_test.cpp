// Every golden page laid out at widths from nothing to very wide: no box
// comes out with a negative width or height, laying out again at the same
// width gives the same boxes, and a page laid out at other widths first ends
// where a fresh layout at that width ends (a width change re-runs layout only,
// so nothing of the earlier width may stay behind).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/html/layout/support/golden_pages.h"
#include "tests/html/layout/support/layout_fixture.h"
#include "tests/html/support/detail_page.h"

namespace orvelle {
namespace {

const float kWidths[] = {0, 1, 37, 320, 800, 5000};

std::map<std::string, std::string> BoxesOf(const html_test::LaidOutPage& page) {
  std::map<std::string, std::string> out;
  for (const auto& [path, e] : page.Boxes) {
    if (e.HasBox) out[path] = html_test::BoxText(e.Box);
  }
  return out;
}

// The boxes of the page laid out once, at Width, in an 800 px viewport.
std::map<std::string, std::string> FreshBoxes(const std::string& html, float width) {
  html_test::LaidOutPage page;
  page.Container = std::make_unique<html_test::FixedMetricsContainer>();
  page.Document = TVellumDocument::CreateFromHtml(html, page.Container.get());
  if (!page.Document) return {};
  page.Render(width);
  return BoxesOf(page);
}

std::string Differences(const std::map<std::string, std::string>& a,
                        const std::map<std::string, std::string>& b) {
  std::ostringstream out;
  for (const auto& [path, box] : a) {
    const auto it = b.find(path);
    const std::string other = it == b.end() ? "none" : it->second;
    if (other != box) out << "  " << path << ": " << box << " then " << other << "\n";
  }
  for (const auto& [path, box] : b) {
    if (a.count(path) == 0) out << "  " << path << ": none then " << box << "\n";
  }
  return out.str();
}

std::vector<html_test::GoldenPage> SweptPages() {
  std::vector<html_test::GoldenPage> pages = html_test::AllGoldenPages();
  pages.push_back({"the detail page", html_test::DetailPageHtml()});
  return pages;
}

TEST(WidthSweepPages, AreFound) {
  EXPECT_GT(SweptPages().size(), 20u);
}

// One case per page, so that the cases of the program's whole run split
// evenly into its parts.
class WidthSweep : public ::testing::TestWithParam<html_test::GoldenPage> {};

TEST_P(WidthSweep, EveryWidth) {
  const html_test::GoldenPage& golden = GetParam();
  auto page = html_test::LayOut(golden.Html, 800, 600);
  ASSERT_NE(page.Document, nullptr);
  for (const float width : kWidths) {
    SCOPED_TRACE("width " + std::to_string(width));
    page.Render(width);
    const auto first = BoxesOf(page);
    std::ostringstream negative;
    for (const auto& [path, e] : page.Boxes) {
      if (e.HasBox && (e.Box.Width < 0 || e.Box.Height < 0)) {
        negative << "  " << path << ": " << html_test::BoxText(e.Box) << "\n";
      }
    }
    EXPECT_EQ(negative.str(), "");
    page.Render(width);
    EXPECT_EQ(Differences(first, BoxesOf(page)), "") << "laid out again";
    EXPECT_EQ(Differences(FreshBoxes(golden.Html, width), first), "")
        << "fresh, then after other widths";
  }
}

INSTANTIATE_TEST_SUITE_P(GoldenPages, WidthSweep, ::testing::ValuesIn(SweptPages()),
                         [](const ::testing::TestParamInfo<html_test::GoldenPage>& info) {
                           return html_test::TestNameOf(info.param);
                         });

}  // namespace
}  // namespace orvelle
