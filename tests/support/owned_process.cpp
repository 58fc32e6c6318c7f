#include "tests/support/owned_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

extern char** environ;

namespace orvelle_test {

namespace {

using Clock = std::chrono::steady_clock;

// The guard: a line "+ PID" names a program's group as it starts, "- PID"
// one whose program has ended and is about to be reaped. At the end of its
// input (the test process is gone, however it ended) it kills the groups
// still named. It ignores the signals that a terminal or a test runner
// sends a whole process group, so that it outlives the test process.
constexpr char kGuardScript[] =
    "trap '' HUP INT QUIT TERM PIPE USR1 USR2 ALRM\n"
    "live=' '\n"
    "while read -r op pid; do\n"
    "  case $op in\n"
    "    +) live=\"$live$pid \" ;;\n"
    "    -) case $live in *\" $pid \"*) live=\"${live%% $pid *} ${live#* $pid }\" ;; esac ;;\n"
    "  esac\n"
    "done\n"
    "for pid in $live; do kill -s KILL -- \"-$pid\" \"$pid\" 2>/dev/null; done\n";

// Everything a new process needs between fork and exec, made before the
// fork: in the child of a threaded process only async-signal-safe calls
// may run, so the child allocates nothing and formats nothing but digits.
struct ExecPlan {
  std::vector<std::string> Paths;  // where the program may be, in order
  std::vector<const char*> PathPointers;
  std::vector<std::string> Arguments;
  std::vector<char*> Argv;
  std::vector<std::string> Environment;
  std::vector<char*> Envp;
  char* const* EnvpData = nullptr;
  int Stdin = -1;
  std::string Output;  // empty: keep this process's output
  int Guard = -1;      // the guard to tell the new group to; -1: none
  int MaxDescriptor = 0;
};

std::vector<std::string> CandidatePaths(const std::string& name) {
  if (name.find('/') != std::string::npos) return {name};
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    out.push_back((folder.empty() ? "." : folder) + "/" + name);
    start = end + 1;
  }
  return out;
}

void MakePlan(ExecPlan& plan, const std::vector<std::string>& argv, const OwnedProcessIo& io,
              const std::vector<std::string>* env) {
  plan.Paths = CandidatePaths(argv.empty() ? std::string() : argv[0]);
  for (const std::string& p : plan.Paths) plan.PathPointers.push_back(p.c_str());
  plan.Arguments = argv;
  for (std::string& a : plan.Arguments) plan.Argv.push_back(a.data());
  plan.Argv.push_back(nullptr);
  if (env != nullptr) {
    plan.Environment = *env;
    for (std::string& e : plan.Environment) plan.Envp.push_back(e.data());
    plan.Envp.push_back(nullptr);
    plan.EnvpData = plan.Envp.data();
  } else {
    plan.EnvpData = environ;
  }
  plan.Stdin = io.Stdin;
  if (!io.InheritOutput) plan.Output = io.OutputPath.empty() ? "/dev/null" : io.OutputPath;
  const long open = sysconf(_SC_OPEN_MAX);
  plan.MaxDescriptor = static_cast<int>(open > 0 && open < 65536 ? open : 65536);
}

// The child's side of a start: default signal handling, the streams, no
// other descriptor, then its own group, told to the guard before the program
// runs (so a test process killed in between still leaves it to the guard),
// exec. The descriptors go before the group is the program's: until then a
// look at what the group holds would find the test process's own sockets.
[[noreturn]] void BecomeProgram(const ExecPlan& plan) noexcept {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) sigaction(s, &standard, nullptr);
  // The guard's socket is kept above the standard streams until told.
  const int guard = plan.Guard >= 0 ? fcntl(plan.Guard, F_DUPFD_CLOEXEC, 3) : -1;
  if (plan.Guard >= 0 && guard < 0) _exit(127);
  // Opened without close-on-exec: where this process had no standard
  // input or output, the file may land on descriptor 0 or 1 itself. What
  // lands elsewhere the close below ends.
  const int in = plan.Stdin >= 0 ? plan.Stdin : open("/dev/null", O_RDONLY);
  if (in < 0 || dup2(in, 0) < 0) _exit(127);
  if (!plan.Output.empty()) {
    const int out = open(plan.Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || dup2(out, 1) < 0 || dup2(1, 2) < 0) _exit(127);
  }
  const auto closeFrom = [&plan](int first, int last) {
    if (first > last) return;
    if (close_range(static_cast<unsigned>(first), static_cast<unsigned>(last), 0) != 0) {
      for (int fd = first; fd <= last && fd < plan.MaxDescriptor; ++fd) close(fd);
    }
  };
  if (guard >= 0) {
    closeFrom(3, guard - 1);
    closeFrom(guard + 1, std::numeric_limits<int>::max());
  } else {
    closeFrom(3, std::numeric_limits<int>::max());
  }
  setpgid(0, 0);
  if (guard >= 0) {
    char line[32];
    char* end = line + sizeof line;
    char* p = end;
    *--p = '\n';
    long id = static_cast<long>(getpid());
    do {
      *--p = static_cast<char>('0' + id % 10);
      id /= 10;
    } while (id > 0);
    *--p = ' ';
    *--p = '+';
    while (p < end) {
      const ssize_t n = send(guard, p, static_cast<size_t>(end - p), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(127);
      p += n;
    }
    close(guard);
  }
  for (const char* path : plan.PathPointers) {
    execve(path, plan.Argv.data(), plan.EnvpData);
  }
  _exit(127);
}

pid_t ForkProgram(const ExecPlan& plan) {
  const pid_t pid = fork();
  if (pid == 0) BecomeProgram(plan);
  return pid;
}

// Whether a child has ended; it stays unreaped.
bool ChildEnded(pid_t pid) {
  siginfo_t info{};
  int r;
  do {
    r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (r < 0 && errno == EINTR);
  return r < 0 || info.si_pid == pid;
}

class Guard {
 public:
  // Started with the first program; it lives as long as this process.
  static Guard& Get() {
    static Guard* guard = new Guard;
    return *guard;
  }

  // The socket a new program names its group on; -1 when the guard is
  // missing (the reason on standard error).
  int Socket() {
    if (fd_ < 0) return -1;
    if (ChildEnded(pid_)) {
      std::fprintf(stderr, "the guard of started programs (process %d) has ended\n",
                   static_cast<int>(pid_));
      return -1;
    }
    return fd_;
  }

  // The group of Pid is about to go: its program has ended and is reaped
  // next, after which its number may be reused.
  void Release(pid_t pid) {
    if (fd_ < 0) return;
    const std::string line = "- " + std::to_string(pid) + "\n";
    ssize_t ignored = send(fd_, line.data(), line.size(), MSG_NOSIGNAL);
    (void)ignored;
  }

 private:
  Guard() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      std::fprintf(stderr, "cannot make the guard's socket: %s\n", std::strerror(errno));
      return;
    }
    ExecPlan plan;
    MakePlan(plan, {"/bin/sh", "-c", kGuardScript}, OwnedProcessIo{fds[1], "", false}, nullptr);
    pid_ = ForkProgram(plan);
    const int error = errno;
    close(fds[1]);
    if (pid_ < 0) {
      std::fprintf(stderr, "cannot start the guard of started programs: %s\n",
                   std::strerror(error));
      close(fds[0]);
      return;
    }
    fd_ = fds[0];
  }

  pid_t pid_ = -1;
  int fd_ = -1;
};

}  // namespace

pid_t StartOwnedProcess(const std::vector<std::string>& argv, const OwnedProcessIo& io,
                        const std::vector<std::string>* env) {
  if (argv.empty()) return -1;
  ExecPlan plan;
  MakePlan(plan, argv, io, env);
  plan.Guard = Guard::Get().Socket();
  if (plan.Guard < 0) return -1;
  const pid_t pid = ForkProgram(plan);
  if (pid < 0) {
    std::fprintf(stderr, "cannot start %s: %s\n", argv[0].c_str(), std::strerror(errno));
  }
  return pid;
}

bool AwaitOwnedProcess(pid_t pid, std::chrono::milliseconds limit, int& status) {
  status = -1;
  if (pid <= 0) return true;
  const bool bounded = limit < std::chrono::hours(24);
  const auto deadline = bounded ? Clock::now() + limit : Clock::time_point::max();
  // A descriptor that becomes readable when the program ends, so the wait
  // ends with it; without one (an old kernel), short naps.
  const int handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool ended = false;
  bool ours = true;
  for (;;) {
    siginfo_t info{};
    const int r = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (r == 0 && info.si_pid == pid) {
      ended = true;
      break;
    }
    if (r < 0 && errno != EINTR) {  // not a child of ours (any more)
      ours = false;
      break;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    const int nap = static_cast<int>(std::min<long long>(left, 1000));
    if (handle >= 0) {
      pollfd p{handle, POLLIN, 0};
      poll(&p, 1, nap);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(nap, 10)));
    }
  }
  if (handle >= 0) close(handle);
  if (!ours) {
    Guard::Get().Release(pid);
    return true;
  }
  if (!ended) return false;
  Guard::Get().Release(pid);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

void EndOwnedProcess(pid_t pid) {
  if (pid <= 0) return;
  // The program first: once its kill is pending it starts nothing more, and
  // its group (if it has taken one yet) stays there for the second kill as
  // long as it is unreaped. The other way round, a program that takes its
  // group and starts a child between the two kills would leave that child.
  kill(pid, SIGKILL);
  kill(-pid, SIGKILL);
  int status = 0;
  AwaitOwnedProcess(pid, std::chrono::hours(24), status);
}

}  // namespace orvelle_test
