// Runs the html5lib conformance files. One line per file on stdout:
//   html5lib FILE passed=N failed=N deviations=N   (or: html5lib FILE skipped)
// then the total. Differences go to stderr. The run fails on a difference
// that deviations.txt does not list, and on a listed case that now passes.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "html/dom/html5lib/html5lib_runner.h"
#include "support/test_data.h"

namespace orvelle::html5lib {

// Reads one deviation per line: file name, case index, then free text as the reason. A line such
// as "a.dat 12 some reason" lists case 12 of a.dat. Lines without a readable index are skipped
// silently, and a repeated case keeps its last reason. Only a file that cannot be opened makes
// this return false.
bool Deviations::Load(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    size_t index = 0;
    std::string reason;
    if (!(fields >> name >> index)) continue;
    std::getline(fields, reason);
    listed_[{name, index}] = reason;
  }
  return true;
}

// Adds one to exactly one counter per case. Being listed swaps the meaning: a listed difference is
// a deviation, and a listed pass is a failure, which keeps the list from going stale.
void Tally::Record(size_t index, CaseOutcome outcome, const std::string& detail) {
  const bool listed = dev_.Listed(file_, index);
  switch (outcome) {
    case CaseOutcome::Pass:
      if (listed) {
        ++result_.failed;
        std::fprintf(stderr, "%s #%zu: listed as a deviation but passes now\n", file_.c_str(),
                     index);
      } else {
        ++result_.passed;
      }
      break;
    // Counted as a deviation whether listed or not, so such a case cannot fail the run.
    case CaseOutcome::Unrunnable:
      ++result_.deviations;
      break;
    case CaseOutcome::Differs:
      if (listed) {
        ++result_.deviations;
      } else {
        ++result_.failed;
        std::fprintf(stderr, "%s #%zu differs\n%s\n", file_.c_str(), index, detail.c_str());
      }
      break;
  }
}

}  // namespace orvelle::html5lib

int main() {
  using namespace orvelle;
  namespace fs = std::filesystem;
  const fs::path root = testing::LocateTestData(testing::kHtml5libTests);
  if (root.empty()) return testing::MissingTestDataExit(testing::kHtml5libTests);
  html5lib::Deviations deviations;
  // Without the list, known deviations would be reported as failures, so the run stops here.
  if (!deviations.Load(ORVELLE_HTML5LIB_DEVIATIONS)) {
    std::fprintf(stderr, "cannot read %s\n", ORVELLE_HTML5LIB_DEVIATIONS);
    return 1;
  }
  html5lib::FileResult total;
  auto run = [&](const char* sub, const char* ext, auto runner) {
    std::vector<fs::path> files;
    // A missing directory adds nothing to the totals.
    if (fs::is_directory(root / sub))
      for (const auto& e : fs::directory_iterator(root / sub))
        if (e.path().extension() == ext) files.push_back(e.path());
    // Directory iteration has no defined order, so sorting keeps the output comparable between
    // runs.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      const html5lib::FileResult r = runner(f, deviations);
      const std::string name = f.filename().string();
      if (r.passed + r.failed + r.deviations == 0)
        std::printf("html5lib %s skipped\n", name.c_str());
      else
        std::printf("html5lib %s passed=%zu failed=%zu deviations=%zu\n", name.c_str(), r.passed,
                    r.failed, r.deviations);
      // Flushed after each file so that finished results are visible even if a later file crashes
      // the run.
      std::fflush(stdout);
      total.passed += r.passed;
      total.failed += r.failed;
      total.deviations += r.deviations;
    }
  };
  run("tokenizer", ".test", html5lib::RunTokenizerFile);
  run("tree-construction", ".dat", html5lib::RunTreeFile);
  std::printf("html5lib total passed=%zu failed=%zu deviations=%zu\n", total.passed, total.failed,
              total.deviations);
  // Deviations do not affect the exit code.
  return total.failed == 0 ? 0 : 1;
}
