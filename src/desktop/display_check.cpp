/*
 * Swaps in a process-wide Qt message handler that queues messages and turns a fatal one into the
 * program's own text and an exit. Release restores the earlier handler and replays the queue in
 * order. Queue and earlier handler are file-level because Qt takes a plain function, so one check
 * may be active at a time.
 */
#include "desktop/display_check.h"

#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstring>
#include <vector>

namespace desktop {

const char* const kNoDisplayMessage =
    "Quillet kann kein Fenster öffnen: Es ist keine grafische Oberfläche erreichbar\n"
    "(weder eine X11-Anzeige über DISPLAY noch eine Wayland-Sitzung über\n"
    "WAYLAND_DISPLAY), oder das Qt-Modul für sie fehlt (Pakete qt6-qpa-plugins\n"
    "und qt6-wayland). Starten Sie Quillet in einer Desktop-Sitzung oder unter\n"
    "einer virtuellen Anzeige, etwa mit: xvfb-run quillet\n";

namespace {

// Holds copies, as the context's pointers need not outlive the handler call.
struct Kept {
  QtMsgType type;
  int line;
  QByteArray file, function, category;
  QString message;
};

QtMessageHandler previous = nullptr;
std::vector<Kept>* kept = nullptr;

void Keep(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    // Qt ends the process after this call; nothing of the window exists yet
    // that would need to be closed.
    const ssize_t written =
        ::write(STDERR_FILENO, kNoDisplayMessage, std::strlen(kNoDisplayMessage));
    (void)written;
    ::_exit(kNoDisplayStatus);
  }
  kept->push_back({type, context.line, context.file, context.function, context.category, message});
}

}  // namespace

DisplayCheck::DisplayCheck() {
  kept = new std::vector<Kept>;
  previous = qInstallMessageHandler(Keep);
}

DisplayCheck::~DisplayCheck() {
  Release();
}

void DisplayCheck::Release() {
  // Makes the destructor's call do nothing after an explicit Release.
  if (!kept) return;
  // Must precede the loop: qt_message_output calls the installed handler, and Keep would append to
  // the list being walked.
  qInstallMessageHandler(previous);
  for (Kept& k : *kept) {
    // Null strings were stored as empty arrays, so empty turns back into null.
    const QMessageLogContext context(k.file.isEmpty() ? nullptr : k.file.constData(), k.line,
                                     k.function.isEmpty() ? nullptr : k.function.constData(),
                                     k.category.isEmpty() ? nullptr : k.category.constData());
    qt_message_output(k.type, context, k.message);
  }
  delete kept;
  kept = nullptr;
}

void PreferWaylandWithoutX() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    return;
  qputenv("QT_QPA_PLATFORM", "wayland");
}

}  // namespace desktop
