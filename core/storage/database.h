#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/storage/sqlite_db.h"

namespace orvelle {

// The application's one database: settings, hosts and check history.
class TOrvelleDB : public TSQLiteDBEx {
 public:
  // The file beside the executable.
  TOrvelleDB();
  // An explicit file, for tests and tools. Its folder is created when missing.
  explicit TOrvelleDB(const std::string& file_name);

 protected:
  void InitSchema() override;
  // An import must bring the three tables with every column the program
  // reads and writes; a missing column would make every later write fail.
  void CheckImportSource(sqlite3* source) override;
  // The copy is made from the program's own schema and only the rows of the
  // three tables are taken over, so no constraint, trigger, column type or
  // other object of the imported file ever becomes live. A row the schema
  // refuses fails the import, naming its table.
  void FillImportCopy(sqlite3* source, sqlite3* copy) override;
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

}  // namespace orvelle
