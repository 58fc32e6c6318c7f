#pragma once

namespace orvelle {

// The program: Qt first (name, desktop file, icon, resources), the
// dispatcher, the exception handler and the start-up hooks, then the
// start-up routine. Returns the process exit code.
int RunOrvelle(int argc, char** argv);

}  // namespace orvelle
