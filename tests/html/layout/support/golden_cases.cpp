/*
 * Parses a whole table file into cases, then lays the cases out one by one at their own widths and
 * compares the listed boxes by path. A fatal assertion, such as a listed box that is missing, ends
 * the run of the file, while a box with wrong numbers is reported and the next line goes on.
 */
#include "tests/html/layout/support/golden_cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/html/layout/support/layout_fixture.h"

namespace orvelle::html_test {
namespace {

struct GoldenCase {
  std::string Name, Data;
  float Width = 800;
  std::vector<std::string> Boxes;
};

std::vector<GoldenCase> ReadCases(std::istream& in) {
  std::vector<GoldenCase> cases;
  std::string line, section, name;
  while (std::getline(in, line)) {
    // The name stays set after #data, so it also labels later cases until another #name line.
    if (line.rfind("#name ", 0) == 0) {
      name = line.substr(6);
      continue;
    }
    if (line == "#data") {
      cases.push_back({});
      cases.back().Name = name;
      section = "data";
      continue;
    }
    if (line == "#width" || line == "#boxes") {
      section = line.substr(1);
      continue;
    }
    if (cases.empty()) continue;
    GoldenCase& c = cases.back();
    if (section == "data") {
      c.Data += (c.Data.empty() ? "" : "\n") + line;
    } else if (section == "width" && !line.empty()) {
      c.Width = std::stof(line);
    } else if (section == "boxes" && !line.empty()) {
      c.Boxes.push_back(line);
    }
  }
  return cases;
}

}  // namespace

void RunGoldenFile(const std::string& relative_path) {
  std::ifstream in(std::string(ORVELLE_SOURCE_DIR) + "/" + relative_path);
  ASSERT_TRUE(in) << relative_path;
  const std::vector<GoldenCase> cases = ReadCases(in);
  ASSERT_FALSE(cases.empty());
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.Name.empty() ? c.Data : c.Name);
    const LaidOutPage page = LayOut(c.Data, c.Width);
    ASSERT_NE(page.Document, nullptr);
    for (const std::string& line : c.Boxes) {
      std::istringstream fields(line);
      std::string path, first;
      fields >> path >> first;
      SCOPED_TRACE(line);
      // Tested before std::stof, which would throw on this word.
      if (first == "null") {
        EXPECT_FALSE(page.HasBox(path));
        continue;
      }
      ASSERT_TRUE(page.HasBox(path));
      // The first number was read as text because it may be "null"; a number missing after it
      // counts as 0.
      float v[4] = {std::stof(first), 0, 0, 0};
      fields >> v[1] >> v[2] >> v[3];
      const TVellumPosition b = page.Box(path);
      const float got[4] = {b.X, b.Y, b.Width, b.Height};
      bool same = true;
      // A NaN fails too, since its comparison is false.
      for (int i = 0; i < 4; ++i) same = same && std::fabs(got[i] - v[i]) < 0.01f;
      EXPECT_TRUE(same) << "got " << BoxText(b);
    }
  }
}

}  // namespace orvelle::html_test
