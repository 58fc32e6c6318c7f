#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/storage/database.h"

namespace orvelle {

// A database file that cannot serve at start, for the window layer to show.
struct TDatabaseProblem {
  TDatabaseFault Fault = TDatabaseFault::dfCannotOpen;
  std::string FileName;
  // What is wrong, as "it is ..." or "its table ...", or the system's text.
  std::string Reason;
  // Where the file goes when the user chooses a fresh start; empty when a
  // fresh start cannot help (a read-only file, one that cannot be opened).
  std::string AsideFileName;
};

enum class TDatabaseRecovery { drQuit, drStartFresh };

// What the window layer supplies to the start-up. The core runs without a
// window; the user interface fills these in from main.
struct TStartupHooks {
  // A message box without owner: warning icon, Text and Caption.
  std::function<void(const std::string& text, const std::string& caption)> ShowWarning;
  // Tells the user that the database cannot serve and, when the problem
  // names a place to move it to, asks whether to start with a new database.
  // Without it the program ends.
  std::function<TDatabaseRecovery(const TDatabaseProblem& problem)> ReportDatabaseProblem;
  // Global services of the window layers (trust stores, status images,
  // engine tables); runs once this process is the running instance.
  std::function<void()> InitializeServices;
  // Creates the main window, shown at once when ShowMainForm, and runs the
  // event loop; returns the exit code.
  std::function<int(bool showMainForm)> RunMainWindow;
  // Frees what InitializeServices made.
  std::function<void()> FinalizeServices;
};

// Process-wide text settings: the user's locale for collation, number
// formats and messages; program text is UTF-8 throughout.
void Utf8Init();

// The security code's process-wide services, in this order: its logger,
// the random generator, the certificate unit and the system trust stores
// ("Root", "CA") of the server-chain check. RunApplication starts them
// before the window's services and ends them after; tools and tests that
// check hosts without it call them themselves. A second call does nothing.
void InitializeSecurityServices();
// Ends them in the reverse order.
void FinalizeSecurityServices();

// The main routine: the single-instance decision, the portable-folder test,
// the database (a file that cannot serve is reported, the program ends
// with 1 or, with the user's consent, moves it aside and starts with a new
// one), the settings and the main window. Arguments is the command
// line, the program first. Returns the process exit code.
int RunApplication(const std::vector<std::string>& arguments, const TStartupHooks& hooks);

}  // namespace orvelle
