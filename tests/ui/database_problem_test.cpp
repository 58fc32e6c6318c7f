// A database file that cannot serve at start: what the user is told and
// asked, and the built program with such a file beside it.

#include "ui/database_problem.h"
#include "tests/core/support/scoped_language.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/i18n/language.h"
#include "core/storage/database.h"
#include "core/storage/support/temp_folder.h"
#include "core/support/child_process.h"
#include "ui/support/fake_prompts.h"

namespace orvelle {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::ReadFile;
using testing::TempFolder;
using testing::WaitUntil;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(DatabaseProblemPrompt, NamesTheFileWhatIsWrongAndTheWayOut) {
  struct Case {
    const char* name;
    TDatabaseProblem problem;
    std::vector<std::string> says;
    const char* kind;  // the prompt: "confirm" offers the fresh start
    bool yes;          // the user's answer where asked
    TDatabaseRecovery result;
  };
  const std::string file = "/opt/orvelle/orvelle.db";
  const std::string aside = "/opt/orvelle/orvelle-unusable-20260601-100000.db";
  const Case cases[] = {
      {"noise, fresh start chosen",
       {TDatabaseFault::dfNotADatabase, file,
        "it is not a readable SQLite database (file is not a database)", aside},
       {file, "file is not a database", "overwritten", aside, "Import Configuration",
        "No ends Orvelle"},
       "confirm",
       true,
       TDatabaseRecovery::drStartFresh},
      {"another program's database, declined",
       {TDatabaseFault::dfNotOurs, file, "its table HOST has no column ADDRESS", aside},
       {file, "its table HOST has no column ADDRESS", "another program", aside},
       "confirm",
       false,
       TDatabaseRecovery::drQuit},
      {"damaged",
       {TDatabaseFault::dfDamaged, file, "it is not a readable SQLite database (malformed)", aside},
       {file, "malformed", "damaged", aside},
       "confirm",
       true,
       TDatabaseRecovery::drStartFresh},
      {"read-only",
       {TDatabaseFault::dfReadOnly, file, "it is read-only", ""},
       {"Portable mode requires a writable location.", file, "read-only",
        "chmod u+w \"" + file + "\""},
       "message",
       true,
       TDatabaseRecovery::drQuit},
      {"cannot be opened",
       {TDatabaseFault::dfCannotOpen, file, "Unable to open the database file", ""},
       {file, "Unable to open the database file", "read and write"},
       "message",
       true,
       TDatabaseRecovery::drQuit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = DatabaseProblemText(c.problem);
    for (const std::string& part : c.says)
      EXPECT_TRUE(Contains(text, part)) << part << "\n" << text;
    testing::ScopedFakePrompts fakes;
    fakes.Prompts().Answers = {c.yes};
    EXPECT_EQ(ShowDatabaseProblem(c.problem), c.result);
    ASSERT_EQ(fakes.Prompts().Calls.size(), 1u);
    EXPECT_EQ(fakes.Prompts().Calls[0].Kind, c.kind);
    EXPECT_EQ(fakes.Prompts().Calls[0].Text, text);
    EXPECT_EQ(fakes.Prompts().Calls[0].Caption, "Orvelle");
    EXPECT_EQ(fakes.Prompts().Calls[0].Icon, TPromptIcon::piWarning);
  }
}

// The translation table holds one line per text: every language shows the
// whole message in its own words, line for line as the English one, with
// the file names and the reason on their own lines as they are.
TEST(DatabaseProblemPrompt, EveryLanguageTranslatesTheWholeMessage) {
  const orvelle_test::ScopedLanguage restoreLanguage;
  const std::string file = "/home/user/.local/share/orvelle/orvelle.db";
  const std::string aside = "/home/user/.local/share/orvelle/orvelle-unusable-20260601-100000.db";
  const std::string reason = "disk I/O error";
  const TDatabaseProblem problems[] = {
      {TDatabaseFault::dfNotADatabase, file, reason, aside},
      {TDatabaseFault::dfDamaged, file, reason, ""},
      {TDatabaseFault::dfNotOurs, file, reason, aside},
      {TDatabaseFault::dfReadOnly, file, reason, ""},
      {TDatabaseFault::dfCannotOpen, file, reason, ""},
  };
  auto lines = [](const std::string& text) {
    std::vector<std::string> result;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      result.push_back(text.substr(start, end - start));
    result.push_back(text.substr(start));
    return result;
  };
  GetLanguage().SetLanguage("English");
  std::vector<std::vector<std::string>> english;
  for (const TDatabaseProblem& problem : problems)
    english.push_back(lines(DatabaseProblemText(problem)));

  for (const std::string& language : GetLanguage().ListLanguages()) {
    if (language == "English") continue;
    SCOPED_TRACE(language);
    GetLanguage().SetLanguage(language);
    for (size_t p = 0; p < std::size(problems); ++p) {
      SCOPED_TRACE(static_cast<int>(problems[p].Fault));
      const std::string text = DatabaseProblemText(problems[p]);
      const std::vector<std::string> shown = lines(text);
      ASSERT_EQ(shown.size(), english[p].size()) << text;
      for (size_t i = 0; i < shown.size(); ++i) {
        const std::string& line = english[p][i];
        if (line.empty() || line == file || line == aside || line == reason) {
          EXPECT_EQ(shown[i], line) << text;
          continue;
        }
        // The English words around the names, each piece on its own.
        std::string words = line;
        for (const std::string& name : {file, aside, reason}) {
          for (size_t at; (at = words.find(name)) != std::string::npos;)
            words.replace(at, name.size(), "\n");
        }
        for (const std::string& piece : lines(words)) {
          if (piece.size() > 3) {
            EXPECT_FALSE(Contains(text, piece)) << "left in English: " << piece;
          }
        }
      }
      if (!problems[p].AsideFileName.empty()) {
        const std::string command = GetLanguage().Translate("File") + " > " +
                                    GetLanguage().Translate("Import Configuration");
        EXPECT_TRUE(Contains(text, command)) << text;
      }
    }
  }
}

// While check results cannot be saved: the status bar's text and the
// message, for every cause, in every language's own words.
TEST(SaveProblemTexts, EveryCauseInEveryLanguage) {
  const orvelle_test::ScopedLanguage restoreLanguage;
  const std::string file = "/home/user/orvelle/orvelle.db";
  const std::string detail = "Disk I/O error occurred: disk I/O error";
  struct Case {
    TWriteFault fault;
    const char* says;  // in English
  };
  const Case cases[] = {
      {TWriteFault::wfReadOnly, "The database file is read-only."},
      {TWriteFault::wfDiskFull, "The disk is full."},
      {TWriteFault::wfLocked, "Another program has locked the database file."},
      {TWriteFault::wfOther,
       "The database file cannot be written (Disk I/O error occurred: disk "
       "I/O error)."},
  };
  for (const std::string& language : GetLanguage().ListLanguages()) {
    SCOPED_TRACE(language);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.says);
      const TSaveState state{true, c.fault, detail, 1};
      GetLanguage().SetLanguage("English");
      const std::string englishBar = SaveProblemStatusText(state);
      const std::string englishMessage = SaveProblemText(state, file);
      GetLanguage().SetLanguage(language);
      const std::string bar = SaveProblemStatusText(state);
      const std::string message = SaveProblemText(state, file);
      if (language == "English") {
        EXPECT_EQ(bar, std::string("Check results cannot be saved. ") + c.says);
        EXPECT_EQ(message, std::string("Check results cannot be saved.\n\n") + c.says + "\n" +
                               file +
                               "\n\nThe checks go on and their results are shown; they are saved "
                               "again as soon as the database file can be written.");
        continue;
      }
      EXPECT_FALSE(Contains(bar, "saved")) << bar;
      EXPECT_FALSE(Contains(message, "saved")) << message;
      EXPECT_FALSE(Contains(message, "database file")) << message;
      // The file on a line of its own, the database's own words kept.
      EXPECT_TRUE(Contains(message, "\n" + file + "\n\n")) << message;
      if (c.fault == TWriteFault::wfOther) {
        EXPECT_TRUE(Contains(message, detail)) << message;
      }
      EXPECT_NE(bar, englishBar);
      EXPECT_NE(message, englishMessage);
    }
  }
  // Chinese sentences follow each other without a blank.
  GetLanguage().SetLanguage("Chinese (Simplified)");
  EXPECT_EQ(SaveProblemStatusText({true, TWriteFault::wfDiskFull, "", 1}),
            "无法保存检查结果。磁盘已满。");
}

// A folder that takes no journal is told from a read-only file, in every
// language: the message names the folder on a line of its own and how to
// make it writable, and neither text says the file is read-only.
TEST(SaveProblemTexts, ReadOnlyFolderNamesTheFolderAndTheWayOut) {
  const orvelle_test::ScopedLanguage restoreLanguage;
  const std::string folder = "/home/user/orvelle";
  const std::string file = folder + "/orvelle.db";
  const TSaveState inFolder{true, TWriteFault::wfFolderReadOnly, "", 1};
  const TSaveState inFile{true, TWriteFault::wfReadOnly, "", 1};
  GetLanguage().SetLanguage("English");
  EXPECT_EQ(SaveProblemStatusText(inFolder),
            "Check results cannot be saved. The folder of the database file is read-only.");
  EXPECT_EQ(SaveProblemText(inFolder, file),
            "Check results cannot be saved.\n\nThe folder of the database file is read-only.\n" +
                folder +
                "\nSaving needs a journal file beside the database file. Make the folder "
                "writable (for example: chmod u+w \"" +
                folder +
                "\").\n\nThe checks go on and their results are shown; they are saved again as "
                "soon as the database file can be written.");
  for (const std::string& language : GetLanguage().ListLanguages()) {
    SCOPED_TRACE(language);
    GetLanguage().SetLanguage(language);
    const std::string message = SaveProblemText(inFolder, file);
    EXPECT_TRUE(Contains(message, "\n" + folder + "\n")) << message;
    EXPECT_TRUE(Contains(message, "chmod u+w \"" + folder + "\"")) << message;
    EXPECT_FALSE(Contains(message, file)) << message;
    EXPECT_NE(SaveProblemStatusText(inFolder), SaveProblemStatusText(inFile));
    EXPECT_FALSE(Contains(SaveProblemStatusText(inFolder),
                          GetLanguage().Translate("The database file is read-only.")));
    if (language != "English") {
      EXPECT_FALSE(Contains(message, "journal file")) << message;
    }
  }
}

// The history tab's note while the database cannot give the history, for
// every cause: one line, in every language's own words, the database's own
// message kept.
TEST(HistoryNote, OneLineInEveryLanguage) {
  const orvelle_test::ScopedLanguage restoreLanguage;
  const std::string detail = "Disk I/O error occurred: disk I/O error";
  struct Case {
    TWriteFault fault;
    const char* says;  // in English, after "The history is temporarily unavailable. "
  };
  const Case cases[] = {
      {TWriteFault::wfLocked, "Another program has locked the database file."},
      {TWriteFault::wfReadOnly, "The database file is read-only."},
      {TWriteFault::wfFolderReadOnly, "The folder of the database file is read-only."},
      {TWriteFault::wfDiskFull, "The disk is full."},
      {TWriteFault::wfOther,
       "The database file cannot be read (Disk I/O error occurred: disk I/O error)."},
  };
  for (const std::string& language : GetLanguage().ListLanguages()) {
    SCOPED_TRACE(language);
    GetLanguage().SetLanguage(language);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.says);
      const std::string note = HistoryUnavailableText(c.fault, detail);
      EXPECT_FALSE(Contains(note, "\n")) << note;
      // Chinese and Japanese sentences follow each other without a blank.
      EXPECT_FALSE(Contains(note, "\u3002 ")) << note;
      if (language == "English") {
        EXPECT_EQ(note, std::string("The history is temporarily unavailable. ") + c.says);
        continue;
      }
      EXPECT_FALSE(Contains(note, "history")) << note;
      EXPECT_FALSE(Contains(note, "database file")) << note;
      EXPECT_FALSE(Contains(note, "read")) << note;
      EXPECT_EQ(Contains(note, detail), c.fault == TWriteFault::wfOther) << note;
    }
  }
}

// The built program in a folder of its own, with the prompts written to a
// log and answered as Answer says.
class ProgramDatabaseStart : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::copy_file(ORVELLE_PROGRAM, program_); }

  std::unique_ptr<ChildProcess> Start(const std::string& answer) {
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{program_.string()},
        std::map<std::string, std::string>{{"QT_QPA_PLATFORM", "offscreen"},
                                           {"XDG_RUNTIME_DIR", folder_.Path().string()},
                                           {"ORVELLE_PROMPT_LOG", log_},
                                           {"ORVELLE_PROMPT_ANSWER", answer},
                                           {"ORVELLE_VIEW_DUMP", dump_.string()},
                                           {"ASAN_OPTIONS", "detect_leaks=0"}});
  }

  std::string Log() { return std::filesystem::exists(log_) ? ReadFile(log_) : ""; }

  // Waits until the window's status bar begins with Total ("Total: 1"),
  // then ends the program; false when the window never showed it.
  bool ShowsThenEnds(ChildProcess& orvelle, const std::string& total) {
    const bool shown = WaitUntil(
        [&] {
          return std::filesystem::exists(dump_ / "statusbar.txt") &&
                 ReadFile((dump_ / "statusbar.txt").string()).rfind(total + "\n", 0) == 0;
        },
        60s);
    orvelle.Kill(SIGTERM);
    orvelle.WaitExit(20s);
    return shown;
  }

  TempFolder folder_;
  std::filesystem::path program_ = folder_.Path() / "orvelle";
  std::string db_ = folder_.File("orvelle.db");
  std::string log_ = folder_.File("prompts.log");
  std::filesystem::path dump_ = folder_.Path() / "dump";
};

TEST_F(ProgramDatabaseStart, NoiseIsReportedAndLeftAsItWasWhenTheUserDeclines) {
  std::string noise(8192, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919u) >> 3);
  testing::WriteFile(db_, noise);
  auto orvelle = Start("no");
  EXPECT_EQ(orvelle->WaitExit(60s), 1) << Log();
  EXPECT_EQ(ReadFile(db_), noise);
  const std::string log = Log();
  EXPECT_EQ(log.rfind("confirm\nOrvelle\n", 0), 0u) << log;
  EXPECT_TRUE(Contains(log, db_)) << log;
  EXPECT_TRUE(Contains(log, "file is not a database")) << log;
  EXPECT_FALSE(std::filesystem::exists(dump_)) << "no window was made";
}

// A file edited by hand opens at start without a word: history of a host
// deleted with sqlite3 (which keeps foreign keys off) stays, unshown, and a
// status, grade or count the program never writes is read as it stands.
TEST_F(ProgramDatabaseStart, HandEditedRowsOpenAndTheirHostsAreShown) {
  { TOrvelleDB made(db_); }
  testing::RawExec(db_,
                   "INSERT INTO SETTING (NAME, VALUE) VALUES ('DATA_RETENTION_DAYS', '0');"
                   "INSERT INTO HOST (ID, ADDRESS, ENABLED) VALUES (1, 'a.example', 0), "
                   "(2, 'b.example', 0);"
                   "INSERT INTO CHECK_HISTORY (ID, HOST_ID, FIRST_SEEN, LAST_SEEN, CHECK_COUNT, "
                   "STATUS, GRADE) VALUES (1, 1, '2026-03-05 14:07:09', '2026-03-05 14:07:09', 0, "
                   "42, 'E'), (2, 2, '2026-03-05 14:07:09', '2026-03-05 14:07:09', 1, 0, 'A')");
  int status = -1;
  testing::RunCommand("sqlite3 '" + db_ + "' 'DELETE FROM HOST WHERE ID=2'", &status);
  ASSERT_EQ(status, 0);
  auto orvelle = Start("no");
  EXPECT_TRUE(ShowsThenEnds(*orvelle, "Total: 1")) << Log();
  EXPECT_EQ(Log(), "") << "nothing was asked";
  EXPECT_EQ(testing::RawQuery(db_, "SELECT group_concat(HOST_ID) FROM CHECK_HISTORY"), "1,2");
}

// A file whose header lost its list of free pages (history added and
// deleted, then the list's first page and count cleared) holds pages that
// nothing uses, which SQLite reads and writes past: it opens at start
// without a word.
TEST_F(ProgramDatabaseStart, AFileThatLostItsFreePagesOpensWithoutAWord) {
  {
    TOrvelleDB made(db_);
    TDatabaseLock lock(made);
    made.Exec("INSERT INTO HOST (ID, ADDRESS, ENABLED) VALUES (1, 'a.example', 0)");
    made.Exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO CHECK_HISTORY (HOST_ID, FIRST_SEEN, LAST_SEEN, STATUS) SELECT 1, "
        "'2026-03-05 14:07:09', '2026-03-05 14:07:09', 0 FROM n");
    made.Exec("DELETE FROM CHECK_HISTORY");
  }
  std::string bytes = ReadFile(db_);
  for (size_t i = 32; i < 40; ++i) bytes[i] = '\0';
  testing::WriteFile(db_, bytes);
  const std::string check = testing::RawQuery(db_, "PRAGMA quick_check");
  ASSERT_TRUE(Contains(check, " is never used")) << check;
  auto orvelle = Start("no");
  EXPECT_TRUE(ShowsThenEnds(*orvelle, "Total: 1")) << Log();
  EXPECT_EQ(Log(), "") << "nothing was asked";
  EXPECT_EQ(testing::RawQuery(db_, "SELECT ADDRESS FROM HOST"), "a.example");
}

TEST_F(ProgramDatabaseStart, ForeignDatabaseIsMovedAsideWithConsentAndANewOneServes) {
  testing::RawExec(db_,
                   "CREATE TABLE HOST (ID INTEGER PRIMARY KEY, NAME TEXT);"
                   "INSERT INTO HOST (NAME) VALUES ('not ours')");
  const std::string before = ReadFile(db_);
  auto orvelle = Start("yes");
  // The window runs on a new, empty database.
  EXPECT_TRUE(ShowsThenEnds(*orvelle, "Total: 0")) << Log();
  const std::string log = Log();
  EXPECT_TRUE(Contains(log, "its table HOST has no column ADDRESS")) << log;
  std::vector<std::filesystem::path> aside;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
    if (Contains(entry.path().filename().string(), "orvelle-unusable-")) aside.push_back(entry);
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(Contains(log, aside[0].string())) << log;
  EXPECT_EQ(ReadFile(aside[0].string()), before);
  EXPECT_EQ(testing::RawQuery(db_, "SELECT count(*) FROM HOST"), "0");
  EXPECT_EQ(testing::RawQuery(db_,
                              "SELECT count(*) FROM pragma_table_info('HOST') WHERE name = "
                              "'ADDRESS'"),
            "1");
}

}  // namespace
}  // namespace orvelle
