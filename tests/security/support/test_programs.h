#pragma once

// Programs the security tests run: openssl to make certificates and keys,
// and peers that a fixture starts and ends by its process id.

#include <sys/types.h>

#include <string>
#include <vector>

namespace orvelle::security_test {

// Whether a program of that name is on the PATH.
bool HaveProgram(const std::string& name);
// HaveProgram("openssl"), asked once per process.
bool HaveOpenSsl();

// Starts Argv with its standard input from StdinFd (or /dev/null when
// negative) and its output and errors into LogPath (or nowhere), in a
// process group that dies with this process however it ends
// (tests/support/owned_process.h). Returns the process id, -1 when it
// could not start. Only WaitForProgram or orvelle_test::EndOwnedProcess
// reap it.
pid_t SpawnProgram(const std::vector<std::string>& argv, int stdinFd, const std::string& logPath);

// Waits up to TimeoutMs for Pid (a program of SpawnProgram) to end and
// reaps it. Ended says whether it did; the result is its exit status, -1
// when it did not end or was killed.
int WaitForProgram(pid_t pid, int timeoutMs, bool& ended);

// Runs a program to its end (at most TimeoutMs); its output goes to
// LogPath, or nowhere. Returns the exit status, -1 when it could not run
// or was ended for taking too long.
int RunProgram(const std::vector<std::string>& argv, const std::string& logPath = "",
               int timeoutMs = 30000);

}  // namespace orvelle::security_test
