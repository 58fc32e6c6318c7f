// The Qt canvas's costly operations: offscreen opacity layers and the
// 360-wedge conic fill.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>

#include "html/paint/qt/qt_canvas.h"

namespace orvelle {
namespace {

void EnsureApp() {
  if (QCoreApplication::instance()) return;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "paint_bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

void BM_CanvasOpacityLayers(benchmark::State& state) {
  EnsureApp();
  TVellumQtCanvas canvas;
  canvas.SetSize(1000, 800, 1);
  for (auto _ : state) {
    canvas.BeginDraw(nullptr);
    canvas.FillRect(TVellumWebColor::Create(255, 255, 255), 0, 0, 1000, 800);
    for (int i = 0; i < 20; ++i) {
      canvas.PushOpacity(0.9f);
      canvas.FillRect(TVellumWebColor::Create(uint8_t(i * 12), 40, 200), float(i * 10),
                      float(i * 10), 600, 400);
    }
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

}  // namespace
}  // namespace orvelle
