// The `css_syntax_conformance` test: runs every css-parsing-tests file of the
// folder CSS_PARSING_TESTS_DIR (default: the shared test data beside the
// repository) through the adapter in conformance.h and prints one line per
// file:
//   css-parsing-tests FILE passed=N failed=N deviations=N
//   css-parsing-tests FILE skipped            (a format this runner does not serve)
// Known differences are listed in deviations.txt as "FILE CASE REASON" (CASE
// is the 0-based index of the input/output pair). The run fails on any
// difference that is not listed, and on a listed case that now passes.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "conformance/conformance.h"
#include "support/css_test_data.h"

namespace {

namespace fs = std::filesystem;
using orvelle::css_conformance::json;

constexpr int kSkipped = 77;  // CTest's SKIP_RETURN_CODE

using Deviations = std::map<std::pair<std::string, long>, std::string>;

bool LoadDeviations(const fs::path& path, Deviations& out) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "css-parsing-tests: cannot read " << path << "\n";
    return false;
  }
  std::string line;
  int number = 0;
  bool ok = true;
  while (std::getline(in, line)) {
    ++number;
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream fields(line);
    std::string file, reason;
    long index = -1;
    if (fields >> file >> index) std::getline(fields >> std::ws, reason);
    while (!reason.empty() && (reason.back() == '\r' || reason.back() == ' ')) reason.pop_back();
    if (index < 0 || reason.empty()) {
      std::cerr << path.string() << ":" << number << ": expected FILE CASE REASON\n";
      ok = false;
      continue;
    }
    out[{file, index}] = reason;
  }
  return ok;
}

}  // namespace

int main() {
  const fs::path dir = orvelle::css_test::CssParsingTestsDir();
  if (!fs::is_directory(dir)) {
    std::cout << "css-parsing-tests skipped: folder not found: " << dir.string() << std::endl;
    return kSkipped;
  }
  Deviations deviations;
  if (!LoadDeviations(ORVELLE_CSS_DEVIATIONS, deviations)) return 1;

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json")
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());

  int total_failed = 0;
  std::set<std::pair<std::string, long>> seen;
  for (const auto& path : files) {
    const std::string file = path.filename().string();
    const std::string format = path.stem().string();
    if (!orvelle::css_conformance::IsServedFormat(format)) {
      std::cout << "css-parsing-tests " << file << " skipped" << std::endl;
      continue;
    }
    json cases;
    try {
      cases = json::parse(orvelle::css_test::ReadTextFile(path));
    } catch (const std::exception& e) {
      std::cout << "css-parsing-tests " << file << ": cannot parse: " << e.what() << std::endl;
      ++total_failed;
      continue;
    }
    int passed = 0, failed = 0, deviated = 0;
    for (size_t i = 0; i + 1 < cases.size(); i += 2) {
      const long index = static_cast<long>(i / 2);
      seen.insert({file, index});
      orvelle::css_conformance::CaseResult r;
      try {
        r = orvelle::css_conformance::RunCase(format, cases[i], cases[i + 1]);
      } catch (const std::exception& e) {
        r = {false, std::string("exception: ") + e.what()};
      }
      const auto listed = deviations.find({file, index});
      if (r.passed && listed == deviations.end()) {
        ++passed;
      } else if (!r.passed && listed != deviations.end()) {
        ++deviated;
      } else if (r.passed) {
        ++failed;
        std::cout << "  " << file << " case " << index
                  << ": listed as a deviation but passes now; remove it from deviations.txt"
                  << std::endl;
      } else {
        ++failed;
        std::cout << "  " << file << " case " << index << " input " << cases[i].dump() << ": "
                  << r.detail << std::endl;
      }
    }
    std::cout << "css-parsing-tests " << file << " passed=" << passed << " failed=" << failed
              << " deviations=" << deviated << std::endl;
    total_failed += failed;
  }
  for (const auto& [key, reason] : deviations) {
    if (fs::exists(dir / key.first) && !seen.count(key)) {
      std::cout << "  deviations.txt lists " << key.first << " case " << key.second
                << ", which the file does not have" << std::endl;
      ++total_failed;
    }
  }
  return total_failed == 0 ? 0 : 1;
}
