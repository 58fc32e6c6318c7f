// The main window over a real database with the real host manager and check
// thread against loopback openssl s_server peers serving the test PKI:
// valid, expiring, expired and wrong-name certificates, and a database that
// refuses the results for a while.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/host_manager.h"
#include "core/i18n/language.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/support/temp_folder.h"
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

  testing::TempFolder folder_;
  std::string file_ = folder_.File("orvelle.db");
  testing::ScopedFakePrompts prompts_;
  PkiTrust trust_;
};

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

  auto window = std::make_unique<TfmMain>();
  window->show();
  // The first tick records the hosts as pending or being checked.
  window->tmRefreshTimer();
  // A fast round may end before the first poll below: look at once too.
  bool sawDisabled = !window->acRefresh->isEnabled();
  ASSERT_TRUE(testing::SpinUntil(
      [&] {
        window->tmRefreshTimer();
        if (!window->acRefresh->isEnabled()) sawDisabled = true;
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
        window->tmRefreshTimer();
        return window->acRefresh->isEnabled();
      },
      30000));
  EXPECT_TRUE(sawDisabled);

  std::vector<std::string> rows;
  window->TableTree->GetRowsText(false, rows, -1);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_NE(rows[0].find("OK"), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find("Expiring"), std::string::npos) << rows[1];
  EXPECT_NE(rows[2].find("Expired"), std::string::npos) << rows[2];
  EXPECT_NE(rows[3].find("Mismatch"), std::string::npos) << rows[3];
  // The changes were shown in a notification.
  EXPECT_NE(TfmNotification::Current(), nullptr);

  // The window stops the thread before its views go.
  window.reset();
  EXPECT_FALSE(GetHostManager().WorkerRunning());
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
