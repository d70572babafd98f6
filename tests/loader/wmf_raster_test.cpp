// The metafile player's rasteriser on its own: masks and spans, shapes row by
// row, outlines and rings, polygons by the top-left rule, discs, dashed lines
// and the raster operations, each against a rule stated independently of the
// code (a pixel grid drawn by hand, set algebra between shapes, truth tables).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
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

using Polys = std::vector<std::vector<DPoint>>;

// The fill by its rule alone, pixel by pixel over every edge of every
// polygon: a pixel is inside where the edges crossing its row at or left of
// its centre wind (winding rule) or are odd in number (even-odd rule). An
// edge crosses the rows from its upper end on, up to but not its lower end.
std::string RuleGrid(const Polys& polys, bool winding, int w, int h) {
  std::string s;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int wind = 0, count = 0;
      for (const auto& p : polys)
        for (std::size_t i = 0; p.size() >= 2 && i < p.size(); ++i) {
          const DPoint a = p[i], b = p[(i + 1) % p.size()];
          if (a.y == b.y) continue;
          const DPoint lo = a.y < b.y ? a : b, hi = a.y < b.y ? b : a;
          if (y < lo.y || y >= hi.y) continue;
          if (lo.x + (y - lo.y) * (hi.x - lo.x) / (hi.y - lo.y) > x) continue;
          wind += a.y < b.y ? 1 : -1;
          ++count;
        }
      s += (winding ? wind != 0 : count % 2 == 1) ? '#' : '.';
    }
    s += '\n';
  }
  return s;
}

// Polygons mostly outside a region of 71 x 61, of many kinds: random ones
// near it, random ones with far and huge coordinates, points on and next to
// the region's borders, zigzags across all its rows far to either side, and
// zigzags through it with more edges on a row than it has pixels.
std::vector<Polys> PolygonsAroundTheRegion() {
  std::mt19937 rng(20261224);
  const auto pick = [&](double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(rng() % 1000001) / 1000000.0;
  };
  std::vector<Polys> out;
  for (int k = 0; k < 60; ++k) {  // near the region, whole and fractional
    Polys ps(1 + rng() % 3);
    for (auto& p : ps) {
      const std::size_t n = 2 + rng() % 30;
      for (std::size_t i = 0; i < n; ++i) {
        DPoint q{pick(-80, 150), pick(-80, 140)};
        if (k % 2 == 0) q = {std::round(q.x), std::round(q.y)};
        p.push_back(q);
      }
    }
    out.push_back(ps);
  }
  const double far = 1e7;
  for (int k = 0; k < 30; ++k) {  // far and huge, a few points inside
    Polys ps(1);
    const std::size_t n = 50 + rng() % 100;
    for (std::size_t i = 0; i < n; ++i) {
      DPoint q;
      switch (rng() % 5) {
        case 0:
          q = {std::round(pick(0, 71)), std::round(pick(0, 61))};
          break;
        case 1:
          q = {rng() % 2 ? kDeviceCoordLimit : -kDeviceCoordLimit, std::round(pick(-far, far))};
          break;
        case 2:
          q = {std::round(pick(-far, far)), rng() % 2 ? kDeviceCoordLimit : -kDeviceCoordLimit};
          break;
        default:
          q = {std::round(pick(-far, far)), std::round(pick(-far, far))};
      }
      ps[0].push_back(q);
    }
    out.push_back(ps);
  }
  const double borders[] = {-2, -1, -0.5, 0, 0.5, 1, 35, 60, 60.5, 61, 61.5, 70, 70.5, 71, 72};
  for (int k = 0; k < 40; ++k) {  // on the borders and a pixel either side
    Polys ps(1);
    const std::size_t n = 3 + rng() % 8;
    for (std::size_t i = 0; i < n; ++i)
      ps[0].push_back({borders[rng() % std::size(borders)], borders[rng() % std::size(borders)]});
    out.push_back(ps);
  }
  // Zigzags between far above and far below the region, left of it, right of
  // it and across it, closed by a band over part of it.
  for (const double side : {-30000.0, -1.0, 0.0, 71.0, 30000.0}) {
    Polys ps(1);
    for (int i = 0; i < 400; ++i)
      ps[0].push_back({side + (side < 0 ? -1 : 1) * static_cast<double>(rng() % 20000),
                       i % 2 ? 30000.0 : -30000.0});
    ps[0].push_back({35, 30000});
    ps[0].push_back({35, -30000});
    out.push_back(ps);
  }
  // More edges across the region than it has columns, whole and fractional.
  for (int k = 0; k < 4; ++k) {
    Polys ps(1);
    for (int i = 0; i < 300; ++i)
      ps[0].push_back({k % 2 ? pick(-10, 80) : std::round(pick(-10, 80)),
                       i % 2 ? pick(30, 30000) : pick(-30000, 30)});
    out.push_back(ps);
  }
  return out;
}

TEST(WmfRaster, PolygonsAroundTheRegionFillAsTheirRuleSays) {
  // Whatever of a polygon lies outside the region, its pixels inside are
  // those of the rule: edges left of the region still wind its rows.
  Canvas c(71, 61);
  int filled = 0;
  for (const Polys& ps : PolygonsAroundTheRegion())
    for (bool winding : {true, false}) {
      Mask m = c.NewMask();
      FillPolygons(c.tg, m, ps, winding);
      const std::string want = RuleGrid(ps, winding, 71, 61);
      ASSERT_EQ(Grid(m, 71, 61), want) << ps[0].size() << " points, winding " << winding;
      filled += want.find('#') != std::string::npos;
    }
  EXPECT_GT(filled, 100);  // most cases fill something of the region
}

TEST(WmfRaster, PolygonsCostWhatTheyCoverOfTheRegionNotTheirPoints) {
  // 16,000 points up and down across all rows far left of the region, along
  // below it, up far right of it, back along above it; then a band over its
  // left half. The left edges wind every pixel of the region (4,000 down, one
  // up on the way back), the band adds one from x = 35 on. Each row costs a
  // span, not a crossing for each of its 8,000 edges.
  Canvas c(71, 61);
  Polys ps(1);
  for (int i = 0; i < 16000; ++i) {
    const int at = i % 4;  // 0 left top, 1 left bottom, 2 right bottom, 3 right top
    ps[0].push_back({(at < 2 ? -1 : 1) * (1000.0 + i), at == 0 || at == 3 ? -30000.0 : 30000.0});
  }
  ps[0].push_back({35, -30000});
  ps[0].push_back({35, 30000});
  std::string band, all;
  for (int y = 0; y < 61; ++y) {
    band += std::string(35, '#') + std::string(36, '.') + '\n';
    all += std::string(71, '#') + '\n';
  }
  for (bool winding : {true, false}) {
    Mask m = c.NewMask();
    const std::uint64_t before = c.tg.Operations();
    FillPolygons(c.tg, m, ps, winding);
    EXPECT_EQ(Grid(m, 71, 61), winding ? all : band);
    EXPECT_LE(c.tg.Operations() - before, 2u * 61);
  }
  EXPECT_FALSE(c.tg.Spent());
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

TEST(WmfRaster, ThinLinesAroundTheRegionAreTheirStepsInsideIt) {
  // Random lines, most far outside the region of 71 x 61, against every step
  // of the line worked out on its own: step i of n lies at the start plus
  // i / n of the way, rounded to the nearest pixel, halves up; dashes count
  // the steps from where the last segment left them. Only the steps inside
  // the region are walked, not those beside it.
  const auto nearest = [](long long a, long long n) {  // floor(a / n + 1/2)
    const long long q = 2 * a + n, d = 2 * n;
    return q >= 0 ? q / d : -((-q + d - 1) / d);
  };
  std::mt19937 rng(7);
  const auto coord = [&](int k) -> long long {
    switch (k % 4) {
      case 0:
      case 1:
        return static_cast<long long>(rng() % 300) - 120;
      case 2:
        return static_cast<long long>(rng() % 200001) - 100000;
      default:
        return rng() % 2 ? static_cast<long long>(kDeviceCoordLimit)
                         : -static_cast<long long>(kDeviceCoordLimit);
    }
  };
  Canvas c(71, 61);
  const int styles[] = {pen_style::kSolid, pen_style::kDash, pen_style::kDot, pen_style::kDashDot,
                        pen_style::kDashDotDot};
  int crossing = 0;
  for (int k = 0; k < 3000; ++k) {
    const long long ax = coord(k), ay = coord(k / 4), bx = coord(k / 16), by = coord(k + 1);
    const int style = styles[k % 5];
    const bool last = k % 2;
    const long long start = rng() % 50;
    Mask on = c.NewMask(), gaps = c.NewMask();
    const std::uint64_t before = c.tg.Operations();
    long long step = start;
    ThinLine(c.tg, on, &gaps, ax, ay, bx, by, last, style, step);
    const std::uint64_t walked = c.tg.Operations() - before;

    const long long dx = bx - ax, dy = by - ay, n = std::max(std::llabs(dx), std::llabs(dy));
    ASSERT_EQ(step, start + n);
    const auto dash = DashPattern(style);
    int period = 0;
    for (int d : dash) period += d;
    std::vector<std::uint8_t> wantOn(71 * 61, 0), wantGaps(71 * 61, 0);
    std::uint64_t inside = 0;
    // Of a long line only the steps whose major coordinate lies inside.
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const long long major = xMajor ? ax : ay, toward = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const long long lim = xMajor ? 71 : 61;
    const long long from = std::max(0LL, toward > 0 ? -major : major - (lim - 1));
    const long long to = std::min(n + (last ? 1 : 0) - 1, toward > 0 ? lim - 1 - major : major);
    for (long long i = from; i <= to; ++i) {
      const long long x = n ? ax + nearest(i * dx, n) : ax, y = n ? ay + nearest(i * dy, n) : ay;
      if (x < 0 || y < 0 || x >= 71 || y >= 61) continue;
      ++inside;
      bool isOn = true;
      for (long long at = (start + i) % std::max(period, 1), j = 0; period && at >= 0; ++j) {
        isOn = j % 2 == 0;
        at -= dash[static_cast<std::size_t>(j)];
      }
      (isOn ? wantOn : wantGaps)[static_cast<std::size_t>(y * 71 + x)] = 1;
    }
    // The masks hold 1 for a covered pixel, row by row.
    ASSERT_TRUE(on.m == wantOn) << ax << "," << ay << " - " << bx << "," << by;
    ASSERT_TRUE(gaps.m == wantGaps) << ax << "," << ay << " - " << bx << "," << by;
    ASSERT_EQ(walked, inside) << ax << "," << ay << " - " << bx << "," << by;
    crossing += inside > 0;
  }
  EXPECT_GT(crossing, 200);  // many of them cross the region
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
