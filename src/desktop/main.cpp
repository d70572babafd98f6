// The editor's one window: built, loaded and shown, with a file named on the
// command line opened; closing it, or SIGTERM, ends the program and nothing
// is saved.
#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <vector>

#include "desktop/application.h"
#include "desktop/command_line.h"
#include "desktop/display_check.h"
#include "desktop/font_configuration.h"
#include "desktop/main_window.h"
#include "window/frm_quillet.h"

int main(int argc, char* argv[]) {
  // Help, version and a wrong option are answered without a display.
  std::error_code ec;
  const desktop::CommandLine line =
      desktop::ParseCommandLine(argc - 1, argv + 1, std::filesystem::current_path(ec).string());
  if (line.action != desktop::CommandLine::Action::kRun) {
    // Written through string streams: the standard streams' set-up (their
    // locale and its facets) would cost every start.
    std::ostringstream out, err;
    const auto status = desktop::Answer(line, out, err);
    std::fputs(out.str().c_str(), stdout);
    std::fputs(err.str().c_str(), stderr);
    if (status) return *status;
  }

  desktop::PreferWaylandWithoutX();
  // Read meanwhile, needed by the window's first text.
  desktop::FontConfigurationReader fonts;
  desktop::DisplayCheck check;
  std::vector<char*> qtArgv = desktop::QtArgumentVector(argv, line);
  int qtArgc = static_cast<int>(qtArgv.size()) - 1;
  QApplication app(qtArgc, qtArgv.data());
  check.Release();
  desktop::CloseOnTermination(app);
  desktop::PrepareApplication(app);
  desktop::DesktopPlatform platform;
  window::frmQuillet form(platform);
  fonts.Wait();
  desktop::MainWindow window(form);
  window.show();
  desktop::OpenOnStart(window, line);
  return app.exec();
}
