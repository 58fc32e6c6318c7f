#pragma once

#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/host.h"
#include "ui/status_changes.h"
#include "ui/theme/dark_mode.h"

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolBar;

namespace orvelle {

class ArborImageList;
class TDetailPanelHelper;
class TfmLegend;
class TFormTranslator;
class TTableViewHelper;
class TTilesViewHelper;
class TTrayIcon;
namespace ui {
class TCommonStringTree;
}

// The two views of the hosts, in the order of their pages in nbViews.
enum class TMainView : uint8_t { mvTable, mvTiles };

// The main window: the host table and the tiles, the detail panel below
// them, the tool bar, the menus and the status bar. A 2-second timer pulls
// fresh snapshots from the host manager; the window never talks to the
// check thread.
class TfmMain : public QMainWindow {
 public:
  // Builds the window and loads the hosts; starts the check thread.
  explicit TfmMain(QWidget* parent = nullptr);
  // Stops the check thread before the views go.
  ~TfmMain() override;

  void RefreshViews();
  // Shows View's page and checks its action.
  void SetView(TMainView view);
  void UpdateDetailPanel();
  void UpdateStatusBar();
  void CheckStatusChanges();
  // Tells once per outage, in a message, that check results cannot be saved
  // (the status bar says so for as long as it lasts).
  void TellSaveProblem();
  // The selected snapshot of the page shown; valid until the view's next
  // snapshot list.
  const THostSnapshot* SelectedSnapshot() const;
  void tmRefreshTimer();
  void BuildLanguageMenu();
  void LanguageMenuItemClick(QAction* item);

  // Commands.
  void acAddHostExecute();
  void acImportHostsExecute();
  void acSaveAsExecute();
  void acExportConfigExecute();
  void acImportConfigExecute();
  void acSettingsExecute();
  void acExitExecute();
  void acTestNotificationExecute();
  void acShowDetailPanelExecute();
  void acRefreshExecute();
  void acHostEditExecute();
  void acHostDuplicateExecute();
  void acHostRemoveExecute();
  void acLegendExecute();
  void acHelpOnlineExecute();
  void acAboutExecute();
  void pmiTrayShowClick();
  // Brings the window to the front (a second start of the program).
  void BringToFront();
  // Shows the window in front as it was before it was minimised or hidden:
  // maximised or full-screen again, or in its former size and place.
  void RestoreWindow();
  // Gives the window its first size and place in Available, the free area
  // of its screen (FirstWindowGeometry); a screen too small for the
  // standard size lowers the minimum size with it.
  void PlaceOnScreen(const QRect& available);

  // Components, by their object names.
  QToolBar* tbMain = nullptr;
  QWidget* pnMain = nullptr;
  QStackedWidget* nbViews = nullptr;
  QWidget* pgTable = nullptr;
  QWidget* pgTiles = nullptr;
  QSplitter* spDetail = nullptr;
  QWidget* pnDetail = nullptr;
  QStatusBar* sbMain = nullptr;
  std::array<QLabel*, 4> sbPanels{};
  // Shown while check results cannot be saved.
  QLabel* sbSaveProblem = nullptr;
  QTimer* tmRefresh = nullptr;
  QAction *acAddHost = nullptr, *acImportHosts = nullptr, *acSaveAs = nullptr,
          *acExportConfig = nullptr, *acImportConfig = nullptr, *acSettings = nullptr,
          *acExit = nullptr, *acTestNotification = nullptr, *acViewTable = nullptr,
          *acViewTiles = nullptr, *acShowDetailPanel = nullptr, *acRefresh = nullptr,
          *acHostEdit = nullptr, *acHostDuplicate = nullptr, *acHostRemove = nullptr,
          *acLegend = nullptr, *acHelpOnline = nullptr, *acAbout = nullptr;
  QActionGroup* agViews = nullptr;
  QMenu *miFile = nullptr, *miView = nullptr, *miHelp = nullptr, *miLanguage = nullptr;
  QMenu* pmHost = nullptr;
  QMenu* pmTray = nullptr;
  QAction* pmiTrayShow = nullptr;

  // State.
  TDarkMode DarkMode;
  std::unique_ptr<TTrayIcon> TrayIcon;
  bool DetailPanelVisible = true;
  bool ForceClose = false;
  bool LanguageMenuBuilt = false;
  // Every host as pending when the hosts are loaded and when a command adds
  // it or moves it to another server, then as each tick sees them.
  TStatusRecord PreviousStatus;
  // The save outage (TSaveState::Outages) the user was last told of.
  uint32_t SaveOutageTold = 0;
  ui::TCommonStringTree* TableTree = nullptr;
  std::unique_ptr<TTableViewHelper> TableView;
  QLineEdit* TableFilterEdit = nullptr;
  std::unique_ptr<TTilesViewHelper> TilesView;
  QLineEdit* TilesFilterEdit = nullptr;
  std::unique_ptr<TDetailPanelHelper> DetailPanel;
  std::unique_ptr<ArborImageList> ilStatus;
  // The legend window while one is open.
  QPointer<TfmLegend> Legend;

  // Whether the window hides to the tray instead of closing (the setting,
  // a tray that exists, Exit not chosen).
  bool HidesToTray() const;
  // Whether the desktop offers a tray; tests replace it.
  static bool TrayAvailable();
  static void SetTrayAvailableForTests(int available);  // -1: ask the desktop

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Remembers the state and geometry the window leaves when it is minimised.
  void changeEvent(QEvent* event) override;

 private:
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreateClientArea();
  void SetUpTablePage();
  void SetUpTilesPage();
  void SetUpTrayIcon();
  // Loads the hosts, records them as pending (unless alerts are off) and
  // starts the check thread.
  void LoadHostsAndStartChecking();
  // After a command added hosts or moved one to another server: records
  // them pending (unless alerts are off), shows them and starts a round.
  void CheckChangedHosts();
  void ApplyDarkModeSetting();
  void WriteViewDump();

  std::unique_ptr<TFormTranslator> translator_;
  // The window before it was last minimised: maximised or full-screen, and
  // its geometry (restored when it was neither).
  Qt::WindowStates stateBeforeMinimise_ = Qt::WindowNoState;
  QRect geometryBeforeMinimise_;
};

// The first client rectangle of a window that wants Wanted, with Frame
// around it, on a screen whose free area is Available: Wanted where it fits
// with its frame, else as large as fits; the window with its frame is
// centred in Available.
QRect FirstWindowGeometry(const QRect& available, const QSize& wanted, const QMargins& frame);

// "Your changes will take effect after a restart. Restart now?"; OK
// restarts the program.
void PromptRestart();

// Creates the main window (shown unless ShowMainForm is false, or shown
// minimised when hiding is impossible), runs the event loop and returns its
// exit code.
int RunMainWindow(bool showMainForm);

}  // namespace orvelle
