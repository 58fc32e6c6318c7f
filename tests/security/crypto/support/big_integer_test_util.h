#pragma once

// Helpers shared by the big-integer and GF(2) polynomial tests (header only,
// so the other test programs of this folder do not pick it up).

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "security/crypto/bigint/big_integer.h"
#include "security/runtime/exceptions.h"

namespace orvelle::bigint_test {

using Row = std::vector<std::string>;

// Rows of a table written by data/bigint_gen.py (Python integers as oracle):
// whitespace-separated fields, "#" comment lines and empty lines skipped. A
// missing file gives no rows.
inline std::vector<Row> ReadTable(const std::string& name) {
  std::ifstream in(std::string(ORVELLE_SOURCE_DIR) + "/tests/security/crypto/data/" + name);
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Row row;
    std::string field;
    while (fields >> field) row.push_back(field);
    rows.push_back(std::move(row));
  }
  return rows;
}

inline TBigInteger Hex(const std::string& text) {
  return TBigInteger::CreateFromString(text, 16);
}
inline std::string ToHex(const TBigInteger& v) {
  return v.ToStringRadix(16);
}

inline void ExpectScError(const std::function<void()>& action, TScErrorCode code) {
  try {
    action();
    ADD_FAILURE() << "no EScError raised";
  } catch (const EScError& e) {
    EXPECT_EQ(e.ErrorCode(), code) << e.what();
  }
}

// Runs the body with the portable kernel and, where the CPU has the
// instructions (Available), with the one using them, traced as
// HardwareName. Force chooses the portable kernel and returns the previous
// choice, which is put back afterwards.
inline void ForEachKernel(const char* hardwareName, bool (*available)(), bool (*force)(bool),
                          const std::function<void()>& body) {
  for (bool portable : {true, false}) {
    if (!portable && !available()) continue;
    SCOPED_TRACE(portable ? "portable" : hardwareName);
    bool previous = force(portable);
    body();
    force(previous);
  }
}

// Runs Body on Threads threads at once; each returns how many of its checks
// failed, and every count must be 0.
inline void ExpectNoFailuresAcrossThreads(int threads, const std::function<int()>& body) {
  std::vector<int> failures(static_cast<size_t>(threads), 0);
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&, t] { failures[static_cast<size_t>(t)] = body(); });
  }
  for (auto& th : running) th.join();
  for (int n : failures) EXPECT_EQ(n, 0);
}

}  // namespace orvelle::bigint_test
