#include "core/check/cert_check_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/host_manager.h"
#include "core/i18n/language.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/support/temp_folder.h"
#include "support/check_support.h"

// The check thread end to end: hosts in a real database file, checked by
// the thread against loopback servers, results and history read back.

namespace orvelle {
namespace {

using check_test::CheckEnvironment;
using check_test::PkiServer;
using check_test::SilentPeer;
using Clock = std::chrono::steady_clock;
using S = TCertStatus;
using testing::RawExec;
using testing::RawQuery;
using testing::TempFolder;

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class CheckThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CheckEnvironment::Available()) GTEST_SKIP() << "openssl could not make the test PKI";
    env_ = std::make_unique<CheckEnvironment>();
    GetLanguage().SetLanguage("English");
    db_ = std::make_unique<TOrvelleDB>(folder_.File("orvelle.db"));
    settings_ = std::make_unique<TSettingsManager>(*db_);
    settings_->SetInt(settings::kTimeout, 5000);
    manager_ = std::make_unique<THostManager>(*db_, *settings_);
  }
  void TearDown() override {
    manager_.reset();
    settings_.reset();
    db_.reset();
    env_.reset();
  }

  std::string Query(const std::string& sql) { return RawQuery(folder_.File("orvelle.db"), sql); }
  THostSnapshot Snapshot(int32_t id) {
    for (auto& s : manager_->GetSnapshots()) {
      if (s.ID == id) return s;
    }
    ADD_FAILURE() << "no host " << id;
    return THostSnapshot(THost());
  }
  // "STATUS/GRADE/CHECK_COUNT" of the host's history rows, oldest first.
  std::string Rows(int32_t id) {
    return Query(
        "SELECT ifnull(group_concat(STATUS || '/' || GRADE || '/' || CHECK_COUNT, ' '), '') "
        "FROM (SELECT * FROM CHECK_HISTORY WHERE HOST_ID = " +
        std::to_string(id) + " ORDER BY ID)");
  }
  // Triggers a cycle and waits until the rows read Expected.
  bool RoundGives(int32_t id, const std::string& expected) {
    manager_->TriggerCheck();
    return WaitUntil([&] { return Rows(id) == expected; }, std::chrono::seconds(20));
  }

  std::unique_ptr<CheckEnvironment> env_;
  TempFolder folder_;
  std::unique_ptr<TOrvelleDB> db_;
  std::unique_ptr<TSettingsManager> settings_;
  std::unique_ptr<THostManager> manager_;
};

TEST_F(CheckThreadTest, RoundsRecordResultsAndHistory) {
  auto server = std::make_unique<PkiServer>("good", "inter.pem");
  ASSERT_TRUE(server->Ok()) << server->Log();
  const int32_t id = manager_->AddHost("localhost", server->Port(), "Loopback").ID;
  const int32_t off = manager_->AddHost("localhost", server->Port(), "Disabled").ID;
  {
    THostManagerLock lock(*manager_);
    manager_->FindHost(off)->Enabled = false;
    manager_->UpdateHost(*manager_->FindHost(off));
  }

  manager_->StopWorker();  // not running: returns at once
  manager_->StartWorker();
  manager_->StartWorker();  // one thread only
  EXPECT_TRUE(manager_->WorkerRunning());
  // The first cycle starts by itself.
  ASSERT_TRUE(WaitUntil([&] { return Rows(id) == "0/A/1"; }, std::chrono::seconds(20)))
      << Rows(id) << " " << Snapshot(id).LastError;
  ASSERT_TRUE(WaitUntil([&] { return !manager_->Checking(); }, std::chrono::seconds(5)));
  THostSnapshot s = Snapshot(id);
  EXPECT_EQ(s.Status, S::csOK);
  EXPECT_EQ(s.Grade, 'A');
  EXPECT_EQ(s.Certificate().SubjectCN, "localhost");
  EXPECT_FALSE(s.Chain().empty());
  EXPECT_EQ(Snapshot(off).Status, S::csPending);
  EXPECT_EQ(Rows(off), "");

  ASSERT_TRUE(RoundGives(id, "0/A/2")) << Rows(id);
  // The server goes away: a new run, unreachable and without a grade, that
  // keeps the last certificate seen.
  server.reset();
  ASSERT_TRUE(RoundGives(id, "0/A/2 5/-/1")) << Rows(id);
  ASSERT_TRUE(RoundGives(id, "0/A/2 5/-/2")) << Rows(id);
  s = Snapshot(id);
  EXPECT_EQ(s.Status, S::csUnreachable);
  EXPECT_EQ(s.Grade, NoGrade);
  EXPECT_EQ(s.Certificate().SubjectCN, "localhost");
  EXPECT_EQ(Query("SELECT SUBJECT_CN FROM CHECK_HISTORY WHERE STATUS = 5"), "localhost");

  manager_->StopWorker();
  EXPECT_FALSE(manager_->WorkerRunning());
  EXPECT_FALSE(manager_->Checking());
  const auto history = manager_->LoadHistory(id);
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].Status, S::csUnreachable);
  EXPECT_EQ(history[1].CheckCount, 2);
}

TEST_F(CheckThreadTest, StopDuringACheckReturnsPromptly) {
  SilentPeer silent;
  settings_->SetInt(settings::kTimeout, 30000);
  const int32_t id = manager_->AddHost("127.0.0.1", silent.Port(), "").ID;
  manager_->StartWorker();
  ASSERT_TRUE(
      WaitUntil([&] { return Snapshot(id).Status == S::csChecking; }, std::chrono::seconds(10)));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto start = Clock::now();
  manager_->StopWorker();
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 3.0);
  // The aborted check says nothing about the host.
  EXPECT_EQ(Rows(id), "");
  EXPECT_FALSE(manager_->Checking());
}

// A host removed while its check runs takes the result of that check with
// it: the host added meanwhile gets an ID of its own, and neither the
// removed host's status nor its history row reaches it.
TEST_F(CheckThreadTest, TheResultOfARemovedHostStaysOffAHostAddedDuringItsCheck) {
  SilentPeer silent;
  // Time enough to remove and add while the check waits for an answer.
  settings_->SetInt(settings::kTimeout, 2000);
  const int32_t removed = manager_->AddHost("127.0.0.1", silent.Port(), "Silent").ID;
  manager_->StartWorker();
  ASSERT_TRUE(silent.WaitForConnections(1, std::chrono::seconds(20)));
  manager_->RemoveHost(removed);
  const int32_t added = manager_->AddHost("127.0.0.1", silent.Port(), "Added").ID;
  // The round ends when the removed host's check has timed out; the host
  // added meanwhile waits for the next round.
  ASSERT_TRUE(WaitUntil([&] { return !manager_->Checking(); }, std::chrono::seconds(20)));
  manager_->StopWorker();
  EXPECT_NE(added, removed);
  const THostSnapshot s = Snapshot(added);
  EXPECT_EQ(s.Status, S::csPending);
  EXPECT_EQ(s.LastError, "");
  EXPECT_EQ(Rows(added), "");
  EXPECT_TRUE(manager_->LoadHistory(added).empty());
  EXPECT_EQ(Query("SELECT count(*) FROM CHECK_HISTORY"), "0");
}

// A host edited to another server while its check waits for an answer
// takes nothing of that check: no status, error or history row of the old
// address. The round leaves it waiting for its check, and the check that
// its edit asks for (the window's edit command triggers one) finds the
// server at the new address.
TEST_F(CheckThreadTest, AHostEditedDuringItsCheckTakesNothingOfTheOldAddress) {
  PkiServer server("good", "inter.pem");
  ASSERT_TRUE(server.Ok()) << server.Log();
  SilentPeer silent;
  settings_->SetInt(settings::kTimeout, 2000);
  const int32_t id = manager_->AddHost("127.0.0.1", silent.Port(), "").ID;
  manager_->StartWorker();
  ASSERT_TRUE(silent.WaitForConnections(1, std::chrono::seconds(20)));
  {
    THostManagerLock lock(*manager_);
    THost& host = *manager_->FindHost(id);
    host.Address = "localhost";
    host.Port = server.Port();
    manager_->UpdateHost(host);
  }
  // The round ends when the old address's check has timed out.
  ASSERT_TRUE(WaitUntil([&] { return !manager_->Checking(); }, std::chrono::seconds(20)));
  THostSnapshot s = Snapshot(id);
  EXPECT_EQ(s.Status, S::csPending);
  EXPECT_EQ(s.LastError, "");
  EXPECT_EQ(s.LastCheck, 0);
  EXPECT_EQ(Rows(id), "");
  ASSERT_TRUE(RoundGives(id, "0/A/1")) << Rows(id) << " " << Snapshot(id).LastError;
  manager_->StopWorker();
  s = Snapshot(id);
  EXPECT_EQ(s.Status, S::csOK);
  EXPECT_EQ(s.Certificate().SubjectCN, "localhost");
}

// A host moved to another server while the round works on the hosts
// before it shows as pending at once, and the round passes it by without
// connecting to the address it copied; the check its edit asks for finds
// the server at the new address.
TEST_F(CheckThreadTest, ARoundSkipsAHostMovedBeforeItsTurn) {
  PkiServer server("good", "inter.pem");
  ASSERT_TRUE(server.Ok()) << server.Log();
  auto ahead = std::make_unique<SilentPeer>();
  SilentPeer old;
  settings_->SetInt(settings::kTimeout, 2000);
  manager_->AddHost("127.0.0.1", ahead->Port(), "Ahead");
  const int32_t id = manager_->AddHost("127.0.0.1", old.Port(), "Moved").ID;
  manager_->StartWorker();
  // The round holds at the host before it until that peer goes away.
  ASSERT_TRUE(ahead->WaitForConnections(1, std::chrono::seconds(20)));
  ASSERT_EQ(Snapshot(id).Status, S::csChecking);
  {
    THostManagerLock lock(*manager_);
    THost& host = *manager_->FindHost(id);
    host.Address = "localhost";
    host.Port = server.Port();
    manager_->UpdateHost(host);
  }
  EXPECT_EQ(Snapshot(id).Status, S::csPending);
  ahead.reset();
  ASSERT_TRUE(WaitUntil([&] { return !manager_->Checking(); }, std::chrono::seconds(20)));
  EXPECT_EQ(old.Connections(), 0);
  EXPECT_EQ(Snapshot(id).Status, S::csPending);
  EXPECT_EQ(Rows(id), "");
  ASSERT_TRUE(RoundGives(id, "0/A/1")) << Rows(id) << " " << Snapshot(id).LastError;
  manager_->StopWorker();
  EXPECT_EQ(Snapshot(id).Status, S::csOK);
  EXPECT_EQ(old.Connections(), 0);
}

// A result the database refuses is no fault of the host: the host keeps
// what its check found, the manager says why it was not saved, and the next
// host is still checked and saved.
TEST_F(CheckThreadTest, ADatabaseFailureForOneHostLeavesItsResultAndTheNextChecked) {
  PkiServer server("good", "inter.pem");
  ASSERT_TRUE(server.Ok()) << server.Log();
  const int32_t first = manager_->AddHost("localhost", server.Port(), "").ID;
  const int32_t second = manager_->AddHost("localhost", server.Port(), "").ID;
  RawExec(folder_.File("orvelle.db"),
          "CREATE TRIGGER NO_HISTORY BEFORE INSERT ON CHECK_HISTORY WHEN NEW.HOST_ID = " +
              std::to_string(first) + " BEGIN SELECT RAISE(ABORT, 'history refused'); END");
  manager_->StartWorker();
  ASSERT_TRUE(WaitUntil([&] { return Rows(second) == "0/A/1"; }, std::chrono::seconds(20)))
      << Rows(second);
  manager_->StopWorker();
  const THostSnapshot s = Snapshot(first);
  EXPECT_EQ(s.Status, S::csOK);
  EXPECT_EQ(s.Grade, 'A');
  EXPECT_EQ(s.LastError, "");
  EXPECT_EQ(Rows(first), "");
  const TSaveState save = manager_->SaveState();
  EXPECT_EQ(save.Outages, 1u);
  EXPECT_EQ(save.Fault, TWriteFault::wfOther);
  EXPECT_NE(save.Detail.find("history refused"), std::string::npos) << save.Detail;
  EXPECT_FALSE(save.Failing) << "the second host's result was saved";
}

// The database stops taking writes between two rounds: every host keeps the
// result of its own check, the manager says why nothing is saved, and the
// first round after the file takes writes again saves its results.
TEST_F(CheckThreadTest, AnUnwritableDatabaseKeepsTheResultsAndSavesAgainOnceWritable) {
  PkiServer server("good", "inter.pem");
  ASSERT_TRUE(server.Ok()) << server.Log();
  struct Case {
    const char* name;
    TWriteFault fault;
  };
  const Case cases[] = {
      {"locked by another program", TWriteFault::wfLocked},
      {"read-only", TWriteFault::wfReadOnly},
  };
  {
    // A blocked write gives up soon instead of after ten seconds.
    TDatabaseLock lock(*db_);
    db_->SetBusyTimeout(200);
  }
  const int32_t a = manager_->AddHost("localhost", server.Port(), "A").ID;
  const int32_t b = manager_->AddHost("localhost", server.Port(), "B").ID;
  manager_->StartWorker();
  ASSERT_TRUE(WaitUntil([&] { return Rows(b) == "0/A/1"; }, std::chrono::seconds(20))) << Rows(b);
  ASSERT_TRUE(WaitUntil([&] { return !manager_->Checking(); }, std::chrono::seconds(20)));
  int saved = 1;
  uint32_t outages = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::unique_ptr<testing::ForeignWriteLock> foreign;
      if (c.fault == TWriteFault::wfLocked) {
        foreign = std::make_unique<testing::ForeignWriteLock>(folder_.File("orvelle.db"));
        ASSERT_TRUE(foreign->Locked());
      } else {
        TDatabaseLock lock(*db_);
        db_->Exec("PRAGMA query_only = ON");
      }
      manager_->TriggerCheck();
      ASSERT_TRUE(
          WaitUntil([&] { return manager_->SaveState().Failing; }, std::chrono::seconds(20)));
      // The round marks every host as being checked; each has its result
      // again when the round is over.
      ASSERT_TRUE(WaitUntil([&] { return !manager_->Checking(); }, std::chrono::seconds(20)));
      for (int32_t id : {a, b}) {
        const THostSnapshot s = Snapshot(id);
        EXPECT_EQ(s.Status, S::csOK);
        EXPECT_EQ(s.Grade, 'A');
        EXPECT_EQ(s.LastError, "");
      }
      const TSaveState save = manager_->SaveState();
      EXPECT_EQ(save.Fault, c.fault);
      EXPECT_EQ(save.Outages, ++outages);
      if (c.fault != TWriteFault::wfLocked) {
        TDatabaseLock lock(*db_);
        db_->Exec("PRAGMA query_only = OFF");
      }
    }
    // Nothing of the refused round was written.
    EXPECT_EQ(Rows(a), "0/A/" + std::to_string(saved));
    // The next round saves again, going on with the run.
    ++saved;
    ASSERT_TRUE(RoundGives(a, "0/A/" + std::to_string(saved))) << Rows(a);
    ASSERT_TRUE(WaitUntil([&] { return Rows(b) == "0/A/" + std::to_string(saved); },
                          std::chrono::seconds(20)))
        << Rows(b);
    EXPECT_FALSE(manager_->SaveState().Failing);
    EXPECT_EQ(manager_->SaveState().Outages, outages);
  }
  manager_->StopWorker();
}

TEST_F(CheckThreadTest, AWakeDuringACycleStartsTheNextRightAfterIt) {
  // Each check takes the one-second minimum time-out; the interval alone
  // would wait a day.
  SilentPeer silent;
  settings_->SetInt(settings::kTimeout, 1000);
  const int32_t id = manager_->AddHost("127.0.0.1", silent.Port(), "").ID;
  manager_->StartWorker();
  ASSERT_TRUE(
      WaitUntil([&] { return Snapshot(id).Status == S::csChecking; }, std::chrono::seconds(10)));
  manager_->TriggerCheck();
  EXPECT_TRUE(WaitUntil([&] { return Rows(id) == "5/-/2"; }, std::chrono::seconds(15))) << Rows(id);
  manager_->StopWorker();
  EXPECT_EQ(Snapshot(id).Grade, NoGrade);
}

// The waits of the thread, recorded instead of waited.
class RecordingThread : public TCertCheckThread {
 public:
  using TCertCheckThread::TCertCheckThread;
  ~RecordingThread() override {
    Stop();
    WaitFor();
  }
  std::vector<int> Slices() {
    std::lock_guard g(lock_);
    return slices_;
  }

 protected:
  bool WaitForWake(int milliseconds) override {
    {
      std::lock_guard g(lock_);
      slices_.push_back(milliseconds);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
  }

 private:
  std::mutex lock_;
  std::vector<int> slices_;
};

TEST_F(CheckThreadTest, TheIntervalIsWaitedInSlicesAndReadEachCycle) {
  // No enabled host: a cycle only purges and waits.
  settings_->SetInt(settings::kCheckInterval, 12000);
  RecordingThread thread(*manager_);
  thread.Start();
  ASSERT_TRUE(WaitUntil([&] { return thread.Slices().size() >= 3; }, std::chrono::seconds(10)));
  settings_->SetInt(settings::kCheckInterval, 7000);
  const size_t changedAt = thread.Slices().size();
  ASSERT_TRUE(
      WaitUntil([&] { return thread.Slices().size() >= changedAt + 8; }, std::chrono::seconds(10)));
  thread.Stop();
  thread.WaitFor();
  const std::vector<int> slices = thread.Slices();
  EXPECT_EQ(std::vector<int>(slices.begin(), slices.begin() + 3),
            (std::vector<int>{5000, 5000, 2000}));
  // The new interval from a later cycle on: two cycles of 7000 in a row.
  const std::vector<int> twoShortCycles{5000, 2000, 5000, 2000};
  EXPECT_NE(
      std::search(slices.begin() + 3, slices.end(), twoShortCycles.begin(), twoShortCycles.end()),
      slices.end());
  EXPECT_FALSE(manager_->Checking());
}

TEST_F(CheckThreadTest, AnIntervalOfZeroOrLessWaitsTheDefault) {
  // Not a busy loop: the stored value is refused and a day is waited.
  for (const char* stored : {"0", "-5"}) {
    SCOPED_TRACE(stored);
    settings_->SetString(settings::kCheckInterval, stored);
    RecordingThread thread(*manager_);
    thread.Start();
    ASSERT_TRUE(WaitUntil([&] { return !thread.Slices().empty(); }, std::chrono::seconds(10)));
    thread.Stop();
    thread.WaitFor();
    EXPECT_EQ(thread.Slices().front(), TCertCheckThread::kWaitSliceMs);
  }
}

}  // namespace
}  // namespace orvelle
