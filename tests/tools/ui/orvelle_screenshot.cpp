// orvelle_screenshot --db FILE --out DIR [--dark] [--select NAME]
//                    [--wait-round SECONDS] [--windows LIST]
//
// Builds the real main window on a database (without the single-instance
// start-up) and grabs its windows into PNG files: main-table, main-tiles,
// main-history (the history tab of the selected host), notification (the
// sample list), host-add, host-edit, settings-general,
// settings-notifications, settings-appearance, legend and about; "-dark" is
// appended with --dark. LIST is comma-separated;
// without it every window is grabbed. Runs offscreen or under Xvfb; with
// QT_SCALE_FACTOR=2 every picture has twice the pixels.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QTabWidget>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/auto_start.h"
#include "core/host_manager.h"
#include "core/i18n/language.h"
#include "core/startup.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/host_dialog.h"
#include "ui/dialogs/legend_window.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/guarded.h"
#include "ui/html_engine_setup.h"
#include "ui/language_fonts.h"
#include "ui/main_window.h"
#include "ui/qt_dispatcher.h"
#include "ui/qt_os_hooks.h"
#include "ui/svg_assets.h"
#include "ui/ui_resources.h"
#include "ui/views/common_tree.h"
#include "ui/views/detail_panel.h"
#include "ui/views/notification.h"
#include "widgets/tree/check_images.h"
#include "widgets/tree/platform.h"

using namespace orvelle;

namespace {

// Used as the default set when --windows names nothing. Each name here must match, letter for
// letter, the string its grab tests in main; a name given by hand is not compared with this list
// and simply matches no grab.
const std::vector<std::string> kWindows = {
    "main-table", "main-tiles",       "main-history",           "notification",        "host-add",
    "host-edit",  "settings-general", "settings-notifications", "settings-appearance", "legend",
    "about"};

// Returns the exit status 2, so main can end with it directly; 1 is kept for a picture that could
// not be written or a host that was not found.
int Usage() {
  std::fprintf(stderr,
               "usage: orvelle_screenshot --db FILE --out DIR [--dark] [--select NAME] "
               "[--wait-round SECONDS] [--windows LIST]\n");
  return 2;
}

// The path of a written picture goes to standard output and a failure to standard error, so the
// output can be read as a list of files. With dir "out", name "legend" and dark set, the file is
// out/legend-dark.png. The callers turn false into exit status 1 and go on with the next window.
bool Save(QWidget* widget, const QString& dir, const std::string& name, bool dark) {
  const QString file = dir + "/" + QString::fromStdString(name) + (dark ? "-dark" : "") + ".png";
  if (!widget->grab().save(file)) {
    std::fprintf(stderr, "cannot write %s\n", file.toUtf8().constData());
    return false;
  }
  std::printf("%s\n", file.toUtf8().constData());
  return true;
}

// Runs the event loop for Ms milliseconds of real time.
void Settle(int ms = 100) {
  QElapsedTimer clock;
  clock.start();
  // Goes by the clock instead of draining the queue once, so that timers firing and repaints
  // posted during the wait are handled too. The short sleep keeps the loop from spinning when no
  // event is pending.
  while (clock.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
}

// Walks the table's nodes and compares the text of column 0 exactly, case included; the first
// match wins. Without a match it returns false and leaves the selection as it was.
bool SelectHost(TfmMain& window, const std::string& name) {
  auto* tree = window.TableTree;
  for (PArborNode node = tree->GetFirst(); node != nullptr; node = tree->GetNext(node)) {
    const std::string text = tree->GetText(node, 0);
    if (text == name) {
      tree->ClearSelection();
      tree->SetSelected(node, true);
      tree->SetFocusedNode(node);
      window.UpdateDetailPanel();
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string db, out, select, windowList;
  bool dark = false;
  int waitRound = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the following argument and moves i past it. At the end of the line it yields an empty
    // string: a trailing --db then ends in the usage text, and a trailing --wait-round becomes 0,
    // which means no wait.
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (arg == "--db") {
      db = next();
    } else if (arg == "--out") {
      out = next();
    } else if (arg == "--dark") {
      dark = true;
    } else if (arg == "--select") {
      select = next();
    } else if (arg == "--wait-round") {
      waitRound = std::atoi(next().c_str());
    } else if (arg == "--windows") {
      windowList = next();
    } else {
      return Usage();
    }
  }
  if (db.empty() || out.empty()) return Usage();
  std::set<std::string> wanted;
  std::stringstream list(windowList);
  // Empty pieces are dropped and repeated names merge, so "legend,,about" asks for two windows,
  // while a lone "," asks for none and therefore gets them all.
  for (std::string name; std::getline(list, name, ',');) {
    if (!name.empty()) wanted.insert(name);
  }
  if (wanted.empty()) wanted.insert(kWindows.begin(), kWindows.end());

  TGuardedApplication app(argc, argv);
  QApplication::setApplicationName("Orvelle");
  InitializeUiResources();
  TQtDispatcherInstallation dispatcher;
  InstallQtOSUtilHooks();
  Utf8Init();
  InitializeSecurityServices();
  InitArborTreePlatform();
  InitializeHtmlEngine();
  SetDatabase(std::make_unique<TOrvelleDB>(db));
  // Set before the main window is built, so that the window starts with it. Without --dark the
  // setting keeps the value it already has.
  if (dark) GetSettings().SetInt(settings::kDarkMode, 1);
  // As the program does once the settings have chosen the language.
  UseLanguageFonts(GetLanguage().CurrentLanguage());
  QDir().mkpath(QString::fromStdString(out));
  const QString dir = QString::fromStdString(out);
  int result = 0;
  {
    // The block ends the life of the window and the dialogs before the shared services below are
    // freed.
    TfmMain window;
    // The pictures show the window at its standard size, also where the
    // screen is smaller (the offscreen screen at scale factor 2).
    window.PlaceOnScreen(QRect(0, 0, 1920, 1200));
    window.show();
    Settle();
    if (waitRound > 0) {
      // Counts passes of about 100 ms, up to the given number of seconds. Checking() may still be
      // false because the round has not begun, so it is trusted only once ms is past 2000: the
      // earliest exit is at ms = 2100, and a limit of 1 or 2 seconds is waited out in full.
      for (int ms = 0; ms < waitRound * 1000; ms += 100) {
        Settle();
        if (!GetHostManager().Checking() && ms > 2000) break;
      }
      window.tmRefreshTimer();
    }
    // Comes after the wait and the refresh. An unknown name sets the exit status to 1, but the
    // pictures are still taken.
    if (!select.empty() && !SelectHost(window, select)) {
      std::fprintf(stderr, "no host named %s\n", select.c_str());
      result = 1;
    }
    Settle();
    if (wanted.count("main-table") && !Save(&window, dir, "main-table", dark)) result = 1;
    if (wanted.count("main-tiles")) {
      window.SetView(TMainView::mvTiles);
      Settle();
      if (!Save(&window, dir, "main-tiles", dark)) result = 1;
      // Back to the table, so that the pictures after this one do not depend on whether the tiles
      // were asked for.
      window.SetView(TMainView::mvTable);
    }
    if (wanted.count("main-history")) {
      window.DetailPanel->SelectTab(true);
      Settle();
      if (!Save(&window, dir, "main-history", dark)) result = 1;
      window.DetailPanel->SelectTab(false);
    }
    if (wanted.count("notification")) {
      window.acTestNotificationExecute();
      Settle();
      if (TfmNotification* n = TfmNotification::Current()) {
        if (!Save(n, dir, "notification", dark)) result = 1;
        n->close();
      }
    }
    // The dialogs, shown without their modal loops.
    const auto grabWindow = [&](QWidget& w, const char* name) {
      if (!wanted.count(name)) return;
      w.show();
      Settle();
      if (!Save(&w, dir, name, dark)) result = 1;
      w.hide();
    };
    {
      TfmHostDialog add(&window);
      add.SelectPortPreset(add.GetPort());
      grabWindow(add, "host-add");
      TfmHostDialog edit(&window);
      // Fixed sample values, so the picture does not depend on the hosts in the database.
      edit.LoadForEdit(THostFields{1, "mail.example.com", "Mail server", 993});
      grabWindow(edit, "host-edit");
    }
    {
      TAutoStart autoStart;
      const char* tabs[] = {"settings-general", "settings-notifications", "settings-appearance"};
      // i selects both the page and the file name, so the order of tabs must follow the pages of
      // pcSettings. Each picture gets a fresh dialog.
      for (int i = 0; i < 3; ++i) {
        TfmSettings d(&window, GetSettings(), autoStart);
        d.pcSettings->setCurrentIndex(i);
        grabWindow(d, tabs[i]);
      }
    }
    if (wanted.count("legend")) {
      // Declared outside the call because ShowLegend receives it and the window may outlast that
      // call; the last Settle lets the closing finish while the pointer still exists.
      QPointer<TfmLegend> legend;
      TfmLegend* w = ShowLegend(&window, legend, window.ilStatus.get());
      Settle();
      if (!Save(w, dir, "legend", dark)) result = 1;
      w->close();
      Settle();
    }
    {
      TfmAbout about(&window);
      grabWindow(about, "about");
    }
    Settle();
  }
  // The host manager goes first, since it works on the settings and the database; the database is
  // closed only after the settings are gone.
  FreeHostManager();
  FreeSettings();
  FinalizeHtmlEngine();
  FreeCheckImageLists();
  FreeSvgAssets();
  SetDatabase(nullptr);
  FinalizeSecurityServices();
  RemoveQtOSUtilHooks();
  return result;
}
