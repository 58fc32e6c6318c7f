// The `wycheproof` test program; see wycheproof.h for what it does and how
// handlers join it.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "security/runtime/exceptions.h"
#include "support/test_data.h"
#include "wycheproof/wycheproof.h"

namespace orvelle::wycheproof {
namespace {

namespace fs = std::filesystem;

// (file name, tcId) -> reason.
using Deviations = std::map<std::pair<std::string, long long>, std::string>;

// Reads deviations.txt: "FILE TCID REASON", '#' starts a comment line. A
// line without a reason is an error: every deviation must say why.
bool LoadDeviations(const fs::path& path, Deviations& out) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "wycheproof: cannot read deviations file " << path << "\n";
    return false;
  }
  std::string line;
  int number = 0;
  // One bad line does not stop the reading: the others are still checked and the good ones stored,
  // and the false result fails the run at the end.
  bool ok = true;
  while (std::getline(in, line)) {
    ++number;
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream fields(line);
    std::string file, reason;
    long long tc_id = 0;
    // If the name or the number cannot be read, tc_id is 0 and reason stays empty, so the check
    // below rejects the line. In "a_test.json 12 known gap", std::ws drops the blank after 12 and
    // the reason is "known gap".
    if (fields >> file >> tc_id) std::getline(fields >> std::ws, reason);
    while (!reason.empty() && (reason.back() == '\r' || reason.back() == ' ')) reason.pop_back();
    if (tc_id <= 0 || reason.empty()) {
      std::cerr << path.string() << ":" << number << ": expected FILE TCID REASON\n";
      ok = false;
      continue;
    }
    // A repeated pair of file and tcId replaces the earlier reason.
    out[{file, tc_id}] = reason;
  }
  return ok;
}

// Reads required.txt beside the deviations file: one file name per line,
// '#' starts a comment line. These files must be served: a required file that
// is missing or skipped fails the run. A missing list requires nothing.
std::set<std::string> LoadRequired(const fs::path& deviationsFile) {
  std::set<std::string> required;
  std::ifstream in(deviationsFile.parent_path() / "required.txt");
  std::string line;
  while (std::getline(in, line)) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    const auto last = line.find_last_not_of(" \t\r");
    // Trims both ends, so a list with CRLF line ends still matches: "  a.json\r" has first = 2 and
    // last = 7, which gives the 6 characters "a.json".
    required.insert(line.substr(first, last - first + 1));
  }
  return required;
}

// Main reads this in one of two ways: with skipped set, the counts stay 0 and mean nothing;
// otherwise each case is in exactly one of the three counts.
struct FileResult {
  std::string skipped;  // reason; empty when the file ran
  int passed = 0;
  int failed = 0;
  int deviations = 0;
  bool error = false;  // the file could not be read or understood
};

std::string CaseLabel(const std::string& file, const json& test) {
  std::ostringstream s;
  s << "wycheproof " << file << " tcId=" << test.value("tcId", 0LL);
  if (auto c = test.value("comment", std::string()); !c.empty()) s << " (" << c << ")";
  return s.str();
}

// Runs one file in three steps: parse it and find its handler, collect an outcome per case, then
// weigh the outcomes against the deviations. An unreadable or malformed file sets error and so
// fails the run; a file that has no handler or is not supported is only skipped, which matters if
// it is required. Deviations that did occur are added to used.
FileResult RunFile(const WycheproofRegistry& registry, const fs::path& path,
                   const Deviations& deviations,
                   std::set<std::pair<std::string, long long>>& used) {
  FileResult result;
  const std::string name = path.filename().string();
  json file;
  try {
    std::ifstream in(path);
    file = json::parse(in);
  } catch (const std::exception& e) {
    std::cerr << "wycheproof " << name << ": unreadable: " << e.what() << "\n";
    result.skipped = "unreadable JSON";
    result.error = true;
    return result;
  }
  if (!file.is_object() || !file.contains("algorithm") || !file.contains("testGroups")) {
    result.skipped = "not a test vector file";
    return result;
  }
  const std::string algorithm = file.value("algorithm", std::string());
  const std::string schema = file.value("schema", std::string());
  const THandler* handler = registry.Find(algorithm, schema);
  if (handler == nullptr) {
    result.skipped = "no handler for algorithm " + algorithm + " schema " + schema;
    return result;
  }

  // Outcomes are collected first, so that a NotSupported in a late group
  // leaves no half-counted file.
  struct Outcome {
    long long tc_id;
    // True when the verdict is not the required one; whether that is a failure or a listed
    // deviation is decided only after all groups have run.
    bool differs;
    std::string detail;
  };
  std::vector<Outcome> outcomes;
  try {
    if (handler->check) {
      // check judges the file as a whole before a case runs; a non-empty text is the reason to
      // skip it.
      if (std::string reason = handler->check(file); !reason.empty()) {
        result.skipped = reason;
        return result;
      }
    }
    for (const auto& group : file.at("testGroups")) {
      TCaseRunner run = handler->forGroup(group);
      for (const auto& test : group.at("tests")) {
        const long long tc_id = test.at("tcId").get<long long>();
        const TVerdict expected = ParseVerdict(test.at("result").get<std::string>());
        TVerdict got = TVerdict::Invalid;
        std::string detail;
        try {
          got = run(test);
        } catch (const NotSupported&) {
          // Passed on to the outer handler, which skips the file. This clause must stay first, or
          // a broader one below could turn missing support into a verdict or a handler error.
          throw;
        } catch (const orvelle::Exception& e) {
          // The library refuses input by raising, so its exceptions count as invalid and match a
          // case that expects just that. The class and text are kept for the message in case valid
          // was expected.
          got = TVerdict::Invalid;
          detail = std::string("raised ") + e.ClassName() + ": " + e.what();
        } catch (const std::exception& e) {
          // Any other exception, such as a json error for an absent field, is no verdict: the case
          // differs even if invalid was expected.
          outcomes.push_back({tc_id, true, std::string("handler error: ") + e.what()});
          continue;
        }
        TVerdict required = expected;
        // An acceptable case passes with either verdict unless the handler lists one of its flags,
        // which then demands that flag's verdict. If several listed flags are present, the last
        // one in the order of acceptableFlags wins.
        if (expected == TVerdict::Acceptable) {
          for (const auto& [flag, verdict] : handler->acceptableFlags) {
            if (HasFlag(test, flag)) required = verdict;
          }
        }
        const bool differs = required != TVerdict::Acceptable && got != required;
        std::string text = CaseLabel(name, test) + " expected " + VerdictName(expected) + " got " +
                           VerdictName(got) + (detail.empty() ? "" : " [" + detail + "]");
        outcomes.push_back({tc_id, differs, differs ? text : std::string()});
      }
    }
  } catch (const NotSupported& e) {
    result.skipped = e.what();
    return result;
  } catch (const std::exception& e) {
    std::cerr << "wycheproof " << name << ": malformed file: " << e.what() << "\n";
    result.skipped = "malformed file";
    result.error = true;
    return result;
  }

  // A deviation excuses a case only while the case differs. One that matches counts as passed and
  // leaves its key out of used, which is how Main finds outdated entries.
  for (const auto& o : outcomes) {
    auto key = std::make_pair(name, o.tc_id);
    auto dev = deviations.find(key);
    if (!o.differs) {
      ++result.passed;
    } else if (dev != deviations.end()) {
      used.insert(key);
      ++result.deviations;
    } else {
      ++result.failed;
      std::cerr << o.detail << "\n";
    }
  }
  return result;
}

// Returns 0 only if the files could be read, no case failed without a deviation, the deviations
// list was sound and the required files were served. Absent test data ends early with the exit
// code of MissingTestDataExit.
int Main(int argc, char** argv) {
  const fs::path dir = testing::LocateTestData(testing::kWycheproof);
  if (dir.empty()) return testing::MissingTestDataExit(testing::kWycheproof);
  std::error_code ec;

  WycheproofRegistry registry;
  // The registry throws for a duplicate or incomplete handler; catching it here gives a message
  // and exit code 1.
  try {
    RegisterAllHandlers(registry);
  } catch (const std::exception& e) {
    std::cerr << "wycheproof: registering handlers failed: " << e.what() << "\n";
    return 1;
  }

  Deviations deviations;
  bool ok = LoadDeviations(fs::path(ORVELLE_WYCHEPROOF_DEVIATIONS), deviations);

  std::vector<fs::path> files;
  if (argc > 1) {
    // Named files are not checked for existence or extension here; one that cannot be opened fails
    // in RunFile as unreadable JSON.
    for (int i = 1; i < argc; ++i) files.push_back(dir / argv[i]);
  } else {
    // With ec the iterator's constructor does not throw: a directory that cannot be opened yields
    // no entries and ends in the message about no files.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      if (entry.is_regular_file() && entry.path().extension() == ".json") {
        files.push_back(entry.path());
      }
    }
    // Directory order is unspecified; sorting keeps the output in the same order from run to run.
    std::sort(files.begin(), files.end());
  }
  if (files.empty()) {
    std::cerr << "wycheproof: no *.json files in " << dir << "\n";
    return 1;
  }

  const std::set<std::string> required = LoadRequired(fs::path(ORVELLE_WYCHEPROOF_DEVIATIONS));
  std::set<std::pair<std::string, long long>> used;
  std::set<std::string> seen;
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    seen.insert(name);
    FileResult r = RunFile(registry, path, deviations, used);
    if (!r.skipped.empty()) {
      std::cout << "wycheproof " << name << " skipped " << r.skipped << std::endl;
      if (required.count(name) != 0) {
        std::cerr << "wycheproof: required file " << name << " was skipped: " << r.skipped << "\n";
        ok = false;
      }
    } else {
      std::cout << "wycheproof " << name << " passed=" << r.passed << " failed=" << r.failed
                << " deviations=" << r.deviations << std::endl;
    }
    if (r.failed > 0 || r.error) ok = false;
  }
  // A required file must be there to be served (unless a subset was named).
  if (argc <= 1) {
    for (const std::string& name : required) {
      if (seen.count(name) == 0) {
        std::cerr << "wycheproof: required file " << name << " is not in " << dir << "\n";
        ok = false;
      }
    }
  }
  // A deviation that no longer happens is worth removing, but not a failure.
  for (const auto& [key, reason] : deviations) {
    // Looks only at files of this run, so that naming a subset does not report the deviations of
    // all the others.
    if (seen.count(key.first) != 0 && used.count(key) == 0) {
      std::cerr << "wycheproof: deviation " << key.first << " " << key.second
                << " did not occur (case passes or file skipped): " << reason << "\n";
    }
  }
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace orvelle::wycheproof

int main(int argc, char** argv) {
  return orvelle::wycheproof::Main(argc, argv);
}
