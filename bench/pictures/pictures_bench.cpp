// What a user feels in the file list: how long a folder of 10,000 files takes
// to list, how long the list takes to follow that folder when another program
// adds one file or thousands, or makes and removes them as fast as it can,
// and how long one arrow-key step through camera-sized photos takes (the
// selection loads the picture for the canvas and refreshes the zoom view).
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "camera_folder.h"
#include "window/frm_quillet.h"

namespace {

namespace fs = std::filesystem;
using bench::CameraName;
using bench::CpuSeconds;
using bench::Touch;

// 6,000 pictures among 4,000 other files, names in mixed case.
void Fill10000Files(const fs::path& dir) {
  for (int i = 0; i < 10000; ++i) {
    static const char* const kExt[] = {".jpg", ".BMP", ".Gif", ".txt", ".png"};
    std::ofstream(dir / ("Foto_" + std::to_string(i) + kExt[i % 5]));
  }
}

// Waits until the folder's change notification is there, then lets the
// list take it.
void TakeNotification(rt::FileListBox& list) {
  pollfd ready{list.ChangeHandle(), POLLIN, 0};
  if (::poll(&ready, 1, 10000) != 1) throw std::runtime_error("no change notification");
}

// A new folder of its own under TMPDIR, removed with what it holds when the
// benchmark is done with it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "quillet-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
    dir_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& Path() const { return dir_; }

 private:
  fs::path dir_;
};

// A baseline JPEG of the given size with a smooth pattern, as a camera gives.
void WriteJpeg(const fs::path& file, int width, int height) {
  FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) throw std::runtime_error("cannot write " + file.string());
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, out);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < width; ++x) {
      row[static_cast<std::size_t>(x) * 3 + 0] = static_cast<JSAMPLE>((x + y) & 0xFF);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<JSAMPLE>((x * 3) & 0xFF);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<JSAMPLE>((y * 5) & 0xFF);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(out);
}

void BM_ListFolderOf10000Files(benchmark::State& state) {
  const ScratchFolder scratch;
  const fs::path& dir = scratch.Path();
  Fill10000Files(dir);
  rt::Platform platform;
  window::frmQuillet form(platform);
  for (auto _ : state) {
    form.File1.SetPath(dir.string());
    benchmark::DoNotOptimize(form.File1.ListCount());
  }
  state.counters["entries"] = form.File1.ListCount();
}
BENCHMARK(BM_ListFolderOf10000Files)->Unit(benchmark::kMillisecond);

// Another program saves one picture into the listed folder: the time from
// the notification being there to the list showing the new entry (reading
// the notification, checking the one name, inserting it in order).
void BM_FollowOneAdditionTo10000Files(benchmark::State& state) {
  const ScratchFolder scratch;
  const fs::path& dir = scratch.Path();
  Fill10000Files(dir);
  rt::Platform platform;
  window::frmQuillet form(platform);
  rt::FileListBox& list = form.File1;
  list.SetPath(dir.string());
  const int listed = list.ListCount();
  for (auto _ : state) {
    std::ofstream(dir / "Neues Foto.jpg");
    TakeNotification(list);
    const auto start = std::chrono::steady_clock::now();
    list.TakeChanges();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    if (list.ListCount() != listed + 1) state.SkipWithError("the new file is not listed");
    fs::remove(dir / "Neues Foto.jpg");
    TakeNotification(list);
    list.TakeChanges();
  }
  state.counters["entries"] = listed + 1;
}
BENCHMARK(BM_FollowOneAdditionTo10000Files)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The listed folder of 200,000 pictures, made once for the cases below and
// removed when the program ends.
const fs::path& BigFolder() {
  struct Folder {
    Folder() {
      for (int i = 0; i < 200000; ++i) Touch(scratch.Path() / CameraName(i, ".jpg"));
    }
    ScratchFolder scratch;
  };
  static const Folder folder;
  return folder.scratch.Path();
}

// Another process changes the folder while the list follows it as the
// front end's event loop does: waiting on the handle, one TakeChanges a
// turn, a short pause after a turn that changed the listing, none after one
// that left work over. Counts the window's CPU time, the turns and the
// longest one, until the writer has ended and the listing is the folder's.
template <typename Writer>
void FollowAnotherProgram(benchmark::State& state, Writer write) {
  const fs::path& dir = BigFolder();
  rt::Platform platform;
  window::frmQuillet form(platform);
  rt::FileListBox& list = form.File1;
  list.SetPath(dir.string());
  double cpu = 0, longest = 0;
  std::size_t turns = 0;
  // One turn of the event loop: the seconds TakeChanges took, or -1 where
  // nothing was due.
  const auto turn = [&list] {
    pollfd ready{list.ChangeHandle(), POLLIN, 0};
    if (!list.Busy() && ::poll(&ready, 1, 10) != 1) return -1.0;
    const auto version = list.Version;
    const auto start = std::chrono::steady_clock::now();
    list.TakeChanges();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (list.Version != version) ::poll(nullptr, 0, rt::FileListBox::kFollowPauseMs);
    return took.count();
  };
  for (auto _ : state) {
    const double before = CpuSeconds();
    const pid_t writer = ::fork();
    if (writer == 0) {
      write(dir);
      ::_exit(0);
    }
    bool written = false;
    std::size_t expected = 0;
    while (!written || list.Busy() || static_cast<std::size_t>(list.ListCount()) != expected) {
      if (const double took = turn(); took >= 0) {
        longest = std::max(longest, took);
        ++turns;
      }
      if (!written && ::waitpid(writer, nullptr, WNOHANG) == writer) {
        written = true;
        expected = static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
      }
    }
    cpu += CpuSeconds() - before;
    state.PauseTiming();
    // Back to the 200,000, followed but not counted.
    for (const auto& entry : std::vector<fs::directory_entry>(fs::directory_iterator(dir), {}))
      if (entry.path().extension() == ".gif") fs::remove(entry.path());
    while (list.Busy() || list.ListCount() != 200000) turn();
    state.ResumeTiming();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = cpu / n * 1e3;
  state.counters["longest_turn_ms"] = longest * 1e3;
  state.counters["turns"] = static_cast<double>(turns) / n;
}

// 16,000 pictures written among 200,000 listed ones, as fast as one process
// makes files.
void BM_Follow16000AdditionsInto200000(benchmark::State& state) {
  FollowAnotherProgram(state, [](const fs::path& dir) {
    for (int i = 0; i < 16000; ++i) Touch(dir / CameraName(i * 25 / 2, ".gif"));
  });
}
BENCHMARK(BM_Follow16000AdditionsInto200000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A storm: 100,000 pictures made and removed again, 100 of them there at a
// time, faster than the notifications can be read (the queue overflows).
void BM_FollowChurnIn200000(benchmark::State& state) {
  FollowAnotherProgram(state, [](const fs::path& dir) {
    for (int i = 0; i < 100000; ++i) {
      Touch(dir / CameraName(i, ".gif"));
      if (i >= 100) ::unlink((dir / CameraName(i - 100, ".gif")).c_str());
    }
  });
}
BENCHMARK(BM_FollowChurnIn200000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StepThroughCameraPhotos(benchmark::State& state) {
  const ScratchFolder scratch;
  const fs::path& dir = scratch.Path();
  WriteJpeg(dir / "photo_00.jpg", 6000, 4000);
  for (int i = 1; i < 8; ++i)
    fs::copy_file(dir / "photo_00.jpg", dir / ("photo_0" + std::to_string(i) + ".jpg"));
  rt::Platform platform;
  window::frmQuillet form(platform);
  form.Start();
  form.File1.SetPath(dir.string());
  int next = 0;
  for (auto _ : state) {
    form.File1.Select(next);  // what one arrow-key press does
    next = (next + 1) % form.File1.ListCount();
  }
  // The photo's dark top-left corner must be on the canvas, not the background.
  if (form.Picture1.Image()->region.at(0, 0) == platform.Resolve(form.Picture1.BackColor))
    state.SkipWithError("the selected photo did not reach the canvas");
}
BENCHMARK(BM_StepThroughCameraPhotos)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
