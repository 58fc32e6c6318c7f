// The tiles page's refresh: every two seconds the window hands the view a
// fresh list of the same hosts and Qt repaints what is visible.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/ui_bench/bench_application.h"
#include "core/host.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "security/runtime/date_time.h"
#include "ui/views/tiles_view.h"

namespace orvelle {
namespace {

// The settings live in a database of their own in the temporary folder.
class TBenchDatabase {
 public:
  // The new database is put in place before the old settings are dropped, so the colour scheme is
  // written to the temporary file and not to a database used earlier.
  TBenchDatabase()
      : file_(std::filesystem::temp_directory_path() /
              ("orvelle-tiles-bench-" + std::to_string(::getpid()) + ".db")) {
    SetDatabase(std::make_unique<TOrvelleDB>(file_.string()));
    FreeSettings();
    GetSettings().SetString(settings::kColorScheme, "Citrus");
  }
  // Settings go first, while their database is still set; the file is removed only after the
  // database has been let go.
  ~TBenchDatabase() {
    FreeSettings();
    SetDatabase(nullptr);
    std::filesystem::remove(file_);
  }

 private:
  std::filesystem::path file_;
};

std::vector<THost> MakeHosts(int count) {
  const TCertStatus statuses[] = {TCertStatus::csOK, TCertStatus::csOK, TCertStatus::csExpiring,
                                  TCertStatus::csExpired, TCertStatus::csPending};
  std::vector<THost> hosts(static_cast<size_t>(count));
  const TDateTime now = Now();
  for (int i = 0; i < count; ++i) {
    THost& host = hosts[static_cast<size_t>(i)];
    host.ID = i + 1;
    host.Address = "host" + std::to_string(i) + ".example.com";
    host.Status = statuses[i % 5];
    // Status and grade repeat with the same period of five, so they stay paired: an expired host
    // always has F and a pending one "-".
    host.Grade = "ABCF-"[i % 5];
    TCertificateInfo certificate;
    // Offsets from -20 to 379, so the first twenty hosts lie in the past.
    certificate.NotAfter = now + (i % 400) - 20;
    host.SetCertificate(certificate);
  }
  return hosts;
}

// Builds new snapshots from hosts that never change, so every refresh brings equal content in a
// new list.
std::vector<THostSnapshot> Snapshots(const std::vector<THost>& hosts) {
  std::vector<THostSnapshot> list;
  list.reserve(hosts.size());
  for (const THost& host : hosts) list.emplace_back(host);
  return list;
}

void BM_TilesRefresh1000(benchmark::State& state) {
  EnsureBenchApplication();
  // Declared before the page and the view, so the database and settings outlast both.
  TBenchDatabase database;
  const std::vector<THost> hosts = MakeHosts(1000);
  QWidget page;
  page.resize(800, 500);
  QMenu menu;
  TTilesViewHelper view(&page, &menu);
  view.SetSnapshots(Snapshots(hosts));
  page.show();
  // Lets the events that follow show() run before anything is timed.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    state.PauseTiming();
    // Making the list is untimed; only handing it over and painting count.
    std::vector<THostSnapshot> list = Snapshots(hosts);
    state.ResumeTiming();
    view.SetSnapshots(std::move(list));
    page.render(&image);
    // Keeps the compiler from treating the painted pixels as unused. constBits() reads them
    // without detaching the image, so it adds no copy.
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TilesRefresh1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvelle
