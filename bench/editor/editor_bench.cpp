// The core's part of one pointer event, as the front end delivers it to the
// zoom view (positions in twips), including the zoom view refresh that the
// handlers do after every press, forwarded move and release, and the undo
// history's part: a press that starts a stroke takes the canvas image (no
// copy), the release that ends it compares it with the new image and keeps
// the changed rectangle; drags do nothing for the history. The front end's
// repaint is not part of these figures.
//
//   quillet_editor_bench --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <chrono>
#include <exception>
#include <memory>

#include "runtime/event.h"
#include "runtime/platform.h"
#include "window/frm_quillet.h"

namespace {

// A failing handler would make a figure meaningless: stop the run.
class FailingSink : public rt::EventSink {
 public:
  void HandlerFailed(const std::exception& e) override {
    failed = true;
    what = e.what();
  }
  bool failed = false;
  std::string what;
};

struct Window {
  Window() { w.Start(); }
  // Pointer positions in canvas pixels: the middle of the cell of (x, y).
  static float Twips(int k, float tpp) { return static_cast<float>(8 * k + 4) * tpp; }
  void Press(short b, int x, int y, short shift = 0) {
    w.Image1.MouseDown(b, shift, Twips(x, tx()), Twips(y, ty()));
  }
  void Move(short b, int x, int y) { w.Image1.MouseMove(b, 0, Twips(x, tx()), Twips(y, ty())); }
  void Release(short b, int x, int y) { w.Image1.MouseUp(b, 0, Twips(x, tx()), Twips(y, ty())); }
  float tx() const { return platform.screen.TwipsPerPixelX; }
  float ty() const { return platform.screen.TwipsPerPixelY; }
  bool Check(benchmark::State& state) {
    if (sink.failed) state.SkipWithError(sink.what.c_str());
    return !sink.failed;
  }

  static rt::Platform& On(rt::Platform& platform, FailingSink& sink) {
    platform.eventSink = &sink;
    return platform;
  }

  FailingSink sink;
  rt::Platform platform;
  window::frmQuillet w{On(platform, sink)};
};

// A Draw drag step: a segment of a few pixels in a long stroke.
void BM_DrawDragStep(benchmark::State& state) {
  Window win;
  win.w.Command1.RaiseClick(0);
  win.Press(1, 35, 30);
  int i = 0;
  for (auto _ : state) {
    // Round and round a 40 x 40 square, 3 pixels a step.
    const int k = (i++ % 52) * 3, side = k / 40, along = k % 40;
    const int x = 15 + (side == 0 ? along : side == 1 ? 40 : side == 2 ? 40 - along : 0);
    const int y = 10 + (side == 0 ? 0 : side == 1 ? along : side == 2 ? 40 : 40 - along);
    win.Move(1, x, y);
  }
  win.Release(1, 35, 30);
  win.Check(state);
}
BENCHMARK(BM_DrawDragStep);

// Rect (1) and Circle (2), outlined (0) and filled (1).
void ShapeCases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"tool", "filled"});
  for (const int tool : {1, 2})
    for (const int filled : {0, 1}) b->Args({tool, filled});
}

// A Rect or Circle drag step with a band the size of the canvas: the last
// band inverted away, the new one inverted on, the zoom view refreshed.
void BM_ShapeDragStep(benchmark::State& state) {
  const short tool = static_cast<short>(state.range(0));
  const short shift = static_cast<short>(state.range(1));
  Window win;
  win.w.Command1.RaiseClick(tool);
  // Rect: corner to corner. Circle: from the centre, radius 30 and 29.
  const int sx = tool == 1 ? 0 : 35, sy = tool == 1 ? 0 : 30;
  const int ex[2] = {tool == 1 ? 70 : 65, tool == 1 ? 69 : 64};
  const int ey[2] = {tool == 1 ? 60 : 30, tool == 1 ? 59 : 30};
  win.Press(1, sx, sy, shift);
  win.Move(1, ex[1], ey[1]);
  int i = 0;
  for (auto _ : state) {
    win.Move(1, ex[i & 1], ey[i & 1]);
    ++i;
  }
  win.Release(1, ex[(i + 1) & 1], ey[(i + 1) & 1]);
  win.Check(state);
}
BENCHMARK(BM_ShapeDragStep)->Apply(ShapeCases);

// The release of a canvas-sized shape: the last band and the final shape
// in copy mode, the release epilogue, the zoom view refresh.
void BM_ShapeRelease(benchmark::State& state) {
  const short tool = static_cast<short>(state.range(0));
  const short shift = static_cast<short>(state.range(1));
  Window win;
  win.w.Command1.RaiseClick(tool);
  const int sx = tool == 1 ? 0 : 35, sy = tool == 1 ? 0 : 30;
  const int ex = tool == 1 ? 70 : 65, ey = tool == 1 ? 60 : 30;
  for (auto _ : state) {
    state.PauseTiming();
    win.Press(1, sx, sy, shift);
    win.Move(1, ex, ey);
    state.ResumeTiming();
    win.Release(1, ex, ey);
  }
  win.Check(state);
}
BENCHMARK(BM_ShapeRelease)->Apply(ShapeCases);

// A Fill press that floods the whole canvas (empty, then all of one colour:
// the buttons take turns so that every press repaints all 71 x 61 pixels),
// with its zoom view refresh. The release is timed apart.
void BM_FillWholeCanvasPress(benchmark::State& state) {
  Window win;
  win.w.Command1.RaiseClick(3);
  short button = 1;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    win.Press(button, 35, 30);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    win.Release(button, 35, 30);
    button = button == 1 ? 2 : 1;
  }
  if (win.w.Picture1.Image()->region.at(0, 0) != win.w.Picture1.Image()->region.at(70, 60))
    state.SkipWithError("the fill did not cover the canvas");
  win.Check(state);
}
BENCHMARK(BM_FillWholeCanvasPress)->UseManualTime();

// A Spray drag step: one burst of 26 pixels, the canvas refresh, the zoom
// view refresh.
void BM_SprayBurst(benchmark::State& state) {
  Window win;
  win.w.Command1.RaiseClick(4);
  win.Press(1, 35, 30);
  int i = 0;
  for (auto _ : state) {
    win.Move(1, 10 + (i * 7) % 50, 8 + (i * 5) % 44);
    ++i;
  }
  win.Release(1, 35, 30);
  win.Check(state);
}
BENCHMARK(BM_SprayBurst);

// A move with no button held: the hover marker and the readout only.
void BM_HoverMove(benchmark::State& state) {
  Window win;
  win.w.Command1.RaiseClick(0);
  int i = 0;
  for (auto _ : state) {
    win.Move(0, i % 71, (i / 71) % 61);
    ++i;
  }
  win.Check(state);
}
BENCHMARK(BM_HoverMove);

// A click of the Draw tool: press and release, two events.
void BM_DrawClick(benchmark::State& state) {
  Window win;
  win.w.Command1.RaiseClick(0);
  int i = 0;
  for (auto _ : state) {
    win.Press(1, i % 71, 20);
    win.Release(1, i % 71, 20);
    ++i;
  }
  win.Check(state);
}
BENCHMARK(BM_DrawClick);

// Ctrl+Z and then Ctrl+Y on a step that changed the whole canvas (a Fill),
// each with its canvas and zoom view refresh: two key presses.
void BM_UndoRedoWholeCanvas(benchmark::State& state) {
  Window win;
  win.w.Command1.RaiseClick(3);
  win.Press(1, 35, 30);
  win.Release(1, 35, 30);
  for (auto _ : state) {
    win.w.Undo();
    win.w.Redo();
  }
  if (win.w.History().UndoSteps() != 1) state.SkipWithError("the step was not undone and redone");
  win.Check(state);
}
BENCHMARK(BM_UndoRedoWholeCanvas);

}  // namespace

BENCHMARK_MAIN();
