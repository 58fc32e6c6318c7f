/*
 * Gathers pages from two directories under the source root: a table file gives one page per #data
 * section, a reference file is one page read whole. Table pages come first, and each page carries
 * a name built from its file name.
 */
#include "tests/html/layout/support/golden_pages.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvelle::html_test {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> FilesIn(const fs::path& dir, const std::string& extension) {
  std::vector<fs::path> files;
  // directory_iterator would throw on a missing directory.
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == extension) files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting keeps the page order stable.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::vector<GoldenPage> AllGoldenPages() {
  const fs::path root = fs::path(ORVELLE_SOURCE_DIR) / "tests/html/layout";
  std::vector<GoldenPage> pages;
  for (const fs::path& file : FilesIn(root / "goldens", ".txt")) {
    std::ifstream in(file);
    std::string line;
    bool data = false;
    int n = 0;
    while (std::getline(in, line)) {
      if (line == "#data") {
        pages.push_back({file.filename().string() + " #" + std::to_string(++n), {}});
        data = true;
      } else if (!line.empty() && line[0] == '#') {
        // Another section ends the page text, so widths and boxes stay out of the HTML.
        data = false;
      } else if (data) {
        std::string& html = pages.back().Html;
        html += (html.empty() ? "" : "\n") + line;
      }
    }
  }
  for (const fs::path& file : FilesIn(root / "reference", ".html")) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    pages.push_back({"reference/" + file.filename().string(), text.str()});
  }
  return pages;
}

// Explicit ranges keep the result independent of the locale.
std::string TestNameOf(const GoldenPage& page) {
  std::string name = page.Name;
  for (char& c : name) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) c = '_';
  }
  return name;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in GoldenPage's namespace.
void PrintTo(const GoldenPage& page, std::ostream* out) {
  *out << page.Name;
}

}  // namespace orvelle::html_test
