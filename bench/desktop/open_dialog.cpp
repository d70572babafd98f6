// The Open dialog of the real window in the folder it starts in (the current
// directory), as one process to measure: the CPU from the menu click until
// the dialog's folder is loaded and shown, the memory it then holds, and the
// CPU of each key while a 10-letter name is typed into its name box (where
// the completion runs). Run it side by side in a big folder and an empty one:
//
//   quillet_open_dialog fill N     makes N empty pictures here
//   quillet_open_dialog open       opens the dialog here, types, cancels
//   quillet_open_dialog shot FILE  saves the filled dialog as FILE.png and,
//                                  sorted by type, as FILE-type.png
//
// Figures go to standard output as "name value" lines.
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "../pictures/camera_folder.h"
#include "desktop/application.h"
#include "desktop/folder_model.h"
#include "desktop/open_dialog.h"
#include "editor_window.h"

namespace {

using bench::CpuSeconds;
using bench::StatusKiB;

double MiB(long kib) {
  return static_cast<double>(kib) / 1024.0;
}

// Runs the event loop until everything queued so far, and what that queues
// in turn, has been handled: a zero timer fires only once the events before
// it are done.
void Drain() {
  for (int round = 0; round < 3; ++round) {
    bool fired = false;
    QTimer::singleShot(0, [&fired] { fired = true; });
    while (!fired) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

struct Figures {
  double clickCpu = 0;
  double openCpu = 0;
  long rssBefore = 0, rssFilled = 0;
  int rows = 0;
  double keyCpuTotal = 0, keyCpuMax = 0;
  bool done = false;
};

// Catches the dialog as it is shown.
class DialogWatch final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* e) override {
    auto* dialog = qobject_cast<desktop::OpenDialog*>(watched);
    if (e->type() == QEvent::Show && dialog && !this->dialog) this->dialog = dialog;
    return false;
  }
  desktop::OpenDialog* dialog = nullptr;
};

// Measures the dialog once it is up, from inside its modal loop, and
// cancels it.
void Measure(const DialogWatch& watch, Figures& f, const QString& shot) {
  desktop::OpenDialog* dialog = watch.dialog;
  // The folder is listed as the dialog starts in it; once its first rows
  // are painted and the events that follow are handled, it is filled.
  const desktop::FolderModel& files = dialog->Model();
  Drain();
  f.openCpu = CpuSeconds() - f.clickCpu;
  f.rssFilled = StatusKiB("VmRSS:");
  f.rows = files.rowCount();
  if (!shot.isEmpty()) {
    dialog->grab().save(shot + QStringLiteral(".png"));
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    tree->header()->setSortIndicator(2, Qt::AscendingOrder);
    Drain();
    dialog->grab().save(shot + QStringLiteral("-type.png"));
  }

  auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  box->setFocus();
  Drain();
  const QString name = QStringLiteral("Urlaub_202");
  for (const QChar ch : name) {
    const double before = CpuSeconds();
    QTest::keyClick(box, ch.toLatin1());
    Drain();
    const double spent = CpuSeconds() - before;
    f.keyCpuTotal += spent;
    f.keyCpuMax = std::max(f.keyCpuMax, spent);
  }
  f.done = box->text() == name;
  dialog->reject();
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string mode = argc > 1 ? argv[1] : "open";
  if (mode == "fill" && argc > 2) {
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) bench::Touch(bench::CameraName(i, ".jpg"));
    return 0;
  }
  const QString shot = mode == "shot" && argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  if (mode != "open" && shot.isEmpty()) {
    std::fprintf(stderr, "usage: %s fill N | open | shot FILE\n", argv[0]);
    return 2;
  }

  QApplication app(argc, argv);
  desktop::PrepareApplication(app);
  bench::EditorWindow editor;
  window::frmQuillet& form = editor.form;
  desktop::MainWindow& window = editor.win;
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  Drain();
  // The folder's entries, beside the rows the dialog shows of them.
  const long entries = static_cast<long>(std::distance(std::filesystem::directory_iterator("."),
                                                       std::filesystem::directory_iterator{}));

  QAction* open = nullptr;
  for (QAction* action : window.Menu(form.mnuBearb)->actions())
    if (action->text() == QStringLiteral("Open")) open = action;
  if (!open) return 1;

  Figures f;
  DialogWatch watch;
  app.installEventFilter(&watch);
  QTimer poll;
  poll.setInterval(0);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!watch.dialog || QApplication::activeModalWidget() != watch.dialog) return;
    poll.stop();
    Measure(watch, f, shot);
  });
  f.rssBefore = StatusKiB("VmRSS:");
  poll.start();
  f.clickCpu = CpuSeconds();
  open->trigger();
  if (!f.done) return 1;

  std::printf("entries %ld\nrows %d\n", entries, f.rows);
  std::printf("open_cpu_ms %.1f\n", f.openCpu * 1e3);
  std::printf("rss_before_mib %.1f\nrss_filled_mib %.1f\n", MiB(f.rssBefore), MiB(f.rssFilled));
  std::printf("key_cpu_ms_mean %.2f\nkey_cpu_ms_max %.2f\n", f.keyCpuTotal * 1e3 / 10,
              f.keyCpuMax * 1e3);
  std::printf("peak_rss_mib %.1f\n", MiB(StatusKiB("VmHWM:")));
  return 0;
}
