// How long the window keeps input waiting while it pastes from another
// program's X11 clipboard: the real window on an X display, the paste key
// pressed with OWNER ARG... owning the clipboard (tests/desktop's
// clipboard_owner, or xclip), which ends after LIFETIME seconds.
//
//   quillet_paste_wait LIFETIME OWNER [ARG...]
//
// It gives the time from the paste key to the paste's end (the canvas
// changed, a message, or the paste done with nothing), the longest gap
// between two turns of a 5 ms timer meanwhile, how long a key pressed
// 100 ms after the paste key waited to be handled, and the peak memory of
// the process.
#include <sys/resource.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "desktop/application.h"
#include "editor_window.h"

namespace {

// Whether the window still has a paste on its way (a window that pastes
// within the key's handler has none).
template <class Window>
bool Pending(const Window& win) {
  if constexpr (requires { win.PastePending(); })
    return win.PastePending();
  else
    return false;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: quillet_paste_wait LIFETIME OWNER [ARG...]\n");
    return 2;
  }
  desktop::PrepareApplication(app);
  bench::EditorWindow editor;
  window::frmQuillet& form = editor.form;
  desktop::MainWindow& win = editor.win;
  win.show();
  win.activateWindow();
  if (!QTest::qWaitForWindowActive(&win)) return 1;
  win.Button(form.Command1(0))->setFocus();

  // Its lifetime is kept by timeout(1), as the window's event loop may be
  // held meanwhile.
  QProcess owner;
  QStringList args{QString::fromLocal8Bit(argv[1])};
  for (int i = 2; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  owner.setProcessChannelMode(QProcess::MergedChannels);
  owner.start(QStringLiteral("timeout"), args);
  if (!owner.waitForReadyRead(10000)) return 1;
  // An owner of the tests says "ready" once it owns the clipboard; of
  // another (xclip), Qt has seen the targets it offers.
  if (!owner.readLine().startsWith("ready")) {
    QElapsedTimer waited;
    waited.start();
    while (QGuiApplication::clipboard()->mimeData()->formats().isEmpty() &&
           waited.elapsed() < 10000)
      QTest::qWait(10);
  }

  // The event loop's turns, as a 5 ms timer sees them.
  QElapsedTimer clock;
  clock.start();
  qint64 lastTurn = 0, longestGap = 0;
  QTimer turns;
  QObject::connect(&turns, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, clock.elapsed() - lastTurn);
    lastTurn = clock.elapsed();
  });
  turns.start(5);

  const rt::Bitmap blank = form.Picture1.Image()->region;
  qint64 pasted = -1, keyHandled = 0;
  const qint64 keyAt = 100;
  // Times from the paste key on.
  qint64 start = -1;
  bool keyDone = false;
  QTimer::singleShot(0, [&] {
    start = lastTurn = clock.elapsed();
    QTest::keySequence(QApplication::focusWidget(), QKeySequence::Paste);
    pasted = clock.elapsed() - start;
  });
  // Tab moves the focus on: the key is handled once it has.
  const qint64 keyDue = clock.elapsed() + keyAt;
  QTimer::singleShot(keyAt, [&] {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    keyHandled = clock.elapsed() - keyDue;
    keyDone = true;
  });
  // The paste is over once the key's handler has returned with nothing on
  // its way any more.
  qint64 ended = -1;
  while (ended < 0 || !keyDone) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (ended < 0 && pasted >= 0 && !Pending(win)) ended = clock.elapsed() - start;
  }
  turns.stop();

  owner.terminate();
  owner.waitForFinished();
  const QByteArray said = owner.readAllStandardOutput().trimmed().replace('\n', "; ");
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "paste over after %lld ms (key handler returned after %lld ms); longest gap between turns "
      "%lld ms; key pressed at %lld ms handled %lld ms later; peak %.1f MiB; canvas %s; "
      "message \"%s\"; owner: %s\n",
      static_cast<long long>(ended), static_cast<long long>(pasted),
      static_cast<long long>(longestGap), static_cast<long long>(keyAt),
      static_cast<long long>(keyHandled), usage.ru_maxrss / 1024.0,
      form.Picture1.Image()->region != blank ? "changed" : "unchanged",
      win.LastMessage().toUtf8().constData(), said.constData());
  return 0;
}
