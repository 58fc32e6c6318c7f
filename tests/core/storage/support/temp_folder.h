#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "security/support/test_folders.h"

namespace orvelle::testing {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object dies.
class TempFolder {
 public:
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  security_test::TempDir dir_;
  std::filesystem::path path_{dir_.Path()};
};

// Output of a shell command (stdout only); the exit status goes to *status.
std::string RunCommand(const std::string& command, int* status = nullptr);

// Runs SQL on a file through a connection of its own, outside the wrapper,
// so tests can look at and tamper with files independently.
void RawExec(const std::string& file, const std::string& sql);
// The first column of the first row, as text ("" when there is none).
std::string RawQuery(const std::string& file, const std::string& sql);

// Holds an exclusive lock on a database file through a connection of its
// own, as another program that writes the file would: the program can
// neither read nor write it until the object dies.
class ForeignWriteLock {
 public:
  explicit ForeignWriteLock(const std::string& file);
  ~ForeignWriteLock();
  ForeignWriteLock(const ForeignWriteLock&) = delete;
  ForeignWriteLock& operator=(const ForeignWriteLock&) = delete;
  bool Locked() const { return locked_; }

 private:
  sqlite3* db_ = nullptr;
  bool locked_ = false;
};

void WriteFile(const std::string& file, const std::string& bytes);
std::string ReadFile(const std::string& file);

}  // namespace orvelle::testing
