// Alpha as every viewer shows it: each alpha-bearing variant, composed by the
// canvas over its BackColor, against Qt's decode of the same file flattened by
// (c * a + bg * (255 - a) + 127) / 255; bit-field channels of every width at
// full range against bit replication; and the files whose alpha is not meant
// as alpha.
#include <gtest/gtest.h>
#include <png.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "loader/fixtures.h"
#include "loader/test_util.h"
#include "runtime/picture_box.h"

namespace {

using fx::Bytes;
using fx::PngLayout;
using lt::Save;
using lt::Seed;
using lt::TempPath;

// Colours from the usual pattern, with an alpha that runs through every value
// from 0 to 255 and back across the picture.
int AlphaAt(int x, int y) {
  // The sum wraps at 510 and folds back, giving a rise from 0 to 255 and then a fall: x = 30, y =
  // 0 gives 270, hence 509 - 270 = 239. The fall starts at 253, so the result stays within a byte.
  const int v = (x * 9 + y * 23) % 510;
  return v < 256 ? v : 509 - v;
}
// Only the alpha of the pattern is replaced; red, green and blue are written back as read, also
// where the new alpha is 0.
QImage AlphaPattern(int w, int h) {
  QImage img = fx::Pattern(w, h, true);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb c = img.pixel(x, y);
      img.setPixel(x, y, qRgba(qRed(c), qGreen(c), qBlue(c), AlphaAt(x, y)));
    }
  return img;
}

std::string SavePng(const std::string& name, const fx::PngLayout& s) {
  const std::string path = TempPath(name);
  fx::WritePng(path, s);
  return path;
}

// A 32-bit bit-field DIB (v5 header) of the picture's colours and alpha.
fx::DibLayout Argb32(const QImage& img) {
  // The masks sit inside the 124-byte header, so masksAfterHeader is not set here. Callers may
  // still change the header fields of the returned layout, as the plain 32-bit case below does,
  // because the pixel bytes are the same either way.
  fx::DibLayout s;
  s.headerSize = 124;
  s.width = img.width();
  s.height = img.height();
  s.bpp = 32;
  s.compression = 3;
  s.masks[0] = 0x00FF0000;
  s.masks[1] = 0x0000FF00;
  s.masks[2] = 0x000000FF;
  s.masks[3] = 0xFF000000;
  // DIB rows are stored from the bottom up, so the last picture row is written first. At four
  // bytes a pixel a row is already a multiple of four bytes long and needs no padding.
  for (int y = s.height - 1; y >= 0; --y)
    for (int x = 0; x < s.width; ++x) {
      const QRgb c = img.pixel(x, y);
      // Byte order is blue, green, red, alpha: read as a little-endian 32-bit value this puts red
      // at 0x00FF0000 and alpha at 0xFF000000, matching the masks above.
      s.pixels.insert(s.pixels.end(),
                      {static_cast<std::uint8_t>(qBlue(c)), static_cast<std::uint8_t>(qGreen(c)),
                       static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qAlpha(c))});
    }
  return s;
}

// Dib reports through off where the pixels start, and BmpFile needs that offset for the file
// header, so the DIB has to be built first.
std::string SaveBmp(const fx::DibLayout& s, const std::string& name) {
  std::size_t off = 0;
  const Bytes dib = fx::Dib(s, &off);
  return Save(fx::BmpFile(dib, off), name);
}

// Encodes in memory rather than to a file, since the PNG becomes the data of an icon entry.
Bytes PngBytes(const QImage& img) {
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "png");
  return Bytes(png.begin(), png.end());
}

// What the canvas shows of a picture: a 71 x 61 picture box of BackColor bg.
rt::Bitmap Shown(const rt::PicturePtr& p, rt::Color bg) {
  // The platform is declared before the box that is built on it, so it is destroyed after it.
  rt::Platform platform;
  rt::PictureBox box("Picture1", platform);
  box.Move(0, 0, 71, 61);
  box.BackColor = bg;
  box.SetPicture(p);
  // Returned by value, because the box and its image end with this function.
  return box.Image()->region;
}

// The canvas against the reference's pixels flattened over bg, within one
// level per channel.
::testing::AssertionResult ShownAsFlattened(const rt::Bitmap& shown, const QImage& refIn,
                                            rt::Color bg) {
  const QImage ref = refIn.convertToFormat(QImage::Format_ARGB32);
  int bad = 0;
  std::string first;
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 71; ++x) {
      int want[3];
      const int bgc[3] = {rt::RedOf(bg), rt::GreenOf(bg), rt::BlueOf(bg)};
      // Outside the picture the bare background is expected. The 80 x 70 pictures compared below
      // cover the whole 71 x 61 box, so for them this is always the blended case.
      if (x < ref.width() && y < ref.height()) {
        const QRgb q = ref.pixel(x, y);
        const int a = qAlpha(q), c[3] = {qRed(q), qGreen(q), qBlue(q)};
        // Adding 127 rounds to the nearest level: colour 200 at alpha 128 over 20 gives (25600 +
        // 2540 + 127) / 255 = 110. Alpha 0 yields exactly the background and alpha 255 exactly the
        // colour.
        for (int i = 0; i < 3; ++i) want[i] = (c[i] * a + bgc[i] * (255 - a) + 127) / 255;
      } else {
        for (int i = 0; i < 3; ++i) want[i] = bgc[i];
      }
      const rt::Color got = shown.at(x, y);
      const int have[3] = {rt::RedOf(got), rt::GreenOf(got), rt::BlueOf(got)};
      bool ok = true;
      for (int i = 0; i < 3; ++i) ok = ok && std::abs(have[i] - want[i]) <= 1;
      // The counter moves only for a differing pixel, and its old value of 0 marks the first one,
      // the only one described in the message.
      if (!ok && bad++ == 0) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "first at (%d,%d): shown %06X, want %02X%02X%02X", x, y, got,
                      want[2], want[1], want[0]);
        first = buf;
      }
    }
  if (bad) return ::testing::AssertionFailure() << bad << " pixels differ; " << first;
  return ::testing::AssertionSuccess();
}

// Each variant is saved, decoded by Qt for the reference and by LoadPicture for the result; the
// result then goes through a picture box and is compared with the flattened reference. An ASSERT
// that fails ends the test, so later variants are not tried.
TEST(Alpha, EveryVariantShowsBlendedOverTheCanvasBackColor) {
  const QImage img = AlphaPattern(80, 70);
  // Channels follow PNG's order: red, green, blue, alpha. It reads img directly, so a layout that
  // samples through it must not be larger than 80 x 70.
  auto rgba = [&](int x, int y, int ch) {
    const QRgb c = img.pixel(x, y);
    return ch == 0 ? qRed(c) : ch == 1 ? qGreen(c) : ch == 2 ? qBlue(c) : qAlpha(c);
  };
  PngLayout ga16;
  ga16.colorType = PNG_COLOR_TYPE_GA;
  ga16.depth = 16;
  // Multiplying by 257 widens 8 bits to 16, 255 becoming 65535. The small addition makes the low
  // byte differ from the high one, and min keeps alpha 255 from overflowing: 65535 + 50 stays
  // 65535.
  ga16.sample = [](int x, int y, int ch) {
    return ch == 0 ? (x * 811 + y * 97) & 0xFFFF
                   : std::min(65535, AlphaAt(x, y) * 257 + (x % 3) * 50);
  };
  PngLayout ga8 = ga16;
  ga8.depth = 8;
  ga8.sample = [](int x, int y, int ch) {
    return ch == 0 ? (x * 3 + y * 2) & 0xFF : AlphaAt(x, y);
  };
  PngLayout rgba8;
  rgba8.sample = rgba;
  PngLayout rgba16 = rgba8;
  rgba16.depth = 16;
  // As in ga16, the addition varies the low bytes from column to column and between channels, and
  // the sum is clamped to 65535.
  rgba16.sample = [&](int x, int y, int ch) {
    return std::min(65535, rgba(x, y, ch) * 257 + (x + ch) % 200);
  };
  PngLayout interlaced = rgba8;
  interlaced.interlaced = true;
  PngLayout interlacedGa = ga8;
  interlacedGa.interlaced = true;
  PngLayout pal;
  pal.colorType = PNG_COLOR_TYPE_PALETTE;
  // The casts wrap modulo 256, so red for i = 7 is 259 - 256 = 3. Only the first 200 entries get
  // an alpha; a tRNS chunk shorter than the palette leaves the remaining entries opaque.
  for (int i = 0; i < 256; ++i) {
    pal.palette.push_back({static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i),
                           static_cast<png_byte>(i * 5)});
    if (i < 200) pal.paletteAlpha.push_back(static_cast<png_byte>((i * 67) % 256));
  }
  pal.sample = [](int x, int y, int) { return (x * 7 + y * 3) % 256; };
  // Four-bit indices reach only 15, so the copied palette is cut to 16 entries. Eight alphas are
  // given, which leaves entries 8 to 15 opaque.
  PngLayout pal4 = pal;
  pal4.depth = 4;
  pal4.palette.resize(16);
  pal4.paletteAlpha = {0, 17, 60, 128, 255, 200, 90, 3};
  pal4.sample = [](int x, int y, int) { return (x + y * 5) % 16; };

  fx::IconEntry icon = fx::IconDibEntry(img, 32);
  fx::IconEntry pngIcon{80, 70, 32, PngBytes(img)};

  struct Case {
    const char* what;
    std::string path;
    std::string reference;  // the file Qt reads; the same when empty
  };
  // Saved ahead of the table because two cases use it: the icon itself, and the cursor as its
  // reference.
  const std::string ico = Save(fx::IconFile({icon}, false), "alpha32.ico");
  const std::vector<Case> cases = {
      {"PNG RGBA 8-bit", SavePng("rgba8.png", rgba8), ""},
      {"PNG RGBA 16-bit", SavePng("rgba16.png", rgba16), ""},
      {"PNG RGBA interlaced", SavePng("rgbai.png", interlaced), ""},
      {"PNG grey and alpha 8-bit", SavePng("ga8.png", ga8), ""},
      {"PNG grey and alpha 16-bit", SavePng("ga16.png", ga16), ""},
      {"PNG grey and alpha interlaced", SavePng("gai.png", interlacedGa), ""},
      {"PNG palette with partial tRNS", SavePng("pal.png", pal), ""},
      {"PNG 4-bit palette with partial tRNS", SavePng("pal4.png", pal4), ""},
      {"ICO 32-bit", ico, ""},
      // Qt reads no cursors; the same entry as an icon is the reference.
      {"CUR 32-bit", Save(fx::IconFile({icon}, true), "alpha32.cur"), ico},
      {"ICO with a PNG entry", Save(fx::IconFile({pngIcon}, false), "alphapng.ico"), ""},
      {"BMP 32-bit bit fields with alpha", SaveBmp(Argb32(img), "argb.bmp"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QImageReader reader(QString::fromStdString(c.reference.empty() ? c.path : c.reference));
    const QImage ref = reader.read();
    ASSERT_FALSE(ref.isNull()) << reader.errorString().toStdString();
    // Without alpha in the reference, the comparison would merely test an opaque picture.
    ASSERT_TRUE(ref.hasAlphaChannel());
    const std::string ext = std::filesystem::path(c.path).extension().string();
    // Icons and cursors share one kind here: whatever is neither .png nor .bmp is seeded as
    // "icon".
    Seed(ext == ".png" ? "png" : ext == ".bmp" ? "bmp" : "icon", c.path);
    const rt::PicturePtr p = rt::LoadPicture(c.path);
    // The same picture over two backgrounds: a faint pixel takes most of each.
    for (rt::Color bg : {rt::RGB(255, 255, 255), rt::RGB(20, 90, 160)})
      EXPECT_TRUE(ShownAsFlattened(Shown(p, bg), ref, bg)) << std::hex << bg;
  }
}

TEST(Alpha, PartlyTransparentPixelsLeaveTheLoaderUnpremultiplied) {
  // A pixel of alpha 1 keeps its colour: nothing is rounded away before the
  // canvas blends it.
  PngLayout s;
  s.width = 4;
  s.height = 1;
  s.sample = [](int x, int, int ch) {
    static const int px[4][4] = {
        {255, 0, 0, 1}, {0, 255, 0, 127}, {10, 20, 30, 128}, {200, 100, 50, 254}};
    return px[x][ch];
  };
  const rt::PicturePtr p = rt::LoadPicture(SavePng("faint.png", s));
  // These alphas and the colours after them repeat the px table above and must change together
  // with it.
  const int alphas[4] = {1, 127, 128, 254};
  const rt::Color colours[4] = {rt::RGB(255, 0, 0), rt::RGB(0, 255, 0), rt::RGB(10, 20, 30),
                                rt::RGB(200, 100, 50)};
  for (int x = 0; x < 4; ++x) {
    // Compared exactly, on the loaded picture and not through a canvas. Left premultiplied, the
    // third pixel's 10, 20, 30 at alpha 128 would read as about 5, 10, 15.
    EXPECT_EQ(p->Alpha(x, 0), alphas[x]) << x;
    EXPECT_EQ(p->region.at(x, 0), colours[x]) << x;
  }
}

// ---- bit fields -------------------------------------------------------------

// A channel widened by repeating its bits (abcde -> abcdeabc), an independent
// way to full range that agrees with v * 255 / max within one level.
int Replicate(std::uint32_t v, int bits) {
  // With a width of 0 the loop below would never advance, and the rounding after it would divide
  // by zero.
  if (bits == 0) return 0;
  // Wide channels keep their top eight bits: 1023 of 10 bits becomes 1023 >> 2 = 255.
  if (bits >= 8) return static_cast<int>(v >> (bits - 8));
  int out = 0;
  // Copies are appended until at least eight bits are filled, then the surplus is shifted out. For
  // v = 22 of 5 bits, two copies make 726, total is 10, and 726 >> 2 = 181, where 22 * 255 / 31 is
  // 180.97. v must fit in bits, or the copies would overlap.
  for (int filled = 0; filled < 8; filled += bits) out = (out << bits) | static_cast<int>(v);
  const int total = ((8 + bits - 1) / bits) * bits;
  return out >> (total - 8);
}

TEST(BitFields, EveryChannelWidthReachesFullRange) {
  struct Case {
    const char* what;
    int bpp;
    int compression;
    int header;
    std::uint32_t masks[4];
  };
  // Masks are in the order red, green, blue, alpha, and 0 stands for an absent channel. For the
  // case without compression they serve only the expected values and are not handed to the
  // fixture.
  const Case cases[] = {
      {"5-5-5 without masks", 16, 0, 40, {0x7C00, 0x03E0, 0x001F, 0}},
      {"5-6-5", 16, 3, 40, {0xF800, 0x07E0, 0x001F, 0}},
      {"1-5-5-5", 16, 3, 124, {0x7C00, 0x03E0, 0x001F, 0x8000}},
      {"4-4-4-4", 16, 3, 124, {0x0F00, 0x00F0, 0x000F, 0xF000}},
      {"alpha bit fields 4-4-4-4", 16, 6, 56, {0x0F00, 0x00F0, 0x000F, 0xF000}},
      {"2-10-10-10", 32, 3, 124, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}},
      {"8-8-8-8", 32, 3, 124, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
      {"3-3-2 in 16 bits", 16, 3, 40, {0x00E0, 0x001C, 0x0003, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fx::DibLayout s;
    s.headerSize = c.header;
    s.width = 75;
    s.height = 64;
    s.bpp = c.bpp;
    s.compression = c.compression;
    // A 40-byte header has no room for masks, so they follow it; the longer headers contain them.
    s.masksAfterHeader = c.header == 40 && c.compression != 0;
    if (c.compression != 0)
      for (int i = 0; i < 4; ++i) s.masks[i] = c.masks[i];
    // Every value of each channel, white and black at the first pixels.
    auto value = [&](int x, int y) -> std::uint32_t {
      if (x == 0 && y == 0) return 0xFFFFFFFFu;
      if (x == 1 && y == 0) return 0;
      // Unsigned products wrap modulo 2^32, which is well defined and scatters the bits over all
      // channels.
      return (static_cast<std::uint32_t>(x) * 2654435761u) ^
             (static_cast<std::uint32_t>(y) * 40503u);
    };
    const std::size_t stride = fx::Stride(s.width, s.bpp);
    for (int row = 0; row < s.height; ++row) {
      const int y = s.height - 1 - row;
      // The line starts zeroed so that its padding is defined: 75 pixels of 16 bits take 150
      // bytes, while BMP rows are padded to a multiple of four, here 152.
      Bytes line(stride, 0);
      for (int x = 0; x < s.width; ++x)
        for (int k = 0; k < s.bpp / 8; ++k)
          line[static_cast<std::size_t>(x) * (s.bpp / 8) + k] =
              static_cast<std::uint8_t>(value(x, y) >> (8 * k));
      s.pixels.insert(s.pixels.end(), line.begin(), line.end());
    }
    // The index of the case, taken from its address in the array, gives each case a file of its
    // own; c must therefore stay a reference.
    const std::string path = SaveBmp(s, std::string("bf_") + std::to_string(&c - cases) + ".bmp");
    Seed("bmp", path);
    const rt::PicturePtr p = rt::LoadPicture(path);
    // A 16-bit file holds only the low half of value(), so the expectation is cut to the same
    // bits.
    const std::uint32_t bits = c.bpp == 32 ? 0xFFFFFFFFu : 0xFFFFu;
    int bad = 0;
    for (int y = 0; y < 61; ++y)
      for (int x = 0; x < 71; ++x) {
        const std::uint32_t v = value(x, y) & bits;
        int want[4];
        for (int i = 0; i < 4; ++i) {
          const std::uint32_t m = c.masks[i];
          // Shift and width come from the mask: 0x07E0 gives shift 5 and 6 bits. A mask of 0 is
          // kept out of both steps, and its channel is expected at 255, so a picture without an
          // alpha mask is opaque.
          const int shift = m ? std::countr_zero(m) : 0;
          want[i] = m ? Replicate((v & m) >> shift, std::popcount(m)) : 255;
        }
        const rt::Color got = p->region.at(x, y);
        const int have[4] = {rt::RedOf(got), rt::GreenOf(got), rt::BlueOf(got), p->Alpha(x, y)};
        // Alpha is compared for each pixel, but colour is ignored where both alphas are 0, since
        // nothing of it can be seen.
        for (int i = 0; i < 4; ++i)
          if (std::abs(have[i] - want[i]) > 1 && !(i < 3 && have[3] == 0 && want[3] == 0)) ++bad;
        // The one-level tolerance would let 254 pass as white, so full range is checked exactly
        // here.
        if (x == 0 && y == 0) {
          EXPECT_EQ(got, rt::RGB(255, 255, 255));  // white is white
          EXPECT_EQ(p->Alpha(x, y), 255);
        }
      }
    EXPECT_EQ(bad, 0);
  }
}

// ---- alpha that is not meant as alpha ----------------------------------------

TEST(Alpha, FilesWhoseAlphaIsNotMeantAsAlpha) {
  QImage colours = fx::Pattern(300, 300);
  // Alpha zero throughout the region, opaque below it.
  QImage zeroTop = colours.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) {
      const QRgb c = zeroTop.pixel(x, y);
      // ARGB32 is not premultiplied, so the colours survive under alpha 0; the cases expected to
      // be opaque compare against them.
      zeroTop.setPixel(x, y, qRgba(qRed(c), qGreen(c), qBlue(c), y < 61 ? 0 : 255));
    }
  // Icon entries of that picture with an empty AND mask (nothing masked).
  auto iconOf = [](const QImage& img) {
    fx::IconEntry e = fx::IconDibEntry(img, 32);
    // The mask is the last part of the entry's data, one bit per pixel with padded rows: 300
    // pixels take 40 bytes a row, 12000 in all. A zero bit leaves its pixel shown.
    const std::size_t mask = fx::Stride(img.width(), 1) * img.height();
    std::fill(e.data.end() - static_cast<std::ptrdiff_t>(mask), e.data.end(), 0);
    return e;
  };
  // The crop ends at row 61, so every fourth byte is 0; a loader that took it for alpha would show
  // nothing.
  fx::DibLayout plain32 = Argb32(zeroTop.copy(0, 0, 80, 61));
  plain32.headerSize = 40;
  plain32.compression = 0;
  struct Case {
    const char* what;
    std::string path;
    bool opaque;  // the region shows opaque with its colours; else transparent
  };
  // All four files start with the same rows of alpha 0. Three of them also hold opaque rows from
  // 61 down, and the cases differ in whether those rows count.
  const Case cases[] = {
      {"32-bit BMP without bit fields: the fourth byte is not alpha",
       SaveBmp(plain32, "rgb32zero.bmp"), true},
      {"bit-field BMP whose alpha is zero throughout its region",
       SaveBmp(Argb32(zeroTop.copy(0, 0, 80, 200)), "bfzero.bmp"), true},
      {"icon entry of 256 x 256: alpha below the region counts, so it is alpha",
       Save(fx::IconFile({iconOf(zeroTop.copy(0, 0, 256, 256))}, false), "zero256.ico"), false},
      {"icon entry larger than 256 x 256: judged by its region, the mask applies",
       Save(fx::IconFile({iconOf(zeroTop)}, false), "zero300.ico"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const rt::PicturePtr p = rt::LoadPicture(c.path);
    int bad = 0;
    for (int y = 0; y < p->region.height; ++y)
      for (int x = 0; x < p->region.width; ++x) {
        const QRgb q = colours.pixel(x, y);
        if (c.opaque)
          bad += !p->isOpaque(x, y) || p->region.at(x, y) != rt::RGB(qRed(q), qGreen(q), qBlue(q));
        else
          bad += !p->isTransparent(x, y);
      }
    EXPECT_EQ(bad, 0);
  }
  // An icon whose alpha is zero everywhere takes its AND mask.
  QImage allZero = colours.copy(0, 0, 32, 32).convertToFormat(QImage::Format_ARGB32);
  // The alpha is not zero yet: one pixel in three gets 0 and the others 255, so that the entry
  // built from it carries a matching AND mask.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      allZero.setPixel(x, y, (allZero.pixel(x, y) & 0x00FFFFFFu) | ((x + y) % 3 ? 0xFF000000u : 0));
  fx::IconEntry masked = fx::IconDibEntry(allZero, 32);
  // Alpha is the fourth byte of each pixel after the 40-byte header: 43, 47 and so on. The loop
  // stops at 40 + 4096, before the mask, which is then the only record of what is transparent.
  for (std::size_t i = 40 + 3; i < 40 + 32 * 32 * 4; i += 4) masked.data[i] = 0;
  const rt::PicturePtr m = rt::LoadPicture(Save(fx::IconFile({masked}, false), "zeromask.ico"));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) EXPECT_EQ(m->isOpaque(x, y), (x + y) % 3 != 0) << x << "," << y;
}

}  // namespace
