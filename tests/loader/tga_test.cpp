// TGA: every depth, origin, direction and coding against the pixels written
// and against ImageMagick and Qt; alpha as the descriptor and the footer
// mean it; recognition without a signature; the region against a full
// decode; bad files.
#include <gtest/gtest.h>

#include <random>

#include "loader/format_checks.h"
#include "loader/format_fixtures.h"
#include "loader/test_util.h"
#include "runtime/errors.h"

namespace {

using fx::Bytes;
using lt::DecodeError;
using lt::Save;

// What a file of the layout holds of the picture: 5-bit channels widened
// back to full range, 1-bit alpha, grey from the red channel, no alpha where
// the pixels have none.
QImage Stored(const QImage& image, const ffx::TgaLayout& l, bool alpha) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  // In a mapped file the colours have the precision of the map entries, not of the 8-bit indices:
  // type 1 with mapDepth 16 is narrowed below, while a 24-bit true-colour file that merely carries
  // a 16-bit map is not.
  const int depth = l.type == 1 ? l.mapDepth : l.depth;
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      QRgb c = out.pixel(x, y);
      int r = qRed(c), g = qGreen(c), b = qBlue(c), a = qAlpha(c);
      if (l.type == 3) g = b = r;
      if (l.type != 3 && (depth == 15 || depth == 16)) {
        // Keeps the top five bits and scales 0..31 to 0..255, with 15 added to round to nearest:
        // 200 becomes 25 and then 6390 / 31 = 206, and 255 stays 255.
        auto w5 = [](int v) { return ((v >> 3) * 255 + 15) / 31; };
        r = w5(r), g = w5(g), b = w5(b);
        a = a >= 128 ? 255 : 0;
      }
      out.setPixel(x, y, qRgba(r, g, b, alpha && l.type != 3 ? a : 255));
    }
  return out;
}

TEST(Tga, EveryLayoutShowsThePixelsWritten) {
  const QImage rgb = fx::Pattern(37, 23), rgba = fx::Pattern(37, 23, true);
  const QImage indexed = fx::IndexedPattern(37, 23);
  QImage indexedAlpha = indexed;
  {
    QVector<QRgb> t = indexed.colorTable();
    // Alpha runs with the index, 7 per entry and wrapped at 256: entry 1 has 7, entry 37 has 3. As
    // 7 is odd, no two of up to 256 entries share an alpha, so a wrong entry shows in the alpha as
    // well.
    for (int i = 0; i < t.size(); ++i)
      t[i] = qRgba(qRed(t[i]), qGreen(t[i]), qBlue(t[i]), i * 7 % 256);
    indexedAlpha.setColorTable(t);
  }
  struct Case {
    const char* name;
    QImage image;
    ffx::TgaLayout layout;
    bool alpha;  // the picture shows its alpha
  };
  const std::vector<Case> cases = {
      {"24-bit, bottom-left", rgb, {}, false},
      {"24-bit, top-left", rgb, {.topDown = true}, false},
      {"24-bit, right to left", rgb, {.rightToLeft = true}, false},
      {"24-bit, top-right", rgb, {.topDown = true, .rightToLeft = true}, false},
      {"32-bit with alpha", rgba, {.depth = 32}, true},
      {"32-bit, alpha bits 0", rgba, {.depth = 32, .alphaBits = 0}, false},
      {"16-bit with its alpha bit", rgba, {.depth = 16}, true},
      {"16-bit, alpha bit not used", rgba, {.depth = 16, .alphaBits = 0}, false},
      {"15-bit", rgb, {.depth = 15}, false},
      {"with an image ID", rgb, {.id = "made by a test"}, false},
      {"true-colour after a colour map", rgb, {.mapDepth = 16, .unusedMap = 20}, false},
      {"run-length 24-bit", rgb, {.rle = true}, false},
      {"run-length 32-bit, top-left", rgba, {.rle = true, .depth = 32, .topDown = true}, true},
      {"run-length 16-bit, right to left",
       rgba,
       {.rle = true, .depth = 16, .rightToLeft = true},
       true},
      {"run-length, packets within rows", rgb, {.rle = true, .crossRows = false}, false},
      {"mapped, 24-bit entries", indexed, {.type = 1, .depth = 8}, false},
      {"mapped, 16-bit entries",
       indexed,
       {.type = 1, .depth = 8, .mapDepth = 16, .alphaBits = 0},
       false},
      {"mapped, 15-bit entries from 5",
       ffx::FewColours(37, 23, 16),
       {.type = 1, .depth = 8, .mapDepth = 15, .mapFirst = 5},
       false},
      {"mapped, 32-bit entries with alpha",
       indexedAlpha,
       {.type = 1, .depth = 8, .mapDepth = 32, .alphaBits = 8},
       true},
      {"mapped, run-length", indexed, {.type = 1, .rle = true, .depth = 8}, false},
      {"grey", rgb, {.type = 3, .depth = 8}, false},
      {"grey, run-length, top-left",
       rgb,
       {.type = 3, .rle = true, .depth = 8, .topDown = true},
       false},
  };
  for (const Case& c : cases) {
    const std::string path = Save(ffx::TgaFile(c.image, c.layout), "layout.tga");
    // The expected pixels come from Stored, so the match has to be exact. The region of 100 x 100
    // is larger than the 37 x 23 picture and takes in the whole of it.
    EXPECT_TRUE(ffx::LoadsAs(path, Stored(c.image, c.layout, c.alpha), 0, {100, 100})) << c.name;
    // ImageMagick, which always reads the alpha bits and reads true-colour
    // pixels through a colour map the file carries, on the files where
    // neither matters.
    if (ffx::HaveImageMagick() && (c.alpha || c.layout.depth == 24 || c.layout.type != 2) &&
        c.layout.unusedMap == 0) {
      EXPECT_TRUE(ffx::LoadsAs(path, ffx::MagickImage(path), 1, {100, 100})) << c.name;
    }
  }
}

TEST(Tga, FooterAlphaTypeAndEmptyAlpha) {
  const QImage rgba = fx::Pattern(30, 20, true);
  // The same colours with alpha 0 in each pixel. Taken at its word this would be an invisible
  // picture; the last case expects the colours opaque even though its alpha type is 3.
  QImage zeroAlpha = rgba.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      const QRgb c = zeroAlpha.pixel(x, y);
      zeroAlpha.setPixel(x, y, qRgba(qRed(c), qGreen(c), qBlue(c), 0));
    }
  // The conversion multiplies each colour by its alpha, so 200 at alpha 100 becomes 78.
  // Relabelling the format leaves those products in place, whereas converting back would divide
  // them out before they are written.
  QImage premultiplied = rgba.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  premultiplied.reinterpretAsFormat(QImage::Format_ARGB32);  // store the products as they are
  struct Case {
    const char* name;
    QImage written;
    int alphaType;
    QImage shown;
  };
  const std::vector<Case> cases = {
      {"alpha type 3: alpha", rgba, 3, rgba},
      {"alpha type 0: no alpha", rgba, 0, rgba.convertToFormat(QImage::Format_RGB32)},
      {"alpha type 2: undefined, kept", rgba, 2, rgba.convertToFormat(QImage::Format_RGB32)},
      {"alpha type 4: premultiplied", premultiplied, 4, rgba},
      {"alpha zero throughout", zeroAlpha, 3, rgba.convertToFormat(QImage::Format_RGB32)},
  };
  for (const Case& c : cases) {
    const ffx::TgaLayout l{.depth = 32, .footer = true, .alphaType = c.alphaType};
    const std::string path = Save(ffx::TgaFile(c.written, l), "footer.tga");
    // Undoing a premultiplied product loses low bits: 78 at alpha 100 comes back as 199, not 200.
    // Type 4 therefore gets a tolerance of 2 and the other types none.
    EXPECT_TRUE(ffx::LoadsAs(path, c.shown, c.alphaType == 4 ? 2 : 0)) << c.name;
  }
  // Qt reads plain files with a footer: the same.
  const std::string path =
      Save(ffx::TgaFile(fx::Pattern(30, 20), {.footer = true, .alphaType = 0}), "qt.tga");
  EXPECT_TRUE(ffx::LoadsAs(path, QImage(QString::fromStdString(path))));
}

TEST(Tga, WrittenByImageMagick) {
  if (!ffx::HaveImageMagick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const std::string png = lt::TempPath("im_src.png");
  fx::Pattern(90, 70, true).save(QString::fromStdString(png));
  for (const auto& args :
       std::vector<std::vector<std::string>>{{},
                                             {"-compress", "RLE"},
                                             {"-alpha", "off"},
                                             {"-orient", "top-left", "-compress", "RLE"},
                                             {"-type", "Palette", "-alpha", "off"},
                                             {"-colorspace", "Gray"}}) {
    const std::string out = lt::TempPath("im.tga");
    // ASSERT ends the test when a conversion fails; otherwise the comparison would go on with the
    // im.tga left by the round before.
    ASSERT_TRUE(ffx::Convert(png, args, out));
    // The reference is ImageMagick's reading of the finished file, not the source PNG, since
    // reducing to a palette or to grey changes the pixels before the loader sees them.
    EXPECT_TRUE(ffx::LoadsAs(out, ffx::MagickImage(out), 0, {100, 100})) << args.size();
  }
}

TEST(Tga, WrittenByNetpbm) {
  if (!ffx::HaveNetpbm()) GTEST_SKIP() << "Netpbm is not installed";
  const std::string full = lt::TempPath("netpbm_full.ppm"), few = lt::TempPath("netpbm_16.ppm");
  fx::Pattern(90, 70).save(QString::fromStdString(full), "ppm");
  // The -cmap commands get a picture of 16 colours, which fits in a colour map; the full pattern
  // goes to the -rgb and -mono commands.
  ffx::FewColours(90, 70, 16).save(QString::fromStdString(few), "ppm");
  struct Case {
    std::string source, command;
  };
  for (const Case& c : std::vector<Case>{{full, "ppmtotga -rgb"},
                                         {full, "ppmtotga -rgb -norle"},
                                         {few, "ppmtotga -cmap"},
                                         {few, "ppmtotga -cmap -norle"},
                                         {full, "ppmtotga -mono"},
                                         {full, "ppmtotga -mono -norle"}}) {
    const std::string out = lt::TempPath("netpbm.tga");
    ASSERT_TRUE(ffx::Netpbm(c.command, c.source, out)) << c.command;
    EXPECT_TRUE(ffx::LoadsAs(out, ffx::NetpbmImage("tgatoppm", out), 0, {100, 100})) << c.command;
  }
}

TEST(Tga, TextAndRandomBytesAreNoTga) {
  const std::string text = "Dies ist nur ein Text, keine Grafik.\nZweite Zeile.\n";
  EXPECT_EQ(DecodeError(Bytes(text.begin(), text.end())),
            "Das Dateiformat wird nicht unterstützt.");
  // The fixed seed makes the same 2000 inputs on each run, so the count below does not vary by
  // chance.
  std::mt19937 rng(12345);
  int recognised = 0;
  for (int i = 0; i < 2000; ++i) {
    // Lengths run from 18 to 217 bytes. A TGA header takes 18, so each input is long enough to be
    // tried as one.
    Bytes b(18 + rng() % 200);
    for (auto& v : b) v = static_cast<std::uint8_t>(rng());
    if (DecodeError(b) != "Das Dateiformat wird nicht unterstützt.") ++recognised;
  }
  EXPECT_LE(recognised, 2);  // a header may, very rarely, be plausible by chance
  // A footer alone makes a file a TGA.
  Bytes footer(60, 0);
  const char sig[] = "TRUEVISION-XFILE.";
  // sizeof sig includes the closing zero, so 18 bytes land at the very end of the file. The header
  // stays zero, hence width 0 and height 0: the complaint about the size shows that the file got
  // past recognition.
  std::copy(sig, sig + sizeof sig, footer.end() - sizeof sig);
  EXPECT_EQ(DecodeError(footer), "Die Bildgröße ist ungültig.");
}

TEST(Tga, RegionEqualsFullDecode) {
  // Regions start at the top left, which these layouts put in awkward places. In the bottom-up
  // run-length file 239 rows precede the 61 wanted ones; in the right-to-left files the wanted 71
  // pixels are the last of each row.
  for (const ffx::TgaLayout& l :
       std::vector<ffx::TgaLayout>{{.rle = true},
                                   {.rle = true, .depth = 32, .topDown = true},
                                   {.depth = 32, .rightToLeft = true},
                                   {.rle = true, .depth = 16, .rightToLeft = true}}) {
    const std::string path = Save(ffx::TgaFile(fx::Pattern(700, 300, true), l), "region.tga");
    for (rt::LoadRegion r : {rt::LoadRegion{71, 61}, rt::LoadRegion{200, 17}})
      EXPECT_TRUE(ffx::RegionMatchesFull(path, r));
  }
}

TEST(Tga, BadFiles) {
  const Bytes plain = ffx::TgaFile(fx::Pattern(60, 40), {});
  const Bytes rle = ffx::TgaFile(fx::Pattern(60, 40), {.rle = true});
  const Bytes mapped = ffx::TgaFile(fx::IndexedPattern(60, 40), {.type = 1, .depth = 8});
  // Works on a copy and overwrites bytes from `at` on. The size stands at offset 12, low bytes
  // first: 0xFF 0xFF 0x98 0x3A gives a width of 65535 and a height of 0x3A98 = 15000.
  auto with = [](Bytes b, std::size_t at, std::initializer_list<int> v) {
    for (int x : v) b[at++] = static_cast<std::uint8_t>(x);
    return b;
  };
  auto cut = [](const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + n); };
  const char* kCut = "Die Datei ist unvollständig.";
  const char* kVariant = "Diese Variante des Dateiformats wird nicht unterstützt.";
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  };
  // The expected messages also fix the order of the checks: 65535 x 65535 is refused for its size
  // although its pixels are missing too, while 65535 x 15000 passes that limit and fails where the
  // data ends.
  const std::vector<Case> cases = {
      {"cut in the pixels", cut(plain, plain.size() - 10), kCut},
      {"cut in the colour map", cut(mapped, 300), kCut},
      {"cut run-length rows", cut(rle, rle.size() / 2), kCut},
      {"65535 x 65535", with(plain, 12, {0xFF, 0xFF, 0xFF, 0xFF}), "Das Bild ist zu groß."},
      // 65535 x 15000 bottom-up run-length in a few packets: the walk ends at
      // the file's end.
      {"run-length, 983 million pixels declared", with(rle, 12, {0xFF, 0xFF, 0x98, 0x3A}), kCut},
      {"8-bit true-colour", with(plain, 16, {8}), kVariant},
      {"24-bit grey", with(plain, 2, {3}), kVariant},
      {"mapped without a map", with(mapped, 1, {0}), kVariant},
      {"map entries of 8 bits", with(mapped, 7, {8}), kVariant},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeError(c.file), c.message) << c.what;
}

}  // namespace
