#pragma once

// Helpers of the benchmarks that set a figure of ours beside openssl's own,
// both measured in the same run.

#include <time.h>

#include <cstdio>
#include <string>

namespace orvelle::bench_support {

// What COMMAND writes to its standard output; empty when it cannot run.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    pclose(p);
  }
  return out;
}

// Seconds of CPU time this thread has used. `openssl speed` counts CPU time
// too, so a busy machine does not skew the ratio of the two figures.
inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Items per second of this thread's CPU time: Batch (which does some work
// and returns how many items it did) runs until a second has passed.
template <class Batch>
double ItemsPerCpuSecond(Batch batch) {
  const double start = ThreadCpuSeconds();
  double items = 0;
  double elapsed = 0;
  do {
    items += batch();
    elapsed = ThreadCpuSeconds() - start;
  } while (elapsed < 1.0);
  return items / elapsed;
}

}  // namespace orvelle::bench_support
