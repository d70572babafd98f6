// Crafted PCX, TGA, TIFF and WebP files that would have one load walk
// gigabytes: through a counting source and as sparse files, no load reads
// more than the budget, and each ends with a picture or the loader's message.
#include <gtest/gtest.h>
#include <unistd.h>

#include "hostile_files.h"
#include "runtime/errors.h"
#include "runtime/loader/loader_internal.h"
#include "test_util.h"

namespace {

constexpr const char* kLoads = lt::kLoaded;
constexpr const char* kTooLarge = "Das Bild ist zu groß.";
using lt::Outcome;

void Put16(hf::Bytes& b, int v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(hf::Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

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

}  // namespace
