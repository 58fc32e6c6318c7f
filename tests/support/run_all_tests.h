#pragma once
// Runs the selected GoogleTest cases for CTest. CTest starts a program once
// per test suite and once whole, shuffled; a run in which every case skipped
// (missing test data, a missing peer) ends with 77, which CTest reports as
// skipped, while a run with any case passed or failed reports as usual.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvelle_test {

inline constexpr int kAllSkippedExitCode = 77;

// The seed of the shuffled run: GoogleTest moves its own to the next seed
// once the run has ended, so it is taken as the run starts.
class ShuffleSeedListener : public testing::EmptyTestEventListener {
 public:
  void OnTestIterationStart(const testing::UnitTest& unit, int) override {
    seed_ = unit.random_seed();
  }
  int Seed() const { return seed_; }

 private:
  int seed_ = 0;
};

inline int RunAllTests() {
  testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  auto* seed = new ShuffleSeedListener;  // owned by GoogleTest from here on
  unit.listeners().Append(seed);
  const int result = RUN_ALL_TESTS();
  // A shuffled run that failed says how to run the cases in the same order
  // again (the brief output leaves the seed out), and a part of a whole run
  // split into parts (cmake/gtest_suites.cmake) which part it was.
  if (result != 0 && GTEST_FLAG_GET(shuffle)) {
    const char* shards = std::getenv("GTEST_TOTAL_SHARDS");
    const char* shard = std::getenv("GTEST_SHARD_INDEX");
    std::string part;
    if (shards != nullptr && shard != nullptr) {
      part = std::string("GTEST_TOTAL_SHARDS=") + shards + " GTEST_SHARD_INDEX=" + shard + " with ";
    }
    std::printf(
        "The cases ran shuffled: %s--gtest_shuffle --gtest_random_seed=%d runs them in the "
        "same order again.\n",
        part.c_str(), seed->Seed());
  }
  if (result == 0 && unit.test_to_run_count() > 0 &&
      unit.skipped_test_count() == unit.test_to_run_count()) {
    return kAllSkippedExitCode;
  }
  return result;
}

}  // namespace orvelle_test
