#pragma once

// Folders and files of the security tests: a private temporary folder, the
// certificate folders that a script of the tests makes once per build, and
// the certificates of a PEM file.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "security/runtime/types.h"

namespace orvelle::security_test {

// A folder under the system's temporary folder, removed with its files (also
// when a test took its permissions away). Defined here, so that test folders
// of other layers can build on it without linking this folder.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvelle-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

inline std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The folder that `sh Script FOLDER` fills, made once per build: every test
// case runs in a process of its own, and making certificates costs seconds.
// It lies beside the test programs under Prefix and a hash of the script
// and of the openssl_pki.sh library it sources, so a change to either makes
// a new one, and a lock file keeps two processes from making it at once.
// '' when openssl is missing or the script failed.
std::string MadeOncePerBuild(const std::string& script, std::string_view prefix);

// The DER certificates of a PEM file (empty when the file is missing).
std::vector<TBytes> LoadPemCertificates(const std::string& path);
// The first of them; throws when there is none.
TBytes FirstPemCertificate(const std::string& path);

}  // namespace orvelle::security_test
