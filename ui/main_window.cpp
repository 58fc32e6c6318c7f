/*
 * Builds and runs the main window: menus, tool bar, a table page and a tiles page over the same
 * hosts, a detail panel, a status bar and a tray icon. The host manager holds the data; on each
 * timer tick, and after commands that change hosts, the window fetches snapshots, looks for status
 * changes to announce and hands the snapshots to both views. Commands arrive as action triggers
 * wrapped in GuardedSlot, so their exceptions are reported instead of ending the program. New or
 * reloaded hosts have to be recorded in PreviousStatus before their first check. RunMainWindow
 * owns the window and runs the event loop.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/app_instance.h"
#include "core/host_import.h"
#include "core/host_manager.h"
#include "core/i18n/language.h"
#include "core/os_util.h"
#include "core/reports/host_report.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/sqlite_db.h"
#include "security/runtime/exceptions.h"
#include "ui/database_problem.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/host_dialog.h"
#include "ui/dialogs/legend_window.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/guarded.h"
#include "ui/prompts.h"
#include "ui/status_image_list.h"
#include "ui/svg_assets.h"
#include "ui/test_hooks.h"
#include "ui/translation.h"
#include "ui/tray_icon.h"
#include "ui/views/common_tree.h"
#include "ui/views/detail_panel.h"
#include "ui/views/notification.h"
#include "ui/views/table_view.h"
#include "ui/views/tiles_view.h"

namespace orvelle {

namespace {

// The page of nbViews that shows View.
int ViewPage(TMainView view) {
  // The enum values have to run in the order in which CreateClientArea adds the pages: pgTable,
  // then pgTiles.
  return static_cast<int>(view);
}

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 500;
constexpr int kMinimumWidth = 600;
constexpr int kMinimumHeight = 400;
constexpr int kToolBarIconSize = 24;
constexpr int kToolButtonWidth = 60;
constexpr int kToolButtonHeight = 48;
constexpr int kDetailHeight = 195;
constexpr int kDetailMinimum = 100;
constexpr int kSplitterHandle = 5;
constexpr int kFilterPanelHeight = 46;
constexpr int kFilterSpacing = 10;
constexpr int kRefreshInterval = 2000;  // ms
constexpr std::array<int, 4> kStatusPanelWidths = {120, 100, 100, 100};
// The text of a status-bar panel starts this far inside it and ends at least
// this far before its end, so texts of neighbouring panels never touch.
constexpr int kStatusPanelPadding = 4;

// Below 0 the question goes to TTrayIcon::IsSupported; 0 stands for no tray and a higher value for
// a tray, whatever the desktop offers.
int& TrayAvailability() {
  static int value = -1;
  return value;
}

// The language section that selecting Name gives: Name itself, else English
// (else the language in use).
std::string LanguageSectionOf(const std::string& name) {
  const TLanguage& language = GetLanguage();
  if (language.FindSection(name) != nullptr) return name;
  if (language.FindSection("English") != nullptr) return "English";
  return language.CurrentLanguage();
}

// The language the program starts in next time: the stored choice, which
// is the language in use until the user chooses another.
std::string LanguageOfNextStart() {
  // A stored name that has no section falls back as in LanguageSectionOf, so the tick in the
  // Language menu and the comparison in LanguageMenuItemClick work with the same resolved name.
  return LanguageSectionOf(
      GetSettings().GetString(settings::kLanguage, TLanguage::DefaultLanguageName()));
}

// A tool-bar picture rendered sharp at 1×, 2× and the screen's own ratio.
QIcon ToolBarIcon(std::string_view resource) {
  QIcon icon;
  std::unique_ptr<TSvgPicture> svg = LoadSVGResource(resource);
  // A picture that cannot be loaded gives an empty icon, and the action keeps just its caption.
  if (!svg) return icon;
  std::vector<qreal> ratios = {1.0, 2.0};
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    ratios.push_back(screen->devicePixelRatio());
  }
  for (qreal ratio : ratios) {
    const QImage image = RenderSVG(*svg, QSize(kToolBarIconSize, kToolBarIconSize), ratio);
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

QAction* MakeAction(QObject* owner, const char* name, const char* caption) {
  auto* action = new QAction(QString::fromUtf8(caption), owner);
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

void AddSeparator(QMenu* menu, const char* name) {
  QAction* separator = menu->addSeparator();
  separator->setObjectName(QString::fromLatin1(name));
}

// Looks for the panel among the page's direct children and, when there is none, makes one at the
// end of the page's layout. SetUpTablePage calls it before adding the tree, which is what puts the
// filter above the table.
QLineEdit* CreateFilterPanel(QWidget* page, const char* panelName, const char* editName) {
  auto* panel =
      page->findChild<QWidget*>(QString::fromLatin1(panelName), Qt::FindDirectChildrenOnly);
  if (panel == nullptr) {
    panel = new QWidget(page);
    panel->setObjectName(QString::fromLatin1(panelName));
    panel->setFixedHeight(kFilterPanelHeight);
    page->layout()->addWidget(panel);
  }
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(kFilterSpacing, kFilterSpacing, kFilterSpacing, kFilterSpacing);
  auto* edit = new QLineEdit(panel);
  edit->setObjectName(QString::fromLatin1(editName));
  edit->setPlaceholderText(QString::fromStdString(Tr("Filter...")));
  edit->setClearButtonEnabled(true);
  layout->addWidget(edit);
  return edit;
}

QWidget* CreatePage(QStackedWidget* book, const char* name) {
  auto* page = new QWidget(book);
  page->setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  book->addWidget(page);
  return page;
}

}  // namespace

// Centres the window with its frame in the free area and returns the rectangle without the frame.
// With 1920 by 1040 free at 0,0, 800 by 500 wanted and a frame of 30 on top, the outer size is 800
// by 530, its corner 560,255 and the result 800 by 500 at 560,285. With only 640 by 480 free, the
// size shrinks to 640 by 450 at 0,30.
QRect FirstWindowGeometry(const QRect& available, const QSize& wanted, const QMargins& frame) {
  // Kept at 1 by 1 or more, so an area smaller than the frame still yields a valid size.
  const QSize room = available.size().shrunkBy(frame).expandedTo(QSize(1, 1));
  const QSize size = wanted.boundedTo(room);
  const QSize outer = size.grownBy(frame);
  const QPoint frameTopLeft =
      available.topLeft() +
      QPoint((available.width() - outer.width()) / 2, (available.height() - outer.height()) / 2);
  return QRect(frameTopLeft + QPoint(frame.left(), frame.top()), size);
}

void TfmMain::PlaceOnScreen(const QRect& available) {
  // The window manager's frame once the window has been shown; before, room
  // for a title bar: a window as high as the free area would put it at the
  // edge of the screen and the status bar below it.
  QMargins frame(0, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this), 0, 0);
  if (const QWindow* handle = windowHandle();
      handle != nullptr && !handle->frameMargins().isNull()) {
    frame = handle->frameMargins();
  }
  const QRect placed = FirstWindowGeometry(available, QSize(kWindowWidth, kWindowHeight), frame);
  // Lowered before the geometry is set: with 600 by 400 still in force, Qt would enlarge a smaller
  // window past the free area. A placed size of 560 by 380 gives a minimum of 560 by 380.
  setMinimumSize(QSize(kMinimumWidth, kMinimumHeight).boundedTo(placed.size()));
  setGeometry(placed);
}

bool TfmMain::TrayAvailable() {
  if (TrayAvailability() >= 0) return TrayAvailability() != 0;
  return TTrayIcon::IsSupported();
}

void TfmMain::SetTrayAvailableForTests(int available) {
  TrayAvailability() = available;
}

// The order of the steps matters. Actions come before the menus and the tool bar that hold them;
// ilStatus, pmHost and the pages come before the views built on them. Hosts are loaded before the
// first RefreshViews, and the timer starts late because a tick uses the views, the status bar and
// acRefresh.
TfmMain::TfmMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName("fmMain");
  setWindowTitle("Orvelle");
  resize(kWindowWidth, kWindowHeight);
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    PlaceOnScreen(screen->availableGeometry());
  }

  // Every window of the program is translated when it is shown or hidden.
  translator_ = std::make_unique<TFormTranslator>();
  qApp->installEventFilter(translator_.get());

  ApplyDarkModeSetting();
  ilStatus = CreateStatusImageList(this);
  CreateActions();
  CreateMenus();
  CreateToolBar();
  CreateClientArea();
  SetUpTablePage();
  SetUpTilesPage();

  DetailPanelVisible = true;
  DetailPanel = std::make_unique<TDetailPanelHelper>(pnDetail);
  pnDetail->setVisible(true);
  acShowDetailPanel->setChecked(true);

  LoadHostsAndStartChecking();
  SetView(TMainView::mvTable);
  RefreshViews();
  UpdateStatusBar();
  SetUpTrayIcon();

  tmRefresh = new QTimer(this);
  tmRefresh->setObjectName("tmRefresh");
  tmRefresh->setInterval(kRefreshInterval);
  connect(tmRefresh, &QTimer::timeout, this, GuardedSlot([this] { tmRefreshTimer(); }));
  tmRefresh->start();
  InstallFirstPaintReport(TableTree);
}

// The timer stops first, so no tick meets parts already gone, and the event filter leaves the
// application before translator_ is destroyed. The helpers are released here because the widgets
// they were given are still alive: Qt deletes child widgets only in the base class destructor,
// after this body.
TfmMain::~TfmMain() {
  if (tmRefresh != nullptr) tmRefresh->stop();
  qApp->removeEventFilter(translator_.get());
  GetHostManager().StopWorker();
  DetailPanel.reset();
  TableView.reset();
  TilesView.reset();
  PreviousStatus.clear();
  TrayIcon.reset();
}

// Also called after an import, which stops the check thread beforehand; this call starts it again.
void TfmMain::LoadHostsAndStartChecking() {
  THostManager& manager = GetHostManager();
  manager.LoadHosts();
  // The hosts load as pending and are recorded so, as a tick would, before
  // the check thread can give any of them a result: each host's first result
  // is then told as a new host's is, whenever the first tick comes, and
  // nothing compares with the hosts of before.
  PreviousStatus.clear();
  CheckStatusChanges();
  manager.StartWorker();
}

void TfmMain::CheckChangedHosts() {
  // Recorded before the round is asked for, as at a start: a host that
  // fails at once has its result long before the next tick, which would
  // take that result as the host's first status and tell nothing.
  CheckStatusChanges();
  RefreshViews();
  GetHostManager().TriggerCheck();
}

void TfmMain::ApplyDarkModeSetting() {
  // There is no branch for switching off: leaving the dark look waits for the restart that the
  // settings dialog offers when the theme changed.
  if (DarkModeWanted()) DarkMode.ApplyDarkMode();
}

void TfmMain::CreateActions() {
  acAddHost = MakeAction(this, "acAddHost", "Add Host");
  acAddHost->setShortcuts(QKeySequence::New);
  acAddHost->setIcon(ToolBarIcon("TB_ADD_HOST"));
  acImportHosts = MakeAction(this, "acImportHosts", "Import Hosts...");
  acSaveAs = MakeAction(this, "acSaveAs", "Save As...");
  acSaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  acExportConfig = MakeAction(this, "acExportConfig", "Export Configuration...");
  acImportConfig = MakeAction(this, "acImportConfig", "Import Configuration...");
  acSettings = MakeAction(this, "acSettings", "Settings");
  acSettings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  acSettings->setIcon(ToolBarIcon("TB_SETTINGS"));
  acExit = MakeAction(this, "acExit", "Exit");
  acExit->setShortcuts(QKeySequence::Quit);
  acTestNotification = MakeAction(this, "acTestNotification", "");
  acTestNotification->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_N));
  // A shortcut works only for an action that some widget carries. This one is in no menu and on no
  // tool bar, so the window takes it.
  addAction(acTestNotification);
  acViewTable = MakeAction(this, "acViewTable", "Table");
  acViewTable->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
  acViewTable->setIcon(ToolBarIcon("TB_TABLE"));
  acViewTiles = MakeAction(this, "acViewTiles", "Tiles");
  acViewTiles->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
  acViewTiles->setIcon(ToolBarIcon("TB_TILES"));
  for (QAction* a : {acViewTable, acViewTiles}) a->setCheckable(true);
  agViews = new QActionGroup(this);
  agViews->setObjectName("agViews");
  // Checking one view unchecks the other; SetView sets both ticks itself for calls that do not
  // come from these actions.
  agViews->setExclusive(true);
  agViews->addAction(acViewTable);
  agViews->addAction(acViewTiles);
  acShowDetailPanel = MakeAction(this, "acShowDetailPanel", "Details");
  acShowDetailPanel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
  acShowDetailPanel->setIcon(ToolBarIcon("TB_DETAILS"));
  acShowDetailPanel->setCheckable(true);
  acRefresh = MakeAction(this, "acRefresh", "Refresh");
  acRefresh->setShortcuts(QKeySequence::Refresh);
  acRefresh->setIcon(ToolBarIcon("TB_REFRESH"));
  acHostEdit = MakeAction(this, "acHostEdit", "Edit...");
  acHostDuplicate = MakeAction(this, "acHostDuplicate", "Duplicate");
  acHostRemove = MakeAction(this, "acHostRemove", "Remove");
  // The Delete key alone: the desktops' standard Delete binding also holds
  // Ctrl+D, which is the Details command's key.
  acHostRemove->setShortcut(QKeySequence(Qt::Key_Delete));
  // The shortcut serves the window; a focused line edit keeps Delete. The
  // action sits in no menu that the window shows (only in the pop-up menu),
  // so the window itself carries it.
  acHostRemove->setShortcutContext(Qt::WindowShortcut);
  addAction(acHostRemove);
  acLegend = MakeAction(this, "acLegend", "Legend");
  acHelpOnline = MakeAction(this, "acHelpOnline", "Online Help");
  acHelpOnline->setShortcuts(QKeySequence::HelpContents);
  acAbout = MakeAction(this, "acAbout", "About Orvelle");

  // The triggered signal passes a checked flag; the inner lambda takes no argument, so GuardedSlot
  // drops the flag and plain handlers without parameters can be bound.
  auto bind = [this](QAction* action, void (TfmMain::*handler)()) {
    connect(action, &QAction::triggered, this,
            GuardedSlot([this, handler] { (this->*handler)(); }));
  };
  bind(acAddHost, &TfmMain::acAddHostExecute);
  bind(acImportHosts, &TfmMain::acImportHostsExecute);
  bind(acSaveAs, &TfmMain::acSaveAsExecute);
  bind(acExportConfig, &TfmMain::acExportConfigExecute);
  bind(acImportConfig, &TfmMain::acImportConfigExecute);
  bind(acSettings, &TfmMain::acSettingsExecute);
  bind(acExit, &TfmMain::acExitExecute);
  bind(acTestNotification, &TfmMain::acTestNotificationExecute);
  connect(acViewTable, &QAction::triggered, this,
          GuardedSlot([this] { SetView(TMainView::mvTable); }));
  connect(acViewTiles, &QAction::triggered, this,
          GuardedSlot([this] { SetView(TMainView::mvTiles); }));
  bind(acShowDetailPanel, &TfmMain::acShowDetailPanelExecute);
  bind(acRefresh, &TfmMain::acRefreshExecute);
  bind(acHostEdit, &TfmMain::acHostEditExecute);
  bind(acHostDuplicate, &TfmMain::acHostDuplicateExecute);
  bind(acHostRemove, &TfmMain::acHostRemoveExecute);
  bind(acLegend, &TfmMain::acLegendExecute);
  bind(acHelpOnline, &TfmMain::acHelpOnlineExecute);
  bind(acAbout, &TfmMain::acAboutExecute);
}

void TfmMain::CreateMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("mmMain");
  miFile = bar->addMenu("File");
  miFile->setObjectName("miFile");
  miFile->addAction(acAddHost);
  miFile->addAction(acImportHosts);
  AddSeparator(miFile, "miSep1");
  miFile->addAction(acSaveAs);
  AddSeparator(miFile, "miSep1a");
  miFile->addAction(acExportConfig);
  miFile->addAction(acImportConfig);
  AddSeparator(miFile, "miSep2");
  miFile->addAction(acSettings);
  AddSeparator(miFile, "miSep3");
  miFile->addAction(acExit);

  miView = bar->addMenu("View");
  miView->setObjectName("miView");
  miView->addAction(acViewTable);
  miView->addAction(acViewTiles);
  AddSeparator(miView, "miSep4");
  miView->addAction(acShowDetailPanel);
  AddSeparator(miView, "miSep5");
  miView->addAction(acRefresh);
  AddSeparator(miView, "miSep8");
  miView->addAction(acLegend);

  miHelp = bar->addMenu("Help");
  miHelp->setObjectName("miHelp");
  miHelp->addAction(acHelpOnline);
  AddSeparator(miHelp, "miSep6");
  // Left empty here: the first showEvent fills it through BuildLanguageMenu.
  miLanguage = miHelp->addMenu("Language");
  miLanguage->setObjectName("miLanguage");
  AddSeparator(miHelp, "miSep7");
  miHelp->addAction(acAbout);

  // Not part of the menu bar; the table and the tiles page both get this menu for their hosts.
  pmHost = new QMenu(this);
  pmHost->setObjectName("pmHost");
  pmHost->addAction(acHostEdit);
  pmHost->addAction(acHostDuplicate);
  AddSeparator(pmHost, "pmiSep2");
  pmHost->addAction(acHostRemove);

  pmTray = new QMenu(this);
  pmTray->setObjectName("pmTray");
  pmiTrayShow = pmTray->addAction("Show");
  pmiTrayShow->setObjectName("pmiTrayShow");
  connect(pmiTrayShow, &QAction::triggered, this, GuardedSlot([this] { pmiTrayShowClick(); }));
  AddSeparator(pmTray, "pmiTraySep");
  // The same action as in the File menu. It sets ForceClose, so choosing it from the tray ends the
  // program instead of hiding the window again.
  pmTray->addAction(acExit);
}

void TfmMain::CreateToolBar() {
  tbMain = addToolBar("Tools");
  tbMain->setObjectName("tbMain");
  tbMain->setMovable(false);
  tbMain->setFloatable(false);
  tbMain->setIconSize(QSize(kToolBarIconSize, kToolBarIconSize));
  tbMain->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  // QMainWindow lists this action in its own context menu; hidden there, it gives the user no way
  // to put the tool bar away.
  tbMain->toggleViewAction()->setVisible(false);
  auto addButton = [this](QAction* action, const char* name) {
    tbMain->addAction(action);
    if (auto* button = qobject_cast<QToolButton*>(tbMain->widgetForAction(action))) {
      button->setObjectName(QString::fromLatin1(name));
      // At least the standard size; wider where a translated caption needs it.
      button->setMinimumSize(kToolButtonWidth, kToolButtonHeight);
    }
  };
  auto addSeparator = [this](const char* name) {
    tbMain->addSeparator()->setObjectName(QString::fromLatin1(name));
  };
  addButton(acAddHost, "tbtAddHost");
  addSeparator("tbtSep1");
  addButton(acViewTable, "tbtViewTable");
  addButton(acViewTiles, "tbtViewTiles");
  addSeparator("tbtSep2");
  addButton(acShowDetailPanel, "tbtShowDetail");
  addSeparator("tbtSep3");
  addButton(acRefresh, "tbtRefresh");
  addSeparator("tbtSep4");
  addButton(acSettings, "tbtSettings");
}

void TfmMain::CreateClientArea() {
  spDetail = new QSplitter(Qt::Vertical, this);
  spDetail->setObjectName("spDetail");
  spDetail->setHandleWidth(kSplitterHandle);
  // Dragging the handle stops at the detail panel's minimum height of 100 instead of folding the
  // panel away; hiding it is left to acShowDetailPanel.
  spDetail->setChildrenCollapsible(false);
  pnMain = new QWidget(spDetail);
  pnMain->setObjectName("pnMain");
  auto* mainLayout = new QVBoxLayout(pnMain);
  mainLayout->setContentsMargins(0, 0, 0, 0);
  nbViews = new QStackedWidget(pnMain);
  nbViews->setObjectName("nbViews");
  mainLayout->addWidget(nbViews);
  pgTable = CreatePage(nbViews, "pgTable");
  pgTiles = CreatePage(nbViews, "pgTiles");
  pnDetail = new QWidget(spDetail);
  pnDetail->setObjectName("pnDetail");
  pnDetail->setMinimumHeight(kDetailMinimum);
  spDetail->addWidget(pnMain);
  spDetail->addWidget(pnDetail);
  // Extra height from enlarging the window goes to the views, while the detail panel keeps its
  // own.
  spDetail->setStretchFactor(0, 1);
  spDetail->setStretchFactor(1, 0);
  // These act as relative weights: 500 and 195 add up to 695, more than the window's wanted height
  // of 500, and the splitter distributes the missing space between the two.
  spDetail->setSizes({kWindowHeight, kDetailHeight});
  setCentralWidget(spDetail);

  sbMain = statusBar();
  sbMain->setObjectName("sbMain");
  sbMain->setSizeGripEnabled(true);
  // The panels and kStatusPanelWidths run in step with the texts in UpdateStatusBar: 0 total, 1
  // OK, 2 expiring, 3 errors. A new panel needs an entry in each.
  for (size_t i = 0; i < sbPanels.size(); ++i) {
    auto* label = new QLabel(sbMain);
    label->setObjectName(QString("sbPanel%1").arg(i));
    // At least the standard width; wider where the translated text needs it.
    label->setMinimumWidth(kStatusPanelWidths[i]);
    label->setContentsMargins(kStatusPanelPadding, 0, kStatusPanelPadding, 0);
    sbMain->addWidget(label);
    sbPanels[i] = label;
  }
  sbSaveProblem = new QLabel(sbMain);
  sbSaveProblem->setObjectName("sbSaveProblem");
  sbSaveProblem->setContentsMargins(kStatusPanelPadding, 0, kStatusPanelPadding, 0);
  // Set in the program's language already.
  KeepUntranslated(sbSaveProblem);
  sbSaveProblem->hide();
  // The stretch of 1 gives this label the width the four counters leave over.
  sbMain->addWidget(sbSaveProblem, 1);
}

void TfmMain::SetUpTablePage() {
  TableFilterEdit = CreateFilterPanel(pgTable, "pnTableFilter", "edTableFilter");
  TableTree = new ui::TCommonStringTree(pgTable);
  TableTree->setObjectName("vtHosts");
  pgTable->layout()->addWidget(TableTree);
  TableTree->SetPopupMenu(pmHost);
  TableView = std::make_unique<TTableViewHelper>(TableTree, ilStatus.get());
  TableView->OnReorderHosts = [](const std::vector<int32_t>& ids) {
    GetHostManager().ReorderHosts(ids);
  };
  // A plain callback, not a Qt signal, so the guard is written out here instead of coming from
  // GuardedSlot.
  TableTree->OnChange = [this](TBaseArborTree*, PArborNode) {
    Guarded([this] { UpdateDetailPanel(); });
  };
  // Triggering the action runs its GuardedSlot, so no guard of its own is needed, and a double
  // click does just what the Edit command does.
  TableTree->OnNodeDblClick = [this](TBaseArborTree*, const THitInfo&) { acHostEdit->trigger(); };
  connect(TableFilterEdit, &QLineEdit::textChanged, this,
          GuardedSlot([this](const QString& text) { TableView->FilterHosts(text.toStdString()); }));
}

void TfmMain::SetUpTilesPage() {
  TilesFilterEdit = CreateFilterPanel(pgTiles, "pnTilesFilter", "edTilesFilter");
  TilesView = std::make_unique<TTilesViewHelper>(pgTiles, pmHost);
  TilesView->OnSelectionChange = [this] { Guarded([this] { UpdateDetailPanel(); }); };
  connect(TilesFilterEdit, &QLineEdit::textChanged, this,
          GuardedSlot([this](const QString& text) { TilesView->FilterHosts(text.toStdString()); }));
}

// The icon object is made even where no tray exists and then stays invisible. A non-null TrayIcon
// therefore does not prove there is a tray, which is why HidesToTray asks TrayAvailable as well.
void TfmMain::SetUpTrayIcon() {
  TrayIcon = std::make_unique<TTrayIcon>();
  TrayIcon->SetHint("Orvelle");
  TrayIcon->SetPopupMenu(pmTray);
  TrayIcon->SetVisible(TrayAvailable());
}

void TfmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  Guarded([this] {
    TranslateComponentTree(this);
    // The menu is built on the first show only, so a start without a visible window puts it off.
    // Later rebuilds come from choosing a language or importing a configuration.
    if (!LanguageMenuBuilt) {
      LanguageMenuBuilt = true;
      BuildLanguageMenu();
    }
  });
}

// ForceClose, set by the Exit command, overrides the stored wish to minimise to the tray.
bool TfmMain::HidesToTray() const {
  return !ForceClose && TrayIcon != nullptr && TrayAvailable() &&
         GetSettings().GetBool(settings::kMinimiseToTray, settings::kDefaultMinimiseToTray);
}

void TfmMain::closeEvent(QCloseEvent* event) {
  // Starts as false, so if reading the settings throws, the window closes normally instead of
  // vanishing.
  bool hide = false;
  Guarded([&] { hide = HidesToTray(); });
  if (hide) {
    // An ignored close event keeps the window object and the event loop going; the window is then
    // hidden by hand.
    event->ignore();
    this->hide();
    return;
  }
  event->accept();
  // Closing the main window ends the program, also while other windows
  // (a legend, a notification) are open.
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

// Status changes are announced before the views are refreshed. TellSaveProblem follows the refresh
// because its message can hold up this tick until the user answers. The Refresh command is
// disabled while a round of checks is running.
void TfmMain::tmRefreshTimer() {
  CheckStatusChanges();
  RefreshViews();
  acRefresh->setEnabled(!GetHostManager().Checking());
  TellSaveProblem();
  WriteViewDump();
}

// The detail panel is updated after both views have their new snapshots, because it shows the
// selected snapshot it gets from the visible view.
void TfmMain::RefreshViews() {
  TableView->SetSnapshots(GetHostManager().GetSnapshots());
  TilesView->SetSnapshots(GetHostManager().GetSnapshots());
  UpdateDetailPanel();
  UpdateStatusBar();
}

void TfmMain::SetView(TMainView view) {
  nbViews->setCurrentIndex(ViewPage(view));
  acViewTable->setChecked(view == TMainView::mvTable);
  acViewTiles->setChecked(view == TMainView::mvTiles);
}

// Null when nothing is selected in the visible view. The pointer comes from that view, whose
// snapshots RefreshViews replaces, so it is for immediate use and not for keeping.
const THostSnapshot* TfmMain::SelectedSnapshot() const {
  if (nbViews->currentIndex() == ViewPage(TMainView::mvTiles)) return TilesView->SelectedSnapshot();
  return TableView->SelectedSnapshot();
}

void TfmMain::UpdateDetailPanel() {
  // The selection callbacks of both views are connected before the constructor makes DetailPanel,
  // hence the null test. A hidden panel is not updated; acShowDetailPanelExecute catches up when
  // it appears again.
  if (!DetailPanelVisible || !DetailPanel) return;
  if (const THostSnapshot* snapshot = SelectedSnapshot()) {
    DetailPanel->ShowSnapshot(snapshot);
  } else {
    DetailPanel->ShowEmpty();
  }
}

void TfmMain::UpdateStatusBar() {
  int total = 0, ok = 0, expiring = 0, errors = 0;
  GetHostManager().GetStatusCounts(total, ok, expiring, errors);
  const std::array<std::string, 4> texts = {
      FormatMessage(Tr("Total: %d"), {static_cast<long long>(total)}),
      FormatMessage(Tr("OK: %d"), {static_cast<long long>(ok)}),
      FormatMessage(Tr("Expiring: %d"), {static_cast<long long>(expiring)}),
      FormatMessage(Tr("Errors: %d"), {static_cast<long long>(errors)})};
  for (size_t i = 0; i < texts.size(); ++i) {
    const QString text = QString::fromStdString(texts[i]);
    // This runs on every tick, so a label whose text has not changed is left alone.
    if (sbPanels[i]->text() != text) sbPanels[i]->setText(text);
  }
  const TSaveState save = GetHostManager().SaveState();
  if (save.Failing) {
    const QString text = QString::fromStdString(SaveProblemStatusText(save));
    if (sbSaveProblem->text() != text) sbSaveProblem->setText(text);
  }
  // When saving works again the label is only hidden; its old text stays unseen until the next
  // failure, when the lines above compare and replace it.
  sbSaveProblem->setVisible(save.Failing);
}

// Tells of each value of Outages once: after a message for 1, ticks that still read 1 stay silent,
// and 2 brings a new message. The status bar shows the problem in the meantime.
void TfmMain::TellSaveProblem() {
  const TSaveState save = GetHostManager().SaveState();
  if (!save.Failing || save.Outages == SaveOutageTold) return;
  // Recorded first: further ticks run while the message is open.
  SaveOutageTold = save.Outages;
  GetPrompts()->Message(this, SaveProblemText(save, GetHostManager().Database().FileName()),
                        "Orvelle", TPromptIcon::piWarning);
}

void TfmMain::CheckStatusChanges() {
  const TAlertSettings alerts = TAlertSettings::FromSettings();
  // With notifications off nothing is compared or recorded, so PreviousStatus stays as it is.
  if (!alerts.Notifications) return;
  // The qualified name reaches the function in the namespace; the plain name would find this
  // member, which takes no arguments.
  const std::vector<TStatusChangeInfo> changes =
      orvelle::CheckStatusChanges(PreviousStatus, GetHostManager().GetSnapshots(), alerts);
  if (!changes.empty()) TfmNotification::ShowStatusNotification(changes);
}

void TfmMain::BuildLanguageMenu() {
  // actions() returns a list of its own, so removing items from the menu does not disturb the
  // loop. A deleted action also leaves its action group, which is why the group can be used again
  // below.
  for (QAction* action : miLanguage->actions()) {
    miLanguage->removeAction(action);
    delete action;
  }
  KeepUntranslated(miLanguage);
  // The group is a child of the menu and is found by its name on a rebuild, so repeated builds do
  // not pile up groups.
  auto* group = miLanguage->findChild<QActionGroup*>("agLanguages");
  if (group == nullptr) {
    group = new QActionGroup(miLanguage);
    group->setObjectName("agLanguages");
    group->setExclusive(true);
  }
  const std::string current = LanguageOfNextStart();
  for (const std::string& name : GetLanguage().ListLanguages()) {
    auto* item = new QAction(QString::fromStdString(name), miLanguage);
    // LanguageMenuItemClick reads the language's name back from the caption, so a translated
    // caption would no longer match a section.
    KeepUntranslated(item);
    item->setCheckable(true);
    item->setChecked(name == current);
    group->addAction(item);
    miLanguage->addAction(item);
    connect(item, &QAction::triggered, this,
            GuardedSlot([this, item] { LanguageMenuItemClick(item); }));
  }
}

void TfmMain::LanguageMenuItemClick(QAction* item) {
  const std::string name = item->text().toStdString();
  // Compared with the stored choice, not with the running language: going back to the running
  // language after picking another is stored too, while picking the ticked entry again neither
  // saves nor asks.
  if (name == LanguageOfNextStart()) return;
  // Stored for the next start only: the running program keeps its language,
  // so no open window ends up half in one language and half in another.
  GetSettings().SetString(settings::kLanguage, LanguageSectionOf(name));
  // Saved before the question, because a restart has to find the new choice already stored.
  GetSettings().Save();
  PromptRestart();
  // Rebuilt after the current slot has returned: the clicked item is
  // deleted by the rebuild.
  QTimer::singleShot(0, this, GuardedSlot([this] { BuildLanguageMenu(); }));
}

void PromptRestart() {
  if (GetPrompts()->Question(nullptr,
                             Tr("Your changes will take effect after a restart. Restart now?"),
                             "Orvelle", TPromptIcon::piQuestion)) {
    GetOSUtil().RestartApplication();
  }
}

// ---- Commands ----

void TfmMain::acAddHostExecute() {
  THostManagerDialogStore store(GetHostManager());
  if (ShowAddHostDialog(this, store)) CheckChangedHosts();
}

void TfmMain::acImportHostsExecute() {
  TFilePromptOptions options;
  options.Kind = TFileDialogKind::fdOpen;
  options.Owner = this;
  options.Filter = Tr("Text files (*.txt)|*.txt|CSV files (*.csv)|*.csv|All files (*.*)|*.*");
  options.Title = Tr("Import Hosts");
  const std::optional<TFilePromptResult> chosen = GetFilePrompt()->Execute(options);
  if (!chosen) return;
  // The whole file is read and parsed before the first host is added, so a file that fails here
  // leaves the list as it was.
  const std::vector<THostImportEntry> entries =
      ParseHostImportText(ReadHostImportFile(chosen->FileName));
  for (const THostImportEntry& entry : entries) {
    GetHostManager().AddHost(entry.Address, entry.Port, std::string());
  }
  // Called once after the loop, so a single round of checks covers all the imported hosts.
  CheckChangedHosts();
}

void TfmMain::acSaveAsExecute() {
  TFilePromptOptions options;
  options.Kind = TFileDialogKind::fdSave;
  options.Owner = this;
  // The order of the entries (HTML, CSV, text, XML, JSON) is tied to ReportFormatFromFilterIndex,
  // which turns the chosen position into the format; a new entry has to be added in both.
  options.Filter = "HTML (*.htm)|*.htm|CSV (*.csv)|*.csv|" + Tr("Text files") +
                   " (*.txt)|*.txt|XML (*.xml)|*.xml|JSON (*.json)|*.json";
  options.DefaultExtension = ".htm";
  options.Title = Tr("Save As");
  options.OverwritePrompt = true;
  const std::optional<TFilePromptResult> chosen = GetFilePrompt()->Execute(options);
  if (!chosen) return;
  // Fetched after the dialog has closed, so the report holds the results of that moment and not
  // those from when the command was chosen.
  const std::vector<THostSnapshot> snapshots = GetHostManager().GetSnapshots();
  SaveHostReportToFile(chosen->FileName, ReportFormatFromFilterIndex(chosen->FilterIndex),
                       std::span<const THostSnapshot>(snapshots));
}

namespace {

constexpr const char* kConfigFilter = "SQLite files (*.db)|*.db|All files (*.*)|*.*";

// The same file, links resolved; false when either cannot be resolved.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (std::filesystem::exists(a, error) && std::filesystem::exists(b, error)) {
    return std::filesystem::equivalent(a, b, error) && !error;
  }
  // Reached when one of the two does not exist, as with a new export file. The paths are then
  // compared after resolving links in the part that does exist. The error_code forms report
  // failure without throwing.
  const auto ca = std::filesystem::weakly_canonical(a, error);
  if (error) return false;
  const auto cb = std::filesystem::weakly_canonical(b, error);
  return !error && ca == cb;
}

}  // namespace

void TfmMain::acExportConfigExecute() {
  TFilePromptOptions options;
  options.Kind = TFileDialogKind::fdSave;
  options.Owner = this;
  options.Filter = Tr(kConfigFilter);
  options.DefaultExtension = ".db";
  options.Title = Tr("Export Configuration");
  options.OverwritePrompt = false;
  const std::optional<TFilePromptResult> chosen = GetFilePrompt()->Execute(options);
  if (!chosen) return;
  TOrvelleDB& db = GetDatabase();
  // Compared as files and not as typed names, so a link or another spelling of the path to the
  // live database is refused as well, before anything is written.
  if (SameFile(chosen->FileName, db.FileName())) {
    throw Exception(FormatMessage(Tr("Cannot export the configuration onto the database in use "
                                     "(\"%s\")."),
                                  {chosen->FileName}));
  }
  // Held for the whole backup, so other code that takes this lock cannot change the database
  // halfway through.
  TDatabaseLock lock(db);
  db.BackupTo(chosen->FileName, true);
}

void TfmMain::acImportConfigExecute() {
  TFilePromptOptions options;
  options.Kind = TFileDialogKind::fdOpen;
  options.Owner = this;
  options.Filter = Tr(kConfigFilter);
  options.Title = Tr("Import Configuration");
  const std::optional<TFilePromptResult> chosen = GetFilePrompt()->Execute(options);
  if (!chosen) return;
  THostManager& manager = GetHostManager();
  TOrvelleDB& db = GetDatabase();
  // This outer try only rewords a refused import with the file's name; other exceptions pass
  // through unchanged.
  try {
    // Examined and copied while the checks go on: a file refused, or a copy
    // that fails (a full disk), changes nothing in the running program.
    TImportCopy copy = db.PrepareImport(chosen->FileName);
    // Noted before the stop, so a failed restore starts the check thread again only if it was
    // running.
    const bool checking = manager.WorkerRunning();
    manager.StopWorker();
    try {
      // Declared inside the inner try: unwinding releases the lock before the catch block starts
      // the check thread again.
      TDatabaseLock lock(db);
      db.RestoreFrom(copy);
    } catch (...) {
      // The live database is as it was: the hosts keep their results.
      if (checking) manager.StartWorker();
      throw;
    }
  } catch (const EDatabaseImportError& refused) {
    // Named as the refusal of a file that cannot be opened is.
    throw Exception(FormatMessage(Tr("The file %s cannot be imported: %s"),
                                  {chosen->FileName, refused.Reason()}));
  }
  // The database has been replaced by now, so a failure to load the settings must not skip loading
  // the hosts and starting the checks. It is kept here and thrown again at the end.
  std::exception_ptr failure;
  // The imported settings are the ones in effect from now on, the alert
  // settings for the hosts loaded next among them; but the language, as one
  // chosen in the Language menu, waits for the next start, so no window is
  // left half in one language and half in another.
  try {
    GetSettings().Load(TLanguageSwitch::lsKeep);
  } catch (...) {
    failure = std::current_exception();
  }
  LoadHostsAndStartChecking();
  // Both steps read the imported settings, so they are left out when loading those failed.
  if (!failure) {
    TilesView->ApplyColorScheme();
    BuildLanguageMenu();
  }
  RefreshViews();
  if (failure) std::rethrow_exception(failure);
}

// A cancelled dialog returns false and leaves the views untouched. After OK the new colour scheme
// is applied before the refresh.
void TfmMain::acSettingsExecute() {
  if (!ShowSettingsDialog(this, [] { PromptRestart(); })) return;
  // The dark look can only be switched on while running.
  ApplyDarkModeSetting();
  TilesView->ApplyColorScheme();
  RefreshViews();
}

// The flag makes closeEvent take the path that ends the program even when minimising to the tray
// is set.
void TfmMain::acExitExecute() {
  ForceClose = true;
  close();
}

void TfmMain::acTestNotificationExecute() {
  // These entries bypass PreviousStatus, so the test changes nothing in what the ticks report
  // later.
  TfmNotification::ShowStatusNotification({
      {"www.example.com", TStatusChangeKind::sckExpired},
      {"mail.example.org", TStatusChangeKind::sckExpiring},
      {"shop.example.net", TStatusChangeKind::sckRecovery},
  });
}

void TfmMain::acShowDetailPanelExecute() {
  // Qt has already toggled the action's tick when triggered arrives; the flag decides, and
  // setChecked brings the tick in line with it.
  DetailPanelVisible = !DetailPanelVisible;
  pnDetail->setVisible(DetailPanelVisible);
  acShowDetailPanel->setChecked(DetailPanelVisible);
  if (DetailPanelVisible) {
    UpdateDetailPanel();
  } else {
    DetailPanel->ClearSnapshot();
  }
}

void TfmMain::acRefreshExecute() {
  // No host is new at this point, so unlike CheckChangedHosts nothing is recorded first. The
  // results appear with the following ticks.
  GetHostManager().TriggerCheck();
}

void TfmMain::acHostEditExecute() {
  const THostSnapshot* snapshot = SelectedSnapshot();
  if (snapshot == nullptr) return;
  THostManagerDialogStore store(GetHostManager());
  // The dialog is given the ID and the store, not the snapshot, because ticks go on replacing
  // snapshots while it is open.
  if (ShowEditHostDialog(this, store, snapshot->ID)) CheckChangedHosts();
}

void TfmMain::acHostDuplicateExecute() {
  const THostSnapshot* snapshot = SelectedSnapshot();
  if (snapshot == nullptr) return;
  THostManagerDialogStore store(GetHostManager());
  if (ShowDuplicateHostDialog(this, store, snapshot->ID)) CheckChangedHosts();
}

void TfmMain::acHostRemoveExecute() {
  std::vector<int32_t> ids;
  // The tiles page yields one host at most, the table as many as are selected.
  if (nbViews->currentIndex() == ViewPage(TMainView::mvTiles)) {
    if (const THostSnapshot* snapshot = TilesView->SelectedSnapshot()) ids.push_back(snapshot->ID);
  } else {
    ids = TableView->SelectedHostIDs();
  }
  if (ids.empty()) return;
  // The IDs are collected before the question, since ticks refresh the views while it is open:
  // what gets removed is what was counted in the text.
  const std::string text =
      FormatMessage(Tr("Remove %d selected host(s)?"), {static_cast<long long>(ids.size())});
  if (!GetPrompts()->Confirm(this, text, Tr("Remove Host"), TPromptIcon::piQuestion)) return;
  for (int32_t id : ids) GetHostManager().RemoveHost(id);
  DetailPanel->ShowEmpty();
  RefreshViews();
}

void TfmMain::acLegendExecute() {
  ShowLegend(this, Legend, ilStatus.get());
}

void TfmMain::acHelpOnlineExecute() {
  OpenOnlineHelp();
}

void TfmMain::acAboutExecute() {
  ShowAboutDialog(this);
}

void TfmMain::pmiTrayShowClick() {
  RestoreWindow();
}

void TfmMain::BringToFront() {
  RestoreWindow();
}

void TfmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
  // Only the step into the minimised state counts. A further change while minimised would
  // otherwise overwrite the remembered state and geometry.
  if (!isMinimized() || before.testFlag(Qt::WindowMinimized)) return;
  // The desktop may report a minimised window as minimised alone, so the
  // state it came from is kept here.
  stateBeforeMinimise_ = before & (Qt::WindowMaximized | Qt::WindowFullScreen);
  // The geometry is kept for a normal window only. A maximised or full-screen one stores an empty
  // rectangle, and its state alone brings back the size.
  geometryBeforeMinimise_ = stateBeforeMinimise_ ? QRect() : geometry();
}

// Undoes a minimise and brings the window up, also when it is hidden in the tray. A window that
// was maximised gets the minimised flag removed and the maximised one added; a normal one returns
// to its remembered geometry. The state is set before show, so the window appears in it directly.
void TfmMain::RestoreWindow() {
  if (isMinimized()) {
    const Qt::WindowStates state = (windowState() & ~Qt::WindowMinimized) | stateBeforeMinimise_;
    setWindowState(state);
    if (!stateBeforeMinimise_ && geometryBeforeMinimise_.isValid()) {
      setGeometry(geometryBeforeMinimise_);
    }
  }
  show();
  raise();
  activateWindow();
}

void TfmMain::WriteViewDump() {
  WriteViewDumpFiles(*this);
}

int RunMainWindow(bool showMainForm) {
  auto window = std::make_unique<TfmMain>();
  // Becomes null when the window is destroyed, so a late call of the hook does nothing.
  QPointer<TfmMain> guard(window.get());
  SetBringToFrontHook([guard] {
    if (guard) guard->BringToFront();
  });
  const bool canHide = TfmMain::TrayAvailable();
  if (showMainForm) {
    window->show();
  } else if (!canHide) {
    // Hidden without a tray nobody could reach the window.
    window->showMinimized();
  }
  const int code = QApplication::exec();
  // The hook is taken away while the window still exists. The window is then destroyed before the
  // return, so its destructor has stopped the check thread when the caller goes on.
  SetBringToFrontHook(nullptr);
  window.reset();
  return code;
}

}  // namespace orvelle
