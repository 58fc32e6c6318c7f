// The host table's two-second refresh with 1,000 hosts against Qt's own
// table: a fresh snapshot list of the same hosts goes into the view, then
// the shown 800 x 400 widget is rendered into an image. Copying the list
// (the host manager's work) and making Qt's texts are not timed.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QStandardItemModel>
#include <QTableView>
#include <memory>
#include <string>
#include <vector>

#include "core/display.h"
#include "core/host.h"
#include "security/runtime/date_time.h"
#include "ui/views/table_view.h"
#include "widgets/tree/image_list.h"
#include "widgets/tree/platform.h"

namespace orvelle {
namespace {

constexpr int kHosts = 1000;
// Must agree with the header labels and with the five texts filled per row below.
constexpr int kColumns = 5;
constexpr int kTableWidth = 800;
constexpr int kTableHeight = 400;

// Two lists of the same hosts that differ in status, grade and dates, so
// every refresh changes what the rows show.
std::vector<THostSnapshot> MakeList(int variant) {
  static const TCertStatus kStatuses[] = {TCertStatus::csOK, TCertStatus::csExpiring,
                                          TCertStatus::csExpired, TCertStatus::csUnreachable,
                                          TCertStatus::csChecking};
  std::vector<THostSnapshot> list;
  list.reserve(kHosts);
  // Read once, so all dates of a list count from the same moment.
  const TDateTime now = Now();
  for (int i = 0; i < kHosts; ++i) {
    THost host;
    host.ID = i + 1;
    host.SortOrder = i;
    host.Address = "host" + std::to_string(i + 1) + ".example.com";
    // Rows 0, 3, 6 and so on have no display name, so both cases are present.
    host.DisplayName = i % 3 == 0 ? "" : "Server " + std::to_string(i + 1);
    host.Port = i % 7 == 0 ? 8443 : 443;
    // Moving to the other variant shifts the status by one place: row 0 is csOK in list 0 and
    // csExpiring in list 1. The grade below shifts the same way, from A to B.
    host.Status = kStatuses[(i + variant) % 5];
    host.Grade = "ABCDF-"[(i + variant) % 6];
    TCertificateInfo certificate;
    // Offsets run from -20 to 379, so some certificates have already expired. Row 1 gets 37 - 20 =
    // 17 in list 0 and 48 - 20 = 28 in list 1.
    certificate.NotAfter = now + (i * 37 + variant * 11) % 400 - 20;
    certificate.SubjectCN = host.Address;
    host.SetCertificate(certificate);
    list.emplace_back(host);
  }
  return list;
}

// Both lists are built on the first call and kept. The lowest bit picks one, so a caller that
// keeps counting up alternates between them.
const std::vector<THostSnapshot>& List(int variant) {
  static const std::vector<THostSnapshot> lists[2] = {MakeList(0), MakeList(1)};
  return lists[variant & 1];
}

QImage& Target() {
  static QImage target(kTableWidth, kTableHeight, QImage::Format_ARGB32_Premultiplied);
  return target;
}

// Seven plain squares whose hues run from 0 to 300 in steps of 50, so no image files are needed.
std::unique_ptr<ArborImageList> PlainStatusImages() {
  auto images = std::make_unique<ArborImageList>(16, 16);
  for (int i = 0; i < 7; ++i) {
    QImage square(16, 16, QImage::Format_ARGB32_Premultiplied);
    square.fill(QColor::fromHsv(i * 50, 200, 200));
    images->Add({square});
  }
  return images;
}

void BM_TableRefresh1000(benchmark::State& state) {
  // The helper gets plain pointers to the images and the tree. Both are declared before it and so
  // are destroyed after it.
  auto images = PlainStatusImages();
  ui::TCommonStringTree tree;
  tree.resize(kTableWidth, kTableHeight);
  TTableViewHelper view(&tree, images.get());
  view.SetSnapshots(List(0));
  tree.show();
  QCoreApplication::processEvents();
  // List 0 is already shown, so starting at 1 makes the very first timed refresh change the rows.
  int variant = 1;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<THostSnapshot> fresh = List(variant++);
    state.ResumeTiming();
    // The copy was made while the timer stood still; here the list is handed over and not used
    // again.
    view.SetSnapshots(std::move(fresh));
    tree.render(&Target());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TableRefresh1000)->Unit(benchmark::kMillisecond);

void BM_QtStandardModelRefresh1000(benchmark::State& state) {
  QStandardItemModel model(kHosts, kColumns);
  model.setHorizontalHeaderLabels({"Name", "Host", "Grade", "Expires", "Status"});
  for (int r = 0; r < kHosts; ++r) {
    // The model owns these items. They are made once, so the loop changes texts and never rebuilds
    // rows.
    for (int c = 0; c < kColumns; ++c) model.setItem(r, c, new QStandardItem());
  }
  QTableView table;
  table.setModel(&model);
  table.resize(kTableWidth, kTableHeight);
  table.show();
  QCoreApplication::processEvents();
  int variant = 1;
  // One flat array, row after row: row 2, column 3 is at 2 * 5 + 3 = 13. It is allocated once and
  // refilled while the timer is stopped.
  std::vector<QString> texts(static_cast<size_t>(kHosts * kColumns));
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<THostSnapshot> fresh = List(variant++);
    for (int r = 0; r < kHosts; ++r) {
      const THostSnapshot& s = fresh[static_cast<size_t>(r)];
      QString* row = &texts[static_cast<size_t>(r * kColumns)];
      row[0] = QString::fromStdString(s.GetDisplayName());
      row[1] = QString::fromStdString(s.GetHostText());
      row[2] = QString(QChar::fromLatin1(s.Grade));
      row[3] = QString::fromStdString(s.GetExpiryText());
      row[4] = QString::fromStdString(StatusText(s.Status));
    }
    state.ResumeTiming();
    for (int r = 0; r < kHosts; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        // Each text that differs makes the model signal a change to the view; setting an equal
        // text signals nothing.
        model.item(r, c)->setText(texts[static_cast<size_t>(r * kColumns + c)]);
      }
    }
    table.render(&Target());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QtStandardModelRefresh1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvelle

int main(int argc, char** argv) {
  // Must precede QApplication, which picks its platform when constructed. A platform already set
  // in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Lives for the whole of main, since the benchmarks create widgets and do not make an
  // application themselves.
  QApplication app(argc, argv);
  orvelle::InitArborTreePlatform();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
