// The metafile player: records built byte by byte, pixels as GDI draws them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "loader/fixtures.h"
#include "loader/hostile_files.h"
#include "loader/test_util.h"
#include "runtime/errors.h"
#include "runtime/loader/picture_loader.h"
#include "runtime/loader/wmf_player.h"

#include <QImage>

namespace {

using fx::Bytes;
using fx::ColorRef;

constexpr rt::Color kRed = rt::RGB(255, 0, 0), kGreen = rt::RGB(0, 255, 0),
                    kBlue = rt::RGB(0, 0, 255), kMagenta = rt::RGB(255, 0, 255);

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes W16(int v) {
  Bytes b;
  fx::Put16(b, v);
  return b;
}

fx::Wmf& Pen(fx::Wmf& w, int style, int width, rt::Color c) {
  return w.Rec(0x02FA, {style, width, 0}, ColorRef(rt::RedOf(c), rt::GreenOf(c), rt::BlueOf(c)));
}
fx::Wmf& Brush(fx::Wmf& w, int style, rt::Color c, int hatch = 0) {
  return w.Rec(0x02FC, {style},
               Cat(ColorRef(rt::RedOf(c), rt::GreenOf(c), rt::BlueOf(c)), W16(hatch)));
}

rt::PicturePtr Decode(const Bytes& b, rt::LoadRegion r = {}) {
  return rt::DecodePicture(b, r);
}

void Seed(const Bytes& b, const std::string& name) {
  const char* dir = std::getenv("QUILLET_WRITE_CORPUS");
  if (!dir) return;
  std::filesystem::create_directories(std::string(dir) + "/wmf");
  fx::WriteFile(std::string(dir) + "/wmf/" + name, b);
}

bool Is(const rt::PicturePtr& p, int x, int y, rt::Color c) {
  return p->isOpaque(x, y) && p->region.at(x, y) == c;
}
bool Clear(const rt::PicturePtr& p, int x, int y) {
  return !p->isOpaque(x, y);
}

// A placeable metafile of 71 x 61 pixels, one logical unit a pixel.
fx::Wmf Base() {
  fx::Wmf w;
  w.Rec(0x0103, {8});       // SetMapMode(MM_ANISOTROPIC)
  w.Rec(0x020B, {0, 0});    // SetWindowOrg(0, 0)
  w.Rec(0x020C, {61, 71});  // SetWindowExt(71, 61)
  return w;
}
Bytes Placeable(const fx::Wmf& w) {
  return w.Build(96, 0, 0, 71, 61);
}

TEST(Wmf, RectangleWithOnePixelPenAndSolidBrush) {
  fx::Wmf w = Base();
  Pen(w, 0, 0, kRed);   // object 0
  Brush(w, 0, kGreen);  // object 1
  w.Rec(0x012D, {0}).Rec(0x012D, {1});
  w.Rec(0x041B, {20, 30, 5, 5});  // Rectangle(5, 5, 30, 20)
  const Bytes b = Placeable(w);
  Seed(b, "rect.wmf");
  auto p = Decode(b);
  EXPECT_EQ(p->width, 71);
  EXPECT_EQ(p->height, 61);
  EXPECT_TRUE(Is(p, 5, 5, kRed));
  EXPECT_TRUE(Is(p, 29, 5, kRed));
  EXPECT_TRUE(Is(p, 29, 19, kRed));
  EXPECT_TRUE(Is(p, 5, 19, kRed));
  EXPECT_TRUE(Is(p, 17, 5, kRed));
  EXPECT_TRUE(Is(p, 6, 6, kGreen));
  EXPECT_TRUE(Is(p, 28, 18, kGreen));
  EXPECT_TRUE(Clear(p, 30, 12));
  EXPECT_TRUE(Clear(p, 12, 20));
  EXPECT_TRUE(Clear(p, 4, 4));
}

TEST(Wmf, LinesLeaveOutTheirEndPoint) {
  fx::Wmf w = Base();
  Pen(w, 0, 1, kBlue);
  w.Rec(0x012D, {0});
  w.Rec(0x0214, {40, 5}).Rec(0x0213, {40, 60});  // MoveTo(5,40) LineTo(60,40)
  w.Rec(0x0214, {10, 2}).Rec(0x0213, {20, 12});  // a diagonal
  w.Rec(0x0325, {3, 50, 50, 60, 50, 60, 58});    // Polyline
  auto p = Decode(Placeable(w));
  for (int x = 5; x < 60; ++x) EXPECT_TRUE(Is(p, x, 40, kBlue)) << x;
  EXPECT_TRUE(Clear(p, 60, 40));
  EXPECT_TRUE(Clear(p, 4, 40));
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(Is(p, 2 + i, 10 + i, kBlue)) << i;
  EXPECT_TRUE(Clear(p, 12, 20));
  EXPECT_TRUE(Is(p, 55, 50, kBlue));
  EXPECT_TRUE(Is(p, 60, 57, kBlue));
  EXPECT_TRUE(Clear(p, 60, 58));
}

TEST(Wmf, SetPixelAndDefaultPenAndBrush) {
  fx::Wmf w = Base();
  w.Rec(0x041F, {}, Cat(ColorRef(255, 0, 255), Cat(W16(2), W16(3))));  // SetPixel(3, 2)
  w.Rec(0x041B, {30, 30, 20, 20});  // default black pen, white brush
  auto p = Decode(Placeable(w));
  EXPECT_TRUE(Is(p, 3, 2, kMagenta));
  EXPECT_TRUE(Clear(p, 2, 2));
  EXPECT_TRUE(Is(p, 20, 20, 0));
  EXPECT_TRUE(Is(p, 25, 25, 0xFFFFFF));
}

TEST(Wmf, NullPenFillsOnePixelLess) {
  fx::Wmf w = Base();
  Pen(w, 5, 0, 0);
  Brush(w, 0, kGreen);
  w.Rec(0x012D, {0}).Rec(0x012D, {1});
  w.Rec(0x041B, {10, 10, 5, 5});
  auto p = Decode(Placeable(w));
  EXPECT_TRUE(Is(p, 5, 5, kGreen));
  EXPECT_TRUE(Is(p, 8, 8, kGreen));
  EXPECT_TRUE(Clear(p, 9, 9));
  EXPECT_TRUE(Clear(p, 9, 5));
}

TEST(Wmf, EllipseInsideItsBox) {
  fx::Wmf w = Base();
  Pen(w, 0, 0, kRed);
  Brush(w, 0, kGreen);
  w.Rec(0x012D, {0}).Rec(0x012D, {1});
  w.Rec(0x0418, {31, 65, 5, 35});  // Ellipse(35, 5, 65, 31)
  auto p = Decode(Placeable(w));
  EXPECT_TRUE(Is(p, 35, 17, kRed) || Is(p, 35, 18, kRed));
  EXPECT_TRUE(Is(p, 64, 17, kRed) || Is(p, 64, 18, kRed));
  EXPECT_TRUE(Is(p, 49, 5, kRed) || Is(p, 50, 5, kRed));
  EXPECT_TRUE(Is(p, 49, 30, kRed) || Is(p, 50, 30, kRed));
  EXPECT_TRUE(Is(p, 50, 18, kGreen));
  EXPECT_TRUE(Clear(p, 34, 18));
  EXPECT_TRUE(Clear(p, 65, 18));
  EXPECT_TRUE(Clear(p, 35, 5));
  EXPECT_TRUE(Clear(p, 64, 30));
  EXPECT_TRUE(Clear(p, 50, 31));
  // The outline is closed: every row of the box has exactly two red runs or one.
  for (int y = 6; y < 30; ++y) {
    int runs = 0;
    for (int x = 35; x < 65; ++x)
      if (Is(p, x, y, kRed) && !Is(p, x - 1, y, kRed)) ++runs;
    EXPECT_EQ(runs, 2) << y;
  }
}

TEST(Wmf, PolygonFillRuleAndWidePen) {
  fx::Wmf w = Base();
  Pen(w, 5, 0, 0);
  Brush(w, 0, kBlue);
  w.Rec(0x012D, {0}).Rec(0x012D, {1});
  w.Rec(0x0324, {4, 10, 10, 20, 10, 20, 20, 10, 20});  // a square
  Pen(w, 0, 5, kRed);                                  // object 2
  w.Rec(0x012D, {2});
  w.Rec(0x0214, {40, 30}).Rec(0x0213, {40, 60});
  auto p = Decode(Placeable(w));
  EXPECT_TRUE(Is(p, 10, 10, kBlue));
  EXPECT_TRUE(Is(p, 19, 19, kBlue));
  EXPECT_TRUE(Clear(p, 20, 15));
  EXPECT_TRUE(Clear(p, 15, 20));
  for (int y = 38; y <= 42; ++y) EXPECT_TRUE(Is(p, 45, y, kRed)) << y;
  EXPECT_TRUE(Clear(p, 45, 37));
  EXPECT_TRUE(Clear(p, 45, 43));
}

TEST(Wmf, ObjectSlotsSaveAndRestore) {
  fx::Wmf w = Base();
  Pen(w, 0, 0, kRed);   // slot 0
  Brush(w, 1, 0);       // slot 1: hollow
  w.Rec(0x01F0, {0});   // delete slot 0
  Pen(w, 0, 0, kBlue);  // slot 0 again
  w.Rec(0x012D, {0}).Rec(0x012D, {1});
  w.Rec(0x001E, {});     // SaveDC
  Pen(w, 0, 0, kGreen);  // slot 2
  w.Rec(0x012D, {2});
  w.Rec(0x0127, {static_cast<int>(0xFFFF)});  // RestoreDC(-1)
  w.Rec(0x041B, {20, 20, 10, 10});
  auto p = Decode(Placeable(w));
  EXPECT_TRUE(Is(p, 10, 10, kBlue));
  EXPECT_TRUE(Clear(p, 15, 15));  // hollow brush
}

TEST(Wmf, PlaceableFrameScalesToTheScreen) {
  // 1440 units an inch, a frame of 1500 x 900 units: 100 x 60 pixels.
  fx::Wmf w;
  w.Rec(0x0103, {8}).Rec(0x020B, {0, 0}).Rec(0x020C, {900, 1500});
  Pen(w, 5, 0, 0);
  Brush(w, 0, kRed);
  w.Rec(0x012D, {0}).Rec(0x012D, {1});
  w.Rec(0x041B, {315, 465, 150, 150});  // (10,10)-(31,21) in pixels
  auto p = Decode(w.Build(1440, 0, 0, 1500, 900));
  EXPECT_EQ(p->width, 100);
  EXPECT_EQ(p->height, 60);
  EXPECT_TRUE(Is(p, 10, 10, kRed));
  EXPECT_TRUE(Is(p, 29, 19, kRed));
  EXPECT_TRUE(Clear(p, 9, 10));
  EXPECT_TRUE(Clear(p, 30, 20));
}

TEST(Wmf, PlaceableFrameFollowsTheLoadResolution) {
  // The same metafile (1440 units an inch, a red box over units 150-465 by
  // 150-315, then in twips a green pixel at 900, 600 below the origin) at the
  // resolution each load asks for, in twips a pixel.
  fx::Wmf w;
  w.Rec(0x0103, {8}).Rec(0x020B, {0, 0}).Rec(0x020C, {900, 1500});
  Pen(w, 5, 0, 0);
  Brush(w, 0, kRed);
  w.Rec(0x012D, {0}).Rec(0x012D, {1});
  w.Rec(0x041B, {315, 465, 150, 150});
  w.Rec(0x0103, {6});  // SetMapMode(MM_TWIPS)
  w.Rec(0x041F, {}, Cat(ColorRef(0, 255, 0), Cat(W16(-600), W16(900))));
  const Bytes file = w.Build(1440, 0, 0, 1500, 900);
  struct Case {
    float tx, ty;
    int width, height;
    int x0, y0, x1, y1;  // the box's first and last pixels
  };
  for (const Case& c :
       {Case{15, 15, 100, 60, 10, 10, 29, 19}, Case{10, 10, 150, 90, 15, 15, 45, 30},
        Case{10, 15, 150, 60, 15, 10, 45, 19}}) {
    SCOPED_TRACE(c.tx);
    SCOPED_TRACE(c.ty);
    auto p = Decode(file, {200, 100, c.tx, c.ty});
    EXPECT_EQ(p->width, c.width);
    EXPECT_EQ(p->height, c.height);
    EXPECT_TRUE(Is(p, c.x0, c.y0, kRed));
    EXPECT_TRUE(Is(p, c.x1, c.y1, kRed));
    EXPECT_TRUE(Clear(p, c.x0 - 1, c.y0));
    EXPECT_TRUE(Clear(p, c.x1 + 1, c.y1 + 1));
    EXPECT_TRUE(Is(p, static_cast<int>(900 / c.tx), static_cast<int>(600 / c.ty), kGreen));
  }
}

TEST(Wmf, WindowOriginMovesTheDrawing) {
  fx::Wmf w;
  w.Rec(0x0103, {8}).Rec(0x020B, {100, 200}).Rec(0x020C, {61, 71});
  w.Rec(0x041F, {}, Cat(ColorRef(0, 255, 0), Cat(W16(105), W16(207))));
  auto p = Decode(w.Build(96, 200, 100, 271, 161));
  EXPECT_TRUE(Is(p, 7, 5, kGreen));
}

TEST(Wmf, PlainMetafileTakesItsWindow) {
  fx::Wmf w;
  w.Rec(0x0103, {8}).Rec(0x020B, {0, 0}).Rec(0x020C, {50, 100});
  Brush(w, 0, kGreen);
  w.Rec(0x012D, {0});
  w.Rec(0x041B, {50, 100, 0, 0});
  const Bytes b = w.BuildPlain();
  Seed(b, "plain.wmf");
  auto p = Decode(b);
  EXPECT_EQ(p->width, 100);
  EXPECT_EQ(p->height, 50);
  EXPECT_TRUE(Is(p, 0, 0, 0));
  EXPECT_TRUE(Is(p, 5, 5, kGreen));
  // Without a window: what it draws, from the origin.
  fx::Wmf v;
  v.Rec(0x041F, {}, Cat(ColorRef(255, 0, 0), Cat(W16(29), W16(39))));
  auto q = Decode(v.BuildPlain());
  EXPECT_EQ(q->width, 40);
  EXPECT_EQ(q->height, 30);
  EXPECT_TRUE(Is(q, 39, 29, kRed));
}

Bytes SmallDib() {  // 4 x 2, 24 bits, bottom-up: top row red green blue white
  fx::DibLayout s;
  s.width = 4;
  s.height = 2;
  s.bpp = 24;
  Bytes px;
  auto put = [&](rt::Color c) {
    px.push_back(static_cast<std::uint8_t>(rt::BlueOf(c)));
    px.push_back(static_cast<std::uint8_t>(rt::GreenOf(c)));
    px.push_back(static_cast<std::uint8_t>(rt::RedOf(c)));
  };
  // bottom row: black, magenta, black, magenta
  put(0), put(kMagenta), put(0), put(kMagenta);
  put(kRed), put(kGreen), put(kBlue), put(0xFFFFFF);
  s.pixels = px;
  return fx::Dib(s);
}

TEST(Wmf, DibBlitsScaleAndCopy) {
  fx::Wmf w = Base();
  // StretchDIB: rop SRCCOPY, usage 0, src (0,0,4,2) to dest (10,10,8,4).
  Bytes params;
  fx::Put32(params, 0x00CC0020);
  for (int v : {0, 2, 4, 0, 0, 4, 8, 10, 10}) fx::Put16(params, v);
  w.RecRaw(0x0F43, Cat(params, SmallDib()));
  // DIBBITBLT 1:1 at (30, 30).
  Bytes bb;
  fx::Put32(bb, 0x00CC0020);
  for (int v : {0, 0, 2, 4, 30, 30}) fx::Put16(bb, v);
  w.RecRaw(0x0940, Cat(bb, SmallDib()));
  const Bytes b = Placeable(w);
  Seed(b, "blit.wmf");
  auto p = Decode(b);
  EXPECT_TRUE(Is(p, 10, 10, kRed));
  EXPECT_TRUE(Is(p, 11, 11, kRed));
  EXPECT_TRUE(Is(p, 12, 10, kGreen));
  EXPECT_TRUE(Is(p, 17, 11, 0xFFFFFF));
  EXPECT_TRUE(Is(p, 12, 12, kMagenta));
  EXPECT_TRUE(Is(p, 10, 13, 0));
  EXPECT_TRUE(Clear(p, 18, 10));
  EXPECT_TRUE(Clear(p, 10, 14));
  EXPECT_TRUE(Is(p, 30, 30, kRed));
  EXPECT_TRUE(Is(p, 33, 30, 0xFFFFFF));
  EXPECT_TRUE(Is(p, 31, 31, kMagenta));
}

TEST(Wmf, ClipRectangle) {
  fx::Wmf w = Base();
  Pen(w, 5, 0, 0);
  Brush(w, 0, kRed);
  w.Rec(0x012D, {0}).Rec(0x012D, {1});
  w.Rec(0x0416, {20, 20, 10, 10});  // IntersectClipRect(10, 10, 20, 20)
  w.Rec(0x041B, {61, 71, 0, 0});
  auto p = Decode(Placeable(w));
  EXPECT_TRUE(Is(p, 10, 10, kRed));
  EXPECT_TRUE(Is(p, 19, 19, kRed));
  EXPECT_TRUE(Clear(p, 9, 10));
  EXPECT_TRUE(Clear(p, 20, 19));
}

TEST(Wmf, ArcsPiesChordsRoundRectsHatches) {
  fx::Wmf w = Base();
  Pen(w, 0, 0, kRed);
  Brush(w, 2, kBlue, 4);  // cross hatch
  w.Rec(0x012D, {0}).Rec(0x012D, {1});
  w.Rec(0x081A, {0, 20, 10, 30, 30, 30, 0, 0});     // Pie
  w.Rec(0x0830, {40, 35, 40, 60, 50, 60, 30, 35});  // Chord
  w.Rec(0x0817, {50, 5, 50, 25, 60, 30, 40, 5});    // Arc
  w.Rec(0x061C, {8, 8, 60, 70, 40, 40});            // RoundRect
  const Bytes b = Placeable(w);
  Seed(b, "shapes.wmf");
  auto p = Decode(b);
  int red = 0;
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 71; ++x) red += Is(p, x, y, kRed);
  EXPECT_GT(red, 100);
}

TEST(Wmf, RegionIsTheTopLeftOfALargeFrame) {
  fx::Wmf w;
  w.Rec(0x0103, {8}).Rec(0x020B, {0, 0}).Rec(0x020C, {4000, 6000});
  Brush(w, 0, kGreen);
  w.Rec(0x012D, {0});
  w.Rec(0x0418, {4000, 6000, 0, 0});
  for (int i = 0; i < 200; ++i) w.Rec(0x041B, {i * 20 + 10, i * 30 + 10, i * 20, i * 30});
  const Bytes b = w.Build(96, 0, 0, 6000, 4000);
  auto p = Decode(b);
  auto full = Decode(b, {300, 200});
  EXPECT_EQ(p->width, 6000);
  EXPECT_EQ(p->height, 4000);
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 71; ++x) {
      ASSERT_EQ(p->isOpaque(x, y), full->isOpaque(x, y));
      ASSERT_EQ(p->region.at(x, y), full->region.at(x, y));
    }
}

TEST(Wmf, PathsAroundTheRegionDrawAsWhereTheRegionHoldsThemWhole) {
  // Polygons, polygon sets and polylines with every kind of pen, most of
  // their points outside a frame of 400 x 400 or far beyond it, drawn once
  // into the whole frame and once shifted by the window origin so that the
  // 71 x 61 region shows a part of them: the part equals that part of the
  // whole. Shifts are whole multiples of 8, so hatches line up too. Short
  // wiggles start next to the parts' borders, where a pen's width decides
  // whether a segment reaches in.
  const std::vector<std::pair<int, int>> shifts = {{0, 0},     {64, 8},   {160, 200},
                                                   {328, 336}, {296, 40}, {8, 304}};
  std::mt19937 rng(99);
  const auto coord = [&] {
    return rng() % 10 < 7 ? static_cast<int>(rng() % 600) - 100
                          : static_cast<int>(rng() % 40001) - 20000;
  };
  const auto points = [&](Bytes& b, int n) {
    for (int i = 0; i < 2 * n; ++i) fx::Put16(b, coord());
  };
  const auto wiggle = [&](Bytes& b, int n) {
    const auto& [ox, oy] = shifts[rng() % shifts.size()];
    int x = ox + (rng() % 2 ? 71 : 0) + static_cast<int>(rng() % 17) - 8;
    int y = oy + (rng() % 2 ? 61 : 0) + static_cast<int>(rng() % 17) - 8;
    for (int i = 0; i < n; ++i) {
      fx::Put16(b, x);
      fx::Put16(b, y);
      x += static_cast<int>(rng() % 9) - 4;
      y += static_cast<int>(rng() % 9) - 4;
    }
  };
  const auto build = [&](int ox, int oy) {
    rng.seed(99);
    fx::Wmf w;
    w.Rec(0x0103, {8}).Rec(0x020B, {oy, ox}).Rec(0x020C, {400, 400});
    Pen(w, 0, 0, kRed);                         // 0: solid, one pixel
    Pen(w, 1, 0, kBlue);                        // 1: dashed, gaps in the background colour
    Pen(w, 2, 1, kGreen);                       // 2: dotted
    Pen(w, 0, 2, kMagenta);                     // 3: wide
    Pen(w, 0, 9, kBlue);                        // 4: wider
    Pen(w, 6, 5, kRed);                         // 5: inside frame
    Pen(w, 5, 0, 0);                            // 6: none
    Brush(w, 0, kGreen);                        // 7
    Brush(w, 2, kRed, 3);                       // 8: hatched
    Brush(w, 1, 0);                             // 9: none
    w.Rec(0x0201, {}, ColorRef(200, 200, 40));  // SetBkColor
    for (int k = 0; k < 400; ++k) {
      w.Rec(0x012D, {static_cast<int>(rng() % 7)}).Rec(0x012D, {7 + static_cast<int>(rng() % 3)});
      w.Rec(0x0106, {1 + static_cast<int>(rng() % 2)});  // SetPolyFillMode
      const int n = 2 + static_cast<int>(rng() % 30);
      Bytes b;
      switch (k < 60 ? k % 3 : 3) {
        case 0:  // Polygon
          fx::Put16(b, n);
          points(b, n);
          w.RecRaw(0x0324, b);
          break;
        case 1:  // Polyline
          fx::Put16(b, n);
          points(b, n);
          w.RecRaw(0x0325, b);
          break;
        case 2: {  // PolyPolygon of two
          const int m = 3 + static_cast<int>(rng() % 10);
          fx::Put16(b, 2);
          fx::Put16(b, n);
          fx::Put16(b, m);
          points(b, n + m);
          w.RecRaw(0x0538, b);
          break;
        }
        default:  // a short polyline next to a part's border
          fx::Put16(b, n);
          wiggle(b, n);
          w.RecRaw(0x0325, b);
      }
    }
    return w.Build(96, 0, 0, 400, 400);
  };
  const auto whole = Decode(build(0, 0), {400, 400});
  int drawn = 0;
  for (const auto& [ox, oy] : shifts) {
    SCOPED_TRACE(std::to_string(ox) + "," + std::to_string(oy));
    const auto part = Decode(build(ox, oy));
    for (int y = 0; y < 61; ++y)
      for (int x = 0; x < 71; ++x) {
        ASSERT_EQ(part->isOpaque(x, y), whole->isOpaque(x + ox, y + oy)) << x << "," << y;
        ASSERT_EQ(part->region.at(x, y), whole->region.at(x + ox, y + oy)) << x << "," << y;
        drawn += part->isOpaque(x, y);
      }
  }
  EXPECT_GT(drawn, 6 * 71 * 61 / 2);  // the paths cover much of each part
}

TEST(Wmf, BadMetafiles) {
  auto err = [](const Bytes& b) -> std::string {
    try {
      rt::DecodePicture(b);
    } catch (const rt::RuntimeError& e) {
      return e.what();
    }
    return "(loaded)";
  };
  fx::Wmf w = Base();
  w.Rec(0x041B, {20, 30, 5, 5});
  Bytes ok = Placeable(w);
  EXPECT_EQ(err(ok), "(loaded)");
  Bytes noEof(ok.begin(), ok.end() - 6);
  EXPECT_EQ(err(noEof), "Die Datei ist unvollständig.");
  Bytes cut(ok.begin(), ok.begin() + 40);
  EXPECT_EQ(err(cut), "Die Datei ist unvollständig.");
  Bytes zeroFrame = w.Build(96, 0, 0, 0, 61);
  EXPECT_EQ(err(zeroFrame), "Die Bildgröße ist ungültig.");
  Bytes noInch = w.Build(0, 0, 0, 71, 61);
  noInch =
      Cat(Bytes{0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 71, 0, 61, 0, 0, 0, 0, 0, 0, 0, 0, 0},
          noInch);
  EXPECT_EQ(err(noInch), "Die Datei ist beschädigt.");
  Bytes badRecord = ok;
  badRecord[22 + 18] = 1;  // first record's size: 1 word
  badRecord[22 + 19] = 0;
  EXPECT_EQ(err(badRecord), "Die Datei ist beschädigt.");
  fx::Wmf huge;
  huge.Rec(0x0103, {8}).Rec(0x020C, {30000, 30000});
  EXPECT_EQ(err(huge.Build(1, 0, 0, 30000, 30000)), "Das Bild ist zu groß.");
}

}  // namespace

namespace {

TEST(Wmf, CostlyRecordsStayBounded) {
  // 20000 pies with a pen 500 pixels wide over the whole region: the work
  // budget stops the playing long before the last of them. The rasteriser's
  // operations are counted apart from what the drawing charges, so that a
  // drawing step that charged too little shows here.
  fx::Wmf w = Base();
  Pen(w, 0, 500, kRed);
  w.Rec(0x012D, {0});
  for (int i = 0; i < 20000; ++i) w.Rec(0x081A, {0, 20, 10, 30, 60 + i % 7, 70, 0, 0});
  const Bytes file = Placeable(w);
  rt::loader::MemorySource source(file.data(), file.size());
  rt::loader::wmf::PlayStats stats;
  auto p = rt::loader::wmf::Decode(source, {}, &stats);
  EXPECT_TRUE(Is(p, 35, 30, kRed));
  EXPECT_GT(stats.recordsPlayed, 3u);
  EXPECT_LT(stats.recordsPlayed, 20000u);
  EXPECT_LE(stats.operations, rt::loader::wmf::kWorkBudget);
  std::printf("20000 costly records: %llu played, %llu operations\n",
              static_cast<unsigned long long>(stats.recordsPlayed),
              static_cast<unsigned long long>(stats.operations));
}

TEST(Wmf, LongPolygonsCostWhatTheyCoverOfTheRegion) {
  // 200 polygons of 16,000 points, nearly all of their edges far beside the
  // region across all its rows, each filling a band over its left half and
  // outlined by the default pen down x = 35. Made on demand, counted by the
  // rasteriser's operations: a polygon costs no more than the region's
  // pixels (its band, its outline and their painting), where each of its
  // edges used to cost a crossing on every row.
  const hf::Crafted file = hf::MetafileOfLongPolygons();
  hf::CraftedSource source(file);
  rt::loader::wmf::PlayStats stats;
  const auto p = rt::loader::wmf::Decode(source, {}, &stats);
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 71; ++x) {
      if (x < 35)
        ASSERT_TRUE(Is(p, x, y, rt::RGB(0x40, 0x80, 0xC0))) << x << "," << y;
      else if (x == 35)
        ASSERT_TRUE(Is(p, x, y, 0)) << x << "," << y;
      else
        ASSERT_TRUE(Clear(p, x, y)) << x << "," << y;
    }
  const std::uint64_t polygons = stats.recordsPlayed - 5;  // after the five of the set-up
  ASSERT_GT(stats.recordsPlayed, 5u);
  EXPECT_LE(stats.operations, polygons * 71 * 61);
  std::printf("200 long polygons: %llu played, %llu operations\n",
              static_cast<unsigned long long>(polygons),
              static_cast<unsigned long long>(stats.operations));

  const long peak = lt::PeakKiBOfLoad([&] {
    hf::CraftedSource again(file);
    rt::loader::DecodeSource(again, {});
  });
  ASSERT_GE(peak, 0);
  EXPECT_LE(peak, 256 * 1024);
  std::printf("200 long polygons: %ld KiB at the peak of one load\n", peak);
}

}  // namespace

namespace {

Bytes Font(int height, int weight, bool italic, int escapement, const std::string& face) {
  Bytes b;
  fx::Put16(b, height);
  fx::Put16(b, 0);
  fx::Put16(b, escapement);
  fx::Put16(b, escapement);
  fx::Put16(b, weight);
  b.push_back(italic ? 1 : 0);
  b.push_back(0);  // underline
  b.push_back(0);  // strike out
  b.push_back(0);  // ANSI
  b.insert(b.end(), {0, 0, 0, 0});
  for (std::size_t i = 0; i < 32; ++i)
    b.push_back(i < face.size() ? static_cast<std::uint8_t>(face[i]) : 0);
  return b;
}

Bytes TextOut(int x, int y, const std::string& s) {
  Bytes b;
  fx::Put16(b, static_cast<int>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
  if (s.size() % 2) b.push_back(0);
  fx::Put16(b, y);
  fx::Put16(b, x);
  return b;
}

// Saves what a metafile drew as a PNG where QUILLET_DUMP names a folder.
void Dump(const rt::PicturePtr& p, const std::string& name) {
  const char* dir = std::getenv("QUILLET_DUMP");
  if (!dir) return;
  QImage img(p->region.width, p->region.height, QImage::Format_RGB32);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const rt::Color c = p->isOpaque(x, y) ? p->region.at(x, y) : rt::RGB(200, 200, 200);
      img.setPixel(x, y, qRgb(rt::RedOf(c), rt::GreenOf(c), rt::BlueOf(c)));
    }
  img.scaled(img.width() * 4, img.height() * 4)
      .save(QString::fromStdString(std::string(dir) + "/" + name));
}

int CountColor(const rt::PicturePtr& p, rt::Color c, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(p->region.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(p->region.width, x1); ++x) n += Is(p, x, y, c);
  return n;
}

TEST(WmfText, TextWithTheInstalledFonts) {
  fx::Wmf w = Base();
  w.RecRaw(0x02FB, Font(-20, 400, false, 0, "Arial"));  // object 0
  w.Rec(0x012D, {0});
  w.Rec(0x0209, {}, ColorRef(255, 0, 0));  // SetTextColor
  w.Rec(0x0102, {1});                      // SetBkMode(TRANSPARENT)
  w.RecRaw(0x0521, TextOut(4, 2, "Hallo"));
  w.RecRaw(0x02FB, Font(-14, 700, true, 0, "Times New Roman"));  // object 1
  w.Rec(0x012D, {1});
  w.Rec(0x0209, {}, ColorRef(0, 0, 255));
  w.Rec(0x0102, {2});  // OPAQUE: the cell gets the background colour
  w.Rec(0x0201, {}, ColorRef(255, 255, 0));
  w.Rec(0x012E, {24});  // TA_BASELINE
  w.RecRaw(0x0521, TextOut(4, 50, "Welt"));
  const Bytes b = Placeable(w);
  Seed(b, "text.wmf");
  auto p = Decode(b);
  Dump(p, "text.png");
  // Fonts are installed by scripts/setup (fonts-urw-base35).
  const int red = CountColor(p, kRed, 0, 0, 71, 61);
  EXPECT_GT(red, 40);
  EXPECT_EQ(CountColor(p, kRed, 0, 0, 71, 2), 0);    // nothing above the top of the cell
  EXPECT_EQ(CountColor(p, kRed, 0, 26, 71, 61), 0);  // a 20-pixel font ends by row 26
  EXPECT_GT(CountColor(p, kBlue, 0, 36, 71, 54), 20);
  EXPECT_EQ(CountColor(p, kBlue, 0, 0, 71, 34), 0);
  EXPECT_GT(CountColor(p, rt::RGB(255, 255, 0), 0, 34, 71, 56), 20);
}

TEST(WmfText, ExtTextOutOpaqueRectangleAndRotation) {
  fx::Wmf w = Base();
  w.RecRaw(0x02FB, Font(-16, 400, false, 900, "Courier New"));  // rotated 90 degrees
  w.Rec(0x012D, {0});
  w.Rec(0x0209, {}, ColorRef(0, 0, 0));
  w.Rec(0x0201, {}, ColorRef(0, 255, 0));
  w.Rec(0x0102, {1});
  Bytes ext;
  for (int v : {58, 30, 4, 2, 10, 40, 60, 58}) fx::Put16(ext, v);  // y x count opts rect(l t r b)
  ext.insert(ext.end(), {'A', 'B', 'C', 'D'});
  w.RecRaw(0x0A32, ext);
  auto p = Decode(Placeable(w));
  Dump(p, "rotated.png");
  EXPECT_TRUE(Is(p, 11, 41, kGreen));  // the opaque rectangle
  EXPECT_TRUE(Clear(p, 9, 41));
  // Upward text: ink in a tall narrow strip right of x = 30 going up from y = 58.
  EXPECT_GT(CountColor(p, 0, 30, 10, 50, 59), 20);
  EXPECT_EQ(CountColor(p, 0, 0, 0, 28, 61), 0);
}

}  // namespace
