#include "runtime/raster.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace rt::raster {
namespace {

inline constexpr Color kInvertMask = 0x00FFFFFFu;

void Apply(Bitmap& bm, int x, int y, Color c, Mode mode) {
  Color& px = bm.at(x, y);
  px = mode == Mode::Invert ? (px ^ kInvertMask) : c;
}

std::int64_t Clamp(std::int64_t v) {
  return std::clamp(v, -kCoordLimit, kCoordLimit);
}

// The inclusive pixel range [lo, hi] of a bitmap axis that overlaps [a, b].
bool ClipRange(std::int64_t a, std::int64_t b, int size, int& lo, int& hi) {
  if (b < 0 || a >= size || a > b) return false;
  lo = static_cast<int>(std::max<std::int64_t>(a, 0));
  hi = static_cast<int>(std::min<std::int64_t>(b, size - 1));
  return true;
}

// floor(n / d) for d > 0.
std::int64_t FloorDiv(std::int64_t n, std::int64_t d) {
  std::int64_t q = n / d;
  if ((n % d != 0) && (n < 0)) --q;
  return q;
}

// A one-pixel line through both end points, one pixel per step of the major axis.
void ThinSegment(Bitmap& bm, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                 const Pen& pen) {
  const bool steep = std::llabs(y2 - y1) > std::llabs(x2 - x1);
  if (steep) {
    std::swap(x1, y1);
    std::swap(x2, y2);
  }
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const std::int64_t dx = x2 - x1;
  const std::int64_t dy = y2 - y1;
  int lo = 0, hi = 0;
  if (!ClipRange(x1, x2, steep ? bm.height : bm.width, lo, hi)) return;
  const int minorSize = steep ? bm.width : bm.height;
  for (int major = lo; major <= hi; ++major) {
    const std::int64_t t = major - x1;
    const std::int64_t minor = dx == 0 ? y1 : y1 + FloorDiv(2 * t * dy + dx, 2 * dx);
    if (minor < 0 || minor >= minorSize) continue;
    if (steep)
      Apply(bm, static_cast<int>(minor), major, pen.color, pen.mode);
    else
      Apply(bm, major, static_cast<int>(minor), pen.color, pen.mode);
  }
}

// The squared distance from (px, py) to the segment from (ax, ay) to (bx, by).
double SegmentDistance2(double px, double py, double ax, double ay, double bx, double by) {
  const double vx = bx - ax, vy = by - ay;
  const double len2 = vx * vx + vy * vy;
  double t = len2 > 0 ? ((px - ax) * vx + (py - ay) * vy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double dx = px - (ax + t * vx), dy = py - (ay + t * vy);
  return dx * dx + dy * dy;
}

}  // namespace

std::int64_t RoundHalfUp(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::floor(v + 0.5);
  return Clamp(static_cast<std::int64_t>(
      std::clamp(r, -static_cast<double>(kCoordLimit), static_cast<double>(kCoordLimit))));
}

void Segment(Bitmap& bm, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
             const Pen& pen) {
  x1 = Clamp(x1), y1 = Clamp(y1), x2 = Clamp(x2), y2 = Clamp(y2);
  if (pen.width <= 1) {
    ThinSegment(bm, x1, y1, x2, y2, pen);
    return;
  }
  // A wide pen is round: every pixel within half the width of the path.
  const double r = pen.width / 2.0;
  const std::int64_t reach = pen.width / 2 + 1;
  int xlo, xhi, ylo, yhi;
  if (!ClipRange(std::min(x1, x2) - reach, std::max(x1, x2) + reach, bm.width, xlo, xhi)) return;
  if (!ClipRange(std::min(y1, y2) - reach, std::max(y1, y2) + reach, bm.height, ylo, yhi)) return;
  const double r2 = r * r;
  for (int y = ylo; y <= yhi; ++y)
    for (int x = xlo; x <= xhi; ++x)
      if (SegmentDistance2(x, y, static_cast<double>(x1), static_cast<double>(y1),
                           static_cast<double>(x2), static_cast<double>(y2)) <= r2)
        Apply(bm, x, y, pen.color, pen.mode);
}

void Box(Bitmap& bm, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
         const Pen& pen) {
  const std::int64_t l = Clamp(std::min(x1, x2)), r = Clamp(std::max(x1, x2));
  const std::int64_t t = Clamp(std::min(y1, y2)), b = Clamp(std::max(y1, y2));
  const std::int64_t lo = (std::max(pen.width, 1) - 1) / 2, hi = std::max(pen.width, 1) / 2;
  int xlo, xhi, ylo, yhi;
  if (!ClipRange(l - lo, r + hi, bm.width, xlo, xhi)) return;
  if (!ClipRange(t - lo, b + hi, bm.height, ylo, yhi)) return;
  // Inside the pen's band on every edge: the interior.
  const std::int64_t il = l + hi + 1, ir = r - lo - 1, it = t + hi + 1, ib = b - lo - 1;
  for (int y = ylo; y <= yhi; ++y) {
    const bool innerRow = y >= it && y <= ib;
    for (int x = xlo; x <= xhi; ++x) {
      const bool inner = innerRow && x >= il && x <= ir;
      if (!inner)
        Apply(bm, x, y, pen.color, pen.mode);
      else if (pen.filled)
        Apply(bm, x, y, pen.fill, pen.mode);
    }
  }
}

void Circle(Bitmap& bm, std::int64_t cx, std::int64_t cy, double radius, const Pen& pen) {
  if (!(radius >= 0)) return;  // also NaN
  cx = Clamp(cx), cy = Clamp(cy);
  const double half = std::max(pen.width, 1) / 2.0;
  const double outer = radius + half;
  const double inner = std::max(radius - half, 0.0);
  const double outer2 = outer * outer, inner2 = inner * inner;
  const bool hasInner = radius - half > 0;
  const double reachD = std::min(outer + 1.0, static_cast<double>(kCoordLimit));
  const auto reach = static_cast<std::int64_t>(reachD);
  int xlo, xhi, ylo, yhi;
  if (!ClipRange(cx - reach, cx + reach, bm.width, xlo, xhi)) return;
  if (!ClipRange(cy - reach, cy + reach, bm.height, ylo, yhi)) return;
  for (int y = ylo; y <= yhi; ++y) {
    const double dy = static_cast<double>(y - cy);
    for (int x = xlo; x <= xhi; ++x) {
      const double dx = static_cast<double>(x - cx);
      const double d2 = dx * dx + dy * dy;
      if (d2 >= outer2) continue;
      if (hasInner && d2 < inner2) {
        if (pen.filled) Apply(bm, x, y, pen.fill, pen.mode);
      } else {
        Apply(bm, x, y, pen.color, pen.mode);
      }
    }
  }
}

void Dot(Bitmap& bm, std::int64_t x, std::int64_t y, const Pen& pen) {
  Segment(bm, x, y, x, y, pen);
}

bool FloodFill(Bitmap& bm, int x, int y, Color target, Color fill) {
  if (!bm.contains(x, y) || bm.at(x, y) != target || target == fill) return false;
  struct Seed {
    int x, y;
  };
  std::vector<Seed> stack{{x, y}};
  while (!stack.empty()) {
    const Seed s = stack.back();
    stack.pop_back();
    if (bm.at(s.x, s.y) != target) continue;
    int l = s.x, r = s.x;
    while (l > 0 && bm.at(l - 1, s.y) == target) --l;
    while (r + 1 < bm.width && bm.at(r + 1, s.y) == target) ++r;
    for (int i = l; i <= r; ++i) bm.at(i, s.y) = fill;
    // One seed per run of target pixels in the rows above and below.
    for (int ny : {s.y - 1, s.y + 1}) {
      if (ny < 0 || ny >= bm.height) continue;
      bool inRun = false;
      for (int i = l; i <= r; ++i) {
        const bool t = bm.at(i, ny) == target;
        if (t && !inRun) stack.push_back({i, ny});
        inRun = t;
      }
    }
  }
  return true;
}

}  // namespace rt::raster
