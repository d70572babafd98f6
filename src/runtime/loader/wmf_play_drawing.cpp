// The player's drawing records: lines, polylines, polygons, rectangles,
// ellipses, round rectangles, arcs, pies, chords and single pixels, drawn
// with the selected pen and brush.
#include <algorithm>
#include <cmath>

#include "runtime/loader/wmf_player.h"

namespace rt::loader::wmf {

// Each record's parameters are mapped to device pixels, turned into a path, polygons or a Shape,
// rasterised into a pooled mask and painted from it through the clip and the raster operation;
// single pixels skip the mask. Fills are painted before outlines, so the pen lies over the brush.
// Since Fresh clears a mask when it is fetched, a mask has to be painted before the same use is
// asked for again. An unknown function returns false, which lets Play try the next group.
bool Player::PlayDrawing(std::uint16_t fn, const Params& p) {
  switch (fn) {
    case kMoveTo:
      dc.curX = p.S(1);
      dc.curY = p.S(0);
      return true;
    case kLineTo: {
      // The current position is kept in logical units and mapped only here, so a mapping change
      // between two records also moves the start of the next line.
      const DPoint a = Map(dc.curX, dc.curY);
      dc.curX = p.S(1);
      dc.curY = p.S(0);
      const DPoint b = Map(dc.curX, dc.curY);
      // A thin line whose ends fall on the same pixel draws nothing, while a wide pen still leaves
      // its disc there.
      if (PenWidth() > 1 || a.x != b.x || a.y != b.y) StrokePath({a, b}, false);
      return true;
    }
    case kPolyline: {
      const auto pts = ReadPoints(p, 1, p.U(0));
      if (pts.size() >= 2) StrokePath(pts, false);
      return true;
    }
    case kPolygon: {
      const auto pts = ReadPoints(p, 1, p.U(0));
      if (pts.size() >= 2) FillAndStroke({pts});
      return true;
    }
    case kPolyPolygon: {
      const std::size_t polys = p.U(0);
      std::vector<std::vector<DPoint>> all;
      // The points follow the count word and one count for each polygon. With two polygons of 3
      // and 4 points the first starts at word 3 and the second at word 3 + 6 = 9. Because word is
      // never below 1 + polys, the loop test also keeps the counts read within the parameters.
      std::size_t word = 1 + polys;
      for (std::size_t i = 0; i < polys && word * 2 < p.size; ++i) {
        const std::size_t n = p.U(1 + i);
        all.push_back(ReadPoints(p, word, n));
        word += 2 * n;
      }
      // The polygons are filled in one call, so that the fill mode decides where they overlap or
      // leave holes.
      FillAndStroke(all);
      return true;
    }
    case kRectangle:
      // Parameters are stored last first: bottom, right, top and left in words 0 to 3.
      DrawShape(Shape::kRect, p.S(3), p.S(2), p.S(1), p.S(0), 0, 0);
      return true;
    case kEllipse:
      DrawShape(Shape::kEllipse, p.S(3), p.S(2), p.S(1), p.S(0), 0, 0);
      return true;
    case kRoundRect:
      DrawShape(Shape::kRoundRect, p.S(5), p.S(4), p.S(3), p.S(2), p.S(1), p.S(0));
      return true;
    case kArc:
    case kPie:
    case kChord: {
      auto pts = ArcPoints(p.S(7), p.S(6), p.S(5), p.S(4), p.S(3), p.S(2), p.S(1), p.S(0));
      if (fn == kArc) {
        if (!PenNull() && !pts.empty()) {
          // An open arc: its end point is drawn too.
          StrokePath(pts, false);
          const int w = PenWidth();
          // A wide pen has already set a disc on the last point; only a thin one needs the extra
          // pixel.
          if (w <= 1) {
            Mask& m = Fresh(kOutlineMask);
            tg_.AddPixel(m, static_cast<long long>(pts.back().x),
                         static_cast<long long>(pts.back().y));
            PaintColor(m, Resolve(dc.pen.color));
          }
        }
        return true;
      }
      if (fn == kPie) {
        // The centre is worked out as in ArcPoints and put before the arc, so that closing the
        // polygon draws both radii. A box from 10 to 21 has its centre at 10 + 10 / 2 = 15. A
        // chord goes without it and is closed by a straight line.
        const DPoint a = Map(p.S(7), p.S(6)), b = Map(p.S(5), p.S(4));
        const double L = std::min(a.x, b.x), R = std::max(a.x, b.x);
        const double T = std::min(a.y, b.y), B = std::max(a.y, b.y);
        pts.insert(pts.begin(),
                   DPoint{std::round(L + (R - L - 1) / 2), std::round(T + (B - T - 1) / 2)});
      }
      FillAndStroke({pts});
      return true;
    }
    case kSetPixel: {
      const DPoint d = Map(p.S(3), p.S(2));
      // The bounds come first because Visible indexes the clip by pixel. Put writes the colour
      // directly, without the raster operation.
      if (d.x >= 0 && d.y >= 0 && d.x < tg_.w() && d.y < tg_.h() &&
          Visible(static_cast<int>(d.x), static_cast<int>(d.y)))
        tg_.Put(static_cast<int>(d.x), static_cast<int>(d.y), Resolve(p.U32(0)));
      return true;
    }
    default:
      return false;
  }
}

int Player::PenWidth() const {
  if (pen_style::IsDashed(dc.pen.style)) return 1;
  const double w = std::round(MapWidth(dc.pen.width));
  // The limit grows with the region, 604 for one of 100 by 50 pixels, and is applied before the
  // cast so that a huge mapped width still fits an int.
  const double limit = 4.0 * (tg_.w() + tg_.h()) + 4;
  return static_cast<int>(std::clamp(w, 1.0, limit));
}

// The whole path is gathered in one mask and painted once, so a pixel shared by two segments meets
// the raster operation a single time. Thin pens go through ThinLine; wide ones are built from
// discs and rectangles.
void Player::StrokePath(const std::vector<DPoint>& pts, bool closed) {
  if (PenNull() || pts.empty()) return;
  Mask& on = Fresh(kPenMask);
  const int w = PenWidth();
  if (w <= 1) {
    const bool styled = pen_style::IsDashed(dc.pen.style);
    Mask* gaps = nullptr;
    if (styled && dc.bkMode == bk_mode::kOpaque) gaps = &Fresh(kGapMask);
    // One counter serves the whole path, so that the dash pattern can run on past the corners.
    long long step = 0;
    const std::size_t n = pts.size();
    // A closed path has one more segment, from the last point back to the first through the modulo
    // below. The path is not empty here, so n - 1 cannot wrap.
    const std::size_t segs = closed ? n : n - 1;
    if (n == 1) {
      tg_.AddPixel(on, static_cast<long long>(pts[0].x), static_cast<long long>(pts[0].y));
    }
    for (std::size_t i = 0; i < segs && n > 1 && !tg_.Spent(); ++i) {
      const DPoint a = pts[i], b = pts[(i + 1) % n];
      ThinLine(tg_, on, gaps, static_cast<long long>(a.x), static_cast<long long>(a.y),
               static_cast<long long>(b.x), static_cast<long long>(b.y), false,
               styled ? dc.pen.style : pen_style::kSolid, step);
    }
    // Where one segment's gap falls on another's dash, the dash wins: those pixels leave the gap
    // mask before it is painted in the background colour.
    if (gaps && !gaps->Empty()) {
      for (int y = gaps->y0; y <= gaps->y1; ++y)
        for (int x = gaps->x0; x <= gaps->x1; ++x)
          if (on.At(x, y)) gaps->Reset(x, y);
      PaintColor(*gaps, dc.bkColor);
    }
  } else {
    const std::size_t n = pts.size();
    const std::size_t segs = closed ? n : n - 1;
    // The discs give round ends and joins, and are all that is drawn of a segment without length.
    for (std::size_t i = 0; i < n && !tg_.Spent(); ++i) Disc(tg_, on, pts[i].x, pts[i].y, w);
    for (std::size_t i = 0; i < segs && n > 1 && !tg_.Spent(); ++i) {
      const DPoint a = pts[i], b = pts[(i + 1) % n];
      const double dx = b.x - a.x, dy = b.y - a.y;
      const double len = std::hypot(dx, dy);
      if (len == 0) continue;
      const double half = w / 2.0;  // the segment's band lies within its box grown by this
      if (tg_.Beside(std::min(a.x, b.x) - half, std::min(a.y, b.y) - half,
                     std::max(a.x, b.x) + half, std::max(a.y, b.y) + half))
        continue;
      // Half the pen's width at right angles to the segment. From (0, 0) to (10, 0) with width 4
      // this is (0, 2), so the band reaches from y -2 to 2.
      const double nx = -dy / len * w / 2, ny = dx / len * w / 2;
      FillPolygons(tg_, on,
                   {{{a.x + nx, a.y + ny},
                     {b.x + nx, b.y + ny},
                     {b.x - nx, b.y - ny},
                     {a.x - nx, a.y - ny}}},
                   true);
    }
  }
  // The colour is resolved at drawing time, against the palette selected now and not when the pen
  // was created.
  PaintColor(on, Resolve(dc.pen.color));
}

void Player::DrawShape(Shape::Kind kind, double l, double t, double r, double b, double ew,
                       double eh) {
  DPoint p0 = Map(l, t), p1 = Map(r, b);
  Shape s;
  s.kind = kind;
  // Mapping can flip an axis, so the corners are sorted again. The right and bottom edges lie one
  // past the last pixel.
  s.l = std::min(p0.x, p1.x);
  s.r = std::max(p0.x, p1.x);
  s.t = std::min(p0.y, p1.y);
  s.b = std::max(p0.y, p1.y);
  s.ew = std::round(MapWidth(ew));
  s.eh = std::round(MapHeight(eh));
  const bool pen = !PenNull();
  const int w = pen ? PenWidth() : 0;
  if (pen && w > 1 &&
      dc.pen.style == pen_style::kInsideFrame) {  // inside frame: the pen fits in the box
    // The box shrinks by just what the outline adds again below, so the ring's outer edge ends on
    // the original box.
    const int lo = w / 2, hi = w - 1 - lo;
    s.l += lo;
    s.t += lo;
    s.r -= hi;
    s.b -= hi;
  }
  if (!BrushNull()) {
    Mask& fill = Fresh(kFillMask);
    Shape f = s;
    if (!pen) {  // without a pen GDI fills one pixel less to the right and bottom
      f.r -= 1;
      f.b -= 1;
    }
    FillShape(tg_, fill, f);
    PaintBrush(fill);
  }
  if (!pen) return;
  Mask& ring = Fresh(kOutlineMask);
  if (w <= 1) {
    if (pen_style::IsDashed(dc.pen.style) && kind == Shape::kRect) {
      // Styled outlines of rectangles follow the path, with dashes.
      const double R = s.r - 1, B = s.b - 1;
      // StrokePath fetches its own masks and paints them, so the ring mask stays unused here.
      StrokePath({{s.l, s.t}, {R, s.t}, {R, B}, {s.l, B}}, true);
      return;
    }
    OutlineShape(tg_, ring, s);
  } else {
    // An even pen has its extra pixel to the left and top. With width 4, lo is 2 and hi is 1: a
    // box from 10 to 30 gives an outer one from 8 to 31 and an inner one from 12 to 27, leaving
    // four pixels on either side.
    const int lo = w / 2, hi = w - 1 - lo;
    Shape outer = s, inner = s;
    outer.l -= lo;
    outer.t -= lo;
    outer.r += hi;
    outer.b += hi;
    outer.ew += w - 1;
    outer.eh += w - 1;
    inner.l += hi + 1;
    inner.t += hi + 1;
    inner.r -= lo + 1;
    inner.b -= lo + 1;
    inner.ew -= w - 1;
    inner.eh -= w - 1;
    RingShape(tg_, ring, outer, inner);
  }
  PaintColor(ring, Resolve(dc.pen.color));
}

std::vector<DPoint> Player::ArcPoints(double l, double t, double r, double b, double xs, double ys,
                                      double xe, double ye) {
  // The radial points stay unrounded, since only their direction from the centre counts.
  DPoint p0 = Map(l, t), p1 = Map(r, b), s = MapExact(xs, ys), e = MapExact(xe, ye);
  const double L = std::min(p0.x, p1.x), R = std::max(p0.x, p1.x);
  const double T = std::min(p0.y, p1.y), B = std::max(p0.y, p1.y);
  const double cx = L + (R - L - 1) / 2, cy = T + (B - T - 1) / 2;
  const double a = std::max(0.0, (R - L - 1) / 2), bb = std::max(0.0, (B - T - 1) / 2);
  // This turns a radial's direction into the ellipse's own angle parameter, with y negated because
  // device y grows downwards. With half axes 10 and 5, a radial through (10, 5) up from the centre
  // gives 45 degrees, whose point lies on that same ray. A half axis of zero counts as 1 here, so
  // that a flat box keeps a direction.
  double ts = std::atan2(-(s.y - cy) * (a ? a : 1), (s.x - cx) * (bb ? bb : 1));
  double te = std::atan2(-(e.y - cy) * (a ? a : 1), (e.x - cx) * (bb ? bb : 1));
  // The end always lies after the start: from 90 to 0 degrees sweeps 270, and equal radials give
  // the full ellipse.
  if (te <= ts) te += 2 * M_PI;
  const double circumference = 2 * M_PI * std::max(a, bb);
  // About one step for each pixel of arc length: a quarter of a circle of radius 50 takes 78.
  const int steps =
      static_cast<int>(std::clamp(circumference * (te - ts) / (2 * M_PI), 4.0, 4096.0));
  tg_.Spend(static_cast<std::uint64_t>(steps) * 4);
  std::vector<DPoint> pts;
  pts.reserve(static_cast<std::size_t>(steps) + 1);
  for (int i = 0; i <= steps; ++i) {
    const double th = ts + (te - ts) * i / steps;
    pts.push_back({std::round(cx + a * std::cos(th)), std::round(cy - bb * std::sin(th))});
  }
  return pts;
}

void Player::FillAndStroke(const std::vector<std::vector<DPoint>>& polys) {
  if (!BrushNull()) {
    Mask& fill = Fresh(kFillMask);
    FillPolygons(tg_, fill, polys, dc.polyFill == poly_fill::kWinding);
    PaintBrush(fill);
  }
  // Each polygon is closed and stroked on its own; StrokePath returns at once for an empty one or
  // a null pen.
  for (const auto& p : polys) StrokePath(p, true);
}

std::vector<DPoint> Player::ReadPoints(const Params& p, std::size_t word, std::size_t count) {
  std::vector<DPoint> pts;
  const std::size_t words = p.size / 2;
  // The count is cut to the whole points present, and the test keeps the subtraction from
  // wrapping. With 10 words, points from word 1 and a count of 6, four are read. Here x comes
  // before y.
  count = words > word ? std::min(count, (words - word) / 2) : 0;
  pts.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    pts.push_back(Map(p.S(word + 2 * i), p.S(word + 2 * i + 1)));
  return pts;
}

}  // namespace rt::loader::wmf
