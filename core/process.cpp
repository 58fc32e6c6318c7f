/*
 * Finds programs on PATH and starts them with posix_spawn, either leaving them to run or
 * collecting their standard output under a deadline. SpawnDetached and RunAndCapture both start
 * their child through Spawn, which hands back a pid that its caller must then collect with
 * waitpid. The first does so on a detached thread, the second before it returns.
 */
#include "core/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace orvelle {

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The pointers borrow the strings of Argv, which must stay alive and unchanged until the spawn
// call is over. The closing null marks the end of the list for posix_spawn.
std::vector<char*> ArgvPointers(const std::vector<std::string>& argv) {
  std::vector<char*> result;
  result.reserve(argv.size() + 1);
  for (const auto& a : argv) result.push_back(const_cast<char*>(a.c_str()));
  result.push_back(nullptr);
  return result;
}

// Spawns Argv with stdin and stderr on /dev/null and stdout on OutFd (or
// /dev/null when it is -1). Returns the child's pid, or -1.
pid_t Spawn(const std::vector<std::string>& argv, int outFd) {
  if (argv.empty()) return -1;
  std::string program = FindProgram(argv[0]);
  if (program.empty()) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0) {
    // The copy made by dup2 does not inherit close-on-exec, so the child keeps its standard output
    // while the pipe's own descriptors close at exec.
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The child starts with default signal handling, whatever this process
  // ignores or blocks.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  auto args = ArgvPointers(argv);
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

}  // namespace

std::string FindProgram(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return IsExecutableFile(program) ? program : "";
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // "<=" lets an empty last entry count: for "/bin:" (size 5) the second pass starts at 5, finds
  // an empty entry and searches the current directory.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = '.';
    std::string candidate = dir + "/" + program;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

bool SpawnDetached(const std::vector<std::string>& argv) {
  pid_t pid = Spawn(argv, -1);
  if (pid < 0) return false;
  // Waiting here keeps the ended child from staying behind as a zombie, without holding up the
  // caller.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

std::optional<std::string> RunAndCapture(const std::vector<std::string>& argv,
                                         std::chrono::milliseconds timeout) {
  int fds[2];
  // Close-on-exec keeps other children from inheriting the write end, which would delay end of
  // file.
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  pid_t pid = Spawn(argv, fds[1]);
  // While this process held its own write end, read would never report end of file.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return std::nullopt;
  }
  std::string output;
  bool timedOut = false;
  // Fixed once, so that every pass waits only for what is left: with 500 ms allowed and 120 ms
  // gone, poll gets 380.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int rc = poll(&p, 1, static_cast<int>(left.count()));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) {
      timedOut = rc == 0;
      break;
    }
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Nothing we ask for is large; a flood is not an answer.
    if (output.size() + static_cast<size_t>(n) > (1u << 20)) {
      // A flood takes the timeout path, so the child is killed and its output dropped; exactly
      // 1048576 bytes still pass.
      timedOut = true;
      break;
    }
    output.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  // Killed before the wait, which would otherwise last as long as the child runs.
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

}  // namespace orvelle
