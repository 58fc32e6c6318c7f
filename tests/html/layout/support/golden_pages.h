#pragma once

// Every golden page of the layout tests: the page of each case in
// tests/html/layout/goldens/*.txt (the text after #data) and every Chromium
// reference page in tests/html/layout/reference/*.html.

#include <ostream>
#include <string>
#include <vector>

namespace orvelle::html_test {

struct GoldenPage {
  std::string Name;  // "inline.txt #3", "reference/grid.html"
  std::string Html;
};

std::vector<GoldenPage> AllGoldenPages();

// The page's name as a GoogleTest case name: letters and digits, every other
// character an underscore ("inline_txt__3", "reference_grid_html").
std::string TestNameOf(const GoldenPage& page);
// A case of pages prints as the page's name.
void PrintTo(const GoldenPage& page, std::ostream* out);

}  // namespace orvelle::html_test
