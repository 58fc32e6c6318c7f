/*
 * Reads the detail-page fixture from the source tree and can resize its history table by cycling
 * through the table's own rows.
 */
#include "tests/html/support/detail_page.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace orvelle::html_test {

std::string DetailPageHtml() {
  std::ifstream in(std::string(ORVELLE_SOURCE_DIR) + "/tests/html/dom/fixtures/detail_page.html",
                   std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string DetailPageHtml(int rows) {
  const std::string page = DetailPageHtml();
  // The history rows are one line each, "<tr id=\"hist-N\"...</tr>".
  const std::string marker = "<tr id=\"hist-";
  const size_t first = page.find(marker);
  if (first == std::string::npos) return page;
  std::vector<std::string> lines;
  size_t pos = first;
  while (page.compare(pos, marker.size(), marker) == 0) {
    const size_t end = page.find('\n', pos);
    lines.push_back(page.substr(pos, end - pos + 1));
    pos = end + 1;
  }
  std::string out = page.substr(0, first);
  for (int i = 0; i < rows; ++i) {
    std::string line = lines[static_cast<size_t>(i) % lines.size()];
    const size_t id_end = line.find('"', marker.size());
    // Only the number between the marker and the closing quote changes, so copied rows still get
    // distinct ids.
    line.replace(marker.size(), id_end - marker.size(), std::to_string(i));
    out += line;
  }
  return out + page.substr(pos);
}

}  // namespace orvelle::html_test
