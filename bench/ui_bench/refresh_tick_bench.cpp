// One refresh tick of the shown main window with 1,000 hosts whose
// snapshots did not change: status-change check, both views, the detail
// panel of a selected host and the status bar, then the repaint.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/ui_bench/bench_application.h"
#include "core/host_manager.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "ui/html_engine_setup.h"
#include "ui/main_window.h"
#include "ui/views/common_tree.h"
#include "widgets/tree/platform.h"

namespace orvelle {
namespace {

void BM_RefreshTick1000(benchmark::State& state) {
  EnsureBenchApplication();
  InitArborTreePlatform();
  InitializeHtmlEngine();
  // The process id keeps two runs at the same time from using one file.
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("orvelle-tick-bench-" + std::to_string(::getpid()) + ".db");
  SetDatabase(std::make_unique<TOrvelleDB>(file.string()));
  // Settings and host manager are dropped after the switch, and again before the database goes, so
  // neither carries over from one database to another.
  FreeSettings();
  FreeHostManager();
  {
    TOrvelleDB& db = GetDatabase();
    TDatabaseLock lock(db);
    // One transaction around all inserts means one commit instead of 1000.
    db.BeginTransaction();
    for (int i = 0; i < 1000; ++i) {
      db.Exec("INSERT INTO HOST (ADDRESS, PORT, SORT_ORDER) VALUES ('host" + std::to_string(i) +
              ".example.com', 443, " + std::to_string(i) + ")");
    }
    db.Commit();
  }
  {
    // The inner scope destroys the window before the manager, settings and database are released.
    TfmMain window;
    window.show();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    PArborNode node = window.TableTree->GetFirst();
    // Five steps from the first node lead to the sixth; a shorter tree ends the walk at null.
    for (int i = 0; i < 5 && node != nullptr; ++i) node = window.TableTree->GetNext(node);
    window.TableTree->SetSelected(node, true);
    window.TableTree->SetFocusedNode(node);
    // An untimed tick takes up the new selection, so the timed ones find nothing changed.
    window.tmRefreshTimer();
    for (auto _ : state) {
      window.tmRefreshTimer();
      // repaint() paints at once, whereas update() would only queue a paint event that this loop
      // never processes.
      window.repaint();
    }
    state.SetItemsProcessed(state.iterations());
  }
  FreeHostManager();
  FreeSettings();
  SetDatabase(nullptr);
  std::filesystem::remove(file);
}
BENCHMARK(BM_RefreshTick1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvelle
