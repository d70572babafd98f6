// TIFF: every colour model, depth, codec and layout that libtiff writes,
// against the pixels written and against Qt's TIFF plugin; the region
// against a full decode; bad files, whose messages stay off the terminal.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>

#include "loader/format_checks.h"
#include "loader/format_fixtures.h"
#include "loader/test_util.h"
#include "runtime/errors.h"

namespace {

using ffx::TiffAlpha;
using ffx::TiffColour;
using ffx::TiffLayout;
using fx::Bytes;
using lt::LoadError;

// What the file shows of the picture: grey from the red channel, samples
// of fewer than 8 bits widened back, CMYK's black ink applied, alpha only
// where it is declared.
QImage Shown(const QImage& image, const TiffLayout& l) {
  // Colours in this format are not premultiplied, so the arithmetic below works on the plain
  // channel values.
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  // An extra sample that the file leaves unspecified is not alpha, so such a picture is expected
  // to be opaque.
  const bool alpha = l.alpha == TiffAlpha::Associated || l.alpha == TiffAlpha::Unassociated;
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      const QRgb c = out.pixel(x, y);
      int r = qRed(c), g = qGreen(c), b = qBlue(c);
      // Keeps the top bits and spreads them over 0 to 255 again. With 4 bits, 200 becomes 12 and
      // then 12 * 255 / 15 = 204; with 1 bit, 200 gives 255 and 100 gives 0.
      auto narrow = [&](int v) {
        if (l.bits >= 8) return v;
        const int max = (1 << l.bits) - 1;
        return (v >> (8 - l.bits)) * 255 / max;
      };
      // Both grey models share a branch because the inversion concerns only how samples are
      // stored, not what is shown. The models left to the default keep their colours.
      switch (l.colour) {
        case TiffColour::Grey:
        case TiffColour::GreyInverted:
          r = g = b = narrow(r);
          break;
        case TiffColour::Cmyk: {
          // The ink comes from the position, not from the picture, and must be the pattern the
          // fixture writer puts into the file. It runs from 0 to 63: at (10, 5) it is 75 & 63 =
          // 11, which turns a channel of 200 into (200 * 244 + 127) / 255 = 191.
          const int k = (x * 7 + y) & 0x3F;
          r = (r * (255 - k) + 127) / 255, g = (g * (255 - k) + 127) / 255,
          b = (b * (255 - k) + 127) / 255;
          break;
        }
        default:
          break;
      }
      out.setPixel(x, y, qRgba(r, g, b, alpha ? qAlpha(c) : 255));
    }
  return out;
}

// Gradients only, for the lossy codec; alpha too where asked.
QImage Smooth(int w, int h, bool alpha = false) {
  // Red grows to the right, green downwards and blue along the diagonal, without sharp edges for
  // the codec to blur. With alpha, opacity falls from 255 at the left to 60 in the last of 45
  // columns, so no pixel is fully transparent.
  QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.setPixel(x, y,
                   qRgba(x * 255 / w, y * 255 / h, (x + y) * 255 / (w + h),
                         alpha ? 255 - x * 200 / w : 255));
  return img;
}

// Writes each layout, loads it and compares it twice: with the pixels that Shown derives from the
// source image, and, where Qt can serve as a reference, with Qt's reading of the same file.
TEST(Tiff, EveryVariantShowsThePixelsWritten) {
  // The odd size exercises the edges: 45 one-bit pixels end 5 bits into their sixth byte, and 29
  // rows in strips of 16 leave a last strip of 13.
  const QImage rgb = fx::Pattern(45, 29), rgba = fx::Pattern(45, 29, true);
  const QImage smooth = Smooth(45, 29);
  struct Case {
    const char* name;
    QImage image;
    TiffLayout layout;
    // The largest difference allowed in the comparison with the written pixels; zero demands exact
    // equality.
    int tolerance = 0;  // lossy codecs
    bool qt = true;     // whether Qt reads it right: not 16-bit planes, tiles of
                        // under 8 bits or grey alpha
  };
  // Fields left out of a layout keep the defaults of TiffLayout. Where a strip is given more rows
  // than the picture has, such as 1000 or 32 for 29 rows, the whole picture lies in one strip.
  const std::vector<Case> cases = {
      {"RGB, plain strips", rgb, {}},
      {"RGB, LZW", rgb, {.compression = COMPRESSION_LZW}},
      {"RGB, Deflate", rgb, {.compression = COMPRESSION_ADOBE_DEFLATE}},
      {"RGB, PackBits", rgb, {.compression = COMPRESSION_PACKBITS}},
      {"RGB, one strip", rgb, {.compression = COMPRESSION_LZW, .rowsPerStrip = 1000}},
      {"RGB, tiled LZW", rgb, {.compression = COMPRESSION_LZW, .tiled = true}},
      {"RGB, planar", rgb, {.compression = COMPRESSION_LZW, .planar = true}},
      {"RGB, planar tiles", rgb, {.tiled = true, .planar = true}, 0, false},
      {"RGB, BigTIFF", rgb, {.compression = COMPRESSION_LZW, .bigTiff = true}},
      {"RGB, 16 bits", rgb, {.bits = 16, .compression = COMPRESSION_LZW}},
      {"RGBA, unassociated", rgba, {.alpha = TiffAlpha::Unassociated}},
      {"RGBA, associated", rgba, {.alpha = TiffAlpha::Associated}, 1},
      {"RGBA, 16 bits planar",
       rgba,
       {.alpha = TiffAlpha::Unassociated, .bits = 16, .planar = true},
       0,
       false},
      {"RGB and an unspecified extra sample", rgba, {.alpha = TiffAlpha::Unspecified}},
      {"grey 8", rgb, {.colour = TiffColour::Grey}},
      {"grey 16", rgb, {.colour = TiffColour::Grey, .bits = 16}},
      {"grey 4", rgb, {.colour = TiffColour::Grey, .bits = 4}},
      {"grey 2, tiled", rgb, {.colour = TiffColour::Grey, .bits = 2, .tiled = true}, 0, false},
      {"bilevel", rgb, {.colour = TiffColour::Grey, .bits = 1}},
      {"bilevel, white is zero", rgb, {.colour = TiffColour::GreyInverted, .bits = 1}},
      {"bilevel, CCITT group 3",
       rgb,
       {.colour = TiffColour::GreyInverted, .bits = 1, .compression = COMPRESSION_CCITTFAX3}},
      {"bilevel, CCITT group 4",
       rgb,
       {.colour = TiffColour::GreyInverted, .bits = 1, .compression = COMPRESSION_CCITTFAX4}},
      {"grey with alpha",
       rgba,
       {.colour = TiffColour::Grey, .alpha = TiffAlpha::Unassociated},
       0,
       false},
      {"palette 8", fx::IndexedPattern(45, 29), {.colour = TiffColour::Palette}},
      {"palette 4", ffx::FewColours(45, 29, 16), {.colour = TiffColour::Palette, .bits = 4}},
      {"palette 2, tiled",
       ffx::FewColours(45, 29, 4),
       {.colour = TiffColour::Palette, .bits = 2, .tiled = true},
       0,
       false},
      {"palette 1", ffx::FewColours(45, 29, 2), {.colour = TiffColour::Palette, .bits = 1}},
      {"CMYK", rgb, {.colour = TiffColour::Cmyk, .compression = COMPRESSION_LZW}},
      {"CMYK, 16 bits planar",
       rgb,
       {.colour = TiffColour::Cmyk, .bits = 16, .planar = true},
       0,
       false},
      {"JPEG, YCbCr",
       smooth,
       {.colour = TiffColour::YCbCr, .compression = COMPRESSION_JPEG, .rowsPerStrip = 16},
       8},
      {"JPEG, YCbCr tiles",
       smooth,
       {.colour = TiffColour::YCbCr, .compression = COMPRESSION_JPEG, .tiled = true},
       8},
      {"JPEG, YCbCr 2 x 1",
       smooth,
       {.colour = TiffColour::YCbCr,
        .compression = COMPRESSION_JPEG,
        .rowsPerStrip = 16,
        .ycbcrSubsampling = {2, 1}},
       8},
      // A quarter of the chroma across: its colours blur further.
      {"JPEG, YCbCr 4 x 2 tiles",
       smooth,
       {.colour = TiffColour::YCbCr,
        .compression = COMPRESSION_JPEG,
        .tiled = true,
        .ycbcrSubsampling = {4, 2}},
       24},
      {"JPEG, RGB", smooth, {.compression = COMPRESSION_JPEG, .rowsPerStrip = 16}, 8},
      {"JPEG, grey",
       smooth,
       {.colour = TiffColour::Grey, .compression = COMPRESSION_JPEG, .rowsPerStrip = 16},
       8},
      {"JPEG, YCbCr, one strip",
       smooth,
       {.colour = TiffColour::YCbCr, .compression = COMPRESSION_JPEG, .rowsPerStrip = 32},
       8},
      {"JPEG, RGB planar",
       smooth,
       {.compression = COMPRESSION_JPEG, .rowsPerStrip = 16, .planar = true},
       8},
      {"JPEG, RGBA",
       Smooth(45, 29, true),
       {.alpha = TiffAlpha::Unassociated, .compression = COMPRESSION_JPEG, .rowsPerStrip = 16},
       8,
       false},
      // The black ink's pattern steps sharply, which the lossy codec blurs.
      {"JPEG, CMYK",
       smooth,
       {.colour = TiffColour::Cmyk, .compression = COMPRESSION_JPEG, .rowsPerStrip = 16},
       24,
       false},
  };
  for (const Case& c : cases) {
    // The same file is overwritten for each case, so both comparisons have to be finished before
    // the next one is written.
    const std::string path = lt::TempPath("variant.tif");
    ffx::WriteTiff(path, c.image, c.layout);
    // The region is larger than the 45 x 29 picture in both directions, so nothing is cut away.
    EXPECT_TRUE(ffx::LoadsAs(path, Shown(c.image, c.layout), c.tolerance, {100, 100})) << c.name;
    // Qt reads an unspecified extra sample as alpha: the files differ there.
    if (!c.qt || c.layout.alpha == TiffAlpha::Unspecified) continue;
    const QImage qt(QString::fromStdString(path));
    EXPECT_FALSE(qt.isNull()) << c.name;
    // What a lossy codec changed is already in the file, and both readers start from the same
    // data, so they may differ far less from each other than from the source. The 4 x 2 tiles are
    // allowed 24 levels against the written pixels but 2 against Qt; lossless layouts and CMYK are
    // allowed 1.
    const int qtTolerance = c.layout.colour == TiffColour::Cmyk ? 1 : c.tolerance ? 2 : 1;
    EXPECT_TRUE(ffx::LoadsAs(path, qt, qtTolerance, {100, 100})) << c.name << " against Qt";
  }
}

// Files from another encoder, so that the loader is not tested only on what this suite's own
// writer produces.
TEST(Tiff, WrittenByOtherPrograms) {
  if (!ffx::HaveImageMagick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const std::string png = lt::TempPath("im_src.png");
  fx::Pattern(90, 70, true).save(QString::fromStdString(png));
  for (const auto& args : std::vector<std::vector<std::string>>{
           {},
           {"-compress", "LZW"},
           {"-compress", "Zip", "-define", "tiff:tile-geometry=32x32"},
           {"-alpha", "off", "-compress", "JPEG"},
           {"-colorspace", "Gray", "-depth", "16"},
           {"-alpha", "off", "-colorspace", "CMYK"},
           {"-monochrome", "-compress", "Group4"}}) {
    const std::string out = lt::TempPath("im.tif");
    ASSERT_TRUE(ffx::Convert(png, args, out));
    // The size is checked first because some argument lists are shorter, the first one being
    // empty. Of the lists with four arguments, just the JPEG one ends in this word.
    const bool jpeg = args.size() > 3 && args[3] == "JPEG";
    // The reference is made from the converted file, not from the PNG, so colours that the
    // conversion itself changed do not count as errors.
    EXPECT_TRUE(ffx::LoadsAs(out, ffx::MagickImage(out), jpeg ? 3 : 1, {100, 100})) << args.size();
  }
}

// Decoding only a corner may skip strips, tiles or rows, and must still give the same pixels as
// the full decode has there.
TEST(Tiff, RegionEqualsFullDecode) {
  const QImage img = fx::Pattern(700, 300, true);
  // The layouts differ in how much can be skipped: many strips, a single strip, tiles, and
  // separate planes. The 304 rows are 19 * 16, the first multiple of 16 that covers the picture's
  // 300.
  for (const TiffLayout& l : std::vector<TiffLayout>{
           {.compression = COMPRESSION_LZW},
           {.alpha = TiffAlpha::Unassociated,
           .compression = COMPRESSION_ADOBE_DEFLATE,
           .rowsPerStrip = 300},
           {.compression = COMPRESSION_LZW, .tiled = true, .tileW = 64, .tileH = 48},
           {.alpha = TiffAlpha::Unassociated, .tiled = true, .planar = true},
           {.colour = TiffColour::YCbCr, .compression = COMPRESSION_JPEG, .rowsPerStrip = 16},
           // One strip: only its top rows are decoded.
           {.colour = TiffColour::YCbCr, .compression = COMPRESSION_JPEG, .rowsPerStrip = 304},
           {.compression = COMPRESSION_JPEG, .tiled = true, .tileW = 64, .tileH = 48}}) {
    const std::string path = lt::TempPath("region.tif");
    ffx::WriteTiff(path, img, l);
    // Both regions end inside a block. With tiles of 64 x 48, the first reaches 7 columns into the
    // second tile across and 13 rows into the second one down; the second ends one row past a
    // strip of 16.
    for (rt::LoadRegion r : {rt::LoadRegion{71, 61}, rt::LoadRegion{200, 17}})
      EXPECT_TRUE(ffx::RegionMatchesFull(path, r));
  }
}

// A small file written by libtiff with the given tags set after the usual
// ones.
std::string TaggedFile(const std::string& name, int bits, int samples, int photometric,
                       int sampleFormat, int compression = COMPRESSION_NONE,
                       std::uint32_t width = 20, std::uint32_t height = 10) {
  // The samples are all zero, since the tests that use this care about the tags and the size. The
  // file is one strip with its samples interleaved.
  const std::string path = lt::TempPath(name);
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, sampleFormat);
  // The codec has to be chosen before the first row is written, as libtiff compresses the rows
  // while it takes them.
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
  // The row size follows from the width, depth and sample count, so it can be asked for only once
  // those tags are set: 20 pixels of one 32-bit sample need 80 bytes.
  std::vector<std::uint8_t> row(TIFFScanlineSize(tif), 0);
  // Rows go in from top to bottom, since a compressed strip cannot be written in arbitrary order.
  // One buffer serves for each row, so even a very tall picture needs little memory here.
  for (std::uint32_t y = 0; y < height; ++y) TIFFWriteScanline(tif, row.data(), y, 0);
  // Closing writes out the remaining data and the directory; before that the file cannot be read
  // back.
  TIFFClose(tif);
  return path;
}

// Builds damaged, oversized and unsupported files, loads them with the error stream redirected to
// a file, and then checks both the messages and that the file stayed empty.
TEST(Tiff, BadFiles) {
  const std::string lzw = lt::TempPath("bad_src.tif");
  ffx::WriteTiff(lzw, fx::Pattern(300, 200), {.compression = COMPRESSION_LZW});
  const std::string tiled = lt::TempPath("bad_tiled.tif");
  ffx::WriteTiff(tiled, fx::Pattern(300, 200), {.tiled = true, .tileW = 64, .tileH = 64});
  const Bytes b = fx::ReadFile(lzw);
  auto save = [](const Bytes& data, const std::string& name) {
    const std::string path = lt::TempPath(name);
    fx::WriteFile(path, data);
    return path;
  };
  // Keeps the given share of the LZW file, counted from its start and rounded down to whole bytes.
  auto cut = [&](double keep) {
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(b.size() * keep));
  };
  // The file with each entry of its (little-endian) first directory handed
  // to edit(tag, entry) to be changed.
  auto patched = [](Bytes file, auto edit) {
    // Bytes 4 to 7 of a classic TIFF header hold the offset of the first directory. BigTIFF lays
    // this out differently, so the helper must not be given such a file.
    const std::uint32_t ifd =
        file[4] | (file[5] << 8) | (file[6] << 16) | (static_cast<std::uint32_t>(file[7]) << 24);
    // The directory starts with its number of entries in two bytes; the entries follow directly,
    // 12 bytes each.
    const int n = file[ifd] | (file[ifd + 1] << 8);
    for (int i = 0; i < n; ++i) {
      // Within an entry the tag is at byte 0, the type at 2, the count at 4 and the value at 8.
      // There are no bounds checks, so this suits only complete files such as those just written
      // here.
      std::uint8_t* e = file.data() + ifd + 2 + 12 * i;
      edit(e[0] | (e[1] << 8), e);
    }
    // The parameter is a copy, so the caller's bytes stay as they were and one source can be
    // patched in several ways.
    return file;
  };
  // A tile that claims 65536 x 65536 pixels.
  const Bytes bigTile = patched(fx::ReadFile(tiled), [](int tag, std::uint8_t* e) {
    if (tag == 322 || tag == 323) {
      // The type is set as well because 65536 does not fit into the 16 bits of a SHORT.
      e[2] = 4, e[3] = 0;  // LONG
      // Little-endian: the 1 in the third byte stands for 1 * 65536.
      e[8] = 0, e[9] = 0, e[10] = 1, e[11] = 0;
    }
  });
  // JPEG strips whose frames are narrower than the picture, and JPEG strips
  // whose tables are gone (their tag renamed to one nobody knows).
  const std::string jpeg = lt::TempPath("bad_jpeg.tif");
  ffx::WriteTiff(jpeg, fx::Pattern(45, 29), {.compression = COMPRESSION_JPEG, .rowsPerStrip = 16});
  const Bytes narrowJpeg = patched(fx::ReadFile(jpeg), [](int tag, std::uint8_t* e) {
    // The directory now claims 60 columns while the JPEG frames still hold 45. Writing the low two
    // bytes is enough for either type, as both widths are below 65536.
    if (tag == 256) e[8] = 60, e[9] = 0;  // the image width, a SHORT or LONG
  });
  const Bytes noTables = patched(fx::ReadFile(jpeg), [](int tag, std::uint8_t* e) {
    // Little-endian 65534. The entry keeps its place and length, so nothing else in the file
    // moves.
    if (tag == 347) e[0] = 0xFE, e[1] = 0xFF;
  });
  const char* kVariant = "Diese Variante des Dateiformats wird nicht unterstützt.";
  // Old-style JPEG, grey and YCbCr, which libtiff decodes whole strips of
  // only.
  const std::string oldJpeg = lt::TempPath("old.jpg");
  fx::WriteJpeg(oldJpeg, fx::Pattern(45, 29), fx::JpegKind::Grey, false);
  // The JPEG is read into memory here, before the next line writes the colour version to the same
  // path.
  const Bytes oldGrey = ffx::OldStyleJpegTiff(fx::ReadFile(oldJpeg), 45, 29, false, true);
  fx::WriteJpeg(oldJpeg, fx::Pattern(45, 29), fx::JpegKind::Rgb, false);
  const Bytes oldYcbcr = ffx::OldStyleJpegTiff(fx::ReadFile(oldJpeg), 45, 29, true, false);
  // The path names a finished file, and the message is the exact text that loading it must fail
  // with.
  struct Case {
    const char* what;
    std::string path;
    const char* message;
  };
  // The files are written while this table is built, before the error stream is redirected, so
  // anything libtiff says while writing them is not counted against the loader. They exist side by
  // side until the loop below, which is why each needs a name of its own.
  const std::vector<Case> cases = {
      {"cut in the header", save(Bytes(b.begin(), b.begin() + 6), "cut_header.tif"),
       "Die Datei ist unvollständig."},
      {"cut in the strips", save(cut(0.5), "cut_strips.tif"), "Die Datei ist unvollständig."},
      {"cut near the end", save(cut(0.97), "cut_end.tif"), "Die Datei ist unvollständig."},
      {"200000 pixels wide",
       TaggedFile("wide.tif", 8, 1, PHOTOMETRIC_MINISBLACK, 1, COMPRESSION_NONE, 200000, 2),
       "Das Bild ist zu groß."},
      {"a tile of 65536 x 65536", save(bigTile, "bigtile.tif"), "Das Bild ist zu groß."},
      {"JPEG strips narrower than the picture", save(narrowJpeg, "narrow_jpeg.tif"),
       "Die Datei ist beschädigt."},
      {"JPEG strips without their tables", save(noTables, "no_tables.tif"),
       "Die Datei ist beschädigt."},
      {"floating-point samples",
       TaggedFile("float.tif", 32, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP), kVariant},
      {"signed samples", TaggedFile("signed.tif", 8, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT),
       kVariant},
      {"32-bit samples", TaggedFile("u32.tif", 32, 1, PHOTOMETRIC_MINISBLACK, 1), kVariant},
      {"CIE L*a*b*", TaggedFile("lab.tif", 8, 3, PHOTOMETRIC_CIELAB, 1), kVariant},
      {"YCbCr without JPEG", TaggedFile("ycbcr.tif", 8, 3, PHOTOMETRIC_YCBCR, 1), kVariant},
      {"old-style JPEG, grey", save(oldGrey, "old_grey.tif"), kVariant},
      {"old-style JPEG, YCbCr", save(oldYcbcr, "old_ycbcr.tif"), kVariant},
  };
  // Nothing of libtiff's complaints reaches the terminal.
  std::fflush(stderr);
  // The duplicate remembers where the error stream went. Redirecting the descriptor itself, not
  // just the stdio stream, also catches text written straight to descriptor 2.
  const int saved = ::dup(2);
  const std::string errPath = lt::TempPath("stderr.txt");
  std::FILE* err = std::fopen(errPath.c_str(), "w");
  ::dup2(::fileno(err), 2);
  // Only the outcomes are gathered while the stream is redirected; they are judged after it has
  // been restored.
  std::vector<std::string> got;
  for (const Case& c : cases) got.push_back(LoadError(c.path));
  // Must come before the descriptor is put back: text still in the buffer would otherwise go to
  // the terminal and be missed by the check of the file.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::fclose(err);
  // The outcomes were added in the order of the cases, so the same index belongs to both.
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(got[i], cases[i].message) << cases[i].what;
  // An empty file means that nothing was written to the error stream during the loads.
  EXPECT_TRUE(fx::ReadFile(errPath).empty()) << "libtiff wrote to the terminal";
  // A single strip of Deflate zeros, 240 KB that expand to 30000 x 8000:
  // only the region's rows are decoded.
  const std::string bomb = TaggedFile("bomb.tif", 8, 1, PHOTOMETRIC_MINISBLACK, 1,
                                      COMPRESSION_ADOBE_DEFLATE, 30000, 8000);
  // At one byte a pixel the full picture would take 240 million bytes, yet it has to load, unlike
  // the 200000-pixel-wide one above: neither of its sides is beyond what the loader accepts.
  EXPECT_EQ(LoadError(bomb), "(loaded)");
}

}  // namespace
