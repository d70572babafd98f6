// Writes the fuzz targets' seed corpora: small files of every variant each
// decoder knows, made by the loader tests' fixtures (Qt, libpng, libjpeg,
// giflib, libtiff, libwebp, and files built byte by byte), into
// <folder>/<target>/, a few of each format also into <folder>/picture/.
//
//   quillet_fuzz_seeds [FOLDER]     default: the source tree's fuzz/corpus
//
// Files of the same name are overwritten; others are left alone, so that
// inputs the fuzzers found and kept stay. scripts/fuzz --seeds runs it.
#include <tiffio.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#include "loader/fixtures.h"
#include "loader/format_fixtures.h"
#include "loader/hostile_files.h"

namespace {

using fx::Bytes;
using Seed = std::function<void(const std::string& target, const std::string& name, const Bytes&)>;

// Where the writers that take a path put their files on the way.
std::filesystem::path& TempFolder() {
  // Function-local static shared by the writers. It stays empty until main assigns it, and until
  // then TempPath would give bare names in the current folder.
  static std::filesystem::path dir;
  return dir;
}

// Only joins the name to the folder and creates nothing, so the folder has to exist before a
// writer opens the path. A name used twice refers to the same file.
std::string TempPath(const std::string& name) {
  return (TempFolder() / name).string();
}

// Throws on failure with Qt's reason, so that main reports it and ends the run instead of a later
// step reading a file that was never finished.
void SaveQt(const QImage& img, const std::string& name, const char* format) {
  QImageWriter w(QString::fromStdString(TempPath(name)), format);
  if (!w.write(img)) throw std::runtime_error(name + ": " + w.errorString().toStdString());
}

// BMP, DIB, GIF, JPEG, PNG and icon seeds.
void WriteBitmapSeeds(const Seed& seed) {
  auto both = [&](const std::string& target, const std::string& name, const Bytes& b) {
    seed(target, name, b);
    seed("picture", name, b);
  };
  // BMP and DIB variants, 13 x 9.
  const int w = 13, h = 9;
  // Counts the variants made, not the loop's steps: 6 depths by 3 headers less the 2 skipped
  // below, so it ends at 16.
  int n = 0;
  for (int bpp : {1, 4, 8, 16, 24, 32})
    for (int header : {12, 40, 108}) {
      // The 12-byte core header is defined for 1, 4, 8 and 24 bits only.
      if (header == 12 && (bpp == 16 || bpp == 32)) continue;
      fx::DibLayout s;
      s.headerSize = header;
      s.width = w;
      s.height = h;
      s.bpp = bpp;
      // One entry for each pixel value: 2, 16 or 256.
      if (bpp <= 8) s.palette = fx::DibPalette(1 << bpp);
      // Compression 3 is bit fields. A 40-byte header has no room for the masks, so they follow
      // it, here as 5-6-5; the 108-byte header below holds its masks itself. The other 16 and 32
      // bit variants set no masks.
      if (bpp == 16 && header == 40) {
        s.compression = 3;
        s.masksAfterHeader = true;
        s.masks[0] = 0xF800, s.masks[1] = 0x07E0, s.masks[2] = 0x1F;
      }
      if (bpp == 32 && header == 108) {
        s.compression = 3;
        s.masks[0] = 0xFF0000, s.masks[1] = 0xFF00, s.masks[2] = 0xFF, s.masks[3] = 0xFF000000u;
      }
      // Every third variant made is top-down: the 40-byte headers at 1, 4 and 8 bits (n = 1, 4, 7)
      // and the 108-byte ones at 16 and 24 bits (n = 10, 13). Top-down is stored as a negative
      // height, which the core header's unsigned field cannot hold.
      s.topDown = (n % 3 == 1) && header != 12;
      s.pixels = fx::DibRows(w, h, bpp, s.topDown, [&](int x, int y) {
        // A scattered but repeatable value, cut to the pixel's depth. At 4 bits, pixel (1, 1)
        // gives 1 ^ 7 = 6. The 32-bit mask is spelled out because shifting a 32-bit 1 by 32 is
        // undefined.
        return static_cast<std::uint32_t>((x * 2654435761u) ^ (y * 40503u)) &
               (bpp >= 32 ? 0xFFFFFFFFu : ((1u << bpp) - 1));
      });
      // Dib fills this in and BmpFile needs it, so the DIB has to be built first. The bare DIB,
      // which has no file header, goes to its own target only.
      std::size_t off = 0;
      const Bytes dib = fx::Dib(s, &off);
      const std::string name = "v" + std::to_string(header) + "_" + std::to_string(bpp);
      both("bmp", name + ".bmp", fx::BmpFile(dib, off));
      seed("dib", name + ".dib", dib);
      ++n;
    }
  for (bool four : {false, true}) {
    fx::DibLayout s;
    s.width = 23;
    s.height = 11;
    s.bpp = four ? 4 : 8;
    // Compression 2 is RLE4 and 1 is RLE8; each is valid only with its own depth, so one flag
    // chooses depth, compression, palette size and row encoding together.
    s.compression = four ? 2 : 1;
    s.palette = fx::DibPalette(four ? 16 : 256);
    s.pixels = fx::RleRows(s.width, s.height, four);
    std::size_t off = 0;
    const Bytes dib = fx::Dib(s, &off);
    both("bmp", four ? "rle4.bmp" : "rle8.bmp", fx::BmpFile(dib, off));
    seed("dib", four ? "rle4.dib" : "rle8.dib", dib);
  }
  // The GIF, JPEG and PNG writers used below take a path, so their output goes through the
  // temporary folder and is read back as bytes.
  auto file = [&](const std::string& path) { return fx::ReadFile(path); };
  // GIF.
  const QImage gi = fx::IndexedPattern(19, 13);
  fx::WriteGif(TempPath("s1.gif"), gi, false);
  fx::WriteGif(TempPath("s2.gif"), gi, true, 5);
  fx::WriteGif(TempPath("s3.gif"), gi, false, 9, 3, 2, 30, 20);
  for (const char* f : {"s1.gif", "s2.gif", "s3.gif"}) both("gif", f, file(TempPath(f)));
  // JPEG.
  const QImage ji = fx::Pattern(24, 17);
  // The variant's name serves as both temporary file and seed name, so two variants with one name
  // would leave a single seed.
  for (const fx::JpegVariant& j : fx::kJpegVariants) {
    fx::WriteJpeg(TempPath(j.name), ji, j.kind, j.progressive, 60, j.hSamp, j.vSamp);
    both("jpeg", j.name, file(TempPath(j.name)));
  }
  // PNG.
  fx::WritePng(TempPath("s.png"), fx::Pattern(17, 11, true), false);
  fx::WritePng(TempPath("si.png"), fx::Pattern(17, 11, true), true);
  SaveQt(fx::IndexedPattern(15, 9), "sp.png", "png");
  // The image's format decides what the PNG holds: 8-bit grey here, 16 bits a channel with alpha
  // in the next.
  SaveQt(fx::Pattern(15, 9).convertToFormat(QImage::Format_Grayscale8), "sg.png", "png");
  SaveQt(fx::Pattern(9, 7, true).convertToFormat(QImage::Format_RGBA64), "s16.png", "png");
  for (const char* f : {"s.png", "si.png", "sp.png", "sg.png", "s16.png"})
    both("png", f, file(TempPath(f)));
  // Icons and cursors.
  QByteArray png;
  // Collects a PNG in memory, which png.ico stores whole as its entry. The 12 x 12 in that entry
  // has to match the size drawn here.
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  fx::Pattern(12, 12, true).save(&buf, "png");
  // Three entries of different depth and size in one file, so that there is a choice to make
  // between them. The flag at the end is true for the .cur file alone.
  both("icon", "multi.ico",
       fx::IconFile({fx::IconDibEntry(fx::IndexedWithAlpha(16, 16, 4), 4),
                     fx::IconDibEntry(fx::Pattern(8, 8, true), 32),
                     fx::IconDibEntry(fx::IndexedWithAlpha(8, 8, 1), 1)},
                    false));
  both("icon", "png.ico",
       fx::IconFile({fx::IconEntry{12, 12, 32, Bytes(png.begin(), png.end())}}, false));
  both("icon", "c8.cur",
       fx::IconFile({fx::IconDibEntry(fx::IndexedWithAlpha(16, 16, 8), 8)}, true));
  both("icon", "t24.ico", fx::IconFile({fx::IconDibEntry(fx::Pattern(10, 10), 24)}, false));
}

// PCX, TGA, TIFF and WebP seeds.
void WriteFormatSeeds(const Seed& seed) {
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
    // The picture must fit the colours the layout can express. Three or four planes of 8 bits take
    // true colour, with alpha for four; 8 bits in all take the indexed picture; the rest get 2 to
    // the power of bits x planes colours. So ega.pcx, 1 bit in 4 planes, gets 16, and cga.pcx, 2
    // bits in 1 plane, gets 4.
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
  // Type 1 is colour-mapped and needs a picture with few colours. Where the map starts above index
  // 0 the picture has 16 colours, so that the shifted indices still fit in 8 bits; map.tga starts
  // at 2.
  for (const auto& [name, l] : tga)
    seed("tga", name,
         ffx::TgaFile(l.type == 1 ? (l.mapFirst ? ffx::FewColours(w, h, 16) : indexed) : rgba, l));
  // Not the same file as the 32rle.tga above, which also runs right to left.
  seed("picture", "32rle.tga", ffx::TgaFile(rgba, {.rle = true, .depth = 32}));

  using ffx::TiffAlpha;
  using ffx::TiffColour;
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
    // These files stay in the temporary folder until main removes it; lzw.tif is read a second
    // time further down.
    const std::string path = TempPath(name);
    ffx::WriteTiff(path, l.colour == TiffColour::Palette ? indexed : rgba, l);
    seed("tiff", name, fx::ReadFile(path));
  }
  // JPEG strips and tiles in the other layouts, and small versions of the
  // crafted progressive JPEG strips.
  const std::vector<std::pair<std::string, ffx::TiffLayout>> jpegTiff = {
      {"jpeg_one_strip.tif",
       {.colour = TiffColour::YCbCr, .compression = COMPRESSION_JPEG, .rowsPerStrip = 64}},
      {"jpeg_tiles.tif", {.compression = COMPRESSION_JPEG, .tiled = true}},
      {"jpeg_planar.tif", {.compression = COMPRESSION_JPEG, .rowsPerStrip = 16, .planar = true}}};
  // Drawn from the picture without alpha, unlike most of the table above.
  for (const auto& [name, l] : jpegTiff) {
    const std::string path = TempPath(name);
    ffx::WriteTiff(path, rgb, l);
    seed("tiff", name, fx::ReadFile(path));
  }
  seed("tiff", "progressive_jpeg.tif", hf::Materialize(hf::TiffOfProgressiveJpeg(true, 64, 48, 5)));
  seed("tiff", "progressive_jpeg_grey.tif",
       hf::Materialize(hf::TiffOfProgressiveJpeg(false, 40, 30, 3)));
  seed("tiff", "progressive_jpeg_tiles.tif",
       hf::Materialize(hf::TiffOfTinyProgressiveTiles(6, 4, 12)));
  seed("tiff", "jpeg_tiles_padded_tables.tif",
       hf::Materialize(
           hf::TiffOfTinyJpegTiles({.planes = 2, .tablesBytes = 2000, .width = 6, .height = 4})));
  seed("tiff", "jpeg_tiles_huffman.tif",
       hf::Materialize(hf::TiffOfTinyJpegTiles(
           {.trailingBytes = 100, .huffmanBytes = 600, .width = 6, .height = 4})));
  // Relies on the file that the first TIFF loop left behind, so it has to come after that loop.
  seed("picture", "lzw.tif", fx::ReadFile(TempPath("lzw.tif")));

  seed("webp", "lossy.webp", ffx::WebpFile(rgb, false, 50));
  seed("webp", "lossy_alpha.webp", ffx::WebpFile(rgba, false, 50));
  seed("webp", "lossless.webp", ffx::WebpFile(rgba, true));
  seed("webp", "anim.webp", ffx::AnimatedWebp(40, 30, {{rgba, 4, 2, true}, {rgb, 0, 0, false}}));
  seed("picture", "lossless.webp", ffx::WebpFile(rgba, true));
  // Empty chunks between the VP8X header and the image.
  for (const bool lossless : {true, false}) {
    // The first 12 bytes are the RIFF tag, the size and the WEBP tag. What follows them is the
    // image's own chunks, which go into a new container behind the empty ones.
    const Bytes still = ffx::WebpFile(rgb, lossless, 50);
    seed("webp", lossless ? "empty_chunks.webp" : "empty_chunks_lossy.webp",
         hf::Materialize(
             hf::WebpOfEmptyChunksBeforeImage(Bytes(still.begin() + 12, still.end()), 40)));
  }
}

// ---- Old-style JPEG and subsampled YCbCr JPEG TIFFs --------------------------

void WriteJpegTiffSeeds(const Seed& seed) {
  using ffx::TiffColour;
  const int w = 19, h = 13;
  const QImage rgb = fx::Pattern(w, h);
  // Old-style JPEG: grey and YCbCr (2 x 2 and 2 x 1), whole streams and
  // tables apart.
  struct Old {
    const char* name;
    bool ycbcr;
    int hs, vs;
    bool tables;
  } olds[] = {{"ojpeg_grey.tif", false, 1, 1, false},
              {"ojpeg_grey_tables.tif", false, 1, 1, true},
              {"ojpeg_ycbcr.tif", true, 2, 2, false},
              {"ojpeg_ycbcr_tables.tif", true, 2, 2, true},
              {"ojpeg_ycbcr_21_tables.tif", true, 2, 1, true}};
  for (const Old& o : olds) {
    // One path for all five: each JPEG overwrites the last, which is harmless because its bytes
    // are read before the next round.
    const std::string path = TempPath("old.jpg");
    fx::WriteJpeg(path, rgb, o.ycbcr ? fx::JpegKind::Rgb : fx::JpegKind::Grey, false, 60, o.hs,
                  o.vs);
    // The size is passed separately from the JPEG and has to be that of the picture it was made
    // from.
    seed("tiff", o.name, ffx::OldStyleJpegTiff(fx::ReadFile(path), w, h, o.ycbcr, o.tables));
  }
  // New-style JPEG in YCbCr at each subsampling, in strips and in tiles.
  struct Sub {
    const char* name;
    int hs, vs;
    bool tiled;
  } subs[] = {{"jpeg_ycbcr_11.tif", 1, 1, false},
              {"jpeg_ycbcr_21.tif", 2, 1, false},
              {"jpeg_ycbcr_42.tif", 4, 2, false},
              {"jpeg_ycbcr_22_tiles.tif", 2, 2, true},
              {"jpeg_ycbcr_12_tiles.tif", 1, 2, true}};
  for (const Sub& s : subs) {
    const std::string path = TempPath(s.name);
    // 40 x 37 is no multiple of 16, so the edges are partly filled: three strips, the last of 5
    // rows, or 3 x 3 tiles. A JPEG block group is 8 rows times the vertical factor, at most 16
    // here, so a full strip or tile holds whole groups.
    ffx::WriteTiff(path, fx::Pattern(40, 37),
                   {.colour = TiffColour::YCbCr,
                    .compression = COMPRESSION_JPEG,
                    .tiled = s.tiled,
                    .tileW = 16,
                    .tileH = 16,
                    .rowsPerStrip = 16,
                    .jpegQuality = 50,
                    .ycbcrSubsampling = {s.hs, s.vs}});
    seed("tiff", s.name, fx::ReadFile(path));
  }
}

// A metafile of polygons, polygon sets and polylines whose points lie
// mostly far outside the 71 x 61 region, across its rows on either side,
// with thin, dashed and wide pens and both fill modes.
void WriteMetafileSeeds(const Seed& seed) {
  fx::Wmf w;
  // Metafile parameters run backwards, y before x, hence 61 before 71.
  w.Rec(0x0103, {8}).Rec(0x020B, {0, 0}).Rec(0x020C, {61, 71});  // anisotropic, 71 x 61
  // Objects are numbered in the order they are made: the pens become 0 to 2 and the brush 3. The
  // select records below use these numbers, so a new object belongs after them.
  w.Rec(0x02FA, {0, 0, 0}, fx::ColorRef(200, 0, 0));             // pens: thin, dashed, wide
  w.Rec(0x02FA, {1, 0, 0}, fx::ColorRef(0, 0, 200));
  w.Rec(0x02FA, {0, 7, 0}, fx::ColorRef(0, 150, 0));
  Bytes brush = fx::ColorRef(40, 90, 160);
  brush.insert(brush.end(), {0, 0});  // no hatch
  w.Rec(0x02FC, {0}, brush);          // a solid brush
  w.Rec(0x012D, {3});
  // A fixed start makes each run write the same metafile. The product wraps at 32 bits, and the
  // shift drops the low bits, which repeat soonest. The first result is 1103527590 >> 8 = 4310654,
  // giving 654.
  std::uint32_t r = 1;
  const auto next = [&] {
    r = r * 1103515245u + 12345u;
    return static_cast<int>((r >> 8) % 1000);
  };
  const auto points = [&](Bytes& b, int n, int side) {
    for (int i = 0; i < n; ++i) {
      // The distance from x = 0 is 200 to 30170, within a signed 16-bit coordinate; a larger
      // factor than 30 could overflow it. With the first value, 654, x is -19820 on the left side.
      // The y values alternate between -30000 and 30000, so each edge spans all of the region's
      // rows.
      fx::Put16(b, side * (200 + next() * 30));
      fx::Put16(b, i % 2 ? 30000 : -30000);
    }
  };
  // Six rounds draw each of the three shapes twice, always with the same pen. Rounds k and k + 3
  // differ in parity, so each shape gets both fill modes.
  for (int k = 0; k < 6; ++k) {
    w.Rec(0x012D, {k % 3}).Rec(0x0106, {1 + k % 2});  // a pen, the fill mode
    Bytes b;
    const int n = 40 + 10 * k;
    switch (k % 3) {
      case 0:  // a polygon zigzagging left of the region, closed across it
        // The count comes first and includes the two points added after the zigzag, (35, 30000)
        // and (35, -30000). The edge between those runs down through the region at x = 35.
        fx::Put16(b, n + 2);
        points(b, n, -1);
        for (int v : {35, 30000, 35, -30000}) fx::Put16(b, v);
        w.RecRaw(0x0324, b);
        break;
      case 1:  // a polyline zigzagging right of it, then into it
        // One more than the zigzag, for the closing point (30, 20), which lies inside the region.
        fx::Put16(b, n + 1);
        points(b, n, 1);
        fx::Put16(b, 30);
        fx::Put16(b, 20);
        w.RecRaw(0x0325, b);
        break;
      default:  // a set of two polygons on either side, one crossing it
        // The number of polygons, then the point count of each, then all points in one run. The
        // second zigzag is one short because (-200, 40) completes its n points; lying on the other
        // side, that point pulls two edges across.
        fx::Put16(b, 2);
        fx::Put16(b, n);
        fx::Put16(b, n);
        points(b, n, -1);
        points(b, n - 1, 1);
        fx::Put16(b, -200);
        fx::Put16(b, 40);
        w.RecRaw(0x0538, b);
    }
  }
  // The bounds repeat the 71 x 61 of the window set in the first records.
  seed("wmf", "polygons.wmf", w.Build(96, 0, 0, 71, 61));
}

// PNGs of chunks that claim more than the file holds, a long ancillary
// chunk and text that inflates a thousandfold.
void WritePngChunkSeeds(const Seed& seed) {
  // The claimed length, 1073741823, is below the 2^31 - 1 that PNG allows, so only the missing
  // data makes it wrong.
  seed("png", "overlong_chunk.png", hf::Materialize(hf::PngOfOverlongChunk("zTXt", 0x3FFFFFFFu)));
  seed("png", "long_text.png", hf::Materialize(hf::PngWithLargeChunk("tEXt", 4096)));
  // 1 << 20 is 1 MiB of text, which deflate can pack into about a kilobyte, so the seed itself
  // stays small.
  seed("png", "text_bombs.png", hf::Materialize(hf::PngOfTextBombs(3, 1 << 20)));
}

}  // namespace

// Exits with 0 when all seeds are written, 1 when a writer throws and 2 on wrong usage.
int main(int argc, char** argv) {
  // A leading dash is refused so that a mistyped option does not become a folder's name.
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fprintf(stderr, "usage: %s [FOLDER]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argc == 2 ? argv[1] : QUILLET_CORPUS_DIR;
  // The process id keeps two runs at once from sharing a folder. This has to be set before the
  // first writer asks for a path.
  TempFolder() =
      std::filesystem::temp_directory_path() / ("quillet_fuzz_seeds_" + std::to_string(::getpid()));
  int written = 0;
  // Makes the target's folder on first use. The count rises only after the write, so a file that
  // failed with an exception is not counted.
  const Seed seed = [&](const std::string& target, const std::string& name, const Bytes& b) {
    const auto to = out / target;
    std::filesystem::create_directories(to);
    fx::WriteFile((to / name).string(), b);
    ++written;
  };
  int status = 0;
  // The first exception ends the run. Seeds written before it stay in place, and the summary line
  // is not printed.
  try {
    std::filesystem::create_directories(TempFolder());
    WriteBitmapSeeds(seed);
    WriteFormatSeeds(seed);
    WriteJpegTiffSeeds(seed);
    WriteMetafileSeeds(seed);
    WritePngChunkSeeds(seed);
    std::printf("%d seeds written to %s\n", written, out.string().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    status = 1;
  }
  // Runs after success and failure alike. The error code form reports trouble without throwing;
  // out here a filesystem exception would end the program and lose the status.
  std::error_code ec;
  std::filesystem::remove_all(TempFolder(), ec);
  return status;
}
