#pragma once

#include <string>

#include "core/host_manager.h"
#include "core/startup.h"

namespace orvelle {

// What the user reads when the database cannot serve at start: which file,
// what is wrong and how to recover.
std::string DatabaseProblemText(const TDatabaseProblem& problem);

// Shows DatabaseProblemText through the installed prompts. When the problem
// names a place to move the file to, the user chooses: Yes moves it aside
// for a fresh start, No ends the program; otherwise a warning with OK.
TDatabaseRecovery ShowDatabaseProblem(const TDatabaseProblem& problem);

// What the user reads while check results cannot be saved: in the status
// bar, that they are not saved and why; in the message, the file (or the
// folder to make writable, when it is the folder that refuses) and that
// the checks go on and are saved again once the file can be written.
std::string SaveProblemStatusText(const TSaveState& state);
std::string SaveProblemText(const TSaveState& state, const std::string& fileName);
// What the history tab says while the database cannot give the history,
// and why: Fault, and Detail (the database's own message) for a fault of
// no kind of its own.
std::string HistoryUnavailableText(TWriteFault fault, const std::string& detail);

}  // namespace orvelle
