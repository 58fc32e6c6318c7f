#pragma once

#include <sqlite3.h>

#include <atomic>

namespace orvelle::testing {

// A file layer (SQLite VFS) over the system's own that fails the writes of
// database files on demand, as a disk does that stops taking them while the
// program runs: the journal is written, the database file is not, so a
// failed write leaves a hot journal beside it and every later read, which
// has to roll that journal back first, fails as well.
//
// It is the default file layer from construction to destruction, so every
// connection opened meanwhile uses it; close those connections before the
// object dies. One at a time.
class FailingFileLayer {
 public:
  FailingFileLayer();
  ~FailingFileLayer();
  FailingFileLayer(const FailingFileLayer&) = delete;
  FailingFileLayer& operator=(const FailingFileLayer&) = delete;

  // Writes of database files fail with Code (an extended I/O error code such
  // as SQLITE_IOERR_WRITE) until Heal; SQLITE_OK lets them through.
  void FailWrites(int code) { writeFailure_.store(code); }
  // No journal can be made until Heal, as in a folder the program may no
  // longer write while the database file in it stays writable: the system
  // layer then answers SQLITE_READONLY_DIRECTORY, and so does this one.
  void RefuseJournals() { journalsRefused_.store(true); }
  void Heal() {
    writeFailure_.store(SQLITE_OK);
    journalsRefused_.store(false);
  }
  int WriteFailure() const { return writeFailure_.load(); }
  bool JournalsRefused() const { return journalsRefused_.load(); }

 private:
  std::atomic<int> writeFailure_{SQLITE_OK};
  std::atomic<bool> journalsRefused_{false};
};

}  // namespace orvelle::testing
