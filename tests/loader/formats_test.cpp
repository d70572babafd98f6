// The loader against Qt's decoders on fixtures made here, region decoding
// against full decoding, and bad files with their German messages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "loader/fixtures.h"
#include "loader/hostile_files.h"
#include "loader/test_util.h"
#include "runtime/errors.h"
#include "runtime/loader/loader_internal.h"

namespace {

using lt::DecodeError;
using lt::LoadError;
using lt::Save;
using lt::SaveQt;
using lt::Seed;

using fx::Bytes;
using lt::SameAsImage;
using lt::SameAsQt;
using lt::TempPath;

// Keeps the leading fraction of a file, rounded down to whole bytes: 0.5 of 7 bytes leaves 3. The
// fraction must not exceed 1, as resize would then add zero bytes instead of cutting.
Bytes Truncate(const std::string& path, double keep) {
  Bytes b = fx::ReadFile(path);
  b.resize(static_cast<std::size_t>(b.size() * keep));
  return b;
}

// ---- BMP and DIB ----------------------------------------------------------

TEST(Bmp, QtWritten) {
  const std::string a = SaveQt(fx::Pattern(100, 80), "qt24.bmp", "bmp");
  EXPECT_TRUE(SameAsQt(a));
  Seed("bmp", a);
  const std::string b = SaveQt(fx::IndexedPattern(90, 70), "qt8.bmp", "bmp");
  EXPECT_TRUE(SameAsQt(b));
  // A row of 77 one-bit pixels takes 10 bytes and is padded to 12 in the file, so a reader that
  // ignores the 4-byte row alignment drifts from the second row on.
  QImage mono = fx::Pattern(77, 65).convertToFormat(QImage::Format_Mono);
  const std::string c = SaveQt(mono, "qt1.bmp", "bmp");
  EXPECT_TRUE(SameAsQt(c));
  const std::string d = SaveQt(fx::Pattern(30, 20), "small.bmp", "bmp");
  EXPECT_TRUE(SameAsQt(d));  // smaller than the region: all of it
}

// Dib reports through off where the pixels start, and BmpFile needs that for the file header, so
// the two calls must stay in this order. The path is returned so that the call can sit inside a
// comparison.
std::string SaveBmp(const fx::DibLayout& s, const std::string& name) {
  std::size_t off = 0;
  const Bytes dib = fx::Dib(s, &off);
  const std::string path = Save(fx::BmpFile(dib, off), name);
  Seed("bmp", path);
  return path;
}

TEST(Bmp, IndexedDepths) {
  for (int bpp : {1, 4, 8}) {
    fx::DibLayout s;
    s.width = 83;
    s.height = 70;
    s.bpp = bpp;
    s.palette = fx::DibPalette(1 << bpp);
    // The modulus keeps each index inside the palette: at 4 bits, pixel (5, 4) gives 17 % 16 = 1.
    // Rows are shifted by 3 against each other, so a swapped or slipped row shows up in the
    // comparison.
    s.pixels = fx::DibRows(s.width, s.height, bpp, false, [&](int x, int y) {
      return static_cast<std::uint32_t>((x + 3 * y) % (1 << bpp));
    });
    EXPECT_TRUE(SameAsQt(SaveBmp(s, "idx" + std::to_string(bpp) + ".bmp"))) << bpp;
  }
}

TEST(Bmp, ShortPaletteAndTopDown) {
  fx::DibLayout s;
  s.width = 40;
  s.height = 30;
  s.bpp = 8;
  // An 8-bit file has 256 palette entries unless this field says otherwise. With 16 the pixels
  // follow much earlier, and the indices below stay under 16 to match.
  s.colorsUsed = 16;
  s.palette = fx::DibPalette(16);
  s.pixels = fx::DibRows(40, 30, 8, false,
                         [](int x, int y) { return static_cast<std::uint32_t>((x * y) % 16); });
  EXPECT_TRUE(SameAsQt(SaveBmp(s, "pal16.bmp")));
  fx::DibLayout t;
  t.width = 80;
  t.height = 66;
  t.bpp = 24;
  t.topDown = true;
  // The true here goes with topDown in the header; if they disagreed the picture would be upside
  // down. No channel spills into the next: x * 3 reaches 237, y * 3 reaches 195 and x ^ y stays
  // below 128.
  t.pixels = fx::DibRows(80, 66, 24, true, [](int x, int y) {
    return static_cast<std::uint32_t>(x * 3 | (y * 3) << 8 | ((x ^ y) << 16));
  });
  EXPECT_TRUE(SameAsQt(SaveBmp(t, "topdown.bmp")));
}

// 16-bit bit fields reach full range where Qt's stop short: they are checked
// against bit replication in alpha_test.cpp.
TEST(Bmp, ThirtyTwoBits) {
  fx::DibLayout c;  // 32 bits, v5 header with an alpha mask
  c.headerSize = 124;
  c.width = 72;
  c.height = 62;
  c.bpp = 32;
  // Compression 3 means bit fields: the four masks, not a fixed layout, say where each channel
  // lies in the 32 bits.
  c.compression = 3;
  c.masks[0] = 0x00FF0000;
  c.masks[1] = 0x0000FF00;
  c.masks[2] = 0x000000FF;
  c.masks[3] = 0xFF000000;
  c.pixels = fx::DibRows(72, 62, 32, false, [](int x, int y) {
    // Alpha is either 0 or 255, so the comparison with Qt does not depend on how partly
    // transparent pixels are rounded.
    const std::uint32_t a = (x + y) % 3 == 0 ? 0 : 255;
    return a << 24 | static_cast<std::uint32_t>(x * 3) << 16 |
           static_cast<std::uint32_t>(y * 4) << 8 | 77u;
  });
  EXPECT_TRUE(SameAsQt(SaveBmp(c, "argb32.bmp")));
  fx::DibLayout d = c;  // 32 bits plain: the fourth byte is not alpha
  // The pixel bytes are those of the file above, so a third of the fourth bytes are zero. A loader
  // that took them for alpha here would punch holes into an opaque picture.
  d.headerSize = 40;
  d.compression = 0;
  EXPECT_TRUE(SameAsQt(SaveBmp(d, "rgb32.bmp")));
}

TEST(Bmp, CoreHeader) {
  fx::DibLayout s;
  // The 12-byte header has 16-bit sizes and no compression or colour count, and its palette
  // entries take 3 bytes instead of 4.
  s.headerSize = 12;
  s.width = 50;
  s.height = 40;
  s.bpp = 8;
  s.palette = fx::DibPalette(256);
  s.pixels = fx::DibRows(50, 40, 8, false, [](int x, int y) {
    return static_cast<std::uint32_t>((x * 5 + y) & 0xFF);
  });
  EXPECT_TRUE(SameAsQt(SaveBmp(s, "core8.bmp")));
  s.bpp = 24;
  // s is used again with 24-bit pixels, which carry their colours themselves, so the 256 entries
  // from the first half must go.
  s.palette.clear();
  s.pixels = fx::DibRows(50, 40, 24, false, [](int x, int y) {
    return static_cast<std::uint32_t>(x << 2 | y << 10 | 0x400000);
  });
  EXPECT_TRUE(SameAsQt(SaveBmp(s, "core24.bmp")));
}

TEST(Bmp, RunLength) {
  for (bool four : {false, true}) {
    fx::DibLayout s;
    s.width = 77;
    s.height = 66;
    s.bpp = four ? 4 : 8;
    // In a BMP header 1 stands for run lengths over 8-bit pixels and 2 for those over 4-bit
    // pixels; the value must agree with bpp.
    s.compression = four ? 2 : 1;
    s.palette = fx::DibPalette(four ? 16 : 256);
    s.pixels = fx::RleRows(s.width, s.height, four);
    const std::string path = SaveBmp(s, four ? "rle4.bmp" : "rle8.bmp");
    // The pixels the delta skips (all of stored row 5, row 6 left of 10) are
    // transparent here; Qt leaves them undefined.
    QImage ref = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_ARGB32);
    // Stored rows count from the bottom, so of 66 rows stored row 5 is picture row 60 and row 6 is
    // row 59. The conversion to ARGB32 has to come first: on an indexed image setPixel takes a
    // palette index, and 0 would not mean transparent.
    for (int x = 0; x < s.width; ++x) ref.setPixel(x, s.height - 1 - 5, 0);
    for (int x = 0; x < 10; ++x) ref.setPixel(x, s.height - 1 - 6, 0);
    EXPECT_TRUE(SameAsImage(*rt::LoadPicture(path), ref)) << four;
  }
}

TEST(Dib, RawHeaderWithoutFileHeader) {
  fx::DibLayout s;
  s.width = 60;
  s.height = 50;
  s.bpp = 8;
  s.palette = fx::DibPalette(256);
  s.pixels = fx::DibRows(60, 50, 8, false, [](int x, int y) {
    return static_cast<std::uint32_t>((x + y * 2) & 0xFF);
  });
  std::size_t off = 0;
  const Bytes dib = fx::Dib(s, &off);
  const std::string bmp = Save(fx::BmpFile(dib, off), "same.bmp");
  // The raw file lacks the file header and with it the pixel offset, so the loader has to work out
  // from the info header and palette where the pixels begin.
  const std::string raw = Save(dib, "raw.dib");
  Seed("dib", raw);
  auto a = rt::LoadPicture(bmp);
  auto b = rt::LoadPicture(raw);
  // Qt is asked only about the BMP. As both files hold the same DIB bytes, equal regions carry its
  // verdict over to the raw one.
  EXPECT_EQ(a->region, b->region);
  EXPECT_TRUE(SameAsQt(bmp));
}

// ---- JPEG -----------------------------------------------------------------

TEST(Jpeg, QtWrittenBaselineAndProgressive) {
  // 203 x 151 is no multiple of the 8 x 8 block: the last block column has 3 real columns and the
  // last block row 7 real rows.
  const QImage img = fx::Pattern(203, 151);
  const std::string a = SaveQt(img, "qt.jpg", "jpeg", 85);
  EXPECT_TRUE(SameAsQt(a));
  Seed("jpeg", SaveQt(fx::Pattern(40, 30), "seed.jpg", "jpeg", 80));
  const std::string b = SaveQt(img, "qtprog.jpg", "jpeg", 85, true);
  EXPECT_TRUE(SameAsQt(b));
  Seed("jpeg", SaveQt(fx::Pattern(40, 30), "seedprog.jpg", "jpeg", 80, true));
  const std::string c =
      SaveQt(img.convertToFormat(QImage::Format_Grayscale8), "grey.jpg", "jpeg", 90);
  EXPECT_TRUE(SameAsQt(c));
}

TEST(Jpeg, ColourSpacesAndSampling) {
  const QImage img = fx::Pattern(150, 97);
  for (const fx::JpegVariant& c : fx::kJpegVariants) {
    const std::string path = TempPath(c.name);
    fx::WriteJpeg(path, img, c.kind, c.progressive, 88, c.hSamp, c.vSamp);
    EXPECT_TRUE(SameAsQt(path)) << c.name;
  }
  const std::string seed = TempPath("seedcmyk.jpg");
  fx::WriteJpeg(seed, fx::Pattern(24, 16), fx::JpegKind::Ycck, true, 70);
  Seed("jpeg", seed);
}

TEST(Jpeg, OddRegionsAndEdges) {
  const std::string path = TempPath("odd.jpg");
  fx::WriteJpeg(path, fx::Pattern(333, 250), fx::JpegKind::Rgb, true, 92, 2, 2);
  // The sizes end at different places within 8 x 8 blocks and 16 x 16 units: 7 x 9 needs one block
  // across but two down. Where upsampling blends chroma with its neighbours, a decode cropped too
  // tightly would change the last column or row.
  for (rt::LoadRegion r : {rt::LoadRegion{1, 1}, rt::LoadRegion{7, 9}, rt::LoadRegion{71, 61},
                           rt::LoadRegion{100, 3}, rt::LoadRegion{333, 250}})
    EXPECT_TRUE(SameAsQt(path, r)) << r.width << "x" << r.height;
}

// Scan data that stops early with an end marker after it: libjpeg warns and
// fills the rest grey; where that happens in the region's rows the file is
// cut. Other warnings (stray bytes between segments) keep the file loading.
TEST(Jpeg, ScanDataCutBeforeAnEndMarker) {
  const std::string base = SaveQt(fx::Pattern(300, 200), "cutbase.jpg", "jpeg", 90);
  const std::string prog = SaveQt(fx::Pattern(300, 200), "cutprog.jpg", "jpeg", 90, true);
  const std::string tall = SaveQt(fx::Pattern(200, 1000), "cuttall.jpg", "jpeg", 90);
  // Puts an end marker behind the cut, so the decoder meets a formal end of the picture rather
  // than running out of bytes.
  auto cutWithEnd = [](const std::string& path, double keep) {
    Bytes b = Truncate(path, keep);
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
  };
  // A frame header claiming 30000 x 30000 over the scan of a small picture.
  Bytes claims = fx::ReadFile(SaveQt(fx::Pattern(64, 48), "claims.jpg", "jpeg", 90));
  // Looks for the baseline frame header, FF C0, from behind the start marker. After marker, length
  // and precision come the height at +5 and the width at +7, high byte first: 30000 is 117 * 256 +
  // 48. The bound keeps the write at i + 8 inside the file.
  for (std::size_t i = 2; i + 8 < claims.size(); ++i)
    if (claims[i] == 0xFF && claims[i + 1] == 0xC0) {
      claims[i + 5] = claims[i + 7] = 30000 >> 8;
      claims[i + 6] = claims[i + 8] = 30000 & 0xFF;
      break;
    }
  // Stray bytes before the quantisation tables.
  Bytes stray = fx::ReadFile(base);
  // The bytes go in right before the marker, so each segment itself stays whole and only the gap
  // between two of them is dirty.
  for (std::size_t i = 2; i + 1 < stray.size(); ++i)
    if (stray[i] == 0xFF && stray[i + 1] == 0xDB) {
      stray.insert(stray.begin() + static_cast<std::ptrdiff_t>(i), {0x12, 0x34, 0x56});
      break;
    }
  struct Case {
    const char* what;
    Bytes file;
    const char* message;  // nullptr: loads as the whole file does
    // Names the intact file whose region the damaged one must match; it is not read when a message
    // is expected.
    std::string whole;
  };
  const Case cases[] = {
      {"baseline cut in the region", cutWithEnd(base, 0.3), "Die Datei ist unvollständig.", ""},
      {"progressive cut in its first scan", cutWithEnd(prog, 0.1), "Die Datei ist unvollständig.",
       ""},
      {"frame larger than its scan", claims, "Die Datei ist unvollständig.", ""},
      {"baseline cut below the region", cutWithEnd(tall, 0.6), nullptr, tall},
      {"stray bytes between segments", stray, nullptr, base},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // c refers into the array, so the pointer difference is the case's index and the files are
    // named scan0.jpg to scan4.jpg.
    Seed("jpeg", Save(c.file, "scan" + std::to_string(&c - cases) + ".jpg"));
    if (c.message) {
      EXPECT_EQ(DecodeError(c.file), c.message);
      continue;
    }
    const rt::PicturePtr whole = rt::LoadPicture(c.whole);
    // Declared outside the macro so that the decoded picture is still in scope for the comparison
    // after it.
    rt::PicturePtr p;
    ASSERT_NO_THROW(p = rt::DecodePicture(c.file));
    EXPECT_EQ(p->region, whole->region);
  }
}

// ---- PNG ------------------------------------------------------------------

TEST(Png, QtWrittenVariants) {
  EXPECT_TRUE(SameAsQt(SaveQt(fx::Pattern(120, 90), "rgb.png", "png")));
  EXPECT_TRUE(SameAsQt(SaveQt(fx::Pattern(120, 90, true), "argb.png", "png")));
  EXPECT_TRUE(SameAsQt(SaveQt(fx::IndexedPattern(100, 70), "pal.png", "png")));
  EXPECT_TRUE(SameAsQt(
      SaveQt(fx::Pattern(80, 70).convertToFormat(QImage::Format_Grayscale8), "grey.png", "png")));
  // RGBA64 makes Qt write 16 bits per channel, which the loader must bring down to 8 with the same
  // result as Qt.
  EXPECT_TRUE(SameAsQt(SaveQt(fx::Pattern(80, 70, true).convertToFormat(QImage::Format_RGBA64),
                              "rgba64.png", "png")));
  EXPECT_TRUE(SameAsQt(
      SaveQt(fx::Pattern(60, 50).convertToFormat(QImage::Format_Mono), "mono.png", "png")));
  Seed("png", SaveQt(fx::Pattern(30, 20, true), "seed.png", "png"));
  Seed("png", SaveQt(fx::IndexedPattern(20, 20), "seedpal.png", "png"));
}

TEST(Png, Interlaced) {
  for (bool alpha : {false, true}) {
    const std::string path = TempPath(alpha ? "ilace_a.png" : "ilace.png");
    fx::WritePng(path, fx::Pattern(150, 130, alpha), true);
    EXPECT_TRUE(SameAsQt(path)) << alpha;
    // Adam7 spreads the pixels over seven passes across the whole picture, so the full size is
    // compared too, down to the last row and column.
    EXPECT_TRUE(SameAsQt(path, {150, 130})) << alpha;
  }
  const std::string seed = TempPath("seedilace.png");
  fx::WritePng(seed, fx::Pattern(21, 13, true), true);
  Seed("png", seed);
}

// ---- GIF ------------------------------------------------------------------

TEST(Gif, PlainInterlacedTransparent) {
  const QImage img = fx::IndexedPattern(130, 100);
  const std::string a = TempPath("plain.gif");
  fx::WriteGif(a, img, false);
  EXPECT_TRUE(SameAsQt(a));
  const std::string b = TempPath("ilace.gif");
  fx::WriteGif(b, img, true);
  EXPECT_TRUE(SameAsQt(b));
  EXPECT_TRUE(SameAsQt(b, {130, 100}));
  const std::string c = TempPath("trans.gif");
  // 7 is the palette index to be transparent. The separate check on alpha below makes sure that
  // the picture keeps transparency at all, whatever the comparison with Qt finds.
  fx::WriteGif(c, img, false, 7);
  EXPECT_TRUE(SameAsQt(c));
  auto p = rt::LoadPicture(c);
  EXPECT_FALSE(p->alpha.empty());
  for (const auto& s : {a, b, c}) Seed("gif", s);
  const std::string seed = TempPath("seedsmall.gif");
  fx::WriteGif(seed, fx::IndexedPattern(17, 11), true, 3);
  Seed("gif", seed);
}

TEST(Gif, FrameInsideALargerScreen) {
  // The first image covers part of the logical screen; the rest is
  // transparent (the target's background shows), whatever Qt fills it with.
  const std::string path = TempPath("offset.gif");
  fx::WriteGif(path, fx::IndexedPattern(40, 30), false, -1, 10, 5, 90, 70);
  auto p = rt::LoadPicture(path);
  EXPECT_EQ(p->width, 90);
  EXPECT_EQ(p->height, 70);
  // The frame covers columns 10 to 49 and rows 5 to 34. (9, 20) is the last column before it and
  // (60, 20) lies to its right.
  EXPECT_FALSE(p->isOpaque(0, 0));
  EXPECT_FALSE(p->isOpaque(9, 20));
  EXPECT_FALSE(p->isOpaque(60, 20));
  QImage ref(QString::fromStdString(path));
  ref = ref.convertToFormat(QImage::Format_ARGB32);
  for (int y = 5; y < 35 && y < 61; ++y)
    for (int x = 10; x < 50; ++x) {
      ASSERT_TRUE(p->isOpaque(x, y));
      const QRgb q = ref.pixel(x, y);
      // Qt's pixel is split into channels and packed again by rt::RGB, so the test does not rely
      // on both using the same channel order.
      ASSERT_EQ(p->region.at(x, y), rt::RGB(qRed(q), qGreen(q), qBlue(q))) << x << "," << y;
    }
}

TEST(Sniffing, ContentNotName) {
  const std::string path = TempPath("really_a_gif.jpe");
  fx::WriteGif(path, fx::IndexedPattern(50, 40), false);
  // The reader is told the format because the suffix is wrong on purpose; the reference must not
  // depend on how Qt itself deals with a misleading name.
  QImageReader reader(QString::fromStdString(path), "gif");
  EXPECT_TRUE(SameAsImage(*rt::LoadPicture(path), reader.read()));
  const std::string png = SaveQt(fx::Pattern(50, 40), "png_named.bmp", "png");
  QImageReader r2(QString::fromStdString(png), "png");
  EXPECT_TRUE(SameAsImage(*rt::LoadPicture(png), r2.read()));
}

// ---- ICO and CUR ----------------------------------------------------------

QImage ReadEntry(const std::string& path, int index) {
  // A new reader stands at the first image, so index 0 needs no jump. A failed jump is reported,
  // but the read still goes on.
  QImageReader r(QString::fromStdString(path));
  if (index > 0) {
    EXPECT_TRUE(r.jumpToImage(index));
  }
  return r.read();
}

TEST(Icon, ChoosesNearest32WithMostColours) {
  // Entries: 16x16 4-bit, 32x32 4-bit, 32x32 8-bit, 48x48 32-bit.
  std::vector<fx::IconEntry> e;
  e.push_back(fx::IconDibEntry(fx::IndexedWithAlpha(16, 16, 4), 4));
  e.push_back(fx::IconDibEntry(fx::IndexedWithAlpha(32, 32, 4), 4));
  e.push_back(fx::IconDibEntry(fx::IndexedWithAlpha(32, 32, 8), 8));
  e.push_back(fx::IconDibEntry(fx::Pattern(48, 48, true), 32));
  const std::string path = Save(fx::IconFile(e, false), "multi.ico");
  Seed("icon", path);
  auto p = rt::LoadPicture(path);
  // The width rules out the 16 and 48 pixel entries, although the latter has the most colours. The
  // pixels of entry 2 then tell the 8-bit picture from the 4-bit one of the same size.
  EXPECT_EQ(p->width, 32);
  EXPECT_TRUE(SameAsImage(*p, ReadEntry(path, 2)));
}

TEST(Icon, MaskAlphaAndPngEntries) {
  // An 8-bit entry whose mask makes pixels transparent.
  QImage img = fx::IndexedWithAlpha(32, 32, 8);
  fx::IconEntry masked = fx::IconDibEntry(img, 8);
  // Set mask bits over a diagonal band.
  const std::size_t maskAt = masked.data.size() - fx::Stride(32, 1) * 32;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if ((x + y) % 5 == 0)
        masked.data[maskAt + (31 - y) * fx::Stride(32, 1) + x / 8] |=
            static_cast<std::uint8_t>(0x80 >> (x % 8));
  const std::string a = Save(fx::IconFile({masked}, false), "mask.ico");
  EXPECT_TRUE(SameAsQt(a));
  auto pa = rt::LoadPicture(a);
  // 0 + 0 is divisible by 5 and so masked, while 1 + 0 is not: two neighbours on either side of
  // the mask's edge.
  EXPECT_FALSE(pa->isOpaque(0, 0));
  EXPECT_TRUE(pa->isOpaque(1, 0));
  Seed("icon", a);

  const std::string b =
      Save(fx::IconFile({fx::IconDibEntry(fx::Pattern(40, 40, true), 32)}, false), "alpha.ico");
  EXPECT_TRUE(SameAsQt(b));

  // A PNG entry.
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  fx::Pattern(64, 64, true).save(&buf, "png");
  // This entry holds a whole PNG file instead of a DIB. It is built after the save, since the
  // bytes are copied from the array at this point.
  fx::IconEntry pe{64, 64, 32, Bytes(png.begin(), png.end())};
  const std::string c = Save(fx::IconFile({pe}, false), "png.ico");
  EXPECT_TRUE(SameAsQt(c));
  Seed("icon", Save(fx::IconFile({fx::IconDibEntry(fx::Pattern(16, 16, true), 32),
                                  fx::IconDibEntry(fx::IndexedWithAlpha(8, 8, 1), 1)},
                                 false),
                    "seed2.ico"));

  // 1-bit and 4-bit entries, and 24-bit.
  EXPECT_TRUE(SameAsQt(Save(
      fx::IconFile({fx::IconDibEntry(fx::IndexedWithAlpha(32, 32, 1), 1)}, false), "one.ico")));
  EXPECT_TRUE(
      SameAsQt(Save(fx::IconFile({fx::IconDibEntry(fx::Pattern(24, 24), 24)}, false), "t24.ico")));
}

// In a cursor's directory the fields for planes and bit count hold the hot spot, so the depth has
// to come from the entry's own header.
TEST(Icon, Cursor) {
  const std::string path =
      Save(fx::IconFile({fx::IconDibEntry(fx::IndexedWithAlpha(32, 32, 4), 4)}, true), "arrow.cur");
  Seed("icon", path);
  auto p = rt::LoadPicture(path);
  EXPECT_EQ(p->width, 32);
  // Qt reads cursors as icons when told the format.
  QImageReader r(QString::fromStdString(path), "cur");
  QImage ref = r.read();
  // If Qt gives no picture for the cursor, only the width check above counts.
  if (!ref.isNull()) {
    EXPECT_TRUE(SameAsImage(*p, ref));
  }
}

// ---- region against full decode ------------------------------------------

TEST(Region, LargePictureRegionEqualsFullDecode) {
  const int W = 1500, H = 1000;
  const QImage img = fx::Pattern(W, H);
  std::vector<std::string> files = {
      SaveQt(img, "big.bmp", "bmp"),
      SaveQt(img, "big.png", "png"),
      SaveQt(img, "big.jpg", "jpeg", 90),
      SaveQt(img, "bigp.jpg", "jpeg", 90, true),
  };
  const std::string ip = TempPath("bigi.png");
  fx::WritePng(ip, img, true);
  files.push_back(ip);
  const std::string g = TempPath("big.gif");
  fx::WriteGif(g, fx::IndexedPattern(W, H), false);
  files.push_back(g);
  const std::string gi = TempPath("bigi.gif");
  fx::WriteGif(gi, fx::IndexedPattern(W, H), true);
  files.push_back(gi);
  for (const auto& f : files) {
    // The full decode is checked against Qt once and then serves as reference for the partial
    // ones, so a part that equals it also agrees with Qt.
    auto full = rt::LoadPicture(f, {W, H});
    EXPECT_TRUE(SameAsQt(f, {W, H})) << f;
    for (rt::LoadRegion r : {rt::LoadRegion{71, 61}, rt::LoadRegion{200, 17}}) {
      auto part = rt::LoadPicture(f, r);
      // Width and height describe the whole picture even when only a part was decoded; the region
      // carries its own size.
      ASSERT_EQ(part->width, W);
      ASSERT_EQ(part->height, H);
      ASSERT_EQ(part->region.width, r.width);
      ASSERT_EQ(part->region.height, r.height);
      // Differences are counted and reported once per region: 71 x 61 pixels could otherwise
      // produce 4,331 failure messages.
      int bad = 0;
      for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
          if (part->region.at(x, y) != full->region.at(x, y)) ++bad;
      EXPECT_EQ(bad, 0) << f << " " << r.width << "x" << r.height;
    }
  }
}

// ---- bad files -----------------------------------------------

TEST(BadFiles, MessagesInGerman) {
  const std::string dir = lt::TempDir();
  const std::string fifo = TempPath("pipe.bmp");
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directories(TempPath("folder.bmp"));

  const std::string jpg = SaveQt(fx::Pattern(300, 200), "t.jpg", "jpeg", 90);
  const std::string pjpg = SaveQt(fx::Pattern(300, 200), "tp.jpg", "jpeg", 90, true);
  const std::string png = SaveQt(fx::Pattern(300, 200), "t.png", "png");
  const std::string bmp = SaveQt(fx::Pattern(300, 200), "t.bmp", "bmp");
  const std::string gif = TempPath("t.gif");
  fx::WriteGif(gif, fx::IndexedPattern(300, 200), false);

  struct Case {
    std::string what;
    std::string path;
    const char* message;
  };
  std::vector<Case> cases = {
      {"missing file", TempPath("nothing_here.bmp"), "Die Datei wurde nicht gefunden."},
      {"missing folder", TempPath("no_such_dir/x.bmp"), "Die Datei wurde nicht gefunden."},
      {"folder", TempPath("folder.bmp"), "Das ist ein Ordner, keine Datei."},
      {"named pipe", fifo, "Das ist keine gewöhnliche Datei."},
      {"empty", Save({}, "empty.bmp"), "Die Datei ist leer."},
      {"text", Save(Bytes{'h', 'a', 'l', 'l', 'o', '\n'}, "text.jpg"),
       "Das Dateiformat wird nicht unterstützt."},
      {"two bytes of BMP", Save(Bytes{'B', 'M'}, "bm.bmp"), "Die Datei ist unvollständig."},
      {"cut JPEG", Save(Truncate(jpg, 0.5), "cut.jpg"), "Die Datei ist unvollständig."},
      {"cut JPEG header", Save(Truncate(jpg, 0.02), "cuth.jpg"), "Die Datei ist unvollständig."},
      {"cut progressive JPEG", Save(Truncate(pjpg, 0.7), "cutp.jpg"),
       "Die Datei ist unvollständig."},
      {"cut PNG", Save(Truncate(png, 0.5), "cut.png"), "Die Datei ist unvollständig."},
      {"cut BMP", Save(Truncate(bmp, 0.5), "cut.bmp"), "Die Datei ist unvollständig."},
      {"cut GIF", Save(Truncate(gif, 0.5), "cut.gif"), "Die Datei ist unvollständig."},
  };
  // Zero and absurd sizes, built from a real BMP header.
  {
    fx::DibLayout s;
    s.width = 0;
    s.height = 10;
    s.pixels = Bytes(64, 0);
    cases.push_back({"zero width BMP", SaveBmp(s, "zero.bmp"), "Die Bildgröße ist ungültig."});
    s.width = 2000000;
    s.height = 2000000;
    cases.push_back({"absurd BMP", SaveBmp(s, "huge.bmp"), "Das Bild ist zu groß."});
  }
  // A sound 64-bit BMP (16 bits a channel, BI_RGB), with a v5 header as
  // bmpsuite's and with a plain info header: a variant not read, not damage.
  for (const int headerSize : {124, 40}) {
    fx::DibLayout s;
    s.headerSize = headerSize;
    s.width = 9;
    s.height = 4;
    s.bpp = 64;
    s.pixels = Bytes(fx::Stride(9, 64) * 4, 0x20);
    cases.push_back({"64-bit BMP, header " + std::to_string(headerSize),
                     SaveBmp(s, "rgba64_" + std::to_string(headerSize) + ".bmp"),
                     "Diese Variante des Dateiformats wird nicht unterstützt."});
  }
  {
    // A PNG header claiming 50000 x 50000 interlaced: a bomb to decode whole.
    Bytes b = fx::ReadFile(TempPath("t.png"));
    // IHDR data starts at 16: width, height, depth, colour type, ..., interlace at 28.
    auto setBe = [&](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    setBe(16, 50000);
    setBe(20, 50000);
    b[28] = 1;
    // Fix the IHDR CRC so that the header itself is sound.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 12; i < 29; ++i) {
      crc ^= b[i];
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    setBe(29, crc ^ 0xFFFFFFFFu);
    cases.push_back({"interlaced PNG bomb", Save(b, "bomb.png"), "Das Bild ist zu groß."});
  }
  {
    // A GIF whose first image is 0 x 0.
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', 10, 0, 10, 0, 0,    0,    0, 0x2C, 0,
               0,   0,   0,   0,   0,   0,   0,  0, 2,  2, 0x4C, 0x01, 0, 0x3B};
    cases.push_back({"zero-size GIF", Save(b, "zero.gif"), "Die Bildgröße ist ungültig."});
  }
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.path), c.message) << c.what;

  // A name is bytes: one that is no UTF-8 opens like any other; only a NUL
  // or an over-long name is invalid.
  EXPECT_EQ(LoadError(TempPath("bad\xff\xfename.bmp")), "Die Datei wurde nicht gefunden.");
  std::filesystem::copy_file(bmp, TempPath("caf\xe9.bmp"),
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(LoadError(TempPath("caf\xe9.bmp")), "(loaded)");
  EXPECT_EQ(LoadError(TempPath(std::string(300, 'n') + ".bmp")), "Der Dateiname ist ungültig.");
  EXPECT_EQ(LoadError(std::string("a\0b", 3)), "Der Dateiname ist ungültig.");
  EXPECT_EQ(DecodeError({}), "Die Datei ist leer.");
  EXPECT_EQ(DecodeError({0x89, 'P', 'N'}), "Die Datei ist unvollständig.");
  ::unlink(fifo.c_str());
}

TEST(BadFiles, UnreadableFile) {
  // Permission bits do not stop root, so the file would load and the check would fail.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string path = SaveQt(fx::Pattern(10, 10), "locked.bmp", "bmp");
  ::chmod(path.c_str(), 0);
  // An expectation, not an assertion, so that the mode is restored afterwards and a later run can
  // write the file again.
  EXPECT_EQ(LoadError(path), "Die Datei kann nicht gelesen werden.");
  ::chmod(path.c_str(), 0644);
}

}  // namespace

namespace {

// A file that declares little and is huge (sparse here): the loader does not
// read it through, and says why it stops.
TEST(BadFiles, HugeFilesAreNotReadThrough) {
  // Progressive, because each later scan may still refine the picture: a decoder that wants them
  // all has to read on through the zeros.
  const std::string small = SaveQt(fx::Pattern(64, 48), "sparse_src.jpg", "jpeg", 80, true);
  Bytes head = fx::ReadFile(small);
  head.resize(head.size() - 2);  // without its end marker
  const std::string path = TempPath("sparse.jpg");
  fx::WriteFile(path, head);
  {
    // 1 GiB of zeros after the scans, then the end marker.
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // ftruncate sets the total length to 2^30 bytes, so the zeros reach from the end of the header
    // data to there as a hole, and the seek puts the marker right behind them.
    ASSERT_EQ(::ftruncate(::fileno(f), 1ll << 30), 0);
    std::fseek(f, 0, SEEK_END);
    std::fputc(0xFF, f);
    std::fputc(0xD9, f);
    std::fclose(f);
  }
  // The counter adds up over the thread's life, so only the difference says what this load read,
  // and only as far as the reading happens on this thread.
  const std::uint64_t before = hf::ThreadReadBytes();
  EXPECT_EQ(LoadError(path), "Das Bild ist zu groß.");
  EXPECT_LE(hf::ThreadReadBytes() - before, rt::loader::kLoadBudget);
  ::unlink(path.c_str());
}

}  // namespace
