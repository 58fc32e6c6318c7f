#include "core/storage/database.h"

#include <memory>
#include <mutex>

#include "core/storage/sqlite_statement.h"
#include "security/runtime/installed_service.h"

namespace orvelle {

namespace {

const char* const kSchemaStatements[] = {
    "PRAGMA foreign_keys = ON",
    "PRAGMA synchronous = NORMAL",
    "PRAGMA journal_mode = DELETE",
    "CREATE TABLE IF NOT EXISTS SETTING (NAME TEXT PRIMARY KEY, VALUE TEXT)",
    "CREATE TABLE IF NOT EXISTS HOST (ID INTEGER PRIMARY KEY, ADDRESS TEXT NOT "
    "NULL, "
    "DISPLAY_NAME TEXT, PORT INTEGER DEFAULT 443, ENABLED INTEGER DEFAULT 1, "
    "SORT_ORDER INTEGER "
    "DEFAULT 0, CREATED_AT TEXT DEFAULT (datetime('now')))",
    "CREATE INDEX IF NOT EXISTS IDX_HOST_ADDRESS ON HOST(ADDRESS)",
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
    "DELETE CASCADE)",
    "CREATE INDEX IF NOT EXISTS IDX_CHECK_HISTORY_HOST_FIRST ON "
    "CHECK_HISTORY(HOST_ID, "
    "FIRST_SEEN)",
    "CREATE INDEX IF NOT EXISTS IDX_CHECK_HISTORY_SERIAL ON "
    "CHECK_HISTORY(HOST_ID, SERIAL_NUMBER)",
};

struct RequiredTable {
  const char* name;
  std::initializer_list<const char*> columns;
};

const RequiredTable kRequiredTables[] = {
    {"SETTING", {"NAME", "VALUE"}},
    {"HOST", {"ID", "ADDRESS", "DISPLAY_NAME", "PORT", "ENABLED", "SORT_ORDER", "CREATED_AT"}},
    {"CHECK_HISTORY",
     {"ID",
      "HOST_ID",
      "FIRST_SEEN",
      "LAST_SEEN",
      "CHECK_COUNT",
      "STATUS",
      "GRADE",
      "SUBJECT_CN",
      "ISSUER",
      "SERIAL_NUMBER",
      "NOT_BEFORE",
      "NOT_AFTER",
      "SANS",
      "FINGERPRINT",
      "KEY_ALGORITHM",
      "KEY_SIZE",
      "SIGNATURE_ALGORITHM",
      "IS_SELF_SIGNED",
      "TLS_VERSION",
      "CIPHER_SUITE",
      "ERROR_MESSAGE"}},
};

bool EqualNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return i == a.size() && b[i] == '\0';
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

}  // namespace

TOrvelleDB::TOrvelleDB() : TOrvelleDB(DefaultDatabaseFile().string()) {}

TOrvelleDB::TOrvelleDB(const std::string& file_name) : TSQLiteDBEx(WithFolder(file_name)) {
  InitSchema();
}

void TOrvelleDB::InitSchema() {
  TDatabaseLock lock(*this);
  SetEmptyTextAsNull(true);
  SetBusyTimeout(10000);
  for (const char* sql : kSchemaStatements) Exec(sql);
}

void TOrvelleDB::CheckImportSource(sqlite3* source) {
  for (const RequiredTable& table : kRequiredTables) {
    std::vector<std::string> have = TableColumns(source, table.name);
    if (have.empty()) {
      throw EDatabaseImportError(std::string("The file cannot be imported: it has no table ") +
                                 table.name);
    }
    for (const char* column : table.columns) {
      bool found = false;
      for (const std::string& c : have) found = found || EqualNoCase(c, column);
      if (!found) {
        throw EDatabaseImportError(std::string("The file cannot be imported: its table ") +
                                   table.name + " has no column " + column);
      }
    }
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

// Copies the program's columns of Table, row by row, from Source into Copy.
void CopyRows(sqlite3* source, sqlite3* copy, const RequiredTable& table) {
  std::string columns;
  std::string params;
  for (const char* column : table.columns) {
    if (!columns.empty()) {
      columns += ", ";
      params += ", ";
    }
    columns += std::string("\"") + column + "\"";
    params += "?";
  }
  Statement select = PrepareOn(source, "SELECT " + columns + " FROM \"" + table.name + "\"",
                               table.name, "cannot be read");
  Statement insert = PrepareOn(
      copy, std::string("INSERT INTO ") + table.name + " (" + columns + ") VALUES (" + params + ")",
      table.name, "cannot be stored");
  const int count = static_cast<int>(table.columns.size());
  for (;;) {
    int rc = sqlite3_step(select.get());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      RefuseRows(table.name, std::string("cannot be read (") + sqlite3_errmsg(source) + ")");
    }
    for (int i = 0; i < count; ++i) {
      sqlite3_bind_value(insert.get(), i + 1, sqlite3_column_value(select.get(), i));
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
    // Hosts before their history, which refers to them.
    for (const RequiredTable& table : kRequiredTables) CopyRows(source, copy, table);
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

}  // namespace orvelle
