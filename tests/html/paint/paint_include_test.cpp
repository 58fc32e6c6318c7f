// Qt stays behind the canvas: only the Qt canvas folder (and the window
// layer) include Qt headers; the rest of painting builds without it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvelle {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> QtIncludes(const std::string& folder) {
  std::vector<std::string> found;
  const fs::path dir = fs::path(ORVELLE_SOURCE_DIR) / folder;
  if (!fs::is_directory(dir)) return found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("#include", 0) != 0) continue;
      if (line.find("<Q") != std::string::npos || line.find("<qt") != std::string::npos ||
          line.find("html/paint/qt/") != std::string::npos) {
        found.push_back(entry.path().filename().string() + ": " + line);
      }
    }
  }
  return found;
}

TEST(PaintIncludes, QtOnlyInTheQtCanvas) {
  for (const char* folder :
       {"html/css", "html/dom", "html/layout", "html/paint", "html/paint/svg"}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(QtIncludes(folder), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace orvelle
