// The metafile player's rasteriser (see wmf_raster.h).
#include "runtime/loader/wmf_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/loader/wmf_records.h"

namespace rt::loader::wmf {

namespace {

long long RoundDiv(long long a, long long n) {  // nearest a / n, n > 0
  const long long q = 2 * a + n;
  const long long d = 2 * n;
  return q >= 0 ? q / d : -((-q + d - 1) / d);
}

// The region's rows that a shape's box [t, b) covers.
void Rows(const Target& tg, const Shape& s, int& y0, int& y1) {
  y0 = static_cast<int>(std::clamp(s.t, 0.0, static_cast<double>(tg.h())));
  y1 = static_cast<int>(std::clamp(s.b, 0.0, static_cast<double>(tg.h())));
}

}  // namespace

double Clamp(double v) {
  if (!(v == v)) return 0;
  return std::clamp(v, -kDeviceCoordLimit, kDeviceCoordLimit);
}

void Mask::Clear() {
  for (int y = y0; y <= y1 && !Empty(); ++y)
    std::memset(m.data() + static_cast<std::size_t>(y) * w + x0, 0,
                static_cast<std::size_t>(x1 - x0 + 1));
  x1 = x0 - 1;
}

Target::Target(RegionSink& sink) : sink_(sink), w_(sink.width()), h_(sink.height()) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) sink_.SetTransparent(x, y);
}

Mask Target::NewMask() const {
  Mask k;
  k.m.assign(Count(), 0);
  k.w = w_;
  return k;
}

Span EllipseSpan(double l, double t, double r, double b, int y) {
  Span s;
  const double W = r - l, H = b - t;
  if (W <= 0 || H <= 0 || y < t || y >= b) return s;
  const double cx = l + (W - 1) / 2, cy = t + (H - 1) / 2;
  const double dy = (y - cy) / (H / 2);
  const double q = 1 - dy * dy;
  if (q < 0) return s;
  const double hw = (W / 2) * std::sqrt(q);
  s.x0 = static_cast<int>(
      std::clamp(std::ceil(cx - hw - 1e-9), -kDeviceCoordLimit, kDeviceCoordLimit));
  s.x1 = static_cast<int>(
      std::clamp(std::floor(cx + hw + 1e-9), -kDeviceCoordLimit, kDeviceCoordLimit));
  return s;
}

Span Shape::Row(int y) const {
  Span s;
  if (r <= l || b <= t || y < t || y >= b) return s;
  switch (kind) {
    case kRect:
      s.x0 = static_cast<int>(l);
      s.x1 = static_cast<int>(r) - 1;
      return s;
    case kEllipse:
      return EllipseSpan(l, t, r, b, y);
    case kRoundRect: {
      const double W = r - l, H = b - t;
      const double cw = std::clamp(ew, 0.0, W), ch = std::clamp(eh, 0.0, H);
      if (cw < 2 || ch < 2) {
        s.x0 = static_cast<int>(l);
        s.x1 = static_cast<int>(r) - 1;
        return s;
      }
      const double half = std::floor(ch / 2);
      int ey;
      if (y < t + half) {
        ey = y;
      } else if (y >= b - (ch - half)) {
        ey = static_cast<int>(y - (H - ch));
      } else {
        s.x0 = static_cast<int>(l);
        s.x1 = static_cast<int>(r) - 1;
        return s;
      }
      Span e = EllipseSpan(l, t, l + cw, t + ch, ey);
      if (e.Empty()) return e;
      e.x1 += static_cast<int>(W - cw);
      return e;
    }
  }
  return s;
}

void FillShape(const Target& tg, Mask& m, const Shape& s) {
  int from, to;
  Rows(tg, s, from, to);
  if (to > from) tg.Spend(static_cast<std::uint64_t>(to - from) * 4);
  for (int y = from; y < to; ++y) {
    const Span sp = s.Row(y);
    if (!sp.Empty()) tg.AddSpan(m, y, sp.x0, sp.x1);
  }
}

void OutlineShape(const Target& tg, Mask& m, const Shape& s) {
  int from, to;
  Rows(tg, s, from, to);
  if (to > from) tg.Spend(static_cast<std::uint64_t>(to - from) * 12);
  for (int y = from; y < to; ++y) {
    const Span c = s.Row(y);
    if (c.Empty()) continue;
    const Span up = s.Row(y - 1), down = s.Row(y + 1);
    const long long from = std::max<long long>(c.x0, 0), to = std::min<long long>(c.x1, tg.w() - 1);
    for (long long x = from; x <= to; ++x) {
      const int xi = static_cast<int>(x);
      const bool inner = xi > c.x0 && xi < c.x1 && up.Has(xi) && down.Has(xi);
      if (!inner) tg.AddPixel(m, x, y);
    }
  }
}

void RingShape(const Target& tg, Mask& m, const Shape& outer, const Shape& inner) {
  int from, to;
  Rows(tg, outer, from, to);
  if (to > from) tg.Spend(static_cast<std::uint64_t>(to - from) * 8);
  for (int y = from; y < to; ++y) {
    const Span o = outer.Row(y);
    if (o.Empty()) continue;
    const Span i = inner.Row(y);
    if (i.Empty()) {
      tg.AddSpan(m, y, o.x0, o.x1);
      continue;
    }
    tg.AddSpan(m, y, o.x0, std::min(o.x1, i.x0 - 1));
    tg.AddSpan(m, y, std::max(o.x0, i.x1 + 1), o.x1);
  }
}

void FillPolygons(const Target& tg, Mask& m, const std::vector<std::vector<DPoint>>& polys,
                  bool winding) {
  // A pixel of row y is inside by the edges that cross the row at or left of
  // its centre: their winding, or their number's parity. So an edge wholly
  // right of the region on the region's rows changes no pixel of it and is
  // left out; one wholly left of it counts for every pixel of those rows,
  // and only its winding and count are kept, per row. Edges above or below
  // the region are left out too. What remains costs the rows it crosses.
  struct Edge {
    double x0, y0, x1, y1;  // from the upper end to the lower one
    int dir;
    int r0, r1;  // the region's rows it crosses, inclusive
    double At(int y) const { return x0 + (y - y0) * (x1 - x0) / (y1 - y0); }
  };
  const int w = tg.w(), h = tg.h();
  std::vector<Edge> edges;
  std::vector<int> leftWind, leftCount;  // per row, as differences from the row above
  int y0 = h, y1 = -1;
  std::uint64_t seen = 0, work = 0;
  for (const auto& p : polys) {
    const std::size_t n = p.size();
    if (n < 2) continue;
    for (std::size_t i = 0; i < n; ++i) {
      const DPoint a = p[i], b = p[(i + 1) % n];
      if (a.y == b.y) continue;
      ++seen;
      Edge e = a.y < b.y ? Edge{a.x, a.y, b.x, b.y, 1, 0, 0} : Edge{b.x, b.y, a.x, a.y, -1, 0, 0};
      // The rows y with y0 <= y < y1.
      const double top = std::clamp(std::ceil(e.y0), 0.0, static_cast<double>(h));
      const double bottom = std::clamp(std::ceil(e.y1), 0.0, static_cast<double>(h)) - 1;
      if (bottom < top) continue;
      e.r0 = static_cast<int>(top);
      e.r1 = static_cast<int>(bottom);
      // The crossing moves one way along the edge, so its ends bound it.
      const double xa = e.At(e.r0), xb = e.At(e.r1);
      if (std::min(xa, xb) > w) continue;
      y0 = std::min(y0, e.r0);
      y1 = std::max(y1, e.r1);
      if (std::max(xa, xb) < -1) {
        if (leftWind.empty()) {
          leftWind.assign(static_cast<std::size_t>(h) + 1, 0);
          leftCount.assign(static_cast<std::size_t>(h) + 1, 0);
        }
        leftWind[static_cast<std::size_t>(e.r0)] += e.dir;
        leftWind[static_cast<std::size_t>(e.r1) + 1] -= e.dir;
        leftCount[static_cast<std::size_t>(e.r0)] += 1;
        leftCount[static_cast<std::size_t>(e.r1) + 1] -= 1;
        continue;
      }
      work += static_cast<std::uint64_t>(e.r1 - e.r0 + 1);
      edges.push_back(e);
    }
  }
  if (y1 < y0) {
    tg.Spend(seen);
    return;
  }
  tg.Spend(seen + work + static_cast<std::uint64_t>(y1 - y0 + 1) * 4);
  if (tg.Spent()) return;
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.r0 < b.r0; });
  std::vector<const Edge*> active;
  std::vector<std::pair<double, int>> xs;
  std::vector<int> columnWind, columnCount;
  std::size_t next = 0;
  int baseWind = 0, baseCount = 0;  // of the edges left of the region, on this row
  for (int y = y0; y <= y1; ++y) {
    if (!leftWind.empty()) {
      baseWind += leftWind[static_cast<std::size_t>(y)];
      baseCount += leftCount[static_cast<std::size_t>(y)];
    }
    while (next < edges.size() && edges[next].r0 <= y) active.push_back(&edges[next++]);
    for (std::size_t i = 0; i < active.size();) {
      if (active[i]->r1 < y) {
        active[i] = active.back();
        active.pop_back();
      } else {
        ++i;
      }
    }
    // Runs of pixels between crossings, from the region's left on; a
    // crossing at x starts the pixels from ceil(x) on.
    int wind = baseWind, count = baseCount;
    long long from = 0;
    const auto run = [&](long long to) {  // the pixels from..to-1 at the present winding
      const bool inside = winding ? wind != 0 : (count & 1) != 0;
      if (inside && to > from) tg.AddSpan(m, y, from, to - 1);
      from = std::max(from, to);
    };
    const auto column = [w](double x) {
      return static_cast<long long>(std::clamp(std::ceil(x), 0.0, static_cast<double>(w)));
    };
    if (active.size() <= static_cast<std::size_t>(w)) {
      xs.clear();
      for (const Edge* e : active) xs.emplace_back(e->At(y), e->dir);
      std::sort(xs.begin(), xs.end());
      for (const auto& [x, dir] : xs) {
        run(column(x));
        wind += dir;
        ++count;
      }
    } else {
      // More crossings than pixels: gathered by the pixel they start at
      // rather than sorted.
      columnWind.assign(static_cast<std::size_t>(w) + 1, 0);
      columnCount.assign(static_cast<std::size_t>(w) + 1, 0);
      for (const Edge* e : active) {
        const auto c = static_cast<std::size_t>(column(e->At(y)));
        columnWind[c] += e->dir;
        columnCount[c] += 1;
      }
      for (int x = 0; x < w; ++x) {
        const auto c = static_cast<std::size_t>(x);
        if (columnCount[c] == 0) continue;
        run(x);
        wind += columnWind[c];
        count += columnCount[c];
      }
    }
    run(w);
  }
}

void Disc(const Target& tg, Mask& m, double cx, double cy, double d) {
  const double rad = d / 2;
  if (tg.Beside(cx - rad, cy - rad, cx + rad, cy + rad)) return;
  const int yTop = static_cast<int>(std::max(0.0, std::ceil(cy - rad)));
  const int yBot = static_cast<int>(std::min<double>(tg.h() - 1, std::floor(cy + rad)));
  if (yBot >= yTop) tg.Spend(static_cast<std::uint64_t>(yBot - yTop + 1) * 4);
  for (int y = yTop; y <= yBot; ++y) {
    const double dy = y - cy;
    const double q = rad * rad - dy * dy;
    if (q < 0) continue;
    const double hw = std::sqrt(q);
    tg.AddSpan(m, y, static_cast<long long>(std::ceil(cx - hw - 1e-9)),
               static_cast<long long>(std::floor(cx + hw + 1e-9)));
  }
}

std::span<const int> DashPattern(int style) {
  static constexpr int kDash[] = {18, 6}, kDot[] = {3, 3}, kDashDot[] = {9, 6, 3, 6},
                       kDashDotDot[] = {9, 3, 3, 3, 3, 3};
  switch (style) {
    case pen_style::kDash:
      return kDash;
    case pen_style::kDot:
      return kDot;
    case pen_style::kDashDot:
      return kDashDot;
    case pen_style::kDashDotDot:
      return kDashDotDot;
    default:
      return {};
  }
}

void ThinLine(const Target& tg, Mask& on, Mask* gaps, long long ax, long long ay, long long bx,
              long long by, bool last, int style, long long& step) {
  const long long dx = bx - ax, dy = by - ay;
  const long long n = std::max(std::llabs(dx), std::llabs(dy));
  const long long count = n + (last ? 1 : 0);
  if (count == 0) return;
  const std::span<const int> dash = DashPattern(style);
  long long period = 0;
  for (int d : dash) period += d;
  // Only the steps inside the region are walked: those whose major
  // coordinate falls in it, narrowed to those whose minor one does too.
  long long i0 = 0, i1 = count - 1;
  const long long w = tg.w(), h = tg.h();
  if (std::max(ax, bx) < 0 || std::min(ax, bx) >= w || std::max(ay, by) < 0 ||
      std::min(ay, by) >= h) {
    i1 = -1;  // wholly beside the region
  } else if (n > 0) {
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const long long a = xMajor ? ax : ay, da = xMajor ? dx : dy;
    const long long lim = xMajor ? w : h;
    const long long sgn = da > 0 ? 1 : -1;
    // a + sgn * i in [0, lim - 1]
    long long lo = sgn > 0 ? -a : a - (lim - 1);
    long long hi = sgn > 0 ? (lim - 1) - a : a;
    i0 = std::max(i0, lo);
    i1 = std::min(i1, hi);
    // The minor coordinate moves one way along the line: the first step at
    // or past each of the region's sides is found by halving.
    const long long b = xMajor ? ay : ax, db = xMajor ? dy : dx;
    const long long minorLim = xMajor ? h : w;
    const auto minor = [&](long long i) { return b + RoundDiv(i * db, n); };
    const auto first = [&](long long lo, long long hi, auto past) {  // hi + 1 where none is
      ++hi;
      while (lo < hi) {
        const long long mid = lo + (hi - lo) / 2;
        if (past(minor(mid)))
          hi = mid;
        else
          lo = mid + 1;
      }
      return lo;
    };
    if (i1 >= i0) {
      const long long from = db >= 0 ? first(i0, i1, [](long long v) { return v >= 0; })
                                     : first(i0, i1, [&](long long v) { return v < minorLim; });
      const long long to = db >= 0 ? first(i0, i1, [&](long long v) { return v >= minorLim; })
                                   : first(i0, i1, [](long long v) { return v < 0; });
      i0 = from;
      i1 = to - 1;
    }
  }
  if (i1 >= i0) tg.Spend(static_cast<std::uint64_t>(i1 - i0 + 1));
  // Step i lies at a + RoundDiv(i * d, n) on each axis: the quotient and
  // remainder of (2 i d + n) / 2n, carried from step to step. A step adds
  // 2d, no more than the divisor, so the quotient moves by one at most.
  struct Axis {
    long long q = 0, r = 0, add = 0, div = 1;
    Axis(long long a, long long d, long long n, long long i) {
      if (n == 0) {
        q = a;
        return;
      }
      div = 2 * n;
      add = 2 * d;
      const long long num = 2 * i * d + n;
      q = num >= 0 ? num / div : -((-num + div - 1) / div);
      r = num - q * div;
      q += a;
    }
    void Step() {
      r += add;
      if (r >= div) {
        r -= div;
        ++q;
      } else if (r < 0) {
        r += div;
        --q;
      }
    }
  };
  Axis x(ax, dx, n, i0), y(ay, dy, n, i0);
  for (long long i = i0; i <= i1; ++i, x.Step(), y.Step()) {
    bool isOn = true;
    if (period > 0) {
      long long k = (step + i) % period;
      for (std::size_t j = 0; j < dash.size(); ++j) {
        if (k < dash[j]) {
          isOn = (j % 2) == 0;
          break;
        }
        k -= dash[j];
      }
    }
    if (isOn)
      tg.AddPixel(on, x.q, y.q);
    else if (gaps)
      tg.AddPixel(*gaps, x.q, y.q);
  }
  step += n;
}

Color Rop3(std::uint32_t rop, Color p, Color s, Color d) {
  const unsigned index = rop3::Index(rop);
  std::uint32_t out = 0;
  for (unsigned k = 0; k < 8; ++k) {
    if (!((index >> k) & 1)) continue;
    const std::uint32_t pp = (k & 4) ? p : ~p, ss = (k & 2) ? s : ~s, dd = (k & 1) ? d : ~d;
    out |= pp & ss & dd;
  }
  return out & 0xFFFFFFu;
}

bool Rop3UsesSource(std::uint32_t rop) {
  const unsigned i = rop3::Index(rop);
  return ((i >> 2) & 0x33) != (i & 0x33);
}

Color Rop2(int mode, Color pen, Color d) {
  const std::uint32_t p = pen, D = d;
  std::uint32_t r;
  switch (mode) {
    case rop2::kBlack:
      r = 0;
      break;
    case rop2::kNotMergePen:
      r = ~(D | p);
      break;
    case rop2::kMaskNotPen:
      r = D & ~p;
      break;
    case rop2::kNotCopyPen:
      r = ~p;
      break;
    case rop2::kMaskPenNot:
      r = p & ~D;
      break;
    case rop2::kNot:
      r = ~D;
      break;
    case rop2::kXorPen:
      r = D ^ p;
      break;
    case rop2::kNotMaskPen:
      r = ~(D & p);
      break;
    case rop2::kMaskPen:
      r = D & p;
      break;
    case rop2::kNotXorPen:
      r = ~(D ^ p);
      break;
    case rop2::kNop:
      r = D;
      break;
    case rop2::kMergeNotPen:
      r = D | ~p;
      break;
    case rop2::kMergePenNot:
      r = p | ~D;
      break;
    case rop2::kMergePen:
      r = D | p;
      break;
    case rop2::kWhite:
      r = 0xFFFFFF;
      break;
    default:  // rop2::kCopyPen
      r = p;
      break;
  }
  return r & 0xFFFFFFu;
}

}  // namespace rt::loader::wmf
