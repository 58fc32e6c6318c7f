// Older and hand-changed copies of the database, opened in place and
// imported: nothing they hold is dropped without a word, and each file gets
// the same answer both ways.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/host_manager.h"
#include "core/i18n/language.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/support/temp_folder.h"
#include "security/runtime/date_time.h"
#include "tests/core/support/scoped_language.h"

namespace orvelle {
namespace {

using testing::RawExec;
using testing::TempFolder;

// The hosts and history of a copy the program made before it had every
// column, with a column of its own and history of a host that is gone.
const char* const kOldHosts =
    "CREATE TABLE HOST (ID INTEGER PRIMARY KEY, ADDRESS TEXT NOT NULL, PORT INTEGER);"
    "INSERT INTO HOST (ID, ADDRESS, PORT) VALUES (3, 'old.example', 8443);";
const char* const kOldHistory =
    "CREATE TABLE CHECK_HISTORY (ID INTEGER PRIMARY KEY, HOST_ID INTEGER NOT NULL, FIRST_SEEN "
    "TEXT NOT NULL, LAST_SEEN TEXT NOT NULL, STATUS INTEGER NOT NULL, GRADE TEXT);"
    "INSERT INTO CHECK_HISTORY (ID, HOST_ID, FIRST_SEEN, LAST_SEEN, STATUS, GRADE) VALUES "
    "(1, 3, '2025-01-02 03:04:05', '2025-01-03 03:04:05', 0, 'A');";
// History of host 77, which is not there.
const char* const kOrphan =
    "INSERT INTO CHECK_HISTORY (ID, HOST_ID, FIRST_SEEN, LAST_SEEN, STATUS) VALUES "
    "(2, 77, '2025-02-01 00:00:00', '2025-02-01 00:00:00', 5);";

// Every row of the three tables with every column, by name.
std::string DumpTables(const std::string& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "(cannot open)";
  }
  std::string out;
  for (const char* table : {"SETTING", "HOST", "CHECK_HISTORY"}) {
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY 1";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      out += std::string(table) + ": none\n";
      sqlite3_finalize(stmt);
      continue;
    }
    out += table;
    out += ":";
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      out += "\n ";
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const unsigned char* value = sqlite3_column_text(stmt, i);
        out += std::string(" ") + sqlite3_column_name(stmt, i) + "=" +
               (value != nullptr ? reinterpret_cast<const char*>(value) : "null");
      }
    }
    out += "\n";
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return out;
}

// What the program makes of Fixture as its database file.
std::string OpenedInPlace(const TempFolder& folder, const std::string& fixture) {
  const std::string file = folder.File("in-place.db");
  std::filesystem::copy_file(fixture, file);
  const std::string before = testing::ReadFile(file);
  try {
    { TOrvelleDB db(file); }
    return "accepted\n" + DumpTables(file);
  } catch (const EDatabaseUnusable& e) {
    EXPECT_EQ(e.Fault(), TDatabaseFault::dfDamaged);
    EXPECT_EQ(testing::ReadFile(file), before) << "a refused file is not written";
    return "refused: " + e.Reason();
  }
}

// What an import of Fixture makes of the live database.
std::string Imported(const TempFolder& folder, const std::string& fixture) {
  const std::string live = folder.File("live.db");
  TOrvelleDB db(live);
  {
    TDatabaseLock lock(db);
    db.Exec("INSERT INTO HOST (ID, ADDRESS) VALUES (1, 'live.example')");
  }
  const std::string before = DumpTables(live);
  try {
    TDatabaseLock lock(db);
    db.RestoreFrom(fixture);
    return "accepted\n" + DumpTables(live);
  } catch (const EDatabaseImportError& e) {
    EXPECT_EQ(DumpTables(live), before) << "a refused import changes nothing";
    return "refused: " + e.Reason();
  }
}

// A file is refused alike in place and on import when the program cannot
// work with it; history of a host that is gone stays in place and is left
// out of an import.
TEST(DatabaseUpgrade, EachFileGetsItsAnswerInPlaceAndOnImport) {
  GetLanguage().SetLanguage("English");
  ScopedClock clock(
      std::make_shared<ManualClock>(LocalToUtc(EncodeDateTime(2026, 6, 1, 10, 0, 0))));
  // Made with SQL alone, or on a file the program made (with its schema).
  enum class Start { Empty, ProgramSchema };
  struct Case {
    const char* name;
    Start start;
    std::string sql;
    // Refused both ways for this reason; nullptr: taken both ways.
    const char* refusal;
    // Taken: texts the rows show both ways, and one they show in place only.
    std::vector<std::string> shown;
    const char* inPlaceOnly;
  };
  const Case cases[] = {
      {"older copy",
       Start::Empty,
       std::string(kOldHosts) + kOldHistory,
       nullptr,
       {"ID=1 HOST_ID=3", "ADDRESS=old.example DISPLAY_NAME=null PORT=8443"},
       nullptr},
      {"older copy with history of a host that is gone",
       Start::Empty,
       std::string(kOldHosts) + kOldHistory + kOrphan,
       nullptr,
       {"ID=1 HOST_ID=3"},
       "ID=2 HOST_ID=77"},
      {"the program's schema with history of a host that is gone",
       Start::ProgramSchema,
       std::string("PRAGMA foreign_keys = OFF;"
                   "INSERT INTO HOST (ID, ADDRESS) VALUES (3, 'kept.example');"
                   "INSERT INTO CHECK_HISTORY (ID, HOST_ID, FIRST_SEEN, LAST_SEEN, STATUS) VALUES "
                   "(1, 3, '2025-01-02 03:04:05', '2025-01-02 03:04:05', 0);") +
           kOrphan,
       nullptr,
       {"ID=1 HOST_ID=3"},
       "ID=2 HOST_ID=77"},
      {"older copy with columns of its own",
       Start::Empty,
       std::string(kOldHosts) + kOldHistory +
           "ALTER TABLE HOST ADD COLUMN NOTE VARCHAR(20) DEFAULT 'x';"
           "UPDATE HOST SET NOTE = 'a note';"
           "ALTER TABLE CHECK_HISTORY ADD COLUMN \"Odd \"\"name\"\"\" BLOB;"
           "UPDATE CHECK_HISTORY SET \"Odd \"\"name\"\"\" = 'kept';",
       nullptr,
       {"CREATED_AT=2026-06-01 10:00:00 NOTE=a note", "Odd \"name\"=kept"},
       nullptr},
      {"the program's schema with a column of its own",
       Start::ProgramSchema,
       std::string("ALTER TABLE SETTING ADD COLUMN CHANGED_BY TEXT;"
                   "INSERT INTO SETTING VALUES ('TIMEOUT', '45000', 'me');"),
       nullptr,
       {"NAME=TIMEOUT VALUE=45000 CHANGED_BY=me"},
       nullptr},
      {"a host without an address",
       Start::Empty,
       "CREATE TABLE HOST (ID INTEGER PRIMARY KEY, ADDRESS TEXT, PORT INTEGER);"
       "INSERT INTO HOST (ID, PORT) VALUES (4, 443);",
       "its table HOST, row ID 4: ADDRESS is empty",
       {},
       nullptr},
      {"a run without its status",
       Start::Empty,
       std::string(kOldHosts) +
           "CREATE TABLE CHECK_HISTORY (ID INTEGER PRIMARY KEY, HOST_ID INTEGER, FIRST_SEEN "
           "TEXT, LAST_SEEN TEXT, STATUS INTEGER);"
           "INSERT INTO CHECK_HISTORY VALUES (1, 3, '2025-01-02 03:04:05', "
           "'2025-01-02 03:04:05', NULL);",
       "its table CHECK_HISTORY, row ID 1: STATUS is empty",
       {},
       nullptr},
      {"one setting twice",
       Start::Empty,
       "CREATE TABLE SETTING (NAME TEXT, VALUE TEXT);"
       "INSERT INTO SETTING VALUES ('TIMEOUT', '1'), ('TIMEOUT', '2');" +
           std::string(kOldHosts),
       "its table SETTING holds rows with the same NAME",
       {},
       nullptr},
      {"host numbers that are not whole numbers",
       Start::Empty,
       "CREATE TABLE HOST (ID TEXT PRIMARY KEY, ADDRESS TEXT NOT NULL);"
       "INSERT INTO HOST VALUES ('three', 'a.example');",
       "its table HOST holds a row whose ID is not a whole number",
       {},
       nullptr},
      {"history rows that share their number",
       Start::Empty,
       std::string(kOldHosts) +
           "CREATE TABLE CHECK_HISTORY (ID INTEGER, HOST_ID INTEGER NOT NULL, FIRST_SEEN TEXT "
           "NOT NULL, LAST_SEEN TEXT NOT NULL, STATUS INTEGER NOT NULL);"
           "INSERT INTO CHECK_HISTORY VALUES (1, 3, 'a', 'b', 0), (1, 3, 'c', 'd', 0);",
       "its table CHECK_HISTORY holds rows with the same ID",
       {},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string fixture = folder.File("fixture.db");
    if (c.start == Start::ProgramSchema) {
      TOrvelleDB made(fixture);
    }
    RawExec(fixture, c.sql);
    const std::string inPlace = OpenedInPlace(folder, fixture);
    const std::string imported = Imported(folder, fixture);
    if (c.refusal != nullptr) {
      EXPECT_EQ(inPlace, std::string("refused: ") + c.refusal);
      EXPECT_EQ(imported, inPlace);
      continue;
    }
    EXPECT_TRUE(inPlace.starts_with("accepted")) << inPlace;
    EXPECT_TRUE(imported.starts_with("accepted")) << imported;
    for (const std::string& text : c.shown) {
      EXPECT_NE(inPlace.find(text), std::string::npos) << text << "\n" << inPlace;
      EXPECT_NE(imported.find(text), std::string::npos) << text << "\n" << imported;
    }
    if (c.inPlaceOnly != nullptr) {
      EXPECT_NE(inPlace.find(c.inPlaceOnly), std::string::npos) << inPlace;
      EXPECT_EQ(imported.find(c.inPlaceOnly), std::string::npos) << imported;
    } else {
      EXPECT_EQ(inPlace, imported);
    }
  }
}

// A file the program could have written: two hosts, the history of each and
// a setting. Every case below changes one value of it.
const char* const kProgramRows =
    "INSERT INTO SETTING (NAME, VALUE) VALUES ('TIMEOUT', '30000'), ('COLOR_SCHEME', NULL);"
    "INSERT INTO HOST (ID, ADDRESS, DISPLAY_NAME, PORT, ENABLED, SORT_ORDER, CREATED_AT) VALUES "
    "(1, 'a.example', NULL, 443, 1, 0, '2026-03-05 14:07:09'),"
    "(2, 'b.example', 'B', 8443, 0, 1, '2026-03-05 14:07:10');"
    "INSERT INTO CHECK_HISTORY (ID, HOST_ID, FIRST_SEEN, LAST_SEEN, CHECK_COUNT, STATUS, GRADE, "
    "SUBJECT_CN, ISSUER, SERIAL_NUMBER, NOT_BEFORE, NOT_AFTER, SANS, FINGERPRINT, KEY_ALGORITHM, "
    "KEY_SIZE, SIGNATURE_ALGORITHM, IS_SELF_SIGNED, TLS_VERSION, CIPHER_SUITE, ERROR_MESSAGE) "
    "VALUES (1, 1, '2026-03-05 14:07:09', '2026-03-06 14:07:09', 3, 0, 'A', 'a.example', 'CA', "
    "'01', '2026-01-01 00:00:00', '2027-01-01 00:00:00', 'a.example', 'aa:bb', 'RSA', 2048, "
    "'sha256WithRSAEncryption', 0, 'TLS 1.3', 'TLS_AES_128_GCM_SHA256', NULL),"
    "(2, 2, '2026-03-05 14:07:10', '2026-03-05 14:07:10', 1, 5, '-', NULL, NULL, NULL, NULL, "
    "NULL, NULL, NULL, NULL, 0, NULL, 0, NULL, NULL, 'Connection refused');";

// Every value the program writes: an import of a file that breaks one is
// refused with the table, the row and the column, and nothing changes. In
// place the program opens such a file and reads the value as it stands,
// unless the row lacks what identifies it. Values the program reads as none
// or as a default are taken both ways.
TEST(DatabaseRows, AnImportTakesOnlyValuesTheProgramWritesAnOpeningReadsThem) {
  const orvelle_test::ScopedLanguage english("English");
  struct Case {
    const char* name;
    std::string sql;      // run on the file of kProgramRows
    const char* refusal;  // nullptr: the file is taken both ways
    bool inPlaceToo;      // the opening refuses it as well
  };
  const std::string longGrade(50, 'Z');
  const Case cases[] = {
      {"a port above 65535", "UPDATE HOST SET PORT = 99999 WHERE ID = 2",
       "its table HOST, row ID 2: PORT 99999 is not a whole number from 1 to 65535", false},
      {"a negative port", "UPDATE HOST SET PORT = -1 WHERE ID = 1",
       "its table HOST, row ID 1: PORT -1 is not a whole number from 1 to 65535", false},
      {"a port that is a word", "UPDATE HOST SET PORT = 'https' WHERE ID = 1",
       "its table HOST, row ID 1: PORT \"https\" is not a whole number from 1 to 65535", false},
      {"a port with a fraction", "UPDATE HOST SET PORT = 443.5 WHERE ID = 1",
       "its table HOST, row ID 1: PORT 443.5 is not a whole number from 1 to 65535", false},
      {"a host number that is a word",
       "PRAGMA foreign_keys = OFF; UPDATE CHECK_HISTORY SET HOST_ID = 'one' WHERE ID = 1",
       "its table CHECK_HISTORY, row ID 1: HOST_ID \"one\" is not a whole number from 1 to "
       "2147483647",
       false},
      {"status 42", "UPDATE CHECK_HISTORY SET STATUS = 42 WHERE ID = 2",
       "its table CHECK_HISTORY, row ID 2: STATUS 42 is not a known status (0 to 8)", false},
      {"a negative status", "UPDATE CHECK_HISTORY SET STATUS = -1 WHERE ID = 1",
       "its table CHECK_HISTORY, row ID 1: STATUS -1 is not a known status (0 to 8)", false},
      {"grade ZZZ", "UPDATE CHECK_HISTORY SET GRADE = 'ZZZ' WHERE ID = 1",
       "its table CHECK_HISTORY, row ID 1: GRADE \"ZZZ\" is not a grade (A, B, C, D, F or -)",
       false},
      {"grade E", "UPDATE CHECK_HISTORY SET GRADE = 'E' WHERE ID = 1",
       "its table CHECK_HISTORY, row ID 1: GRADE \"E\" is not a grade (A, B, C, D, F or -)", false},
      {"a long text is shown shortened",
       "UPDATE CHECK_HISTORY SET GRADE = '" + longGrade + "' WHERE ID = 1",
       "its table CHECK_HISTORY, row ID 1: GRADE \"ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ…\" "
       "is not a grade (A, B, C, D, F or -)",
       false},
      {"first seen not a date", "UPDATE CHECK_HISTORY SET FIRST_SEEN = 'not a date' WHERE ID = 2",
       "its table CHECK_HISTORY, row ID 2: FIRST_SEEN \"not a date\" is not a date and time "
       "(yyyy-mm-dd hh:nn:ss)",
       false},
      {"last seen on a day that does not exist",
       "UPDATE CHECK_HISTORY SET LAST_SEEN = '2026-02-30 10:00:00' WHERE ID = 1",
       "its table CHECK_HISTORY, row ID 1: LAST_SEEN \"2026-02-30 10:00:00\" is not a date and "
       "time (yyyy-mm-dd hh:nn:ss)",
       false},
      {"expiry in month 13", "UPDATE CHECK_HISTORY SET NOT_AFTER = '2026-13-01 00:00:00'",
       "its table CHECK_HISTORY, row ID 1: NOT_AFTER \"2026-13-01 00:00:00\" is not a date and "
       "time (yyyy-mm-dd hh:nn:ss)",
       false},
      {"a date as a number", "UPDATE CHECK_HISTORY SET NOT_BEFORE = 20260101 WHERE ID = 1",
       "its table CHECK_HISTORY, row ID 1: NOT_BEFORE \"20260101\" is not a date and time "
       "(yyyy-mm-dd hh:nn:ss)",
       false},
      {"a host created yesterday", "UPDATE HOST SET CREATED_AT = 'yesterday' WHERE ID = 2",
       "its table HOST, row ID 2: CREATED_AT \"yesterday\" is not a date and time "
       "(yyyy-mm-dd hh:nn:ss)",
       false},
      {"no checks in a run", "UPDATE CHECK_HISTORY SET CHECK_COUNT = 0 WHERE ID = 1",
       "its table CHECK_HISTORY, row ID 1: CHECK_COUNT 0 is not a whole number from 1 to "
       "2147483647",
       false},
      {"a run without a count", "UPDATE CHECK_HISTORY SET CHECK_COUNT = NULL WHERE ID = 2",
       "its table CHECK_HISTORY, row ID 2: CHECK_COUNT is empty", false},
      {"enabled twice", "UPDATE HOST SET ENABLED = 2 WHERE ID = 1",
       "its table HOST, row ID 1: ENABLED 2 is not a whole number from 0 to 1", false},
      {"self-signed 7", "UPDATE CHECK_HISTORY SET IS_SELF_SIGNED = 7 WHERE ID = 1",
       "its table CHECK_HISTORY, row ID 1: IS_SELF_SIGNED 7 is not a whole number from 0 to 1",
       false},
      {"a negative key size", "UPDATE CHECK_HISTORY SET KEY_SIZE = -1 WHERE ID = 1",
       "its table CHECK_HISTORY, row ID 1: KEY_SIZE -1 is not a whole number from 0 to "
       "2147483647",
       false},
      {"a place in the list beyond 32 bits", "UPDATE HOST SET SORT_ORDER = 4294967296 WHERE ID = 2",
       "its table HOST, row ID 2: SORT_ORDER 4294967296 is not a whole number from -2147483648 "
       "to 2147483647",
       false},
      {"an empty address", "UPDATE HOST SET ADDRESS = '' WHERE ID = 2",
       "its table HOST, row ID 2: ADDRESS is empty", false},
      {"host number 0", "INSERT INTO HOST (ID, ADDRESS) VALUES (0, 'zero.example')",
       "its table HOST, row ID 0: ID 0 is not a whole number from 1 to 2147483647", true},
      {"a negative host number", "INSERT INTO HOST (ID, ADDRESS) VALUES (-3, 'minus.example')",
       "its table HOST, row ID -3: ID -3 is not a whole number from 1 to 2147483647", true},
      {"a host number beyond 32 bits",
       "INSERT INTO HOST (ID, ADDRESS) VALUES (2147483648, 'big.example')",
       "its table HOST, row ID 2147483648: ID 2147483648 is not a whole number from 1 to "
       "2147483647",
       true},
      {"binary data for a text", "UPDATE CHECK_HISTORY SET SUBJECT_CN = x'00ff' WHERE ID = 1",
       "its table CHECK_HISTORY, row ID 1: SUBJECT_CN is not a text", false},
      {"a setting without a name", "INSERT INTO SETTING (NAME, VALUE) VALUES (NULL, '1')",
       "its table SETTING holds a row without NAME", true},
      {"binary data for a setting's name", "INSERT INTO SETTING (NAME, VALUE) VALUES (x'01', '1')",
       "its table SETTING, row NAME X'01': NAME is not a text", true},
      {"binary data for a setting", "UPDATE SETTING SET VALUE = x'01' WHERE NAME = 'TIMEOUT'",
       "its table SETTING, row NAME \"TIMEOUT\": VALUE is not a text", false},
      // Taken: what the program reads as none, as it stores it or as older
      // copies hold it; history of a host that is gone, which an import
      // leaves out.
      {"history of a host that is gone",
       "PRAGMA foreign_keys = OFF; INSERT INTO CHECK_HISTORY (ID, HOST_ID, FIRST_SEEN, LAST_SEEN, "
       "STATUS) VALUES (3, 77, '2026-03-05 14:07:09', '2026-03-05 14:07:09', 0)",
       nullptr, false},
      {"no port, port 0, no creation time",
       "UPDATE HOST SET PORT = NULL, CREATED_AT = NULL WHERE ID = 1;"
       "UPDATE HOST SET PORT = 0 WHERE ID = 2",
       nullptr, false},
      {"no grade, no dates, no key size, no flags",
       "UPDATE CHECK_HISTORY SET GRADE = NULL, NOT_BEFORE = NULL, NOT_AFTER = NULL, "
       "KEY_SIZE = NULL, IS_SELF_SIGNED = NULL; UPDATE HOST SET ENABLED = NULL, SORT_ORDER = NULL",
       nullptr, false},
      {"dates with another time separator, a date alone, the date of none",
       "UPDATE CHECK_HISTORY SET FIRST_SEEN = '2026-03-05 14.07.09', LAST_SEEN = '2026-03-06', "
       "NOT_BEFORE = '1899-12-30 00:00:00' WHERE ID = 1",
       nullptr, false},
      {"certificate dates past the calendar's ends, as earlier versions wrote them",
       "UPDATE CHECK_HISTORY SET NOT_BEFORE = '0000-12-31 19:00:00', "
       "NOT_AFTER = '10000-01-01 00:59:59' WHERE ID = 1",
       nullptr, false},
      {"every status and grade",
       "UPDATE CHECK_HISTORY SET STATUS = 8, GRADE = 'F' WHERE ID = 1;"
       "UPDATE CHECK_HISTORY SET STATUS = 0, GRADE = 'D' WHERE ID = 2",
       nullptr, false},
      {"settings outside their values (taken as stored)",
       "INSERT OR REPLACE INTO SETTING (NAME, VALUE) VALUES ('TIMEOUT', '-5'), "
       "('CHECK_INTERVAL', '0'), ('TILE_SIZE', '99'), ('DARK_MODE', '7'), ('LANGUAGE', 'Klingon')",
       nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string fixture = folder.File("fixture.db");
    { TOrvelleDB made(fixture); }
    RawExec(fixture, std::string(kProgramRows) + c.sql);
    const std::string inPlace = OpenedInPlace(folder, fixture);
    const std::string imported = Imported(folder, fixture);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(imported.starts_with("accepted")) << imported;
    } else {
      EXPECT_EQ(imported, std::string("refused: ") + c.refusal);
    }
    if (c.inPlaceToo) {
      EXPECT_EQ(inPlace, imported);
    } else {
      EXPECT_TRUE(inPlace.starts_with("accepted")) << inPlace;
    }
  }
}

// A host deleted as the README says, with sqlite3, which keeps foreign keys
// off: its history stays. The program opens such a file and keeps that
// history; its export imports, without that history, and the foreign keys
// of the imported database hold.
TEST(DatabaseRows, HistoryOfAHostDeletedWithSqlite3OpensAndIsLeftOutOfAnImport) {
  TempFolder folder;
  const std::string file = folder.File("orvelle.db");
  { TOrvelleDB made(file); }
  RawExec(file, kProgramRows);
  int status = -1;
  testing::RunCommand("sqlite3 '" + file + "' 'DELETE FROM HOST WHERE ID=1'", &status);
  ASSERT_EQ(status, 0);
  const std::string orphans = "SELECT count(*) FROM CHECK_HISTORY WHERE HOST_ID = 1";
  ASSERT_EQ(RawQuery(file, orphans), "1");
  const std::string exported = folder.File("export.db");
  {
    TOrvelleDB opened(file);
    TDatabaseLock lock(opened);
    opened.BackupTo(exported, true);
  }
  EXPECT_EQ(RawQuery(file, orphans), "1");
  const std::string live = folder.File("live.db");
  TOrvelleDB db(live);
  {
    TDatabaseLock lock(db);
    db.RestoreFrom(exported);
  }
  EXPECT_EQ(RawQuery(live, "SELECT group_concat(HOST_ID) FROM CHECK_HISTORY"), "2");
  EXPECT_EQ(RawQuery(live, "SELECT count(*) FROM pragma_foreign_key_check"), "0");
}

// The columns the program does not know stay what they were; those of its
// own get their place as in a new file, and the program's writes go on.
TEST(DatabaseUpgrade, AColumnOfItsOwnKeepsItsValuesThroughTheUpgrade) {
  TempFolder folder;
  const std::string file = folder.File("orvelle.db");
  // A type the upgrade does not write again: the values stay as stored.
  RawExec(file, std::string(kOldHosts) +
                    "ALTER TABLE HOST ADD COLUMN RANK INTEGER;"
                    "UPDATE HOST SET RANK = 7;"
                    "ALTER TABLE HOST ADD COLUMN WEIRD \"no) type\";"
                    "UPDATE HOST SET WEIRD = '12';");
  const std::string kept =
      "SELECT group_concat(ID || ':' || ifnull(RANK, 'null') || ':' || ifnull(WEIRD, 'null') || "
      "':' || typeof(WEIRD), ' ') FROM HOST";
  const std::string before = testing::RawQuery(file, kept);
  {
    TOrvelleDB db(file);
    TDatabaseLock lock(db);
    db.Exec("INSERT INTO HOST (ID, ADDRESS) VALUES (4, 'new.example')");
  }
  EXPECT_EQ(testing::RawQuery(file, kept), before + " 4:null:null:null");
  EXPECT_EQ(testing::RawQuery(file, "SELECT PORT || ENABLED || SORT_ORDER FROM HOST WHERE ID = 3"),
            "844310");
}

// A column of the file's own keeps its declared type only when that is a
// plain type name; no constraint, and no text that is no type at all,
// comes with it. In place (an older copy, rebuilt; the program's schema,
// left as it is) and imported, the program adds a host afterwards, and the
// column keeps its values.
TEST(DatabaseUpgrade, AColumnOfItsOwnBringsNoConstraintWithItsType) {
  const orvelle_test::ScopedLanguage english("English");
  struct Case {
    const char* type;
    bool kept;
  };
  const Case cases[] = {
      {"NOT NULL", false},
      {"y CHECK(0)", false},
      {"1x", false},
      {"INT 2x", false},
      {"INT DEFAULT 5", false},
      {"TEXT COLLATE NOCASE", false},
      {"INT REFERENCES HOST", false},
      {"PRIMARY KEY", false},
      {"UNIQUE", false},
      {"CONSTRAINT c", false},
      {"NULL", false},
      {"INT AS", false},
      {"GENERATED ALWAYS", false},
      {"x ON", false},
      {"VARCHAR(1 2)", false},
      {"(20)", false},
      {"INT(5) x", false},
      {"VARCHAR(20)", true},
      {"NUMERIC(10, -2)", true},
      {"UNSIGNED BIG INT", true},
      {"int8", true},
  };
  // Starts as an older copy, rebuilt in place, and as the program's schema.
  const std::string older = std::string(kOldHosts) + kOldHistory;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    std::string quoted;
    for (const char* p = c.type; *p != '\0'; ++p) quoted += *p == '"' ? "\"\"" : std::string(1, *p);
    const std::string addColumn =
        "ALTER TABLE HOST ADD COLUMN X \"" + quoted + "\"; UPDATE HOST SET X = 'kept';";
    for (const bool programSchema : {false, true}) {
      SCOPED_TRACE(programSchema ? "the program's schema" : "an older copy");
      TempFolder folder;
      const std::string fixture = folder.File("fixture.db");
      if (programSchema) {
        { TOrvelleDB made(fixture); }
        RawExec(fixture, "INSERT INTO HOST (ID, ADDRESS, PORT) VALUES (3, 'old.example', 8443);" +
                             addColumn);
      } else {
        RawExec(fixture, older + addColumn);
      }
      const std::string declared = "SELECT type FROM pragma_table_info('HOST') WHERE name = 'X'";
      const std::string values = "SELECT group_concat(ifnull(X, 'null'), ' ') FROM HOST";
      auto addHost = [](TOrvelleDB& db) {
        TSettingsManager settings(db);
        THostManager manager(db, settings);
        manager.LoadHosts();
        EXPECT_NO_THROW(manager.AddHost("new.example", 443, ""));
      };
      // In place: a file of the program's schema is not rebuilt, and the
      // type (which was never a constraint there) stays as declared.
      const std::string inPlace = folder.File("in-place.db");
      std::filesystem::copy_file(fixture, inPlace);
      try {
        TOrvelleDB db(inPlace);
        addHost(db);
      } catch (const Exception& e) {
        ADD_FAILURE() << "in place: " << e.Message();
      }
      EXPECT_EQ(RawQuery(inPlace, declared), c.kept || programSchema ? c.type : "");
      EXPECT_EQ(RawQuery(inPlace, values), "kept null");
      const std::string live = folder.File("live.db");
      try {
        TOrvelleDB db(live);
        {
          TDatabaseLock lock(db);
          db.RestoreFrom(fixture);
        }
        addHost(db);
      } catch (const Exception& e) {
        ADD_FAILURE() << "imported: " << e.Message();
      }
      EXPECT_EQ(RawQuery(live, declared), c.kept ? c.type : "");
      EXPECT_EQ(RawQuery(live, values), "kept null");
    }
  }
}

// A database the program made and used: a host whose history of Runs rows
// was added and deleted, which leaves pages free for SQLite to use again.
void WriteFreedHistory(const std::string& file, int runs) {
  TOrvelleDB db(file);
  TDatabaseLock lock(db);
  db.Exec(
      "INSERT INTO HOST (ID, ADDRESS, CREATED_AT) VALUES (1, 'a.example', '2026-03-05 "
      "14:07:09')");
  db.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
          std::to_string(runs) +
          ") INSERT INTO CHECK_HISTORY (HOST_ID, FIRST_SEEN, LAST_SEEN, STATUS, SUBJECT_CN) "
          "SELECT 1, '2026-03-05 14:07:09', '2026-03-05 14:07:09', 0, 'run' || i || '.example' "
          "FROM n");
  db.Exec("DELETE FROM CHECK_HISTORY");
}

// The header's fields of the list of free pages (big-endian, from byte 32):
// its first page and the number of free pages.
struct FreeListHeader {
  uint32_t first = 0;
  uint32_t count = 0;
};

uint32_t HeaderNumber(const std::string& bytes, size_t at) {
  uint32_t n = 0;
  for (size_t i = at; i < at + 4; ++i) n = n << 8 | static_cast<unsigned char>(bytes[i]);
  return n;
}

void PutHeaderNumber(std::string& bytes, size_t at, uint32_t n) {
  for (size_t i = at + 4; i-- > at; n >>= 8) bytes[i] = static_cast<char>(n & 0xff);
}

void ChangeFreeListHeader(const std::string& file,
                          const std::function<void(FreeListHeader&)>& change) {
  std::string bytes = testing::ReadFile(file);
  FreeListHeader header{HeaderNumber(bytes, 32), HeaderNumber(bytes, 36)};
  change(header);
  PutHeaderNumber(bytes, 32, header.first);
  PutHeaderNumber(bytes, 36, header.count);
  testing::WriteFile(file, bytes);
}

// What the sqlite3 program prints for SQL on a file.
std::string Sqlite3Says(const std::string& file, const std::string& sql) {
  int status = -1;
  std::string out = testing::RunCommand("sqlite3 '" + file + "' '" + sql + "'", &status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

// Pages that SQLite neither reads nor hands out again, lost from the list
// of free pages (a header whose list or count was cleared), are no damage:
// the file opens in place and imports, and takes new hosts. A header that
// promises SQLite free pages it has not got fails SQLite's writes: such a
// file is refused both ways, as is every other finding of the check.
TEST(DatabasePages, PagesLostFromTheListOfFreePagesAreNoDamage) {
  const orvelle_test::ScopedLanguage english("English");
  // SQLite's finding of a list of Listed free pages where the header counts
  // Counted.
  auto sizes = [](uint32_t listed, uint32_t counted) {
    return "Main freelist: size is " + std::to_string(listed) + " but should be " +
           std::to_string(counted);
  };
  struct Case {
    const char* name;
    std::function<void(FreeListHeader&)> change;
    // What SQLite's check of the file says, given the pages that were free.
    std::function<std::string(uint32_t)> finding;
    bool refused;  // both ways, for that finding
  };
  const Case cases[] = {
      {"the list and its count cleared", [](FreeListHeader& h) { h = {}; },
       [](uint32_t) { return std::string(" is never used\n"); }, false},
      {"the count cleared", [](FreeListHeader& h) { h.count = 0; },
       [&](uint32_t n) { return sizes(n, 0); }, false},
      {"the count lowered", [](FreeListHeader& h) { h.count /= 4; },
       [&](uint32_t n) { return sizes(n, n / 4); }, false},
      {"the list cleared, its count kept", [](FreeListHeader& h) { h.first = 0; },
       [&](uint32_t n) { return sizes(0, n); }, true},
      {"the count raised", [](FreeListHeader& h) { h.count += 24; },
       [&](uint32_t n) { return sizes(n, n + 24); }, true},
      {"the list beyond the end of the file, its count cleared",
       [](FreeListHeader& h) { h = {.first = 4096, .count = 0}; },
       [](uint32_t) { return std::string("Main freelist: invalid page number 4096"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string fixture = folder.File("fixture.db");
    WriteFreedHistory(fixture, 3000);
    const int free = std::stoi(testing::RawQuery(fixture, "PRAGMA freelist_count"));
    ASSERT_GT(free, 40);
    ChangeFreeListHeader(fixture, c.change);
    const std::string finding = c.finding(static_cast<uint32_t>(free));
    const std::string check = Sqlite3Says(fixture, "PRAGMA quick_check");
    EXPECT_EQ(check.rfind("*** in database main ***\n", 0), 0u) << check;
    EXPECT_NE(check.find(finding), std::string::npos) << finding << "\n" << check;

    const std::string inPlace = OpenedInPlace(folder, fixture);
    const std::string imported = Imported(folder, fixture);
    if (c.refused) {
      EXPECT_EQ(inPlace, "refused: it fails the integrity check (" + finding + ")");
      EXPECT_EQ(imported, inPlace);
      continue;
    }
    EXPECT_TRUE(inPlace.starts_with("accepted")) << inPlace;
    EXPECT_EQ(imported, inPlace);
    // The file takes a new host at its next start, as the imported copy
    // does, and the sqlite3 program reads what the program wrote.
    const std::string file = folder.File("in-place.db");
    const std::string live = folder.File("live.db");
    for (const std::string& target : {file, live}) {
      try {
        TOrvelleDB db(target);
        TSettingsManager settings(db);
        THostManager manager(db, settings);
        manager.LoadHosts();
        manager.AddHost("new.example", 443, "");
      } catch (const Exception& e) {
        ADD_FAILURE() << target << ": " << e.Message();
      }
      EXPECT_EQ(Sqlite3Says(target, "SELECT group_concat(ADDRESS, char(32)) FROM HOST"),
                "a.example new.example\n");
    }
    EXPECT_NO_THROW({ TOrvelleDB again(file); });
  }
}

// SQLite stops its check after a hundred findings unless told otherwise:
// lost free pages beyond that would hide the findings that follow, which
// the check must still reach.
TEST(DatabasePages, DamageBehindMoreThanAHundredLostPagesIsFound) {
  const orvelle_test::ScopedLanguage english("English");
  TempFolder folder;
  const std::string fixture = folder.File("fixture.db");
  WriteFreedHistory(fixture, 12000);
  ASSERT_GT(std::stoi(testing::RawQuery(fixture, "PRAGMA freelist_count")), 150);
  // A column of the file's own that says NOT NULL and holds a NULL, which
  // no examination of the program's columns looks at.
  RawExec(fixture,
          "ALTER TABLE HOST ADD COLUMN NOTE TEXT;"
          "PRAGMA writable_schema = ON;"
          "UPDATE sqlite_schema SET sql = replace(sql, 'NOTE TEXT', 'NOTE TEXT NOT NULL') "
          "WHERE name = 'HOST'");
  ChangeFreeListHeader(fixture, [](FreeListHeader& h) { h = {}; });
  const std::string cutShort = Sqlite3Says(fixture, "PRAGMA quick_check");
  EXPECT_NE(cutShort.find(" is never used\n"), std::string::npos) << cutShort;
  EXPECT_EQ(cutShort.find("NULL value"), std::string::npos) << cutShort;
  EXPECT_NE(Sqlite3Says(fixture, "PRAGMA quick_check(100000)").find("NULL value in HOST.NOTE"),
            std::string::npos);

  const char* const refusal = "refused: it fails the integrity check (NULL value in HOST.NOTE)";
  EXPECT_EQ(OpenedInPlace(folder, fixture), refusal);
  EXPECT_EQ(Imported(folder, fixture), refusal);
}

// The refusals of an import are read in the program's language, every one
// of them: the frame and the reason.
TEST(ImportRefusals, AreInTheProgramsLanguage) {
  const orvelle_test::ScopedLanguage restoreLanguage;
  TempFolder folder;
  const std::string live = folder.File("live.db");
  const std::string empty = folder.File("empty.db");
  testing::WriteFile(empty, "");
  const std::string foreign = folder.File("foreign.db");
  RawExec(foreign, "CREATE TABLE places (url TEXT)");
  const std::string noColumn = folder.File("no_column.db");
  RawExec(noColumn, "CREATE TABLE HOST (ID INTEGER PRIMARY KEY, URL TEXT)");
  const std::string missing = folder.File("missing.db");
  const std::string badPort = folder.File("bad_port.db");
  { TOrvelleDB made(badPort); }
  RawExec(badPort, "INSERT INTO HOST (ID, ADDRESS, PORT) VALUES (2, 'a.example', 99999)");
  const std::string badStatus = folder.File("bad_status.db");
  { TOrvelleDB made(badStatus); }
  RawExec(badStatus, std::string(kProgramRows) + "UPDATE CHECK_HISTORY SET STATUS = 42");
  TOrvelleDB db(live);
  struct Case {
    std::string file;
    const char* reason;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {live, "it is the database in use", {}},
      {folder.Path().string(), "it is not a regular file", {}},
      {empty, "it is empty", {}},
      {foreign, "it has no table %s", {"HOST"}},
      {noColumn, "its table %s has no column %s", {"HOST", "ADDRESS"}},
      {badPort,
       "its table %s, row %s: %s %s is not a whole number from %d to %d",
       {"HOST", "ID 2", "PORT", "99999", "1", "65535"}},
      {badStatus,
       "its table %s, row %s: %s %s is not a known status (%d to %d)",
       {"CHECK_HISTORY", "ID 1", "STATUS", "42", "0", "8"}},
  };
  auto refusal = [&](const std::string& file) -> std::string {
    try {
      TDatabaseLock lock(db);
      db.RestoreFrom(file);
    } catch (const Exception& e) {
      return e.Message();
    }
    return "(accepted)";
  };
  TLanguage& language = GetLanguage();
  for (const std::string& name : language.ListLanguages()) {
    SCOPED_TRACE(name);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.reason);
      language.SetLanguage("English");
      const std::string english = refusal(c.file);
      language.SetLanguage(name);
      std::string reason = language.Translate(c.reason);
      for (const std::string& argument : c.arguments) {
        reason.replace(reason.find('%'), 2, argument);
      }
      const std::string expected =
          FormatMessage(language.Translate("The file cannot be imported: %s"), {reason});
      EXPECT_EQ(refusal(c.file), expected);
      if (name != "English") {
        EXPECT_NE(expected, english);
      }
    }
    // A file that is not there is named, with the system's reason.
    language.SetLanguage(name);
    const std::string expected =
        FormatMessage(language.Translate("The file %s cannot be imported: %s"),
                      {missing, std::string("No such file or directory")});
    EXPECT_EQ(refusal(missing), expected);
    if (name != "English") {
      EXPECT_EQ(expected.find("cannot be imported"), std::string::npos) << expected;
    }
  }
}

}  // namespace
}  // namespace orvelle
