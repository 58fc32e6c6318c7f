// Pages of tests/html/layout/reference/ laid out with the box font and
// compared with the boxes headless Chromium gave for them (golden/, made by
// make_goldens.sh): every element with an id within 1 px, apart from the
// differences listed below, which are this engine's own choices.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/html/layout/support/layout_fixture.h"

namespace orvelle {
namespace {

namespace fs = std::filesystem;

struct KnownDifference {
  const char* page;
  const char* id;
  const char* why;
};

const KnownDifference kKnownDifferences[] = {
    // A minmax(min, length) column stays at its minimum; CSS grows it to its
    // maximum before handing the rest to the fr columns.
    {"grid", "mm1", "minmax with a length maximum is not grown"},
    {"grid", "mm2", "minmax with a length maximum is not grown"},
    {"grid", "mm3", "minmax with a length maximum is not grown"},
    // The blank after a hex escape in content is kept (the default style
    // sheet's disclosure markers rely on it); CSS swallows it.
    {"generated_content", "esc_s", "the blank after an escape is a run of its own"},
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Known(const std::string& page, const std::string& id) {
  for (const KnownDifference& d : kKnownDifferences) {
    if (page == d.page && id == d.id) return true;
  }
  return false;
}

TEST(ReferencePages, AgreeWithChromiumWithinOnePixel) {
  const fs::path dir = fs::path(ORVELLE_SOURCE_DIR) / "tests/html/layout/reference";
  int pages = 0;
  for (const auto& entry : fs::directory_iterator(dir / "golden")) {
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    const std::string html = ReadFile(dir / (name + ".html"));
    ASSERT_FALSE(html.empty());
    const auto page = html_test::LayOut(html, 800, 600);
    std::map<std::string, TVellumPosition> ours;
    for (const auto& [path, e] : page.Boxes) {
      if (e.HasId && e.HasBox) ours[e.Id] = e.Box;
    }
    std::istringstream golden(ReadFile(entry.path()));
    std::string line;
    std::ostringstream faults;
    int boxes = 0;
    while (std::getline(golden, line)) {
      std::istringstream fields(line);
      std::string id;
      float x, y, w, h;
      if (!(fields >> id >> x >> y >> w >> h)) continue;
      ++boxes;
      if (Known(name, id)) continue;
      const auto it = ours.find(id);
      if (it == ours.end()) {
        faults << "  " << id << ": no box\n";
        continue;
      }
      const TVellumPosition& b = it->second;
      if (std::fabs(b.X - x) > 1 || std::fabs(b.Y - y) > 1 || std::fabs(b.Width - w) > 1 ||
          std::fabs(b.Height - h) > 1) {
        faults << "  " << id << ": " << html_test::BoxText(b) << ", Chromium " << x << "," << y
               << "," << w << "," << h << "\n";
      }
    }
    EXPECT_GT(boxes, 0);
    EXPECT_EQ(faults.str(), "");
    ++pages;
  }
  EXPECT_GT(pages, 0);
}

}  // namespace
}  // namespace orvelle
