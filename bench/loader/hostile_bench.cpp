// Crafted files that would have one load read gigabytes, loaded as the window
// loads them: each through a source that makes its bytes on demand, and, where
// it can be sparse, as a file on disk through LoadPicture. After the timings, a
// table of medians, the bytes each load read and how it ended.
//
//   quillet_loader_hostile_bench [--benchmark_* flags]
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "loader/fixtures.h"
#include "loader/hostile_files.h"
#include "runtime/errors.h"
#include "runtime/loader/loader_internal.h"
#include "runtime/loader/picture_loader.h"

namespace {

// Measures what each crafted file costs to load or refuse, and how the load ended. main registers
// one benchmark for each way of reading a file; the run functions leave a Result in the shared map
// while the reporter keeps the time. Both go by the benchmark's registered name, and the final
// table joins them on it. The lists of files and paths must stay in place until the run is over,
// as the benchmarks hold pointers into them.
struct Result {
  std::uint64_t bytes = 0;
  std::string outcome;
};

// One decode through a counting source: its outcome and the bytes handed out.
template <typename CountingSource>
Result Decode(CountingSource& source) {
  Result r{0, "loads"};
  try {
    rt::loader::DecodeSource(source, {});
  } catch (const rt::RuntimeError& e) {
    r.outcome = e.what();
  }
  r.bytes = source.HandedOut();
  return r;
}

Result FromSource(const hf::Crafted& file) {
  hf::CraftedSource source(file);
  return Decode(source);
}

Result FromFile(const std::string& path) {
  Result r{0, "loads"};
  // The counter is a running total, so the difference is this load's share: 5 MiB before and 12
  // MiB after give 7.
  const std::uint64_t before = hf::ThreadReadBytes();
  try {
    rt::LoadPicture(path);
  } catch (const rt::RuntimeError& e) {
    r.outcome = e.what();
  }
  r.bytes = hf::ThreadReadBytes() - before;
  return r;
}

std::map<std::string, Result> results;

void BySource(benchmark::State& state, const hf::Crafted* file) {
  Result r;
  for (auto _ : state) r = FromSource(*file);
  // Repetitions overwrite each other: the table shows the last one's bytes and outcome beside the
  // median time.
  results[file->what + " | source"] = r;
  state.counters["MiB"] = static_cast<double>(r.bytes) / (1 << 20);
}

void ByFile(benchmark::State& state, const std::string* path, const std::string* key) {
  Result r;
  for (auto _ : state) r = FromFile(*path);
  results[*key + " | file"] = r;
  state.counters["MiB"] = static_cast<double>(r.bytes) / (1 << 20);
}

// JPEG tiles whose parse costs more than their pixel, from memory as a paste
// decodes them: timed through DecodePicture, their bytes counted once more
// through the memory source it uses.
void ByMemory(benchmark::State& state, const fx::Bytes* bytes, const std::string* key) {
  for (auto _ : state) {
    try {
      rt::DecodePicture(*bytes);
    } catch (const rt::RuntimeError&) {
    }
  }
  rt::loader::MemorySource source(bytes->data(), bytes->size());
  const Result r = Decode(source);
  results[*key + " | memory"] = r;
  state.counters["MiB"] = static_cast<double>(r.bytes) / (1 << 20);
}

// Keeps a single run's time only while its name has none, and lets a reported median replace it,
// so the table has a time even without repetitions. The times are milliseconds because every
// benchmark here is registered with that unit.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> medianMs;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medianMs[r.run_name.function_name] = r.GetAdjustedRealTime();
      else if (r.run_type == Run::RT_Iteration && !medianMs.count(r.run_name.function_name))
        medianMs[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

// PNG chunks that claim more than the file holds (each of the six types read
// whole, claiming 1 GiB and 2 GiB), ancillary chunks larger than any the
// decoder reads, one below that bound, and text that inflates a
// thousandfold: to 8 MB a chunk, or beyond libpng's bound of 8 MiB.
std::vector<hf::Crafted> PngChunkFiles() {
  std::vector<hf::Crafted> files;
  for (const char* type : hf::kPngWholeChunks)
    for (const std::uint32_t claimed : {0x3FFFFFFFu, 0x7FFFFFFFu})
      files.push_back(hf::PngOfOverlongChunk(type, claimed));
  files.push_back(hf::PngWithLargeChunk("tEXt", 1u << 30));
  files.push_back(hf::PngWithLargeChunk("iTXt", 7u << 20));
  files.push_back(hf::PngOfTextBombs(64));
  files.push_back(hf::PngOfTextBombs(999, 9'000'000));
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Under TMPDIR, or /tmp where it is not set.
  std::string tmpl =
      (std::filesystem::temp_directory_path() / "quillet_hostile_bench_XXXXXX").string();
  const char* dir = mkdtemp(tmpl.data());
  if (!dir) return 1;
  const std::string jpeg = std::string(dir) + "/small.jpg";
  fx::WriteJpeg(jpeg, fx::Pattern(64, 48), fx::JpegKind::Rgb, true, 80);
  fx::Bytes head = fx::ReadFile(jpeg);
  head.resize(head.size() - 2);
  // A 16 x 16 lossless picture's VP8L chunk (the encoder's file without its
  // RIFF header).
  std::vector<std::uint8_t> rgba(16 * 16 * 4, 0xFF);
  std::uint8_t* webp = nullptr;
  const std::size_t webpSize = WebPEncodeLosslessRGBA(rgba.data(), 16, 16, 16 * 4, &webp);
  const fx::Bytes vp8l(webp + 12, webp + webpSize);
  WebPFree(webp);
  std::vector<hf::Crafted> files = {
      hf::HugeIconWithoutAlpha(),       hf::MetafileOfHugeRecords(),
      hf::IconOfManyEntries(),          hf::GifOfTinyBlocks(),
      hf::PngOfEmptyChunks(),           hf::JpegOfEndlessScan(head),
      hf::MetafileOfLongPolygons(),     hf::MetafileOfLongPolygons(true),
      hf::TiffOfProgressiveJpeg(true),  hf::TiffOfProgressiveJpeg(false),
      hf::TiffOfTinyProgressiveTiles(), hf::WebpOfEmptyChunksBeforeImage(vp8l)};
  for (hf::Crafted& f : PngChunkFiles()) files.push_back(std::move(f));
  std::vector<std::string> paths(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const hf::Crafted& f = files[i];
    benchmark::RegisterBenchmark((f.what + " | source").c_str(), BySource, &f)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
    if (!f.sparse) continue;
    paths[i] = std::string(dir) + "/crafted" + std::to_string(i);
    hf::WriteSparse(f, paths[i]);
    benchmark::RegisterBenchmark((f.what + " | file").c_str(), ByFile, &paths[i], &f.what)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
  }
  // JPEG tiles: from memory (DecodePicture) and as a file (LoadPicture).
  const std::vector<hf::Crafted> jpegTiles = {
      hf::TiffOfTinyJpegTiles({.tablesBytes = 1'000'000}),
      hf::TiffOfTinyJpegTiles({.planes = 16, .tablesBytes = 500'000}),
      hf::TiffOfTinyJpegTiles({.trailingBytes = 30'000}),
      hf::TiffOfTinyJpegTiles({.huffmanBytes = 30'000}),
      hf::TiffOfTinyJpegTiles({.trailingBytes = 30'000, .apart = true}),
      hf::TiffOfTinyJpegTiles({.huffmanBytes = 30'000, .apart = true})};
  std::vector<fx::Bytes> jpegTileBytes;
  for (const hf::Crafted& f : jpegTiles) jpegTileBytes.push_back(hf::Materialize(f));
  std::vector<std::string> jpegTilePaths(jpegTiles.size());
  for (std::size_t i = 0; i < jpegTiles.size(); ++i) {
    const hf::Crafted& f = jpegTiles[i];
    benchmark::RegisterBenchmark((f.what + " | memory").c_str(), ByMemory, &jpegTileBytes[i],
                                 &f.what)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
    jpegTilePaths[i] = std::string(dir) + "/jpeg_tiles" + std::to_string(i);
    fx::WriteFile(jpegTilePaths[i], jpegTileBytes[i]);
    benchmark::RegisterBenchmark((f.what + " | file").c_str(), ByFile, &jpegTilePaths[i], &f.what)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
  }

  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n| File | Size | Through | Time (ms) | Read (MiB) | Outcome |\n");
  std::printf("|---|---:|---|---:|---:|---|\n");
  // One row for each file and way it was loaded that has a result and a time.
  const auto printRows = [&](const std::vector<hf::Crafted>& list, const char* how1,
                             const char* how2, auto sizeText) {
    for (const hf::Crafted& f : list)
      for (const char* how : {how1, how2}) {
        const std::string key = f.what + " | " + how;
        auto r = results.find(key);
        auto t = reporter.medianMs.find(key);
        if (r == results.end() || t == reporter.medianMs.end()) continue;
        std::printf("| %s | %s | %s | %.1f | %.1f | %s |\n", f.what.c_str(),
                    sizeText(f.size).c_str(), how, t->second,
                    static_cast<double>(r->second.bytes) / (1 << 20), r->second.outcome.c_str());
      }
  };
  printRows(files, "source", "file", [](std::uint64_t size) {
    // Sizes below 0.1 GB in MB, below 0.1 MB in kB.
    const double scale = size < 100'000 ? 1e3 : size < 100'000'000 ? 1e6 : 1e9;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", size / scale,
                  scale == 1e3   ? "kB"
                  : scale == 1e6 ? "MB"
                                 : "GB");
    return std::string(text);
  });
  printRows(jpegTiles, "memory", "file", [](std::uint64_t size) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f MB", size / 1e6);
    return std::string(text);
  });
  for (const std::string& p : paths)
    if (!p.empty()) ::unlink(p.c_str());
  for (const std::string& p : jpegTilePaths) ::unlink(p.c_str());
  ::unlink(jpeg.c_str());
  ::rmdir(dir);
  benchmark::Shutdown();
  return 0;
}
