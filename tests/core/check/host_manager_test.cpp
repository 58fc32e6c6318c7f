#include "core/host_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/display.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/support/failing_file_layer.h"
#include "core/storage/support/temp_folder.h"
#include "security/runtime/date_time.h"
#include "tests/core/support/scoped_language.h"

// The host list, its table and the history, on a real database file. The
// check thread against loopback servers is in check_thread_test.cpp.

namespace orvelle {
namespace {

using S = TCertStatus;
// One second as a fraction of a day.
constexpr double kSecond = 1.0 / 86400;
using testing::RawExec;
using testing::RawQuery;
using testing::TempFolder;

class HostManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(); }

  void Open() {
    manager_.reset();
    settings_.reset();
    db_.reset();
    db_ = std::make_unique<TOrvelleDB>(File());
    settings_ = std::make_unique<TSettingsManager>(*db_);
    manager_ = std::make_unique<THostManager>(*db_, *settings_);
  }
  std::string File() const { return folder_.File("orvelle.db"); }
  std::string Query(const std::string& sql) { return RawQuery(File(), sql); }

  std::vector<int32_t> IDs() {
    std::vector<int32_t> ids;
    for (const auto& s : manager_->GetSnapshots()) ids.push_back(s.ID);
    return ids;
  }
  std::vector<int32_t> SortOrders() {
    std::vector<int32_t> orders;
    for (const auto& s : manager_->GetSnapshots()) orders.push_back(s.SortOrder);
    return orders;
  }
  std::string StoredOrder() {
    return Query(
        "SELECT group_concat(ID || ':' || SORT_ORDER, ' ') FROM (SELECT * FROM HOST ORDER BY ID)");
  }

  TempFolder folder_;
  std::unique_ptr<TOrvelleDB> db_;
  std::unique_ptr<TSettingsManager> settings_;
  std::unique_ptr<THostManager> manager_;
};

TEST_F(HostManagerTest, HostsAreStoredAndLoadedInOrder) {
  const int32_t a = manager_->AddHost("a.example", 443, "Alpha").ID;
  const int32_t b = manager_->AddHost("b.example", 8443, "").ID;
  const int32_t c = manager_->AddHost("c.example", 443, "Gamma").ID;
  EXPECT_EQ(SortOrders(), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_GT(a, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(Query("SELECT count(*) FROM HOST"), "3");
  // An empty display name is stored as NULL and reads back empty.
  EXPECT_EQ(Query("SELECT DISPLAY_NAME IS NULL FROM HOST WHERE ID = " + std::to_string(b)), "1");

  {
    THostManagerLock lock(*manager_);
    THost* host = manager_->FindHost(c);
    ASSERT_NE(host, nullptr);
    host->Address = "c2.example";
    host->Enabled = false;
    host->Port = 0;
    manager_->UpdateHost(*host);
    EXPECT_EQ(manager_->FindHost(12345), nullptr);
  }
  // A stored port of 0 (or NULL) loads as 443.
  RawExec(File(), "UPDATE HOST SET PORT = NULL WHERE ID = " + std::to_string(b));

  Open();
  manager_->LoadHosts();
  const auto hosts = manager_->GetSnapshots();
  ASSERT_EQ(hosts.size(), 3u);
  EXPECT_EQ(hosts[0].Address, "a.example");
  EXPECT_EQ(hosts[0].DisplayName, "Alpha");
  EXPECT_EQ(hosts[1].DisplayName, "");
  EXPECT_EQ(hosts[1].Port, 443);
  EXPECT_EQ(hosts[2].Address, "c2.example");
  EXPECT_EQ(hosts[2].Port, 443);
  EXPECT_FALSE(hosts[2].Enabled);
  // After a start every host waits for its first check.
  for (const auto& h : hosts) {
    EXPECT_EQ(h.Status, S::csPending);
    EXPECT_EQ(h.Grade, NoGrade);
  }
}

TEST_F(HostManagerTest, CreationTimeIsKeptAndUpdatesLeaveIt) {
  const TDateTime fixed = EncodeDateTime(2026, 3, 5, 14, 30, 15, 0);
  THost* host;
  {
    ScopedClock clock(std::make_shared<ManualClock>(LocalToUtc(fixed)));
    host = &manager_->AddHost("a.example", 443, "");
  }
  EXPECT_EQ(Query("SELECT CREATED_AT FROM HOST"), "2026-03-05 14:30:15");
  manager_->UpdateHost(*host);
  EXPECT_EQ(Query("SELECT CREATED_AT FROM HOST"), "2026-03-05 14:30:15");
}

TEST_F(HostManagerTest, ReorderMovesListedHostsFirst) {
  const int32_t a = manager_->AddHost("a", 443, "").ID;
  const int32_t b = manager_->AddHost("b", 443, "").ID;
  const int32_t c = manager_->AddHost("c", 443, "").ID;
  const auto order = [&](int32_t x, int32_t y, int32_t z) { return std::vector<int32_t>{x, y, z}; };

  manager_->ReorderHosts({c, b, a});
  EXPECT_EQ(IDs(), order(c, b, a));
  EXPECT_EQ(SortOrders(), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(Query("SELECT group_concat(ID, ' ') FROM (SELECT ID FROM HOST ORDER BY SORT_ORDER)"),
            std::to_string(c) + " " + std::to_string(b) + " " + std::to_string(a));

  // Only the last one listed: it moves first, the others keep their order
  // and their old SortOrder values.
  manager_->ReorderHosts({a});
  EXPECT_EQ(IDs(), order(a, c, b));
  EXPECT_EQ(SortOrders(), (std::vector<int32_t>{0, 0, 1}));

  // Unknown IDs change nothing in memory and no row in the table.
  manager_->ReorderHosts({999, b});
  EXPECT_EQ(IDs(), order(b, a, c));
  EXPECT_EQ(Query("SELECT SORT_ORDER FROM HOST WHERE ID = " + std::to_string(b)), "1");
}

TEST_F(HostManagerTest, FailedReorderKeepsTheStoredOrder) {
  const int32_t a = manager_->AddHost("a", 443, "").ID;
  const int32_t b = manager_->AddHost("b", 443, "").ID;
  const std::string before = StoredOrder();
  RawExec(File(), "CREATE TRIGGER NO_MOVE BEFORE UPDATE OF SORT_ORDER ON HOST WHEN NEW.ID = " +
                      std::to_string(a) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  Open();
  manager_->LoadHosts();
  EXPECT_THROW(manager_->ReorderHosts({b, a}), ESQLiteException);
  // The new order in memory, the old one in the file, and the database
  // usable afterwards.
  EXPECT_EQ(IDs(), (std::vector<int32_t>{b, a}));
  EXPECT_EQ(StoredOrder(), before);
  manager_->AddHost("c", 443, "");
  EXPECT_EQ(Query("SELECT count(*) FROM HOST"), "3");
}

TEST_F(HostManagerTest, RemovalTakesTheHistoryAndANewHostStillGoesLast) {
  const int32_t a = manager_->AddHost("a", 443, "").ID;
  const int32_t b = manager_->AddHost("b", 443, "").ID;
  const int32_t c = manager_->AddHost("c", 443, "").ID;
  TCertCheckResult failed;
  failed.Status = S::csUnreachable;
  failed.ErrorMessage = "refused";
  manager_->ApplyCheckResult(b, failed);
  manager_->ApplyCheckResult(c, failed);
  ASSERT_EQ(Query("SELECT count(*) FROM CHECK_HISTORY"), "2");

  const auto before = manager_->GetSnapshots();
  manager_->RemoveHost(4242);  // names no host
  EXPECT_EQ(manager_->GetSnapshots().size(), 3u);
  manager_->RemoveHost(b);
  EXPECT_EQ(IDs(), (std::vector<int32_t>{a, c}));
  EXPECT_EQ(Query("SELECT count(*) FROM CHECK_HISTORY WHERE HOST_ID = " + std::to_string(b)), "0");
  EXPECT_EQ(Query("SELECT count(*) FROM CHECK_HISTORY"), "1");
  // Snapshots taken before are copies.
  EXPECT_EQ(before[1].Address, "b");

  // Two hosts are left but c has SortOrder 2: the count alone would tie
  // with it and load in either order.
  const int32_t d = manager_->AddHost("d", 443, "").ID;
  EXPECT_EQ(SortOrders(), (std::vector<int32_t>{0, 2, 3}));
  Open();
  manager_->LoadHosts();
  EXPECT_EQ(IDs(), (std::vector<int32_t>{a, c, d}));

  // A result for a removed host writes nothing.
  manager_->ApplyCheckResult(b, failed);
  EXPECT_EQ(Query("SELECT count(*) FROM CHECK_HISTORY"), "1");
}

// A place at the end of the range, as a file may hold it: the new host
// takes that place too, after it in the list.
TEST_F(HostManagerTest, ANewHostAfterTheLastPlaceOfTheRangeTakesThatPlace) {
  const int32_t a = manager_->AddHost("a", 443, "").ID;
  RawExec(File(), "UPDATE HOST SET SORT_ORDER = 2147483647");
  manager_->LoadHosts();
  const int32_t b = manager_->AddHost("b", 443, "").ID;
  EXPECT_EQ(IDs(), (std::vector<int32_t>{a, b}));
  EXPECT_EQ(SortOrders(), (std::vector<int32_t>{2147483647, 2147483647}));
  EXPECT_EQ(StoredOrder(), std::to_string(a) + ":2147483647 " + std::to_string(b) + ":2147483647");
}

// A host let go of while the program runs may still be in a check round,
// whose result carries its ID: no new host takes that ID, neither above the
// largest one nor, once the largest possible ID is in use, from the gaps.
TEST_F(HostManagerTest, AnIDLetGoOfIsNotHandedOutAgain) {
  const int32_t a = manager_->AddHost("a", 443, "").ID;
  const int32_t b = manager_->AddHost("b", 443, "").ID;
  manager_->RemoveHost(b);
  const int32_t c = manager_->AddHost("c", 443, "").ID;
  EXPECT_NE(c, b);

  // Deleted by another program and so gone when the list is read again.
  RawExec(File(), "DELETE FROM HOST WHERE ID = " + std::to_string(c));
  manager_->LoadHosts();
  const int32_t d = manager_->AddHost("d", 443, "").ID;
  EXPECT_NE(d, b);
  EXPECT_NE(d, c);

  // Another program took the largest ID: new IDs come from the gaps.
  RawExec(File(), "INSERT INTO HOST (ID, ADDRESS) VALUES (2147483647, 'top')");
  manager_->RemoveHost(d);
  const int32_t e = manager_->AddHost("e", 443, "").ID;
  for (const int32_t freed : {b, c, d}) EXPECT_NE(e, freed);
  EXPECT_EQ(IDs(), (std::vector<int32_t>{a, e}));
  EXPECT_EQ(Query("SELECT group_concat(ID, ' ') FROM (SELECT ID FROM HOST ORDER BY ID)"),
            std::to_string(a) + " " + std::to_string(e) + " 2147483647");
}

TEST_F(HostManagerTest, AFailedInsertLeavesNoHost) {
  manager_->AddHost("a", 443, "");
  RawExec(File(),
          "CREATE TRIGGER NO_HOSTS BEFORE INSERT ON HOST BEGIN SELECT RAISE(ABORT, "
          "'no more hosts'); END");
  Open();
  manager_->LoadHosts();
  try {
    manager_->AddHost("b", 443, "");
    FAIL() << "the insert should fail";
  } catch (const ESQLiteException& e) {
    EXPECT_NE(std::string(e.what()).find("no more hosts"), std::string::npos) << e.what();
  }
  const auto hosts = manager_->GetSnapshots();
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_EQ(hosts[0].Address, "a");
}

TEST_F(HostManagerTest, StatusCounts) {
  for (int s = 0; s <= static_cast<int>(S::csChecking); ++s) {
    THost& host = manager_->AddHost("h" + std::to_string(s), 443, "");
    THostManagerLock lock(*manager_);
    host.Status = static_cast<S>(s);
  }
  int total = -1, ok = -1, expiring = -1, errors = -1;
  manager_->GetStatusCounts(total, ok, expiring, errors);
  EXPECT_EQ(total, 9);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(expiring, 1);
  EXPECT_EQ(errors, 5);
}

// ---- Results and history ----

class HistoryTest : public HostManagerTest {
 protected:
  void SetUp() override {
    HostManagerTest::SetUp();
    start_ = EncodeDateTime(2026, 6, 1, 10, 0, 0, 0);
    clock_ = std::make_shared<ManualClock>(LocalToUtc(start_));
    scoped_ = std::make_unique<ScopedClock>(clock_);
    host_ = manager_->AddHost("a.example", 443, "").ID;
  }

  // A good result for a certificate ending DaysLeft from the start.
  TCertCheckResult Good(const std::string& fingerprint, double daysLeft = 200) {
    TCertCheckResult r;
    r.Success = true;
    r.Status = S::csOK;
    r.Certificate.SubjectCN = "a.example";
    r.Certificate.Issuer = "Test CA";
    r.Certificate.Fingerprint = fingerprint;
    r.Certificate.NotBefore = start_ - 10;
    r.Certificate.NotAfter = start_ + daysLeft;
    r.Certificate.KeyAlgorithm = "EC";
    r.Certificate.KeySize = 256;
    r.Certificate.SignatureAlgorithm = "ecdsa-with-SHA256";
    r.Certificate.TLSVersion = "TLS 1.3";
    r.Certificate.CipherSuite = "TLS_AES_128_GCM_SHA256";
    r.Chain = {{"a.example", "Test CA", start_ - 10, start_ + daysLeft, false, "01", "EC", 256}};
    return r;
  }
  static TCertCheckResult Failed(S status, const std::string& message) {
    TCertCheckResult r;
    r.Status = status;
    r.ErrorMessage = message;
    return r;
  }
  void Advance(std::chrono::milliseconds delta) { clock_->Advance(delta); }
  // Changes host ID as the window's edit does: under the lock, then stored.
  void EditHost(int32_t id, const std::function<void(THost&)>& change) {
    THostManagerLock lock(*manager_);
    THost& host = *manager_->FindHost(id);
    change(host);
    manager_->UpdateHost(host);
  }
  std::string Rows() {
    return Query(
        "SELECT group_concat(STATUS || '/' || GRADE || '/' || CHECK_COUNT || '/' || "
        "ifnull(FINGERPRINT, ''), ' ') FROM (SELECT * FROM CHECK_HISTORY ORDER BY ID)");
  }

  TDateTime start_ = 0;
  std::shared_ptr<ManualClock> clock_;
  std::unique_ptr<ScopedClock> scoped_;
  int32_t host_ = 0;
};

TEST_F(HistoryTest, ARunOfEqualResultsIsOneRow) {
  using std::chrono::hours;
  manager_->ApplyCheckResult(host_, Good("aa:01"));
  Advance(hours(1));
  manager_->ApplyCheckResult(host_, Good("aa:01"));
  Advance(hours(1));
  manager_->ApplyCheckResult(host_, Good("aa:01"));
  EXPECT_EQ(Rows(), "0/A/3/aa:01");
  EXPECT_EQ(Query("SELECT FIRST_SEEN || ' ' || LAST_SEEN FROM CHECK_HISTORY"),
            "2026-06-01 10:00:00 2026-06-01 12:00:00");

  const auto history = manager_->LoadHistory(host_);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].CheckCount, 3);
  EXPECT_EQ(history[0].Grade, 'A');
  EXPECT_NEAR(history[0].FirstSeen, start_, kSecond);
  EXPECT_NEAR(history[0].LastSeen, start_ + 2.0 / 24, kSecond);
  EXPECT_NEAR(history[0].NotAfter, start_ + 200, kSecond);
  EXPECT_EQ(history[0].KeySize, 256);
  EXPECT_EQ(history[0].TLSVersion, "TLS 1.3");

  // The host took the result, graded.
  THostManagerLock lock(*manager_);
  const THost& host = *manager_->FindHost(host_);
  EXPECT_EQ(host.Status, S::csOK);
  EXPECT_EQ(host.Grade, 'A');
  EXPECT_NEAR(host.LastCheck, start_ + 2.0 / 24, kSecond);
  EXPECT_EQ(host.Chain().size(), 1u);
}

TEST_F(HistoryTest, AChangeOfFingerprintGradeOrStatusStartsARun) {
  using std::chrono::hours;
  manager_->ApplyCheckResult(host_, Good("aa:01", 40));
  // The same certificate with fewer than 30 days left grades lower.
  Advance(hours(24 * 12));
  TCertCheckResult expiring = Good("aa:01", 40);
  expiring.Status = S::csExpiring;
  manager_->ApplyCheckResult(host_, expiring);
  // The server goes away: its last certificate stays in the record.
  Advance(hours(1));
  manager_->ApplyCheckResult(host_, Failed(S::csUnreachable, "Connection refused"));
  Advance(hours(1));
  manager_->ApplyCheckResult(host_, Failed(S::csUnreachable, "Connection refused"));
  EXPECT_EQ(Rows(), "0/A/1/aa:01 1/B/1/aa:01 5/-/2/aa:01");
  {
    THostManagerLock lock(*manager_);
    const THost& host = *manager_->FindHost(host_);
    EXPECT_EQ(host.Grade, NoGrade);
    EXPECT_EQ(host.LastError, "Connection refused");
    EXPECT_EQ(host.Certificate().Fingerprint, "aa:01");
  }
  const auto history = manager_->LoadHistory(host_);
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].Status, S::csUnreachable);
  EXPECT_EQ(history[0].ErrorMessage, "Connection refused");
  EXPECT_EQ(history[0].SubjectCN, "a.example");
  EXPECT_EQ(history[2].Status, S::csOK);
}

// After a start the hosts hold no certificate until their first good
// check; the history is where their last one is.
TEST_F(HistoryTest, ARunOfFailuresGoesOnAcrossRestarts) {
  using std::chrono::hours;
  auto restart = [&] {
    Open();
    manager_->LoadHosts();
    Advance(hours(1));
  };
  manager_->ApplyCheckResult(host_, Good("aa:01"));
  Advance(hours(1));
  manager_->ApplyCheckResult(host_, Failed(S::csUnreachable, "Connection refused"));
  restart();
  manager_->ApplyCheckResult(host_, Failed(S::csUnreachable, "Connection refused"));
  restart();
  manager_->ApplyCheckResult(host_, Failed(S::csUnreachable, "Connection refused"));
  EXPECT_EQ(Rows(), "0/A/1/aa:01 5/-/3/aa:01");

  // Another failure after a restart starts its own run, still with the last
  // certificate seen.
  restart();
  manager_->ApplyCheckResult(host_, Failed(S::csTLSError, "Handshake failed"));
  EXPECT_EQ(Rows(), "0/A/1/aa:01 5/-/3/aa:01 6/-/1/aa:01");
  const auto history = manager_->LoadHistory(host_);
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].SubjectCN, "a.example");
  EXPECT_EQ(history[0].KeySize, 256);
  EXPECT_NEAR(history[0].NotAfter, start_ + 200, kSecond);
  EXPECT_EQ(history[0].ErrorMessage, "Handshake failed");
  {
    // The window still shows no certificate until the next good check.
    THostManagerLock lock(*manager_);
    EXPECT_EQ(manager_->FindHost(host_)->Certificate(), TCertificateInfo{});
  }

  // A host that never gave a certificate keeps one run of failures too.
  const int32_t never = manager_->AddHost("b.example", 443, "").ID;
  manager_->ApplyCheckResult(never, Failed(S::csUnreachable, "Connection refused"));
  restart();
  manager_->ApplyCheckResult(never, Failed(S::csUnreachable, "Connection refused"));
  EXPECT_EQ(Query("SELECT group_concat(CHECK_COUNT || '/' || ifnull(FINGERPRINT, 'null')) FROM "
                  "CHECK_HISTORY WHERE HOST_ID = " +
                  std::to_string(never)),
            "2/null");
}

TEST_F(HistoryTest, RunsWithinOneSecondFollowTheirRowOrder) {
  // A, B, A within the same second: the newest run is B's, so the third
  // result starts a run of its own.
  manager_->ApplyCheckResult(host_, Good("aa:01"));
  manager_->ApplyCheckResult(host_, Good("bb:02"));
  manager_->ApplyCheckResult(host_, Good("aa:01"));
  EXPECT_EQ(Rows(), "0/A/1/aa:01 0/A/1/bb:02 0/A/1/aa:01");
  const auto history = manager_->LoadHistory(host_);
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].Fingerprint, "aa:01");
  EXPECT_EQ(history[1].Fingerprint, "bb:02");
}

// Rows of a file edited by hand read as they stand: a date that does not
// read is none, a status the program does not know keeps its number and
// shows as unknown; one that is no number or beyond what a status holds is
// unknown too, never another status.
TEST_F(HistoryTest, EmptyAndOddRows) {
  const orvelle_test::ScopedLanguage english("English");
  EXPECT_TRUE(manager_->LoadHistory(host_).empty());
  const auto oddStatus = static_cast<S>(255);
  struct Case {
    const char* stored;
    S status;
  };
  const Case cases[] = {
      {"77", static_cast<S>(77)}, {"255", oddStatus},  {"256", oddStatus},
      {"-1", oddStatus},          {"'OK'", oddStatus}, {"2.5", oddStatus},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    RawExec(File(),
            "DELETE FROM CHECK_HISTORY; INSERT INTO CHECK_HISTORY (HOST_ID, FIRST_SEEN, "
            "LAST_SEEN, STATUS) VALUES (" +
                std::to_string(host_) + ", '2026-01-01 00:00:00', 'garbage', " + c.stored + ")");
    const auto history = manager_->LoadHistory(host_);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].Grade, NoGrade);
    EXPECT_EQ(history[0].LastSeen, 0);
    EXPECT_EQ(history[0].NotAfter, 0);
    EXPECT_EQ(history[0].Status, c.status);
    EXPECT_EQ(StatusText(history[0].Status), "Unknown");
    EXPECT_EQ(history[0].CheckCount, 1);
  }
}

// The window's read: the history while the database is free; none, at once,
// while another program has locked the file or a write of another thread
// holds the database; the connection's own wait stays as it was.
TEST_F(HistoryTest, TryLoadHistoryGivesNoneAtOnceWhileTheDatabaseIsInUse) {
  using std::chrono::steady_clock;
  // A read that waited for the file would take a minute.
  static constexpr int kWaitMs = 60000;
  {
    TDatabaseLock lock(*db_);
    db_->SetBusyTimeout(kWaitMs);
  }
  manager_->ApplyCheckResult(host_, Good("aa:01"));
  const std::optional<std::vector<TCheckHistoryRecord>> free =
      manager_->TryLoadHistory(host_).Records;
  ASSERT_TRUE(free.has_value());
  ASSERT_EQ(free->size(), 1u);
  EXPECT_EQ((*free)[0].Fingerprint, "aa:01");

  {
    testing::ForeignWriteLock foreign(File());
    ASSERT_TRUE(foreign.Locked());
    const auto start = steady_clock::now();
    const THistoryRead locked = manager_->TryLoadHistory(host_);
    EXPECT_FALSE(locked.Records.has_value());
    EXPECT_EQ(locked.Fault, TWriteFault::wfLocked);
    EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(db_->BusyTimeout(), kWaitMs);
  }

  std::promise<void> taken, release;
  std::future<void> isTaken = taken.get_future();
  std::thread writer([&db = *db_, &taken, released = release.get_future()] {
    TDatabaseLock lock(db);
    taken.set_value();
    released.wait_for(std::chrono::milliseconds(kWaitMs));
  });
  isTaken.wait();
  const THistoryRead held = manager_->TryLoadHistory(host_);
  EXPECT_FALSE(held.Records.has_value());
  EXPECT_EQ(held.Fault, TWriteFault::wfLocked);
  release.set_value();
  writer.join();
  EXPECT_EQ(db_->LockDepth(), 0);
  ASSERT_TRUE(manager_->TryLoadHistory(host_).Records.has_value());
}

TEST_F(HistoryTest, RetentionByLastSeen) {
  using std::chrono::hours;
  // A run that began 30 days ago and was seen 6 days ago, and one last seen
  // 8 days ago.
  manager_->ApplyCheckResult(host_, Good("aa:01"));
  Advance(hours(24 * 22));
  manager_->ApplyCheckResult(host_, Good("aa:01"));
  const int32_t other = manager_->AddHost("b.example", 443, "").ID;
  manager_->ApplyCheckResult(other, Good("bb:02"));
  Advance(hours(24 * 6));
  RawExec(File(), "UPDATE CHECK_HISTORY SET LAST_SEEN = '" + DateTimeToSQLText(Now() - 8) +
                      "' WHERE HOST_ID = " + std::to_string(other));

  settings_->SetInt(settings::kDataRetentionDays, 0);
  manager_->PurgeHistory();
  EXPECT_EQ(Query("SELECT count(*) FROM CHECK_HISTORY"), "2");
  settings_->SetInt(settings::kDataRetentionDays, 7);
  manager_->PurgeHistory();
  EXPECT_EQ(Query("SELECT group_concat(HOST_ID) FROM CHECK_HISTORY"), std::to_string(host_));
}

// A host deleted by another program while this one runs (foreign keys are
// off unless a connection turns them on) leaves its history behind. A new
// host gets an ID of its own and the rows left behind stay, also when the
// file is opened again; an import of its copy leaves them out.
TEST_F(HistoryTest, ANewHostNeverTakesOverHistoryLeftByAHostThatIsGone) {
  const int32_t gone = manager_->AddHost("gone.example", 443, "").ID;
  manager_->ApplyCheckResult(host_, Good("aa:01"));
  manager_->ApplyCheckResult(gone, Good("bb:02"));
  RawExec(File(), "DELETE FROM HOST WHERE ID = " + std::to_string(gone));
  ASSERT_EQ(Query("SELECT count(*) FROM CHECK_HISTORY"), "2");

  manager_->LoadHosts();
  const int32_t added = manager_->AddHost("new.example", 443, "").ID;
  EXPECT_NE(added, gone);
  EXPECT_EQ(Query("SELECT count(*) FROM CHECK_HISTORY WHERE HOST_ID = " + std::to_string(added)),
            "0");
  EXPECT_TRUE(manager_->LoadHistory(added).empty());
  // The same certificate starts the new host's own run.
  manager_->ApplyCheckResult(added, Good("bb:02"));
  EXPECT_EQ(
      Query("SELECT group_concat(HOST_ID || '/' || CHECK_COUNT, ' ') FROM (SELECT * FROM "
            "CHECK_HISTORY ORDER BY ID)"),
      std::to_string(host_) + "/1 " + std::to_string(gone) + "/1 " + std::to_string(added) + "/1");

  { TOrvelleDB again(File()); }
  EXPECT_EQ(Query("SELECT count(*) FROM CHECK_HISTORY"), "3");
  const std::string copy = folder_.File("copy.db");
  {
    TDatabaseLock lock(*db_);
    db_->BackupTo(copy, false);
    db_->RestoreFrom(copy);
  }
  manager_->LoadHosts();
  EXPECT_EQ(IDs(), (std::vector<int32_t>{host_, added}));
  EXPECT_EQ(Query("SELECT group_concat(HOST_ID) FROM (SELECT * FROM CHECK_HISTORY ORDER BY ID)"),
            std::to_string(host_) + "," + std::to_string(added));
}

// A check result belongs to the host object that was checked: once the
// list has been read again (as after an import), the result of a check
// that began before goes nowhere, even to the host read from the same row.
TEST_F(HistoryTest, AResultReachesOnlyTheHostObjectThatWasChecked) {
  TCheckTarget target;
  {
    THostManagerLock lock(*manager_);
    const THost& host = *manager_->FindHost(host_);
    target = {host.ID, host.Address, host.Port, host.InstanceID};
  }
  manager_->LoadHosts();
  manager_->ApplyCheckResult(target, Good("aa:01"));
  EXPECT_EQ(Rows(), "");
  {
    THostManagerLock lock(*manager_);
    EXPECT_EQ(manager_->FindHost(target), nullptr);
    EXPECT_EQ(manager_->FindHost(host_)->Status, S::csPending);
  }
  // A check of the host as it is now goes in.
  manager_->ApplyCheckResult(host_, Good("aa:01"));
  EXPECT_EQ(Rows(), "0/A/1/aa:01");
}

// A host edited to another address or port while it is checked is another
// server: the check's result goes nowhere, and the host no longer shows the
// check as running. A new name alone leaves the result the host's own.
TEST_F(HistoryTest, AResultForAnAddressTheHostNoLongerHasGoesNowhere) {
  struct Case {
    const char* name;
    std::function<void(THost&)> edit;
    bool taken;
  };
  const Case cases[] = {
      {"address", [](THost& host) { host.Address = "b.example"; }, false},
      {"port", [](THost& host) { host.Port = 8443; }, false},
      {"display name", [](THost& host) { host.DisplayName = "Renamed"; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t id = manager_->AddHost("a.example", 443, "").ID;
    TCheckTarget target;
    {
      THostManagerLock lock(*manager_);
      THost& host = *manager_->FindHost(id);
      target = {host.ID, host.Address, host.Port, host.InstanceID};
      // As a round marks it.
      host.Status = S::csChecking;
      c.edit(host);
      manager_->UpdateHost(host);
    }
    manager_->ApplyCheckResult(target, Good("aa:01"));
    const THostSnapshot s = manager_->GetSnapshots().back();
    ASSERT_EQ(s.ID, id);
    EXPECT_EQ(s.Status, c.taken ? S::csOK : S::csPending);
    EXPECT_EQ(s.Grade, c.taken ? 'A' : NoGrade);
    EXPECT_EQ(s.Certificate().Fingerprint, c.taken ? "aa:01" : "");
    EXPECT_EQ(s.LastCheck != 0, c.taken);
    EXPECT_EQ(Query("SELECT count(*) FROM CHECK_HISTORY WHERE HOST_ID = " + std::to_string(id)),
              c.taken ? "1" : "0");
  }
}

// Nothing of a result belongs to another server: an edit of the address
// or port shows the host pending at once, without the old server's status,
// grade, check time, error, certificate or chain. Its history stays. A new
// name or switch keeps the result.
TEST_F(HistoryTest, AnEditToAnotherServerShowsTheHostPendingAtOnce) {
  struct Case {
    const char* name;
    std::function<void(THost&)> edit;
    bool kept;
  };
  const Case cases[] = {
      {"address", [](THost& host) { host.Address = "b.example"; }, false},
      {"port", [](THost& host) { host.Port = 8443; }, false},
      {"display name", [](THost& host) { host.DisplayName = "Renamed"; }, true},
      {"disabled", [](THost& host) { host.Enabled = false; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t id = manager_->AddHost("a.example", 443, "").ID;
    TCertCheckResult untrusted = Good("aa:01");
    untrusted.Status = S::csChainError;
    untrusted.ErrorMessage = "The chain ends at an untrusted root";
    manager_->ApplyCheckResult(id, untrusted);
    EditHost(id, c.edit);
    const THostSnapshot s = manager_->GetSnapshots().back();
    ASSERT_EQ(s.ID, id);
    EXPECT_EQ(s.Status, c.kept ? S::csChainError : S::csPending);
    EXPECT_EQ(s.Grade, c.kept ? 'F' : NoGrade);
    EXPECT_EQ(s.LastCheck != 0, c.kept);
    EXPECT_EQ(s.LastError, c.kept ? untrusted.ErrorMessage : "");
    EXPECT_EQ(s.Certificate().Fingerprint, c.kept ? "aa:01" : "");
    EXPECT_EQ(s.Chain().size(), c.kept ? 1u : 0u);
    EXPECT_EQ(s.GetExpiryText(), c.kept ? "200 days  18 Dec 2026" : "-");
    EXPECT_EQ(Query("SELECT count(*) FROM CHECK_HISTORY WHERE HOST_ID = " + std::to_string(id)),
              "1");
  }
}

// A run is the host's: results that read alike (the same fingerprint, grade
// and status) go on with its newest run across an edit of the address or
// port too, also when the program was restarted before the next check. A
// failure after the edit carries the last certificate seen, as one after a
// restart does, while the host itself shows none of the old server's
// result; a certificate of its own at the new server starts a run.
TEST_F(HistoryTest, AHostsHistoryGoesOnAcrossAnEditWhileItsResultsReadAlike) {
  using std::chrono::hours;
  using Edit = std::function<void(THost&)>;
  const Edit toPort8443 = [](THost& host) { host.Port = 8443; };
  const Edit toB = [](THost& host) { host.Address = "b.example"; };
  const TCertCheckResult timedOut = Failed(S::csUnreachable, "Connection timed out");
  const TCertCheckResult refused = Failed(S::csUnreachable, "Connection refused");
  const TCertCheckResult good = Good("aa:01");
  struct Case {
    const char* name;
    Edit edit;
    bool restartBeforeItsCheck;
    // The host's last result before the edit, and its two after it.
    TCertCheckResult before;
    TCertCheckResult after;
    const char* rows;
  };
  const Case cases[] = {
      {"port, failing", toPort8443, false, timedOut, refused, "0/A/1/aa:01 5/-/3/aa:01"},
      {"port, restarted before its check", toPort8443, true, timedOut, refused,
       "0/A/1/aa:01 5/-/3/aa:01"},
      {"address, failing", toB, false, timedOut, refused, "0/A/1/aa:01 5/-/3/aa:01"},
      {"address, the same certificate", toB, false, good, good, "0/A/4/aa:01"},
      {"port, a certificate of its own", toPort8443, false, timedOut, Good("bb:02"),
       "0/A/1/aa:01 5/-/1/aa:01 0/A/2/bb:02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t id = manager_->AddHost("a.example", 443, "").ID;
    manager_->ApplyCheckResult(id, good);
    Advance(hours(1));
    manager_->ApplyCheckResult(id, c.before);
    EditHost(id, c.edit);
    // The host shows nothing of the old server meanwhile.
    EXPECT_EQ(manager_->GetSnapshots().back().Status, S::csPending);
    if (c.restartBeforeItsCheck) {
      Open();
      manager_->LoadHosts();
    }
    for (int i = 0; i < 2; ++i) {
      Advance(hours(1));
      manager_->ApplyCheckResult(id, c.after);
    }
    EXPECT_EQ(Query("SELECT group_concat(STATUS || '/' || GRADE || '/' || CHECK_COUNT || '/' || "
                    "ifnull(FINGERPRINT, ''), ' ') FROM (SELECT * FROM CHECK_HISTORY WHERE "
                    "HOST_ID = " +
                    std::to_string(id) + " ORDER BY ID)"),
              c.rows);
  }
}

// An earlier build named in each host's row where its newest run was found
// (HISTORY_ADDRESS, HISTORY_PORT). Such a file opens and imports as it is,
// without a rebuild: the columns stay with their values, and nothing reads
// or writes them any more.
TEST_F(HistoryTest, TheHistoryColumnsOfAnEarlierBuildStayUnused) {
  RawExec(File(),
          "ALTER TABLE HOST ADD COLUMN HISTORY_ADDRESS TEXT;"
          "ALTER TABLE HOST ADD COLUMN HISTORY_PORT INTEGER;"
          "UPDATE HOST SET HISTORY_ADDRESS = 'elsewhere.example', HISTORY_PORT = 9443");
  const std::string kept =
      "SELECT group_concat(ADDRESS || ':' || PORT || ':' || HISTORY_ADDRESS || ':' || "
      "HISTORY_PORT, ' ') FROM HOST";
  const std::string layout = "SELECT group_concat(name, ' ') FROM pragma_table_info('HOST')";
  const std::string columns = Query(layout);
  Open();
  manager_->LoadHosts();
  EXPECT_EQ(Query(layout), columns);
  manager_->ApplyCheckResult(host_, Good("aa:01"));
  EditHost(host_, [](THost& host) { host.Port = 8443; });
  manager_->ApplyCheckResult(host_, Good("aa:01"));
  EXPECT_EQ(Rows(), "0/A/2/aa:01");
  EXPECT_EQ(Query(kept), "a.example:8443:elsewhere.example:9443");

  const std::string imported = folder_.File("imported.db");
  {
    TOrvelleDB live(imported);
    TDatabaseLock lock(live);
    live.RestoreFrom(File());
  }
  EXPECT_EQ(RawQuery(imported, kept), "a.example:8443:elsewhere.example:9443");
  EXPECT_EQ(RawQuery(imported, "SELECT count(*) FROM CHECK_HISTORY"), "1");
}

// The host lock is let go of before the history is written: a host removed
// in that moment has taken its history with it, and its result writes no
// row and is no failure to save.
TEST_F(HistoryTest, AHostRemovedBeforeItsHistoryIsWrittenIsNoSaveFailure) {
  manager_->ApplyCheckResult(host_, Good("aa:01"));
  ASSERT_EQ(Rows(), "0/A/1/aa:01");
  const int32_t other = manager_->AddHost("b.example", 443, "").ID;
  manager_->SetBeforeHistoryWriteHook([&] { manager_->RemoveHost(host_); });
  EXPECT_NO_THROW(manager_->ApplyCheckResult(host_, Good("aa:01")));
  manager_->SetBeforeHistoryWriteHook(nullptr);
  EXPECT_EQ(IDs(), (std::vector<int32_t>{other}));
  EXPECT_EQ(Rows(), "");
  EXPECT_FALSE(manager_->SaveState().Failing);
  EXPECT_EQ(manager_->SaveState().Outages, 0u);
  manager_->ApplyCheckResult(other, Good("bb:02"));
  EXPECT_EQ(Rows(), "0/A/1/bb:02");
}

TEST_F(HistoryTest, ADatabaseFailureLeavesTheHostUpdated) {
  RawExec(File(),
          "CREATE TRIGGER NO_HISTORY BEFORE INSERT ON CHECK_HISTORY BEGIN SELECT "
          "RAISE(ABORT, 'disk says no'); END");
  EXPECT_THROW(manager_->ApplyCheckResult(host_, Good("aa:01")), ESQLiteException);
  THostManagerLock lock(*manager_);
  EXPECT_EQ(manager_->FindHost(host_)->Status, S::csOK);
  EXPECT_EQ(manager_->FindHost(host_)->Certificate().Fingerprint, "aa:01");
}

// The database's file layer refuses the writes of the database file, as a
// disk or a file made unwritable while the program runs does: a refused
// write leaves its journal behind, and every read has to roll it back first.
class FailingFileTest : public HistoryTest {
 protected:
  // The connection goes before the file layer it uses.
  void TearDown() override {
    manager_.reset();
    settings_.reset();
    db_.reset();
    HistoryTest::TearDown();
  }
  // A result the database refuses.
  void RefusedResult() {
    EXPECT_THROW(manager_->ApplyCheckResult(host_, Good("aa:01")), ESQLiteException);
  }

  testing::FailingFileLayer layer_;
};

// The window's read gives no rows and says why, for every way the database
// can fail it, and reads again once the database can.
TEST_F(FailingFileTest, TryLoadHistorySaysWhyTheDatabaseGaveNone) {
  manager_->ApplyCheckResult(host_, Good("aa:01"));
  struct Case {
    const char* name;
    int refusal;  // of the file layer; SQLITE_OK: another program locks the file
    TWriteFault fault;
    const char* detail;
  };
  const Case cases[] = {
      {"locked by another program", SQLITE_OK, TWriteFault::wfLocked, ""},
      {"read-only file", SQLITE_READONLY, TWriteFault::wfReadOnly,
       "Attempt to write a readonly database: attempt to write a readonly database"},
      {"I/O error", SQLITE_IOERR_WRITE, TWriteFault::wfOther,
       "Disk I/O error occurred: disk I/O error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::unique_ptr<testing::ForeignWriteLock> foreign;
      if (c.refusal == SQLITE_OK) {
        foreign = std::make_unique<testing::ForeignWriteLock>(File());
        ASSERT_TRUE(foreign->Locked());
      } else {
        layer_.FailWrites(c.refusal);
        RefusedResult();
      }
      for (int i = 0; i < 2; ++i) {
        const THistoryRead read = manager_->TryLoadHistory(host_);
        EXPECT_FALSE(read.Records.has_value());
        EXPECT_EQ(read.Fault, c.fault);
        EXPECT_NE(read.Detail.find(c.detail), std::string::npos) << read.Detail;
      }
      layer_.Heal();
    }
    const THistoryRead read = manager_->TryLoadHistory(host_);
    ASSERT_TRUE(read.Records.has_value());
    ASSERT_EQ(read.Records->size(), 1u);
    EXPECT_EQ((*read.Records)[0].CheckCount, 1);
  }
  EXPECT_EQ(db_->LockDepth(), 0);
}

// A folder that takes no journal while the file in it stays writable is
// told from a read-only file: the user has to make the folder writable.
// Nothing was written, so the history still reads, and the next result
// once the folder takes the journal again is saved.
TEST_F(FailingFileTest, AFolderThatTakesNoJournalIsNotAReadOnlyFile) {
  manager_->ApplyCheckResult(host_, Good("aa:01"));
  layer_.RefuseJournals();
  RefusedResult();
  const TSaveState state = manager_->SaveState();
  EXPECT_TRUE(state.Failing);
  EXPECT_EQ(state.Fault, TWriteFault::wfFolderReadOnly);
  EXPECT_NE(state.Detail.find("Attempt to write a readonly database"), std::string::npos)
      << state.Detail;
  const THistoryRead read = manager_->TryLoadHistory(host_);
  ASSERT_TRUE(read.Records.has_value());
  EXPECT_EQ(read.Records->size(), 1u);

  layer_.Heal();
  manager_->ApplyCheckResult(host_, Good("bb:02"));
  EXPECT_FALSE(manager_->SaveState().Failing);
  EXPECT_EQ(manager_->TryLoadHistory(host_).Records->size(), 2u);
}

// Saving counts as failing from the result the database refused to the
// first write that changes the file again, whatever it writes: not a read,
// nor a write that changes nothing.
TEST_F(FailingFileTest, SavingResumesAtTheFirstWriteThatChangesTheFile) {
  struct Case {
    const char* name;
    std::function<void()> write;
  };
  const Case cases[] = {
      {"a host edited",
       [&] {
         THostManagerLock lock(*manager_);
         THost& host = *manager_->FindHost(host_);
         host.DisplayName = "Edited";
         manager_->UpdateHost(host);
       }},
      {"a host added", [&] { manager_->AddHost("b.example", 443, ""); }},
      {"a setting saved",
       [&] {
         settings_->SetInt(settings::kTimeout, 12000);
         settings_->Save();
       }},
  };
  uint32_t outages = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layer_.FailWrites(SQLITE_IOERR_WRITE);
    RefusedResult();
    EXPECT_TRUE(manager_->SaveState().Failing);
    EXPECT_EQ(manager_->SaveState().Outages, ++outages);
    // A write that fails as well.
    EXPECT_THROW(c.write(), ESQLiteException);
    EXPECT_TRUE(manager_->SaveState().Failing);

    layer_.Heal();
    // The journal rolled back, nothing written.
    EXPECT_TRUE(manager_->TryLoadHistory(host_).Records.has_value());
    manager_->PurgeHistory();
    EXPECT_TRUE(manager_->SaveState().Failing);
    c.write();
    EXPECT_FALSE(manager_->SaveState().Failing);
    EXPECT_EQ(manager_->SaveState().Outages, outages);
  }
}

}  // namespace
}  // namespace orvelle
