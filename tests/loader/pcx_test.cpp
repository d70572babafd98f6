// PCX: every depth and plane layout against the pixels written, files that
// ImageMagick writes against its own reading, the region against a full
// decode, and bad files.
#include <gtest/gtest.h>

#include "loader/format_checks.h"
#include "loader/format_fixtures.h"
#include "loader/test_util.h"
#include "runtime/errors.h"

namespace {

using fx::Bytes;
using lt::DecodeError;
using lt::Save;

// Each image goes through the fixture writer and back through the loader, so the image itself is
// the expected result and no second decoder is needed. The file is overwritten on each round.
TEST(Pcx, EveryLayoutShowsThePixelsWritten) {
  struct Case {
    const char* name;
    QImage image;
    ffx::PcxLayout layout;
  };
  // The colour count of each image is what its layout can number: bits times planes, as a power of
  // two, so 1 bit in 3 planes takes 8 colours and 2 bits in 2 planes take 16. The width of 37
  // makes rows end inside a byte: at 1 bit they fill four bytes and five bits of a fifth.
  const QImage two = ffx::FewColours(37, 23, 2), four = ffx::FewColours(37, 23, 4),
               eight = ffx::FewColours(37, 23, 8), sixteen = ffx::FewColours(37, 23, 16);
  const QImage rgb = fx::Pattern(37, 23), rgba = fx::Pattern(37, 23, true);
  const std::vector<Case> cases = {
      {"1 bit", two, {.bits = 1, .planes = 1}},
      {"1 bit, plain", two, {.bits = 1, .planes = 1, .rle = false}},
      {"2 bits (CGA)", four, {.bits = 2, .planes = 1}},
      {"1 bit x 3 planes", eight, {.bits = 1, .planes = 3}},
      {"1 bit x 4 planes (EGA)", sixteen, {.bits = 1, .planes = 4}},
      {"4 bits", sixteen, {.bits = 4, .planes = 1}},
      {"2 bits x 2 planes", sixteen, {.bits = 2, .planes = 2}},
      {"8 bits, palette at the end", fx::IndexedPattern(37, 23), {.bits = 8, .planes = 1}},
      {"24 bits in 3 planes", rgb, {.bits = 8, .planes = 3}},
      {"24 bits, plain", rgb, {.bits = 8, .planes = 3, .rle = false}},
      {"32 bits in 4 planes", rgba, {.bits = 8, .planes = 4}},
      {"odd bytes per line", rgb, {.bits = 8, .planes = 3, .extraBytesPerLine = 3}},
      {"runs across rows",
       fx::IndexedPattern(37, 23),
       {.bits = 8, .planes = 1, .runsCrossRows = true}},
      {"window not at the origin", sixteen, {.bits = 4, .planes = 1, .xmin = 100, .ymin = 7}},
  };
  for (const Case& c : cases) {
    const std::string path = Save(ffx::PcxFile(c.image, c.layout), "layout.pcx");
    EXPECT_TRUE(ffx::LoadsAs(path, c.image, 0, {100, 100})) << c.name;
    // ImageMagick reads the same file the same way, except where it reads
    // a 1-bit file's bits through the header's palette inverted, and planes
    // of more than one bit (which no common writer makes) otherwise.
    if (ffx::HaveImageMagick() && c.layout.planes * c.layout.bits != 1 &&
        !(c.layout.planes > 1 && c.layout.bits > 1 && c.layout.bits < 8)) {
      // The condition leaves out 1 bit in 1 plane (product 1) and 2 bits in 2 planes. Layouts with
      // 1-bit or 8-bit planes still get this second comparison, as does 4 bits in 1 plane.
      EXPECT_TRUE(ffx::LoadsAs(path, ffx::MagickImage(path), 0, {100, 100})) << c.name;
    }
  }
}

TEST(Pcx, OneBitShowsWhiteForOneWhateverThePalette) {
  ffx::PcxLayout l{.bits = 1, .planes = 1};
  QImage img = ffx::FewColours(9, 4, 2);
  // Neither colour is black or white, so a decoder that used the header's palette would fail the
  // comparison below.
  img.setColorTable({qRgb(10, 20, 30), qRgb(40, 50, 60)});  // written to the header
  const rt::PicturePtr p = rt::DecodePicture(ffx::PcxFile(img, l));
  // Nine pixels, so the last one comes from the first bit of the row's second byte.
  for (int x = 0; x < 9; ++x)
    EXPECT_EQ(p->region.at(x, 0), img.pixelIndex(x, 0) ? rt::RGB(255, 255, 255) : rt::RGB(0, 0, 0));
}

TEST(Pcx, WrittenByImageMagick) {
  if (!ffx::HaveImageMagick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const std::string png = lt::TempPath("im_src.png");
  fx::Pattern(90, 70).save(QString::fromStdString(png));
  const std::string indexedPng = lt::TempPath("im_idx.png");
  fx::IndexedPattern(90, 70).save(QString::fromStdString(indexedPng));
  // Three conversions of different kinds: full colour, palette and black and white.
  for (const auto& [src, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {png, {}}, {indexedPng, {"-type", "Palette"}}, {png, {"-monochrome"}}}) {
    const std::string out = lt::TempPath("im.pcx");
    ASSERT_TRUE(ffx::Convert(src, args, out));
    // The expected image is read back from the PCX, not taken from the source, because the
    // conversion may change colours, as -monochrome does. The number of arguments (0, 2 or 1)
    // tells the cases apart in a failure message.
    EXPECT_TRUE(ffx::LoadsAs(out, ffx::MagickImage(out), 0, {100, 100})) << args.size();
  }
}

TEST(Pcx, WrittenByNetpbm) {
  if (!ffx::HaveNetpbm()) GTEST_SKIP() << "Netpbm is not installed";
  const std::string full = lt::TempPath("netpbm_full.ppm"), few = lt::TempPath("netpbm_16.ppm"),
                    two = lt::TempPath("netpbm_2.ppm");
  fx::Pattern(90, 70).save(QString::fromStdString(full), "ppm");
  ffx::FewColours(90, 70, 16).save(QString::fromStdString(few), "ppm");
  // At one bit, 91 pixels fill 11 bytes and leave three pixels in a twelfth.
  ffx::FewColours(91, 70, 2).save(QString::fromStdString(two), "ppm");
  struct Case {
    std::string source, command;
  };
  for (const Case& c : std::vector<Case>{{full, "ppmtopcx"},
                                         {full, "ppmtopcx -8bit"},
                                         {few, "ppmtopcx"},
                                         {few, "ppmtopcx -packed"},
                                         {few, "ppmtopcx -planes=2"},
                                         {few, "ppmtopcx -xpos=50 -ypos=20"},
                                         {two, "ppmtopcx"},
                                         {two, "ppmtopcx -planes=1"}}) {
    const std::string out = lt::TempPath("netpbm.pcx");
    // Every case writes to the same path, so a failed command has to end the test: otherwise the
    // file of the case before would be compared.
    ASSERT_TRUE(ffx::Netpbm(c.command, c.source, out)) << c.command;
    // Netpbm reads it back as it wrote it, and so do we.
    EXPECT_TRUE(ffx::LoadsAs(out, ffx::NetpbmImage("pcxtoppm", out), 0, {100, 100})) << c.command;
  }
}

TEST(Pcx, RegionEqualsFullDecode) {
  // The images are far larger than the regions below, so most of each row and most rows lie
  // outside. With runs crossing rows, a run's remainder has to be carried into the next row even
  // where pixels are skipped.
  for (const auto& [image, layout] : std::vector<std::pair<QImage, ffx::PcxLayout>>{
           {fx::Pattern(700, 300), {.bits = 8, .planes = 3}},
           {fx::IndexedPattern(700, 300), {.bits = 8, .planes = 1, .runsCrossRows = true}},
           {ffx::FewColours(701, 300, 16), {.bits = 1, .planes = 4}}}) {
    const std::string path = Save(ffx::PcxFile(image, layout), "region.pcx");
    for (rt::LoadRegion r : {rt::LoadRegion{71, 61}, rt::LoadRegion{200, 17}})
      EXPECT_TRUE(ffx::RegionMatchesFull(path, r));
  }
}

TEST(Pcx, BadFiles) {
  const Bytes rgb = ffx::PcxFile(fx::Pattern(60, 40), {.bits = 8, .planes = 3});
  const Bytes indexed = ffx::PcxFile(fx::IndexedPattern(60, 40), {.bits = 8, .planes = 1});
  // Takes the file by value, so the good files stay intact for the other cases, and overwrites
  // bytes from `at` on. There is no range check: the bytes must lie inside the file. Two-byte
  // numbers are given low byte first.
  auto with = [](Bytes b, std::size_t at, std::initializer_list<int> v) {
    for (int x : v) b[at++] = static_cast<std::uint8_t>(x);
    return b;
  };
  // 40001 x 20001 in runs of 63 bytes from two: the rows the region needs
  // are there (400 KB), the rest is not.
  Bytes bomb = with(rgb, 8, {0x40, 0x9C, 0x20, 0x4E});
  // The window's last column and row count as inside: 0x9C40 is 40000, hence a width of 40001, and
  // 0x4E20 gives 20001 rows. Bytes per line must grow along with it, to 0x9C41 = 40001, or the
  // file would be refused for rows shorter than its width.
  bomb = with(bomb, 66, {0x41, 0x9C});
  bomb.resize(128);
  // 0xFF is a run of 63, here of zeros, so the pairs unpack to 12,600,000 bytes. A row takes 3 x
  // 40001 = 120,003 bytes, which makes 104 whole rows of the 20,001 declared.
  for (int i = 0; i < 200000; ++i) bomb.insert(bomb.end(), {0xFF, 0x00});
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  };
  // All but the last case damage a good file in one respect, and the exact message shows that it
  // was refused for that reason. The 769 bytes cut off are the palette's marker and 256 colours of
  // three bytes. The last case keeps 936 runs, 58,968 bytes unpacked, which is less than half a
  // row.
  const std::vector<Case> cases = {
      {"cut in the header", Bytes(rgb.begin(), rgb.begin() + 60), "Die Datei ist unvollständig."},
      {"cut in the rows", Bytes(rgb.begin(), rgb.begin() + 400), "Die Datei ist unvollständig."},
      {"8-bit without its palette", Bytes(indexed.begin(), indexed.end() - 769),
       "Die Datei ist unvollständig."},
      {"window ends before it starts", with(rgb, 4, {5, 0, 0, 0, 0, 0, 0, 0}),
       "Die Bildgröße ist ungültig."},
      {"rows shorter than the width", with(rgb, 66, {2, 0}), "Die Datei ist beschädigt."},
      {"five planes", with(rgb, 65, {5}),
       "Diese Variante des Dateiformats wird nicht unterstützt."},
      {"8 bits in 2 planes", with(rgb, 65, {2}),
       "Diese Variante des Dateiformats wird nicht unterstützt."},
      {"4 bits in 3 planes", with(with(rgb, 3, {4}), 65, {3}),
       "Diese Variante des Dateiformats wird nicht unterstützt."},
      {"40001 x 20001, cut before the region's rows", Bytes(bomb.begin(), bomb.begin() + 2000),
       "Die Datei ist unvollständig."},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeError(c.file), c.message) << c.what;
  // The same file uncut decodes although most of its rows are missing, and it still reports the
  // full declared size.
  const rt::PicturePtr p = rt::DecodePicture(bomb);
  EXPECT_EQ(p->width, 40001);
  EXPECT_EQ(p->height, 20001);
  // Row 60 needs 61 x 120,003 = 7,320,183 unpacked bytes, well within what the runs provide.
  EXPECT_EQ(p->region.at(70, 60), rt::RGB(0, 0, 0));
}

}  // namespace
