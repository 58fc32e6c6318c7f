// A certificate valid from the first to the last second of the calendar
// (RFC 5280's date of no expiry), checked against a loopback server in a
// zone east of UTC and in one west of it: the history keeps dates that read,
// the file opens and imports in the other zone, and the reports show the
// dates with four-digit years.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/check/cert_checker.h"
#include "core/host_manager.h"
#include "core/i18n/language.h"
#include "core/reports/host_report.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/support/temp_folder.h"
#include "security/runtime/date_time.h"
#include "support/check_support.h"

namespace orvelle {
namespace {

using check_test::CheckEnvironment;
using check_test::PkiServer;
using testing::RawQuery;
using testing::TempFolder;

constexpr const char* kBerlin = "Europe/Berlin";
constexpr const char* kNewYork = "America/New_York";

struct ZoneCase {
  const char* name;
  const char* checkedIn;
  const char* openedIn;
  // How the stored dates begin: the end held to the calendar stands there
  // whole; the other lies within the calendar by the zone's offset then.
  const char* notBefore;
  const char* notAfter;
};

const ZoneCase kZoneCases[] = {
    {"checked east of UTC, opened west of it", kBerlin, kNewYork,
     "0001-01-01 00:", "9999-12-31 23:59:59"},
    {"checked west of UTC, opened east of it", kNewYork, kBerlin, "0001-01-01 00:00:00",
     "9999-12-31 18:"},
};

class FarDatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CheckEnvironment::Available()) GTEST_SKIP() << "openssl could not make the test PKI";
    for (const char* zone : {kBerlin, kNewYork}) {
      if (!std::filesystem::exists(std::string("/usr/share/zoneinfo/") + zone)) {
        GTEST_SKIP() << "no time-zone database";
      }
    }
    env_ = std::make_unique<CheckEnvironment>();
    GetLanguage().SetLanguage("English");
  }
  void TearDown() override { env_.reset(); }

  // The program's database in File with its settings and hosts, as a start
  // opens it.
  struct Program {
    explicit Program(const std::string& file) : db(file), settings(db), manager(db, settings) {
      manager.LoadHosts();
    }
    TOrvelleDB db;
    TSettingsManager settings;
    THostManager manager;
  };

  static void CheckAndRecord(Program& program, int32_t id, int port) {
    TCertCheckResult result;
    TCertChecker(nullptr).Check("localhost", port, result, 5000);
    ASSERT_TRUE(result.Success) << result.ErrorMessage;
    EXPECT_EQ(result.Status, TCertStatus::csOK) << result.ErrorMessage;
    program.manager.ApplyCheckResult(id, result);
  }

  // Every report format of the hosts, one after the other.
  static std::string Reports(Program& program) {
    const std::vector<THostSnapshot> hosts = program.manager.GetSnapshots();
    std::string all;
    for (TReportFormat format : {TReportFormat::rfHTML, TReportFormat::rfCSV, TReportFormat::rfText,
                                 TReportFormat::rfXML, TReportFormat::rfJSON}) {
      std::ostringstream out;
      SaveHostReport(out, format, hosts);
      all += out.str();
    }
    return all;
  }

  std::unique_ptr<CheckEnvironment> env_;
};

TEST_F(FarDatesTest, TheHistoryOpensAndImportsInAnotherZone) {
  PkiServer server("far_dates", "inter.pem");
  ASSERT_TRUE(server.Ok()) << server.Log();
  for (const ZoneCase& c : kZoneCases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string file = folder.File("orvelle.db");
    const std::string datesQuery =
        "SELECT group_concat(NOT_BEFORE || ' / ' || NOT_AFTER, ' | ') FROM CHECK_HISTORY";
    std::string notBefore;
    std::string notAfter;
    int32_t id = 0;
    {
      ScopedTimeZone zone(c.checkedIn);
      Program program(file);
      id = program.manager.AddHost("localhost", server.Port(), "Far").ID;
      CheckAndRecord(program, id, server.Port());
      notBefore = RawQuery(file, "SELECT NOT_BEFORE FROM CHECK_HISTORY");
      notAfter = RawQuery(file, "SELECT NOT_AFTER FROM CHECK_HISTORY");
      const THostSnapshot host = program.manager.GetSnapshots().at(0);
      EXPECT_GT(host.DaysLeft(), 2900000);
      EXPECT_EQ(host.Grade, 'A');
      const std::string reports = Reports(program);
      EXPECT_NE(reports.find("Dec 9999"), std::string::npos) << reports;
      EXPECT_EQ(reports.find("10000"), std::string::npos) << reports;
    }
    for (const std::string& text : {notBefore, notAfter}) {
      TDateTime read = 0;
      EXPECT_TRUE(text.size() == 19 && TryReadSQLDateTime(text, read)) << text;
    }
    EXPECT_TRUE(notBefore.starts_with(c.notBefore)) << notBefore;
    EXPECT_TRUE(notAfter.starts_with(c.notAfter)) << notAfter;

    ScopedTimeZone zone(c.openedIn);
    // The start: the file is the program's database as it stands.
    Program program(file);
    std::vector<TCheckHistoryRecord> history = program.manager.LoadHistory(id);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(DateTimeToSQLText(history[0].NotBefore), notBefore);
    EXPECT_EQ(DateTimeToSQLText(history[0].NotAfter), notAfter);
    // Checked here as well: the same run, and the reports still in range.
    CheckAndRecord(program, id, server.Port());
    EXPECT_EQ(RawQuery(file, "SELECT count(*) || '/' || CHECK_COUNT FROM CHECK_HISTORY"), "1/2");
    const std::string reports = Reports(program);
    EXPECT_NE(reports.find("Dec 9999"), std::string::npos) << reports;
    EXPECT_EQ(reports.find("10000"), std::string::npos) << reports;

    // The import: another database takes the file over and reads it alike.
    Program imported(folder.File("imported.db"));
    {
      TDatabaseLock lock(imported.db);
      imported.db.RestoreFrom(file);
    }
    imported.manager.LoadHosts();
    history = imported.manager.LoadHistory(id);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_NE(history[0].NotBefore, 0);
    EXPECT_NE(history[0].NotAfter, 0);
    EXPECT_EQ(RawQuery(folder.File("imported.db"), datesQuery), RawQuery(file, datesQuery));
  }
}

}  // namespace
}  // namespace orvelle
