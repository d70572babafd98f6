// The metafile player's rasteriser on its own: masks and spans, shapes row by
// row, outlines and rings, polygons by the top-left rule, discs, dashed lines
// and the raster operations, each against a rule stated independently of the
// code (a pixel grid drawn by hand, set algebra between shapes, truth tables).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/loader/loader_internal.h"
#include "runtime/loader/wmf_raster.h"
#include "runtime/loader/wmf_records.h"

namespace {

using rt::Color;
using rt::loader::RegionSink;
using namespace rt::loader::wmf;

// A region of w x h pixels to draw masks on.
struct Canvas {
  Canvas(int w, int h) : sink(w, h, {w, h}), tg(sink) {}
  Mask NewMask() const { return tg.NewMask(); }
  RegionSink sink;
  Target tg;
};

// A mask as rows of '#' (covered) and '.' (not).
std::string Grid(const Mask& m, int w, int h) {
  std::string s;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) s += m.At(x, y) ? '#' : '.';
    s += '\n';
  }
  return s;
}

int CountOf(const Mask& m, int w, int h) {
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) n += m.At(x, y);
  return n;
}

// The box of the covered pixels, found by looking at every pixel.
struct Box {
  int x0, y0, x1, y1;
  bool empty;
};
Box CoveredBox(const Mask& m, int w, int h) {
  Box b{w, h, -1, -1, true};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (m.At(x, y)) {
        b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y), false};
      }
  return b;
}

Shape Make(Shape::Kind kind, double l, double t, double r, double b, double ew = 0, double eh = 0) {
  Shape s;
  s.kind = kind;
  s.l = l, s.t = t, s.r = r, s.b = b, s.ew = ew, s.eh = eh;
  return s;
}

TEST(WmfRaster, MaskSpansArePixelsClippedToTheRegionWithTheirBox) {
  Canvas c(10, 6);
  Mask m = c.NewMask();
  EXPECT_TRUE(m.Empty());
  c.tg.AddSpan(m, 1, -5, 2);  // clipped on the left
  c.tg.AddSpan(m, 3, 7, 40);  // clipped on the right
  c.tg.AddSpan(m, 6, 0, 9);   // below the region: nothing
  c.tg.AddSpan(m, -1, 0, 9);  // above it: nothing
  c.tg.AddSpan(m, 4, 5, 4);   // empty span
  c.tg.AddPixel(m, 4, 5);
  c.tg.AddPixel(m, 10, 2);  // outside
  c.tg.AddPixel(m, -1, 2);  // outside
  EXPECT_EQ(Grid(m, 10, 6),
            "..........\n"
            "###.......\n"
            "..........\n"
            ".......###\n"
            "..........\n"
            "....#.....\n");
  const Box b = CoveredBox(m, 10, 6);
  EXPECT_EQ((std::vector<int>{m.x0, m.y0, m.x1, m.y1}), (std::vector<int>{b.x0, b.y0, b.x1, b.y1}));

  // Clearing empties the mask for its next use, pixels and box.
  m.Clear();
  EXPECT_TRUE(m.Empty());
  EXPECT_EQ(CountOf(m, 10, 6), 0);
  c.tg.AddPixel(m, 9, 0);
  EXPECT_EQ(CountOf(m, 10, 6), 1);
  EXPECT_EQ((std::vector<int>{m.x0, m.y0, m.x1, m.y1}), (std::vector<int>{9, 0, 9, 0}));
}

TEST(WmfRaster, TargetStartsTransparentAndReadsWhiteUnderIt) {
  Canvas c(3, 2);
  EXPECT_TRUE(c.sink.IsTransparent(1, 1));
  EXPECT_EQ(c.tg.Dest(1, 1), 0xFFFFFFu);
  c.tg.Put(1, 1, 0xFF123456u);  // only the colour's 24 bits are kept
  EXPECT_FALSE(c.sink.IsTransparent(1, 1));
  EXPECT_EQ(c.tg.Dest(1, 1), 0x123456u);
  EXPECT_TRUE(c.sink.IsTransparent(0, 1));
}

TEST(WmfRaster, ShapesFillTheirBoxByTheirRows) {
  Canvas c(12, 8);
  struct Case {
    Shape shape;
    std::string grid;
  };
  const Case cases[] = {
      // Right and bottom edges are exclusive.
      {Make(Shape::kRect, 1, 1, 4, 3),
       "............\n.###........\n.###........\n............\n"
       "............\n............\n............\n............\n"},
      // An ellipse inscribed in a 7 x 5 box: the pixels whose centres lie inside.
      {Make(Shape::kEllipse, 0, 0, 7, 5),
       ".#####......\n#######.....\n#######.....\n#######.....\n"
       ".#####......\n............\n............\n............\n"},
      // Partly outside the region: only what lies inside.
      {Make(Shape::kRect, 9, 6, 20, 20),
       "............\n............\n............\n............\n"
       "............\n............\n.........###\n.........###\n"},
      // A round rectangle's corners are the quarters of its corner ellipse;
      // corner ellipses smaller than two pixels leave a plain rectangle.
      {Make(Shape::kRoundRect, 0, 0, 12, 5, 7, 5),
       ".##########.\n############\n############\n############\n"
       ".##########.\n............\n............\n............\n"},
      {Make(Shape::kRoundRect, 2, 2, 6, 4, 1, 1),
       "............\n............\n..####......\n..####......\n"
       "............\n............\n............\n............\n"},
      // A box without width or height covers nothing.
      {Make(Shape::kEllipse, 3, 3, 3, 7),
       "............\n............\n............\n............\n"
       "............\n............\n............\n............\n"},
  };
  for (const Case& k : cases) {
    Mask m = c.NewMask();
    FillShape(c.tg, m, k.shape);
    EXPECT_EQ(Grid(m, 12, 8), k.grid);
  }
}

TEST(WmfRaster, EllipsesTouchEverySideOfTheirBoxAndAreSymmetric) {
  Canvas c(40, 40);
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{
           {1, 1}, {2, 2}, {1, 9}, {9, 1}, {3, 8}, {8, 3}, {16, 16}, {17, 10}, {31, 24}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    Mask m = c.NewMask();
    FillShape(c.tg, m, Make(Shape::kEllipse, 2, 3, 2 + w, 3 + h));
    const Box b = CoveredBox(m, 40, 40);
    ASSERT_FALSE(b.empty);
    EXPECT_EQ((std::vector<int>{b.x0, b.y0, b.x1, b.y1}),
              (std::vector<int>{2, 3, 2 + w - 1, 3 + h - 1}));
    for (int y = 3; y < 3 + h; ++y)
      for (int x = 2; x < 2 + w; ++x) {
        const int mx = 2 + (2 + w - 1 - x), my = 3 + (3 + h - 1 - y);
        EXPECT_EQ(m.At(x, y), m.At(mx, y)) << x << "," << y;
        EXPECT_EQ(m.At(x, y), m.At(x, my)) << x << "," << y;
      }
    // Convex: each row is one run, no wider than the rows nearer the middle.
    int last = 0;
    for (int y = 3; y < 3 + (h + 1) / 2; ++y) {
      int runs = 0, n = 0;
      for (int x = 2; x < 2 + w; ++x) {
        n += m.At(x, y);
        runs += m.At(x, y) && (x == 2 || !m.At(x - 1, y));
      }
      EXPECT_EQ(runs, 1) << y;
      EXPECT_GE(n, last) << y;
      last = n;
    }
  }
}

TEST(WmfRaster, OutlinesAndRingsAreTheirShapesSetAlgebra) {
  Canvas c(30, 24);
  for (Shape::Kind kind : {Shape::kRect, Shape::kEllipse, Shape::kRoundRect}) {
    SCOPED_TRACE(kind);
    const Shape s = Make(kind, 3, 2, 25, 20, 9, 7);
    Mask fill = c.NewMask(), outline = c.NewMask();
    FillShape(c.tg, fill, s);
    OutlineShape(c.tg, outline, s);
    // The outline: the shape's pixels with a 4-neighbour outside it.
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 30; ++x) {
        const auto in = [&](int px, int py) {
          return px >= 0 && py >= 0 && px < 30 && py < 24 && fill.At(px, py);
        };
        const bool edge =
            in(x, y) && (!in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1));
        EXPECT_EQ(outline.At(x, y), edge) << x << "," << y;
      }

    // A ring is the outer shape without the inner one.
    Shape inner = s;
    inner.l += 3, inner.t += 3, inner.r -= 3, inner.b -= 3, inner.ew -= 6, inner.eh -= 6;
    Mask ring = c.NewMask(), innerFill = c.NewMask();
    RingShape(c.tg, ring, s, inner);
    FillShape(c.tg, innerFill, inner);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 30; ++x)
        EXPECT_EQ(ring.At(x, y), fill.At(x, y) && !innerFill.At(x, y)) << x << "," << y;
  }
  // With nothing inside, the ring is the whole shape.
  Mask ring = c.NewMask(), fill = c.NewMask();
  RingShape(c.tg, ring, Make(Shape::kEllipse, 0, 0, 6, 6), Make(Shape::kEllipse, 3, 3, 3, 3));
  FillShape(c.tg, fill, Make(Shape::kEllipse, 0, 0, 6, 6));
  EXPECT_EQ(Grid(ring, 30, 24), Grid(fill, 30, 24));
}

TEST(WmfRaster, PolygonsFollowTheTopLeftRule) {
  Canvas c(16, 12);
  // Polygons sharing an edge cover every pixel of their union once: the
  // pixel centres on a shared edge go to one side only.
  const std::vector<std::vector<DPoint>> halves[] = {
      {{{2, 1}, {8, 1}, {8, 9}, {2, 9}}, {{8, 1}, {14, 1}, {14, 9}, {8, 9}}},    // side by side
      {{{2, 1}, {14, 1}, {14, 5}, {2, 5}}, {{2, 5}, {14, 5}, {14, 9}, {2, 9}}},  // stacked
      {{{2, 1}, {14, 1}, {14, 9}}, {{2, 1}, {14, 9}, {2, 9}}},                   // diagonal
      {{{2.5, 1.5}, {13.5, 1.5}, {13.5, 9.5}}, {{2.5, 1.5}, {13.5, 9.5}, {2.5, 9.5}}},
  };
  for (const auto& pair : halves) {
    Mask a = c.NewMask(), b = c.NewMask(), whole = c.NewMask();
    FillPolygons(c.tg, a, {pair[0]}, false);
    FillPolygons(c.tg, b, {pair[1]}, false);
    double l = 99, t = 99, r = -99, bt = -99;
    for (const auto& p : pair)
      for (const DPoint& q : p)
        l = std::min(l, q.x), t = std::min(t, q.y), r = std::max(r, q.x), bt = std::max(bt, q.y);
    FillPolygons(c.tg, whole, {{{l, t}, {r, t}, {r, bt}, {l, bt}}}, false);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) {
        EXPECT_FALSE(a.At(x, y) && b.At(x, y)) << x << "," << y;
        EXPECT_EQ(a.At(x, y) || b.At(x, y), whole.At(x, y)) << x << "," << y;
      }
  }
  // A whole-numbered box fills [l, r) x [t, b), as a rectangle does.
  Mask poly = c.NewMask(), rect = c.NewMask();
  FillPolygons(c.tg, poly, {{{2, 1}, {14, 1}, {14, 9}, {2, 9}}}, false);
  FillShape(c.tg, rect, Make(Shape::kRect, 2, 1, 14, 9));
  EXPECT_EQ(Grid(poly, 16, 12), Grid(rect, 16, 12));
}

TEST(WmfRaster, PolygonFillModes) {
  Canvas c(12, 12);
  // Two squares, one inside the other, both clockwise: the winding rule
  // fills the inner one, the alternate rule leaves it a hole.
  const std::vector<std::vector<DPoint>> nested = {{{1, 1}, {11, 1}, {11, 11}, {1, 11}},
                                                   {{4, 4}, {8, 4}, {8, 8}, {4, 8}}};
  Mask winding = c.NewMask(), alternate = c.NewMask();
  FillPolygons(c.tg, winding, nested, true);
  FillPolygons(c.tg, alternate, nested, false);
  EXPECT_TRUE(winding.At(5, 5));
  EXPECT_FALSE(alternate.At(5, 5));
  EXPECT_TRUE(alternate.At(2, 2));
  EXPECT_EQ(CountOf(winding, 12, 12), 100);
  EXPECT_EQ(CountOf(alternate, 12, 12), 100 - 16);
  // Degenerate polygons (flat, or fewer than two points) fill nothing.
  Mask none = c.NewMask();
  FillPolygons(c.tg, none, {{{1, 3}, {9, 3}, {5, 3}}, {{4, 4}}, {}}, true);
  EXPECT_TRUE(none.Empty());
}

TEST(WmfRaster, DiscsAreThePixelsWithinHalfTheDiameter) {
  Canvas c(40, 40);
  for (double d : {1.0, 2.0, 3.0, 5.0, 8.0, 13.0, 30.0}) {
    for (const DPoint centre : {DPoint{20, 20}, DPoint{0, 0}, DPoint{39, 5}}) {
      SCOPED_TRACE(d);
      Mask m = c.NewMask();
      Disc(c.tg, m, centre.x, centre.y, d);
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
          const double r = std::hypot(x - centre.x, y - centre.y);
          if (r <= d / 2 - 1e-6) {
            EXPECT_TRUE(m.At(x, y)) << x << "," << y;
          } else if (r > d / 2 + 1e-6) {
            EXPECT_FALSE(m.At(x, y)) << x << "," << y;
          }
        }
    }
  }
  Mask one = c.NewMask();
  Disc(c.tg, one, 7, 9, 1);
  EXPECT_EQ(CountOf(one, 40, 40), 1);
  EXPECT_TRUE(one.At(7, 9));
}

TEST(WmfRaster, ThinLinesLeaveOutTheirEndAndStepOnePixelAtATime) {
  Canvas c(30, 20);
  struct Case {
    int ax, ay, bx, by;
  };
  for (const Case k : {Case{2, 3, 25, 3}, Case{25, 3, 2, 3}, Case{4, 1, 4, 18}, Case{1, 1, 18, 18},
                       Case{3, 15, 27, 2}, Case{20, 2, 5, 9}, Case{6, 6, 6, 6}}) {
    SCOPED_TRACE(std::to_string(k.ax) + "," + std::to_string(k.ay) + " - " + std::to_string(k.bx) +
                 "," + std::to_string(k.by));
    const int n = std::max(std::abs(k.bx - k.ax), std::abs(k.by - k.ay));
    for (bool last : {false, true}) {
      Mask m = c.NewMask();
      long long step = 0;
      ThinLine(c.tg, m, nullptr, k.ax, k.ay, k.bx, k.by, last, pen_style::kSolid, step);
      EXPECT_EQ(step, n);
      // One pixel for every step along the major axis, the start included,
      // the end only when asked for.
      EXPECT_EQ(CountOf(m, 30, 20), n + (last ? 1 : 0));
      if (n == 0) continue;
      EXPECT_TRUE(m.At(k.ax, k.ay));
      EXPECT_EQ(m.At(k.bx, k.by), last);
      // Each pixel lies within half a pixel of the ideal line.
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
          if (!m.At(x, y)) continue;
          const double dx = k.bx - k.ax, dy = k.by - k.ay;
          const double off = std::fabs((x - k.ax) * dy - (y - k.ay) * dx) / std::hypot(dx, dy);
          EXPECT_LE(off, 0.5 + 1e-9) << x << "," << y;
        }
    }
  }
}

TEST(WmfRaster, DashesRunTheirPatternAcrossSegmentsWithGapsApart) {
  Canvas c(80, 4);
  struct Case {
    int style;
    std::vector<int> pattern;
  };
  for (const Case& k : {Case{pen_style::kDash, {18, 6}}, Case{pen_style::kDot, {3, 3}},
                        Case{pen_style::kDashDot, {9, 6, 3, 6}},
                        Case{pen_style::kDashDotDot, {9, 3, 3, 3, 3, 3}}}) {
    SCOPED_TRACE(k.style);
    const auto dash = DashPattern(k.style);
    EXPECT_EQ(std::vector<int>(dash.begin(), dash.end()), k.pattern);
    // One line drawn as two segments: the dashes go on where the first left.
    Mask on = c.NewMask(), gaps = c.NewMask();
    long long step = 0;
    ThinLine(c.tg, on, &gaps, 0, 1, 31, 1, false, k.style, step);
    ThinLine(c.tg, on, &gaps, 31, 1, 79, 1, true, k.style, step);
    int period = 0;
    for (int d : k.pattern) period += d;
    for (int x = 0; x < 80; ++x) {
      int at = x % period;
      bool expectOn = true;
      for (std::size_t j = 0; j < k.pattern.size(); ++j) {
        if (at < k.pattern[j]) {
          expectOn = j % 2 == 0;
          break;
        }
        at -= k.pattern[j];
      }
      EXPECT_EQ(on.At(x, 1), expectOn) << x;
      EXPECT_EQ(gaps.At(x, 1), !expectOn) << x;
    }
  }
  EXPECT_TRUE(DashPattern(pen_style::kSolid).empty());
  EXPECT_TRUE(DashPattern(pen_style::kInsideFrame).empty());
}

TEST(WmfRaster, LinesFarOutsideTheRegionCostOnlyWhatCrossesIt) {
  // A line a million pixels long crossing a region 50 pixels wide walks only
  // the steps inside it.
  Canvas c(50, 50);
  Mask m = c.NewMask();
  long long step = 0;
  ThinLine(c.tg, m, nullptr, -500000, 10, 500000, 10, false, pen_style::kSolid, step);
  EXPECT_EQ(CountOf(m, 50, 50), 50);
  EXPECT_LE(c.tg.Operations(), 50u);
  EXPECT_FALSE(c.tg.Spent());
}

TEST(WmfRaster, BinaryRasterOperationsFollowTheirTruthTables) {
  // Mode m's result bit for pen bit p and destination bit d is bit 2p + d of
  // m - 1.
  const Color pens[] = {0x000000, 0xFFFFFF, 0x00FF00, 0x5A3CC3};
  const Color dests[] = {0x000000, 0xFFFFFF, 0xF0F00F, 0x123456};
  for (int mode = rop2::kBlack; mode <= rop2::kWhite; ++mode)
    for (Color p : pens)
      for (Color d : dests) {
        Color want = 0;
        for (int bit = 0; bit < 24; ++bit) {
          const int pb = (p >> bit) & 1, db = (d >> bit) & 1;
          want |= static_cast<Color>(((mode - 1) >> (2 * pb + db)) & 1) << bit;
        }
        EXPECT_EQ(Rop2(mode, p, d), want) << mode << " " << p << " " << d;
      }
}

TEST(WmfRaster, TernaryRasterOperationsByTheirCodes) {
  const Color p = 0x00FF0F, s = 0x3C3C3C, d = 0x5555AA;
  struct Case {
    std::uint32_t rop;
    Color want;
    bool usesSource;
  };
  const Case cases[] = {
      {0x00CC0020, s, true},               // source copy
      {0x00330008, ~s & 0xFFFFFF, true},   // inverted source
      {0x008800C6, s & d, true},           // source and
      {0x00EE0086, s | d, true},           // source paint
      {0x00660046, s ^ d, true},           // source invert
      {0x00C000CA, p & s, true},           // merge copy
      {0x00F00021, p, false},              // pattern copy
      {0x005A0049, p ^ d, false},          // pattern invert
      {0x00550009, ~d & 0xFFFFFF, false},  // destination invert
      {0x00000042, 0, false},              // black
      {0x00FF0062, 0xFFFFFF, false},       // white
      {0x00AA0029, d, false},              // destination
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Rop3(k.rop, p, s, d), k.want) << std::hex << k.rop;
    EXPECT_EQ(Rop3UsesSource(k.rop), k.usesSource) << std::hex << k.rop;
  }
  EXPECT_EQ(rop3::kSrcCopy, 0x00CC0020u);
  EXPECT_EQ(rop3::Index(0x00F00021), rop3::kPatCopyIndex);
}

}  // namespace
