// Loading large pictures (6000 x 4000) through LoadPicture, side by side with
// two peers on the same files: QImage::load (what a Qt editor does) and
// QImageReader with a 71 x 61 clip rectangle (Qt's best). The files are
// generated into a temporary folder at start and removed at the end. After
// the timings, a table of medians and of the peak memory of one load per
// process (quillet_loader_peak).
//
//   quillet_loader_bench [--benchmark_* flags]
//
// QUILLET_BENCH_KEEP=1 keeps the generated files (the folder is printed).
//
// Each benchmark is one load per iteration, after one untimed warm load;
// repetitions are set with --benchmark_repetitions (the table uses 21).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRect>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "loader/fixtures.h"
#include "loader/format_fixtures.h"
#include "runtime/loader/picture_loader.h"

namespace {

// Compares the loader's time and memory with Qt's on one set of generated pictures. MakeFiles
// writes each picture and describes it in a File; main registers the methods that can read it
// under "label | method", and the reporter files the times under that same name for the table to
// look up. Peak memory is taken after the timings by starting a helper process for each figure, so
// the pictures must stay on disk until the last row is printed. A negative number stands for a
// missing figure throughout and is printed as "n/a".
constexpr int kW = 6000, kH = 4000;

struct File {
  // Part of the benchmark names and so of the keys the times are looked up by; two files with one
  // label would share their times.
  std::string label;
  std::string path;
  // When false, the two Qt methods are neither registered nor measured for memory, and their
  // columns show "n/a".
  bool qtReads = true;
  bool wholeDecode = false;  // progressive or interlaced
};

std::vector<File> MakeFiles(const std::string& dir) {
  std::vector<File> files;
  const QImage img = fx::Pattern(kW, kH);
  // Writes img through Qt's own encoder and adds its entry. The quality is set for JPEG alone; the
  // other formats keep the writer's default.
  auto qt = [&](const std::string& label, const std::string& name, const char* fmt, bool prog,
                bool whole) {
    const std::string path = dir + "/" + name;
    QImageWriter w(QString::fromStdString(path), fmt);
    if (std::string(fmt) == "jpeg") w.setQuality(90);
    if (prog) w.setProgressiveScanWrite(true);
    if (!w.write(img)) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    files.push_back({label, path, true, whole});
  };
  qt("JPEG baseline", "baseline.jpg", "jpeg", false, false);
  qt("JPEG progressive", "progressive.jpg", "jpeg", true, true);
  qt("PNG", "plain.png", "png", false, false);
  fx::WritePng(dir + "/interlaced.png", img, true);
  files.push_back({"PNG interlaced", dir + "/interlaced.png", true, true});
  // GIF colours come from a palette of at most 256 entries, so both GIF files start from an
  // indexed picture instead of img.
  const QImage indexed = fx::IndexedPattern(kW, kH);
  fx::WriteGif(dir + "/plain.gif", indexed, false);
  files.push_back({"GIF", dir + "/plain.gif", true, false});
  fx::WriteGif(dir + "/interlaced.gif", indexed, true);
  files.push_back({"GIF interlaced", dir + "/interlaced.gif", true, true});
  qt("BMP 24-bit", "rgb24.bmp", "bmp", false, false);

  // WebP (libwebp's fastest method, so that generating stays quick), LZW
  // TIFF in strips of 8 rows and in 256 x 256 tiles, run-length PCX and TGA.
  // Qt's image format plugins read WebP and TIFF, TGA only uncompressed.
  fx::WriteFile(dir + "/lossy.webp", ffx::WebpFile(img, false, 80, 0));
  files.push_back({"WebP lossy", dir + "/lossy.webp", true, false});
  fx::WriteFile(dir + "/lossless.webp", ffx::WebpFile(img, true, 25, 0));
  files.push_back({"WebP lossless", dir + "/lossless.webp", true, false});
  // Strips of 8 rows cut the 4000 rows into 500 separately compressed pieces.
  ffx::WriteTiff(dir + "/strips.tif", img, {.compression = 5, .rowsPerStrip = 8});
  files.push_back({"TIFF LZW, strips", dir + "/strips.tif", true, false});
  // 6000 / 256 and 4000 / 256 round up to 24 x 16, so 384 tiles, those at the right and bottom
  // edges only partly covered by the picture.
  ffx::WriteTiff(dir + "/tiles.tif", img,
                 {.compression = 5, .tiled = true, .tileW = 256, .tileH = 256});
  files.push_back({"TIFF LZW, tiles", dir + "/tiles.tif", true, false});
  fx::WriteFile(dir + "/rle.pcx", ffx::PcxFile(img, {.bits = 8, .planes = 3}));
  files.push_back({"PCX RLE 24-bit", dir + "/rle.pcx", false, false});
  fx::WriteFile(dir + "/rle.tga", ffx::TgaFile(img, {.rle = true}));
  files.push_back({"TGA RLE 24-bit", dir + "/rle.tga", false, true});

  // A metafile of the same frame: 20000 shapes over all of it.
  fx::Wmf w;
  // Metafile records take their arguments last first: height before width here, and bottom, right,
  // top, left for the shapes below. The polygon's points are the exception, x before y after their
  // count.
  w.Rec(0x0103, {8}).Rec(0x020B, {0, 0}).Rec(0x020C, {kH, kW});
  w.Rec(0x02FA, {0, 0, 0}, fx::ColorRef(200, 0, 0));
  w.Rec(0x02FC, {0}, fx::ColorRef(0, 120, 200));
  w.Rec(0x012D, {0}).Rec(0x012D, {1});
  // A fixed seed gives the same drawing in every run, so that times from different runs can be
  // compared.
  unsigned seed = 12345;
  // A linear congruential generator returning 0 to m - 1. The unsigned product wraps by
  // definition, and the shift drops the lowest 8 bits, which repeat after short periods in such a
  // generator.
  auto next = [&](int m) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(m));
  };
  for (int i = 0; i < 20000; ++i) {
    // The margin of 200 keeps each shape inside the frame: x is at most 5799 and s at most 199, so
    // x + s reaches 5998 of 6000, and y + s reaches 3998 of 4000.
    const int x = next(kW - 200), y = next(kH - 200), s = 10 + next(190);
    // The four kinds take turns, 5000 of each.
    switch (i % 4) {
      case 0:
        w.Rec(0x041B, {y + s, x + s, y, x});
        break;
      case 1:
        w.Rec(0x0418, {y + s, x + s, y, x});
        break;
      case 2:
        w.Rec(0x0324, {3, x, y, x + s, y, x + s / 2, y + s});
        break;
      default:
        w.Rec(0x0214, {y, x}).Rec(0x0213, {y + s, x + s});
        break;
    }
  }
  fx::WriteFile(dir + "/drawing.wmf", w.Build(96, 0, 0, kW, kH));
  files.push_back({"WMF", dir + "/drawing.wmf", false, false});
  return files;
}

void Loader(benchmark::State& state, const std::string& path) {
  for (auto _ : state) benchmark::DoNotOptimize(rt::LoadPicture(path));
}
void QImageLoad(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    // Declared inside the loop so that each iteration allocates and frees its own image, as a
    // fresh load does.
    QImage img;
    img.load(QString::fromStdString(path));
    benchmark::DoNotOptimize(img.constBits());
  }
}
void ClipReader(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    QImageReader reader(QString::fromStdString(path));
    // 0 lifts Qt's limit on the memory of one image, so that a large frame is not refused.
    reader.setAllocationLimit(0);
    // Has to be set before read(). A format handler without clipping support decodes the whole
    // frame and Qt crops it afterwards, so the gain depends on the format.
    reader.setClipRect(QRect(0, 0, 71, 61));
    QImage img = reader.read();
    benchmark::DoNotOptimize(img.constBits());
  }
}

// Collects the median of every benchmark for the table.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> medianMs;
  // Repetitions arrive before their aggregates, so single runs go into a map of their own and the
  // median, when there is one, takes precedence in Get.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string name = r.benchmark_name();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medianMs[r.run_name.function_name] = r.GetAdjustedRealTime();
      else if (r.run_type == Run::RT_Iteration && !medianMs.count(r.run_name.function_name))
        single[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The median, else the last single run, else -1, as for a benchmark that was filtered out.
  double Get(const std::string& name) const {
    auto it = medianMs.find(name);
    if (it != medianMs.end()) return it->second;
    auto jt = single.find(name);
    return jt != single.end() ? jt->second : -1;
  }

 private:
  std::map<std::string, double> single;
};

// Peak of one load in a fresh process, less that of an idle one: 61440 KiB against a baseline of
// 40960 gives 20.0 MiB. Returns -1 when the helper cannot be started, prints no number or reports
// a failed load.
double PeakMiB(const std::string& method, const std::string& path, long baselineKiB) {
  const std::string cmd = std::string(QUILLET_PEAK_TOOL) + " " + method + " '" + path + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  long kib = -1;
  if (std::fscanf(p, "%ld", &kib) != 1) kib = -1;
  // The helper prints its figure even when the load failed, so the exit status has to be checked
  // as well.
  const int rc = pclose(p);
  if (kib < 0 || rc != 0) return -1;
  // Two processes never peak at exactly the same size, so a tiny load could come out below the
  // baseline; it counts as 0, since a negative value would read as missing.
  return std::max(0.0, static_cast<double>(kib - baselineKiB) / 1024.0);
}

// f must take exactly one double.
std::string Fmt(double v, const char* f) {
  if (v < 0) return "n/a";
  char buf[32];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Under TMPDIR, or /tmp where it is not set.
  std::string tmpl =
      (std::filesystem::temp_directory_path() / "quillet_loader_bench_XXXXXX").string();
  const char* dir = mkdtemp(tmpl.data());
  if (!dir) return 1;
  std::fprintf(stderr, "Generating %dx%d files in %s ...\n", kW, kH, dir);
  const std::vector<File> files = MakeFiles(dir);
  for (const File& f : files) {
    std::fprintf(stderr, "  %-18s %8.1f MB\n", f.label.c_str(),
                 std::filesystem::file_size(f.path) / 1e6);
    // One warm load of each, untimed.
    rt::LoadPicture(f.path);
    // The name built here must match the one the table passes to Get. One iteration is one load,
    // so a median needs repetitions from the command line.
    auto add = [&](const std::string& method, void (*fn)(benchmark::State&, const std::string&)) {
      benchmark::RegisterBenchmark((f.label + " | " + method).c_str(), fn, f.path)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1)
          ->UseRealTime();
    };
    add("LoadPicture", Loader);
    if (f.qtReads) {
      // Brings Qt's one-time work, such as loading the format's plugin, ahead of the timed loads.
      QImage warm(QString::fromStdString(f.path));
      add("QImage::load", QImageLoad);
      add("QImageReader clip", ClipReader);
    }
  }
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  long base = 0;
  {
    // The same helper loading nothing, so that the program and its libraries can be subtracted. If
    // it fails, base stays 0 and the peaks include them.
    FILE* p = popen((std::string(QUILLET_PEAK_TOOL) + " none /dev/null").c_str(), "r");
    if (p) {
      if (std::fscanf(p, "%ld", &base) != 1) base = 0;
      pclose(p);
    }
  }
  std::printf(
      "\n%dx%d, median ms; peak MiB above an idle process (%.1f MiB) of one load per process\n\n",
      kW, kH, base / 1024.0);
  std::printf(
      "| File | LoadPicture | QImage::load | QImageReader clip | vs load | vs clip | peak "
      "LoadPicture | peak QImage::load | peak clip |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const File& f : files) {
    const double ours = reporter.Get(f.label + " | LoadPicture");
    const double load = f.qtReads ? reporter.Get(f.label + " | QImage::load") : -1;
    const double clip = f.qtReads ? reporter.Get(f.label + " | QImageReader clip") : -1;
    // Each call starts a process and waits for it, which is why this comes after all timings.
    const double pOurs = PeakMiB("loader", f.path, base);
    const double pLoad = f.qtReads ? PeakMiB("qimage", f.path, base) : -1;
    const double pClip = f.qtReads ? PeakMiB("clip", f.path, base) : -1;
    // The ratios are the peer's time over the loader's, so above 1 the loader is faster: 120 ms
    // against 3 ms prints 40×. Requiring both to be positive keeps missing times and a zero
    // divisor out.
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", f.label.c_str(),
                Fmt(ours, "%.2f").c_str(), Fmt(load, "%.1f").c_str(), Fmt(clip, "%.1f").c_str(),
                Fmt(load > 0 && ours > 0 ? load / ours : -1, "%.0f×").c_str(),
                Fmt(clip > 0 && ours > 0 ? clip / ours : -1, "%.1f×").c_str(),
                Fmt(pOurs, "%.1f").c_str(), Fmt(pLoad, "%.1f").c_str(), Fmt(pClip, "%.1f").c_str());
  }
  // Only now, as the helper processes above still read the files.
  if (std::getenv("QUILLET_BENCH_KEEP"))
    std::fprintf(stderr, "Files kept in %s\n", dir);
  else
    std::filesystem::remove_all(dir);
  benchmark::Shutdown();
  return 0;
}
