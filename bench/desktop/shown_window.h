// The editor's window built and shown on screen, as each front-end benchmark
// starts from.
#pragma once

#include <benchmark/benchmark.h>

#include <QTest>

#include "desktop/application.h"
#include "desktop/main_window.h"
#include "window/frm_quillet.h"

namespace bench {

struct ShownWindow {
  // Shows the window; false, with the run skipped, when it does not show.
  bool Show(benchmark::State& state) {
    win.show();
    if (QTest::qWaitForWindowExposed(&win)) return true;
    state.SkipWithError("the window was not shown");
    return false;
  }

  desktop::DesktopPlatform platform;
  window::frmQuillet form{platform};
  desktop::MainWindow win{form};
};

}  // namespace bench
