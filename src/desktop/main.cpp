// The editor's one window: built, loaded and shown, with a file named on the
// command line opened; closing it, or SIGTERM, ends the program and nothing
// is saved.
#include <QApplication>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

#include "desktop/application.h"
#include "desktop/command_line.h"
#include "desktop/display_check.h"
#include "desktop/main_window.h"
#include "window/frm_quillet.h"

int main(int argc, char* argv[]) {
  // Help, version and a wrong option are answered without a display.
  std::error_code ec;
  const desktop::CommandLine line =
      desktop::ParseCommandLine(argc - 1, argv + 1, std::filesystem::current_path(ec).string());
  if (const auto status = desktop::Answer(line, std::cout, std::cerr)) return *status;

  desktop::PreferWaylandWithoutX();
  desktop::DisplayCheck check;
  std::vector<char*> qtArgv = desktop::QtArgumentVector(argv, line);
  int qtArgc = static_cast<int>(qtArgv.size()) - 1;
  QApplication app(qtArgc, qtArgv.data());
  check.Release();
  desktop::CloseOnTermination(app);
  desktop::PrepareApplication(app);
  desktop::DesktopPlatform platform;
  window::frmQuillet form(platform);
  desktop::MainWindow window(form);
  window.show();
  desktop::OpenOnStart(window, line);
  return app.exec();
}
