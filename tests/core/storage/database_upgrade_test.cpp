// Older and hand-changed copies of the database, opened in place and
// imported: nothing they hold is dropped without a word, and each file gets
// the same answer both ways.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/i18n/language.h"
#include "core/storage/database.h"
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
  try {
    { TOrvelleDB db(file); }
    return "accepted\n" + DumpTables(file);
  } catch (const EDatabaseUnusable& e) {
    EXPECT_EQ(e.Fault(), TDatabaseFault::dfDamaged);
    return "refused: " + e.Reason();
  }
}

// What an import of Fixture makes of the live database.
std::string Imported(const TempFolder& folder, const std::string& fixture) {
  const std::string live = folder.File("live.db");
  TOrvelleDB db(live);
  try {
    TDatabaseLock lock(db);
    db.RestoreFrom(fixture);
    return "accepted\n" + DumpTables(live);
  } catch (const EDatabaseImportError& e) {
    return "refused: " + e.Reason();
  }
}

TEST(DatabaseUpgrade, EachFileGetsTheSameAnswerInPlaceAndOnImport) {
  GetLanguage().SetLanguage("English");
  ScopedClock clock(
      std::make_shared<ManualClock>(LocalToUtc(EncodeDateTime(2026, 6, 1, 10, 0, 0))));
  // Made with SQL alone, or on a file the program made (with its schema).
  enum class Start { Empty, ProgramSchema };
  struct Case {
    const char* name;
    Start start;
    std::string sql;
    // Accepted: texts the rows must show; refused: the reason.
    std::vector<std::string> expected;
    bool accepted;
  };
  const Case cases[] = {
      {"older copy with history of a host that is gone",
       Start::Empty,
       std::string(kOldHosts) + kOldHistory + kOrphan,
       {"ID=2 HOST_ID=77", "ID=1 HOST_ID=3", "ADDRESS=old.example DISPLAY_NAME=null PORT=8443"},
       true},
      {"the program's schema with history of a host that is gone",
       Start::ProgramSchema,
       std::string("PRAGMA foreign_keys = OFF;"
                   "INSERT INTO HOST (ID, ADDRESS) VALUES (3, 'kept.example');"
                   "INSERT INTO CHECK_HISTORY (ID, HOST_ID, FIRST_SEEN, LAST_SEEN, STATUS) VALUES "
                   "(1, 3, 'a', 'b', 0);") +
           kOrphan,
       {"ID=2 HOST_ID=77", "ID=1 HOST_ID=3"},
       true},
      {"older copy with columns of its own",
       Start::Empty,
       std::string(kOldHosts) + kOldHistory +
           "ALTER TABLE HOST ADD COLUMN NOTE VARCHAR(20) DEFAULT 'x';"
           "UPDATE HOST SET NOTE = 'a note';"
           "ALTER TABLE CHECK_HISTORY ADD COLUMN \"Odd \"\"name\"\"\" BLOB;"
           "UPDATE CHECK_HISTORY SET \"Odd \"\"name\"\"\" = 'kept';",
       {"CREATED_AT=2026-06-01 10:00:00 HISTORY_ADDRESS=null HISTORY_PORT=null NOTE=a note",
        "Odd \"name\"=kept"},
       true},
      {"the program's schema with a column of its own",
       Start::ProgramSchema,
       std::string("ALTER TABLE SETTING ADD COLUMN CHANGED_BY TEXT;"
                   "INSERT INTO SETTING VALUES ('TIMEOUT', '45000', 'me');"),
       {"NAME=TIMEOUT VALUE=45000 CHANGED_BY=me"},
       true},
      {"a host without an address",
       Start::Empty,
       "CREATE TABLE HOST (ID INTEGER PRIMARY KEY, ADDRESS TEXT, PORT INTEGER);"
       "INSERT INTO HOST (ID, PORT) VALUES (4, 443);",
       {"its table HOST holds a row without ADDRESS"},
       false},
      {"one setting twice",
       Start::Empty,
       "CREATE TABLE SETTING (NAME TEXT, VALUE TEXT);"
       "INSERT INTO SETTING VALUES ('TIMEOUT', '1'), ('TIMEOUT', '2');" +
           std::string(kOldHosts),
       {"its table SETTING holds rows with the same NAME"},
       false},
      {"host numbers that are not whole numbers",
       Start::Empty,
       "CREATE TABLE HOST (ID TEXT PRIMARY KEY, ADDRESS TEXT NOT NULL);"
       "INSERT INTO HOST VALUES ('three', 'a.example');",
       {"its table HOST holds a row whose ID is not a whole number"},
       false},
      {"history rows that share their number",
       Start::Empty,
       std::string(kOldHosts) +
           "CREATE TABLE CHECK_HISTORY (ID INTEGER, HOST_ID INTEGER NOT NULL, FIRST_SEEN TEXT "
           "NOT NULL, LAST_SEEN TEXT NOT NULL, STATUS INTEGER NOT NULL);"
           "INSERT INTO CHECK_HISTORY VALUES (1, 3, 'a', 'b', 0), (1, 3, 'c', 'd', 0);",
       {"its table CHECK_HISTORY holds rows with the same ID"},
       false},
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
    EXPECT_EQ(inPlace, imported);
    if (c.accepted) {
      EXPECT_TRUE(inPlace.starts_with("accepted")) << inPlace;
      for (const std::string& text : c.expected) {
        EXPECT_NE(inPlace.find(text), std::string::npos) << text << "\n" << inPlace;
      }
    } else {
      ASSERT_EQ(c.expected.size(), 1u);
      EXPECT_EQ(inPlace, "refused: " + c.expected[0]);
    }
  }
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
        reason.replace(reason.find("%s"), 2, argument);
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
