// Crafted files that would have one load read gigabytes: through a source that
// counts what it hands out and, where they can be sparse, as files on disk
// counted by the bytes this thread reads. No load reads more than the budget,
// and each ends with a picture or the loader's message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>

#include "fixtures.h"
#include "hostile_files.h"
#include "runtime/errors.h"
#include "runtime/loader/loader_internal.h"
#include "test_util.h"

namespace {

constexpr const char* kLoads = lt::kLoaded;
constexpr const char* kTooLarge = "Das Bild ist zu groß.";
using lt::Outcome;

hf::Bytes ProgressiveJpegWithoutEnd() {
  const std::string path = lt::TempPath("endless_src.jpg");
  fx::WriteJpeg(path, fx::Pattern(64, 48), fx::JpegKind::Rgb, true, 80);
  fx::Bytes b = fx::ReadFile(path);
  b.resize(b.size() - 2);
  return b;
}

TEST(LoadBudget, CraftedFilesReadAtMostTheBudget) {
  struct Case {
    hf::Crafted file;
    const char* fromSource;  // the outcome through a counting source
    const char* fromFile;    // through a sparse file, read with a cache
  };
  const Case cases[] = {
      // Larger than any icon: alpha or mask is chosen from the region alone.
      {hf::HugeIconWithoutAlpha(), kLoads, kLoads},
      {hf::MetafileOfHugeRecords(), kTooLarge, kTooLarge},
      // Tiny reads scattered over 4 GiB: each costs a file read a cache refill.
      {hf::IconOfManyEntries(), "Die Datei ist unvollständig.", kTooLarge},
      {hf::GifOfTinyBlocks(), kTooLarge, nullptr},
      {hf::PngOfEmptyChunks(), kTooLarge, nullptr},
      {hf::JpegOfEndlessScan(ProgressiveJpegWithoutEnd()), kTooLarge, kTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.what);
    hf::CraftedSource source(c.file);
    EXPECT_EQ(Outcome([&] { rt::loader::DecodeSource(source, {}); }), c.fromSource);
    EXPECT_LE(source.HandedOut(), rt::loader::kLoadBudget);
    if (!c.file.sparse) continue;
    const std::string path = lt::TempPath("crafted.bin");
    hf::WriteSparse(c.file, path);
    const std::uint64_t before = hf::ThreadReadBytes();
    EXPECT_EQ(Outcome([&] { rt::LoadPicture(path); }), c.fromFile);
    EXPECT_LE(hf::ThreadReadBytes() - before, rt::loader::kLoadBudget);
    ::unlink(path.c_str());
  }
}

}  // namespace
