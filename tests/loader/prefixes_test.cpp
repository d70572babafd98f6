// Every prefix of small PCX, TGA, TIFF and WebP files either loads or fails
// with one of the loader's messages; nothing else escapes.
#include <gtest/gtest.h>
#include <tiffio.h>

#include "format_fixtures.h"
#include "runtime/errors.h"
#include "test_util.h"

namespace {

using fx::Bytes;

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
    const std::string path = lt::TempPath("prefix.tif");
    ffx::WriteTiff(path, rgba, l);
    files.push_back(fx::ReadFile(path));
  }
  for (const Bytes& b : files) EXPECT_TRUE(lt::EveryPrefixLoadsOrFailsWithAMessage(b));
}

}  // namespace
