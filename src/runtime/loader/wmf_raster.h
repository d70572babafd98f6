// The metafile player's rasteriser: coverage masks of the region's size,
// shapes given row by row (rectangles, ellipses, round rectangles), rings of
// wide pens, polygons by the top-left rule, discs, one-pixel lines with
// dashes, and the raster operations that combine colours with what is there.
// It draws by GDI's rules: right and bottom edges of boxes are exclusive,
// lines leave out their end point, polygons fill the pixels whose centres lie
// inside.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "runtime/color.h"
#include "runtime/loader/loader_internal.h"

namespace rt::loader::wmf {

// Device coordinates (and the window and viewport extents) are clamped to
// this, either sign, so that products of them stay exact.
inline constexpr double kDeviceCoordLimit = 1 << 24;
// A budget of pixel work for one metafile: past it the remaining records are
// not played, so that no file can keep the loader busy for long.
inline constexpr std::uint64_t kWorkBudget = 1ull << 26;

// A coordinate clamped to the limit; NaN becomes 0.
double Clamp(double v);

struct DPoint {
  double x = 0, y = 0;
};

struct Span {
  int x0 = 1, x1 = 0;  // inclusive; empty when x0 > x1
  bool Empty() const { return x0 > x1; }
  bool Has(int x) const { return x >= x0 && x <= x1; }
};

// A coverage mask of the region's size with the box of what it covers, so
// that painting and clearing it cost only that box.
struct Mask {
  std::vector<std::uint8_t> m;
  int w = 0;
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive box; empty when x1 < x0
  bool Empty() const { return x1 < x0; }
  void Grow(int ax, int ay, int bx, int by) {
    if (Empty()) {
      x0 = ax, y0 = ay, x1 = bx, y1 = by;
      return;
    }
    x0 = std::min(x0, ax), y0 = std::min(y0, ay), x1 = std::max(x1, bx), y1 = std::max(y1, by);
  }
  bool At(int x, int y) const { return m[static_cast<std::size_t>(y) * w + x] != 0; }
  void Reset(int x, int y) { m[static_cast<std::size_t>(y) * w + x] = 0; }
  void Clear();
};

// The region being drawn, with the work done on it. Everything drawn goes
// through coverage masks of the region's size, so that each shape touches
// each pixel once (which matters for the raster operations that combine with
// what is there). The region starts transparent.
class Target {
 public:
  explicit Target(RegionSink& sink);
  int w() const { return w_; }
  int h() const { return h_; }
  std::size_t Count() const { return static_cast<std::size_t>(w_) * h_; }
  Mask NewMask() const;
  // Counts work done; false once the budget is spent.
  bool Spend(std::uint64_t n) const {
    work_ += n;
    return work_ <= kWorkBudget;
  }
  bool Spent() const { return work_ > kWorkBudget; }
  // The pixel operations done (pixels and spans added, pixels painted),
  // counted apart from what the drawing charged, to check that charge.
  std::uint64_t Operations() const { return ops_; }

  // What lies under a pixel: what was drawn, or white where nothing was.
  Color Dest(int x, int y) const { return sink_.IsTransparent(x, y) ? 0xFFFFFFu : sink_.Get(x, y); }
  void Put(int x, int y, Color c) {
    ++ops_;
    sink_.Set(x, y, c & 0xFFFFFFu);
  }

  // Whether the box [l, r] x [t, b] of device coordinates lies wholly beside
  // the region, with a pixel to spare: nothing drawn within it reaches it.
  bool Beside(double l, double t, double r, double b) const {
    return r < -1 || b < -1 || l > w_ || t > h_;
  }

  // Adds the pixels x0..x1 of row y, clipped to the region.
  void AddSpan(Mask& m, int y, long long x0, long long x1) const {
    ++ops_;
    if (y < 0 || y >= h_) return;
    x0 = std::max<long long>(x0, 0);
    x1 = std::min<long long>(x1, w_ - 1);
    if (x0 > x1) return;
    std::memset(m.m.data() + static_cast<std::size_t>(y) * w_ + x0, 1,
                static_cast<std::size_t>(x1 - x0 + 1));
    m.Grow(static_cast<int>(x0), y, static_cast<int>(x1), y);
  }
  // Adds one pixel where it lies in the region.
  void AddPixel(Mask& m, long long x, long long y) const {
    ++ops_;
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    m.m[static_cast<std::size_t>(y) * w_ + x] = 1;
    m.Grow(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x), static_cast<int>(y));
  }

 private:
  RegionSink& sink_;
  int w_, h_;
  mutable std::uint64_t work_ = 0;
  mutable std::uint64_t ops_ = 0;
};

// The span of an ellipse inscribed in the pixel box [l, r) x [t, b) at row y:
// the pixels whose centres lie inside.
Span EllipseSpan(double l, double t, double r, double b, int y);

// A convex shape given row by row.
struct Shape {
  enum Kind { kRect, kEllipse, kRoundRect } kind = kRect;
  double l = 0, t = 0, r = 0, b = 0;  // pixel box [l, r) x [t, b)
  double ew = 0, eh = 0;              // corner ellipse of a round rectangle
  Span Row(int y) const;
};

// The shape's pixels.
void FillShape(const Target& tg, Mask& m, const Shape& s);
// The one-pixel outline of a shape: its pixels with a 4-neighbour outside.
void OutlineShape(const Target& tg, Mask& m, const Shape& s);
// The ring between a shape and the same shape shrunk by the pen width.
void RingShape(const Target& tg, Mask& m, const Shape& outer, const Shape& inner);
// Fills polygons (device coordinates) by the pixels whose centres lie
// inside, sampled at whole coordinates with the top-left rule; by the
// winding rule or, where `winding` is false, the even-odd rule. Edges beside
// the region cost one step each, not one for each row they cross.
void FillPolygons(const Target& tg, Mask& m, const std::vector<std::vector<DPoint>>& polys,
                  bool winding);
// A disc of the given diameter centred on a point, for wide pens.
void Disc(const Target& tg, Mask& m, double cx, double cy, double d);

// The dash pattern of a styled one-pixel pen, in pixels on and off; empty
// for solid pens.
std::span<const int> DashPattern(int style);
// A one-pixel line from a to b, b left out unless `last`; only its steps
// inside the region are walked. Pixels of a dash
// gap go into `gaps` (when given). `step` carries the dash position along.
void ThinLine(const Target& tg, Mask& on, Mask* gaps, long long ax, long long ay, long long bx,
              long long by, bool last, int style, long long& step);

// The ternary raster operation of a blit on one 24-bit colour: pattern,
// source and destination.
Color Rop3(std::uint32_t rop, Color p, Color s, Color d);
// Whether a ternary operation reads its source.
bool Rop3UsesSource(std::uint32_t rop);
// The binary raster operation of a pen or brush colour with the destination.
Color Rop2(int mode, Color pen, Color d);

}  // namespace rt::loader::wmf
