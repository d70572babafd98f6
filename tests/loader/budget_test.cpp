// Crafted files that would have one load read gigabytes: through a source that
// counts what it hands out and, where they can be sparse, as files on disk
// counted by the bytes this thread reads. No load reads more than the budget,
// and each ends with a picture or the loader's message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <zlib.h>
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

namespace {

// A PNG chunk with its length and CRC.
void Chunk(hf::Bytes& png, const char* type, const hf::Bytes& data) {
  const auto put32 = [&](std::uint32_t v) {
    for (int i = 3; i >= 0; --i) png.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  put32(static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  put32(static_cast<std::uint32_t>(
      ::crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// A grey PNG of width x height whose pixel data is `zeros` zero bytes:
// deflated, they shrink about a thousandfold.
hf::Bytes ZeroPng(std::uint32_t width, std::uint32_t height, bool interlaced, std::uint64_t zeros) {
  hf::Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  hf::Bytes header;
  for (std::uint32_t v : {width, height})
    for (int i = 3; i >= 0; --i) header.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  header.insert(header.end(), {8, 0, 0, 0, static_cast<std::uint8_t>(interlaced ? 1 : 0)});
  Chunk(png, "IHDR", header);
  // Deflated a piece at a time, so that the inflated data is never held.
  z_stream z{};
  deflateInit(&z, 6);
  hf::Bytes piece(1 << 20, 0), out(1 << 16), idat;
  for (std::uint64_t done = 0; done < zeros;) {
    const std::uint64_t n = std::min<std::uint64_t>(piece.size(), zeros - done);
    done += n;
    z.next_in = piece.data();
    z.avail_in = static_cast<uInt>(n);
    const int flush = done == zeros ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      idat.insert(idat.end(), out.data(), out.data() + (out.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  Chunk(png, "IDAT", idat);
  Chunk(png, "IEND", {});
  return png;
}

// What a paste decodes: bytes held in memory, through the memory source,
// which counts what it hands out.
TEST(LoadBudget, BadPicturesFromMemoryAreRefusedWithinTheBudget) {
  const std::string path = lt::TempPath("whole.png");
  QImage picture(300, 200, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
  hf::Bytes cut = fx::ReadFile(path);
  cut.resize(cut.size() / 2);

  const struct {
    const char* what;
    hf::Bytes bytes;
    const char* outcome;
  } cases[] = {
      {"cut in its pixel data", cut, "Die Datei ist unvollständig."},
      {"ten billion pixels", ZeroPng(100000, 100000, false, 1000), kTooLarge},
      // 81 million pixels that must all be inflated to reach the top rows.
      {"interlaced bomb", ZeroPng(9000, 9000, true, 9000ull * 9001), kTooLarge},
      // 144 million bytes behind 0.14 MB: only the region's rows are inflated.
      {"plain bomb", ZeroPng(12000, 12000, false, 12000ull * 12001), kLoads},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rt::loader::MemorySource source(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(Outcome([&] { rt::loader::DecodeSource(source, {}); }), c.outcome);
    EXPECT_LE(source.HandedOut(), std::min<std::uint64_t>(c.bytes.size(), 1 << 20));
    EXPECT_EQ(Outcome([&] { rt::DecodePicture(c.bytes); }), c.outcome);
  }
}

}  // namespace
