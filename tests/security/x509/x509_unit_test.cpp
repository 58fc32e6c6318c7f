#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "security/x509/x509_unit.h"

namespace orvelle {
namespace {

TEST(X509Unit, StartUpAndShutdown) {
  const char* home = std::getenv("HOME");
  const std::string saved = home != nullptr ? home : "";
  setenv("HOME", "/home/tester", 1);
  InitializeX509Unit();
  EXPECT_EQ(X509CRLCachePath(), "/home/tester/CRL");
  EXPECT_FALSE(X509StartupDirectory().empty());
  FinalizeX509Unit();
  EXPECT_EQ(X509CRLCachePath(), "");

  unsetenv("HOME");
  InitializeX509Unit();
  EXPECT_EQ(X509CRLCachePath(), "/CRL");
  FinalizeX509Unit();
  if (home != nullptr) setenv("HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace orvelle
