// The detail panel's pages from the program's builders to pixels, in an
// 800 x 195 view rendered offscreen (the panel's height in the main window).
// Each iteration builds the page of the other of two hosts, so no text is
// the one loaded before; one item = one page.
//   BM_DetailCertificatePage: build, load (parse, style), lay out and paint
//     the certificate tab.
//   BM_DetailHistoryPage50: the same with the history tab of 50 records.
//   BM_QTextBrowserCertificatePage: the certificate tab's text in a
//     QTextBrowser of the same size, rendered: Qt's rich-text engine as a
//     point of comparison measured in the same run.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTextBrowser>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ui_bench/bench_application.h"
#include "core/i18n/language.h"
#include "html/paint/qt/html_view.h"
#include "security/runtime/date_time.h"
#include "ui/html_engine_setup.h"
#include "ui/ui_resources.h"
#include "ui/views/detail_pages.h"
#include "ui/views/support/detail_page_fixture.h"

namespace orvelle {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 195;

void EnsureDetailApplication() {
  static bool engine = false;
  EnsureBenchApplication();
  if (!engine) {
    InitializeHtmlEngine();
    engine = true;
  }
  GetLanguage().SetLanguage("English");
}

// Whether the picture shows more than its background.
bool Painted(const QImage& image) {
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 3) {
    for (int x = 0; x < image.width(); x += 3) {
      if (image.pixel(x, y) != first) return true;
    }
  }
  return false;
}

// The pages of two hosts, built anew in every iteration.
struct TPageInputs {
  std::vector<THostSnapshot> Hosts{testing::PlaceholderHost(0), testing::PlaceholderHost(1)};
  std::vector<std::vector<TCheckHistoryRecord>> Histories;
  TGraphColorScheme Scheme = testing::FixtureScheme();
};

void RunDetailPage(benchmark::State& state, bool history) {
  EnsureDetailApplication();
  ScopedTimeZone zone("UTC");
  TPageInputs in;
  for (int v = 0; v < 2; ++v)
    in.Histories.push_back(testing::PlaceholderHistory(history ? 50 : 0, v));
  TVellumHtmlView view;
  view.resize(kWidth, kHeight);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  size_t n = 0;
  for (auto _ : state) {
    const size_t v = n++ % 2;
    const std::string page = HostDetailPage(in.Hosts[v], history, in.Histories[v], in.Scheme);
    view.LoadHtml(page, std::string());
    view.render(&image);
  }
  if (view.GetDocument() == nullptr || !Painted(image)) state.SkipWithError("no page shown");
  state.SetItemsProcessed(state.iterations());
}

void BM_DetailCertificatePage(benchmark::State& state) {
  RunDetailPage(state, false);
}
BENCHMARK(BM_DetailCertificatePage)->Unit(benchmark::kMillisecond);

void BM_DetailHistoryPage50(benchmark::State& state) {
  RunDetailPage(state, true);
}
BENCHMARK(BM_DetailHistoryPage50)->Unit(benchmark::kMillisecond);

void BM_QTextBrowserCertificatePage(benchmark::State& state) {
  EnsureDetailApplication();
  ScopedTimeZone zone("UTC");
  TPageInputs in;
  QTextBrowser browser;
  browser.resize(kWidth, kHeight);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  size_t n = 0;
  for (auto _ : state) {
    const size_t v = n++ % 2;
    const std::string page = HostDetailPage(in.Hosts[v], false, {}, in.Scheme);
    browser.setHtml(QString::fromStdString(page));
    browser.render(&image);
  }
  if (!Painted(image)) state.SkipWithError("nothing shown");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QTextBrowserCertificatePage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvelle
