/*
 * Starts a program with a merged environment and tracks whether its exit has been collected. Once
 * WaitExit sets reaped_, neither Kill nor the destructor touches the pid, which the system may
 * have given to another process.
 */
#include "core/support/child_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <stdexcept>

#include "tests/support/owned_process.h"

extern char** environ;

namespace orvelle::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    size_t eq = entry.find('=');
    // Splits at the first equals sign, so A=b=c gives the name A and the value b=c.
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : env) merged[k] = v;
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : merged) envStrings.push_back(k + "=" + v);
  orvelle_test::OwnedProcessIo io;
  io.InheritOutput = true;
  pid_ = orvelle_test::StartOwnedProcess(argv, io, &envStrings);
  if (pid_ < 0) throw std::runtime_error("cannot start " + argv[0]);
}

ChildProcess::~ChildProcess() {
  if (!reaped_ && pid_ > 0) orvelle_test::EndOwnedProcess(pid_);
}

std::optional<int> ChildProcess::WaitExit(std::chrono::milliseconds limit) {
  if (reaped_) return std::nullopt;
  int status = 0;
  if (!orvelle_test::AwaitOwnedProcess(pid_, limit, status)) return std::nullopt;
  // Set for a death by signal too, although that returns nothing; later calls return nothing at
  // once.
  reaped_ = true;
  if (status >= 0 && WIFEXITED(status)) return WEXITSTATUS(status);
  return std::nullopt;
}

void ChildProcess::Kill(int signal) {
  if (!reaped_ && pid_ > 0) kill(pid_, signal);
}

}  // namespace orvelle::testing
