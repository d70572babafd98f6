// One tick of the 80 ms timer while the user does nothing: Timer1 writes the
// tool code into Text4 and the front end renders what changed, which is
// nothing. This is what the idle program costs, 12.5 times a second.
//
// "warm" repeats the tick back to back. "cold" first walks through a buffer
// larger than the caches, as 80 ms of other programs' work would, so that the
// tick finds little of its code and data cached, as in the running program;
// it times each tick on its own clock, so that the walk and the benchmark's
// own bookkeeping stay outside.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <vector>

#include "desktop/application.h"
#include "desktop/main_window.h"
#include "shown_window.h"
#include "window/frm_quillet.h"

namespace {

void EvictCaches() {
  static std::vector<unsigned char> buffer(32u << 20);
  static unsigned char sum = 0;
  for (std::size_t i = 0; i < buffer.size(); i += 64)
    sum = static_cast<unsigned char>(sum + ++buffer[i]);
  benchmark::DoNotOptimize(sum);
}

void Tick(desktop::MainWindow& win) {
  win.TimerTick();
  // Whatever the tick posted (repaints, layout) is part of its cost.
  QCoreApplication::sendPostedEvents();
}

void BM_IdleTick(benchmark::State& state) {
  const bool cold = state.range(0) == 1;
  bench::ShownWindow shown;
  if (!shown.Show(state)) return;
  window::frmQuillet& form = shown.form;
  desktop::MainWindow& win = shown.win;
  form.Command1.RaiseClick(1);  // Rect chosen: the marker is shown
  win.SyncAll();
  Tick(win);
  using Clock = std::chrono::steady_clock;
  std::vector<double> seconds;
  for (auto _ : state) {
    if (!cold) {
      Tick(win);
      continue;
    }
    EvictCaches();
    const Clock::time_point start = Clock::now();
    Tick(win);
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    state.SetIterationTime(seconds.back());
  }
  if (!seconds.empty()) {
    // The mean takes every interrupt and preemption on a busy machine; the
    // median is the tick itself.
    std::nth_element(seconds.begin(), seconds.begin() + seconds.size() / 2, seconds.end());
    state.counters["median_us"] = seconds[seconds.size() / 2] * 1e6;
  }
}
BENCHMARK(BM_IdleTick)->ArgName("cold")->Arg(0)->Unit(benchmark::kMicrosecond);
// Evicting takes milliseconds, so the cold case runs a fixed number of ticks.
BENCHMARK(BM_IdleTick)
    ->ArgName("cold")
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(500)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
