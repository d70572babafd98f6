// The editor's one window: built, loaded and shown; closing it, or SIGTERM,
// ends the program and nothing is saved.
#include <QApplication>

#include "desktop/application.h"
#include "desktop/main_window.h"
#include "window/frm_quillet.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  desktop::CloseOnTermination(app);
  desktop::PrepareApplication(app);
  desktop::DesktopPlatform platform;
  window::frmQuillet form(platform);
  desktop::MainWindow window(form);
  window.show();
  return app.exec();
}
