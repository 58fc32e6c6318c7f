// The engine's lower layers never include a higher one: the style layer
// knows nothing of the element tree, and neither knows layout, painting or Qt.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvelle {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Offending(const std::string& folder,
                                   const std::vector<std::string>& forbidden) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(fs::path(ORVELLE_SOURCE_DIR) / folder)) {
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("#include", 0) != 0) continue;
      for (const auto& f : forbidden) {
        if (line.find(f) != std::string::npos) {
          found.push_back(entry.path().filename().string() + ": " + line);
        }
      }
    }
  }
  return found;
}

TEST(IncludeDirection, StyleLayerStaysBelowTheElementTree) {
  EXPECT_EQ(Offending("html/css", {"html/dom/", "html/layout/", "html/paint/", "<Q"}),
            std::vector<std::string>{});
}

TEST(IncludeDirection, ElementTreeStaysBelowLayoutAndPainting) {
  EXPECT_EQ(Offending("html/dom", {"html/layout/", "html/paint/", "<Q", "ui/"}),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace orvelle
