/*
 * Holds the start-up state of the certificate code in one struct behind a mutex. Initialization
 * fills it and creates the global CRL storage, finalization undoes both, and the two getters
 * return copies made under the same lock. After finalization the paths are empty and
 * initialization can run again.
 */
#include "security/x509/x509_unit.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "security/crypto/random/random.h"
#include "security/x509/crl.h"

namespace orvelle {

namespace {

struct TUnitState {
  std::mutex lock;
  bool started = false;
  std::shared_ptr<IScRandom> random;
  std::string directory;
  std::string crlCachePath;
};

TUnitState& State() {
  static TUnitState state;
  return state;
}

}  // namespace

void InitializeX509Unit() {
  TUnitState& s = State();
  std::lock_guard guard(s.lock);
  if (s.started) return;
  s.random = GlobalRandom();
  std::error_code ec;
  // With the error code the call does not throw when the current directory cannot be read; the
  // stored path is then empty.
  s.directory = std::filesystem::current_path(ec).string();
  s.crlCachePath = DefaultCRLCacheFolder();
  // The folder itself is made by the first download.
  CreateGlobalCRLStorage();
  // Set last: if a step above throws, the unit stays not started and the next call runs every step
  // again.
  s.started = true;
}

void FinalizeX509Unit() {
  TUnitState& s = State();
  std::lock_guard guard(s.lock);
  FreeGlobalCRLStorage();
  s.random.reset();
  s.directory.clear();
  s.crlCachePath.clear();
  s.started = false;
}

std::string X509StartupDirectory() {
  TUnitState& s = State();
  std::lock_guard guard(s.lock);
  return s.directory;
}

std::string X509CRLCachePath() {
  TUnitState& s = State();
  std::lock_guard guard(s.lock);
  return s.crlCachePath;
}

}  // namespace orvelle
