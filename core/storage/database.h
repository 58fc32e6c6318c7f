#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/storage/sqlite_db.h"

namespace orvelle {

// Why the database file cannot serve as the program's database.
enum class TDatabaseFault {
  dfNotADatabase,  // not an SQLite file at all
  dfDamaged,       // an SQLite file whose structure cannot be read
  dfNotOurs,       // a readable SQLite file that is not this program's database
  dfReadOnly,      // the program's database, but it cannot be written
  dfCannotOpen,    // the file cannot be opened or read (access, I/O, lock)
};

// Raised when the database file is not usable at all. Nothing has been
// written to the file when this is raised.
class EDatabaseUnusable : public ESQLiteException {
 public:
  EDatabaseUnusable(TDatabaseFault fault, std::string fileName, std::string reason);

  TDatabaseFault Fault() const { return fault_; }
  const std::string& FileName() const { return fileName_; }
  // What is wrong, as "it is ..." or "its table ...".
  const std::string& Reason() const { return reason_; }

  const char* ClassName() const override { return "EDatabaseUnusable"; }
  std::unique_ptr<Exception> Clone() const override {
    return std::make_unique<EDatabaseUnusable>(*this);
  }
  [[noreturn]] void Raise() const override { throw *this; }

 private:
  TDatabaseFault fault_;
  std::string fileName_;
  std::string reason_;
};

// The application's one database: settings, hosts and check history.
class TOrvelleDB : public TSQLiteDBEx {
 public:
  // The file beside the executable.
  TOrvelleDB();
  // An explicit file, for tests and tools. Its folder is created when missing.
  explicit TOrvelleDB(const std::string& fileName);

 protected:
  // Before anything is written, the file must be empty, the program's
  // database or an older copy of it, with every table readable and no row
  // without its keys (EDatabaseUnusable otherwise, also for a file that
  // cannot be written); an older copy gets the columns it lacks. Every other
  // value is taken as it stands, and history of a host that is gone stays.
  void InitSchema() override;
  // An import must be a copy of the program's database, maybe an older one:
  // a HOST table with ADDRESS and every column that identifies a row, and
  // only values the program writes. Tables and columns added later are
  // brought up by the copy.
  void CheckImportSource(sqlite3* source) override;
  // The copy is made from the program's own schema and only the rows of the
  // three tables are taken over, so no constraint, trigger, column type or
  // other object of the imported file ever becomes live. History of a host
  // that is not in the file is left out. A row the schema refuses fails the
  // import, naming its table.
  void FillImportCopy(sqlite3* source, sqlite3* copy) override;

 private:
  // The program adds rows to its tables and deletes them: a foreign key or
  // a trigger of the file that cannot be compiled would fail each such
  // write. Prepares them without running them (EDatabaseUnusable when
  // that fails); the caller holds the lock, foreign keys are on.
  void ProbeWrites();
};

// The executable's folder and its file name with the extension replaced by
// ".db" (appended when it has none).
std::filesystem::path DatabaseFileForExecutable(const std::filesystem::path& executable);
// DatabaseFileForExecutable of the running program.
std::filesystem::path DefaultDatabaseFile();

// The single database, opened at the default place on first use.
TOrvelleDB& GetDatabase();
// Installs the single database (tests and tools open one at a chosen path);
// nullptr closes it. Not for use while other threads hold the old one.
void SetDatabase(std::unique_ptr<TOrvelleDB> db);
// Closes the single database at program end.
void FreeDatabase();

// Where MoveDatabaseAside would put File now: beside it, named
// "<stem>-unusable-<yyyymmdd-hhnnss>[-n]<extension>", a name not yet taken.
std::filesystem::path UnusableDatabaseName(const std::filesystem::path& file);
// Renames File (with its journal files, which belong to it) to Target,
// leaving its bytes untouched; raises EOSError when the rename fails.
void MoveDatabaseAside(const std::filesystem::path& file, const std::filesystem::path& target);

}  // namespace orvelle
