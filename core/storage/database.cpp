#include "core/storage/database.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string_view>

#include "core/storage/schema_examination.h"
#include "core/storage/sqlite_statement.h"
#include "security/runtime/date_time.h"
#include "security/runtime/installed_service.h"
#include "security/runtime/string_utils.h"

namespace orvelle {

namespace {

// The folder must exist before SQLite can create the file in it.
const std::string& WithFolder(const std::string& fileName) {
  std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
  }
  return fileName;
}

TInstalledService<TOrvelleDB, TOrvelleDB>& InstalledDatabase() {
  static TInstalledService<TOrvelleDB, TOrvelleDB> service;
  return service;
}

// What a failure to read the file's schema says about the file.
TDatabaseFault FaultOfReadError(int code) {
  switch (code) {
    case SQLITE_NOTADB:
      return TDatabaseFault::dfNotADatabase;
    case SQLITE_CORRUPT:
      return TDatabaseFault::dfDamaged;
    default:
      return TDatabaseFault::dfCannotOpen;
  }
}

// Whether a failure of a statement on the file lies in what the file
// holds, not in the disk, the memory or another program's lock.
bool IsFaultOfTheFile(const ESQLiteException& e) {
  if (WriteFaultOf(e) != TWriteFault::wfOther) return false;
  switch (e.ResultCode() & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_NOMEM:
    case SQLITE_INTERRUPT:
      return false;
    default:
      return true;
  }
}

// Rebuilds the tables of an older copy that lack columns from the
// program's own statements (so they get every column, default and key of a
// new file), keeping their rows and the columns the program does not know,
// in one transaction. Runs before the schema statements, whose indexes name
// those columns, and with foreign keys off, so that dropping the old hosts
// table takes no history with it.
void UpgradeOlderTables(TSQLiteDB& db, const SchemaExamination& found) {
  std::vector<std::string> statements;
  bool fillCreatedAt = false;
  for (size_t i = 0; i < std::size(kRequiredTables); ++i) {
    const RequiredTable& table = kRequiredTables[i];
    const std::vector<FileColumn>& have = found.columns[i];
    if (have.empty() || !LacksColumns(table, have)) continue;
    const std::string name = table.name;
    const std::string renamed = name + "_UPGRADE";
    const std::string prefix = "CREATE TABLE IF NOT EXISTS " + name;
    const RowTransfer t = TransferOf(table, have, renamed);
    statements.push_back("CREATE TABLE " + renamed +
                         std::string(table.create).substr(prefix.size()));
    statements.insert(statements.end(), t.addExtraColumns.begin(), t.addExtraColumns.end());
    statements.push_back("INSERT INTO " + renamed + " (" + t.inserted + ") SELECT " + t.selected +
                         (t.createdAtNow ? ", :CREATED_AT" : "") + " FROM " + name);
    statements.push_back("DROP TABLE " + name);
    statements.push_back("ALTER TABLE " + renamed + " RENAME TO " + name);
    fillCreatedAt = fillCreatedAt || t.createdAtNow;
  }
  if (statements.empty()) return;
  db.Exec("PRAGMA foreign_keys = OFF");
  db.RunTransaction([&] {
    for (const std::string& sql : statements) {
      TStatementScope statement(db);
      db.Prepare(sql);
      if (fillCreatedAt && db.ParamIndex("CREATED_AT") > 0) {
        db.BindTextByName("CREATED_AT", DateTimeToSQLText(Now()));
      }
      db.ExecPrepared();
    }
  });
}

}  // namespace

EDatabaseUnusable::EDatabaseUnusable(TDatabaseFault fault, std::string fileName, std::string reason)
    : ESQLiteException("The database " + fileName + " cannot be used: " + reason),
      fault_(fault),
      fileName_(std::move(fileName)),
      reason_(std::move(reason)) {}

TOrvelleDB::TOrvelleDB() : TOrvelleDB(DefaultDatabaseFile().string()) {}

TOrvelleDB::TOrvelleDB(const std::string& fileName) : TSQLiteDBEx(WithFolder(fileName)) {
  InitSchema();
}

void TOrvelleDB::InitSchema() {
  TDatabaseLock lock(*this);
  SetEmptyTextAsNull(true);
  SetBusyTimeout(10000);
  // Nothing is written before the file is known to be the program's own.
  const SchemaExamination found = ExamineSchema(Handle(), TExaminationPurpose::epOpen);
  switch (found.state) {
    case SchemaExamination::State::Unreadable:
      throw EDatabaseUnusable(FaultOfReadError(found.code), FileName(), found.reason);
    case SchemaExamination::State::NotOurs:
      throw EDatabaseUnusable(TDatabaseFault::dfNotOurs, FileName(), found.reason);
    case SchemaExamination::State::UnfitRows:
      // A table that cannot be read, or rows without their keys, which the
      // program never writes: the file was damaged or changed behind its
      // back.
      throw EDatabaseUnusable(TDatabaseFault::dfDamaged, FileName(), found.reason);
    case SchemaExamination::State::Empty:
    case SchemaExamination::State::Usable:
      break;
  }
  // SQLite opens a file it may not write read-only without a word; every
  // later write would fail.
  if (sqlite3_db_readonly(Handle(), "main") == 1) {
    throw EDatabaseUnusable(TDatabaseFault::dfReadOnly, FileName(), "it is read-only");
  }
  // Each step is rolled back when it fails, so the file is as it was.
  // Unless the disk or another program kept a step from its end, the file
  // holds what the program cannot bring up to date (an index named as one
  // of its tables, say).
  auto bringUpToDate = [&](const std::function<void()>& step) {
    try {
      step();
    } catch (const EDatabaseUnusable&) {
      throw;
    } catch (const ESQLiteException& e) {
      if (!IsFaultOfTheFile(e)) throw;
      throw EDatabaseUnusable(
          TDatabaseFault::dfDamaged, FileName(),
          TranslatedText("it cannot be brought up to date (%s)", {e.Message()}));
    }
  };
  if (found.state == SchemaExamination::State::Usable) {
    bringUpToDate([&] { UpgradeOlderTables(*this, found); });
  }
  // The connection's settings, which no transaction may hold, then the
  // tables and indexes together.
  const auto tables = std::begin(kSchemaStatements) + kConnectionStatements;
  for (auto sql = std::begin(kSchemaStatements); sql != tables; ++sql) Exec(*sql);
  bringUpToDate([&] {
    RunTransaction([&] {
      for (auto sql = tables; sql != std::end(kSchemaStatements); ++sql) Exec(*sql);
      ProbeWrites();
    });
  });
}

void TOrvelleDB::ProbeWrites() {
  for (const RequiredTable& table : kRequiredTables) {
    const std::string name = table.name;
    for (const std::string& sql :
         {"INSERT INTO " + name + " DEFAULT VALUES", "DELETE FROM " + name + " WHERE 0"}) {
      try {
        Prepare(sql);
        FinalizeStatement();
      } catch (const ESQLiteException& e) {
        if (!IsFaultOfTheFile(e)) throw;
        throw EDatabaseUnusable(
            TDatabaseFault::dfDamaged, FileName(),
            TranslatedText("its table %s cannot be stored (%s)", {table.name, e.Message()}));
      }
    }
  }
}

void TOrvelleDB::CheckImportSource(sqlite3* source) {
  const SchemaExamination found = ExamineSchema(source, TExaminationPurpose::epImport);
  switch (found.state) {
    case SchemaExamination::State::Usable:
      return;
    case SchemaExamination::State::Empty:
      throw EDatabaseImportError(TranslatedText("it is empty"));
    case SchemaExamination::State::Unreadable:
    case SchemaExamination::State::NotOurs:
    case SchemaExamination::State::UnfitRows:
      throw EDatabaseImportError(found.reason);
  }
}

namespace {

[[noreturn]] void RefuseRows(std::string_view reason, const char* table, const char* detail) {
  throw EDatabaseImportError(TranslatedText(reason, {table, std::string(detail)}));
}

// Runs SQL on DB; on a failure, Message is SQLite's text.
int ExecOn(sqlite3* db, const std::string& sql, std::string& message) {
  char* text = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &text);
  if (rc != SQLITE_OK) message = text != nullptr ? text : sqlite3_errmsg(db);
  sqlite3_free(text);
  return rc;
}

Statement PrepareOn(sqlite3* db, const std::string& sql, const char* table,
                    std::string_view reason) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    RefuseRows(reason, table, sqlite3_errmsg(db));
  }
  return Statement(raw);
}

// Copies the rows of Table that Source has (its columns Have, the program's
// and the others) into Copy.
void CopyRows(sqlite3* source, sqlite3* copy, const RequiredTable& table,
              const std::vector<FileColumn>& have) {
  const RowTransfer t = TransferOf(table, have, table.name);
  for (const std::string& sql : t.addExtraColumns) {
    std::string message;
    if (ExecOn(copy, sql, message) != SQLITE_OK) {
      RefuseRows("its table %s cannot be stored (%s)", table.name, message.c_str());
    }
  }
  std::string params;
  for (int i = 0; i < t.count + (t.createdAtNow ? 1 : 0); ++i) params += i == 0 ? "?" : ", ?";
  Statement select = PrepareOn(source, "SELECT " + t.selected + " FROM \"" + table.name + "\"",
                               table.name, "its table %s cannot be read (%s)");
  Statement insert = PrepareOn(
      copy,
      std::string("INSERT INTO ") + table.name + " (" + t.inserted + ") VALUES (" + params + ")",
      table.name, "its table %s cannot be stored (%s)");
  const std::string now = DateTimeToSQLText(Now());
  for (;;) {
    int rc = sqlite3_step(select.get());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      RefuseRows("its table %s cannot be read (%s)", table.name, sqlite3_errmsg(source));
    }
    for (int i = 0; i < t.count; ++i) {
      sqlite3_bind_value(insert.get(), i + 1, sqlite3_column_value(select.get(), i));
    }
    if (t.createdAtNow) {
      sqlite3_bind_text(insert.get(), t.count + 1, now.c_str(), -1, SQLITE_TRANSIENT);
    }
    rc = sqlite3_step(insert.get());
    if (rc != SQLITE_DONE) {
      RefuseRows("its table %s holds a row that cannot be stored (%s)", table.name,
                 sqlite3_errmsg(copy));
    }
    sqlite3_reset(insert.get());
    sqlite3_clear_bindings(insert.get());
  }
}

}  // namespace

void TOrvelleDB::FillImportCopy(sqlite3* source, sqlite3* copy) {
  auto exec = [&](const char* sql) {
    std::string message;
    const int rc = ExecOn(copy, sql, message);
    if (rc != SQLITE_OK) RaiseError(rc, message.c_str());
  };
  for (const char* sql : kSchemaStatements) exec(sql);
  exec("BEGIN");
  try {
    // History of a host that is not in the file (deleted with foreign keys
    // off) is left out: its rows come over, and go again before the commit,
    // which checks every foreign key.
    exec("PRAGMA defer_foreign_keys = ON");
    // A table an older copy does not have yet stays empty.
    for (const RequiredTable& table : kRequiredTables) {
      const std::vector<FileColumn> have = FileColumns(source, table.name);
      if (!have.empty()) CopyRows(source, copy, table, have);
    }
    exec("DELETE FROM CHECK_HISTORY WHERE HOST_ID NOT IN (SELECT ID FROM HOST)");
    exec("COMMIT");
  } catch (...) {
    sqlite3_exec(copy, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::filesystem::path DatabaseFileForExecutable(const std::filesystem::path& executable) {
  std::filesystem::path result = executable;
  result.replace_extension(".db");
  return result;
}

std::filesystem::path DefaultDatabaseFile() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return DatabaseFileForExecutable(exe);
}

TOrvelleDB& GetDatabase() {
  // The slot keeps the object alive until it is replaced or freed.
  return *InstalledDatabase().Get();
}

void SetDatabase(std::unique_ptr<TOrvelleDB> db) {
  // The previous database closes here, outside the slot's lock.
  InstalledDatabase().Set(std::shared_ptr<TOrvelleDB>(std::move(db)));
}

void FreeDatabase() {
  SetDatabase(nullptr);
}

namespace {

// The files SQLite keeps beside a database and reads with it.
constexpr const char* kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

}  // namespace

std::filesystem::path UnusableDatabaseName(const std::filesystem::path& file) {
  const TDateTimeParts t = DecodeDateTime(Now());
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.Year, t.Month, t.Day, t.Hour,
                t.Minute, t.Second);
  const std::string base = file.stem().string() + "-unusable-" + stamp;
  const std::string extension = file.extension().string();
  for (int n = 1;; ++n) {
    std::string name = base;
    if (n > 1) {
      name += '-';
      name += std::to_string(n);
    }
    name += extension;
    std::filesystem::path candidate = file.parent_path() / name;
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return candidate;
  }
}

namespace {

void RenameOrRaise(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int code = errno;
    throw EOSError(
        TranslatedText("The file %s cannot be moved to %s: %s", {from, to, std::strerror(code)}),
        code);
  }
}

}  // namespace

void MoveDatabaseAside(const std::filesystem::path& file, const std::filesystem::path& target) {
  RenameOrRaise(file.string(), target.string());
  // A journal left behind would be rolled into the new database of the
  // same name; it goes with the file it belongs to, or nothing is opened.
  for (const char* suffix : kCompanionSuffixes) {
    const std::string companion = file.string() + suffix;
    if (::access(companion.c_str(), F_OK) == 0) {
      RenameOrRaise(companion, target.string() + suffix);
    }
  }
}

}  // namespace orvelle
