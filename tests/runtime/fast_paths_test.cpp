// The fast paths behind the per-event costs of the tools (bench/editor):
// the rasteriser paints boxes and circles row by row in spans, the picture
// box composes its picture row by row and takes a snapshot of its own image
// (Picture := Image, every release) as its own composition. These check
// them against the per-pixel rules they replace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "runtime/picture_box.h"
#include "runtime/raster.h"

namespace {

using rt::Bitmap;
using rt::Color;
using rt::raster::Mode;
using rt::raster::Pen;

void ApplyOne(Bitmap& bm, int x, int y, Color c, Mode mode) {
  Color& px = bm.at(x, y);
  px = mode == Mode::Invert ? (px ^ 0x00FFFFFFu) : c;
}

// The per-pixel rules: every pixel of the clipped bounding box decided on
// its own.
void ReferenceBox(Bitmap& bm, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                  const Pen& pen) {
  const std::int64_t lim = rt::raster::kPixelPositionLimit;
  auto clamp = [lim](std::int64_t v) { return std::clamp(v, -lim, lim); };
  const std::int64_t l = clamp(std::min(x1, x2)), r = clamp(std::max(x1, x2));
  const std::int64_t t = clamp(std::min(y1, y2)), b = clamp(std::max(y1, y2));
  const std::int64_t lo = (std::max(pen.width, 1) - 1) / 2, hi = std::max(pen.width, 1) / 2;
  const std::int64_t il = l + hi + 1, ir = r - lo - 1, it = t + hi + 1, ib = b - lo - 1;
  for (int y = 0; y < bm.height; ++y)
    for (int x = 0; x < bm.width; ++x) {
      if (x < l - lo || x > r + hi || y < t - lo || y > b + hi) continue;
      const bool inner = y >= it && y <= ib && x >= il && x <= ir;
      if (!inner)
        ApplyOne(bm, x, y, pen.color, pen.mode);
      else if (pen.filled)
        ApplyOne(bm, x, y, pen.fill, pen.mode);
    }
}

void ReferenceCircle(Bitmap& bm, std::int64_t cx, std::int64_t cy, double radius, const Pen& pen) {
  if (!(radius >= 0)) return;
  const std::int64_t lim = rt::raster::kPixelPositionLimit;
  cx = std::clamp(cx, -lim, lim), cy = std::clamp(cy, -lim, lim);
  const double half = std::max(pen.width, 1) / 2.0;
  const double outer = radius + half;
  const double inner = std::max(radius - half, 0.0);
  const double outer2 = outer * outer, inner2 = inner * inner;
  const bool hasInner = radius - half > 0;
  // Only pixels within `reach` of the centre (at most the coordinate limit).
  const auto reach = static_cast<std::int64_t>(std::min(outer + 1.0, static_cast<double>(lim)));
  for (int y = 0; y < bm.height; ++y) {
    if (y < cy - reach || y > cy + reach) continue;
    const double dy = static_cast<double>(y - cy);
    for (int x = 0; x < bm.width; ++x) {
      if (x < cx - reach || x > cx + reach) continue;
      const double dx = static_cast<double>(x - cx);
      const double d2 = dx * dx + dy * dy;
      if (d2 >= outer2) continue;
      if (hasInner && d2 < inner2) {
        if (pen.filled) ApplyOne(bm, x, y, pen.fill, pen.mode);
      } else {
        ApplyOne(bm, x, y, pen.color, pen.mode);
      }
    }
  }
}

Bitmap Patterned(int w, int h) {
  Bitmap bm(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bm.at(x, y) = rt::RGB(x * 5 + 3, y * 3 + 1, x ^ y);
  return bm;
}

TEST(RasterSpans, BoxesAndCirclesPaintTheSamePixelsAsThePerPixelRules) {
  const std::uint64_t seed = 0xB0C5C1C1Eu;
  std::mt19937_64 rng(seed);
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
  auto coord = [&](int size) -> std::int64_t {
    switch (below(5)) {
      case 0:
        return below(2) ? (std::int64_t{1} << 30) : -(std::int64_t{1} << 30);  // clamped
      case 1:
        return below(2000) - 1000;
      default:
        return below(size + 20) - 10;
    }
  };
  const double radii[] = {0,   0.5, 2,    2.5, 2.75,   3,
                          7.3, 30,  46.1, 1e3, 3.4e38, std::numeric_limits<double>::infinity()};
  for (int i = 0; i < 20000; ++i) {
    const int w = below(3) == 0 ? 1 + below(9) : 71, h = below(3) == 0 ? 1 + below(9) : 61;
    Pen pen;
    pen.width = below(4) == 0 ? below(12) : (below(2) ? 5 : 1);
    pen.color = 0x123456;
    pen.fill = 0x00FF00;
    pen.mode = below(2) ? Mode::Invert : Mode::Copy;
    pen.filled = below(2) == 0;
    Bitmap got = Patterned(w, h), want = got;
    const bool circle = below(2) == 0;
    std::int64_t a = coord(w), b = coord(h), c = coord(w), d = coord(h);
    double radius = 0;
    if (circle) {
      radius =
          below(3) == 0 ? radii[below(static_cast<int>(std::size(radii)))] : below(60000) / 1000.0;
      rt::raster::Circle(got, a, b, radius, pen);
      ReferenceCircle(want, a, b, radius, pen);
    } else {
      rt::raster::Box(got, a, b, c, d, pen);
      ReferenceBox(want, a, b, c, d, pen);
    }
    ASSERT_EQ(got, want) << "seed " << seed << " case " << i << (circle ? " circle " : " box ") << a
                         << "," << b << " " << (circle ? radius : static_cast<double>(c)) << ","
                         << d << " width " << pen.width << " " << w << "x" << h
                         << (pen.filled ? " filled" : "")
                         << (pen.mode == Mode::Invert ? " invert" : " copy");
  }
}

TEST(RasterSpans, ThePictureBoxComposesItsPictureOverBackColorRowByRow) {
  struct Case {
    int w, h;
    bool mask;
  };
  for (const Case c : {Case{71, 61, false}, Case{80, 70, false}, Case{20, 9, false},
                       Case{71, 61, true}, Case{33, 70, true}, Case{0, 0, false}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.mask ? " masked" : ""));
    rt::Platform platform;
    rt::PictureBox box("Picture1", platform);
    box.Move(0, 0, 71, 61);
    box.BackColor = 0x00ABCDEF;
    auto p = std::make_shared<rt::Picture>();
    p->width = c.w;
    p->height = c.h;
    p->region = Patterned(std::min(c.w, 71), std::min(c.h, 61));
    for (Color& px : p->region.pixels) px |= 0xFF000000u;  // bits above the colour are dropped
    if (c.mask) {
      p->alpha.resize(p->region.pixels.size());
      for (std::size_t i = 0; i < p->alpha.size(); ++i) p->alpha[i] = (i * 7) % 3 != 0 ? 255 : 0;
    }
    box.SetPicture(p);
    const Bitmap& img = box.Image()->region;
    ASSERT_EQ(img.width, 71);
    ASSERT_EQ(img.height, 61);
    for (int y = 0; y < 61; ++y)
      for (int x = 0; x < 71; ++x) {
        const bool inPicture = x < p->region.width && y < p->region.height;
        const Color want =
            inPicture && p->isOpaque(x, y) ? (p->region.at(x, y) & 0x00FFFFFFu) : 0x00ABCDEFu;
        ASSERT_EQ(img.at(x, y), want) << x << "," << y;
      }
  }
}

// The flood fill against a plain breadth-first fill over 4-neighbours.
TEST(RasterSpans, TheFloodFillFillsExactlyTheFourConnectedArea) {
  std::mt19937_64 rng(0xF100Du);
  for (int i = 0; i < 3000; ++i) {
    const int w = 1 + static_cast<int>(rng() % 71), h = 1 + static_cast<int>(rng() % 61);
    const int colours = 1 + static_cast<int>(rng() % 3);
    Bitmap bm(w, h);
    for (Color& px : bm.pixels) px = static_cast<Color>(rng() % colours);
    const int x = static_cast<int>(rng() % (w + 2)) - 1, y = static_cast<int>(rng() % (h + 2)) - 1;
    const Color target = static_cast<Color>(rng() % colours), fill = 7;
    Bitmap want = bm;
    if (want.contains(x, y) && want.at(x, y) == target) {
      std::vector<std::pair<int, int>> todo{{x, y}};
      want.at(x, y) = fill;
      while (!todo.empty()) {
        const auto [px, py] = todo.back();
        todo.pop_back();
        const int nb[4][2] = {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
        for (const auto& n : nb)
          if (want.contains(n[0], n[1]) && want.at(n[0], n[1]) == target) {
            want.at(n[0], n[1]) = fill;
            todo.push_back({n[0], n[1]});
          }
      }
    }
    const bool filled = rt::raster::FloodFill(bm, x, y, target, fill);
    ASSERT_EQ(bm, want) << "case " << i;
    ASSERT_EQ(filled, bm.contains(x, y) && want.at(x, y) == fill && fill != target) << i;
  }
}

// Picture := Image, then anything that could make the image differ from
// the snapshot: the result is what composing the snapshot gives.
TEST(OwnImage, ASnapshotOfTheBoxsOwnImageComposesToItsOwnPixels) {
  rt::Platform platform;
  rt::PictureBox box("Picture1", platform);
  box.Move(0, 0, 71, 61);
  box.BackColor = 0x00102030;
  box.SetPicture(rt::MakePicture(Patterned(40, 30)));
  box.SetAutoRedraw(true);
  box.DrawWidth = 5;
  box.Line(3, 3, 60, 50, true);
  const rt::PicturePtr snapshot = box.Image();
  const Bitmap drawn = snapshot->region;
  box.SetPicture(snapshot);
  EXPECT_EQ(box.Image()->region, drawn);
  box.Refresh();
  box.SetAutoRedraw(false);
  EXPECT_EQ(box.Image()->region, drawn);
  EXPECT_EQ(box.ScreenImage(), drawn);
  // BackColor is covered everywhere by the opaque snapshot.
  box.BackColor = 0x00FFFFFF;
  EXPECT_EQ(box.Image()->region, drawn);
  // A new stroke starts from it and draws on a copy, not on the snapshot.
  box.SetAutoRedraw(true);
  EXPECT_EQ(box.Image()->region, drawn);
  box.PSet(1, 1, 0x00ABCDEF);
  EXPECT_EQ(box.Image()->region.at(1, 1), 0x00ABCDEFu);
  EXPECT_EQ(snapshot->region, drawn) << "the snapshot stays as it was";
  box.SetAutoRedraw(false);
  EXPECT_EQ(box.Image()->region, drawn) << "AutoRedraw off: BackColor with Picture";
  // Another size of the box (the canvas never changes its own; a size
  // change takes effect at the next AutoRedraw change): composed anew, the
  // snapshot cut off.
  box.Move(0, 0, 20, 10);
  box.SetAutoRedraw(false);
  const Bitmap& small = box.Image()->region;
  ASSERT_EQ(small.width, 20);
  ASSERT_EQ(small.height, 10);
  EXPECT_EQ(small.at(19, 9), drawn.at(19, 9));
  // A picture not from this box is composed as always.
  rt::PictureBox other("Other", platform);
  other.Move(0, 0, 71, 61);
  other.BackColor = 0x00445566;
  other.SetPicture(snapshot);
  other.SetAutoRedraw(true);
  EXPECT_EQ(other.Image()->region, drawn);
  other.SetPicture(rt::MakePicture(Patterned(10, 10)));
  other.SetAutoRedraw(false);
  EXPECT_EQ(other.Image()->region.at(50, 50), 0x00445566u);
}

}  // namespace
