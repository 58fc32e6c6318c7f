#pragma once

// Where the tests of the CSS layer find the published css-parsing-tests
// files: the folder named by CSS_PARSING_TESTS_DIR, else the shared test data
// beside the repository. The files are read in place, never copied.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orvelle::css_test {

inline std::filesystem::path CssParsingTestsDir() {
  if (const char* dir = std::getenv("CSS_PARSING_TESTS_DIR"); dir != nullptr && *dir != 0) {
    return dir;
  }
  return std::filesystem::path(ORVELLE_TESTDATA_DIR) / "css-parsing-tests";
}

// The whole file as text; empty when it cannot be read.
inline std::string ReadTextFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace orvelle::css_test

// Skips the current test with a message when a css-parsing-tests file is not
// there (a checkout without the shared test data).
#define CSS_TEST_REQUIRE_FILE(path)                                                        \
  do {                                                                                     \
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "test data not found: " << (path); \
  } while (0)
