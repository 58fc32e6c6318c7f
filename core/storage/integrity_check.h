#pragma once

// Internal to core/storage: SQLite's own check of a file, judged alike when
// the program opens a file in place and when it imports one. Only what
// SQLite's reads or writes would fail on counts against a file: pages that
// hold no data (lost from the list of free pages, as when the header's
// count of them was cleared) are left to SQLite, which never reads them
// and writes past them.

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace orvelle {

enum class TIntegrityCheck : uint8_t {
  icQuick,  // PRAGMA quick_check: every page and row
  icFull,   // PRAGMA integrity_check: every index against its table as well
};

struct IntegrityVerdict {
  enum class State {
    Sound,    // nothing found, or only pages that hold no data
    NotRun,   // the check could not read the file
    Damaged,  // SQLite found what its reads or writes fail on
  };
  State state = State::Sound;
  // NotRun: SQLite's primary result code.
  int code = SQLITE_OK;
  // NotRun: SQLite's message; Damaged: the first finding that counts, as
  // SQLite words it.
  std::string text;
};

// Runs Check on the main database of DB to its end (not cut short after
// SQLite's usual hundred findings, which lost free pages alone can fill)
// and judges what it finds. Writes nothing.
IntegrityVerdict CheckIntegrity(sqlite3* db, TIntegrityCheck check);

}  // namespace orvelle
