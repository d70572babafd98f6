// Fill, Spray and the colour probe (Farb-Sonde).
#include <cmath>

#include "runtime/random.h"
#include "tools/tools_support.h"

namespace tools_test {
namespace {

// A canvas split by a black frame at x = 20..22, y = 10..12 ... into an
// inside (the frame's interior) and an outside, plus a diagonal wall
// of black pixels that white pixels touch only corner to corner.
rt::Bitmap Areas() {
  rt::Bitmap bm(71, 61, 0xFFFFFF);
  for (int x = 20; x <= 50; ++x) bm.at(x, 10) = bm.at(x, 40) = 0;
  for (int y = 10; y <= 40; ++y) bm.at(20, y) = bm.at(50, y) = 0;
  // Inside the frame, a diagonal from (21, 11) to (49, 39): the two halves
  // meet only at corners.
  for (int i = 0; i <= 28; ++i) bm.at(21 + i, 11 + i) = 0;
  return bm;
}

TEST(Fill, FloodsTheFourConnectedAreaWithThePressedButtonsColour) {
  struct Case {
    short button;
    rt::Color want;  // the pen colour of the press; never green or yellow
  };
  for (const Case c : {Case{1, kDrawColor}, Case{2, kFillColor}}) {
    SCOPED_TRACE(c.button);
    auto t = Window(3);
    SetCanvas(*t, Areas());
    const rt::Bitmap before = t->Canvas();
    // Above the diagonal, inside the frame: x > y + 10.
    t->Press(c.button, C(40), C(15));
    EXPECT_EQ(t->w.Image1.Picture->region, t->Canvas()) << "the press's zoom refresh shows it";
    t->Release(c.button, C(40), C(15));
    const PixelSet upper = Where(
        before, [&](int x, int y) { return x > 20 && x < 50 && y > 10 && y < 40 && x > y + 10; });
    EXPECT_EQ(Differing(before, t->Canvas()), upper);
    for (const Pixel& p : upper) ASSERT_EQ(t->Pixel(p.first, p.second), c.want);
    EXPECT_EQ(t->w.Picture1.FillStyle, 1);
    EXPECT_EQ(t->w.Picture1.FillColor, c.want);
  }
}

TEST(Fill, TheMiddleButtonFloodsWithTheLastLeftOrRightColour) {
  auto t = Window(-1);
  SetCanvas(*t, Areas());
  t->Press(2, 0, 0);  // no tool: takes the Fill swatch colour
  t->Release(2, 0, 0);
  t->Tool(3);
  t->Press(4, C(2), C(2));
  t->Release(4, C(2), C(2));
  EXPECT_EQ(t->Pixel(0, 0), kFillColor);
  EXPECT_EQ(t->Pixel(70, 60), kFillColor);
  EXPECT_EQ(t->Pixel(30, 15), 0xFFFFFFu) << "the frame's inside is another area";
}

TEST(Fill, AnAreaAlreadyOfThatColourIsLeftAsItIs) {
  auto t = Window(3);
  SetCanvas(*t, Areas());
  t->Press(1, C(2), C(2));
  t->Release(1, C(2), C(2));
  const rt::Bitmap once = t->Canvas();
  EXPECT_EQ(t->Pixel(0, 0), kDrawColor);
  t->Press(1, C(2), C(2));
  t->Release(1, C(2), C(2));
  EXPECT_EQ(t->Canvas(), once);
  t->Press(1, C(60), C(50));
  t->Release(1, C(60), C(50));
  EXPECT_EQ(t->Canvas(), once);
}

TEST(Fill, FillsTheWholeEmptyCanvasAndNothingOffTheCanvas) {
  auto t = Window(3);
  t->Press(1, C(35), C(30));
  t->Release(1, C(35), C(30));
  EXPECT_EQ(t->Canvas(), rt::Bitmap(71, 61, kDrawColor));
  // A press beyond the canvas (a drag that left the view) fills nothing.
  t->Press(2, -100, 900);
  t->Release(2, -100, 900);
  EXPECT_EQ(t->Canvas(), rt::Bitmap(71, 61, kDrawColor));
  EXPECT_TRUE(t->sink.failures.empty());
}

// A press anywhere in a cell next to a colour edge floods the area of the
// pixel it reads the colour of. A cell's first view column or row maps
// exactly halfway between two pixels; there both the colour and the flood's
// start are the even one of the two.
TEST(Fill, APressOnAnyPixelOfACellNextToAnEdgeFillsTheAreaOfThePixelItReads) {
  // A red line down column 2, and one along row 5 right of it: four areas,
  // the red one included.
  rt::Bitmap lines(71, 61, 0xFFFFFF);
  for (int y = 0; y < 61; ++y) lines.at(2, y) = kDrawColor;
  for (int x = 3; x < 71; ++x) lines.at(x, 5) = kDrawColor;
  const auto area = [](int x, int y) {
    if (x == 2 || (x > 2 && y == 5)) return 0;
    return x < 2 ? 1 : y < 5 ? 2 : 3;
  };
  // The pixel of view position v: its cell, or on the cell's first view
  // pixel the even one of the cell's pixel and the one before it.
  const auto pixelOf = [](int v) {
    const int k = v / 8;
    return v % 8 == 0 && k % 2 == 1 ? k - 1 : k;
  };
  struct Cell {
    int x, y;
  };
  const Cell cells[] = {{1, 30}, {2, 30}, {3, 30}, {20, 4}, {20, 5}, {20, 6}, {3, 4}, {3, 6}};
  auto t = Window(3);
  for (const Cell cell : cells) {
    for (int vy = 8 * cell.y; vy < 8 * cell.y + 8; ++vy)
      for (int vx = 8 * cell.x; vx < 8 * cell.x + 8; ++vx) {
        SCOPED_TRACE(testing::Message() << "view pixel " << vx << "," << vy);
        SetCanvas(*t, lines);
        t->Press(2, vx, vy);
        t->Release(2, vx, vy);
        const int start = area(pixelOf(vx), pixelOf(vy));
        const PixelSet want = Where(lines, [&](int x, int y) { return area(x, y) == start; });
        const PixelSet changed = Differing(lines, t->Canvas());
        ASSERT_EQ(changed, want) << changed.size() << " pixels changed, " << want.size()
                                 << " wanted";
        for (const Pixel& p : want) ASSERT_EQ(t->Pixel(p.first, p.second), kFillColor);
      }
  }
}

// The numbers a fresh window's random source gives, in order.
struct Draws {
  rt::RandomSource source;
  int Next() { return static_cast<int>(std::floor(static_cast<double>(source.Next()) * 14 - 7)); }
};

int RoundEven(double v) {
  return static_cast<int>(std::nearbyint(v));
}

TEST(Spray, EachBurstSetsThePixelsItsFiftyTwoDrawsGiveDxFirst) {
  auto t = Window(4);
  Draws draws;
  struct Burst {
    int vx, vy;
    float x, y;  // canvas position
  };
  const Burst bursts[] = {{C(35), C(30), 35, 30},
                          {C(36), C(33), 36, 33},
                          {C(2), C(2), 2, 2},
                          {285, 230, 35.125f, 28.25f},
                          {C(69), C(59), 69, 59}};
  t->Press(1, bursts[0].vx, bursts[0].vy);
  for (std::size_t i = 0; i < std::size(bursts); ++i) {
    const Burst b = bursts[i];
    SCOPED_TRACE(i);
    const rt::Bitmap before = t->Canvas();
    const auto screens = t->w.Picture1.ScreenVersion();
    if (i > 0) t->Move(1, b.vx, b.vy);
    PixelSet want;
    for (int k = 0; k < 26; ++k) {
      const int dx = draws.Next();
      const int dy = draws.Next();
      EXPECT_GE(dx, -7);
      EXPECT_LE(dx, 6);
      EXPECT_GE(dy, -7);
      EXPECT_LE(dy, 6);
      const int px = RoundEven(b.x + dx), py = RoundEven(b.y + dy);
      if (px >= 0 && py >= 0 && px < 71 && py < 61) want.insert({px, py});
    }
    if (i == 0) {
      // The press burst happened already; compare against the blank canvas.
      EXPECT_EQ(Differing(rt::Bitmap(71, 61, Blank()), t->Canvas()), want);
      continue;
    }
    PixelSet changed = Differing(before, t->Canvas());
    for (const Pixel& p : changed) EXPECT_TRUE(want.count(p)) << p.first << "," << p.second;
    for (const Pixel& p : want) EXPECT_EQ(t->Pixel(p.first, p.second), kDrawColor);
    EXPECT_LE(want.size(), 26u);
    EXPECT_EQ(t->w.Picture1.ScreenVersion(), screens + 1) << "one canvas Refresh per burst";
    for (const Pixel& p : changed) {
      EXPECT_GE(p.first, std::floor(b.x) - 7);
      EXPECT_LE(p.first, std::ceil(b.x) + 6);
      EXPECT_GE(p.second, std::floor(b.y) - 7);
      EXPECT_LE(p.second, std::ceil(b.y) + 6);
    }
  }
  t->Release(1, C(69), C(59));
}

TEST(Spray, AtAHalfPixelPositionEveryPixelLandsOnAnEvenColumnAndRow) {
  // View pixel 8k maps to k - 0.5: columns and rows of the form n + 0.5.
  auto t = Window(4);
  const int starts[][2] = {{280, 240}, {288, 248}, {200, 160}, {8 * 9, 8 * 7}, {8 * 30, 8 * 51}};
  t->Press(2, starts[0][0], starts[0][1]);
  for (const auto& s : starts) t->Move(2, s[0], s[1]);
  t->Release(2, starts[0][0], starts[0][1]);
  const PixelSet painted = Differing(rt::Bitmap(71, 61, Blank()), t->Canvas());
  EXPECT_GT(painted.size(), 60u);
  for (const Pixel& p : painted) {
    EXPECT_EQ(p.first % 2, 0) << p.first;
    EXPECT_EQ(p.second % 2, 0) << p.second;
  }
  // Only the column is half in this one: even columns, any row.
  auto u = Window(4);
  u->Press(1, 8 * 20, C(30));
  u->Release(1, 8 * 20, C(30));
  bool oddRow = false;
  for (const Pixel& p : Differing(rt::Bitmap(71, 61, Blank()), u->Canvas())) {
    EXPECT_EQ(p.first % 2, 0);
    oddRow |= p.second % 2 == 1;
  }
  EXPECT_TRUE(oddRow);
}

TEST(Spray, TwoFreshWindowsPaintTheSamePixelsForTheSameEvents) {
  auto run = [](bool extraBurstFirst) {
    auto t = Window(4);
    if (extraBurstFirst) {
      t->Press(1, C(60), C(55));
      t->Release(1, C(60), C(55));
      SetCanvas(*t, rt::Bitmap(71, 61, Blank()));
    }
    t->Press(1, C(10), C(10));
    for (int i = 0; i < 40; ++i) t->Move(1, C(10 + i), C(10 + i / 2));
    t->Release(1, C(50), C(30));
    t->Press(2, C(30), C(45));
    t->Move(2, C(32), C(44));
    t->Release(2, C(32), C(44));
    return t->Canvas();
  };
  const rt::Bitmap a = run(false), b = run(false);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, run(true)) << "the source goes on from where it was; it never restarts";
}

TEST(Spray, TheMiddleButtonSetsNoPixelButPrologueAndEpilogueRun) {
  auto t = Window(4);
  t->Press(1, C(5), C(5));
  t->Release(1, C(5), C(5));
  const rt::Bitmap before = t->Canvas();
  t->w.Label1.BackColor = 0x00AA00;
  t->Press(4, C(35), C(30));
  EXPECT_EQ(t->w.shpArea.FillColor, kDrawColor) << "the last pen colour";
  EXPECT_TRUE(t->w.Picture1.AutoRedraw());
  t->Move(4, C(36), C(31));
  t->Move(3, C(36), C(31));
  t->Release(4, C(36), C(31));
  EXPECT_EQ(t->Canvas(), before);
  EXPECT_FALSE(t->w.Picture1.AutoRedraw());
}

TEST(Probe, CopiesTheCanvasColourIntoTheSwatchOfTheButtonThenNoToolIsActive) {
  struct Case {
    short button;
    rt::Color draw, fill;  // the swatches afterwards
  };
  constexpr rt::Color probed = 0x123456;
  for (const Case c : {Case{1, probed, kFillColor}, Case{2, kDrawColor, probed},
                       Case{4, kDrawColor, kFillColor}}) {
    SCOPED_TRACE(c.button);
    auto t = Window();
    rt::Bitmap bm(71, 61, Blank());
    bm.at(7, 9) = probed;
    SetCanvas(*t, bm);
    t->Tool(5);
    EXPECT_FALSE(t->w.shpArea.Visible);
    t->Press(c.button, C(7), C(9));
    EXPECT_EQ(t->w.Label1.BackColor, c.draw);
    EXPECT_EQ(t->w.Label2.BackColor, c.fill);
    EXPECT_EQ(t->w.State.ToolCode, 10);
    t->Release(c.button, C(7), C(9));
    t->Tick();
    EXPECT_EQ(t->w.Text4.Text, "10");
    EXPECT_FALSE(t->w.shpArea.Visible);
    EXPECT_EQ(t->w.Image1.MousePointer, 2);
    // The next press draws nothing, whatever the button.
    const rt::Bitmap before = t->Canvas();
    for (const short b : {1, 2, 4}) {
      t->Press(b, C(30), C(30));
      t->Move(b, C(40), C(40));
      t->Release(b, C(40), C(40));
    }
    EXPECT_EQ(t->Canvas(), before);
    // The probed colour paints from the next press of its button on.
    t->Tool(0);
    t->Press(c.button, C(50), C(50));
    t->Release(c.button, C(50), C(50));
    if (c.button != 4) {
      EXPECT_EQ(t->Pixel(50, 50), probed);
    }
  }
}

TEST(Probe, ThePressThatProbesStillPaintsWithTheOldColour) {
  auto t = Window(5);
  rt::Bitmap bm(71, 61, Blank());
  bm.at(7, 9) = 0x123456;
  SetCanvas(*t, bm);
  t->Press(1, C(7), C(9));
  EXPECT_EQ(t->w.State.PenColor, kDrawColor);
  EXPECT_EQ(t->w.shpArea.FillColor, kDrawColor);
  EXPECT_EQ(t->w.Picture1.ForeColor, kDrawColor);
  t->Release(1, C(7), C(9));
}

}  // namespace
}  // namespace tools_test
