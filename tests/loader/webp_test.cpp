// WebP: lossy, lossless and alpha against Qt's plugin and dwebp, files that
// cwebp writes, an animation's first frame on its canvas, the region against
// a full decode, and bad files.
#include <gtest/gtest.h>

#include <cstdlib>

#include "loader/format_checks.h"
#include "loader/format_fixtures.h"
#include "loader/test_util.h"
#include "runtime/errors.h"

namespace {

using fx::Bytes;
using lt::DecodeError;
using lt::Save;

bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The picture as dwebp decodes it, or a null image.
QImage Dwebp(const std::string& path) {
  const std::string png = path + ".dwebp.png";
  if (std::system(("dwebp -quiet '" + path + "' -o '" + png + "'").c_str()) != 0) return {};
  QImage img(QString::fromStdString(png));
  std::remove(png.c_str());
  return img;
}

TEST(Webp, LossyLosslessAndAlphaAsOtherDecodersShowThem) {
  struct Case {
    const char* name;
    bool alpha;
    bool lossless;
  };
  for (const Case& c : {Case{"lossy", false, false}, Case{"lossy with alpha", true, false},
                        Case{"lossless", false, true}, Case{"lossless with alpha", true, true}}) {
    const QImage img = fx::Pattern(83, 67, c.alpha);
    const std::string path = Save(ffx::WebpFile(img, c.lossless), "variant.webp");
    // Lossless keeps every pixel as written.
    if (c.lossless) {
      EXPECT_TRUE(ffx::LoadsAs(path, img, 0, {100, 100})) << c.name;
    }
    // Qt composes premultiplied: a step of rounding apart.
    EXPECT_TRUE(ffx::LoadsAs(path, QImage(QString::fromStdString(path)), 1, {100, 100})) << c.name;
    if (HaveTool("dwebp")) {
      EXPECT_TRUE(ffx::LoadsAs(path, Dwebp(path), 0, {100, 100})) << c.name << " against dwebp";
    }
  }
}

TEST(Webp, WrittenByCwebp) {
  if (!HaveTool("cwebp") || !HaveTool("dwebp")) GTEST_SKIP() << "cwebp and dwebp are not installed";
  const std::string png = lt::TempPath("cwebp_src.png");
  fx::Pattern(90, 70, true).save(QString::fromStdString(png));
  for (const std::string args : {"-q 75", "-lossless", "-q 50 -alpha_q 40", "-near_lossless 60",
                                 "-q 90 -sharp_yuv -alpha_filter best"}) {
    const std::string out = lt::TempPath("cwebp.webp");
    ASSERT_EQ(std::system(("cwebp -quiet " + args + " '" + png + "' -o '" + out + "'").c_str()), 0);
    EXPECT_TRUE(ffx::LoadsAs(out, Dwebp(out), 0, {100, 100})) << args;
  }
}

TEST(Webp, AnimationShowsItsFirstFrameAtItsOffset) {
  const QImage first = fx::Pattern(30, 20, true), second = fx::Pattern(60, 50);
  struct Case {
    const char* name;
    int canvasW, canvasH, x, y;
    bool lossless;
  };
  for (const Case& c : {Case{"lossless frame inside", 60, 50, 10, 6, true},
                        Case{"lossy frame at the corner", 60, 50, 0, 0, false},
                        Case{"frame beyond the region", 300, 200, 100, 80, true},
                        Case{"frame across the region's edge", 120, 90, 50, 50, true}}) {
    const Bytes file = ffx::AnimatedWebp(c.canvasW, c.canvasH,
                                         {{first, c.x, c.y, c.lossless}, {second, 0, 0, false}});
    const std::string path = Save(file, "anim.webp");
    // The canvas transparent, the first frame drawn at its offset: exactly
    // for a lossless frame, as libwebp's still decoder shows the frame for a
    // lossy one.
    QImage frame = first;
    if (!c.lossless)
      frame = QImage(QString::fromStdString(Save(ffx::WebpFile(first, false, 80), "frame.webp")));
    QImage expected(c.canvasW, c.canvasH, QImage::Format_ARGB32);
    expected.fill(Qt::transparent);
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x)
        expected.setPixel(c.x + x, c.y + y,
                          frame.convertToFormat(QImage::Format_ARGB32).pixel(x, y));
    EXPECT_TRUE(ffx::LoadsAs(path, expected, c.lossless ? 0 : 1)) << c.name;
  }
}

TEST(Webp, RegionEqualsFullDecode) {
  const QImage img = fx::Pattern(700, 300, true);
  for (const auto& [lossless, alpha] : {std::pair{false, false}, {false, true}, {true, true}}) {
    const std::string path = Save(
        ffx::WebpFile(alpha ? img : img.convertToFormat(QImage::Format_RGB32), lossless, 80, 0),
        "region.webp");
    for (rt::LoadRegion r : {rt::LoadRegion{71, 61}, rt::LoadRegion{200, 17}})
      EXPECT_TRUE(ffx::RegionMatchesFull(path, r)) << lossless << alpha;
  }
}

TEST(Webp, BadFiles) {
  const Bytes lossy = ffx::WebpFile(fx::Pattern(200, 150), false);
  const Bytes lossless = ffx::WebpFile(fx::Pattern(200, 150), true);
  auto cut = [](const Bytes& b, double keep) {
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(b.size() * keep));
  };
  auto with = [](Bytes b, std::size_t at, std::initializer_list<int> v) {
    for (int x : v) b[at++] = static_cast<std::uint8_t>(x);
    return b;
  };
  // A lossy frame without its start code; a lossless one garbled after its
  // header.
  const Bytes garbled = with(lossy, 23, {0x11, 0x22, 0x33});
  Bytes garbledLossless = lossless;
  for (std::size_t i = 25; i < garbledLossless.size(); ++i)
    garbledLossless[i] = static_cast<std::uint8_t>(i * 97);
  // An animation canvas of 16 million pixels a side.
  Bytes hugeCanvas = ffx::AnimatedWebp(60, 50, {{fx::Pattern(30, 20), 0, 0, true}});
  hugeCanvas = with(hugeCanvas, 24, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  // A frame that does not fit its canvas.
  const Bytes outside =
      with(ffx::AnimatedWebp(60, 50, {{fx::Pattern(30, 20), 0, 0, true}}), 24, {9, 0, 0, 9, 0, 0});
  // A RIFF of no image at all.
  const Bytes noImage = {'R', 'I', 'F', 'F', 12,  0,   0, 0, 'W', 'E',
                         'B', 'P', 'X', 'Y', 'Z', ' ', 0, 0, 0,   0};
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"cut lossy", cut(lossy, 0.6), "Die Datei ist unvollständig."},
      {"cut lossless", cut(lossless, 0.6), "Die Datei ist unvollständig."},
      {"cut in the header", cut(lossy, 0.02), "Die Datei ist unvollständig."},
      {"damaged lossy", garbled, "Die Datei ist beschädigt."},
      {"damaged lossless", garbledLossless, "Die Datei ist beschädigt."},
      {"huge canvas", hugeCanvas, "Das Bild ist zu groß."},
      {"frame outside its canvas", outside, "Die Datei ist beschädigt."},
      {"no image", noImage, "Die Datei ist beschädigt."},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeError(c.file), c.message) << c.what;
  // 16383 x 16383 lossless of one colour (a flat picture's header made
  // larger: its one colour costs no bits per pixel): a few hundred bytes,
  // and only the region's rows are decoded.
  QImage flat(64, 64, QImage::Format_RGB32);
  flat.fill(qRgb(10, 200, 30));
  Bytes bomb = ffx::WebpFile(flat, true, 100, 0);
  ASSERT_EQ(bomb[20], 0x2F);  // the lossless signature after the chunk header
  const std::uint32_t bits =
      bomb[21] | (bomb[22] << 8) | (bomb[23] << 16) | (static_cast<std::uint32_t>(bomb[24]) << 24);
  const std::uint32_t big = (bits & 0xF0000000u) | 16382u | (16382u << 14);
  for (int i = 0; i < 4; ++i) bomb[21 + i] = static_cast<std::uint8_t>(big >> (8 * i));
  const rt::PicturePtr p = rt::DecodePicture(bomb);
  EXPECT_EQ(p->width, 16383);
  EXPECT_EQ(p->region.at(70, 60), rt::RGB(10, 200, 30));
}

}  // namespace
