// The main window's history tab while another program has locked the real
// database file (a second connection holding an exclusive lock), while a
// write of another thread holds the database, and while the file refuses
// writes and so every read: the two-second refresh neither waits nor
// reports an error, and the history shows again once the database is free.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/host_manager.h"
#include "core/storage/database.h"
#include "core/storage/sqlite_db.h"
#include "core/storage/support/failing_file_layer.h"
#include "core/storage/support/temp_folder.h"
#include "ui/guarded.h"
#include "ui/main_window.h"
#include "ui/support/main_window_fixture.h"
#include "ui/views/common_tree.h"
#include "ui/views/detail_panel.h"

namespace orvelle {
namespace {

// A refresh that waited for the file would take the whole busy time-out;
// one that does not is over in a small part of it, however slow the build.
constexpr int kLockedFileWaitMs = 60000;
constexpr std::chrono::seconds kPromptRefresh{5};

// Holds the database lock on a thread of its own until the object dies, as
// the check thread does while its write waits for a locked file.
class DatabaseHeldByAnotherThread {
 public:
  DatabaseHeldByAnotherThread() {
    std::promise<void> taken;
    std::future<void> isTaken = taken.get_future();
    thread_ = std::thread([taken = std::move(taken), release = release_.get_future()]() mutable {
      TDatabaseLock lock(GetDatabase());
      taken.set_value();
      release.wait_for(std::chrono::milliseconds(kLockedFileWaitMs));
    });
    isTaken.wait();
  }
  ~DatabaseHeldByAnotherThread() {
    release_.set_value();
    thread_.join();
  }
  DatabaseHeldByAnotherThread(const DatabaseHeldByAnotherThread&) = delete;
  DatabaseHeldByAnotherThread& operator=(const DatabaseHeldByAnotherThread&) = delete;

 private:
  std::promise<void> release_;
  std::thread thread_;
};

class HistoryLockTest : public testing::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    // Not checked: the history holds only the rows the test writes.
    for (const char* name : {"a.example", "b.example"}) {
      THost& host = GetHostManager().AddHost(name, 443, "");
      host.Enabled = false;
      GetHostManager().UpdateHost(host);
      ids_.push_back(host.ID);
    }
    Window();
  }

  void AddHistoryRow(int32_t hostID, const std::string& subject) {
    testing::RawExec(file_,
                     "INSERT INTO CHECK_HISTORY (HOST_ID, FIRST_SEEN, LAST_SEEN, STATUS, GRADE, "
                     "SUBJECT_CN) VALUES (" +
                         std::to_string(hostID) + ", datetime('now'), datetime('now'), 0, 'A', '" +
                         subject + "')");
  }
  // A click on the row's host cell, as the user picks a host.
  void ClickRow(int row) {
    ui::TCommonStringTree* tree = window_->TableTree;
    PArborNode node = tree->GetFirst();
    for (int i = 0; i < row && node != nullptr; ++i) node = tree->GetNext(node);
    ASSERT_NE(node, nullptr);
    const TRect cell = tree->GetDisplayRect(node, 1, false);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
    QApplication::processEvents();
  }
  // One tick of the refresh timer, guarded as the timer runs it; false when
  // it took a good part of the busy time-out.
  bool PromptTick() {
    const auto start = std::chrono::steady_clock::now();
    Guarded([&] { window_->tmRefreshTimer(); });
    return std::chrono::steady_clock::now() - start < kPromptRefresh;
  }
  const std::string& Page() const { return window_->DetailPanel->LastPage(); }
  bool Shows(const std::string& text) const { return Page().find(text) != std::string::npos; }
  // Errors reported to the user.
  size_t Errors() {
    size_t errors = 0;
    for (const auto& call : fakes_.Prompts().Calls) {
      if (call.Icon == TPromptIcon::piError) ++errors;
    }
    return errors;
  }

  std::string file_ = folder_.File("orvelle.db");
  std::vector<int32_t> ids_;
};

constexpr const char* kUnavailable =
    "The history is temporarily unavailable. Another program has locked the database file.";

TEST_F(HistoryLockTest, RefreshNeitherWaitsNorComplainsAndReadsAgainOnceTheFileIsFree) {
  AddHistoryRow(ids_[0], "first.example");
  ClickRow(0);
  window_->DetailPanel->SelectTab(true);
  ASSERT_TRUE(PromptTick());
  ASSERT_TRUE(Shows("first.example")) << Page();
  {
    TDatabaseLock lock(GetDatabase());
    GetDatabase().SetBusyTimeout(kLockedFileWaitMs);
  }

  {
    testing::ForeignWriteLock foreign(file_);
    ASSERT_TRUE(foreign.Locked());
    // The history read last stays; the page is not even reloaded.
    const int loads = window_->DetailPanel->LoadCount();
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(PromptTick());
      EXPECT_TRUE(Shows("first.example")) << Page();
    }
    EXPECT_EQ(window_->DetailPanel->LoadCount(), loads);
    // A host whose history was not read yet says why it shows none.
    const auto start = std::chrono::steady_clock::now();
    ClickRow(1);
    window_->DetailPanel->SelectTab(true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kPromptRefresh);
    EXPECT_TRUE(Shows(kUnavailable)) << Page();
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(PromptTick());
      EXPECT_TRUE(Shows(kUnavailable)) << Page();
    }
    // The connection waits for the file as before for everything else.
    EXPECT_EQ(GetDatabase().BusyTimeout(), kLockedFileWaitMs);
  }
  EXPECT_EQ(Errors(), 0u);

  // Free again: the next tick reads the history.
  AddHistoryRow(ids_[1], "second.example");
  ASSERT_TRUE(PromptTick());
  EXPECT_TRUE(Shows("second.example")) << Page();
  EXPECT_FALSE(Shows(kUnavailable));

  // The check thread's write waits for a locked file while it holds the
  // database: the refresh keeps what it read and reads again afterwards.
  {
    DatabaseHeldByAnotherThread held;
    AddHistoryRow(ids_[1], "third.example");
    EXPECT_TRUE(PromptTick());
    EXPECT_TRUE(Shows("second.example")) << Page();
    EXPECT_FALSE(Shows("third.example"));
  }
  ASSERT_TRUE(PromptTick());
  EXPECT_TRUE(Shows("third.example")) << Page();
  EXPECT_EQ(Errors(), 0u);
}

// The database's file layer refuses writes of the file, as one made
// unwritable while the program runs: the refused write of a check result
// leaves its journal, and every read fails until the file takes writes.
class HistoryFaultTest : public HistoryLockTest {
 protected:
  // A check result the database refuses, as the check thread meets it.
  void RefusedResult() {
    TCertCheckResult result;
    result.Status = TCertStatus::csUnreachable;
    result.ErrorMessage = "refused";
    EXPECT_THROW(GetHostManager().ApplyCheckResult(ids_[0], result), ESQLiteException);
  }
  bool SaveProblemShown() const { return !window_->sbSaveProblem->isHidden(); }

  // Registered before the fixture opens the database, gone after it closes.
  testing::FailingFileLayer layer_;
};

// Every way the database can fail the history tab's read: the tab says so
// and why, once (the page stays as it is while the fault lasts), no error
// is reported and the window goes on; the history shows again once the
// file can be read, and the status bar's "cannot be saved" goes with the
// first write that succeeds.
TEST_F(HistoryFaultTest, EveryFailedReadIsANoteWithItsReasonNeverAnError) {
  AddHistoryRow(ids_[0], "first.example");
  AddHistoryRow(ids_[1], "second.example");
  struct Case {
    const char* name;
    int refusal;  // of the file layer; SQLITE_OK: another program locks the file
    const char* note;
  };
  const Case cases[] = {
      {"locked by another program", SQLITE_OK, kUnavailable},
      {"read-only file", SQLITE_READONLY,
       "The history is temporarily unavailable. The database file is read-only."},
      {"I/O error", SQLITE_IOERR_WRITE,
       "The history is temporarily unavailable. The database file cannot be read (Disk I/O "
       "error occurred: disk I/O error)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClickRow(0);
    window_->DetailPanel->SelectTab(true);
    ASSERT_TRUE(PromptTick());
    ASSERT_TRUE(Shows("first.example")) << Page();
    {
      std::unique_ptr<testing::ForeignWriteLock> foreign;
      if (c.refusal == SQLITE_OK) {
        foreign = std::make_unique<testing::ForeignWriteLock>(file_);
        ASSERT_TRUE(foreign->Locked());
      } else {
        layer_.FailWrites(c.refusal);
        RefusedResult();
      }
      ClickRow(1);
      // Guarded, as a click on the tab is.
      Guarded([&] { window_->DetailPanel->SelectTab(true); });
      EXPECT_TRUE(PromptTick());
      EXPECT_TRUE(Shows(c.note)) << Page();
      const int loads = window_->DetailPanel->LoadCount();
      for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(PromptTick());
        EXPECT_TRUE(Shows(c.note)) << Page();
      }
      EXPECT_EQ(window_->DetailPanel->LoadCount(), loads);
      EXPECT_EQ(Errors(), 0u);
      EXPECT_EQ(SaveProblemShown(), c.refusal != SQLITE_OK);
      layer_.Heal();
    }
    ASSERT_TRUE(PromptTick());
    EXPECT_TRUE(Shows("second.example")) << Page();
    EXPECT_FALSE(Shows("temporarily unavailable"));
    if (c.refusal == SQLITE_OK) continue;
    // Reading rolled the refused write back; nothing was written yet.
    EXPECT_TRUE(SaveProblemShown());
    {
      THostManagerLock lock(GetHostManager());
      THost& host = *GetHostManager().FindHost(ids_[1]);
      host.DisplayName = c.name;
      GetHostManager().UpdateHost(host);
    }
    ASSERT_TRUE(PromptTick());
    EXPECT_FALSE(SaveProblemShown()) << window_->sbSaveProblem->text().toStdString();
  }
  EXPECT_EQ(Errors(), 0u);
}

}  // namespace
}  // namespace orvelle
