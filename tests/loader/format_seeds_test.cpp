// With QUILLET_WRITE_CORPUS set, writes small PCX, TGA, TIFF and WebP files
// of every variant as fuzz seeds (fuzz/corpus/<target>/, a few also under
// picture/); otherwise does nothing.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>

#include "format_fixtures.h"
#include "test_util.h"

namespace {

using fx::Bytes;

TEST(Corpus, WriteFormatSeeds) {
  const char* dir = std::getenv("QUILLET_WRITE_CORPUS");
  if (!dir) GTEST_SKIP() << "QUILLET_WRITE_CORPUS not set";
  // create_directories accepts a folder that already exists, so many seeds can share one target.
  auto seed = [&](const std::string& target, const std::string& name, const Bytes& b) {
    const auto to = std::filesystem::path(dir) / target;
    std::filesystem::create_directories(to);
    fx::WriteFile((to / name).string(), b);
  };
  // Neither side is a multiple of 8, so packed rows end inside a byte: 19 pixels of 1 bit fill 3
  // bytes and leave 5 bits spare.
  const int w = 19, h = 13;
  const QImage rgb = fx::Pattern(w, h), rgba = fx::Pattern(w, h, true);
  const QImage indexed = fx::IndexedPattern(w, h);

  const std::vector<std::pair<std::string, ffx::PcxLayout>> pcx = {
      {"mono.pcx", {.bits = 1, .planes = 1}},
      {"cga.pcx", {.bits = 2, .planes = 1}},
      {"ega.pcx", {.bits = 1, .planes = 4}},
      {"16.pcx", {.bits = 4, .planes = 1}},
      {"256.pcx", {.bits = 8, .planes = 1}},
      {"rgb.pcx", {.bits = 8, .planes = 3}},
      {"rgba.pcx", {.bits = 8, .planes = 4}},
      {"plain.pcx", {.bits = 8, .planes = 3, .rle = false}},
      {"pad.pcx", {.bits = 8, .planes = 3, .extraBytesPerLine = 1, .runsCrossRows = true}}};
  for (const auto& [name, l] : pcx) {
    // The picture must not hold more colours than the layout can store. Three or four planes of 8
    // bits take true colour and 8 bits in all take the indexed picture. The others get 1 << (bits
    // * planes) colours: ega.pcx has 1 x 4 bits, so 16.
    const QImage& img =
        l.planes >= 3 && l.bits == 8
            ? (l.planes == 4 ? rgba : rgb)
            : (l.bits * l.planes == 8 ? indexed : ffx::FewColours(w, h, 1 << (l.bits * l.planes)));
    seed("pcx", name, ffx::PcxFile(img, l));
  }
  seed("picture", "rgb.pcx", ffx::PcxFile(rgb, {.bits = 8, .planes = 3}));

  const std::vector<std::pair<std::string, ffx::TgaLayout>> tga = {
      {"24.tga", {}},
      {"24top.tga", {.topDown = true, .id = "seed"}},
      {"32rle.tga", {.rle = true, .depth = 32, .rightToLeft = true}},
      {"16.tga", {.depth = 16}},
      {"15rle.tga", {.rle = true, .depth = 15, .topDown = true}},
      {"map.tga", {.type = 1, .depth = 8, .mapDepth = 32, .mapFirst = 2}},
      {"maprle.tga", {.type = 1, .rle = true, .depth = 8, .mapDepth = 16}},
      {"grey.tga", {.type = 3, .rle = true, .depth = 8}},
      {"footer.tga", {.depth = 32, .footer = true, .alphaType = 4}}};
  // Type 1 is colour-mapped. With a map that starts at entry 2, 16 colours end at index 17, while
  // a full 256 from there would pass what 8 bits can hold.
  for (const auto& [name, l] : tga)
    seed("tga", name,
         ffx::TgaFile(l.type == 1 ? (l.mapFirst ? ffx::FewColours(w, h, 16) : indexed) : rgba, l));
  seed("picture", "32rle.tga", ffx::TgaFile(rgba, {.rle = true, .depth = 32}));

  using ffx::TiffAlpha;
  using ffx::TiffColour;
  // TIFF tiles are multiples of 16 wide, so 19 columns need two tiles and the second holds 3 real
  // ones. The 16 rows per JPEG strip are whole blocks of 8 even with chroma halved.
  const std::vector<std::pair<std::string, ffx::TiffLayout>> tiff = {
      {"rgb.tif", {}},
      {"lzw.tif", {.compression = COMPRESSION_LZW}},
      {"zip_tiles.tif", {.compression = COMPRESSION_ADOBE_DEFLATE, .tiled = true, .tileW = 16}},
      {"packbits_planar.tif", {.compression = COMPRESSION_PACKBITS, .planar = true}},
      {"rgba16.tif", {.alpha = TiffAlpha::Unassociated, .bits = 16}},
      {"assoc.tif", {.alpha = TiffAlpha::Associated, .bigTiff = true}},
      {"grey4.tif", {.colour = TiffColour::Grey, .bits = 4}},
      {"g4.tif",
       {.colour = TiffColour::GreyInverted, .bits = 1, .compression = COMPRESSION_CCITTFAX4}},
      {"g3.tif",
       {.colour = TiffColour::GreyInverted, .bits = 1, .compression = COMPRESSION_CCITTFAX3}},
      {"pal.tif", {.colour = TiffColour::Palette}},
      {"cmyk.tif", {.colour = TiffColour::Cmyk, .compression = COMPRESSION_LZW}},
      {"jpeg.tif",
       {.colour = TiffColour::YCbCr,
        .compression = COMPRESSION_JPEG,
        .rowsPerStrip = 16,
        .jpegQuality = 50}}};
  for (const auto& [name, l] : tiff) {
    // The TIFF writer works on a path, so each file goes to the temporary folder first and is read
    // back as bytes.
    const std::string path = lt::TempPath(name);
    ffx::WriteTiff(path, l.colour == TiffColour::Palette ? indexed : rgba, l);
    seed("tiff", name, fx::ReadFile(path));
  }
  // Reads the file the loop above left behind, so this must follow the loop, and lzw.tif must stay
  // in its list.
  seed("picture", "lzw.tif", fx::ReadFile(lt::TempPath("lzw.tif")));

  seed("webp", "lossy.webp", ffx::WebpFile(rgb, false, 50));
  seed("webp", "lossy_alpha.webp", ffx::WebpFile(rgba, false, 50));
  seed("webp", "lossless.webp", ffx::WebpFile(rgba, true));
  // WebP stores frame offsets halved, so they must be even. The first frame ends at 4 + 19 = 23
  // and 2 + 13 = 15, inside the 40 x 30 canvas.
  seed("webp", "anim.webp", ffx::AnimatedWebp(40, 30, {{rgba, 4, 2, true}, {rgb, 0, 0, false}}));
  seed("picture", "lossless.webp", ffx::WebpFile(rgba, true));
}

}  // namespace
