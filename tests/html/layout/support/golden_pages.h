#pragma once

// Every golden page of the layout tests: the page of each case in
// tests/html/layout/goldens/*.txt (the text after #data) and every Chromium
// reference page in tests/html/layout/reference/*.html.

#include <string>
#include <vector>

namespace orvelle::html_test {

struct GoldenPage {
  std::string Name;  // "inline.txt #3", "reference/grid.html"
  std::string Html;
};

std::vector<GoldenPage> AllGoldenPages();

}  // namespace orvelle::html_test
