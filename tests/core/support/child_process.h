#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvelle::testing {

// A program started by a test, with this process's output and errors and
// no input. The destructor kills it (by its own pid, with its process
// group) and reaps it, also when the test failed half-way; it dies with
// the test process however that ends (tests/support/owned_process.h).
class ChildProcess {
 public:
  // Argv[0] is the program path; Env adds to (or replaces in) this
  // process's environment.
  ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // The exit code once it ended within Limit; nothing on a time-out or when
  // it died of a signal.
  std::optional<int> WaitExit(std::chrono::milliseconds limit);
  void Kill(int signal);

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Polls until Predicate holds or Limit passes; returns the last answer.
template <class Predicate>
bool WaitUntil(Predicate predicate, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (predicate()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    struct timespec ts {
      0, 10 * 1000 * 1000
    };
    nanosleep(&ts, nullptr);
  }
}

}  // namespace orvelle::testing
