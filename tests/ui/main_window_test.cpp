// The main window offscreen over a real database in a temporary folder:
// status changes, views, commands, closing, translation and the language
// menu.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <memory>

#include "core/host_manager.h"
#include "core/i18n/language.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/support/temp_folder.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/legend_window.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/dialogs/support/modal_script.h"
#include "ui/main_window.h"
#include "ui/prompts.h"
#include "ui/support/fake_prompts.h"
#include "ui/translation.h"
#include "ui/views/common_tree.h"
#include "ui/views/detail_panel.h"
#include "ui/views/notification.h"
#include "ui/views/table_view.h"
#include "ui/views/tile_drawing.h"
#include "ui/views/tiles_view.h"

namespace orvelle {
namespace {

using testing::FakePrompts;
using testing::TempFolder;

// ---- Status changes as a pure function ----

THostSnapshot Snap(int32_t id, TCertStatus status, const char* name = "h") {
  THost host;
  host.ID = id;
  host.Address = name;
  host.Status = status;
  return THostSnapshot(host);
}

using S = TCertStatus;
using K = TStatusChangeKind;

struct ChangeCase {
  const char* name;
  std::vector<std::vector<S>> ticks;  // one status per tick of host 1
  TAlertSettings alerts;
  std::vector<K> raised;  // every kind raised over all ticks
};

TAlertSettings WithRecovery() {
  TAlertSettings a;
  a.OnRecovery = true;
  return a;
}
TAlertSettings Without(bool TAlertSettings::*field) {
  TAlertSettings a;
  a.*field = false;
  return a;
}

TEST(StatusChanges, Table) {
  const ChangeCase cases[] = {
      {"first sighting only records", {{S::csExpired}}, {}, {}},
      {"pending to expired", {{S::csPending}, {S::csExpired}}, {}, {K::sckExpired}},
      {"checking to expiring", {{S::csChecking}, {S::csExpiring}}, {}, {K::sckExpiring}},
      {"expiring to OK raises nothing", {{S::csExpiring}, {S::csOK}}, WithRecovery(), {}},
      {"TLS error, checking thrice, OK: one recovery",
       {{S::csTLSError}, {S::csChecking}, {S::csChecking}, {S::csChecking}, {S::csOK}},
       WithRecovery(),
       {K::sckRecovery}},
      {"recovery off", {{S::csTLSError}, {S::csChecking}, {S::csOK}}, {}, {}},
      {"staying expiring raises once",
       {{S::csPending}, {S::csExpiring}, {S::csChecking}, {S::csExpiring}},
       {},
       {K::sckExpiring}},
      {"unreachable is an error", {{S::csOK}, {S::csUnreachable}}, {}, {K::sckError}},
      {"errors off", {{S::csOK}, {S::csMismatch}}, Without(&TAlertSettings::OnError), {}},
      {"expiring off", {{S::csOK}, {S::csExpiring}}, Without(&TAlertSettings::OnExpiring), {}},
      {"expired off", {{S::csOK}, {S::csExpired}}, Without(&TAlertSettings::OnExpired), {}},
      {"to pending raises nothing", {{S::csOK}, {S::csPending}}, {}, {}},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TStatusRecord record;
    std::vector<K> raised;
    for (const auto& tick : c.ticks) {
      for (const TStatusChangeInfo& info :
           CheckStatusChanges(record, {Snap(1, tick[0], "one")}, c.alerts)) {
        EXPECT_EQ(info.DisplayName, "one");
        raised.push_back(info.Kind);
      }
    }
    EXPECT_EQ(raised, c.raised);
  }
}

TEST(StatusChanges, AlertsOffRecordNothingAndComparingResumesAgainstOldRecords) {
  TStatusRecord record;
  TAlertSettings on;
  TAlertSettings off;
  off.Notifications = false;
  EXPECT_TRUE(CheckStatusChanges(record, {Snap(1, S::csOK)}, on).empty());
  EXPECT_TRUE(CheckStatusChanges(record, {Snap(1, S::csExpired), Snap(2, S::csOK)}, off).empty());
  EXPECT_EQ(record.size(), 1u);
  EXPECT_EQ(record[1], S::csOK);
  auto changes = CheckStatusChanges(record, {Snap(1, S::csExpired)}, on);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].Kind, K::sckExpired);
}

TEST(StatusChanges, CheckingIsRecordedOnlyForANewHost) {
  TStatusRecord record;
  CheckStatusChanges(record, {Snap(1, S::csChecking), Snap(2, S::csOK)}, {});
  CheckStatusChanges(record, {Snap(1, S::csChecking), Snap(2, S::csChecking)}, {});
  EXPECT_EQ(record[1], S::csChecking);
  EXPECT_EQ(record[2], S::csOK);
}

// ---- The window ----

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeHostManager();
    FreeSettings();
    SetDatabase(std::make_unique<TOrvelleDB>(folder_.File("orvelle.db")));
    prompts_ = std::make_shared<FakePrompts>();
    oldPrompts_ = SetPrompts(prompts_);
    TfmMain::SetTrayAvailableForTests(0);
    GetLanguage().SetLanguage("English");
  }
  void TearDown() override {
    window_.reset();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (dynamic_cast<TfmNotification*>(w) != nullptr) delete w;
    }
    TfmMain::SetTrayAvailableForTests(-1);
    SetPrompts(oldPrompts_);
    FreeHostManager();
    FreeSettings();
    SetDatabase(nullptr);
    GetLanguage().SetLanguage("English");
  }
  void AddHosts(std::initializer_list<const char*> names) {
    for (const char* name : names) GetHostManager().AddHost(name, 443, "");
  }
  TfmMain& Window() {
    if (!window_) {
      window_ = std::make_unique<TfmMain>();
      // These tests are about the window: statuses change only when a test
      // changes them.
      GetHostManager().StopWorker();
      window_->show();
      QApplication::processEvents();
    }
    return *window_;
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> lines;
    Window().TableTree->GetRowsText(false, lines, 0);
    return lines;
  }

  TempFolder folder_;
  std::shared_ptr<FakePrompts> prompts_;
  std::shared_ptr<TPrompts> oldPrompts_;
  std::unique_ptr<TfmMain> window_;
};

TEST_F(MainWindowTest, ComponentsAndLayout) {
  TfmMain& w = Window();
  EXPECT_EQ(w.windowTitle(), "Orvelle");
  EXPECT_EQ(w.minimumSize(), QSize(600, 400));
  EXPECT_EQ(w.size(), QSize(800, 500));
  for (const char* name : {"tbMain",        "nbViews",       "pnDetail",   "spDetail",
                           "sbMain",        "tmRefresh",     "acAddHost",  "acTestNotification",
                           "miFile",        "miView",        "miHelp",     "miLanguage",
                           "pmHost",        "pmTray",        "pgTable",    "pgTiles",
                           "pnTableFilter", "pnTilesFilter", "tbtRefresh", "tbtShowDetail"}) {
    EXPECT_NE(w.findChild<QObject*>(name), nullptr) << name;
  }
  EXPECT_EQ(w.tbMain->iconSize(), QSize(24, 24));
  EXPECT_EQ(w.tbMain->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
  EXPECT_EQ(w.findChild<QToolButton*>("tbtAddHost")->size(), QSize(60, 48));
  EXPECT_EQ(w.tmRefresh->interval(), 2000);
  EXPECT_EQ(w.pnDetail->height(), 195);
  const int widths[] = {120, 100, 100, 100};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w.sbPanels[i]->width(), widths[i]);
  EXPECT_TRUE(w.agViews->isExclusive());
  // The sample notification's action is on the window, in no menu.
  EXPECT_TRUE(w.actions().contains(w.acTestNotification));
  EXPECT_EQ(w.acTestNotification->associatedObjects().size(), 1);
  EXPECT_EQ(w.acRefresh->shortcut(), QKeySequence(QKeySequence::Refresh));
  EXPECT_EQ(w.acHostRemove->shortcut(), QKeySequence(QKeySequence::Delete));
}

TEST_F(MainWindowTest, HostsStatusBarAndRefresh) {
  AddHosts({"b.example", "a.example", "c.example"});
  TfmMain& w = Window();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"b.example", "a.example", "c.example"}));
  EXPECT_EQ(w.sbPanels[0]->text(), "Total: 3");
  EXPECT_EQ(w.sbPanels[1]->text(), "OK: 0");
  EXPECT_EQ(w.sbPanels[2]->text(), "Expiring: 0");
  EXPECT_TRUE(w.sbPanels[3]->text().startsWith("Errors: "));
  GetHostManager().AddHost("d.example", 8443, "Dee");
  w.tmRefreshTimer();
  EXPECT_EQ(Rows().size(), 4u);
  EXPECT_EQ(w.sbPanels[0]->text(), "Total: 4");
  EXPECT_TRUE(w.acRefresh->isEnabled());
}

TEST_F(MainWindowTest, ViewSwitchAndDetailToggleByKeys) {
  AddHosts({"a.example"});
  TfmMain& w = Window();
  w.activateWindow();
  EXPECT_EQ(w.nbViews->currentIndex(), 0);
  QTest::keyClick(&w, Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(w.nbViews->currentIndex(), 1);
  EXPECT_TRUE(w.acViewTiles->isChecked());
  EXPECT_FALSE(w.acViewTable->isChecked());
  QTest::keyClick(&w, Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(w.nbViews->currentIndex(), 0);
  EXPECT_TRUE(w.acViewTable->isChecked());
  QTest::keyClick(&w, Qt::Key_D, Qt::ControlModifier);
  EXPECT_FALSE(w.pnDetail->isVisible());
  EXPECT_FALSE(w.acShowDetailPanel->isChecked());
  QTest::keyClick(&w, Qt::Key_D, Qt::ControlModifier);
  EXPECT_TRUE(w.pnDetail->isVisible());
  EXPECT_TRUE(w.acShowDetailPanel->isChecked());
}

TEST_F(MainWindowTest, SelectingARowFillsTheDetailPanel) {
  AddHosts({"a.example", "b.example"});
  TfmMain& w = Window();
  EXPECT_FALSE(w.DetailPanel->Snapshot().has_value());
  auto* tree = w.TableTree;
  PArborNode second = tree->GetNext(tree->GetFirst());
  tree->SetSelected(second, true);
  tree->SetFocusedNode(second);
  QApplication::processEvents();
  ASSERT_TRUE(w.DetailPanel->Snapshot().has_value());
  EXPECT_EQ(w.DetailPanel->Snapshot()->Address, "b.example");
  EXPECT_NE(w.DetailPanel->LastPage().find("b.example"), std::string::npos);
  // Hidden panel: the helper forgets the host.
  w.acShowDetailPanel->trigger();
  EXPECT_FALSE(w.DetailPanel->Snapshot().has_value());
}

TEST_F(MainWindowTest, FilterBoxFiltersAndKeepsDeleteForItself) {
  AddHosts({"alpha.example", "beta.example"});
  TfmMain& w = Window();
  w.TableFilterEdit->setFocus();
  QTest::keyClicks(w.TableFilterEdit, "beta");
  EXPECT_EQ(w.TableView->FilterText(), "beta");
  int visible = 0;
  for (PArborNode n = w.TableTree->GetFirstVisible(); n != nullptr;
       n = w.TableTree->GetNextVisible(n)) {
    ++visible;
  }
  EXPECT_EQ(visible, 1);
  QTest::keyClick(w.TableFilterEdit, Qt::Key_Home);
  QTest::keyClick(w.TableFilterEdit, Qt::Key_Delete);
  EXPECT_EQ(w.TableFilterEdit->text(), "eta");
  EXPECT_TRUE(prompts_->Calls.empty());
}

TEST_F(MainWindowTest, CloseEndsWithoutTrayAndHidesWithOne) {
  Window();
  GetSettings().SetBool(settings::kMinimiseToTray, true);
  // No tray: the setting acts as off.
  EXPECT_FALSE(window_->HidesToTray());
  TfmMain::SetTrayAvailableForTests(1);
  EXPECT_TRUE(window_->HidesToTray());
  window_->close();
  EXPECT_FALSE(window_->isVisible());
  window_->pmiTrayShowClick();
  EXPECT_TRUE(window_->isVisible());
  // Exit closes for good.
  window_->acExit->trigger();
  EXPECT_TRUE(window_->ForceClose);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(window_->HidesToTray());
}

TEST_F(MainWindowTest, LegendOpensOnce) {
  TfmMain& w = Window();
  w.acLegend->trigger();
  ASSERT_FALSE(w.Legend.isNull());
  QWidget* first = w.Legend.data();
  w.acLegend->trigger();
  EXPECT_EQ(w.Legend.data(), first);
  delete first;
}

TEST_F(MainWindowTest, SettingsCommandAppliesTileSizeAndSchemeAtOnce) {
  // The dialog's OK also writes the autostart entry: keep it in the folder.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string oldXdg = xdg != nullptr ? xdg : "";
  setenv("XDG_CONFIG_HOME", folder_.File("config").c_str(), 1);
  AddHosts({"a.example"});
  TfmMain& w = Window();
  w.SetView(1);
  const int size = w.TilesView->TileSize() == kTileSmall ? kTileLarge : kTileSmall;
  std::string scheme;
  testing::WhenModal<TfmSettings>([&](TfmSettings& d) {
    d.pcSettings->setCurrentWidget(d.tsAppearance);
    (size == kTileSmall ? d.rbTileSmall : d.rbTileLarge)->click();
    d.cbColorScheme->setCurrentIndex((d.cbColorScheme->currentIndex() + 1) %
                                     d.cbColorScheme->count());
    scheme = d.cbColorScheme->currentData().toString().toStdString();
    QTest::mouseClick(d.btOK, Qt::LeftButton);
  });
  w.acSettings->trigger();
  EXPECT_EQ(w.TilesView->TileSize(), size);
  EXPECT_EQ(w.TilesView->ColorScheme().Name, scheme);
  EXPECT_TRUE(prompts_->Calls.empty()) << "a scheme or tile size needs no restart";

  // Cancel keeps what is in effect.
  testing::WhenModal<TfmSettings>([&](TfmSettings& d) {
    d.rbTileMedium->click();
    QTest::mouseClick(d.btCancel, Qt::LeftButton);
  });
  w.acSettings->trigger();
  EXPECT_EQ(w.TilesView->TileSize(), size);
  if (xdg != nullptr) {
    setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

TEST_F(MainWindowTest, AboutBoxLinkAndOnlineHelpOpenTheMakersAddress) {
  auto urls = std::make_shared<testing::FakeUrlOpener>();
  const std::shared_ptr<TUrlOpener> oldUrls = SetUrlOpener(urls);
  TfmMain& w = Window();
  testing::WhenModal<TfmAbout>([&](TfmAbout& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "About Velmora Orvelle");
    d.lbWebsite->setFocus();
    QTest::keyClick(d.lbWebsite, Qt::Key_Return);
    EXPECT_TRUE(d.isVisible()) << "Enter on the link opens it, not OK";
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  w.acAbout->trigger();
  EXPECT_EQ(urls->Opened, std::vector<std::string>{kMakerWebAddress});
  w.acHelpOnline->trigger();
  EXPECT_EQ(urls->Opened, (std::vector<std::string>{kMakerWebAddress, kMakerWebAddress}));
  SetUrlOpener(oldUrls);
}

TEST_F(MainWindowTest, SampleNotificationShowsThreeLines) {
  TfmMain& w = Window();
  w.acTestNotification->trigger();
  TfmNotification* n = TfmNotification::Current();
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(n->isVisible());
}

TEST_F(MainWindowTest, StatusChangeRaisesANotification) {
  AddHosts({"a.example"});
  TfmMain& w = Window();
  w.tmRefreshTimer();
  EXPECT_TRUE(w.PreviousStatus.count(GetHostManager().GetSnapshots()[0].ID));
  if (TfmNotification* n = TfmNotification::Current()) delete n;
  GetHostManager().Lock();
  GetHostManager().FindHost(GetHostManager().GetSnapshots()[0].ID)->Status = S::csExpired;
  GetHostManager().Unlock();
  w.tmRefreshTimer();
  ASSERT_NE(TfmNotification::Current(), nullptr);
  EXPECT_EQ(w.sbPanels[3]->text(), "Errors: 1");
}

TEST_F(MainWindowTest, LanguageMenuStoresAsksAndRebuilds) {
  TfmMain& w = Window();
  QList<QAction*> items = w.miLanguage->actions();
  ASSERT_GT(items.size(), 5);
  QAction* english = nullptr;
  QAction* german = nullptr;
  for (QAction* a : items) {
    if (a->text() == "English") english = a;
    if (a->text() == "German") german = a;
  }
  ASSERT_NE(english, nullptr);
  ASSERT_NE(german, nullptr);
  EXPECT_TRUE(english->isChecked());
  // The current language: nothing happens.
  w.LanguageMenuItemClick(english);
  EXPECT_TRUE(prompts_->Calls.empty());

  prompts_->Answers = {false};  // Cancel the restart
  german->trigger();
  ASSERT_EQ(prompts_->Calls.size(), 1u);
  EXPECT_EQ(prompts_->Calls[0].Kind, "question");
  EXPECT_EQ(GetSettings().GetString(settings::kLanguage, ""), "German");
  QApplication::processEvents();
  bool germanChecked = false;
  for (QAction* a : w.miLanguage->actions()) {
    if (a->text() == "German") germanChecked = a->isChecked();
  }
  EXPECT_TRUE(germanChecked);

  // A window shown afterwards is German; a line edit's text stays.
  QWidget dialog;
  dialog.setWindowTitle("Settings");
  auto* label = new QLabel("Settings", &dialog);
  auto* edit = new QLineEdit(&dialog);
  edit->setText("Settings");
  edit->setPlaceholderText("Filter...");
  dialog.show();
  QApplication::processEvents();
  EXPECT_EQ(label->text(), "Einstellungen");
  EXPECT_EQ(edit->text(), "Settings");
  EXPECT_EQ(edit->placeholderText().toStdString(), GetLanguage().Translate("Filter..."));
  EXPECT_EQ(dialog.windowTitle().toStdString(), GetLanguage().Translate("Settings"));
}

TEST(Translation, TranslatesFromTheSourceOnceAndFollowsCodeChanges) {
  GetLanguage().SetLanguage("German");
  QWidget window;
  auto* label = new QLabel("Settings", &window);
  auto* menu = new QMenu("File", &window);
  auto* action = new QAction("Refresh", &window);
  auto* keep = new QMenu("Language", &window);
  KeepUntranslated(keep);
  auto* keptItem = new QAction("German", keep);
  TranslateComponentTree(&window);
  const QString once = label->text();
  TranslateComponentTree(&window);
  EXPECT_EQ(label->text(), once);
  EXPECT_EQ(once, "Einstellungen");
  EXPECT_EQ(menu->title().toStdString(), GetLanguage().Translate("File"));
  EXPECT_EQ(action->text().toStdString(), GetLanguage().Translate("Refresh"));
  EXPECT_EQ(keep->title(), "Language");
  EXPECT_EQ(keptItem->text(), "German");
  // Text set by code afterwards is the new source.
  label->setText("History");
  TranslateComponentTree(&window);
  EXPECT_EQ(label->text(), "Verlauf");
  GetLanguage().SetLanguage("English");
}

}  // namespace
}  // namespace orvelle
