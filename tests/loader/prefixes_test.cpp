// Every prefix of small files of every format either loads or fails with one
// of the loader's messages; nothing else escapes.
#include <gtest/gtest.h>
#include <tiffio.h>

#include "loader/format_fixtures.h"
#include "loader/test_util.h"
#include "runtime/errors.h"

namespace {

using fx::Bytes;

// Each fixture is handed to a helper that decodes its first n bytes for n from 0 to size - 1. The
// work grows with the square of the file size, so a fixture added here should stay about as small
// as these 21 x 13 pictures.
TEST(BadFiles, EveryPrefixOfTheNewFormatsFailsCleanly) {
  const QImage rgba = fx::Pattern(21, 13, true);
  std::vector<Bytes> files = {
      ffx::PcxFile(fx::IndexedPattern(21, 13), {.bits = 8, .planes = 1}),
      ffx::PcxFile(rgba, {.bits = 8, .planes = 4}),
      ffx::TgaFile(rgba, {.rle = true, .depth = 32}),
      ffx::TgaFile(fx::IndexedPattern(21, 13), {.type = 1, .depth = 8, .footer = true}),
      ffx::WebpFile(rgba, false),
      ffx::WebpFile(rgba, true),
      ffx::AnimatedWebp(30, 20, {{rgba, 2, 2, false}}),
  };
  for (const ffx::TiffLayout& l :
       {ffx::TiffLayout{.compression = COMPRESSION_LZW},
        ffx::TiffLayout{.alpha = ffx::TiffAlpha::Unassociated, .tiled = true, .tileW = 16},
        ffx::TiffLayout{.colour = ffx::TiffColour::YCbCr,
        .compression = COMPRESSION_JPEG,
        .rowsPerStrip = 16}}) {
    // WriteTiff needs a path, and the layouts share this one: the bytes are read back before the
    // next round overwrites the file.
    const std::string path = lt::TempPath("prefix.tif");
    ffx::WriteTiff(path, rgba, l);
    files.push_back(fx::ReadFile(path));
  }
  for (const Bytes& b : files) EXPECT_TRUE(lt::EveryPrefixLoadsOrFailsWithAMessage(b));
}

TEST(BadFiles, EveryPrefixOfEveryFixtureFailsCleanly) {
  // Cut every small fixture at every length: each either loads or fails with
  // one of the loader's messages; nothing else escapes.
  const std::vector<std::string> files = {
      lt::SaveQt(fx::Pattern(20, 12), "p.bmp", "bmp"),
      lt::SaveQt(fx::Pattern(20, 12), "p.png", "png"),
      lt::SaveQt(fx::Pattern(20, 12), "p.jpg", "jpeg", 80),
      lt::SaveQt(fx::Pattern(20, 12), "pp.jpg", "jpeg", 80, true),
      lt::Save(fx::IconFile({fx::IconDibEntry(fx::IndexedWithAlpha(16, 16, 4), 4)}, false),
               "p.ico")};
  const std::string g = lt::TempPath("p.gif");
  fx::WriteGif(g, fx::IndexedPattern(20, 12), true, 2);
  std::vector<Bytes> all;
  for (const auto& f : files) all.push_back(fx::ReadFile(f));
  all.push_back(fx::ReadFile(g));
  // Metafiles, placeable and plain, with shapes and a bitmap.
  fx::Wmf w;
  w.Rec(0x0103, {8}).Rec(0x020B, {0, 0}).Rec(0x020C, {12, 20});
  w.Rec(0x02FA, {0, 2, 0}, fx::ColorRef(200, 0, 0)).Rec(0x012D, {0});
  w.Rec(0x041B, {10, 15, 2, 3}).Rec(0x0418, {11, 19, 1, 1});
  fx::DibLayout dib;
  dib.width = 3;
  dib.height = 2;
  // x + y is at most 3 in a 3 x 2 bitmap, so the largest value is 0x306090 and no colour byte
  // carries into its neighbour.
  dib.pixels = fx::DibRows(3, 2, 24, false, [](int x, int y) { return 0x102030u * (x + y); });
  Bytes blit;
  // The bitmap record has ten 16-bit words in front and a complete DIB behind them. Put together
  // as bytes and added with RecRaw, it lets the cuts fall in the words, in the DIB's header and in
  // its pixels.
  for (int v : {0x0020, 0x00CC, 2, 3, 0, 0, 4, 6, 5, 5}) fx::Put16(blit, v);
  const Bytes bits = fx::Dib(dib);
  blit.insert(blit.end(), bits.begin(), bits.end());
  w.RecRaw(0x0B41, blit);
  all.push_back(w.Build(96, 0, 0, 20, 12));
  all.push_back(w.BuildPlain());
  for (const Bytes& b : all) EXPECT_TRUE(lt::EveryPrefixLoadsOrFailsWithAMessage(b));
}

}  // namespace
