// Starts a command on the X display and reports how long it took until the
// first frame the command painted reached the screen: the X server's damage
// report for the first drawing after the program's start, which is the same
// for every program and needs nothing from it. Nothing else may draw on the
// display meanwhile (a virtual display with no window manager).
//
//   first_frame [--leave] [--timeout SECONDS] [--shot FILE.ppm] -- COMMAND [ARG...]
//   first_frame --settle
//
// --settle starts nothing: it returns once nothing has been drawn for 0.2 s,
// so that the next start finds a quiet screen.
// --shot writes the screen as it was at the first frame (read right after
// its damage report), to see what that frame showed.
//
// Prints "<milliseconds> <pid> <resident KiB> <CPU milliseconds>": the time to
// the first frame, the resident memory read once the program has been quiet
// for half a second after it, and the processor time all the program's
// threads had used by the first frame (the process's CPU-time clock, threads
// that ended before it included), which leaves out the waiting and so spreads
// less on a busy machine.
// Without --leave the program then gets SIGTERM and is waited for; with it,
// it keeps running (for the idle measurement). Exit status 1 when the
// program ended or the timeout passed before a frame came.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// Processor time of the process `pid` so far, in milliseconds: its CPU-time
// clock, which counts every thread, those that have already ended too (a
// thread's own entry in /proc goes with it). The threads' /proc entries where
// that clock cannot be read.
double CpuMs(pid_t pid) {
  clockid_t clock;
  timespec t{};
  if (::clock_getcpuclockid(pid, &clock) == 0 && ::clock_gettime(clock, &t) == 0)
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  double ns = 0;
  if (DIR* dir = ::opendir(tasks.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
      double running = 0;
      if (stat >> running) ns += running;
    }
    ::closedir(dir);
  }
  return ns / 1e6;
}

// Waits for the next damage report; false when none came within `ms`.
bool WaitForDamage(xcb_connection_t* c, std::uint8_t damageEvent, int ms) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      const bool damage = (e->response_type & 0x7f) == damageEvent;
      std::free(e);
      if (damage) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(left.count()));
    if (xcb_connection_has_error(c)) return false;
  }
}

// The root window's pixels as a binary PPM (a 24- or 32-bit TrueColor
// screen, as Xvfb's).
bool WriteScreen(xcb_connection_t* c, xcb_window_t root, const char* file) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const int w = screen->width_in_pixels, h = screen->height_in_pixels;
  xcb_get_image_reply_t* image = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, w, h, ~0u), nullptr);
  if (!image) return false;
  const std::uint8_t* data = xcb_get_image_data(image);
  const int length = xcb_get_image_data_length(image);
  bool ok = length >= w * h * 4;
  if (std::FILE* out = ok ? std::fopen(file, "wb") : nullptr) {
    std::fprintf(out, "P6\n%d %d\n255\n", w, h);
    for (int p = 0; p < w * h; ++p) {
      const std::uint8_t rgb[3] = {data[p * 4 + 2], data[p * 4 + 1], data[p * 4]};
      std::fwrite(rgb, 1, 3, out);
    }
    ok = std::fclose(out) == 0;
  } else {
    ok = false;
  }
  std::free(image);
  return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
  bool leave = false;
  int timeout = 20;
  const char* shot = nullptr;
  const bool settle = argc == 2 && std::strcmp(argv[1], "--settle") == 0;
  int i = 1;
  for (; !settle && i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--leave") == 0)
      leave = true;
    else if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc)
      timeout = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc)
      shot = argv[++i];
  }
  if (!settle && i + 1 >= argc) {
    std::fprintf(stderr,
                 "usage: first_frame [--leave] [--timeout S] [--shot FILE] -- COMMAND [ARG...]\n");
    return 2;
  }
  char** command = argv + i + 1;

  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "first_frame: no X display\n");
    return 2;
  }
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id);
  if (!ext || !ext->present) {
    std::fprintf(stderr, "first_frame: the display has no DAMAGE extension\n");
    return 2;
  }
  xcb_discard_reply(c, xcb_damage_query_version(c, 1, 1).sequence);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const xcb_damage_damage_t damage = xcb_generate_id(c);
  // Every rectangle drawn anywhere on the screen, the windows' included.
  xcb_damage_create(c, damage, root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  // Whatever was drawn before the start is not the program's.
  while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
  if (settle) {
    // Only until the screen has been quiet for a moment: the window of a
    // program that just ended may still be going, uncovering what is behind.
    while (WaitForDamage(c, ext->first_event + XCB_DAMAGE_NOTIFY, 200)) {
    }
    xcb_disconnect(c);
    return 0;
  }

  const Clock::time_point start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execvp(command[0], command);
    std::_Exit(127);
  }
  if (pid < 0) return 2;

  const std::uint8_t damageEvent = ext->first_event + XCB_DAMAGE_NOTIFY;
  bool framed = false;
  const Clock::time_point end = start + std::chrono::seconds(timeout);
  while (!framed && Clock::now() < end) {
    framed = WaitForDamage(c, damageEvent, 50);
    if (!framed && ::waitpid(pid, nullptr, WNOHANG) == pid) {
      std::fprintf(stderr, "first_frame: %s ended before its first frame\n", command[0]);
      return 1;
    }
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const double cpu = CpuMs(pid);
  if (!framed) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::fprintf(stderr, "first_frame: no frame within %d s\n", timeout);
    return 1;
  }
  if (shot && !WriteScreen(c, root, shot)) std::fprintf(stderr, "first_frame: no screen shot\n");
  // Settled: no drawing for half a second.
  while (WaitForDamage(c, damageEvent, 500)) {
  }
  std::printf("%.1f %d %ld %.2f\n", ms, static_cast<int>(pid), ResidentKiB(pid), cpu);
  std::fflush(stdout);
  if (!leave) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  xcb_disconnect(c);
  return 0;
}
