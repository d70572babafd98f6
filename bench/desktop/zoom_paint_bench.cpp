// The front end's share of one pointer event: after the core refreshed the
// zoom view, the widget takes the new canvas image and paints it magnified
// 8 times. Runs on the offscreen platform unless another is asked for.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include "desktop/application.h"
#include "desktop/main_window.h"
#include "shown_window.h"
#include "window/frm_quillet.h"

namespace {

void BM_ZoomViewRepaintAfterAnEvent(benchmark::State& state) {
  bench::ShownWindow shown;
  if (!shown.Show(state)) return;
  window::frmQuillet& form = shown.form;
  desktop::MainWindow& win = shown.win;
  form.Command1.RaiseClick(0);  // Draw, so that every step changes the canvas
  float x = 0;
  for (auto _ : state) {
    // One Draw drag step through the core, then what the front end does.
    short button = 1, shift = 0;
    float tx = x * 15.0f, ty = 200.0f * 15.0f;
    form.Image1.MouseMove(button, shift, tx, ty);
    win.SyncAll();
    win.ZoomView()->repaint();
    x = x >= 560 ? 0 : x + 1;
  }
}
BENCHMARK(BM_ZoomViewRepaintAfterAnEvent)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  desktop::PrepareApplication(app);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
