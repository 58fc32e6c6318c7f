/*
 * Tests the application's SQLite database on real files in temporary folders: creating the schema,
 * upgrading older copies, refusing unsuitable files, moving a file aside, and exporting and
 * importing. Most cases make a file with raw SQL or by patching its bytes, hand it to a TOrvelleDB
 * constructor or to RestoreFrom, and then look at the result from outside, through the sqlite3
 * tool, the file's bytes or the folder's entries. The helpers Query, Exec and AddHostWithHistory
 * take the database lock themselves, while tests that call BackupTo or RestoreFrom take it around
 * the call. Refusals are compared with the full English text in nearly every case, so a change of
 * wording, or of the SQLite messages quoted in it, shows up here.
 */
#include "core/storage/database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "core/i18n/language.h"
#include "core/storage/settings.h"
#include "core/storage/support/temp_folder.h"
#include "security/runtime/date_time.h"
#include "tests/core/support/scoped_language.h"

namespace orvelle {
namespace {

using testing::RawExec;
using testing::RawQuery;
using testing::ReadFile;
using testing::RunCommand;
using testing::TempFolder;

// What `sqlite3 FILE .schema` prints for a fresh database.
const char* const kExpectedSchema =
    "CREATE TABLE SETTING (NAME TEXT PRIMARY KEY, VALUE TEXT);\n"
    "CREATE TABLE HOST (ID INTEGER PRIMARY KEY, ADDRESS TEXT NOT NULL, DISPLAY_NAME TEXT, PORT "
    "INTEGER DEFAULT 443, ENABLED INTEGER DEFAULT 1, SORT_ORDER INTEGER DEFAULT 0, CREATED_AT TEXT "
    "DEFAULT (datetime('now')));\n"
    "CREATE INDEX IDX_HOST_ADDRESS ON HOST(ADDRESS);\n"
    "CREATE TABLE CHECK_HISTORY (ID INTEGER PRIMARY KEY, HOST_ID INTEGER NOT NULL, FIRST_SEEN "
    "TEXT NOT NULL, LAST_SEEN TEXT NOT NULL, CHECK_COUNT INTEGER DEFAULT 1, STATUS INTEGER NOT "
    "NULL, GRADE TEXT, SUBJECT_CN TEXT, ISSUER TEXT, SERIAL_NUMBER TEXT, NOT_BEFORE TEXT, "
    "NOT_AFTER TEXT, SANS TEXT, FINGERPRINT TEXT, KEY_ALGORITHM TEXT, KEY_SIZE INTEGER, "
    "SIGNATURE_ALGORITHM TEXT, IS_SELF_SIGNED INTEGER DEFAULT 0, TLS_VERSION TEXT, CIPHER_SUITE "
    "TEXT, ERROR_MESSAGE TEXT, FOREIGN KEY (HOST_ID) REFERENCES HOST(ID) ON DELETE CASCADE);\n"
    "CREATE INDEX IDX_CHECK_HISTORY_HOST_FIRST ON CHECK_HISTORY(HOST_ID, FIRST_SEEN);\n"
    "CREATE INDEX IDX_CHECK_HISTORY_SERIAL ON CHECK_HISTORY(HOST_ID, SERIAL_NUMBER);\n";

// Asks the sqlite3 command-line tool, which must be on the path. As a process of its own it sees
// what is committed to the file, not what an open connection holds in memory. The file name stands
// between single quotes, so it must not contain one.
std::string Schema(const std::string& file) {
  int status = -1;
  std::string out = RunCommand("sqlite3 '" + file + "' .schema", &status);
  EXPECT_EQ(status, 0);
  return out;
}

// The same statements in any order: a VACUUM or an import that adds what
// was missing writes them in another order.
std::vector<std::string> SchemaLines(const std::string& text) {
  // Each statement of the expected schema takes one line, so sorting the lines makes two schemas
  // equal when they hold the same statements, duplicates counted. A last line without a line break
  // is taken too, and an empty text gives no lines.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Returns the first column of the first row. The text "(no row)" keeps an empty result apart from
// an empty value. The lock spans everything from Prepare to FinalizeStatement because the prepared
// statement is state of the shared database object, and the text is copied out before the
// statement ends.
std::string Query(TOrvelleDB& db, const std::string& sql) {
  TDatabaseLock lock(db);
  db.Prepare(sql);
  std::string result = db.Step() ? db.ColumnText(0) : "(no row)";
  db.FinalizeStatement();
  return result;
}

void Exec(TOrvelleDB& db, const std::string& sql) {
  TDatabaseLock lock(db);
  db.Exec(sql);
}

// Adds one host under a given ID and exactly two history rows for it. Tests count on the two: a
// history count of 2 means one such host is left, 0 means the cascade took its rows. PORT is not
// given, so it takes its default of 443, which an import case below expects to see.
void AddHostWithHistory(TOrvelleDB& db, int id, const std::string& address) {
  TDatabaseLock lock(db);
  db.Prepare("INSERT INTO HOST (ID, ADDRESS, CREATED_AT) VALUES (:ID, :ADDRESS, :AT)");
  db.BindIntByName("ID", id);
  db.BindTextByName("ADDRESS", address);
  db.BindTextByName("AT", "2026-03-05 14:07:09");
  db.ExecPrepared();
  db.FinalizeStatement();
  for (int i = 0; i < 2; ++i) {
    db.Prepare(
        "INSERT INTO CHECK_HISTORY (HOST_ID, FIRST_SEEN, LAST_SEEN, STATUS, GRADE) VALUES (:ID, "
        "'2026-03-05 14:07:09', '2026-03-05 14:07:09', 0, 'A')");
    db.BindIntByName("ID", id);
    db.ExecPrepared();
    db.FinalizeStatement();
  }
}

// The order in which a folder is listed is not specified, so the names are sorted and can be
// compared with a fixed list. Comparing the whole list also catches a leftover journal or copy
// under a name the test did not foresee.
std::vector<std::string> FolderEntries(const TempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OrvelleDB, FirstOpenCreatesTheExactSchema) {
  TempFolder folder;
  std::string file = folder.File("orvelle.db");
  { TOrvelleDB db(file); }
  EXPECT_EQ(Schema(file), kExpectedSchema);
}

// SQLite keeps foreign_keys, busy_timeout and synchronous per connection, so they must be asked
// through db itself; another connection to the file would answer with its own values. The timeout
// is in milliseconds, 10 seconds here, and 1 stands for NORMAL. In journal mode delete the journal
// goes at the end of each transaction, so tests can expect a folder with nothing but the database
// file.
TEST(OrvelleDB, ConnectionSettings) {
  TempFolder folder;
  TOrvelleDB db(folder.File("orvelle.db"));
  EXPECT_TRUE(db.EmptyTextAsNull());
  EXPECT_EQ(Query(db, "PRAGMA foreign_keys"), "1");
  EXPECT_EQ(Query(db, "PRAGMA busy_timeout"), "10000");
  EXPECT_EQ(Query(db, "PRAGMA synchronous"), "1");
  EXPECT_EQ(Query(db, "PRAGMA journal_mode"), "delete");
}

// Opening an existing file must neither create the tables a second time nor lose rows. The inner
// scope closes the first connection, so the second one can only find what reached the file.
TEST(OrvelleDB, SecondOpenKeepsSchemaAndData) {
  TempFolder folder;
  std::string file = folder.File("orvelle.db");
  {
    TOrvelleDB db(file);
    AddHostWithHistory(db, 1, "example.org");
  }
  TOrvelleDB db(file);
  EXPECT_EQ(Schema(file), kExpectedSchema);
  EXPECT_EQ(Query(db, "SELECT ADDRESS FROM HOST"), "example.org");
  EXPECT_EQ(Query(db, "SELECT count(*) FROM CHECK_HISTORY"), "2");
}

TEST(OrvelleDB, MissingFolderIsCreated) {
  TempFolder folder;
  std::string file = folder.File("portable/data/orvelle.db");
  { TOrvelleDB db(file); }
  EXPECT_TRUE(std::filesystem::exists(file));
}

// The second host is the control: its two rows must survive, which shows that the cascade follows
// HOST_ID and does not simply clear the table.
TEST(OrvelleDB, DeletingAHostDeletesItsHistory) {
  TempFolder folder;
  TOrvelleDB db(folder.File("orvelle.db"));
  AddHostWithHistory(db, 1, "a.example");
  AddHostWithHistory(db, 2, "b.example");
  Exec(db, "DELETE FROM HOST WHERE ID = 1");
  EXPECT_EQ(Query(db, "SELECT count(*) FROM CHECK_HISTORY WHERE HOST_ID = 1"), "0");
  EXPECT_EQ(Query(db, "SELECT count(*) FROM CHECK_HISTORY WHERE HOST_ID = 2"), "2");
}

// The extension of the program's name is replaced, and a name without one gets .db added. The last
// case has a dot only in its folder, my.tools, which must not be taken for an extension.
TEST(OrvelleDB, FileBesideTheExecutable) {
  struct Case {
    const char* exe;
    const char* db;
  };
  const Case cases[] = {
      {"/opt/orvelle/orvelle", "/opt/orvelle/orvelle.db"},
      {"/opt/orvelle/orvelle.exe", "/opt/orvelle/orvelle.db"},
      {"/home/u/tools/certwatch.bin", "/home/u/tools/certwatch.db"},
      {"/home/u/my.tools/run", "/home/u/my.tools/run.db"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exe);
    EXPECT_EQ(DatabaseFileForExecutable(c.exe), std::filesystem::path(c.db));
  }
  std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe");
  // Here .db is appended to the whole file name, while the cases above replace an extension. The
  // two agree as long as the test binary itself is built without an extension.
  EXPECT_EQ(DefaultDatabaseFile(), exe.parent_path() / (exe.filename().string() + ".db"));
}

TEST(OrvelleDB, SingleDatabaseCanBeInstalled) {
  TempFolder folder;
  std::string file = folder.File("installed.db");
  auto installed = std::make_unique<TOrvelleDB>(file);
  // The plain pointer is taken before the move, since installed is empty afterwards. It is what
  // lets the test compare identities and not just file names.
  TOrvelleDB* expected = installed.get();
  SetDatabase(std::move(installed));
  // The installed object itself is the single database, not one opened at
  // the default place.
  EXPECT_EQ(&GetDatabase(), expected);
  EXPECT_EQ(GetDatabase().FileName(), file);
  // A replacement takes its place.
  std::string second = folder.File("second.db");
  SetDatabase(std::make_unique<TOrvelleDB>(second));
  EXPECT_EQ(GetDatabase().FileName(), second);
  // The single database outlives this test unless it is freed, and its file lies in folder, which
  // goes at the end of the scope.
  FreeDatabase();
}

// ---------------------------------------------------------------------------
// Files that are not (yet) the program's database

// 8 KiB that no program wrote as a database.
std::string Noise() {
  // A xorshift generator with a fixed seed: every call gives the same bytes, so a test can call
  // Noise again later and compare a moved file with it. The seed must not be zero, because a zero
  // state would stay zero for ever.
  std::string bytes(8192, '\0');
  uint32_t x = 2463534242u;
  for (char& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<char>(x);
  }
  return bytes;
}

// A file of the program's schema whose first page (the schema's) is damaged.
void WriteDamagedSchema(const std::string& file) {
  { TOrvelleDB db(file); }
  // The first 100 bytes of an SQLite file are the file header, and the b-tree header of page 1
  // follows. Damage that starts at byte 100 leaves the file recognisable as SQLite while its
  // schema cannot be read, which is why the case expects dfDamaged and not dfNotADatabase.
  std::string bytes = ReadFile(file);
  for (size_t i = 100; i < 112; ++i) bytes[i] = '\x5a';
  testing::WriteFile(file, bytes);
}

// A file of the program's schema whose hosts' address index has a root page
// that does not read, while the hosts' table does.
void WriteDamagedIndex(const std::string& file) {
  // The page size has to be set before the first table is created. A fixed 512 bytes lets the
  // offset of a page be computed below: page n starts at (n - 1) * 512, so root page 3, the one
  // the expected reason names, starts at byte 1024.
  RawExec(file,
          "PRAGMA page_size = 512;"
          "CREATE TABLE HOST (ID INTEGER PRIMARY KEY, ADDRESS TEXT NOT NULL);"
          "CREATE INDEX IDX_HOST_ADDRESS ON HOST(ADDRESS);"
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
          "INSERT INTO HOST SELECT i, 'host' || i || '.example' FROM n");
  const int root = std::stoi(
      RawQuery(file, "SELECT rootpage FROM sqlite_schema WHERE name = 'IDX_HOST_ADDRESS'"));
  std::string bytes = ReadFile(file);
  // Not a page type.
  bytes[static_cast<size_t>(root - 1) * 512] = '\x01';
  testing::WriteFile(file, bytes);
}

// A file without a schema whose first page names a free block inside its
// own header.
void WriteDamagedEmptyFile(const std::string& file) {
  // Setting user_version makes SQLite write a first page without adding any table, so the file is
  // a real database with an empty schema.
  RawExec(file, "PRAGMA user_version = 1");
  std::string bytes = ReadFile(file);
  // In the b-tree header that starts at byte 100, bytes 101 and 102 hold the offset of the first
  // free block, high byte first. Here it becomes 0x0070, which is 112, on a page that holds no
  // cells. The integrity check finds this even though there is no schema to read.
  bytes[101] = '\x00';
  bytes[102] = '\x70';
  testing::WriteFile(file, bytes);
}

// An older copy, which the program rebuilds, whose header names a text
// encoding SQLite does not know (0x1600): SQLite reads the file, but
// refuses to rename a table in it.
void WriteOlderCopyOfNoEncoding(const std::string& file) {
  // The table lacks newer columns on purpose. Only a file that has to be rebuilt gets as far as
  // the step that fails; the damage does not stop SQLite from reading it.
  RawExec(file,
          "CREATE TABLE HOST (ID INTEGER PRIMARY KEY, ADDRESS TEXT NOT NULL, PORT INTEGER);"
          "INSERT INTO HOST VALUES (3, 'old.example', 8443)");
  std::string bytes = ReadFile(file);
  // The text encoding is a four-byte number at offset 56, high byte first, and its legal values
  // are 1 to 3. Bytes 58 and 59 are its lower half, so 0x16 and 0x00 make 0x1600.
  bytes[58] = '\x16';
  bytes[59] = '\x00';
  testing::WriteFile(file, bytes);
}

// A hosts' table with every column of the program's, which no upgrade
// rebuilds.
const char* const kHostOfEveryColumn =
    "CREATE TABLE HOST (ID INTEGER PRIMARY KEY, ADDRESS TEXT NOT NULL, DISPLAY_NAME TEXT, PORT "
    "INTEGER DEFAULT 443, ENABLED INTEGER DEFAULT 1, SORT_ORDER INTEGER DEFAULT 0, CREATED_AT "
    "TEXT);";

// Each case makes a file, opens it and expects an EDatabaseUnusable with the right fault, reason
// and message, and a file that has not changed by a byte. The fault tells three situations apart:
// no SQLite file at all, a file that is damaged or cannot be upgraded or stored, and a sound
// database that lacks the tables or columns the program needs. The language is set first because
// the reasons are compared in English.
TEST(OrvelleDB, FilesThatAreNotItsDatabaseAreRefusedUnchanged) {
  GetLanguage().SetLanguage("English");
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    TDatabaseFault fault;
    const char* reason;
  };
  const Case cases[] = {
      {"noise", [](const std::string& f) { testing::WriteFile(f, Noise()); },
       TDatabaseFault::dfNotADatabase,
       "it is not a readable SQLite database (file is not a database)"},
      {"damaged schema page", WriteDamagedSchema, TDatabaseFault::dfDamaged,
       "it is not a readable SQLite database (database disk image is malformed)"},
      {"damaged index page", WriteDamagedIndex, TDatabaseFault::dfDamaged,
       "it fails the integrity check (Page 3: btreeInitPage() returns error code 11)"},
      {"damaged first page without a schema", WriteDamagedEmptyFile, TDatabaseFault::dfDamaged,
       "it fails the integrity check (Page 1: free space corruption)"},
      {"an older copy of no text encoding", WriteOlderCopyOfNoEncoding, TDatabaseFault::dfDamaged,
       "it cannot be brought up to date (SQL error or missing database: attached databases must "
       "use the same text encoding as main database)"},
      {"host table without ADDRESS",
       [](const std::string& f) {
         // The file holds a row, so a refusal that had already replaced the table would also show
         // as lost data in the byte comparison.
         RawExec(f,
                 "CREATE TABLE HOST (ID INTEGER PRIMARY KEY, NAME TEXT);"
                 "INSERT INTO HOST (NAME) VALUES ('kept')");
       },
       TDatabaseFault::dfNotOurs, "its table HOST has no column ADDRESS"},
      {"another program's database",
       [](const std::string& f) { RawExec(f, "CREATE TABLE places (url TEXT)"); },
       TDatabaseFault::dfNotOurs, "it has no table HOST"},
      {"hosts only as a view",
       [](const std::string& f) {
         // The view offers the columns ID and ADDRESS, so a check of column names alone would
         // accept it. Only the kind of object tells it from a table of hosts.
         RawExec(f,
                 "CREATE TABLE H (ID INTEGER PRIMARY KEY, ADDRESS TEXT);"
                 "CREATE VIEW HOST AS SELECT * FROM H");
       },
       TDatabaseFault::dfNotOurs, "it has no table HOST"},
      {"history without the columns of a run",
       [](const std::string& f) {
         // HOST passes here, so the check goes on to the history. STATUS and other columns are
         // missing as well, but the reason names FIRST_SEEN; the next case has that column and
         // gets LAST_SEEN named instead.
         RawExec(f,
                 "CREATE TABLE HOST (ID INTEGER PRIMARY KEY, ADDRESS TEXT NOT NULL);"
                 "CREATE TABLE CHECK_HISTORY (ID INTEGER PRIMARY KEY, HOST_ID INTEGER)");
       },
       TDatabaseFault::dfNotOurs, "its table CHECK_HISTORY has no column FIRST_SEEN"},
      {"history without the columns of a run, its schema row typed otherwise",
       [](const std::string& f) {
         // The schema row's type is changed to an odd spelling by hand. A lookup that compares it
         // exactly with 'table' would take the history for absent, where the right answer is that
         // it is present and lacks a column.
         RawExec(f,
                 "CREATE TABLE HOST (ID INTEGER PRIMARY KEY, ADDRESS TEXT NOT NULL);"
                 "CREATE TABLE CHECK_HISTORY (ID INTEGER PRIMARY KEY, HOST_ID INTEGER, "
                 "FIRST_SEEN TEXT);"
                 "PRAGMA writable_schema = ON;"
                 "UPDATE sqlite_schema SET type = 'tablE' WHERE name = 'CHECK_HISTORY'");
       },
       TDatabaseFault::dfNotOurs, "its table CHECK_HISTORY has no column LAST_SEEN"},
      {"an index named as the settings' table",
       [](const std::string& f) {
         // Tables and indexes share one set of names in SQLite. The hosts' table is complete and
         // needs no rebuilding, so the failure comes from creating the missing table SETTING,
         // whose name the index already holds.
         RawExec(f, std::string(kHostOfEveryColumn) + "CREATE INDEX SETTING ON HOST(PORT)");
       },
       TDatabaseFault::dfDamaged,
       "it cannot be brought up to date (SQL error or missing database: there is already an "
       "index named SETTING)"},
      {"history whose foreign key names no key of the hosts",
       [](const std::string& f) {
         // The history has all its columns, but its key refers to ADDRESS, which is neither a
         // primary key nor unique. SQLite accepts such a definition and reports the mismatch only
         // once a statement has to enforce it. That is why the reason says that HOST cannot be
         // stored, and not that a column is missing.
         RawExec(
             f,
             std::string(kHostOfEveryColumn) +
                 "CREATE TABLE CHECK_HISTORY (ID INTEGER PRIMARY KEY, HOST_ID INTEGER NOT NULL, "
                 "FIRST_SEEN TEXT NOT NULL, LAST_SEEN TEXT NOT NULL, CHECK_COUNT INTEGER, STATUS "
                 "INTEGER NOT NULL, GRADE TEXT, SUBJECT_CN TEXT, ISSUER TEXT, SERIAL_NUMBER TEXT, "
                 "NOT_BEFORE TEXT, NOT_AFTER TEXT, SANS TEXT, FINGERPRINT TEXT, KEY_ALGORITHM "
                 "TEXT, KEY_SIZE INTEGER, SIGNATURE_ALGORITHM TEXT, IS_SELF_SIGNED INTEGER, "
                 "TLS_VERSION TEXT, CIPHER_SUITE TEXT, ERROR_MESSAGE TEXT, FOREIGN KEY (HOST_ID) "
                 "REFERENCES HOST(ADDRESS))");
       },
       TDatabaseFault::dfDamaged,
       "its table HOST cannot be stored (SQL error or missing database: foreign key mismatch - "
       "\"CHECK_HISTORY\" referencing \"HOST\")"},
      {"a trigger on the hosts that names no table",
       [](const std::string& f) {
         // Dropping GONE leaves the trigger in place, because it belongs to HOST. Reading the
         // hosts still works; an insert into HOST is what fails, so the problem only appears when
         // storing a host is tried.
         RawExec(
             f,
             std::string(kHostOfEveryColumn) +
                 "CREATE TABLE GONE (X);"
                 "CREATE TRIGGER LOG AFTER INSERT ON HOST BEGIN INSERT INTO GONE VALUES (1); END;"
                 "DROP TABLE GONE");
       },
       TDatabaseFault::dfDamaged,
       "its table HOST cannot be stored (SQL error or missing database: no such table: main.GONE)"},
      {"a host without an address",
       [](const std::string& f) {
         // ADDRESS lacks its NOT NULL here, so SQLite itself accepts the row. The reason names the
         // table, the row ID and the column, which lets a user find the row.
         RawExec(f,
                 "CREATE TABLE HOST (ID INTEGER PRIMARY KEY, ADDRESS TEXT);"
                 "INSERT INTO HOST (ID) VALUES (1)");
       },
       TDatabaseFault::dfDamaged, "its table HOST, row ID 1: ADDRESS is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets a folder of its own, so the listing at the end of the loop must show exactly
    // one file.
    TempFolder folder;
    const std::string file = folder.File("orvelle.db");
    c.make(file);
    const std::string before = ReadFile(file);
    try {
      TOrvelleDB db(file);
      ADD_FAILURE() << "opened";
    } catch (const EDatabaseUnusable& e) {
      EXPECT_EQ(e.Fault(), c.fault);
      EXPECT_EQ(e.FileName(), file);
      EXPECT_EQ(e.Reason(), c.reason);
      EXPECT_EQ(e.Message(), "The database " + file + " cannot be used: " + c.reason);
    }
    // Not a byte changed, no table added, no journal left beside it.
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"orvelle.db"});
  }
}

// An older copy: hosts without their newer columns, history without its
// newer columns, no settings table.
const char* const kOlderCopy =
    "CREATE TABLE HOST (ID INTEGER PRIMARY KEY, ADDRESS TEXT NOT NULL, PORT INTEGER);"
    "INSERT INTO HOST (ID, ADDRESS, PORT) VALUES (3, 'old.example', 8443);"
    "CREATE TABLE CHECK_HISTORY (ID INTEGER PRIMARY KEY, HOST_ID INTEGER NOT NULL, FIRST_SEEN "
    "TEXT NOT NULL, LAST_SEEN TEXT NOT NULL, STATUS INTEGER NOT NULL, GRADE TEXT, FINGERPRINT "
    "TEXT);"
    "INSERT INTO CHECK_HISTORY (HOST_ID, FIRST_SEEN, LAST_SEEN, STATUS, GRADE, FINGERPRINT) VALUES "
    "(3, '2025-01-02 03:04:05', '2025-01-03 03:04:05', 0, 'A', 'aa:01')";

// Every column of every table with its type, constraints and default, and
// the foreign keys, table by table.
std::string TableLayouts(const std::string& file) {
  // Flattens the layout into one string. A column reads table:column:type:not null:default:key
  // position, so the port is HOST:PORT:INTEGER:0:443:0, and a foreign key reads
  // CHECK_HISTORY->HOST:CASCADE. The parts are sorted as text, so neither the order of the tables
  // nor that of the columns within a table is compared.
  return RawQuery(file,
                  "SELECT group_concat(x, ' ') FROM (SELECT s.name || ':' || p.name || ':' || "
                  "p.type || ':' || p.\"notnull\" || ':' || ifnull(p.dflt_value, '') || ':' || "
                  "p.pk AS x FROM sqlite_schema AS s, pragma_table_info(s.name) AS p WHERE "
                  "s.type = 'table' UNION ALL SELECT s.name || '->' || f.\"table\" || ':' || "
                  "f.on_delete FROM sqlite_schema AS s, pragma_foreign_key_list(s.name) AS f "
                  "ORDER BY 1)");
}

// Upgrades an older copy in place and compares it with a fresh database. The clock is set to 10:00
// local time converted to UTC, so the creation time expected below does not depend on the
// machine's time zone.
TEST(OrvelleDB, OlderCopyIsBroughtUpToTheSchema) {
  ScopedClock clock(
      std::make_shared<ManualClock>(LocalToUtc(EncodeDateTime(2026, 6, 1, 10, 0, 0))));
  TempFolder folder;
  const std::string fresh = folder.File("fresh.db");
  { TOrvelleDB db(fresh); }
  const std::string file = folder.File("orvelle.db");
  RawExec(file, kOlderCopy);
  {
    TOrvelleDB db(file);
    // The file is read while db is still open, so the upgrade must already be committed when the
    // constructor returns.
    EXPECT_EQ(TableLayouts(file), TableLayouts(fresh));
    const std::string indexes =
        "SELECT group_concat(name || ' ON ' || tbl_name, ', ') FROM (SELECT * FROM sqlite_schema "
        "WHERE type = 'index' ORDER BY name)";
    EXPECT_EQ(RawQuery(file, indexes), RawQuery(fresh, indexes));
    // The rows stay; new columns hold their defaults, a host's creation
    // time is the time of the upgrade in local time.
    EXPECT_EQ(RawQuery(file,
                       "SELECT ADDRESS || '|' || PORT || '|' || ifnull(DISPLAY_NAME, 'null') || "
                       "'|' || ENABLED || '|' || SORT_ORDER || '|' || CREATED_AT FROM HOST"),
              "old.example|8443|null|1|0|2026-06-01 10:00:00");
    EXPECT_EQ(RawQuery(file,
                       "SELECT CHECK_COUNT || '|' || FINGERPRINT || '|' || IS_SELF_SIGNED || '|' "
                       "|| ifnull(CIPHER_SUITE, 'null') FROM CHECK_HISTORY"),
              "1|aa:01|0|null");
    // The program's own writes work on it.
    Exec(db, "INSERT INTO SETTING (NAME, VALUE) VALUES ('TIMEOUT', '45000')");
    AddHostWithHistory(db, 4, "new.example");
    // Host 3 had one history row, which must go by the cascade. The two rows counted next are
    // those of host 4, so the foreign key is in force on the upgraded tables.
    Exec(db, "DELETE FROM HOST WHERE ID = 3");
    EXPECT_EQ(Query(db, "SELECT count(*) FROM CHECK_HISTORY"), "2");
  }
  // A second opening finds nothing to add.
  const std::string upgraded = ReadFile(file);
  { TOrvelleDB db(file); }
  // Equal bytes are a stricter test than equal rows: SQLite also advances a change counter in the
  // file header when it commits a write, so even a write without visible effect would show.
  EXPECT_EQ(ReadFile(file), upgraded);
}

// A file made with the schema's statements as they stand, by any program,
// is the program's database as it is: opening it changes nothing.
TEST(OrvelleDB, AFileOfTheSchemaAsWrittenIsNeverRebuilt) {
  TempFolder folder;
  const std::string file = folder.File("orvelle.db");
  RawExec(file,
          "CREATE TABLE IF NOT EXISTS SETTING (NAME TEXT PRIMARY KEY, VALUE TEXT);"
          "CREATE TABLE IF NOT EXISTS HOST (ID INTEGER PRIMARY KEY, ADDRESS TEXT NOT NULL, "
          "DISPLAY_NAME TEXT, PORT INTEGER DEFAULT 443, ENABLED INTEGER DEFAULT 1, SORT_ORDER "
          "INTEGER DEFAULT 0, CREATED_AT TEXT DEFAULT (datetime('now')));"
          "CREATE INDEX IF NOT EXISTS IDX_HOST_ADDRESS ON HOST(ADDRESS);"
          "CREATE TABLE IF NOT EXISTS CHECK_HISTORY (ID INTEGER PRIMARY KEY, HOST_ID INTEGER NOT "
          "NULL, FIRST_SEEN TEXT NOT NULL, LAST_SEEN TEXT NOT NULL, CHECK_COUNT INTEGER DEFAULT 1, "
          "STATUS INTEGER NOT NULL, GRADE TEXT, SUBJECT_CN TEXT, ISSUER TEXT, SERIAL_NUMBER TEXT, "
          "NOT_BEFORE TEXT, NOT_AFTER TEXT, SANS TEXT, FINGERPRINT TEXT, KEY_ALGORITHM TEXT, "
          "KEY_SIZE INTEGER, SIGNATURE_ALGORITHM TEXT, IS_SELF_SIGNED INTEGER DEFAULT 0, "
          "TLS_VERSION TEXT, CIPHER_SUITE TEXT, ERROR_MESSAGE TEXT, FOREIGN KEY (HOST_ID) "
          "REFERENCES HOST(ID) ON DELETE CASCADE);"
          "CREATE INDEX IF NOT EXISTS IDX_CHECK_HISTORY_HOST_FIRST ON CHECK_HISTORY(HOST_ID, "
          "FIRST_SEEN);"
          "CREATE INDEX IF NOT EXISTS IDX_CHECK_HISTORY_SERIAL ON CHECK_HISTORY(HOST_ID, "
          "SERIAL_NUMBER);"
          "INSERT INTO HOST (ID, ADDRESS, CREATED_AT) VALUES (1, 'a.example', "
          "'2026-03-05 14:07:09');"
          "INSERT INTO CHECK_HISTORY (HOST_ID, FIRST_SEEN, LAST_SEEN, STATUS, GRADE) VALUES (1, "
          "'2026-03-05 14:07:09', '2026-03-05 14:07:09', 0, 'A');");
  const std::string before = ReadFile(file);
  { TOrvelleDB db(file); }
  EXPECT_EQ(ReadFile(file), before);
  // SQLite stores a CREATE statement without its IF NOT EXISTS, so this file shows the same schema
  // text as one the program made itself.
  EXPECT_EQ(Schema(file), kExpectedSchema);
}

TEST(OrvelleDB, EmptyFileBecomesANewDatabase) {
  TempFolder folder;
  const std::string file = folder.File("orvelle.db");
  // SQLite takes a file of zero bytes for a database without tables. Opening such a file in place
  // is allowed, while the import further down refuses it as empty.
  testing::WriteFile(file, "");
  { TOrvelleDB db(file); }
  EXPECT_EQ(Schema(file), kExpectedSchema);
}

// Runs Body in a child process without root's right to write any file, so
// that file modes count; the child's exit code is Body's result.
int RunUnprivileged(const std::function<int()>& body) {
  // File modes do not bind root, so as root a read-only file would still be writable and the test
  // would prove nothing. Without root the body simply runs in this process. Under root it runs in
  // a child, where a failed expectation would not reach the parent, so the body has to report
  // through its result, from 0 to 255 and not 99.
  if (::geteuid() != 0) return body();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group is changed before the user, since the right to change it goes with root. The exit
    // code 99 means the rights could not be given up. _exit ends the child without the parent's
    // exit handlers or a second flush of its buffered output.
    const int code = ::setgid(65534) == 0 && ::setuid(65534) == 0 && ::geteuid() != 0 ? body() : 99;
    ::_exit(code);
  }
  int status = 0;
  // A result of -1 stands for a failed fork or wait, or for a child that a signal ended, so none
  // of these can pass for the body's 0.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(OrvelleDB, ReadOnlyFileIsRefusedBeforeAnyWrite) {
  TempFolder folder;
  const std::string file = folder.File("orvelle.db");
  {
    TOrvelleDB db(file);
    AddHostWithHistory(db, 1, "kept.example");
  }
  // A writable folder; only the file is read-only.
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  const std::string before = ReadFile(file);
  // The result tells what happened in the child: 0 is the expected refusal, 1 an opened database,
  // 2 a refusal for another reason, 3 another exception. Nothing may leave the body as an
  // exception, because the child would then run on in its copy of the test program.
  const int result = RunUnprivileged([&] {
    try {
      TOrvelleDB db(file);
      return 1;
    } catch (const EDatabaseUnusable& e) {
      return e.Fault() == TDatabaseFault::dfReadOnly && e.Reason() == "it is read-only" ? 0 : 2;
    } catch (...) {
      return 3;
    }
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"orvelle.db"});
}

TEST(OrvelleDB, MovedAsideWithItsJournalUnderAFreeName) {
  // The file name carries the time: 1 June 2026, 09:08:07 local time, becomes 20260601-090807.
  // With the clock held still, both calls for a name fall in the same second, and that is what
  // brings out the suffix -2.
  ScopedClock clock(std::make_shared<ManualClock>(LocalToUtc(EncodeDateTime(2026, 6, 1, 9, 8, 7))));
  TempFolder folder;
  const std::filesystem::path file = folder.Path() / "orvelle.db";
  testing::WriteFile(file.string(), Noise());
  testing::WriteFile(file.string() + "-journal", "journal of the noise");
  const std::filesystem::path first = folder.Path() / "orvelle-unusable-20260601-090807.db";
  EXPECT_EQ(UnusableDatabaseName(file), first);
  // Asking for a name creates nothing, so the test takes the first one itself. The next answer
  // must avoid it.
  testing::WriteFile(first.string(), "taken");
  const std::filesystem::path second = folder.Path() / "orvelle-unusable-20260601-090807-2.db";
  ASSERT_EQ(UnusableDatabaseName(file), second);

  // The journal has to move with its database and keep the matching name. SQLite finds a journal
  // by name alone, so one left behind would be applied to the new database created at the old
  // place.
  MoveDatabaseAside(file, second);
  EXPECT_EQ(ReadFile(second.string()), Noise());
  EXPECT_EQ(ReadFile(second.string() + "-journal"), "journal of the noise");
  EXPECT_EQ(ReadFile(first.string()), "taken");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(file.string() + "-journal"));
  // The place is free for a new database.
  { TOrvelleDB db(file.string()); }
  EXPECT_EQ(Schema(file.string()), kExpectedSchema);

  // A source that is not there is an error, not a move that silently did nothing.
  EXPECT_THROW(MoveDatabaseAside(folder.Path() / "gone.db", folder.Path() / "x.db"), EOSError);
}

// ---------------------------------------------------------------------------
// Configuration export and import

// The application database whose next schema step (the one after an
// import has swapped the files) can be made to fail once.
class ReopenFailingDB : public TOrvelleDB {
 public:
  using TOrvelleDB::TOrvelleDB;
  bool fail_next_schema = false;

 protected:
  // While the base constructor runs, a virtual call reaches TOrvelleDB's own version, so this
  // override acts only on calls made once the object is complete. The flag is cleared before the
  // throw: the import fails once, and the schema step that brings the old file back then succeeds.
  void InitSchema() override {
    if (fail_next_schema) {
      fail_next_schema = false;
      throw ESQLiteException("disk I/O error");
    }
    TOrvelleDB::InitSchema();
  }
};

class ImportTest : public ::testing::Test {
 protected:
  // Leaves the live database with one host, its two history rows and one setting. ExpectLiveIntact
  // looks for exactly this host, so a test that changes the hosts has to undo it before calling
  // that.
  void SetUp() override {
    // The refusals are read in English.
    GetLanguage().SetLanguage("English");
    db_ = std::make_unique<ReopenFailingDB>(live_);
    AddHostWithHistory(*db_, 1, "live.example");
    Exec(*db_, "INSERT INTO SETTING (NAME, VALUE) VALUES ('TIMEOUT', '45000')");
  }

  // Takes the bytes of the live file read before the refused import. Equal bytes alone would not
  // show that the connection survived, so the queries go through db_ itself, which may have been
  // closed and reopened on the way.
  void ExpectLiveIntact(const std::string& bytes_before) {
    EXPECT_EQ(ReadFile(live_), bytes_before);
    EXPECT_EQ(Query(*db_, "SELECT ADDRESS FROM HOST"), "live.example");
    // Every connection setting is still in force: cascades work, waits wait.
    EXPECT_EQ(Query(*db_, "PRAGMA foreign_keys"), "1");
    EXPECT_EQ(Query(*db_, "PRAGMA busy_timeout"), "10000");
    // No half-made copy lies around.
    for (const std::string& name : FolderEntries(folder_)) {
      EXPECT_EQ(name.find("-import-"), std::string::npos) << name;
      EXPECT_EQ(name.find("-previous-"), std::string::npos) << name;
    }
  }

  // Turns the outcome of an import into a text that a test can compare in one line. An accepted
  // file and an exception of another class give texts that match no expected refusal, so both show
  // up in the failure message. The lock lies inside the try block and is released before a handler
  // runs.
  std::string Refusal(const std::string& source) {
    try {
      TDatabaseLock lock(*db_);
      db_->RestoreFrom(source);
    } catch (const EDatabaseImportError& e) {
      return e.Message();
    } catch (const Exception& e) {
      return std::string("wrong exception class: ") + e.Message();
    }
    return "(accepted)";
  }

  // The order of these members matters: live_ is built from folder_, and db_, declared last, is
  // destroyed first, so the database closes before its folder goes.
  TempFolder folder_;
  std::string live_ = folder_.File("orvelle.db");
  std::unique_ptr<ReopenFailingDB> db_;
};

TEST_F(ImportTest, BackupThenRestoreBringsTheOldStateBack) {
  std::string exported = folder_.File("export.db");
  {
    TDatabaseLock lock(*db_);
    db_->BackupTo(exported, true);
  }
  // Everything the export holds is changed before the restore: the host is replaced by another one
  // and the setting is overwritten. If the import merged instead of replacing, changed.example
  // would appear in the list below.
  Exec(*db_, "DELETE FROM HOST");
  AddHostWithHistory(*db_, 5, "changed.example");
  Exec(*db_, "UPDATE SETTING SET VALUE = '5000'");
  {
    TDatabaseLock lock(*db_);
    db_->RestoreFrom(exported);
  }
  EXPECT_EQ(Query(*db_, "SELECT group_concat(ADDRESS) FROM HOST"), "live.example");
  EXPECT_EQ(Query(*db_, "SELECT VALUE FROM SETTING WHERE NAME = 'TIMEOUT'"), "45000");
  EXPECT_EQ(Query(*db_, "SELECT count(*) FROM CHECK_HISTORY"), "2");
  EXPECT_EQ(Query(*db_, "PRAGMA foreign_keys"), "1");
  // Deleting the one host must empty the history, which shows that the cascade works through the
  // reopened connection on the imported tables.
  Exec(*db_, "DELETE FROM HOST WHERE ID = 1");
  EXPECT_EQ(Query(*db_, "SELECT count(*) FROM CHECK_HISTORY"), "0");
  EXPECT_EQ(SchemaLines(Schema(live_)), SchemaLines(kExpectedSchema));
  // The exported file is left as it was.
  EXPECT_EQ(RawQuery(exported, "SELECT ADDRESS FROM HOST"), "live.example");
}

// The copy is made beside the live file while the live connection goes on
// working: it is the only file PrepareImport writes, and it goes when it is
// not taken. A refused file leaves no copy.
TEST_F(ImportTest, APreparedCopyIsTheOnlyFileWrittenAndGoesUnlessTaken) {
  const std::string exported = folder_.File("export.db");
  {
    TDatabaseLock lock(*db_);
    db_->BackupTo(exported, true);
  }
  std::string copyName;
  {
    // The returned object owns the copy on disk. It is not passed to RestoreFrom in this scope, so
    // the file must be gone once the scope ends.
    TImportCopy copy = db_->PrepareImport(exported);
    copyName = copy.FileName();
    EXPECT_EQ(std::filesystem::path(copyName).parent_path(), folder_.Path());
    EXPECT_EQ(RawQuery(copyName, "SELECT ADDRESS FROM HOST"), "live.example");
    // The live database is used meanwhile, without a lock for the copy.
    AddHostWithHistory(*db_, 2, "meanwhile.example");
    // The host added meanwhile is in the live file only; the copy still counts the one host of the
    // export.
    EXPECT_EQ(RawQuery(copyName, "SELECT count(*) FROM HOST"), "1");
  }
  EXPECT_FALSE(std::filesystem::exists(copyName));
  EXPECT_EQ(Query(*db_, "SELECT count(*) FROM HOST"), "2");
  // Brings the live database back to the one host that ExpectLiveIntact looks for. The bytes are
  // read after this, since the delete itself changes the file.
  Exec(*db_, "DELETE FROM HOST WHERE ID = 2");

  const std::string before = ReadFile(live_);
  const std::string text = folder_.File("text.db");
  testing::WriteFile(text, "not a database at all");
  EXPECT_THROW(db_->PrepareImport(text), EDatabaseImportError);
  ExpectLiveIntact(before);

  TImportCopy copy = db_->PrepareImport(exported);
  {
    TDatabaseLock lock(*db_);
    db_->RestoreFrom(copy);
  }
  // A copy that was taken no longer names a file, so nothing is left for the object to remove when
  // it goes.
  EXPECT_TRUE(copy.FileName().empty());
  EXPECT_EQ(Query(*db_, "SELECT group_concat(ADDRESS) FROM HOST"), "live.example");
}

TEST_F(ImportTest, ImportAddsMissingIndexes) {
  std::string source = folder_.File("older.db");
  {
    TOrvelleDB other(source);
    AddHostWithHistory(other, 3, "older.example");
  }
  // The inner scope has closed the other database by now, so these statements change a finished
  // file. An import that carried over the source's schema as it stands would end up without the
  // three indexes.
  RawExec(source,
          "DROP INDEX IDX_CHECK_HISTORY_SERIAL; DROP INDEX IDX_HOST_ADDRESS; "
          "DROP INDEX IDX_CHECK_HISTORY_HOST_FIRST");
  {
    TDatabaseLock lock(*db_);
    db_->RestoreFrom(source);
  }
  EXPECT_EQ(Query(*db_, "SELECT ADDRESS FROM HOST"), "older.example");
  EXPECT_EQ(SchemaLines(Schema(live_)), SchemaLines(kExpectedSchema));
}

// Copies the program made before it had every table and column come over
// with their rows; what they lack is added, as an upgrade in place would.
TEST_F(ImportTest, OlderCopiesAreBroughtUpToTheSchema) {
  // The clock matters to the second case, whose hosts have no creation time and get that of the
  // import. The host of the first case keeps the time stored with it.
  ScopedClock clock(
      std::make_shared<ManualClock>(LocalToUtc(EncodeDateTime(2026, 6, 1, 10, 0, 0))));
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* hosts;    // ADDRESS|PORT|CREATED_AT of every host
    const char* history;  // rows of CHECK_HISTORY
  };
  const Case cases[] = {
      {"no history table",
       [](const std::string& f) {
         {
           TOrvelleDB other(f);
           AddHostWithHistory(other, 3, "older.example");
         }
         RawExec(f, "DROP TABLE CHECK_HISTORY");
       },
       "older.example|443|2026-03-05 14:07:09", "0"},
      {"hosts and history without their newer columns, no settings",
       [](const std::string& f) { RawExec(f, kOlderCopy); }, "old.example|8443|2026-06-01 10:00:00",
       "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = folder_.File("older.db");
    // The cases share one file name, so the file of the case before is removed first. Removing a
    // file that does not exist yet is no error.
    std::filesystem::remove(source);
    c.make(source);
    const std::string source_bytes = ReadFile(source);
    {
      TDatabaseLock lock(*db_);
      ASSERT_NO_THROW(db_->RestoreFrom(source));
    }
    EXPECT_EQ(Schema(live_), kExpectedSchema);
    EXPECT_EQ(
        Query(*db_, "SELECT group_concat(ADDRESS || '|' || PORT || '|' || CREATED_AT) FROM HOST"),
        c.hosts);
    EXPECT_EQ(Query(*db_, "SELECT count(*) FROM CHECK_HISTORY"), c.history);
    // The live database had a TIMEOUT from SetUp and neither source has a setting, so 0 shows that
    // the import replaces the settings and does not add to them.
    EXPECT_EQ(Query(*db_, "SELECT count(*) FROM SETTING"), "0");
    AddHostWithHistory(*db_, 9, "after.example");
    // The imported file is read, never written.
    EXPECT_EQ(ReadFile(source), source_bytes);
  }
}

TEST_F(ImportTest, CopyThatCannotBeBroughtUpToDateIsRolledBack) {
  std::string source = folder_.File("other.db");
  {
    TOrvelleDB other(source);
    AddHostWithHistory(other, 9, "other.example");
  }
  const std::string before = ReadFile(live_);
  // Set only after the source has been made. The source is a plain TOrvelleDB, so the flag touches
  // nothing but the live database's next schema step.
  db_->fail_next_schema = true;
  EXPECT_EQ(Refusal(source),
            "The file cannot be imported: it cannot be brought up to date (disk I/O error)");
  ExpectLiveIntact(before);
  EXPECT_EQ(FolderEntries(folder_), (std::vector<std::string>{"orvelle.db", "other.db"}));
}

TEST_F(ImportTest, RefusedCopyDoesNotStayWhenTheLiveFileHadGone) {
  std::string source = folder_.File("other.db");
  {
    TOrvelleDB other(source);
    AddHostWithHistory(other, 9, "other.example");
  }
  // On a POSIX system the open connection keeps working on a file whose name is gone. After the
  // failed import there is then no earlier file to put back, so the expected end is a new, empty
  // database at the usual place and not the refused copy.
  ASSERT_EQ(::unlink(live_.c_str()), 0);
  db_->fail_next_schema = true;
  EXPECT_EQ(
      Refusal(source).rfind("The file cannot be imported: it cannot be brought up to date", 0), 0u);
  EXPECT_EQ(Query(*db_, "SELECT count(*) FROM HOST"), "0");
  EXPECT_EQ(Query(*db_, "PRAGMA foreign_keys"), "1");
  EXPECT_EQ(Schema(live_), kExpectedSchema);
  EXPECT_EQ(FolderEntries(folder_), (std::vector<std::string>{"orvelle.db", "other.db"}));
}

// Only rows come over: the imported file's schema objects, constraints,
// triggers and column types never become live, so nothing in it can break
// the program's later writes.
TEST_F(ImportTest, ForeignSchemaObjectsStayOut) {
  // Each case spoils a fresh application database with raw SQL, and the import must still succeed
  // and give exactly the program's own schema. The statements run after the source connection has
  // closed.
  struct Case {
    const char* name;
    const char* sql;  // run on a fresh application database with one host
  };
  const Case cases[] = {
      {"STRICT host table with an integer address",
       "DROP TABLE CHECK_HISTORY; DROP TABLE HOST;"
       "CREATE TABLE HOST (ID INTEGER PRIMARY KEY, ADDRESS INTEGER NOT NULL, DISPLAY_NAME TEXT,"
       " PORT INTEGER, ENABLED INTEGER, SORT_ORDER INTEGER, CREATED_AT TEXT) STRICT;"
       "CREATE TABLE CHECK_HISTORY (ID INTEGER PRIMARY KEY, HOST_ID INTEGER, FIRST_SEEN TEXT,"
       " LAST_SEEN TEXT, CHECK_COUNT INTEGER, STATUS INTEGER, GRADE TEXT, SUBJECT_CN TEXT,"
       " ISSUER TEXT, SERIAL_NUMBER TEXT, NOT_BEFORE TEXT, NOT_AFTER TEXT, SANS TEXT,"
       " FINGERPRINT TEXT, KEY_ALGORITHM TEXT, KEY_SIZE INTEGER, SIGNATURE_ALGORITHM TEXT,"
       " IS_SELF_SIGNED INTEGER, TLS_VERSION TEXT, CIPHER_SUITE TEXT, ERROR_MESSAGE TEXT);"
       "INSERT INTO HOST (ID, ADDRESS) VALUES (1, 12345)"},
      {"CHECK constraint on the settings",
       "DROP TABLE SETTING; CREATE TABLE SETTING (NAME TEXT PRIMARY KEY, VALUE TEXT"
       " CHECK (length(VALUE) < 3))"},
      {"trigger that refuses every new host",
       "CREATE TRIGGER NO_HOSTS BEFORE INSERT ON HOST BEGIN SELECT RAISE(ABORT, 'no'); END"},
      {"extra table, view and index",
       "CREATE TABLE EXTRA (X); CREATE VIEW V AS SELECT 1;"
       "CREATE INDEX IDX_EXTRA ON HOST(DISPLAY_NAME)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string source = folder_.File("foreign.db");
    std::filesystem::remove(source);
    {
      TOrvelleDB other(source);
      Exec(other, "INSERT INTO HOST (ID, ADDRESS) VALUES (1, 'foreign.example')");
    }
    RawExec(source, c.sql);
    {
      TDatabaseLock lock(*db_);
      ASSERT_NO_THROW(db_->RestoreFrom(source));
    }
    EXPECT_EQ(Schema(live_), kExpectedSchema);
    EXPECT_EQ(Query(*db_, "SELECT count(*) FROM HOST"), "1");
    // Every later write of the program still works.
    Exec(*db_, "INSERT OR REPLACE INTO SETTING (NAME, VALUE) VALUES ('LANGUAGE', 'Deutsch')");
    // Each write would fail if something had come over: Deutsch has 7 characters and breaks a
    // limit of fewer than 3, and the trigger would abort a new host.
    AddHostWithHistory(*db_, 2, "after.example");
    // In the STRICT case the address is the integer 12345. Stored in the program's TEXT column it
    // becomes the text 12345, so the type is text whatever the source had.
    EXPECT_EQ(Query(*db_, "SELECT typeof(ADDRESS) FROM HOST WHERE ID = 1"), "text");
    EXPECT_EQ(Query(*db_, "SELECT count(*) FROM CHECK_HISTORY WHERE HOST_ID = 2"), "2");
  }
}

TEST_F(ImportTest, RowsTheSchemaRefusesFailTheImportNamingTheTable) {
  struct Case {
    const char* name;
    const char* sql;
    const char* reason;
  };
  const Case cases[] = {
      {"host without an address",
       "DROP TABLE CHECK_HISTORY; DROP TABLE HOST;"
       "CREATE TABLE HOST (ID INTEGER PRIMARY KEY, ADDRESS TEXT, DISPLAY_NAME TEXT, PORT INTEGER,"
       " ENABLED INTEGER, SORT_ORDER INTEGER, CREATED_AT TEXT);"
       "CREATE TABLE CHECK_HISTORY (ID INTEGER PRIMARY KEY, HOST_ID INTEGER, FIRST_SEEN TEXT,"
       " LAST_SEEN TEXT, CHECK_COUNT INTEGER, STATUS INTEGER, GRADE TEXT, SUBJECT_CN TEXT,"
       " ISSUER TEXT, SERIAL_NUMBER TEXT, NOT_BEFORE TEXT, NOT_AFTER TEXT, SANS TEXT,"
       " FINGERPRINT TEXT, KEY_ALGORITHM TEXT, KEY_SIZE INTEGER, SIGNATURE_ALGORITHM TEXT,"
       " IS_SELF_SIGNED INTEGER, TLS_VERSION TEXT, CIPHER_SUITE TEXT, ERROR_MESSAGE TEXT);"
       "INSERT INTO HOST (ID) VALUES (4)",
       "The file cannot be imported: its table HOST, row ID 4: ADDRESS is empty"},
  };
  // Read once for all cases: every refusal must leave the live file as it was, so the same bytes
  // hold for the next case too.
  const std::string before = ReadFile(live_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string source = folder_.File("refused.db");
    std::filesystem::remove(source);
    { TOrvelleDB other(source); }
    RawExec(source, c.sql);
    EXPECT_EQ(Refusal(source), c.reason);
    ExpectLiveIntact(before);
  }
}

// Settings are taken as they are stored, also values their settings name
// nothing for; an unknown language reads as English.
TEST_F(ImportTest, SettingsOutsideTheirValuesAreTakenAsStored) {
  // SetUp has chosen English already. Starting from German makes the English checked below an
  // effect of the imported setting and not a leftover.
  const orvelle_test::ScopedLanguage language("German");
  const std::string source = folder_.File("settings.db");
  { TOrvelleDB other(source); }
  RawExec(source,
          "INSERT INTO SETTING (NAME, VALUE) VALUES ('TIMEOUT', '-5'), ('CHECK_INTERVAL', '0'), "
          "('TILE_SIZE', '99'), ('DARK_MODE', '7'), ('LANGUAGE', 'Klingon')");
  {
    TDatabaseLock lock(*db_);
    ASSERT_NO_THROW(db_->RestoreFrom(source));
  }
  TSettingsManager read(*db_);
  EXPECT_EQ(GetLanguage().CurrentLanguage(), "English");
  // The defaults passed here would be returned for settings that are absent. Getting -5, 0, 99 and
  // 7 back shows that the rows came over and that reading does not force them into a range.
  EXPECT_EQ(read.GetInt(settings::kTimeout, settings::kDefaultTimeout), -5);
  EXPECT_EQ(read.GetInt(settings::kCheckInterval, settings::kDefaultCheckInterval), 0);
  EXPECT_EQ(read.GetInt(settings::kTileSize, settings::kDefaultTileSize), 99);
  EXPECT_EQ(read.GetInt(settings::kDarkMode, settings::kDefaultDarkMode), 7);
}

TEST_F(ImportTest, MissingFileOrDanglingLinkIsNamed) {
  const std::string missing = folder_.File("missing.db");
  const std::string link = folder_.File("link.db");
  ASSERT_EQ(::symlink(folder_.File("gone.db").c_str(), link.c_str()), 0);
  struct Case {
    std::string source;
    std::string message;
  };
  const Case cases[] = {
      {missing, "The file " + missing + " cannot be imported: No such file or directory"},
      {link, "The file " + link + " cannot be imported: it is a link to " +
                 folder_.File("gone.db") + ", which does not exist"},
  };
  const std::string before = ReadFile(live_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    // These two cases are reported as EOSError with the system's code, not as
    // EDatabaseImportError, so Refusal would call them the wrong class. The message names the file
    // that was asked for, and for a link also the target that is missing.
    try {
      TDatabaseLock lock(*db_);
      db_->RestoreFrom(c.source);
      ADD_FAILURE() << "imported";
    } catch (const EOSError& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.ErrorCode(), ENOENT);
    }
    ExpectLiveIntact(before);
  }
}

TEST_F(ImportTest, UnsuitableFilesAreRefusedAndTheLiveFileStays) {
  const std::string not_a_db = folder_.File("notes.txt");
  // The filler makes the text longer than SQLite's 100-byte header, so the file is refused for its
  // content and not for being too short.
  testing::WriteFile(not_a_db, "hosts:\nexample.org:443\n" + std::string(2000, '#'));

  const std::string no_column = folder_.File("no_column.db");
  RawExec(no_column,
          "CREATE TABLE SETTING (NAME TEXT PRIMARY KEY, VALUE TEXT);"
          "CREATE TABLE HOST (ID INTEGER PRIMARY KEY, ADDRESS TEXT NOT NULL, PORT INTEGER);"
          "CREATE TABLE CHECK_HISTORY (ID INTEGER PRIMARY KEY, HOST_ID INTEGER);"
          "INSERT INTO HOST (ADDRESS) VALUES ('foreign.example')");

  const std::string no_address = folder_.File("no_address.db");
  RawExec(no_address,
          "CREATE TABLE SETTING (NAME TEXT PRIMARY KEY, VALUE TEXT);"
          "CREATE TABLE HOST (ID INTEGER PRIMARY KEY, URL TEXT)");

  const std::string no_tables = folder_.File("no_tables.db");
  // This file has a valid header and a first page but no table. It is refused with the same reason
  // as the file of zero bytes below.
  RawExec(no_tables, "PRAGMA user_version = 7");

  const std::string empty_db = folder_.File("empty.db");
  testing::WriteFile(empty_db, "");

  // Looks right to a column list, but nothing can be written through a view.
  const std::string view_db = folder_.File("view.db");
  { TOrvelleDB other(view_db); }
  // After the renaming, the view HOST offers every column of the real table, and the rows are
  // still there under another name.
  RawExec(view_db,
          "ALTER TABLE HOST RENAME TO HOST_DATA; CREATE VIEW HOST AS SELECT * FROM HOST_DATA");

  const std::string other_app = folder_.File("other_app.db");
  RawExec(other_app, "CREATE TABLE places (url TEXT)");

  // A database whose pages were damaged after it was written.
  const std::string damaged = folder_.File("damaged.db");
  {
    TOrvelleDB other(damaged);
    TDatabaseLock lock(other);
    other.Exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
        "INSERT INTO HOST (ADDRESS) SELECT printf('host%05d.example', i) FROM n");
  }
  {
    std::string bytes = ReadFile(damaged);
    // The damage has to fall among the host rows, not on the schema in the first page, so the file
    // must span more than 8 pages of 4096 bytes. The page is picked by halving the count: a file
    // of 12 pages gives 6 * 4096 = 24576, the start of its seventh page.
    ASSERT_GT(bytes.size(), 8 * 4096u);
    // A page in the middle of the host rows, header and cell pointers included.
    const size_t page = (bytes.size() / 4096 / 2) * 4096;
    for (size_t i = page; i < page + 300; ++i) bytes[i] = '\x5a';
    testing::WriteFile(damaged, bytes);
  }

  const std::string link = folder_.File("link-to-live.db");
  // The link has another path than the live file, so comparing names would not notice that both
  // are the same database.
  ASSERT_EQ(::symlink(live_.c_str(), link.c_str()), 0);

  struct Case {
    std::string source;
    std::string reason;
  };
  const Case cases[] = {
      {not_a_db,
       "The file cannot be imported: it is not a readable SQLite database (file is not "
       "a database)"},
      {no_column, "The file cannot be imported: its table CHECK_HISTORY has no column FIRST_SEEN"},
      {no_address, "The file cannot be imported: its table HOST has no column ADDRESS"},
      {no_tables, "The file cannot be imported: it is empty"},
      {empty_db, "The file cannot be imported: it is empty"},
      {view_db, "The file cannot be imported: it has no table HOST"},
      {other_app, "The file cannot be imported: it has no table HOST"},
      {damaged, ""},
      {live_, "The file cannot be imported: it is the database in use"},
      {link, "The file cannot be imported: it is the database in use"},
      {folder_.Path().string(), "The file cannot be imported: it is not a regular file"},
  };
  const std::string before = ReadFile(live_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    std::string message = Refusal(c.source);
    // The damaged file comes without a reason text, so only the start of its message is checked.
    // SQLite's wording for it depends on where reading first meets the broken page.
    if (c.reason.empty()) {
      EXPECT_EQ(message.rfind("The file cannot be imported: it ", 0), 0u) << message;
    } else {
      EXPECT_EQ(message, c.reason);
    }
    ExpectLiveIntact(before);
  }
}

}  // namespace
}  // namespace orvelle
