#pragma once

#include <string>

#include "core/startup.h"

namespace orvelle {

// What the user reads when the database cannot serve at start: which file,
// what is wrong and how to recover.
std::string DatabaseProblemText(const TDatabaseProblem& problem);

// Shows DatabaseProblemText through the installed prompts. When the problem
// names a place to move the file to, the user chooses: Yes moves it aside
// for a fresh start, No ends the program; otherwise a warning with OK.
TDatabaseRecovery ShowDatabaseProblem(const TDatabaseProblem& problem);

}  // namespace orvelle
