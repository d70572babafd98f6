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

// Apply to the pixels a..b (inclusive) of row y, all on the bitmap.
void ApplySpan(Bitmap& bm, int y, int a, int b, Color c, Mode mode) {
  Color* row = bm.pixels.data() + bm.index(0, y);
  if (mode == Mode::Invert) {
    for (int x = a; x <= b; ++x) row[x] ^= kInvertMask;
  } else {
    std::fill(row + a, row + b + 1, c);
  }
}

// The largest k in 0..kmax for which pred(k) holds, where pred holds for
// 0..k and for nothing above; -1 when pred(0) fails. `guess` is a close
// estimate; a bad one only costs a binary search.
template <typename Pred>
std::int64_t LastTrue(const Pred& pred, std::int64_t kmax, double guess) {
  if (kmax < 0 || !pred(0)) return -1;
  std::int64_t k = 0;
  if (guess > 0) k = guess >= static_cast<double>(kmax) ? kmax : static_cast<std::int64_t>(guess);
  std::int64_t lo = 0, hi = kmax + 1;  // pred(lo) holds; pred(hi) fails or hi is past kmax
  if (pred(k)) {
    if (k == kmax || !pred(k + 1)) return k;
    lo = k + 1;
  } else {
    if (pred(k - 1)) return k - 1;
    hi = k - 1;
  }
  while (hi - lo > 1) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    (pred(mid) ? lo : hi) = mid;
  }
  return lo;
}

std::int64_t Clamp(std::int64_t v) {
  return std::clamp(v, -kPixelPositionLimit, kPixelPositionLimit);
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

std::int64_t Whole(double v) {
  if (std::isnan(v)) return 0;
  // Clamped as a double first: beyond the int64 range the cast is undefined.
  constexpr auto kLimit = static_cast<double>(kPixelPositionLimit);
  return static_cast<std::int64_t>(std::clamp(v, -kLimit, kLimit));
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
  // Inside the pen's band on every edge: the interior. Row by row: the
  // outline left of it, the interior, the outline right of it.
  const std::int64_t il = l + hi + 1, ir = r - lo - 1, it = t + hi + 1, ib = b - lo - 1;
  const int a = static_cast<int>(std::clamp<std::int64_t>(il, xlo, xhi + 1));
  const int z = static_cast<int>(std::clamp<std::int64_t>(ir, xlo - 1, xhi));
  for (int y = ylo; y <= yhi; ++y) {
    const bool innerRow = y >= it && y <= ib && a <= z;
    if (!innerRow) {
      ApplySpan(bm, y, xlo, xhi, pen.color, pen.mode);
      continue;
    }
    if (xlo < a) ApplySpan(bm, y, xlo, a - 1, pen.color, pen.mode);
    if (pen.filled) ApplySpan(bm, y, a, z, pen.fill, pen.mode);
    if (z < xhi) ApplySpan(bm, y, z + 1, xhi, pen.color, pen.mode);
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
  const double reachD = std::min(outer + 1.0, static_cast<double>(kPixelPositionLimit));
  const auto reach = static_cast<std::int64_t>(reachD);
  int xlo, xhi, ylo, yhi;
  if (!ClipRange(cx - reach, cx + reach, bm.width, xlo, xhi)) return;
  if (!ClipRange(cy - reach, cy + reach, bm.height, ylo, yhi)) return;
  // A pixel at (dx, dy) from the centre belongs to the disc of squared
  // radius q when dx * dx + dy * dy < q. For one row that holds for |dx|
  // from 0 up to some k, so each row is at most one span of the outer disc
  // with one span of the inner disc (the interior) cut out of it.
  const std::int64_t kmax = std::max(std::llabs(xlo - cx), std::llabs(xhi - cx));
  for (int y = ylo; y <= yhi; ++y) {
    const double dy = static_cast<double>(y - cy);
    auto within = [dy](double q) {
      return [dy, q](std::int64_t k) {
        const double dx = static_cast<double>(k);
        return dx * dx + dy * dy < q;
      };
    };
    const std::int64_t kout =
        LastTrue(within(outer2), kmax, std::sqrt(std::max(outer2 - dy * dy, 0.0)));
    if (kout < 0) continue;
    const std::int64_t kin =
        hasInner ? LastTrue(within(inner2), kout, std::sqrt(std::max(inner2 - dy * dy, 0.0))) : -1;
    auto span = [&](std::int64_t from, std::int64_t to, Color c) {
      from = std::max<std::int64_t>(from, xlo);
      to = std::min<std::int64_t>(to, xhi);
      if (from <= to) ApplySpan(bm, y, static_cast<int>(from), static_cast<int>(to), c, pen.mode);
    };
    if (kin < 0) {
      span(cx - kout, cx + kout, pen.color);
      continue;
    }
    span(cx - kout, cx - kin - 1, pen.color);
    if (pen.filled) span(cx - kin, cx + kin, pen.fill);
    span(cx + kin + 1, cx + kout, pen.color);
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
  auto row = [&bm](int ry) { return bm.pixels.data() + bm.index(0, ry); };
  while (!stack.empty()) {
    const Seed s = stack.back();
    stack.pop_back();
    Color* line = row(s.y);
    if (line[s.x] != target) continue;
    int l = s.x, r = s.x;
    while (l > 0 && line[l - 1] == target) --l;
    while (r + 1 < bm.width && line[r + 1] == target) ++r;
    std::fill(line + l, line + r + 1, fill);
    // One seed per run of target pixels in the rows above and below.
    for (int ny : {s.y - 1, s.y + 1}) {
      if (ny < 0 || ny >= bm.height) continue;
      const Color* next = row(ny);
      for (int i = l; i <= r; ++i) {
        if (next[i] != target) continue;
        stack.push_back({i, ny});
        while (i < r && next[i + 1] == target) ++i;
      }
    }
  }
  return true;
}

}  // namespace rt::raster
