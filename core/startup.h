#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvelle {

// What the window layer supplies to the start-up. The core runs without a
// window; the user interface fills these in from main.
struct TStartupHooks {
  // A message box without owner: warning icon, Text and Caption.
  std::function<void(const std::string& text, const std::string& caption)> ShowWarning;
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
// the settings, the database and the main window. Arguments is the command
// line, the program first. Returns the process exit code.
int RunApplication(const std::vector<std::string>& arguments, const TStartupHooks& hooks);

}  // namespace orvelle
