// The editor's window as the program builds it (its platform, its form and
// the main window over them), for the front end's benchmarks and the
// drivers that measure the whole window.
#pragma once

#include "desktop/application.h"
#include "desktop/main_window.h"
#include "window/frm_quillet.h"

namespace bench {

struct EditorWindow {
  desktop::DesktopPlatform platform;
  window::frmQuillet form{platform};
  desktop::MainWindow win{form};
};

}  // namespace bench
