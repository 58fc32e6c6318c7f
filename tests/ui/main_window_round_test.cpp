// The main window over a real database with the real host manager and check
// thread against loopback openssl s_server peers serving the test PKI:
// valid, expiring, expired and wrong-name certificates.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <memory>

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

TEST(MainWindowRound, FourStatusesStatusBarNotificationAndRefreshAction) {
  if (!TestPki::Available()) GTEST_SKIP() << "openssl is not available";
  testing::TempFolder folder;
  testing::ScopedFakePrompts prompts;
  PkiTrust trust;
  FreeHostManager();
  FreeSettings();
  SetDatabase(std::make_unique<TOrvelleDB>(folder.File("orvelle.db")));
  GetLanguage().SetLanguage("English");
  TfmMain::SetTrayAvailableForTests(0);
  {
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
  if (TfmNotification* n = TfmNotification::Current()) delete n;
  TfmMain::SetTrayAvailableForTests(-1);
  FreeHostManager();
  FreeSettings();
  SetDatabase(nullptr);
}

}  // namespace
}  // namespace orvelle
