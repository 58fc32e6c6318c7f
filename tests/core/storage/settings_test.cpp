#include "core/storage/settings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <span>
#include <string>
#include <thread>

#include "core/i18n/language.h"
#include "core/storage/database.h"
#include "core/storage/support/temp_folder.h"
#include "tests/core/support/scoped_language.h"

namespace orvelle {
namespace {

using testing::RawExec;
using testing::RawQuery;
using testing::TempFolder;

class SettingsTest : public ::testing::Test {
 protected:
  // A stored row, written outside the program as an older or foreign file
  // would have it.
  void Store(const std::string& name, const char* value) {
    std::string v = value == nullptr ? "NULL" : "'" + std::string(value) + "'";
    RawExec(file_, "INSERT INTO SETTING (NAME, VALUE) VALUES ('" + name + "', " + v + ")");
  }

  // One stored integer setting and what a freshly loaded manager reads for it.
  struct StoredIntCase {
    const char* name;
    const char* stored;  // nullptr: NULL
    int default_value;
    int expected;
  };

  // Each case alone in the table, read back by the upper-case name.
  void ExpectStoredIntReads(std::span<const StoredIntCase> cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + "=" + (c.stored ? c.stored : "NULL"));
      RawExec(file_, "DELETE FROM SETTING");
      Store(c.name, c.stored);
      TSettingsManager s(db_);
      std::string upper = c.name;
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_EQ(s.GetInt(upper, c.default_value), c.expected);
    }
  }

  TempFolder folder_;
  std::string file_ = folder_.File("orvelle.db");
  TOrvelleDB db_{file_};
};

TEST_F(SettingsTest, EmptyDatabaseGivesEveryDefault) {
  TSettingsManager s(db_);
  using namespace settings;
  EXPECT_EQ(s.GetInt(kCheckInterval, kDefaultCheckInterval), 86400000);
  EXPECT_EQ(s.GetInt(kTimeout, kDefaultTimeout), 30000);
  EXPECT_EQ(s.GetInt(kDataRetentionDays, kDefaultDataRetentionDays), 90);
  EXPECT_EQ(s.GetBool(kStartMinimised, kDefaultStartMinimised), false);
  EXPECT_EQ(s.GetInt(kDarkMode, kDefaultDarkMode), 2);
  EXPECT_EQ(s.GetBool(kMinimiseToTray, kDefaultMinimiseToTray), false);
  EXPECT_EQ(s.GetBool(kAlertNotifications, kDefaultAlertNotifications), true);
  EXPECT_EQ(s.GetBool(kAlertOnExpiring, kDefaultAlertOnExpiring), true);
  EXPECT_EQ(s.GetBool(kAlertOnExpired, kDefaultAlertOnExpired), true);
  EXPECT_EQ(s.GetBool(kAlertOnError, kDefaultAlertOnError), true);
  EXPECT_EQ(s.GetBool(kAlertOnRecovery, kDefaultAlertOnRecovery), false);
  EXPECT_EQ(s.GetInt(kTileSize, kDefaultTileSize), 1);
  EXPECT_EQ(s.GetString(kColorScheme, ""), "");
  EXPECT_EQ(s.GetString(kLanguage, "fallback"), "fallback");
  EXPECT_EQ(RawQuery(file_, "SELECT count(*) FROM SETTING"), "0");
  // No stored language: the one of the user's locale, English when it has no section.
  std::string expected = TLanguage::DefaultLanguageName();
  if (GetLanguage().FindSection(expected) == nullptr) expected = "English";
  EXPECT_EQ(GetLanguage().CurrentLanguage(), expected);
}

TEST_F(SettingsTest, ChangesSurviveSaveAndAFreshLoad) {
  {
    TSettingsManager s(db_);
    s.SetInt(settings::kTimeout, 45000);
    s.SetBool(settings::kMinimiseToTray, true);
    s.SetString(settings::kColorScheme, "Citrus");
    EXPECT_EQ(s.GetInt(settings::kTimeout, 30000), 45000);
    // Nothing reaches the file before Save.
    EXPECT_EQ(RawQuery(file_, "SELECT count(*) FROM SETTING"), "0");
    s.Save();
  }
  EXPECT_EQ(RawQuery(file_, "SELECT VALUE FROM SETTING WHERE NAME = 'MINIMISE_TO_TRAY'"), "1");
  TSettingsManager fresh(db_);
  EXPECT_EQ(fresh.GetInt(settings::kTimeout, 30000), 45000);
  EXPECT_TRUE(fresh.GetBool(settings::kMinimiseToTray, false));
  EXPECT_EQ(fresh.GetString(settings::kColorScheme, ""), "Citrus");
}

TEST_F(SettingsTest, StoredTextsAreReadWithTheReadersDefaults) {
  const StoredIntCase cases[] = {
      {"CHECK_INTERVAL", "abc", 86400000, 86400000},
      {"CHECK_INTERVAL", "43200000", 86400000, 43200000},
      {"CHECK_INTERVAL", "", 86400000, 86400000},
      {"CHECK_INTERVAL", nullptr, 86400000, 86400000},
      {"timeout", "45000", 30000, 45000},  // names ignore case
      {"DATA_RETENTION_DAYS", "-3", 90, -3},
      {"DATA_RETENTION_DAYS", "+7", 90, 7},
      {"DATA_RETENTION_DAYS", " 7", 90, 90},
      {"DATA_RETENTION_DAYS", "7 days", 90, 90},
      {"DATA_RETENTION_DAYS", "99999999999", 90, 90},
      {"DATA_RETENTION_DAYS", "0x10", 90, 90},
      {"TILE_SIZE", "2", 1, 2},
  };
  ExpectStoredIntReads(cases);
}

TEST_F(SettingsTest, Booleans) {
  Store("ALERT_ON_ERROR", "2");
  Store("ALERT_ON_EXPIRED", "0");
  Store("ALERT_ON_RECOVERY", "yes");
  TSettingsManager s(db_);
  EXPECT_TRUE(s.GetBool(settings::kAlertOnError, false));
  EXPECT_FALSE(s.GetBool(settings::kAlertOnExpired, true));
  EXPECT_FALSE(s.GetBool(settings::kAlertOnRecovery, false));
  EXPECT_TRUE(s.GetBool(settings::kAlertOnRecovery, true));
}

TEST_F(SettingsTest, EmptyValueReadsAsMissingAlsoAfterARestart) {
  Store("COLOR_SCHEME", "Sunset");
  {
    TSettingsManager s(db_);
    EXPECT_EQ(s.GetString(settings::kColorScheme, ""), "Sunset");
    s.SetString(settings::kColorScheme, "");
    EXPECT_EQ(s.GetString(settings::kColorScheme, "none"), "none");
    s.Save();
  }
  EXPECT_EQ(RawQuery(file_, "SELECT typeof(VALUE) FROM SETTING WHERE NAME = 'COLOR_SCHEME'"),
            "null");
  TSettingsManager fresh(db_);
  EXPECT_EQ(fresh.GetString(settings::kColorScheme, ""), "");
}

// Any whole number is read as stored, also one its setting names nothing
// for: each reader treats those itself.
TEST_F(SettingsTest, IntegersAreReadAsStoredWhateverTheSetting) {
  const StoredIntCase cases[] = {
      {"TIMEOUT", "500000", 30000, 500000},
      {"TIMEOUT", "500", 30000, 500},
      {"TIMEOUT", "0", 30000, 0},
      {"TIMEOUT", "-5", 30000, -5},
      {"TIMEOUT", "2147483647", 30000, 2147483647},
      {"CHECK_INTERVAL", "0", 86400000, 0},
      {"CHECK_INTERVAL", "-1", 86400000, -1},
      {"CHECK_INTERVAL", "3600000", 86400000, 3600000},
      {"TILE_SIZE", "5", 1, 5},
      {"TILE_SIZE", "-1", 1, -1},
      {"DARK_MODE", "7", 2, 7},
      {"DARK_MODE", "-1", 2, -1},
      {"DATA_RETENTION_DAYS", "100000", 90, 100000},
  };
  ExpectStoredIntReads(cases);
  // Values set in memory are read the same way.
  TSettingsManager s(db_);
  s.SetInt(settings::kTimeout, 0);
  s.SetInt(settings::kCheckInterval, -5);
  s.SetInt(settings::kTileSize, 3);
  EXPECT_EQ(s.GetInt(settings::kTimeout, settings::kDefaultTimeout), 0);
  EXPECT_EQ(s.GetInt(settings::kCheckInterval, settings::kDefaultCheckInterval), -5);
  EXPECT_EQ(s.GetInt(settings::kTileSize, settings::kDefaultTileSize), 3);
}

TEST_F(SettingsTest, FailedSaveWritesNothingAndKeepsMemory) {
  Store("TILE_SIZE", "0");
  RawExec(file_,
          "CREATE TRIGGER REFUSE_SCHEME BEFORE INSERT ON SETTING WHEN NEW.NAME = 'COLOR_SCHEME' "
          "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  TSettingsManager s(db_);
  s.SetInt(settings::kTileSize, 2);
  s.SetInt(settings::kTimeout, 45000);
  s.SetString(settings::kColorScheme, "Sunset");
  try {
    s.Save();
    ADD_FAILURE() << "Save reported success";
  } catch (const ESQLiteException& e) {
    EXPECT_EQ(std::string(e.what()), "Abort due to constraint violation: refused by test");
  }
  EXPECT_EQ(db_.LockDepth(), 0);
  EXPECT_EQ(RawQuery(file_, "SELECT group_concat(NAME || '=' || VALUE) FROM SETTING"),
            "TILE_SIZE=0");
  EXPECT_EQ(s.GetInt(settings::kTileSize, 1), 2);
  EXPECT_EQ(s.GetString(settings::kColorScheme, ""), "Sunset");
  // The connection is usable again: no transaction is left open.
  RawExec(file_, "DROP TRIGGER REFUSE_SCHEME");
  s.Save();
  EXPECT_EQ(TSettingsManager(db_).GetInt(settings::kTimeout, 30000), 45000);
}

TEST_F(SettingsTest, SaveLeavesRowsItDoesNotHold) {
  TSettingsManager s(db_);
  Store("SOMETHING_ELSE", "kept");
  s.SetInt(settings::kDarkMode, 1);
  s.Save();
  EXPECT_EQ(RawQuery(file_, "SELECT VALUE FROM SETTING WHERE NAME = 'SOMETHING_ELSE'"), "kept");
  EXPECT_EQ(RawQuery(file_, "SELECT VALUE FROM SETTING WHERE NAME = 'DARK_MODE'"), "1");
}

TEST_F(SettingsTest, NamesDifferingInCaseAreOneSettingTheLaterRowWins) {
  Store("timeout", "40000");
  Store("TIMEOUT", "50000");
  TSettingsManager s(db_);
  EXPECT_EQ(s.GetInt(settings::kTimeout, 30000), 50000);
  // Writing through any spelling replaces the row that was read.
  s.SetInt("Timeout", 60000);
  s.Save();
  EXPECT_EQ(RawQuery(file_, "SELECT VALUE FROM SETTING WHERE NAME = 'timeout'"), "60000");
}

TEST_F(SettingsTest, LoadAppliesTheStoredLanguage) {
  Store("LANGUAGE", "No Such Language");
  TSettingsManager s(db_);
  EXPECT_EQ(GetLanguage().CurrentLanguage(), "English");
  RawExec(file_, "UPDATE SETTING SET VALUE = 'English'");
  s.Load();
  EXPECT_EQ(GetLanguage().CurrentLanguage(), "English");
  EXPECT_EQ(s.GetString(settings::kLanguage, ""), "English");
}

// Settings taken while the program runs may leave its language as it is:
// the stored one is then the next start's.
TEST_F(SettingsTest, LoadCanLeaveTheLanguageInUse) {
  const orvelle_test::ScopedLanguage kept;
  TSettingsManager s(db_);
  GetLanguage().SetLanguage("German");
  Store("LANGUAGE", "French");
  Store("TIMEOUT", "40000");
  s.Load(TLanguageSwitch::lsKeep);
  EXPECT_EQ(GetLanguage().CurrentLanguage(), "German");
  EXPECT_EQ(s.GetString(settings::kLanguage, ""), "French");
  EXPECT_EQ(s.GetInt(settings::kTimeout, settings::kDefaultTimeout), 40000);
  s.Load();
  EXPECT_EQ(GetLanguage().CurrentLanguage(), "French");
}

TEST_F(SettingsTest, ReadersOnOtherThreadsSeeWholeValues) {
  TSettingsManager s(db_);
  std::atomic<bool> bad{false};
  std::thread reader([&] {
    for (int i = 0; i < 20000; ++i) {
      int v = s.GetInt(settings::kCheckInterval, settings::kDefaultCheckInterval);
      if (v != settings::kDefaultCheckInterval && v != 21600000) bad = true;
    }
  });
  for (int i = 0; i < 2000; ++i) {
    s.SetInt(settings::kCheckInterval, i % 2 == 0 ? 21600000 : 86400000);
    s.SetString("EXTRA_" + std::to_string(i), "x");  // grows the list under the reader
  }
  reader.join();
  EXPECT_FALSE(bad.load());
}

TEST_F(SettingsTest, SingleSettingsUseTheSingleDatabase) {
  Store("TILE_SIZE", "0");
  SetDatabase(std::make_unique<TOrvelleDB>(file_));
  // Loaded from the installed database on first use...
  TSettingsManager& single = GetSettings();
  EXPECT_EQ(single.GetInt(settings::kTileSize, 1), 0);
  // ...kept, not loaded again: a change in memory is still there...
  single.SetInt(settings::kTileSize, 2);
  EXPECT_EQ(GetSettings().GetInt(settings::kTileSize, 1), 2);
  // ...and saved into the installed database's file.
  GetSettings().Save();
  EXPECT_EQ(RawQuery(file_, "SELECT VALUE FROM SETTING WHERE NAME = 'TILE_SIZE'"), "2");
  // After FreeSettings the next use loads afresh.
  Store("DARK_MODE", "1");
  FreeSettings();
  EXPECT_EQ(GetSettings().GetInt(settings::kDarkMode, 2), 1);
  FreeSettings();
  FreeDatabase();
}

// Loading looks each name up once: a file with 100,000 setting names (an
// imported one, say) loads in well under a second, not in minutes.
TEST_F(SettingsTest, ManyNamesLoadInLinearTime) {
  RawExec(file_,
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
          "INSERT INTO SETTING (NAME, VALUE) SELECT 'NAME_' || i, i FROM n");
  Store("timeout", "45000");
  Store("TimeOut", "47000");  // the later of two spellings wins
  auto start = std::chrono::steady_clock::now();
  TSettingsManager s(db_);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The quadratic load took minutes under the sanitizers; the linear one takes
  // seconds, and a minute leaves room for a ThreadSanitizer run on a machine
  // with more work than cores.
  EXPECT_LT(seconds, 60.0);
  EXPECT_EQ(s.GetInt("name_77777", 0), 77777);
  EXPECT_EQ(s.GetInt(settings::kTimeout, 30000), 47000);
  s.SetInt("Name_5", 6);
  EXPECT_EQ(s.GetInt("NAME_5", 0), 6);
}

}  // namespace
}  // namespace orvelle
