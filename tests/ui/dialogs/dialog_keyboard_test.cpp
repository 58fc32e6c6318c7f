// Every dialog from the keyboard alone: the first field has the focus, Tab
// visits the controls in visual order, Enter accepts through the default
// button only while it is enabled, Escape cancels, Ctrl+Tab switches the
// settings tabs, and the About box's link opens from the keyboard.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <memory>
#include <vector>

#include "core/auto_start.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/support/temp_folder.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/host_dialog.h"
#include "ui/dialogs/number_spin_box.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/dialogs/support/modal_script.h"
#include "ui/support/fake_prompts.h"

namespace orvelle {
namespace {

using testing::TabWalk;
using testing::WhenModal;

// Shows a dialog modelessly for the keyboard tests that need no exec.
template <class D>
void ShowAndFocus(D& dialog) {
  // Shown with show() and not exec(), so control returns here and the test sends its keys inline.
  dialog.show();
  // QApplication::focusWidget() is null while no window of the program is active, so the dialog
  // must become active before a test asks where the focus is.
  QApplication::setActiveWindow(&dialog);
  // A failed ASSERT leaves this helper, not the test that called it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

TEST(DialogKeyboard, HostDialogTabOrderEnterAndEscape) {
  TfmHostDialog d;
  ShowAndFocus(d);
  EXPECT_EQ(QApplication::focusWidget(), d.leAddress);
  // OK is disabled at first: Tab skips it.
  EXPECT_EQ(TabWalk(&d, 4),
            (std::vector<QWidget*>{d.leDisplayName, d.sePort, d.cbPortPreset, d.btCancel}));
  QTest::keyClicks(d.leDisplayName, "");  // no change
  // The walk ended on Cancel. The next one starts from the focused widget, so the focus goes back
  // to the address first.
  d.leAddress->setFocus();
  QTest::keyClicks(d.leAddress, "example.org");
  // The typed address enables OK, so the same round now takes five Tabs instead of four.
  EXPECT_EQ(TabWalk(&d, 5),
            (std::vector<QWidget*>{d.leDisplayName, d.sePort, d.cbPortPreset, d.btOK, d.btCancel}));
  // One more Tab wraps from Cancel to the first field, which closes the ring.
  EXPECT_EQ(TabWalk(&d, 1), std::vector<QWidget*>{d.leAddress});
}

TEST(DialogKeyboard, EnterAcceptsOnlyWhenOkIsEnabledAndEscapeCancels) {
  int result = -1;
  // The script is registered before exec(), which blocks until the dialog closes; its keys run
  // while the dialog is modal.
  WhenModal<TfmHostDialog>([&](TfmHostDialog& d) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(d.isVisible());  // OK disabled: nothing happens
    QTest::keyClicks(d.leAddress, "host.example.com");
    QTest::keyClick(d.leAddress, Qt::Key_Return);
    EXPECT_FALSE(d.isVisible());
  });
  {
    TfmHostDialog d;
    result = d.exec();
  }
  EXPECT_EQ(result, QDialog::Accepted);

  // The address is valid here, so Enter would accept: the Rejected result comes from Escape and
  // not from a disabled OK.
  WhenModal<TfmHostDialog>([&](TfmHostDialog& d) {
    QTest::keyClicks(d.leAddress, "host.example.com");
    QTest::keyClick(d.leAddress, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
  });
  {
    TfmHostDialog d;
    result = d.exec();
  }
  EXPECT_EQ(result, QDialog::Rejected);
}

class DialogKeyboardSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDatabase(std::make_unique<TOrvelleDB>(folder_.File("keys.db")));
    FreeSettings();
  }
  // Runs before folder_ is destroyed, so the database is released while its folder still exists.
  // The settings go first, while their database is still set.
  void TearDown() override {
    FreeSettings();
    SetDatabase(nullptr);
  }
  testing::TempFolder folder_;
  TAutoStart autoStart_{"/usr/bin/orvelle"};
};

TEST_F(DialogKeyboardSettings, TabVisitsEveryControlAndCtrlTabSwitchesTabs) {
  TfmSettings d(nullptr, GetSettings(), autoStart_);
  ShowAndFocus(d);
  EXPECT_EQ(QApplication::focusWidget(), d.cbStartMinimised);
  EXPECT_EQ(TabWalk(&d, 8), (std::vector<QWidget*>{d.cbStartWithSystem, d.cbMinimiseToTray,
                                                   d.cbCheckInterval, d.seTimeout, d.cbRetention,
                                                   d.btOK, d.btCancel, d.pcSettings->tabBar()}));

  d.cbStartMinimised->setFocus();
  // The page's control leaves Ctrl+Tab unhandled, so the key travels up to the tab widget, which
  // switches the page.
  QTest::keyClick(d.cbStartMinimised, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(d.pcSettings->currentWidget(), d.tsNotifications);
  d.cbAlertNotifications->setFocus();
  EXPECT_EQ(TabWalk(&d, 4), (std::vector<QWidget*>{d.cbAlertOnExpiring, d.cbAlertOnExpired,
                                                   d.cbAlertOnError, d.cbAlertOnRecovery}));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(d.pcSettings->currentWidget(), d.tsAppearance);
  // Each radio group is one stop; the arrow keys move inside it.
  d.rbTileMedium->setFocus();
  // Starts on a tile radio button, so the first Tab must leave that whole group.
  const std::vector<QWidget*> stops = TabWalk(&d, 2);
  // Checks the group and not one button, because the stop inside it depends on which theme is
  // selected.
  EXPECT_EQ(stops[0]->parentWidget(), d.gbTheme);
  EXPECT_EQ(stops[1], d.cbColorScheme);
  // Qt reports Shift+Tab as Key_Backtab, so the backward switch needs that key along with both
  // modifiers.
  QTest::keyClick(d.cbColorScheme, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(d.pcSettings->currentWidget(), d.tsNotifications);
  // Two steps forward from Notifications: first to Appearance, then past the last tab round to
  // General.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(d.pcSettings->currentWidget(), d.tsGeneral);
}

TEST_F(DialogKeyboardSettings, EnterAcceptsAndEscapeCancels) {
  WhenModal<TfmSettings>([](TfmSettings& d) {
    // Space ticks the box, which starts unticked in the fresh database.
    QTest::keyClick(d.cbStartMinimised, Qt::Key_Space);
    QTest::keyClick(d.cbStartMinimised, Qt::Key_Return);
  });
  EXPECT_TRUE(ShowSettingsDialog(nullptr, GetSettings(), autoStart_, {}));
  // The fallback is false, so true can only come from a stored value.
  EXPECT_TRUE(GetSettings().GetBool(settings::kStartMinimised, false));
  WhenModal<TfmSettings>([](TfmSettings& d) {
    // The box now opens ticked and Space clears it; Escape must drop that change, so the stored
    // value stays true below.
    QTest::keyClick(d.cbStartMinimised, Qt::Key_Space);
    QTest::keyClick(d.cbStartMinimised, Qt::Key_Escape);
  });
  EXPECT_FALSE(ShowSettingsDialog(nullptr, GetSettings(), autoStart_, {}));
  EXPECT_TRUE(GetSettings().GetBool(settings::kStartMinimised, false));
}

TEST(DialogKeyboard, AboutTabReachesTheLinkAndEnterOpensItOnce) {
  // Shared, so the test can still read the recorded addresses while the opener is installed.
  auto opener = std::make_shared<testing::FakeUrlOpener>();
  auto old = SetUrlOpener(opener);
  WhenModal<TfmAbout>([&](TfmAbout& d) {
    EXPECT_EQ(QApplication::focusWidget(), d.btOK);
    EXPECT_EQ(TabWalk(&d, 1), std::vector<QWidget*>{d.lbWebsite});
    QTest::keyClick(d.lbWebsite, Qt::Key_Return);
    EXPECT_TRUE(d.isVisible());  // the link took Enter, not the OK button
    EXPECT_EQ(opener->Opened.size(), 1u);
    QTest::keyClick(d.lbWebsite, Qt::Key_Space);
    EXPECT_EQ(opener->Opened.size(), 2u);
    // Escape closes the dialog even with the focus on the link, which lets ShowAboutDialog return.
    QTest::keyClick(d.lbWebsite, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
  });
  ShowAboutDialog(nullptr);
  // One entry from Return and one from Space.
  EXPECT_EQ(opener->Opened, (std::vector<std::string>{kMakerWebAddress, kMakerWebAddress}));
  // Puts the previous opener back for the tests that follow in this process.
  SetUrlOpener(old);
}

}  // namespace
}  // namespace orvelle
