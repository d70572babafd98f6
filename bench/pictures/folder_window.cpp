// The whole window following a big folder, as one process to measure from
// outside (CPU and peak memory with /usr/bin/time -v) and from inside (the
// CPU the window spent following, the longest wait that input could have
// met). Runs in the current directory, which the window lists at start:
//
//   quillet_folder_window fill N     makes N empty pictures here
//   quillet_folder_window start      shows the window on this folder, then ends
//   quillet_folder_window follow N   then another process writes N pictures
//                                    among the listed ones
//   quillet_folder_window churn N    then another process makes and removes
//                                    N pictures, 100 of them there at a time
//   quillet_folder_window return N   lists the folder "pics" here, then takes
//                                    it away and brings it back N times
//
// Figures go to standard output as "name value" lines.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../desktop/editor_window.h"
#include "camera_folder.h"
#include "desktop/application.h"

namespace {

using bench::CameraName;
using bench::CpuSeconds;
using bench::StatusKiB;
using bench::Touch;

std::string ListedName(int i) {
  return CameraName(i, ".jpg");
}

// Written by the other process; each sorts between two listed names.
std::string WrittenName(int i) {
  return CameraName(i, ".gif");
}

// The other program: writes or churns names in the folder, then ends.
pid_t StartWriter(const std::string& mode, int count, int listed) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (mode == "follow") {
    for (int i = 0; i < count; ++i)
      Touch(WrittenName(static_cast<int>(static_cast<long>(i) * listed / count)));
  } else {
    for (int i = 0; i < count; ++i) {
      Touch(WrittenName(i));
      if (i >= 100) ::unlink(WrittenName(i - 100).c_str());
    }
  }
  ::_exit(0);
}

// How long the list took to show the folder again after each return, in
// ms: the folder "pics" deleted and made again with two pictures, or
// renamed away and replaced by a link to "others", two other pictures; a
// return not shown within 5 s counts as 5000, and as missed.
void Returns(QApplication& app, window::frmQuillet& form, desktop::MainWindow& window, int rounds) {
  namespace fs = std::filesystem;
  const auto wait = [&](int rows, qint64 limitMs) {
    QElapsedTimer clock;
    clock.start();
    QTimer limit;  // wakes the loop to look at the clock
    limit.start(10);
    while (!(form.File1.ListCount() == rows && window.FileList()->count() == rows &&
             !form.File1.Busy()) &&
           clock.elapsed() < limitMs)
      app.processEvents(QEventLoop::WaitForMoreEvents);
    return std::min(static_cast<double>(clock.nsecsElapsed()) / 1e6, static_cast<double>(limitMs));
  };
  std::vector<double> made, linked;
  for (int i = 0; i < rounds; ++i) {
    const bool link = i % 2 == 1;
    if (link) {
      fs::rename("pics", "pics.away");
    } else {
      fs::remove_all("pics");
    }
    wait(0, 5000);
    wait(-1, 100);  // gone for a while, past the pause after a change
    if (link) {
      fs::create_directory_symlink("others", "pics");
    } else {
      fs::create_directory("pics");
      Touch("pics/a.jpg");
      Touch("pics/b.jpg");
    }
    (link ? linked : made).push_back(wait(2, 5000));
    if (link) {
      fs::remove("pics");
      wait(0, 5000);
      fs::rename("pics.away", "pics");
      wait(2, 5000);
    }
  }
  for (auto* figures : {&made, &linked}) {
    std::sort(figures->begin(), figures->end());
    if (figures->empty()) continue;
    const char* kind = figures == &made ? "made_again" : "linked";
    const auto missed = std::count(figures->begin(), figures->end(), 5000.0);
    std::printf("%s_median_ms %.2f\n%s_max_ms %.2f\n%s_missed %td of %zu\n", kind,
                (*figures)[figures->size() / 2], kind, figures->back(), kind, missed,
                figures->size());
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string mode = argc > 1 ? argv[1] : "start";
  const int count = argc > 2 ? std::atoi(argv[2]) : 0;
  if (mode == "fill") {
    for (int i = 0; i < count; ++i) Touch(ListedName(i));
    return 0;
  }
  if (mode != "start" && mode != "follow" && mode != "churn" && mode != "return") {
    std::fprintf(stderr, "usage: %s fill N | start | follow N | churn N | return N\n", argv[0]);
    return 2;
  }

  QApplication app(argc, argv);
  desktop::PrepareApplication(app);
  bench::EditorWindow editor;
  window::frmQuillet& form = editor.form;
  desktop::MainWindow& window = editor.win;
  window.show();
  // Until the window has been laid out and painted once.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const int listed = form.File1.ListCount();
  std::printf("listed %d\nstart_cpu_ms %.0f\nstart_rss_mib %.1f\n", listed, CpuSeconds() * 1e3,
              static_cast<double>(StatusKiB("VmRSS:")) / 1024.0);
  if (mode == "start") return 0;
  if (mode == "return") {
    std::filesystem::create_directories("pics");
    std::filesystem::create_directories("others");
    for (const char* name : {"pics/a.jpg", "pics/b.jpg", "others/c.jpg", "others/d.jpg"})
      Touch(name);
    form.File1.SetPath(std::filesystem::absolute("pics").string() + "/");
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    Returns(app, form, window, count);
    return 0;
  }

  // Input waits at most as long as the longest stretch between two ticks of
  // a short timer.
  QElapsedTimer clock;
  clock.start();
  qint64 lastTick = 0, longestWait = 0;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(2);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longestWait = std::max(longestWait, now - lastTick);
    lastTick = now;
  });

  const double before = CpuSeconds();
  probe.start();
  lastTick = clock.nsecsElapsed();
  const pid_t writer = StartWriter(mode, count, listed);
  // What the folder holds once the writer has ended.
  const int expected = listed + (mode == "follow" ? count : std::min(count, 100));
  bool written = false;
  while (true) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!written && ::waitpid(writer, nullptr, WNOHANG) == writer) written = true;
    if (written && !form.File1.Busy() && form.File1.ListCount() == expected &&
        window.FileList()->count() == expected)
      break;
  }
  const double spent = CpuSeconds() - before;
  const double wall = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  std::printf("follow_entries %d\nfollow_cpu_ms %.0f\nfollow_wall_ms %.0f\nlongest_wait_ms %.1f\n",
              expected, spent * 1e3, wall * 1e3, static_cast<double>(longestWait) / 1e6);
  std::printf("peak_rss_mib %.1f\n", static_cast<double>(StatusKiB("VmHWM:")) / 1024.0);
  return 0;
}
