#pragma once

// Folders and files of the security tests: a private temporary folder, the
// certificate folders that a script of the tests makes once per build, and
// the certificates of a PEM file.

#include <string>
#include <string_view>
#include <vector>

#include "security/runtime/types.h"

namespace orvelle::security_test {

// A folder under the system's temporary folder, removed with its files.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

std::string ReadTextFile(const std::string& path);

// The folder that `sh Script FOLDER` fills, made once per build: every test
// case runs in a process of its own, and making certificates costs seconds.
// It lies beside the test programs under Prefix and a hash of the script,
// so a changed script makes a new one, and a lock file keeps two processes
// from making it at once. '' when openssl is missing or the script failed.
std::string MadeOncePerBuild(const std::string& script, std::string_view prefix);

// The DER certificates of a PEM file (empty when the file is missing).
std::vector<TBytes> LoadPemCertificates(const std::string& path);
// The first of them; throws when there is none.
TBytes FirstPemCertificate(const std::string& path);

}  // namespace orvelle::security_test
