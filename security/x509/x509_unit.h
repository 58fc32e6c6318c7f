#pragma once

// Start-up and shutdown of the certificate and key code, called in order
// from the program's start-up (after the random generator's, before the
// TLS layer creates its system certificate storages).

#include <string>

namespace orvelle {

// Takes a reference to the process random generator (so it outlives the
// key code), keeps the current directory for the storages and sets the
// CRL cache path. Calling it again does nothing.
void InitializeX509Unit();
// Releases what InitializeX509Unit took.
void FinalizeX509Unit();

// The directory that was current at start-up ('' before it).
std::string X509StartupDirectory();
// Where downloaded revocation lists are cached (GlobalCRLStorage):
// $XDG_CACHE_HOME/orvelle/CRL, else $HOME/.cache/orvelle/CRL ('' before
// start-up).
std::string X509CRLCachePath();

}  // namespace orvelle
