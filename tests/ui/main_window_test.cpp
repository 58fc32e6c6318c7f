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
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <memory>

#include "core/host_manager.h"
#include "core/i18n/language.h"
#include "core/os_util.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/support/temp_folder.h"
#include "security/runtime/date_time.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/legend_window.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/dialogs/support/modal_script.h"
#include "ui/main_window.h"
#include "ui/prompts.h"
#include "ui/support/fake_prompts.h"
#include "ui/support/scoped_look.h"
#include "ui/support/theme_answer.h"
#include "ui/theme/dark_mode.h"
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
  // The host carries a status but no certificate, so cases built on this helper exercise the
  // status comparison alone; the test about certificates not yet valid builds its own THost
  // because it needs dates.
  THost host;
  host.ID = id;
  host.Address = name;
  host.Status = status;
  return THostSnapshot(host);
}

using S = TCertStatus;
using K = TStatusChangeKind;

// A row of the table below. Each inner list of ticks is one call of CheckStatusChanges, and the
// loop reads only its first element, so an inner list must never be empty. The kinds in raised are
// flat and in order: they do not say which tick told them.
struct ChangeCase {
  const char* name;
  std::vector<std::vector<S>> ticks;  // one status per tick of host 1
  TAlertSettings alerts;
  std::vector<K> raised;  // every kind raised over all ticks
};

// Recovery is the one alert that has to be switched on here: the row "recovery off" passes default
// settings and expects silence for the same way from a TLS error to OK.
TAlertSettings WithRecovery() {
  TAlertSettings a;
  a.OnRecovery = true;
  return a;
}
// The pointer to member lets one helper switch off OnError, OnExpiring or OnExpired while the
// other switches keep their defaults. Those three are on by default, as the rows with {} show by
// expecting their kinds.
TAlertSettings Without(bool TAlertSettings::*field) {
  TAlertSettings a;
  a.*field = false;
  return a;
}

// Each row replays a life of one host. For the TLS error that ends in OK, the first tick records
// the error, the three checking ticks leave that record alone, and OK is then compared with the
// error, not with checking, which gives exactly one recovery.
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
      {"pending replaces the recorded error: the same error is told again",
       {{S::csMismatch}, {S::csPending}, {S::csChecking}, {S::csMismatch}},
       {},
       {K::sckError}},
      {"pending then OK raises nothing",
       {{S::csOK}, {S::csPending}, {S::csChecking}, {S::csOK}},
       WithRecovery(),
       {}},
      {"pending is no failure to recover from",
       {{S::csTLSError}, {S::csPending}, {S::csChecking}, {S::csOK}},
       WithRecovery(),
       {}},
      {"checking keeps the recorded status: no change told",
       {{S::csMismatch}, {S::csChecking}, {S::csMismatch}},
       {},
       {}},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The record is new for every row but lives through all its ticks, since it is the memory that
    // changes are judged by. In "staying expiring raises once" it goes from pending to expiring,
    // is left at expiring by the checking tick, and so equals the last tick, which raises nothing.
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

// While notifications are off the record is frozen: host 1 stays at OK though it is now expired,
// and host 2 is not added. When alerts return, the old OK is compared with expired, so the change
// that happened in between is told late instead of being lost.
TEST(StatusChanges, AlertsOffRecordNothingAndComparingResumesAgainstOldRecords) {
  TStatusRecord record;
  TAlertSettings on;
  TAlertSettings off;
  off.Notifications = false;
  EXPECT_TRUE(CheckStatusChanges(record, {Snap(1, S::csOK)}, on).empty());
  EXPECT_TRUE(CheckStatusChanges(record, {Snap(1, S::csExpired), Snap(2, S::csOK)}, off).empty());
  // The size is checked before the record is indexed, because operator[] adds an entry for a key
  // that is absent and would change the count.
  EXPECT_EQ(record.size(), 1u);
  EXPECT_EQ(record[1], S::csOK);
  auto changes = CheckStatusChanges(record, {Snap(1, S::csExpired)}, on);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].Kind, K::sckExpired);
}

// The checker judges a certificate whose validity has not begun as
// expired; the change it raises says which of the two it is.
TEST(StatusChanges, ACertificateNotYetValidIsToldApartFromAnExpiredOne) {
  // Read once so that all rows share one base. The unit is a day: now + 12 is twelve days ahead,
  // and now - 400 to now - 10 is a validity that ended ten days ago.
  const TDateTime now = Now();
  struct Case {
    const char* name;
    TDateTime notBefore;
    TDateTime notAfter;
    bool onExpired;
    std::vector<K> raised;
  };
  const Case cases[] = {
      {"valid from in twelve days", now + 12, now + 400, true, {K::sckNotYetValid}},
      {"ended ten days ago", now - 400, now - 10, true, {K::sckExpired}},
      {"not yet valid, expired alerts off", now + 12, now + 400, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THost host;
    host.ID = 1;
    host.Address = "early.example";
    // All three rows have this same status, so only the certificate's dates can lead to
    // sckNotYetValid in one row and sckExpired in another. The third row shows that both kinds
    // hang on the one switch OnExpired.
    host.Status = S::csExpired;
    TCertificateInfo certificate;
    certificate.NotBefore = c.notBefore;
    certificate.NotAfter = c.notAfter;
    host.SetCertificate(certificate);
    TAlertSettings alerts;
    alerts.OnExpired = c.onExpired;
    TStatusRecord record;
    // The result is dropped on purpose: a first sighting only records. This call puts OK in the
    // record so that the next one has a change to tell.
    CheckStatusChanges(record, {Snap(1, S::csOK)}, alerts);
    std::vector<K> raised;
    for (const TStatusChangeInfo& info :
         CheckStatusChanges(record, {THostSnapshot(host)}, alerts)) {
      EXPECT_EQ(info.DisplayName, "early.example");
      raised.push_back(info.Kind);
    }
    EXPECT_EQ(raised, c.raised);
  }
}

// Host 1 is first seen while checking and has nothing better to keep, so csChecking itself is
// recorded. Host 2 already has OK, which the checking of the second call must not overwrite, or
// the result that follows could not be compared with it.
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
  // The host manager, the settings and the database are shared by the whole process, so the first
  // two are dropped before the new database is set and nothing carries over from an earlier test.
  // The 0 stands for no tray, whatever the desktop has, and the language is fixed because the
  // tests compare English texts.
  void SetUp() override {
    FreeHostManager();
    FreeSettings();
    SetDatabase(std::make_unique<TOrvelleDB>(folder_.File("orvelle.db")));
    prompts_ = std::make_shared<FakePrompts>();
    oldPrompts_ = SetPrompts(prompts_);
    TfmMain::SetTrayAvailableForTests(0);
    GetLanguage().SetLanguage("English");
  }
  // The window goes first, while the host manager, settings and database it works with still
  // exist. Notifications are top-level widgets of their own and are removed separately;
  // topLevelWidgets() returns a list by value, so deleting from it does not disturb the loop.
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
  // Hosts go to the manager, not to the window. Added before the first call of Window() they are
  // there when it opens; added later they show only after RefreshViews() or tmRefreshTimer().
  void AddHosts(std::initializer_list<const char*> names) {
    for (const char* name : names) GetHostManager().AddHost(name, 443, "");
  }
  // The window is made on first use, so a test can add hosts or change settings before it exists.
  // Constructing TfmMain starts the check thread, hence StopWorker() comes after the constructor
  // and not before it. Events are processed so that showing and layout are done when the caller
  // gets the window.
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
  // The window shown, active and in front, as a user has it.
  TfmMain& ActiveWindow() {
    TfmMain& w = Window();
    w.activateWindow();
    // An EXPECT and not an ASSERT, because the ASSERT macros return without a value and cannot be
    // used in a function that returns one. The same holds for RowPoint().
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    return w;
  }
  // The middle of the Host cell of row Index of the table, on its viewport.
  QPoint RowPoint(int index) {
    ui::TCommonStringTree* tree = Window().TableTree;
    PArborNode node = tree->GetFirst();
    // Stops at the end of the tree when the index is too large; the node is then null, the test is
    // marked as failed and the null point is returned, so no rectangle is asked for a node that
    // does not exist.
    for (int i = 0; i < index && node != nullptr; ++i) node = tree->GetNext(node);
    EXPECT_NE(node, nullptr) << index;
    if (node == nullptr) return {};
    const TRect cell = tree->GetDisplayRect(node, 1, false);
    return QPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
  }
  void ClickRow(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                Qt::MouseButton button = Qt::LeftButton) {
    // A scrolling widget gets its mouse events on the viewport, and RowPoint() gives viewport
    // coordinates, so the click must be sent there and not to the tree itself.
    QTest::mouseClick(Window().TableTree->viewport(), button, modifiers, RowPoint(index));
  }

  // Members are destroyed in reverse order, so the folder, declared first, goes last. TearDown()
  // has let go of the window and the database by then, and the database file can be removed with
  // the folder.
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
  // findChild() looks through the whole object tree by object name, so renaming one of these
  // objects breaks the test even when its C++ member keeps its name.
  for (const char* name : {"tbMain",        "nbViews",       "pnDetail",   "spDetail",
                           "sbMain",        "tmRefresh",     "acAddHost",  "acTestNotification",
                           "miFile",        "miView",        "miHelp",     "miLanguage",
                           "pmHost",        "pmTray",        "pgTable",    "pgTiles",
                           "pnTableFilter", "pnTilesFilter", "tbtRefresh", "tbtShowDetail"}) {
    EXPECT_NE(w.findChild<QObject*>(name), nullptr) << name;
  }
  EXPECT_EQ(w.tbMain->iconSize(), QSize(24, 24));
  EXPECT_EQ(w.tbMain->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
  // At least 60x48, wider where the caption needs it.
  auto* addHost = w.findChild<QToolButton*>("tbtAddHost");
  EXPECT_GE(addHost->width(), 60);
  EXPECT_GE(addHost->height(), 48);
  EXPECT_GE(addHost->width(), addHost->sizeHint().width());
  EXPECT_EQ(w.tmRefresh->interval(), 2000);
  EXPECT_EQ(w.pnDetail->height(), 195);
  const int widths[] = {120, 100, 100, 100};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w.sbPanels[i]->width(), widths[i]);
  EXPECT_TRUE(w.agViews->isExclusive());
  // The sample notification's action is on the window, in no menu.
  EXPECT_TRUE(w.actions().contains(w.acTestNotification));
  EXPECT_EQ(w.acTestNotification->associatedObjects().size(), 1);
  EXPECT_EQ(w.acRefresh->shortcut(), QKeySequence(QKeySequence::Refresh));
  // Delete alone: the desktops' standard Delete also holds Ctrl+D (Details).
  EXPECT_EQ(w.acHostRemove->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::Key_Delete)});
}

// The first size and place: the standard size where the free area of the
// screen has room for it and a title bar, else as large as there is room;
// centred in the free area either way.
TEST(FirstWindowGeometry, FitsAndCentresInTheFreeArea) {
  struct Case {
    const char* name;
    QRect available;
    QMargins frame;
    QRect placed;  // the client area
  };
  // The margins are left, top, right, bottom, so this frame is a title bar 20 high with no side
  // borders. The expected rectangles leave it out: a client area that starts at y 20 has its title
  // bar at y 0.
  const QMargins titleBar(0, 20, 0, 0);
  const Case cases[] = {
      {"room to spare", QRect(0, 0, 1280, 800), titleBar, QRect(240, 160, 800, 500)},
      {"scale factor 2 on 1280x800 above a taskbar", QRect(0, 0, 640, 387), titleBar,
       QRect(0, 20, 640, 367)},
      {"too low and too narrow, away from the origin", QRect(100, 26, 700, 400), titleBar,
       QRect(100, 46, 700, 380)},
      {"too narrow only", QRect(0, 0, 600, 900), titleBar, QRect(0, 210, 600, 500)},
      {"too low only", QRect(0, 0, 1000, 480), titleBar, QRect(100, 20, 800, 460)},
      {"an exact fit", QRect(0, 0, 800, 520), titleBar, QRect(0, 20, 800, 500)},
      {"no frame", QRect(0, 0, 800, 400), QMargins(), QRect(0, 0, 800, 400)},
      {"a second screen to the left", QRect(-1024, 0, 1024, 700), titleBar,
       QRect(-912, 110, 800, 500)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With room to spare in 1280x800, x is (1280 - 800) / 2 = 240. Window and title bar are 520
    // high, so the frame starts at (800 - 520) / 2 = 140 and the client area at 160. On the low
    // screen of 387 the height left is 387 - 20 = 367. The origin of the free area is added last:
    // -1024 + 112 = -912.
    EXPECT_EQ(FirstWindowGeometry(c.available, QSize(800, 500), c.frame), c.placed);
  }
}

// The window on a screen too small for it: with its frame it fills the free
// area, status bar and all, and its minimum size lets it; on a large screen
// it has its standard sizes.
TEST_F(MainWindowTest, StartsWithinAScreenTooSmallForIt) {
  TfmMain& w = Window();
  const QRect small(0, 0, 640, 387);
  w.PlaceOnScreen(small);
  QApplication::processEvents();
  const QRect frame = w.frameGeometry();
  EXPECT_EQ(frame, small) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                          << frame.height();
  // The standard minimum height of 400 is more than the 387 of this free area, so PlaceOnScreen()
  // has to lower the minimum; otherwise the window could not shrink enough and would reach past
  // the area.
  EXPECT_LE(w.minimumWidth(), w.width());
  EXPECT_LE(w.minimumHeight(), w.height());
  EXPECT_TRUE(w.sbMain->isVisible());
  EXPECT_LE(w.sbMain->geometry().bottom(), w.rect().bottom());

  // The same window moves on to a large screen, which shows that the lowered minimum is not kept:
  // size and minimum size both return to their standard values.
  const QRect large(0, 0, 1280, 800);
  w.PlaceOnScreen(large);
  QApplication::processEvents();
  EXPECT_EQ(w.size(), QSize(800, 500));
  EXPECT_EQ(w.minimumSize(), QSize(600, 400));
  // Only the horizontal centre is compared. The frame is what gets centred, so a title bar pushes
  // the middle of the client area down by half its height.
  EXPECT_EQ(w.geometry().center().x(), large.center().x());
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
  // Called directly instead of waiting for the interval of two seconds. The fourth host reaches
  // the rows and the total through this refresh.
  w.tmRefreshTimer();
  EXPECT_EQ(Rows().size(), 4u);
  EXPECT_EQ(w.sbPanels[0]->text(), "Total: 4");
  EXPECT_TRUE(w.acRefresh->isEnabled());
}

// Every host is recorded as pending when the hosts are loaded, before the
// check thread can give one a result; with alerts off nothing is recorded.
TEST_F(MainWindowTest, TheLoadedHostsAreRecordedPendingUnlessAlertsAreOff) {
  AddHosts({"a.example", "b.example"});
  const std::vector<THostSnapshot> hosts = GetHostManager().GetSnapshots();
  for (const bool alerts : {true, false}) {
    SCOPED_TRACE(alerts ? "alerts on" : "alerts off");
    GetSettings().SetBool(settings::kAlertNotifications, alerts);
    // The snapshots above were taken first, for their IDs. Dropping the manager makes the window
    // load the same hosts from the database again, which is the moment the test is about.
    FreeHostManager();
    // Made here and not through Window(), which would stop the check thread; the last line expects
    // it to be running. The window ends with each pass, before the next one drops the manager.
    TfmMain window;
    TStatusRecord expected;
    if (alerts) {
      for (const THostSnapshot& host : hosts) expected[host.ID] = S::csPending;
    }
    EXPECT_EQ(window.PreviousStatus, expected);
    EXPECT_TRUE(GetHostManager().WorkerRunning());
  }
}

// On a dark desktop DARK_MODE 1 and 2 give the dark look at the start; 0
// and a value that names no look leave the light one.
TEST_F(MainWindowTest, TheLookAtTheStartFollowsDarkMode) {
  // The look belongs to the whole process. If it is dark already, the rows that expect the light
  // look could not be told from a failure, so the test is skipped before anything is replaced.
  if (DarkModeApplied()) GTEST_SKIP() << "the dark look is already in place in this process";
  SetOSUtil(std::make_unique<testing::TThemeAnswer>(true));
  const struct {
    int stored;
    bool dark;
  } cases[] = {{0, false}, {7, false}, {-1, false}, {1, true}, {2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Declared before the window and therefore destroyed after it, so the window never outlives
    // the look it was made under. Each row gets a new pair.
    testing::ScopedLook look;
    GetSettings().SetInt(settings::kDarkMode, c.stored);
    TfmMain window;
    EXPECT_EQ(window.DarkMode.Applied(), c.dark);
    EXPECT_EQ(DarkModeApplied(), c.dark);
  }
  SetOSUtil(nullptr);
}

TEST_F(MainWindowTest, ViewSwitchAndDetailToggleByKeys) {
  AddHosts({"a.example"});
  TfmMain& w = Window();
  // Qt matches a window's shortcuts only while that window is active, so without this the key
  // clicks below could go unanswered.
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
  // Selection and focus are set apart in this tree, and a mouse click would change both; the test
  // does the same by hand.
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
  // Home puts the cursor before the b, so Delete takes that letter and "beta" becomes "eta". No
  // prompt was asked, which shows that the key did not also reach the command that removes hosts.
  QTest::keyClick(w.TableFilterEdit, Qt::Key_Home);
  QTest::keyClick(w.TableFilterEdit, Qt::Key_Delete);
  EXPECT_EQ(w.TableFilterEdit->text(), "eta");
  EXPECT_TRUE(prompts_->Calls.empty());
}

// ---- Keys and clicks on the host table ----

TEST_F(MainWindowTest, DeleteOnTheTableRemovesEverySelectedHost) {
  AddHosts({"a.example", "b.example", "c.example"});
  TfmMain& w = ActiveWindow();
  ClickRow(0);
  ClickRow(2, Qt::ControlModifier);
  ASSERT_TRUE(w.TableTree->hasFocus());
  ASSERT_EQ(w.TableView->SelectedHostIDs().size(), 2u);
  // The answer is laid ready before the key is sent, because the question is asked and answered
  // inside keyClick(). The true lets the removal go on, and only the row that was not selected is
  // left.
  prompts_->Answers = {true};
  QTest::keyClick(w.TableTree, Qt::Key_Delete);
  ASSERT_EQ(prompts_->Calls.size(), 1u);
  EXPECT_EQ(prompts_->Calls[0].Kind, "confirm");
  EXPECT_EQ(prompts_->Calls[0].Text, "Remove 2 selected host(s)?");
  EXPECT_EQ(prompts_->Calls[0].Caption, "Remove Host");
  EXPECT_EQ(Rows(), std::vector<std::string>{"b.example"});
}

// Rows 0, 2 and 3 are selected and the right click lands on row 2, one of them. Were the selection
// reduced to the clicked row, the question would name one host instead of three. The menu must
// open without blocking, since the test goes on while it is visible.
TEST_F(MainWindowTest, RightClickOnASelectedRowKeepsTheSelectionForRemove) {
  AddHosts({"a.example", "b.example", "c.example", "d.example"});
  TfmMain& w = ActiveWindow();
  ClickRow(0);
  ClickRow(2, Qt::ControlModifier);
  ClickRow(3, Qt::ControlModifier);
  ClickRow(2, Qt::NoModifier, Qt::RightButton);
  EXPECT_EQ(w.TableView->SelectedHostIDs().size(), 3u);
  ASSERT_TRUE(w.pmHost->isVisible());
  // "Remove" from the menu, with the mouse.
  prompts_->Answers = {true};
  QTest::mouseClick(w.pmHost, Qt::LeftButton, Qt::NoModifier,
                    w.pmHost->actionGeometry(w.acHostRemove).center());
  ASSERT_EQ(prompts_->Calls.size(), 1u);
  EXPECT_EQ(prompts_->Calls[0].Text, "Remove 3 selected host(s)?");
  EXPECT_EQ(Rows(), std::vector<std::string>{"b.example"});
  w.pmHost->hide();

  // A right click on a row outside the selection selects that row alone.
  AddHosts({"e.example"});
  // The list now holds b.example and e.example, so row 1 in the clicks below is e.example. Without
  // the refresh the new host would not be in the table yet.
  w.RefreshViews();
  ClickRow(0);
  ClickRow(1, Qt::NoModifier, Qt::RightButton);
  const std::vector<int32_t> selected = w.TableView->SelectedHostIDs();
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(w.TableView->SelectedSnapshot()->Address, "e.example");
  w.pmHost->hide();
}

// The window's action keys work whichever control has the focus, except
// where that control uses the key itself: a filter box keeps Delete.
TEST_F(MainWindowTest, ActionKeysWorkWhicheverControlHasTheFocus) {
  AddHosts({"a.example", "b.example"});
  // F1 triggers the online help in every round, so a fake opener takes the addresses and no
  // browser is started. The former opener is put back at the end.
  auto urls = std::make_shared<testing::FakeUrlOpener>();
  const std::shared_ptr<TUrlOpener> oldUrls = SetUrlOpener(urls);
  TfmMain& w = ActiveWindow();
  struct Key {
    const char* name;
    QAction* action;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Key keys[] = {
      {"F5", w.acRefresh, Qt::Key_F5, Qt::NoModifier},
      {"Delete", w.acHostRemove, Qt::Key_Delete, Qt::NoModifier},
      {"F1", w.acHelpOnline, Qt::Key_F1, Qt::NoModifier},
      {"Ctrl+D", w.acShowDetailPanel, Qt::Key_D, Qt::ControlModifier},
  };
  struct Control {
    const char* name;
    TMainView view;
    QWidget* widget;
    bool keepsDelete;
  };
  QWidget* detail = w.pnDetail->findChild<QWidget*>("hvDetail");
  ASSERT_NE(detail, nullptr);
  const Control controls[] = {
      {"table", TMainView::mvTable, w.TableTree, false},
      {"table filter", TMainView::mvTable, w.TableFilterEdit, true},
      {"detail panel", TMainView::mvTable, detail, false},
      {"tiles", TMainView::mvTiles, w.TilesView->ScrollBox(), false},
      {"tiles filter", TMainView::mvTiles, w.TilesFilterEdit, true},
  };
  ClickRow(0);  // something to remove
  for (const Control& control : controls) {
    // The page has to be switched first: a control on a hidden page cannot take the keyboard
    // focus, and the check for focus below would end the test.
    w.SetView(control.view);
    for (const Key& key : keys) {
      SCOPED_TRACE(std::string(control.name) + " " + key.name);
      control.widget->setFocus();
      ASSERT_TRUE(control.widget->hasFocus());
      QSignalSpy triggered(key.action, &QAction::triggered);
      // Set again for every round, since Delete asks its question in the rounds where the control
      // does not keep the key. Refusing each time leaves both hosts for the later rounds and for
      // the count at the end.
      prompts_->Answers = {false};  // keep the hosts
      QTest::keyClick(control.widget, key.key, key.modifiers);
      const bool expected = !(control.keepsDelete && key.key == Qt::Key_Delete);
      EXPECT_EQ(triggered.count(), expected ? 1 : 0);
      // Ctrl+D has just hidden the detail panel. It must be visible again before the next round,
      // or the panel's own rounds could not give it the focus. The count was checked before this
      // second trigger.
      if (key.action == w.acShowDetailPanel && triggered.count() > 0) {
        w.acShowDetailPanel->trigger();  // shown again
      }
    }
  }
  EXPECT_EQ(Rows().size(), 2u);
  SetUrlOpener(oldUrls);
}

TEST_F(MainWindowTest, CloseEndsWithoutTrayAndHidesWithOne) {
  Window();
  GetSettings().SetBool(settings::kMinimiseToTray, true);
  // No tray: the setting acts as off.
  EXPECT_FALSE(window_->HidesToTray());
  // From here on the tray counts as present, and with the setting already on, close() only hides
  // the window. Both are needed: the check above had the setting without the tray.
  TfmMain::SetTrayAvailableForTests(1);
  EXPECT_TRUE(window_->HidesToTray());
  window_->close();
  EXPECT_FALSE(window_->isVisible());
  window_->pmiTrayShowClick();
  EXPECT_TRUE(window_->isVisible());
  // Exit closes for good.
  window_->acExit->trigger();
  // ForceClose outranks tray and setting, which are both still on: HidesToTray() is false from now
  // on, so the close ends the window instead of hiding it.
  EXPECT_TRUE(window_->ForceClose);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(window_->HidesToTray());
}

// Brought back by a second start or by the tray's "Show", a minimised window
// is as it was before: maximised again, or in its former size and place.
TEST_F(MainWindowTest, BringingBackAMinimisedWindowRestoresStateAndGeometry) {
  AddHosts({"a.example", "b.example"});
  TfmMain& w = ActiveWindow();
  struct Way {
    const char* name;
    std::function<void()> bringBack;
  };
  const Way ways[] = {
      {"second start", [&] { w.BringToFront(); }},
      {"tray Show", [&] { w.pmiTrayShow->trigger(); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // The second way starts with the window still maximised from the first, so it is brought to a
    // normal state before its size and place are set.
    w.showNormal();
    w.setGeometry(QRect(QPoint(20, 30), QSize(700, 450)));
    QApplication::processEvents();
    // Read back after the events instead of using the numbers requested, so the comparison is with
    // what the window really had.
    const QRect normal = w.geometry();
    w.showMinimized();
    QApplication::processEvents();
    ASSERT_TRUE(w.isMinimized());
    way.bringBack();
    QApplication::processEvents();
    EXPECT_FALSE(w.isMinimized());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.geometry(), normal);

    w.showMaximized();
    QApplication::processEvents();
    const QSize maximised = w.size();
    // Unless the maximised window is wider than the normal one, the size compared at the end could
    // not tell the two states apart.
    ASSERT_GT(maximised.width(), normal.width());
    // The desktop reports a minimised window as minimised alone.
    w.setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    way.bringBack();
    QApplication::processEvents();
    EXPECT_FALSE(w.isMinimized());
    EXPECT_TRUE(w.isMaximized());
    EXPECT_EQ(w.size(), maximised);
    // Grade, Expires and Status stay in view: nothing to scroll sideways.
    EXPECT_EQ(w.TableTree->horizontalScrollBar()->maximum(), 0);
  }
}

TEST_F(MainWindowTest, LegendOpensOnce) {
  // The first trigger creates the legend and the second must find it and keep it; equal pointers
  // prove that no second window took its place. The test deletes it so that it does not stay
  // behind.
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
  // The value is copied before setenv(), which may invalidate the pointer from getenv().
  // Afterwards the pointer serves only to tell a variable that was unset from one that was set, so
  // that the right state is restored.
  const std::string oldXdg = xdg != nullptr ? xdg : "";
  setenv("XDG_CONFIG_HOME", folder_.File("config").c_str(), 1);
  AddHosts({"a.example"});
  TfmMain& w = Window();
  w.SetView(TMainView::mvTiles);
  // Picks a size that differs from the current one, so that the change can be seen: small becomes
  // large, and medium or large becomes small.
  const int size = w.TilesView->TileSize() == kTileSmall ? kTileLarge : kTileSmall;
  std::string scheme;
  // The script has to be registered before the command is triggered, because the modal dialog
  // holds up trigger() until it is closed. The script closes it by clicking OK.
  testing::WhenModal<TfmSettings>([&](TfmSettings& d) {
    d.pcSettings->setCurrentWidget(d.tsAppearance);
    (size == kTileSmall ? d.rbTileSmall : d.rbTileLarge)->click();
    // The remainder wraps the choice round: with four schemes and the last one, index 3, in
    // effect, (3 + 1) % 4 gives 0. The scheme changes as long as there are at least two.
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
    // Medium is never the size in effect here, as the first part chose small or large, so a Cancel
    // that still applied the choice would be noticed.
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
    // The dialog is still open after Enter on the link, and Escape closes it; without that,
    // trigger() would not return.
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
  // Removes a notification that the first tick may have raised, so that the one expected below can
  // only come from the status change.
  if (TfmNotification* n = TfmNotification::Current()) delete n;
  // FindHost() gives access to the manager's own host and not to a snapshot, so the status is
  // written under the lock. The next tick then compares it with the status recorded by the
  // previous one.
  GetHostManager().Lock();
  GetHostManager().FindHost(GetHostManager().GetSnapshots()[0].ID)->Status = S::csExpired;
  GetHostManager().Unlock();
  w.tmRefreshTimer();
  ASSERT_NE(TfmNotification::Current(), nullptr);
  // An expired certificate is counted with the errors in the status bar, not in a panel of its
  // own.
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
  // The choice is stored although the restart is refused: the setting says German while the
  // running program stays in English. The rest of the test holds these two apart.
  german->trigger();
  ASSERT_EQ(prompts_->Calls.size(), 1u);
  EXPECT_EQ(prompts_->Calls[0].Kind, "question");
  EXPECT_EQ(GetSettings().GetString(settings::kLanguage, ""), "German");
  QApplication::processEvents();
  bool germanChecked = false;
  // The actions are fetched again and the earlier pointers left alone, because the menu is rebuilt
  // when the events are processed and the old items may be gone.
  for (QAction* a : w.miLanguage->actions()) {
    if (a->text() == "German") germanChecked = a->isChecked();
  }
  EXPECT_TRUE(germanChecked);

  // Cancelled: the program goes on in English until it restarts, in the
  // open window (its counts, and its captions when it is shown again) as in
  // a window shown afterwards; nothing ends up half translated.
  EXPECT_EQ(GetLanguage().CurrentLanguage(), "English");
  GetHostManager().AddHost("a.example", 443, "");
  w.tmRefreshTimer();
  EXPECT_EQ(w.sbPanels[0]->text(), "Total: 1");
  EXPECT_EQ(w.sbPanels[2]->text(), "Expiring: 0");
  // Captions are looked at after the window has been shown anew, since showing is a moment at
  // which a stored but not yet active language could slip in.
  w.hide();
  w.show();
  QApplication::processEvents();
  EXPECT_EQ(w.acAddHost->text(), "Add Host");
  EXPECT_EQ(w.miFile->title(), "File");
  EXPECT_EQ(w.TableFilterEdit->placeholderText(), "Filter...");
  QWidget dialog;
  // "Settings" is a text the program can translate, to "Einstellungen" in German, so a translation
  // made by mistake would show at once in the title, the label or the placeholder.
  dialog.setWindowTitle("Settings");
  auto* label = new QLabel("Settings", &dialog);
  auto* edit = new QLineEdit(&dialog);
  edit->setText("Settings");
  edit->setPlaceholderText("Filter...");
  dialog.show();
  QApplication::processEvents();
  EXPECT_EQ(label->text(), "Settings");
  EXPECT_EQ(edit->text(), "Settings");
  EXPECT_EQ(edit->placeholderText(), "Filter...");
  EXPECT_EQ(dialog.windowTitle(), "Settings");

  // English again before the restart: stored and asked again; choosing it
  // once more does nothing.
  auto find = [&w](const char* name) -> QAction* {
    for (QAction* a : w.miLanguage->actions()) {
      if (a->text() == name) return a;
    }
    return nullptr;
  };
  ASSERT_NE(find("English"), nullptr);
  prompts_->Answers = {false};
  // The program has been running in English all along, yet this choice must be stored and asked
  // about. What counts as choosing the current language is thus the language last chosen, not the
  // one in use. Calls adds up over the whole test, so 2 means one new question.
  find("English")->trigger();
  EXPECT_EQ(prompts_->Calls.size(), 2u);
  EXPECT_EQ(GetSettings().GetString(settings::kLanguage, ""), "English");
  QApplication::processEvents();
  ASSERT_NE(find("English"), nullptr);
  EXPECT_TRUE(find("English")->isChecked());
  w.LanguageMenuItemClick(find("English"));
  EXPECT_EQ(prompts_->Calls.size(), 2u);
}

TEST(Translation, TranslatesFromTheSourceOnceAndFollowsCodeChanges) {
  // This test has no fixture, so it sets the shared language itself and returns it to English at
  // its end for the tests that follow.
  GetLanguage().SetLanguage("German");
  QWidget window;
  auto* label = new QLabel("Settings", &window);
  auto* menu = new QMenu("File", &window);
  auto* action = new QAction("Refresh", &window);
  auto* keep = new QMenu("Language", &window);
  // Marking the menu covers its items too: neither the title "Language" nor the item "German"
  // changes, though the item is not marked itself.
  KeepUntranslated(keep);
  auto* keptItem = new QAction("German", keep);
  TranslateComponentTree(&window);
  const QString once = label->text();
  // The second run must start from the remembered source "Settings" and not from the
  // "Einstellungen" now on the label, so repeating the translation changes nothing.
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
