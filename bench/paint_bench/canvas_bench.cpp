// The Qt canvas's costly operations: offscreen opacity layers, the
// 360-wedge conic fill, measuring and drawing words.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_app.h"
#include "html/paint/qt/qt_canvas.h"

namespace orvelle {
namespace {

using paint_bench::EnsureApp;

void BM_CanvasOpacityLayers(benchmark::State& state) {
  EnsureApp();
  TVellumQtCanvas canvas;
  canvas.SetSize(1000, 800, 1);
  for (auto _ : state) {
    canvas.BeginDraw(nullptr);
    canvas.FillRect(TVellumWebColor::Create(255, 255, 255), 0, 0, 1000, 800);
    // The layers nest: no pop comes before the last rectangle, so rectangle i is drawn with i + 1
    // layers open. At i = 19 the red value is 228, still inside uint8_t, and the rectangle ends at
    // 790 x 590, inside the 1000 x 800 canvas.
    for (int i = 0; i < 20; ++i) {
      canvas.PushOpacity(0.9f);
      canvas.FillRect(TVellumWebColor::Create(uint8_t(i * 12), 40, 200), float(i * 10),
                      float(i * 10), 600, 400);
    }
    // One pop for each push, so no layer is still open when EndDraw runs or is carried into the
    // next iteration.
    for (int i = 0; i < 20; ++i) canvas.PopOpacity();
    canvas.EndDraw();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CanvasOpacityLayers)->Unit(benchmark::kMillisecond);

void BM_CanvasConicFill(benchmark::State& state) {
  EnsureApp();
  TVellumQtCanvas canvas;
  canvas.SetSize(400, 400, 1);
  TVellumConicGradientLayer g;
  g.CenterX = g.CenterY = 200;
  // Stops at 0, 0.5 and 1 cover the full range, and the colour changes all the way round.
  g.ColorPoints = {MakeColorPoint(0, TVellumWebColor::Create(255, 0, 0)),
                   MakeColorPoint(0.5f, TVellumWebColor::Create(0, 255, 0)),
                   MakeColorPoint(1, TVellumWebColor::Create(0, 0, 255))};
  for (auto _ : state) {
    canvas.BeginDraw(nullptr);
    canvas.FillConicGradient({}, g, 0, 0, 400, 400);
    canvas.EndDraw();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CanvasConicFill)->Unit(benchmark::kMillisecond);

// The words of a certificate detail page: host names, labels, dates, grades.
std::vector<std::string> DetailWords() {
  // Each piece but the last ends in a space; without it the words on both sides of a line break
  // would join into one.
  const char* text =
      "Certificate example.com issued by R3 Let's Encrypt valid from 2024-01-05 to 2024-04-04 "
      "Subject Alternative Names www.example.com mail.example.com Key RSA 2048 bits Signature "
      "sha256WithRSAEncryption Protocol TLS 1.3 Cipher TLS_AES_256_GCM_SHA384 Grade A Days left "
      "87 Serial 04:A1:3F:9C:22:7B Fingerprint SHA-256 9F:86:D0:81:88:4C:7D:65 History checked "
      "12:00 OK 11:00 OK 10:00 expiring warning chain complete trusted root ISRG Root X1";
  std::vector<std::string> words;
  std::string w;
  // Splits at single spaces; two in a row would add an empty word. No space follows the last word,
  // so it is pushed after the loop.
  for (const char* p = text; *p; ++p) {
    if (*p == ' ') {
      words.push_back(w);
      w.clear();
    } else {
      w += *p;
    }
  }
  words.push_back(w);
  return words;
}

// The caller owns the handle and hands it back with ReleaseFont on the same canvas.
// BM_DrawTextWords also needs m afterwards, for its line height.
TVellumFontHandle SansFont(TVellumQtCanvas& canvas, TVellumFontMetrics& m) {
  TVellumFontDescription d;
  d.Family = "DejaVu Sans";
  d.Size = 14;
  return canvas.CreateFont(d, m);
}

// Arg 0: every word measured afresh; 1: through the width cache.
void BM_MeasureText(benchmark::State& state) {
  EnsureApp();
  TVellumQtCanvas canvas;
  TVellumFontMetrics m;
  const TVellumFontHandle font = SansFont(canvas, m);
  const std::vector<std::string> words = DetailWords();
  const bool cached = state.range(0) == 1;
  for (auto _ : state) {
    float total = 0;
    for (const std::string& w : words) {
      // The same words come round in every iteration, so the cached figure is that of repeated
      // lookups, not of first-time ones. Both ways run over the same list and font, which makes
      // the two results comparable.
      total += cached ? canvas.TextWidth(w, font) : canvas.MeasureText(w, font);
    }
    // Using the sum keeps the compiler from dropping the measuring calls.
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(words.size()));
  canvas.ReleaseFont(font);
}
BENCHMARK(BM_MeasureText)->Arg(0)->Arg(1);

void BM_DrawTextWords(benchmark::State& state) {
  EnsureApp();
  TVellumQtCanvas canvas;
  canvas.SetSize(800, 1000, 1);
  TVellumFontMetrics m;
  const TVellumFontHandle font = SansFont(canvas, m);
  const std::vector<std::string> words = DetailWords();
  const TVellumWebColor black = TVellumWebColor::Create(0, 0, 0);
  for (auto _ : state) {
    canvas.BeginDraw(nullptr);
    canvas.FillRect(TVellumWebColor::Create(255, 255, 255), 0, 0, 800, 1000);
    // The pen goes back to the top left for every frame, so each iteration draws the same picture.
    float x = 0, y = 20;
    for (int i = 0; i < 1000; ++i) {
      const std::string& w = words[static_cast<size_t>(i) % words.size()];
      // Goes through TextWidth, so the time per word is that of a width lookup plus the drawing,
      // as when laying out a line.
      const float width = canvas.TextWidth(w, font);
      // Wraps before drawing: at x = 750 a word 40 wide would end at 790, past 780, so it starts
      // the next line at x = 0, one font height lower. The gap of 4 after a word is not part of
      // the test.
      if (x + width > 780) {
        x = 0;
        y += m.Height;
      }
      canvas.DrawText(w, font, black, x, y, width, m.Height);
      x += width + 4;
    }
    canvas.EndDraw();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  canvas.ReleaseFont(font);
}
BENCHMARK(BM_DrawTextWords)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvelle
