#pragma once

// The rows the tree benchmarks fill and paint: a million random lower-case
// strings (a hundredth of them in a smoke run), the same in every program;
// and the option the benchmarks' trees share.

#include <random>
#include <string>
#include <vector>

#include "bench/support/smoke.h"
#include "widgets/tree/string_tree.h"

namespace orvelle::tree_bench {

inline const int kRows = bench_support::BenchRows(1000000);

inline const std::vector<std::string>& Strings() {
  static const std::vector<std::string> strings = [] {
    std::mt19937 rng(20240601);
    std::vector<std::string> out;
    out.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
      std::string s(8 + rng() % 17, ' ');
      for (char& c : s) c = static_cast<char>('a' + rng() % 26);
      out.push_back(std::move(s));
    }
    return out;
  }();
  return strings;
}

// Default options less automatic sorting: filling, expanding and building
// the position cache measure what they name, not a sort (and with it the
// initialisation of every node) after each of them.
inline void KeepAddedOrder(TArborStringTree& tree) {
  auto& o = tree.TreeOptions();
  o.SetAutoOptions(o.AutoOptions() - TArborAutoOption::toAutoSort);
}

// Each node's data points at its string.
inline void AssignStrings(TArborStringTree& tree) {
  const std::vector<std::string>& strings = Strings();
  size_t i = 0;
  for (PArborNode n = tree.GetFirstNoInit(); n != nullptr; n = tree.GetNextNoInit(n)) {
    *tree.GetNodeData<const std::string*>(n) = &strings[i++];
  }
}

}  // namespace orvelle::tree_bench
