#include "desktop/application.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QPixmapCache>
#include <QScreen>
#include <QSocketNotifier>
#include <cerrno>

#include "desktop/colors.h"
#include "desktop/dialog_host.h"
#include "desktop/icon.h"
#include "desktop/menu_style.h"
#include "runtime/color.h"

namespace desktop {

DesktopPlatform::DesktopPlatform() {
  const QPalette pal = QGuiApplication::palette();
  palette.windowBackground = FromQColor(pal.color(QPalette::Base));
  palette.windowText = FromQColor(pal.color(QPalette::Text));
  palette.buttonFace = FromQColor(pal.color(QPalette::Window));

  // Twips are 1/1440 inch of the display's logical resolution.
  if (const QScreen* primary = QGuiApplication::primaryScreen()) {
    const qreal dpiX = primary->logicalDotsPerInchX();
    const qreal dpiY = primary->logicalDotsPerInchY();
    if (dpiX > 0) screen.TwipsPerPixelX = static_cast<float>(1440.0 / dpiX);
    if (dpiY > 0) screen.TwipsPerPixelY = static_cast<float>(1440.0 / dpiY);
  }
}

void PrepareApplication(QApplication& app) {
  // A small, narrow sans serif, as the compact layout was made for; the
  // desktop's own sans serif where none of these is installed. Nimbus Sans
  // comes as OpenType (foundry UKWN in the URW package) and as Type 1 files
  // of the same design; the OpenType ones open and render in a fraction of
  // the time, so they are asked for first.
  QFont font = app.font();
  font.setFamilies({QStringLiteral("Nimbus Sans [UKWN]"), QStringLiteral("Nimbus Sans"),
                    QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), font.family()});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(7.5);
  app.setFont(font);

  InstallGermanTranslations(app);
  DeferMenuBarIcons(app);
  // No pixmap cache: its upkeep wakes the process every 10 to 30 seconds for
  // as long as it holds anything, and the style puts every button and frame
  // it draws there, so that the idle window would go on waking for a minute
  // after each repaint. A button then takes about 45 instead of 15 µs to
  // draw, when it changes.
  QPixmapCache::setCacheLimit(0);
  app.setWindowIcon(WindowIcon());
  // The X11 window class comes from the application name; Wayland
  // compositors find the entry, and with it the icon, by the desktop file
  // name. No display name is set: it would be appended to the caption.
  QCoreApplication::setApplicationName(QString::fromLatin1(kWindowClass));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
}

namespace {

// The signal handler only writes a byte into this pipe; the event loop reads
// it and closes the windows outside the signal's context.
int terminationPipe[2] = {-1, -1};

void OnTermination(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(terminationPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void CloseOnTermination(QApplication& app) {
  if (terminationPipe[0] >= 0) return;
  if (::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
    char byte;
    while (::read(terminationPipe[0], &byte, 1) > 0) {
    }
    // An open dialog closes as cancelled, then the window; exit() also ends
    // a dialog's own event loop, so the program ends even from inside one.
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
  });
  struct sigaction action = {};
  action.sa_handler = OnTermination;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace desktop
