#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orvelle {

// Small process helpers for the operating-system utilities. Programs are
// looked up on PATH; argument 0 is the program.

// The full path of Program on PATH (or Program itself when it holds a
// slash and is executable); empty when there is none.
std::string FindProgram(const std::string& program);

// Starts Argv without waiting for it; the child is reaped in the
// background. False when it could not be started.
bool SpawnDetached(const std::vector<std::string>& argv);

// Runs Argv with standard input and error on /dev/null and returns what it
// wrote to standard output when it exits with status 0 within Timeout.
// A child still running at the deadline is killed; nothing then.
std::optional<std::string> RunAndCapture(const std::vector<std::string>& argv,
                                         std::chrono::milliseconds timeout);

}  // namespace orvelle
