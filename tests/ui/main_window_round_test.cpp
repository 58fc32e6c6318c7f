// The main window over a real database with the real host manager and check
// thread against loopback openssl s_server peers serving the test PKI:
// valid, expiring, expired and wrong-name certificates, restarts over the
// results of an earlier run, and a database that refuses the results for a
// while.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "core/host_manager.h"
#include "core/i18n/language.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/sqlite_db.h"
#include "core/storage/support/temp_folder.h"
#include "html/paint/html_view_core.h"
#include "html/paint/qt/html_view.h"
#include "security/tls/support/test_pki.h"
#include "ui/main_window.h"
#include "ui/support/event_loop.h"
#include "ui/support/fake_prompts.h"
#include "ui/support/pki_trust.h"
#include "ui/views/common_tree.h"
#include "ui/views/notification.h"
#include "ui/views/table_view.h"

namespace orvelle {
namespace {

using testing::PkiTrust;
using tls_test::PkiServer;
using tls_test::TestPki;

// Holds the check thread of the host manager that GetHostManager gives now
// at its first result (taken into the host, not yet saved) until Open: the
// window's ticks meet the round running, however fast the peers answer.
// Made before the manager starts its thread; opened before the thread is
// stopped, which waits for it.
class RoundGate {
 public:
  RoundGate() : state_(std::make_shared<State>()) {
    GetHostManager().SetBeforeHistoryWriteHook([state = state_] {
      std::unique_lock lock(state->mutex);
      state->reached = true;
      state->changed.notify_all();
      state->changed.wait(lock, [&] { return state->open; });
    });
  }
  ~RoundGate() { Open(); }
  RoundGate(const RoundGate&) = delete;
  RoundGate& operator=(const RoundGate&) = delete;

  // Whether the check thread waits at the gate (or went through it).
  bool Reached() {
    std::lock_guard lock(state_->mutex);
    return state_->reached;
  }
  void Open() {
    std::lock_guard lock(state_->mutex);
    state_->open = true;
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool open = false;
  };
  std::shared_ptr<State> state_;
};

// When the window's first tick after a start comes: before the check thread
// has marked a host (they are all pending), while it checks them, or after
// it has saved every result.
enum class FirstTick { BeforeTheRound, DuringTheRound, AfterTheRound };

// A fresh database, settings and host manager for each test, the fake
// prompts and the test PKI's trust; all of it put back afterwards.
class MainWindowRound : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestPki::Available()) GTEST_SKIP() << "openssl is not available";
    FreeHostManager();
    FreeSettings();
    SetDatabase(std::make_unique<TOrvelleDB>(file_));
    GetLanguage().SetLanguage("English");
    TfmMain::SetTrayAvailableForTests(0);
  }
  void TearDown() override {
    if (TfmNotification* n = TfmNotification::Current()) delete n;
    TfmMain::SetTrayAvailableForTests(-1);
    FreeHostManager();
    FreeSettings();
    SetDatabase(nullptr);
  }

  // One tick of the window's timer; what a notification told then is kept
  // in told_ (the text of its page, a line each), and the notification
  // closed.
  void Tick(TfmMain& window) {
    window.tmRefreshTimer();
    if (TfmNotification* n = TfmNotification::Current()) {
      const std::regex style("<style>.*</style>"), tag("<[^>]*>");
      told_ +=
          std::regex_replace(std::regex_replace(n->View()->Core().Text(), style, ""), tag, " ");
      delete n;
    }
  }
  // Checks made and saved so far, over all hosts; read through the
  // program's connection, which waits for a write of the check thread.
  static int SavedChecks() {
    TSQLiteDBEx& db = GetDatabase();
    TDatabaseLock lock(db);
    TStatementScope statement(db);
    db.Prepare("SELECT ifnull(sum(CHECK_COUNT), 0) FROM CHECK_HISTORY");
    return db.Step() ? db.ColumnInt(0) : 0;
  }
  // Lets the first round after Begin check and save hosts until the history
  // holds Saved checks, with the window's first tick at Timing and one tick
  // after the round. Begin starts the check thread (a new window, an
  // import) and answers the window. Answers what notifications told
  // meanwhile.
  std::string FirstRound(FirstTick timing, int saved, const std::function<TfmMain&()>& begin) {
    told_.clear();
    auto roundSaved = [&] { return SavedChecks() == saved && !GetHostManager().Checking(); };
    // Opened before the window stops the check thread.
    RoundGate gate;
    // The hosts' lock keeps the check thread from marking them until the
    // first tick has seen them.
    std::unique_ptr<THostManagerLock> roundHeld;
    if (timing == FirstTick::BeforeTheRound)
      roundHeld = std::make_unique<THostManagerLock>(GetHostManager());
    TfmMain& window = begin();
    // The test's ticks are the only ones.
    window.tmRefresh->stop();
    window.show();
    if (timing == FirstTick::BeforeTheRound) {
      Tick(window);
      for (const THostSnapshot& host : GetHostManager().GetSnapshots()) {
        EXPECT_EQ(host.Status, TCertStatus::csPending) << host.DisplayName;
      }
      roundHeld.reset();
    }
    if (timing == FirstTick::DuringTheRound) {
      EXPECT_TRUE(testing::SpinUntil([&] { return gate.Reached(); }, 60000));
      Tick(window);
      EXPECT_FALSE(window.acRefresh->isEnabled()) << "the round runs";
    }
    gate.Open();
    EXPECT_TRUE(testing::SpinUntil(
        [&] {
          const bool done = roundSaved();
          if (timing != FirstTick::AfterTheRound) Tick(window);
          return done;
        },
        60000))
        << SavedChecks() << " checks saved, waiting for " << saved;
    Tick(window);
    EXPECT_TRUE(window.acRefresh->isEnabled());
    return told_;
  }
  // Starts the program as it starts over the database (a new host manager,
  // a new window), lets its first round check and save the Hosts hosts
  // (FirstRound) and closes the program again.
  std::string Start(FirstTick timing, int hosts) {
    FreeHostManager();
    std::unique_ptr<TfmMain> window;
    const std::string told = FirstRound(timing, SavedChecks() + hosts, [&]() -> TfmMain& {
      window = std::make_unique<TfmMain>();
      return *window;
    });
    window.reset();
    return told;
  }
  // Imports the configuration File into Window and lets the first round
  // after it check and save the Hosts hosts of File (FirstRound).
  std::string Import(TfmMain& window, const std::string& file, FirstTick timing, int hosts) {
    const int saved = std::stoi(testing::RawQuery(
                          file, "SELECT ifnull(sum(CHECK_COUNT), 0) FROM CHECK_HISTORY")) +
                      hosts;
    return FirstRound(timing, saved, [&]() -> TfmMain& {
      prompts_.Files().Answers.push_back(TFilePromptResult{file, 1});
      window.acImportConfig->trigger();
      return window;
    });
  }
  // Points the stored host at another port while the program is closed.
  void MoveStoredHost(int32_t id, int port) {
    testing::RawExec(file_, "UPDATE HOST SET PORT = " + std::to_string(port) +
                                " WHERE ID = " + std::to_string(id));
  }
  static bool Tells(const std::string& told, const std::string& line) {
    return told.find(line) != std::string::npos;
  }
  // How often Text occurs in Told.
  static int Count(const std::string& told, const std::string& text) {
    int count = 0;
    for (size_t at = told.find(text); at != std::string::npos; at = told.find(text, at + 1)) {
      ++count;
    }
    return count;
  }

  testing::TempFolder folder_;
  std::string file_ = folder_.File("orvelle.db");
  testing::ScopedFakePrompts prompts_;
  PkiTrust trust_;
  std::string told_;
};

constexpr FirstTick kFirstTicks[] = {FirstTick::BeforeTheRound, FirstTick::DuringTheRound,
                                     FirstTick::AfterTheRound};

const char* Named(FirstTick timing) {
  switch (timing) {
    case FirstTick::BeforeTheRound:
      return "first tick before the round";
    case FirstTick::DuringTheRound:
      return "first tick during the round";
    case FirstTick::AfterTheRound:
      return "first tick after the round";
  }
  return "";
}

TEST_F(MainWindowRound, FourStatusesStatusBarNotificationAndRefreshAction) {
  PkiServer good("good", "inter.pem");
  PkiServer expiring("expiring30", "inter.pem");
  PkiServer expired("expired", "inter.pem");
  PkiServer wrong("wronghost", "inter.pem");
  ASSERT_TRUE(good.Ok() && expiring.Ok() && expired.Ok() && wrong.Ok());
  GetHostManager().AddHost("localhost", good.Port(), "Good");
  GetHostManager().AddHost("localhost", expiring.Port(), "Expiring");
  GetHostManager().AddHost("localhost", expired.Port(), "Expired");
  GetHostManager().AddHost("localhost", wrong.Port(), "Wrong");

  std::unique_ptr<TfmMain> window;
  // Opened before the window stops the check thread.
  RoundGate gate;
  window = std::make_unique<TfmMain>();
  window->show();
  // The round is held at its first result: the tick sees it running.
  ASSERT_TRUE(testing::SpinUntil([&] { return gate.Reached(); }, 60000));
  Tick(*window);
  EXPECT_FALSE(window->acRefresh->isEnabled());
  gate.Open();
  ASSERT_TRUE(testing::SpinUntil(
      [&] {
        Tick(*window);
        return window->sbPanels[0]->text() == "Total: 4" &&
               window->sbPanels[1]->text() == "OK: 1" &&
               window->sbPanels[2]->text() == "Expiring: 1" &&
               window->sbPanels[3]->text() == "Errors: 2";
      },
      60000))
      << window->sbPanels[1]->text().toStdString() << " "
      << window->sbPanels[3]->text().toStdString();
  ASSERT_TRUE(testing::SpinUntil(
      [&] {
        Tick(*window);
        return window->acRefresh->isEnabled();
      },
      30000));

  std::vector<std::string> rows;
  window->TableTree->GetRowsText(false, rows, -1);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_NE(rows[0].find("OK"), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find("Expiring"), std::string::npos) << rows[1];
  EXPECT_NE(rows[2].find("Expired"), std::string::npos) << rows[2];
  EXPECT_NE(rows[3].find("Mismatch"), std::string::npos) << rows[3];
  // The hosts had never been checked: every alert their results call for
  // was told.
  EXPECT_TRUE(Tells(told_, "Expiring certificate expiring soon")) << told_;
  EXPECT_TRUE(Tells(told_, "Expired certificate expired")) << told_;
  EXPECT_TRUE(Tells(told_, "Wrong has an error")) << told_;

  // The window stops the thread before its views go.
  window.reset();
  EXPECT_FALSE(GetHostManager().WorkerRunning());
}

// Every start checks its hosts anew and tells each failing host once at its
// first result, also when the result is the one of the run before, whenever
// the window first looks; a host that is OK tells nothing.
TEST_F(MainWindowRound, AFailingHostIsToldOnceAfterEveryStart) {
  PkiServer good("good", "inter.pem");
  PkiServer expired("expired", "inter.pem");
  PkiServer wrong("wronghost", "inter.pem");
  ASSERT_TRUE(good.Ok() && expired.Ok() && wrong.Ok());
  // The first host first: the gate holds its result, the others are being
  // checked when the window first looks.
  GetHostManager().AddHost("localhost", good.Port(), "Good");
  GetHostManager().AddHost("localhost", expired.Port(), "Expired");
  GetHostManager().AddHost("localhost", wrong.Port(), "Wrong");

  const FirstTick timings[] = {FirstTick::AfterTheRound, FirstTick::BeforeTheRound,
                               FirstTick::DuringTheRound, FirstTick::AfterTheRound};
  for (const FirstTick timing : timings) {
    SCOPED_TRACE(Named(timing));
    const std::string told = Start(timing, 3);
    EXPECT_EQ(Count(told, "Expired certificate expired"), 1) << told;
    EXPECT_EQ(Count(told, "Wrong has an error"), 1) << told;
    EXPECT_EQ(Count(told, "Good"), 0) << told;
  }
  EXPECT_EQ(testing::RawQuery(file_, "SELECT group_concat(CHECK_COUNT) FROM CHECK_HISTORY"),
            "4,4,4");
}

// An import is a start over the imported hosts: nothing compares with the
// hosts of before, and each failing host is told once at its first result,
// whenever the window first looks.
TEST_F(MainWindowRound, AFailingHostIsToldOnceAfterEveryImport) {
  PkiServer good("good", "inter.pem");
  PkiServer expired("expired", "inter.pem");
  ASSERT_TRUE(good.Ok() && expired.Ok());
  GetHostManager().AddHost("localhost", good.Port(), "Fine");
  GetHostManager().AddHost("localhost", expired.Port(), "Failing");
  std::unique_ptr<TfmMain> window;
  std::string told = FirstRound(FirstTick::AfterTheRound, 2, [&]() -> TfmMain& {
    window = std::make_unique<TfmMain>();
    return *window;
  });
  EXPECT_EQ(Count(told, "Failing certificate expired"), 1) << told;
  const std::string exported = folder_.File("exported.db");
  prompts_.Files().Answers.push_back(TFilePromptResult{exported, 1});
  window->acExportConfig->trigger();
  ASSERT_TRUE(prompts_.Prompts().Calls.empty());

  for (const FirstTick timing : kFirstTicks) {
    SCOPED_TRACE(Named(timing));
    told = Import(*window, exported, timing, 2);
    EXPECT_TRUE(prompts_.Prompts().Calls.empty());
    EXPECT_EQ(Count(told, "Failing certificate expired"), 1) << told;
    EXPECT_EQ(Count(told, "Fine"), 0) << told;
  }
  window.reset();
}

// A certificate that expired while the program was closed is told by the
// first round after the start, whenever the window first looks; when it is
// renewed again, that start tells nothing (recovery alerts are off).
TEST_F(MainWindowRound, ACertificateThatExpiredWhileClosedIsToldAtTheStart) {
  PkiServer good("good", "inter.pem");
  PkiServer expired("expired", "inter.pem");
  ASSERT_TRUE(good.Ok() && expired.Ok());
  const int32_t site = GetHostManager().AddHost("localhost", good.Port(), "Site").ID;
  GetHostManager().AddHost("localhost", good.Port(), "Steady");

  EXPECT_EQ(Start(FirstTick::AfterTheRound, 2), "");
  for (const FirstTick timing : kFirstTicks) {
    SCOPED_TRACE(Named(timing));
    MoveStoredHost(site, expired.Port());
    const std::string told = Start(timing, 2);
    EXPECT_TRUE(Tells(told, "Site certificate expired")) << told;
    EXPECT_FALSE(Tells(told, "Steady")) << told;
    MoveStoredHost(site, good.Port());
    EXPECT_EQ(Start(timing, 2), "");
  }
}

// The database refuses the results between two rounds (a second connection
// holds it, as another program would): the host keeps its own status, the
// user is told once, and the next round after it is released saves again.
TEST_F(MainWindowRound, AnUnwritableDatabaseIsToldOnceAndTheStatusesStay) {
  {
    // A blocked write gives up soon instead of after ten seconds.
    TDatabaseLock lock(GetDatabase());
    GetDatabase().SetBusyTimeout(200);
  }
  PkiServer good("good", "inter.pem");
  ASSERT_TRUE(good.Ok());
  GetHostManager().AddHost("localhost", good.Port(), "Good");
  auto window = std::make_unique<TfmMain>();
  window->show();
  auto history = [&] { return testing::RawQuery(file_, "SELECT CHECK_COUNT FROM CHECK_HISTORY"); };
  auto tickUntil = [&](const std::function<bool()>& done) {
    return testing::SpinUntil(
        [&] {
          window->tmRefreshTimer();
          return done();
        },
        30000);
  };
  auto messages = [&] {
    std::vector<std::string> texts;
    for (const auto& call : prompts_.Prompts().Calls) texts.push_back(call.Text);
    return texts;
  };
  // The tick that saw the round end has enabled Refresh again: a tick during
  // the round leaves it disabled, and triggering it then would do nothing.
  ASSERT_TRUE(tickUntil([&] {
    return history() == "1" && !GetHostManager().Checking() && window->acRefresh->isEnabled();
  }));
  EXPECT_TRUE(window->sbSaveProblem->isHidden());

  {
    testing::ForeignWriteLock foreign(file_);
    ASSERT_TRUE(foreign.Locked());
    window->acRefresh->trigger();
    ASSERT_TRUE(tickUntil([&] {
      return GetHostManager().SaveState().Failing && !GetHostManager().Checking() &&
             window->acRefresh->isEnabled();
    }));
    // More ticks while nothing can be saved say it no more than once.
    for (int i = 0; i < 5; ++i) window->tmRefreshTimer();

    // The check's own result, not an error of the host.
    std::vector<std::string> rows;
    window->TableTree->GetRowsText(false, rows, -1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].find("OK"), std::string::npos) << rows[0];
    EXPECT_EQ(rows[0].find("TLS Error"), std::string::npos) << rows[0];
    EXPECT_EQ(window->sbPanels[1]->text().toStdString(), "OK: 1");
    EXPECT_EQ(window->sbPanels[3]->text().toStdString(), "Errors: 0");

    EXPECT_FALSE(window->sbSaveProblem->isHidden());
    EXPECT_EQ(window->sbSaveProblem->text().toStdString(),
              "Check results cannot be saved. Another program has locked the database file.");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(prompts_.Prompts().Calls[0].Icon, TPromptIcon::piWarning);
    EXPECT_EQ(messages()[0],
              "Check results cannot be saved.\n\nAnother program has locked the database "
              "file.\n" +
                  file_ +
                  "\n\nThe checks go on and their results are shown; they are saved again as "
                  "soon as the database file can be written.");
  }

  // Writable again: the next round saves, and the status bar says no more.
  window->acRefresh->trigger();
  ASSERT_TRUE(tickUntil([&] { return history() == "2" && window->sbSaveProblem->isHidden(); }))
      << history();
  EXPECT_EQ(messages().size(), 1u);
}

}  // namespace
}  // namespace orvelle
