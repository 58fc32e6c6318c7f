/*
 * Checks that starting the X.509 unit derives the CRL cache folder from the environment and
 * creates the global CRL storage there, and that shutting down clears both. Each start is paired
 * with a shutdown before the variables change for the next case.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "security/x509/crl.h"
#include "security/x509/stores/file_storage.h"
#include "security/x509/x509_unit.h"

namespace orvelle {
namespace {

TEST(X509Unit, StartUpAndShutdown) {
  const char* home = std::getenv("HOME");
  // The values are copied because later setenv and unsetenv calls may invalidate the pointers from
  // getenv.
  const std::string saved = home != nullptr ? home : "";
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const std::string savedCache = cache != nullptr ? cache : "";
  unsetenv("XDG_CACHE_HOME");
  setenv("HOME", "/home/tester", 1);
  InitializeX509Unit();
  EXPECT_EQ(X509CRLCachePath(), "/home/tester/.cache/orvelle/CRL");
  EXPECT_FALSE(X509StartupDirectory().empty());
  // The start-up makes the CRL cache: a file storage in that folder.
  const auto* files = dynamic_cast<const TScFileStorage*>(GlobalCRLStorage());
  ASSERT_NE(files, nullptr);
  EXPECT_EQ(files->Path(), X509CRLCachePath());
  FinalizeX509Unit();
  EXPECT_EQ(X509CRLCachePath(), "");
  EXPECT_EQ(GlobalCRLStorage(), nullptr);

  // The XDG folder when it is an absolute path.
  setenv("XDG_CACHE_HOME", "/var/cache/tester", 1);
  InitializeX509Unit();
  EXPECT_EQ(X509CRLCachePath(), "/var/cache/tester/orvelle/CRL");
  FinalizeX509Unit();
  // A relative XDG folder is ignored, and with HOME unset too the path starts at the root.
  setenv("XDG_CACHE_HOME", "relative", 1);
  unsetenv("HOME");
  InitializeX509Unit();
  EXPECT_EQ(X509CRLCachePath(), "/.cache/orvelle/CRL");
  FinalizeX509Unit();
  if (home != nullptr) setenv("HOME", saved.c_str(), 1);
  if (cache != nullptr) {
    setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
  } else {
    unsetenv("XDG_CACHE_HOME");
  }
}

}  // namespace
}  // namespace orvelle
