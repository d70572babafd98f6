// Crafted files that would have one load read gigabytes: through a source that
// counts what it hands out and, where they can be sparse, as files on disk
// counted by the bytes this thread reads. No load reads more than the budget,
// and each ends with a picture or the loader's message. Every format: BMP,
// icons, GIF, PNG, JPEG and metafiles, then PCX, TGA, TIFF and WebP.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <QColorSpace>
#include <QImage>

#include "loader/fixtures.h"
#include "loader/format_fixtures.h"
#include "loader/hostile_files.h"
#include "loader/test_util.h"
#include "runtime/errors.h"
#include "runtime/loader/byte_reader.h"
#include "runtime/loader/loader_internal.h"

namespace {

constexpr const char* kLoads = lt::kLoaded;
constexpr const char* kTooLarge = "Das Bild ist zu groß.";
using lt::Outcome;

hf::Bytes ProgressiveJpegWithoutEnd() {
  const std::string path = lt::TempPath("endless_src.jpg");
  fx::WriteJpeg(path, fx::Pattern(64, 48), fx::JpegKind::Rgb, true, 80);
  fx::Bytes b = fx::ReadFile(path);
  b.erase(b.end() - 2, b.end());  // its end marker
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

// ---- PCX, TGA, TIFF and WebP ----------------------------------------------

namespace {

using fx::Put16;
using fx::Put32;

// 65535 x 15000 bottom-up, in raw packets of one black pixel (four zero
// bytes each): the region's rows come last, after 3.9 GB of packets.
hf::Crafted TgaOfTinyPackets() {
  hf::Bytes h = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(h, 65535);
  Put16(h, 15000);
  h.insert(h.end(), {24, 0});
  const std::uint64_t body = 65535ull * 15000 * 4;
  hf::Crafted f{"TGA of 983 million one-pixel packets", h.size() + body, {}};
  f.runs.push_back({0, h.size(), std::move(h)});
  return f;
}

// A RIFF of 4 GB whose chunks are all empty: 500 million chunk headers before
// any image.
hf::Crafted WebpOfEmptyChunks() {
  hf::Bytes h = {'R', 'I', 'F', 'F'};
  Put32(h, 0xFFFFFFF0u);
  h.insert(h.end(), {'W', 'E', 'B', 'P'});
  hf::Crafted f{"WebP of 500 million empty chunks", 0xFFFFFFF8ull, {}};
  f.runs.push_back({0, h.size(), std::move(h)});
  return f;
}

// A TIFF whose one directory entry is a description of 1 GiB.
hf::Crafted TiffOfHugeDescription() {
  hf::Bytes h = {'I', 'I', 42, 0};
  Put32(h, 8);
  Put16(h, 1);
  Put16(h, 270);  // ImageDescription, ASCII
  Put16(h, 2);
  Put32(h, 1u << 30);
  Put32(h, 64);
  Put32(h, 0);
  hf::Crafted f{"TIFF of a 1 GiB description", 64 + (1ull << 30), {}};
  f.runs.push_back({0, h.size(), std::move(h)});
  return f;
}

// A TIFF of 20000 x 5000 stored as one LZW strip of 100 MB: libtiff would
// read the strip whole before decoding its first row.
hf::Crafted TiffOfOneHugeStrip() {
  hf::Bytes h = {'I', 'I', 42, 0};
  Put32(h, 8);
  const std::uint32_t entries[][3] = {{256, 4, 20000}, {257, 4, 5000}, {258, 3, 8},
                                      {259, 3, 5},     {262, 3, 1},    {273, 4, 256},
                                      {277, 3, 1},     {278, 4, 5000}, {279, 4, 100u << 20}};
  Put16(h, 9);
  for (const auto& e : entries) {
    Put16(h, static_cast<int>(e[0]));
    Put16(h, static_cast<int>(e[1]));
    Put32(h, 1);
    Put32(h, e[2]);
  }
  Put32(h, 0);
  hf::Crafted f{"TIFF of one LZW strip of 100 MB", 256 + (100ull << 20), {}};
  f.runs.push_back({0, h.size(), std::move(h)});
  return f;
}

// 16000 x 16000 in four planes of literal zeros: the region's rows hold 16 MB.
hf::Crafted PcxOfWideRows() {
  hf::Bytes h = {0x0A, 5, 1, 8, 0, 0, 0, 0};
  Put16(h, 15999);
  Put16(h, 15999);
  h.resize(65, 0);
  h.push_back(4);
  Put16(h, 16000);
  Put16(h, 1);
  h.resize(128, 0);
  hf::Crafted f{"PCX of 16000 x 16000 literal bytes", 128 + 16000ull * 4 * 16000, {}};
  f.runs.push_back({0, h.size(), std::move(h)});
  return f;
}

TEST(LoadBudget, CraftedFilesOfTheNewFormatsReadAtMostTheBudget) {
  struct Case {
    hf::Crafted file;
    const char* outcome;
    std::uint64_t mostRead = rt::loader::kLoadBudget;
  };
  const Case cases[] = {
      {TgaOfTinyPackets(), kTooLarge},
      {WebpOfEmptyChunks(), kTooLarge},
      {TiffOfHugeDescription(), nullptr},  // any of the loader's messages
      // Refused before its strip is read.
      {TiffOfOneHugeStrip(), kTooLarge, 1 << 20},
      {PcxOfWideRows(), kLoads},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.what);
    hf::CraftedSource source(c.file);
    const std::string got = Outcome([&] { rt::loader::DecodeSource(source, {}); });
    if (c.outcome) {
      EXPECT_EQ(got, c.outcome);
    } else {
      EXPECT_NE(got, kLoads);
    }
    EXPECT_LE(source.HandedOut(), c.mostRead);
    const std::string path = lt::TempPath("crafted_format.bin");
    hf::WriteSparse(c.file, path);
    const std::uint64_t before = hf::ThreadReadBytes();
    const std::string fromFile = Outcome([&] { rt::LoadPicture(path); });
    EXPECT_EQ(fromFile, got);
    EXPECT_LE(hf::ThreadReadBytes() - before, c.mostRead);
    ::unlink(path.c_str());
  }
}

// A 16 x 16 white lossless picture's VP8L chunk.
hf::Bytes WhiteVp8l() {
  QImage white(16, 16, QImage::Format_RGB32);
  white.fill(Qt::white);
  const hf::Bytes file = ffx::WebpFile(white, true);
  EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), "VP8L");
  return hf::Bytes(file.begin() + 12, file.end());
}

// JPEG data inside a TIFF strip that would have libjpeg keep and walk
// gigabytes of coefficients, and a WebP chunk walk that libwebp would repeat
// for every piece of the file: each is shown or refused within the budget,
// counted in bytes read and in blocks charged, and its load stays small.
TEST(LoadBudget, JpegInsideTiffAndLongWebpChunkWalksStayWithinTheBudget) {
  constexpr std::uint64_t kBlockBytes = 128;  // one block's coefficients
  struct Case {
    hf::Crafted file;
    const char* outcome;
    rt::Color shown = 0;             // the region's pixels, where it loads
    std::uint64_t coefficients = 0;  // what libjpeg keeps for the region's rows
    bool rereads = false;            // whether its parts share their bytes
  };
  // The region's 61 rows and one MCU row below: 9 block rows of 3953 blocks.
  const std::uint64_t regionBlocks = 3953ull * 9;
  const Case cases[] = {
      {hf::TiffOfProgressiveJpeg(true), kLoads, rt::RGB(128, 128, 128),
       regionBlocks * 3 * kBlockBytes},
      {hf::TiffOfProgressiveJpeg(false), kLoads, rt::RGB(128, 128, 128),
       regionBlocks * kBlockBytes},
      // One AC scan: the coefficients are most of what is charged.
      {hf::TiffOfProgressiveJpeg(true, 31622, 31622, 1), kLoads, rt::RGB(128, 128, 128),
       regionBlocks * 3 * kBlockBytes},
      // 900 scans over the region's rows of 65500 columns (as wide as
      // libjpeg goes): too many blocks to walk, however few hold anything.
      {hf::TiffOfProgressiveJpeg(true, 65500, 15000, 900), kTooLarge},
      // Millions of scans of one block, each read again by every tile.
      {hf::TiffOfTinyProgressiveTiles(), kTooLarge, 0, 0, true},
      {hf::WebpOfEmptyChunksBeforeImage(WhiteVp8l()), kLoads, rt::RGB(255, 255, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.what);
    // Each byte is read about once: no walk starts over from the beginning.
    const std::uint64_t mostRead = c.rereads
                                       ? rt::loader::kLoadBudget
                                       : std::min(c.file.size + (1 << 20), rt::loader::kLoadBudget);
    hf::CraftedSource source(c.file);
    rt::PicturePtr picture;
    const std::string got = Outcome([&] { picture = rt::loader::DecodeSource(source, {}); });
    EXPECT_EQ(got, c.outcome);
    EXPECT_LE(source.HandedOut(), mostRead);
    if (picture) {
      EXPECT_EQ(picture->region.at(0, 0), c.shown);
      EXPECT_EQ(picture->region.at(picture->region.width - 1, picture->region.height - 1), c.shown);
      // The coefficients were charged besides the bytes read.
      const std::uint64_t spent = rt::loader::kLoadBudget - source.Left();
      EXPECT_GE(spent, source.HandedOut() + c.coefficients);
    }
    const std::string path = lt::TempPath("crafted_jpeg_webp.bin");
    hf::WriteSparse(c.file, path);
    const std::uint64_t before = hf::ThreadReadBytes();
    EXPECT_EQ(Outcome([&] { rt::LoadPicture(path); }), got);
    EXPECT_LE(hf::ThreadReadBytes() - before, mostRead);
    const double peak = lt::PeakKiBOfLoad([&] { rt::LoadPicture(path); }) / 1024.0;
    EXPECT_GE(peak, 0);
    EXPECT_LE(peak, 256);
    ::unlink(path.c_str());
  }
}

}  // namespace

// ---- PNG chunks that claim more than the file holds, or hold much ---------

namespace {

constexpr const char* kCutOff = "Die Datei ist unvollständig.";

// What one load spent of its budget.
std::uint64_t Charged(const rt::loader::Source& source) {
  return rt::loader::kLoadBudget - source.Left();
}

// A chunk's length is checked against what is left of the file before libpng
// sees it: none of these allocates what it claims.
TEST(LoadBudget, PngChunksClaimingMoreThanTheFileAreCutOffAtOnce) {
  for (const char* type : hf::kPngWholeChunks)
    for (const std::uint32_t claimed : {0x3FFFFFFFu, 0x7FFFFFFFu}) {
      const hf::Crafted file = hf::PngOfOverlongChunk(type, claimed);
      SCOPED_TRACE(file.what);
      const hf::Bytes bytes = hf::Materialize(file);
      ASSERT_EQ(bytes.size(), 57u);
      rt::loader::MemorySource source(bytes.data(), bytes.size());
      EXPECT_EQ(Outcome([&] { rt::loader::DecodeSource(source, {}); }), kCutOff);
      // Nothing past the chunk's header is read (the 41 bytes up to its data,
      // after the 18 of the format's recognition and the 12 looked at for
      // IEND), and libpng's own structures are all that is charged besides.
      EXPECT_LE(source.HandedOut(), 18u + 12 + 41);
      EXPECT_LE(Charged(source), 16u << 10);
      EXPECT_EQ(Outcome([&] { rt::DecodePicture(bytes); }), kCutOff);
      const std::string path = lt::Save(bytes, "overlong_chunk.png");
      EXPECT_EQ(lt::LoadError(path), kCutOff);
      for (const auto& load : {std::function<void()>([&] { rt::DecodePicture(bytes); }),
                               std::function<void()>([&] { rt::LoadPicture(path); })}) {
        const long peakKiB = lt::PeakKiBOfLoad(load);
        EXPECT_GE(peakKiB, 0);
        EXPECT_LE(peakKiB, 16 << 10);
      }
    }
}

// Ancillary chunks that the file does hold: those the decoder has no use
// for (text above all) and any above the bound are passed over unread, never
// held or inflated, and every picture shows.
TEST(LoadBudget, PngAncillaryChunksAreNeitherHeldNorInflated) {
  constexpr std::uint64_t kMiB = 1 << 20;
  const struct {
    hf::Crafted file;
    std::uint64_t mostRead;  // bytes handed out at most
  } cases[] = {
      {hf::PngWithLargeChunk("tEXt", 1u << 30), 64 << 10},
      {hf::PngWithLargeChunk("iCCP", 0x7FFFFFFFu), 64 << 10},
      {hf::PngWithLargeChunk("zTXt", 9 * kMiB), 64 << 10},
      {hf::PngWithLargeChunk("quIl", 1u << 30), 64 << 10},  // a type libpng does not know
      {hf::PngWithLargeChunk("iTXt", 7 * kMiB), 64 << 10},
      {hf::PngOfTextBombs(64), 1 * kMiB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.what);
    hf::CraftedSource source(c.file);
    rt::PicturePtr picture;
    ASSERT_EQ(Outcome([&] { picture = rt::loader::DecodeSource(source, {}); }), kLoads);
    EXPECT_LE(source.HandedOut(), c.mostRead);
    // The bytes read, their fees and libpng's own structures; nothing of a
    // chunk's size.
    EXPECT_LE(Charged(source), source.HandedOut() + (128 << 10));
    ASSERT_EQ(picture->region.width, 71);
    ASSERT_EQ(picture->region.height, 61);
    for (int y = 0; y < 61; ++y)
      for (int x = 0; x < 71; ++x) {
        const int g = hf::LargeChunkPngGrey(x, y);
        ASSERT_EQ(picture->region.at(x, y), rt::RGB(g, g, g)) << x << "," << y;
      }
    const std::string path = lt::TempPath("large_chunk.png");
    hf::WriteSparse(c.file, path);
    const std::uint64_t before = hf::ThreadReadBytes();
    EXPECT_EQ(lt::LoadError(path), kLoads);
    EXPECT_LE(hf::ThreadReadBytes() - before, c.mostRead + (64 << 10));
    const long peakKiB = lt::PeakKiBOfLoad([&] { rt::LoadPicture(path); });
    EXPECT_GE(peakKiB, 0);
    EXPECT_LE(peakKiB, 4 << 10);
    ::unlink(path.c_str());
  }
}

// libpng's allocations draw on the load's budget, zlib's window of 32 KiB
// among them; with less left than a load needs, whichever allocation finds
// the budget spent fails, and the load is refused as too large.
TEST(LoadBudget, PngLibraryAllocationsDrawOnTheBudget) {
  const hf::Bytes png = hf::Materialize(hf::PngWithLargeChunk("tEXt", 4096));
  rt::loader::MemorySource whole(png.data(), png.size());
  ASSERT_EQ(Outcome([&] { rt::loader::DecodeSource(whole, {}); }), kLoads);
  EXPECT_GE(Charged(whole), whole.HandedOut() + (32 << 10));
  const std::uint64_t needed = Charged(whole);
  for (std::uint64_t left = 0; left <= needed + 1024; left += 256) {
    rt::loader::MemorySource source(png.data(), png.size());
    source.TrySpend(rt::loader::kLoadBudget - left);
    EXPECT_EQ(Outcome([&] { rt::loader::DecodeSource(source, {}); }),
              left <= needed ? kTooLarge : kLoads)
        << left << " of " << needed << " left";
  }
}

// An ordinary PNG with metadata, as Qt writes it: a colour profile (iCCP)
// and a long compressed text (zTXt), plain and interlaced. It shows as Qt
// decodes it, its metadata passed over unread.
TEST(LoadBudget, PngWithProfileAndLongTextShowsAsWritten) {
  QImage picture = fx::Pattern(90, 70, true);
  picture.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
  QString text;
  for (qint64 i = 0; text.size() < (3 << 20); ++i) text += QString::number(i * 7919) + ' ';
  picture.setText("Comment", text);
  for (const bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "plain");
    const std::string path = lt::TempPath("metadata.png");
    QImageWriter writer(QString::fromStdString(path), "png");
    if (interlaced) writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(picture));
    const hf::Bytes bytes = fx::ReadFile(path);
    for (const char* type : {"iCCP", "zTXt"})
      ASSERT_NE(std::search(bytes.begin(), bytes.end(), type, type + 4), bytes.end()) << type;
    EXPECT_TRUE(lt::SameAsQt(path));
    rt::loader::MemorySource source(bytes.data(), bytes.size());
    EXPECT_EQ(Outcome([&] { rt::loader::DecodeSource(source, {}); }), kLoads);
    EXPECT_LE(source.HandedOut(), bytes.size() / 4);
  }
}

}  // namespace

// ---- JPEG tiles whose parse costs more than their pixels --------------------

namespace {

// A TIFF of 71 x 61 one-pixel JPEG tiles costs what its tiles' pixels need:
// the file's JPEG tables are parsed once, not once for every tile, and their
// bytes are charged to the load; every byte of a tile's stream that is
// parsed is charged too, also where a file's cache holds it already (all
// tiles share their data); what follows a tile's end marker is not read;
// and a region of more tiles than the budget has scans for is refused
// before the first. Counted in the bytes a source hands out and the budget
// charged, then through DecodePicture and LoadPicture.
TEST(LoadBudget, JpegTilesCostWhatTheirRegionNeeds) {
  constexpr std::uint64_t kTiles = 71 * 61;
  const std::uint64_t plainSpent = [] {
    const hf::Crafted plain = hf::TiffOfTinyJpegTiles({});
    hf::CraftedSource source(plain);
    EXPECT_EQ(Outcome([&] { rt::loader::DecodeSource(source, {}); }), kLoads);
    return Charged(source);
  }();
  struct Case {
    hf::Crafted file;
    const char* outcome;
    std::uint64_t mostRead;  // of the bytes a source hands out, beyond the file's size
    std::uint64_t tables = 0;
    // From a file, where that differs: each tile's first read costs a refill
    // of the file's cache (32 KiB).
    const char* fromFile = nullptr;
  };
  const Case cases[] = {
      // The tables once, each tile's few bytes once more.
      {hf::TiffOfTinyJpegTiles({.tablesBytes = 1'000'000}), kLoads, kTiles * 64, 1'000'000},
      // 69,296 tiles: more than the budget pays set-ups and first scans for.
      {hf::TiffOfTinyJpegTiles({.planes = 16, .tablesBytes = 500'000}), kTooLarge, 0},
      // Each tile's stream is read as far as its end marker, in small pieces.
      {hf::TiffOfTinyJpegTiles({.trailingBytes = 30'000}), kLoads, kTiles * 4096},
      // Each tile's 30 kB of tables are parsed and charged: 2,200 tiles use
      // up the budget.
      {hf::TiffOfTinyJpegTiles({.huffmanBytes = 30'000}), kTooLarge, rt::loader::kLoadBudget},
      // The same with each tile's stream its own: 130 MB files.
      {hf::TiffOfTinyJpegTiles({.trailingBytes = 30'000, .apart = true}), kLoads, 0, 0, kTooLarge},
      {hf::TiffOfTinyJpegTiles({.huffmanBytes = 30'000, .apart = true}), kTooLarge, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.what);
    hf::CraftedSource source(c.file);
    rt::PicturePtr picture;
    EXPECT_EQ(Outcome([&] { picture = rt::loader::DecodeSource(source, {}); }), c.outcome);
    EXPECT_LE(source.HandedOut(), c.file.size + c.mostRead);
    if (picture) {
      EXPECT_EQ(picture->region.at(0, 0), rt::RGB(128, 128, 128));
      EXPECT_EQ(picture->region.at(70, 60), rt::RGB(128, 128, 128));
    }
    if (c.tables > 0 && c.outcome == kLoads) {
      // The tables' padding twice, libtiff's read and our parse, and the
      // tiles as without it.
      const std::uint64_t padding = c.tables - 60;
      EXPECT_GE(Charged(source), plainSpent + 2 * padding);
      EXPECT_LE(Charged(source), plainSpent + 2 * padding + (64 << 10));
    }
    const std::string path = lt::TempPath("jpeg_tiles.tif");
    if (c.file.size < (4 << 20)) {
      const hf::Bytes bytes = hf::Materialize(c.file);
      EXPECT_EQ(Outcome([&] { rt::DecodePicture(bytes); }), c.outcome);
    }
    hf::WriteSparse(c.file, path);
    const std::uint64_t before = hf::ThreadReadBytes();
    EXPECT_EQ(Outcome([&] { rt::LoadPicture(path); }), c.fromFile ? c.fromFile : c.outcome);
    EXPECT_LE(hf::ThreadReadBytes() - before,
              std::min(c.file.size + (1 << 20), rt::loader::kLoadBudget));
    ::unlink(path.c_str());
  }
}

// The charges a run-length walk keeps in its reader: spent on a source (or on
// a window of it) with `left` units of budget, interleaved with reads, they
// fail at the same charge as Source::Spend, and leave the same budget and
// bytes read, whether the walk fails, settles, or just ends.
TEST(LoadBudget, ChargesKeptByAReaderFailAtTheSameChargeAsTheSource) {
  const hf::Bytes bytes(64 * 1024, 7);
  struct Walk {
    std::string outcome;
    int charges = 0;  // made before the failure
    std::uint64_t left = 0, handedOut = 0;
    bool operator==(const Walk&) const = default;
  };
  // `steps` charges of `unit`, a byte read after every `readEvery`-th.
  auto walk = [&](std::uint64_t left, std::uint64_t unit, int readEvery, bool kept, bool window,
                  bool settle) {
    rt::loader::MemorySource base(bytes.data(), bytes.size());
    base.TrySpend(rt::loader::kLoadBudget - left);
    rt::loader::SubSource sub(base, 0, bytes.size());
    rt::loader::Source& source = window ? static_cast<rt::loader::Source&>(sub) : base;
    Walk w;
    {
      rt::loader::ByteReader in(source, 0);
      w.outcome = lt::Outcome([&] {
        for (; w.charges < 40000; ++w.charges) {
          if (kept)
            in.Spend(unit);
          else
            source.Spend(unit);
          if (w.charges % readEvery == 0) in.Byte();
        }
        if (settle) in.Settle();
      });
    }
    w.left = base.Left();
    w.handedOut = base.HandedOut();
    return w;
  };
  for (std::uint64_t left : {0ull, 1ull, 16ull, 17ull, 40ull, 20000ull, 45000ull, 70000ull})
    for (std::uint64_t unit : {1ull, 3ull})
      for (int readEvery : {1, 5})
        for (bool window : {false, true})
          for (bool settle : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "left " << left << ", unit " << unit << ", a read every " << readEvery
                         << (window ? ", window" : "") << (settle ? ", settled" : ""));
            const Walk direct = walk(left, unit, readEvery, false, window, settle);
            EXPECT_EQ(walk(left, unit, readEvery, true, window, settle), direct);
          }
  // The walks above both fail and finish.
  EXPECT_EQ(walk(70000, 1, 5, true, false, true).outcome, kLoads);
  EXPECT_EQ(walk(40, 1, 5, true, false, true).outcome, kTooLarge);
}

}  // namespace
