#pragma once

// Programs that a test process starts (peers such as `openssl s_server`,
// helper programs, copies of the test program itself) die with it, however
// it ends: by a failed assertion, an abort, a sanitizer's report, or a
// SIGKILL from CTest's time limit, which reaches the test program alone.
//
// Each program runs in a process group of its own. A guard, `/bin/sh`
// started once per test process in a group of its own, holds one end of a
// socket whose other end only the test process holds; every program tells
// the guard its group as it starts, before it runs its program, and the
// test process tells it the group is gone before it reaps the program.
// When the test process ends, the guard reads the end of the socket and
// kills every group it still knows. This does not depend on which thread
// started a program, nor on the program (an ignored or caught signal, a
// program of its own children such as `timeout` or a shell).

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace orvelle_test {

// How the standard streams of a started program are set up.
struct OwnedProcessIo {
  // Read as its standard input; -1: /dev/null.
  int Stdin = -1;
  // Its output and errors go there (created or emptied); empty: nowhere.
  std::string OutputPath;
  // Keeps this process's output and errors instead (OutputPath unused).
  bool InheritOutput = false;
};

// Starts Argv (Argv[0] looked up on the PATH unless it holds a slash) with
// Env as its whole environment, or this process's when Env is null. It
// holds no other descriptor of this process. Returns its process id, -1
// when it could not start (the reason on standard error).
pid_t StartOwnedProcess(const std::vector<std::string>& argv, const OwnedProcessIo& io,
                        const std::vector<std::string>* env = nullptr);

// Waits up to Limit for a program of StartOwnedProcess to end, and reaps
// it. True when it ended; Status is then its wait status (-1 when it was
// reaped already).
bool AwaitOwnedProcess(pid_t pid, std::chrono::milliseconds limit, int& status);

// Kills a program of StartOwnedProcess and its process group, and reaps it.
void EndOwnedProcess(pid_t pid);

}  // namespace orvelle_test
