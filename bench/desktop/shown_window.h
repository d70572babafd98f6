// The editor's window built and shown on screen, as each front-end benchmark
// starts from.
#pragma once

#include <benchmark/benchmark.h>

#include <QTest>

#include "editor_window.h"

namespace bench {

struct ShownWindow : EditorWindow {
  // Shows the window; false, with the run skipped, when it does not show.
  bool Show(benchmark::State& state) {
    win.show();
    if (QTest::qWaitForWindowExposed(&win)) return true;
    state.SkipWithError("the window was not shown");
    return false;
  }
};

}  // namespace bench
