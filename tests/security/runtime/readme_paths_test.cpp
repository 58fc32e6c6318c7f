// README's "Reading the code" leads a newcomer through the sources by their
// paths: a renamed or split file must not leave it pointing at nothing. The
// section names files and folders in backticks, a folder ending in "/"; a
// file named without a folder lies in the folder of the path named last
// before it ("`html/css/` (`stylesheet.cpp`)" is html/css/stylesheet.cpp).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace orvelle {
namespace {

// The text of the README section under "## Reading the code", up to the
// next heading of the same level; empty when there is none.
std::string ReadingSectionOf(const std::string& readme) {
  const std::string heading = "## Reading the code\n";
  const size_t start = readme.find(heading);
  if (start == std::string::npos) return "";
  const size_t body = start + heading.size();
  const size_t next = readme.find("\n## ", body);
  return readme.substr(body, next == std::string::npos ? std::string::npos : next + 1 - body);
}

// The repository paths the section names, in order: backticked words that
// end in "/" or in a source or script extension. Names of types, functions
// and commands are not paths.
std::vector<std::string> ReadingPathsOf(const std::string& section) {
  static const std::regex quoted("`([A-Za-z0-9_./-]+)`");
  static const std::regex file(R"(.*\.(cpp|h|c|sh|cmake|md)$)");
  std::vector<std::string> paths;
  std::string folder;
  for (std::sregex_iterator it(section.begin(), section.end(), quoted), end; it != end; ++it) {
    const std::string name = (*it)[1];
    const bool isFolder = name.back() == '/';
    if (!isFolder && !std::regex_match(name, file)) continue;
    const bool bare = name.find('/') == std::string::npos;
    const std::string path = bare ? folder + name : name;
    if (!bare) folder = isFolder ? name : name.substr(0, name.rfind('/') + 1);
    paths.push_back(path);
  }
  return paths;
}

struct ReadingPathCase {
  const char* name;
  const char* readme;
  std::vector<std::string> paths;
};

const ReadingPathCase kReadingPathCases[] = {
    {"bare names take the folder of the path before them",
     "## Reading the code\n\n`core/host.cpp` (its `history.cpp` half), then\n"
     "`html/css/` (`sheet.cpp`, `match.cpp`) and `ui/views/table.cpp`: `tiles.cpp`.\n",
     {"core/host.cpp", "core/history.cpp", "html/css/", "html/css/sheet.cpp", "html/css/match.cpp",
      "ui/views/table.cpp", "ui/views/tiles.cpp"}},
    {"names of types, functions and commands are not paths",
     "## Reading the code\n\n`THostManager::Apply` (`core/host.cpp`), `TScSSLClient`,\n"
     "`ctest -L runtime`, `line_height_` and `build/asan`.\n",
     {"core/host.cpp"}},
    {"only the reading section counts",
     "## Layout\n\n`a/before.cpp`\n\n## Reading the code\n\n`b/inside.h`\n\n## Test data\n\n"
     "`c/after.cpp`\n",
     {"b/inside.h"}},
    {"no reading section", "# Orvelle\n\n`core/host.cpp`\n", {}},
};

TEST(ReadmeReadingPaths, NamesAndFoldersAreResolved) {
  for (const ReadingPathCase& c : kReadingPathCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadingPathsOf(ReadingSectionOf(c.readme)), c.paths);
  }
}

TEST(ReadmeReadingPaths, EveryNamedPathExists) {
  const std::filesystem::path root(ORVELLE_SOURCE_DIR);
  std::ifstream in(root / "README.md");
  ASSERT_TRUE(in) << "README.md not found in " << root;
  std::stringstream text;
  text << in.rdbuf();
  const std::vector<std::string> paths = ReadingPathsOf(ReadingSectionOf(text.str()));
  // The section leads through every layer: a check, a page and the window.
  EXPECT_GE(paths.size(), 30u);
  for (const std::string& path : paths) {
    EXPECT_TRUE(std::filesystem::exists(root / path))
        << "README's reading section names " << path << ", which does not exist";
  }
}

}  // namespace
}  // namespace orvelle
