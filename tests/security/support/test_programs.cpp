/*
 * Looks programs up on the PATH and runs them as child processes through the owned-process
 * helpers. A full run spawns the child, waits up to the limit and ends it if it is still going.
 */
#include "security/support/test_programs.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "tests/support/owned_process.h"

namespace orvelle::security_test {

bool HaveProgram(const std::string& name) {
  // Looked up here rather than by a shell, which a busy machine may not
  // start within any short limit: a program that seemed missing would skip
  // its tests.
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  // The <= keeps an empty last entry: for "/bin:" (size 5) the second pass starts at 5 and yields
  // an empty folder, read as the current one.
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    const std::string file = (folder.empty() ? "." : folder) + "/" + name;
    struct stat info {};
    // Directories can pass X_OK too, so the regular-file test is needed.
    if (stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(file.c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

bool HaveOpenSsl() {
  static const bool have = HaveProgram("openssl");
  return have;
}

pid_t SpawnProgram(const std::vector<std::string>& argv, int stdinFd, const std::string& logPath) {
  return orvelle_test::StartOwnedProcess(argv, orvelle_test::OwnedProcessIo{stdinFd, logPath});
}

int WaitForProgram(pid_t pid, int timeoutMs, bool& ended) {
  int status = 0;
  ended = orvelle_test::AwaitOwnedProcess(pid, std::chrono::milliseconds(timeoutMs), status);
  return ended && status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunProgram(const std::vector<std::string>& argv, const std::string& logPath, int timeoutMs) {
  const pid_t pid = SpawnProgram(argv, -1, logPath);
  if (pid < 0) return -1;
  bool ended = false;
  const int status = WaitForProgram(pid, timeoutMs, ended);
  // The flag is checked rather than the status, since -1 also stands for a child killed by a
  // signal, which has already been reaped.
  if (!ended) {
    orvelle_test::EndOwnedProcess(pid);
    return -1;
  }
  return status;
}

}  // namespace orvelle::security_test
