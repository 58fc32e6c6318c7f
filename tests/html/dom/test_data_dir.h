#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#ifndef ORVELLE_TESTDATA_DIR
#define ORVELLE_TESTDATA_DIR "../shared/testdata"
#endif

namespace orvelle::testing {

// Where the html5lib conformance data lives: $HTML5LIB_TESTS_DIR, else the
// shared test data beside the source tree.
inline std::filesystem::path Html5libTestsDir() {
  if (const char* env = std::getenv("HTML5LIB_TESTS_DIR"); env && *env) return env;
  return std::filesystem::path(ORVELLE_TESTDATA_DIR) / "html5lib-tests";
}

// Whether the data folder is there; says so in one line when it is not.
inline bool Html5libTestsPresent() {
  const auto dir = Html5libTestsDir();
  if (std::filesystem::is_directory(dir)) return true;
  std::printf("html5lib-tests not found at %s; skipped\n", dir.string().c_str());
  return false;
}

}  // namespace orvelle::testing
