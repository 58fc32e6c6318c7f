#pragma once

// The folders the certificate stores write to, pointed into a temporary
// folder for one scope: the user's home, data and configuration folders
// and the machine's store folder; and the system's trust, empty ("Root"
// reads a bundle file that does not exist, "CA" no folder) unless a test
// sets it. No test reads or writes the stores of the user who runs it, or
// of the machine.

#include <string>
#include <string_view>

#include "security/support/test_folders.h"
#include "tests/support/scoped_env.h"

namespace orvelle::security_test {

class StoreFolders {
 public:
  StoreFolders() = default;
  StoreFolders(const StoreFolders&) = delete;
  StoreFolders& operator=(const StoreFolders&) = delete;

  const std::string& Path() const { return dir_.Path(); }
  std::string File(std::string_view name) const { return dir_.File(name); }
  // The folders as the variables name them.
  std::string Home() const { return dir_.File("home"); }
  std::string Data() const { return dir_.File("data"); }
  std::string Config() const { return dir_.File("config"); }
  std::string Machine() const { return dir_.File("machine"); }

 private:
  TempDir dir_;
  orvelle_test::ScopedEnv home_{"HOME", dir_.File("home")};
  orvelle_test::ScopedEnv data_{"XDG_DATA_HOME", dir_.File("data")};
  orvelle_test::ScopedEnv config_{"XDG_CONFIG_HOME", dir_.File("config")};
  orvelle_test::ScopedEnv machine_{"ORVELLE_MACHINE_DIR", dir_.File("machine")};
  orvelle_test::ScopedEnv bundle_{"SSL_CERT_FILE", dir_.File("no-bundle.pem")};
  orvelle_test::ScopedEnv intermediates_{"ORVELLE_CA_DIR", std::nullopt};
};

}  // namespace orvelle::security_test
