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
  return std::clamp(v, -kCoordLimit, kCoordLimit);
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
  s.x0 = static_cast<int>(std::clamp(std::ceil(cx - hw - 1e-9), -kCoordLimit, kCoordLimit));
  s.x1 = static_cast<int>(std::clamp(std::floor(cx + hw + 1e-9), -kCoordLimit, kCoordLimit));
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
  struct Edge {
    double x0, y0, x1, y1;
    int dir;
  };
  std::vector<Edge> edges;
  double minY = kCoordLimit, maxY = -kCoordLimit;
  for (const auto& p : polys) {
    const std::size_t n = p.size();
    if (n < 2) continue;
    for (std::size_t i = 0; i < n; ++i) {
      const DPoint a = p[i], b = p[(i + 1) % n];
      if (a.y == b.y) continue;
      if (a.y < b.y)
        edges.push_back({a.x, a.y, b.x, b.y, 1});
      else
        edges.push_back({b.x, b.y, a.x, a.y, -1});
      minY = std::min({minY, a.y, b.y});
      maxY = std::max({maxY, a.y, b.y});
    }
  }
  if (edges.empty()) return;
  const int y0 = static_cast<int>(std::max(0.0, std::ceil(minY)));
  const int y1 = static_cast<int>(std::min<double>(tg.h() - 1, std::ceil(maxY) - 1));
  if (y1 >= y0) tg.Spend(static_cast<std::uint64_t>(y1 - y0 + 1) * (edges.size() + 4));
  if (tg.Spent()) return;
  std::vector<std::pair<double, int>> xs;
  for (int y = y0; y <= y1; ++y) {
    xs.clear();
    for (const Edge& e : edges) {
      if (y < e.y0 || y >= e.y1) continue;
      xs.emplace_back(e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir);
    }
    std::sort(xs.begin(), xs.end());
    int wind = 0;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      wind += xs[i].second;
      const bool inside = winding ? wind != 0 : (i % 2) == 0;
      if (!inside) continue;
      const double a = std::ceil(xs[i].first), b = std::ceil(xs[i + 1].first) - 1;
      if (b >= a)
        tg.AddSpan(m, y, static_cast<long long>(std::max(a, -1.0)),
                   static_cast<long long>(std::min<double>(b, tg.w())));
    }
  }
}

void Disc(const Target& tg, Mask& m, double cx, double cy, double d) {
  const double rad = d / 2;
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
  // Only the steps whose major coordinate falls in the region are walked.
  long long i0 = 0, i1 = count - 1;
  if (n > 0) {
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const long long a = xMajor ? ax : ay, da = xMajor ? dx : dy;
    const long long lim = xMajor ? tg.w() : tg.h();
    const long long sgn = da > 0 ? 1 : -1;
    // a + sgn * i in [0, lim - 1]
    long long lo = sgn > 0 ? -a : a - (lim - 1);
    long long hi = sgn > 0 ? (lim - 1) - a : a;
    i0 = std::max(i0, lo);
    i1 = std::min(i1, hi);
  }
  if (i1 >= i0) tg.Spend(static_cast<std::uint64_t>(i1 - i0 + 1));
  for (long long i = i0; i <= i1; ++i) {
    const long long x = n ? ax + RoundDiv(i * dx, n) : ax;
    const long long y = n ? ay + RoundDiv(i * dy, n) : ay;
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
      tg.AddPixel(on, x, y);
    else if (gaps)
      tg.AddPixel(*gaps, x, y);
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
