#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace orvelle::html5lib {

// Cases listed in deviations.txt: "FILE CASE REASON".
class Deviations {
 public:
  bool Load(const std::filesystem::path& file);
  bool Listed(const std::string& file, size_t index) const {
    return listed_.count({file, index}) != 0;
  }
  const std::map<std::pair<std::string, size_t>, std::string>& All() const { return listed_; }

 private:
  std::map<std::pair<std::string, size_t>, std::string> listed_;
};

// Counts for one file, and the rule that fails a run: an unlisted
// difference, or a listed case that now passes.
struct FileResult {
  size_t passed = 0;
  size_t failed = 0;
  size_t deviations = 0;
};

enum class CaseOutcome { Pass, Differs, Unrunnable };

class Tally {
 public:
  Tally(const Deviations& deviations, std::string file)
      : dev_(deviations), file_(std::move(file)) {}
  // Records one case; `detail` goes to stderr when the outcome fails the run.
  void Record(size_t index, CaseOutcome outcome, const std::string& detail);
  const FileResult& Result() const { return result_; }

 private:
  const Deviations& dev_;
  std::string file_;
  FileResult result_;
};

// Runs every tokenizer/*.test and tree-construction/*.dat file.
FileResult RunTokenizerFile(const std::filesystem::path& file, const Deviations& deviations);
FileResult RunTreeFile(const std::filesystem::path& file, const Deviations& deviations);

}  // namespace orvelle::html5lib
