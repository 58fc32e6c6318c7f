#include "core/storage/database.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string_view>

#include "core/storage/sqlite_statement.h"
#include "security/runtime/date_time.h"
#include "security/runtime/installed_service.h"
#include "security/runtime/string_utils.h"

namespace orvelle {

namespace {

constexpr const char* kCreateSetting =
    "CREATE TABLE IF NOT EXISTS SETTING (NAME TEXT PRIMARY KEY, VALUE TEXT)";
constexpr const char* kCreateHost =
    "CREATE TABLE IF NOT EXISTS HOST (ID INTEGER PRIMARY KEY, ADDRESS TEXT NOT "
    "NULL, "
    "DISPLAY_NAME TEXT, PORT INTEGER DEFAULT 443, ENABLED INTEGER DEFAULT 1, "
    "SORT_ORDER INTEGER "
    "DEFAULT 0, CREATED_AT TEXT DEFAULT (datetime('now')))";
constexpr const char* kCreateHistory =
    "CREATE TABLE IF NOT EXISTS CHECK_HISTORY (ID INTEGER PRIMARY KEY, HOST_ID "
    "INTEGER NOT NULL, "
    "FIRST_SEEN TEXT NOT NULL, LAST_SEEN TEXT NOT NULL, CHECK_COUNT INTEGER "
    "DEFAULT 1, STATUS "
    "INTEGER NOT NULL, GRADE TEXT, SUBJECT_CN TEXT, ISSUER TEXT, SERIAL_NUMBER "
    "TEXT, NOT_BEFORE "
    "TEXT, NOT_AFTER TEXT, SANS TEXT, FINGERPRINT TEXT, KEY_ALGORITHM TEXT, "
    "KEY_SIZE INTEGER, "
    "SIGNATURE_ALGORITHM TEXT, IS_SELF_SIGNED INTEGER DEFAULT 0, TLS_VERSION "
    "TEXT, CIPHER_SUITE "
    "TEXT, ERROR_MESSAGE TEXT, FOREIGN KEY (HOST_ID) REFERENCES HOST(ID) ON "
    "DELETE CASCADE)";

const char* const kSchemaStatements[] = {
    "PRAGMA foreign_keys = ON",
    "PRAGMA synchronous = NORMAL",
    "PRAGMA journal_mode = DELETE",
    kCreateSetting,
    kCreateHost,
    "CREATE INDEX IF NOT EXISTS IDX_HOST_ADDRESS ON HOST(ADDRESS)",
    kCreateHistory,
    "CREATE INDEX IF NOT EXISTS IDX_CHECK_HISTORY_HOST_FIRST ON "
    "CHECK_HISTORY(HOST_ID, "
    "FIRST_SEEN)",
    "CREATE INDEX IF NOT EXISTS IDX_CHECK_HISTORY_SERIAL ON "
    "CHECK_HISTORY(HOST_ID, SERIAL_NUMBER)",
};

// A column the program reads or writes. A key identifies a row (the keys
// proper, and values without which a row means nothing): every copy of the
// program's database has them, while an older copy may lack the others.
struct SchemaColumn {
  const char* name;
  bool key = false;
};

struct RequiredTable {
  const char* name;
  const char* create;  // the table's statement in kSchemaStatements
  std::initializer_list<SchemaColumn> columns;
};

// The hosts' creation time is written by the program in local time; the
// column's default (UTC) serves no row the program makes.
constexpr const char* kCreatedAt = "CREATED_AT";

// Hosts before their history, which refers to them.
const RequiredTable kRequiredTables[] = {
    {"SETTING", kCreateSetting, {{"NAME", true}, {"VALUE"}}},
    {"HOST",
     kCreateHost,
     {{"ID", true},
      {"ADDRESS", true},
      {"DISPLAY_NAME"},
      {"PORT"},
      {"ENABLED"},
      {"SORT_ORDER"},
      {kCreatedAt}}},
    {"CHECK_HISTORY",
     kCreateHistory,
     {{"ID", true},
      {"HOST_ID", true},
      {"FIRST_SEEN", true},
      {"LAST_SEEN", true},
      {"CHECK_COUNT"},
      {"STATUS", true},
      {"GRADE"},
      {"SUBJECT_CN"},
      {"ISSUER"},
      {"SERIAL_NUMBER"},
      {"NOT_BEFORE"},
      {"NOT_AFTER"},
      {"SANS"},
      {"FINGERPRINT"},
      {"KEY_ALGORITHM"},
      {"KEY_SIZE"},
      {"SIGNATURE_ALGORITHM"},
      {"IS_SELF_SIGNED"},
      {"TLS_VERSION"},
      {"CIPHER_SUITE"},
      {"ERROR_MESSAGE"}}},
};

bool HasColumnNamed(const std::vector<std::string>& have, const char* column) {
  for (const std::string& c : have) {
    if (SameTextAscii(c, column)) return true;
  }
  return false;
}

// How the rows of a table of an older or foreign copy come over: the
// program's columns that the copy has, selected and inserted by name; a
// column it lacks takes its default, a host's creation time the time of the
// copy (bound last, as the text CreatedAtNow).
struct RowTransfer {
  std::string selected;  // "\"A\", \"B\""
  std::string inserted;  // the same, plus CREATED_AT when it is filled
  int count = 0;         // columns selected
  bool createdAtNow = false;
};

RowTransfer TransferOf(const RequiredTable& table, const std::vector<std::string>& have) {
  RowTransfer t;
  for (const SchemaColumn& column : table.columns) {
    const std::string quoted = std::string("\"") + column.name + "\"";
    if (HasColumnNamed(have, column.name)) {
      t.selected += (t.count++ == 0 ? "" : ", ") + quoted;
    } else if (std::string_view(column.name) == kCreatedAt) {
      t.createdAtNow = true;
    }
  }
  t.inserted = t.selected;
  if (t.createdAtNow) t.inserted += std::string(", \"") + kCreatedAt + "\"";
  return t;
}

// Whether a table of the file lacks some of the program's columns.
bool LacksColumns(const RequiredTable& table, const std::vector<std::string>& have) {
  for (const SchemaColumn& column : table.columns) {
    if (!HasColumnNamed(have, column.name)) return true;
  }
  return false;
}

// What a file holds, read without writing anything.
struct SchemaInspection {
  enum class State { Usable, Empty, Unreadable, NotOurs };
  State state = State::Usable;
  // Unreadable: SQLite's result code. NotOurs and Unreadable: the reason.
  int code = SQLITE_OK;
  std::string reason;
  // Usable: the columns each table of the file has (empty: no such table).
  std::vector<std::vector<std::string>> columns;
};

// Whether DB is (an older copy of) the program's database: a HOST table
// with ADDRESS, and every table it has of the program's with the columns
// that identify a row.
SchemaInspection InspectSchema(sqlite3* db) {
  SchemaInspection result;
  {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &raw, nullptr);
    Statement count(raw);
    if (rc == SQLITE_OK) rc = sqlite3_step(raw);
    if (rc != SQLITE_ROW) {
      result.state = SchemaInspection::State::Unreadable;
      result.code = sqlite3_extended_errcode(db) & 0xff;
      result.reason =
          std::string("it is not a readable SQLite database (") + sqlite3_errmsg(db) + ")";
      return result;
    }
    if (sqlite3_column_int64(raw, 0) == 0) {
      result.state = SchemaInspection::State::Empty;
      return result;
    }
  }
  for (const RequiredTable& table : kRequiredTables) {
    result.columns.push_back(TSQLiteDB::TableColumns(db, table.name));
    const std::vector<std::string>& have = result.columns.back();
    const bool identifying = std::string_view(table.name) == "HOST";
    if (have.empty()) {
      if (!identifying) continue;
      result.state = SchemaInspection::State::NotOurs;
      result.reason = std::string("it has no table ") + table.name;
      return result;
    }
    for (const SchemaColumn& column : table.columns) {
      if (column.key && !HasColumnNamed(have, column.name)) {
        result.state = SchemaInspection::State::NotOurs;
        result.reason = std::string("its table ") + table.name + " has no column " + column.name;
        return result;
      }
    }
  }
  return result;
}

// The folder must exist before SQLite can create the file in it.
const std::string& WithFolder(const std::string& file_name) {
  std::filesystem::path folder = std::filesystem::path(file_name).parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
  }
  return file_name;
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

// Rebuilds the tables of an older copy that lack columns from the
// program's own statements (so they get every column, default and key of a
// new file), keeping their rows, in one transaction. Runs before the schema
// statements, whose indexes name those columns, and with foreign keys off,
// so that dropping the old hosts table takes no history with it.
void UpgradeOlderTables(TSQLiteDB& db, const SchemaInspection& found) {
  std::vector<std::string> statements;
  bool fillCreatedAt = false;
  for (size_t i = 0; i < std::size(kRequiredTables); ++i) {
    const RequiredTable& table = kRequiredTables[i];
    const std::vector<std::string>& have = found.columns[i];
    if (have.empty() || !LacksColumns(table, have)) continue;
    const std::string name = table.name;
    const std::string renamed = name + "_UPGRADE";
    const std::string prefix = "CREATE TABLE IF NOT EXISTS " + name;
    const RowTransfer t = TransferOf(table, have);
    statements.push_back("CREATE TABLE " + renamed +
                         std::string(table.create).substr(prefix.size()));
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

EDatabaseUnusable::EDatabaseUnusable(TDatabaseFault fault, std::string file_name,
                                     std::string reason)
    : ESQLiteException("The database " + file_name + " cannot be used: " + reason),
      fault_(fault),
      file_name_(std::move(file_name)),
      reason_(std::move(reason)) {}

TOrvelleDB::TOrvelleDB() : TOrvelleDB(DefaultDatabaseFile().string()) {}

TOrvelleDB::TOrvelleDB(const std::string& file_name) : TSQLiteDBEx(WithFolder(file_name)) {
  InitSchema();
}

void TOrvelleDB::InitSchema() {
  TDatabaseLock lock(*this);
  SetEmptyTextAsNull(true);
  SetBusyTimeout(10000);
  // Nothing is written before the file is known to be the program's own.
  const SchemaInspection found = InspectSchema(Handle());
  switch (found.state) {
    case SchemaInspection::State::Unreadable:
      throw EDatabaseUnusable(FaultOfReadError(found.code), FileName(), found.reason);
    case SchemaInspection::State::NotOurs:
      throw EDatabaseUnusable(TDatabaseFault::dfNotOurs, FileName(), found.reason);
    case SchemaInspection::State::Empty:
    case SchemaInspection::State::Usable:
      break;
  }
  // SQLite opens a file it may not write read-only without a word; every
  // later write would fail.
  if (sqlite3_db_readonly(Handle(), "main") == 1) {
    throw EDatabaseUnusable(TDatabaseFault::dfReadOnly, FileName(), "it is read-only");
  }
  if (found.state == SchemaInspection::State::Usable) UpgradeOlderTables(*this, found);
  for (const char* sql : kSchemaStatements) Exec(sql);
}

void TOrvelleDB::CheckImportSource(sqlite3* source) {
  const SchemaInspection found = InspectSchema(source);
  switch (found.state) {
    case SchemaInspection::State::Usable:
      return;
    case SchemaInspection::State::Empty:
      throw EDatabaseImportError("The file cannot be imported: it is empty");
    case SchemaInspection::State::Unreadable:
    case SchemaInspection::State::NotOurs:
      throw EDatabaseImportError("The file cannot be imported: " + found.reason);
  }
}

namespace {

[[noreturn]] void RefuseRows(const char* table, const std::string& reason) {
  throw EDatabaseImportError(std::string("The file cannot be imported: its table ") + table + " " +
                             reason);
}

Statement PrepareOn(sqlite3* db, const std::string& sql, const char* table, const char* doing) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    RefuseRows(table, std::string(doing) + " (" + sqlite3_errmsg(db) + ")");
  }
  return Statement(raw);
}

// Copies the program's columns of Table that Source has (Have), row by row,
// into Copy.
void CopyRows(sqlite3* source, sqlite3* copy, const RequiredTable& table,
              const std::vector<std::string>& have) {
  const RowTransfer t = TransferOf(table, have);
  std::string params;
  for (int i = 0; i < t.count + (t.createdAtNow ? 1 : 0); ++i) params += i == 0 ? "?" : ", ?";
  Statement select = PrepareOn(source, "SELECT " + t.selected + " FROM \"" + table.name + "\"",
                               table.name, "cannot be read");
  Statement insert = PrepareOn(
      copy,
      std::string("INSERT INTO ") + table.name + " (" + t.inserted + ") VALUES (" + params + ")",
      table.name, "cannot be stored");
  const std::string now = DateTimeToSQLText(Now());
  for (;;) {
    int rc = sqlite3_step(select.get());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      RefuseRows(table.name, std::string("cannot be read (") + sqlite3_errmsg(source) + ")");
    }
    for (int i = 0; i < t.count; ++i) {
      sqlite3_bind_value(insert.get(), i + 1, sqlite3_column_value(select.get(), i));
    }
    if (t.createdAtNow) {
      sqlite3_bind_text(insert.get(), t.count + 1, now.c_str(), -1, SQLITE_TRANSIENT);
    }
    rc = sqlite3_step(insert.get());
    if (rc != SQLITE_DONE) {
      RefuseRows(table.name,
                 std::string("holds a row that cannot be stored (") + sqlite3_errmsg(copy) + ")");
    }
    sqlite3_reset(insert.get());
    sqlite3_clear_bindings(insert.get());
  }
}

}  // namespace

void TOrvelleDB::FillImportCopy(sqlite3* source, sqlite3* copy) {
  auto exec = [&](const char* sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(copy, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
      std::string text = message != nullptr ? message : sqlite3_errmsg(copy);
      sqlite3_free(message);
      RaiseError(rc, text.c_str());
    }
  };
  for (const char* sql : kSchemaStatements) exec(sql);
  exec("BEGIN");
  try {
    // A table an older copy does not have yet stays empty.
    for (const RequiredTable& table : kRequiredTables) {
      const std::vector<std::string> have = TableColumns(source, table.name);
      if (!have.empty()) CopyRows(source, copy, table, have);
    }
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
    std::filesystem::path candidate =
        file.parent_path() / (base + (n == 1 ? "" : "-" + std::to_string(n)) + extension);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return candidate;
  }
}

namespace {

void RenameOrRaise(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int code = errno;
    throw EOSError("The file " + from + " cannot be moved to " + to + ": " + std::strerror(code),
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
