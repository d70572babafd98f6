// Windows metafiles (WMF), placeable and plain: our own record player over a
// small GDI-style rasteriser that draws straight into the region the target
// shows. The picture's size is the metafile's frame at the screen's
// resolution; what the records leave undrawn stays transparent, so the
// target's background shows through.
//
// Followed from the public format documentation (MS-WMF) and GDI's drawing
// rules: rectangles and ellipses take their right and bottom edges as
// exclusive, LineTo leaves out its end point, polygons fill the pixels whose
// centres lie inside by the top-left rule, pens of width 0 or 1 are one pixel
// wide, wider pens are centred on the path with round ends and joins.
// Text is drawn with the installed URW base fonts through FreeType where a
// font is at hand (wmf_text.h), and left out where none is.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "runtime/loader/dib.h"
#include "runtime/loader/wmf_text.h"
#include "runtime/screen.h"

namespace rt::loader {

namespace {

// Stored little-endian, so a placeable file begins with the bytes D7 CD C6 9A. ReadHeader then
// takes 22 bytes of frame data ahead of the ordinary 18-byte header.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
// Device coordinates are clamped to this, so that products stay exact.
constexpr double kCoordLimit = 1 << 24;
// Player::Save ignores SaveDC records past this depth, so a file full of them cannot grow the
// stack without end. A later relative restore then counts back from the last state that was kept.
constexpr int kMaxSaveDepth = 256;
// A record is stepped over by its full size even when less of it is kept. A polyline's count is 16
// bits wide, so it needs at most 2 + 65535 * 4 = 262142 bytes and fits; a polypolygon can be
// longer and loses the points past the limit.
constexpr std::size_t kMaxParams = 1u << 20;  // bytes read of one record's parameters

// Matched against the function word of each record. WalkRecords ends at kEof itself, so
// Player::Play is not called for it, and a number without a case in Play draws nothing.
enum Fn : std::uint16_t {
  kEof = 0x0000,
  kSaveDC = 0x001E,
  kRealizePalette = 0x0035,
  kCreatePalette = 0x00F7,
  kSetBkMode = 0x0102,
  kSetMapMode = 0x0103,
  kSetRop2 = 0x0104,
  kSetPolyFillMode = 0x0106,
  kRestoreDC = 0x0127,
  kSelectClipRegion = 0x012C,
  kSelectObject = 0x012D,
  kDibCreatePatternBrush = 0x0142,
  kDeleteObject = 0x01F0,
  kCreatePatternBrush = 0x01F9,
  kSetBkColor = 0x0201,
  kSetTextColor = 0x0209,
  kSetTextAlign = 0x012E,
  kTextOut = 0x0521,
  kExtTextOut = 0x0A32,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kSetViewportOrg = 0x020D,
  kSetViewportExt = 0x020E,
  kOffsetWindowOrg = 0x020F,
  kOffsetViewportOrg = 0x0211,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kSelectPalette = 0x0234,
  kCreatePenIndirect = 0x02FA,
  kCreateFontIndirect = 0x02FB,
  kCreateBrushIndirect = 0x02FC,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kScaleWindowExt = 0x0410,
  kScaleViewportExt = 0x0412,
  kExcludeClipRect = 0x0415,
  kIntersectClipRect = 0x0416,
  kEllipse = 0x0418,
  kRectangle = 0x041B,
  kSetPixel = 0x041F,
  kPolyPolygon = 0x0538,
  kPatBlt = 0x061D,
  kRoundRect = 0x061C,
  kCreateRegion = 0x06FF,
  kArc = 0x0817,
  kPie = 0x081A,
  kChord = 0x0830,
  kDibBitBlt = 0x0940,
  kDibStretchBlt = 0x0B41,
  kSetDibToDev = 0x0D33,
  kStretchDib = 0x0F43,
};

// Map modes.
constexpr int kMmText = 1, kMmLoMetric = 2, kMmHiMetric = 3, kMmLoEnglish = 4, kMmHiEnglish = 5,
              kMmTwips = 6, kMmIsotropic = 7, kMmAnisotropic = 8;

// A brush tile, stored row by row from the top with keptWidth pixels to a row. Cutting it to the
// region loses nothing visible: a tile 1000 wide in a region 200 wide keeps 200 columns, and x
// runs from 0 to 199 there, so no wider column is asked for.
struct Pattern {
  int width = 0;  // the pattern's own size, for tiling
  int height = 0;
  int keptWidth = 0;  // the top-left part kept: no more than the region uses
  int keptHeight = 0;
  std::vector<Color> pixels;
  Color At(int x, int y) const {
    // The remainder keeps the sign of x in C++, hence the second step: with width 8, x = -3 gives
    // -3, then 5. Both sizes must be above 0, which BrushAt checks before it calls.
    const int px = ((x % width) + width) % width, py = ((y % height) + height) % height;
    if (px >= keptWidth || py >= keptHeight) return 0;
    return pixels[static_cast<std::size_t>(py) * keptWidth + px];
  }
};

struct PenObj {
  int style = 0;  // PS_SOLID; 5 null, 6 inside frame; 1-4 dashes
  int width = 0;  // logical units; 0 is one pixel
  // Kept as the record holds it, palette index included. It is resolved when the pen paints, so
  // the palette selected at that moment decides.
  Color color = 0;
};

// The defaults, a solid white brush, are what a metafile draws with until it selects one of its
// own. A pattern style whose `pattern` is null paints as the plain colour.
struct BrushObj {
  int style = 0;  // 0 solid, 1 null, 2 hatched, 3 and 5/6 pattern
  Color color = 0xFFFFFF;
  int hatch = 0;
  std::shared_ptr<const Pattern> pattern;
};

struct FontObj {
  int height = 0;      // logical units; < 0 the em size, > 0 the cell height
  int escapement = 0;  // tenths of a degree
  int weight = 400;
  bool italic = false, underline = false, strikeOut = false;
  int charset = 0;
  std::string face;
};

// One slot of the metafile's object table. `kind` tells which of the members counts; kNone marks a
// free slot, and kOther fills a slot for something that is not drawn with, so that the numbers of
// later objects stay right.
struct Object {
  enum Kind { kNone, kPen, kBrush, kPalette, kFont, kOther } kind = kNone;
  PenObj pen;
  BrushObj brush;
  FontObj font;
  std::shared_ptr<const std::vector<Color>> palette;
};

// The whole drawing state, copied by value on save and restore. The clip mask and the palette are
// shared between the copies, so a change must put a new one in place and not edit the old one.
struct Dc {
  int mapMode = kMmText;
  // Scales divides by the window extents, so they must not become 0: the records that would make
  // them so are skipped, and DecodeWmf starts from non-zero ones.
  double winOrgX = 0, winOrgY = 0, winExtX = 1, winExtY = 1;
  double vpOrgX = 0, vpOrgY = 0, vpExtX = 1, vpExtY = 1;
  PenObj pen;
  BrushObj brush;
  Color bkColor = 0xFFFFFF;
  int bkMode = 2;             // OPAQUE
  int rop2 = 13;              // R2_COPYPEN
  int polyFill = 1;           // ALTERNATE
  double curX = 0, curY = 0;  // logical
  FontObj font;
  int textAlign = 0;  // TA_LEFT | TA_TOP
  Color textColor = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> clip;  // null: no clip
  std::shared_ptr<const std::vector<Color>> palette;
};

struct DPoint {
  double x = 0, y = 0;
};

// The default is empty, so a function that finds nothing on a row can return it untouched, and Has
// is then false for every x.
struct Span {
  int x0 = 1, x1 = 0;  // inclusive; empty when x0 > x1
  bool Empty() const { return x0 > x1; }
  bool Has(int x) const { return x >= x0 && x <= x1; }
};

// A record's parameters, read with bounds: words past the end read 0.
struct Params {
  // Points into the buffer that WalkRecords reuses from record to record, so it holds only during
  // the callback; anything kept longer must be copied out.
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::uint16_t U(std::size_t word) const {
    // Both bytes of the word must be there: with size 5, word 1 (bytes 2 and 3) is read, while
    // word 2 (bytes 4 and 5) gives 0.
    const std::size_t at = word * 2;
    return at + 2 <= size ? Le16(data + at) : 0;
  }
  // Coordinates and sizes are signed 16-bit: the word 0xFFFF reads as -1 here and as 65535 through
  // U.
  int S(std::size_t word) const { return static_cast<std::int16_t>(U(word)); }
  // The low word comes first. Colours and raster operations are read this way.
  std::uint32_t U32(std::size_t word) const {
    return static_cast<std::uint32_t>(U(word)) | (static_cast<std::uint32_t>(U(word + 1)) << 16);
  }
};

double Clamp(double v) {
  // A NaN differs from itself. It has to go here, since std::clamp would hand it through and
  // casting it to an integer later is undefined.
  if (!(v == v)) return 0;
  // Within this limit a coordinate fits an int, the difference of two is at most 2^25, and the
  // product of two such differences is at most 2^50, which ThinLine can hold in a long long.
  return std::clamp(v, -kCoordLimit, kCoordLimit);
}

// A coverage mask of the region's size with the box of what it covers, so
// that painting and clearing it cost only that box.
struct Mask {
  // One byte per pixel, non-zero where covered. The box may be larger than what is covered, but a
  // set pixel outside it would be neither painted nor cleared, so pixels are set through
  // Target::AddSpan and AddPixel, which grow it.
  std::vector<std::uint8_t> m;
  int w = 0;
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive box; empty when x1 < x0
  bool Empty() const { return x1 < x0; }
  // Expects a non-empty box already clipped to the region, since Clear and the painting loops
  // index `m` by it without another check.
  void Grow(int ax, int ay, int bx, int by) {
    if (Empty()) {
      x0 = ax, y0 = ay, x1 = bx, y1 = by;
      return;
    }
    x0 = std::min(x0, ax), y0 = std::min(y0, ay), x1 = std::max(x1, bx), y1 = std::max(y1, by);
  }
  bool At(int x, int y) const { return m[static_cast<std::size_t>(y) * w + x] != 0; }
  void Clear() {
    for (int y = y0; y <= y1 && !Empty(); ++y)
      std::memset(m.data() + static_cast<std::size_t>(y) * w + x0, 0,
                  static_cast<std::size_t>(x1 - x0 + 1));
    // Only x1 marks the mask as empty; y0 and y1 keep their old values. A loop over the rows of
    // the box must therefore test Empty() as well.
    x1 = x0 - 1;
  }
};

// A budget of pixel work for one metafile: past it the remaining records are
// not played, so that no file can keep the loader busy for long.
constexpr std::uint64_t kWorkBudget = 1ull << 26;

// Everything drawn goes through coverage masks of the region's size, so that
// each shape touches each pixel once (which matters for the raster
// operations that combine with what is there).
class Target {
 public:
  // The canvas starts fully transparent, so what no record touches lets the background through.
  // The sink is held by reference and must outlive the target.
  Target(RegionSink& sink) : sink_(sink), w_(sink.width()), h_(sink.height()) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) sink_.SetTransparent(x, y);
  }
  int w() const { return w_; }
  int h() const { return h_; }
  std::size_t Count() const { return static_cast<std::size_t>(w_) * h_; }
  Mask NewMask() const {
    Mask k;
    k.m.assign(Count(), 0);
    k.w = w_;
    return k;
  }
  // Counts work done; false once the budget is spent.
  bool Spend(std::uint64_t n) const {
    // The count is mutable because the mask helpers take a const Target. Several callers ignore
    // the result: a shape that goes over the budget may still be finished, and DecodeWmf stops
    // before the next record.
    work_ += n;
    return work_ <= kWorkBudget;
  }
  bool Spent() const { return work_ > kWorkBudget; }

  // What lies under a pixel: what was drawn, or white where nothing was.
  Color Dest(int x, int y) const { return sink_.IsTransparent(x, y) ? 0xFFFFFFu : sink_.Get(x, y); }
  // Writes without looking at the bounds or the clip, so callers must have tested both. The top
  // byte of the colour is dropped, and the pixel is opaque from then on.
  void Put(int x, int y, Color c) {
    sink_.Set(x, y, c & 0xFFFFFFu);
    sink_.SetOpaque(x, y);
  }

  // Takes any row and any span and clips them to the region. In a region 100 wide, -5..3 becomes
  // 0..3 and 98..120 becomes 98..99; a span wholly outside leaves the mask and its box alone.
  void AddSpan(Mask& m, int y, long long x0, long long x1) const {
    if (y < 0 || y >= h_) return;
    x0 = std::max<long long>(x0, 0);
    x1 = std::min<long long>(x1, w_ - 1);
    if (x0 > x1) return;
    std::memset(m.m.data() + static_cast<std::size_t>(y) * w_ + x0, 1,
                static_cast<std::size_t>(x1 - x0 + 1));
    m.Grow(static_cast<int>(x0), y, static_cast<int>(x1), y);
  }
  void AddPixel(Mask& m, long long x, long long y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    m.m[static_cast<std::size_t>(y) * w_ + x] = 1;
    m.Grow(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x), static_cast<int>(y));
  }

 private:
  RegionSink& sink_;
  int w_, h_;
  mutable std::uint64_t work_ = 0;
};

// The span of an ellipse inscribed in the pixel box [l, r) x [t, b) at row y:
// the pixels whose centres lie inside.
Span EllipseSpan(double l, double t, double r, double b, int y) {
  Span s;
  const double W = r - l, H = b - t;
  if (W <= 0 || H <= 0 || y < t || y >= b) return s;
  const double cx = l + (W - 1) / 2, cy = t + (H - 1) / 2;
  const double dy = (y - cy) / (H / 2);
  const double q = 1 - dy * dy;
  if (q < 0) return s;
  const double hw = (W / 2) * std::sqrt(q);
  // The small slack keeps a pixel whose centre lies exactly on the curve from being lost to
  // rounding.
  s.x0 = static_cast<int>(std::clamp(std::ceil(cx - hw - 1e-9), -kCoordLimit, kCoordLimit));
  s.x1 = static_cast<int>(std::clamp(std::floor(cx + hw + 1e-9), -kCoordLimit, kCoordLimit));
  return s;
}

// A convex shape given row by row.
struct Shape {
  // The box is expected in whole pixels, as Player::Map rounds them. Row answers without clipping
  // to the region, so that OutlineShape and RingShape can tell a real edge from one that merely
  // leaves the region.
  enum Kind { kRect, kEllipse, kRoundRect } kind = kRect;
  double l = 0, t = 0, r = 0, b = 0;  // pixel box [l, r) x [t, b)
  double ew = 0, eh = 0;              // corner ellipse of a round rectangle

  Span Row(int y) const {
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
        // The corner ellipse cannot be larger than the box. At the full size of the box the shape
        // becomes a plain ellipse.
        const double cw = std::clamp(ew, 0.0, W), ch = std::clamp(eh, 0.0, H);
        // A corner under two pixels in either direction rounds nothing off, so the row is that of
        // a rectangle. This also catches the negative corner sizes a wide pen's inner shape can
        // have.
        if (cw < 2 || ch < 2) {
          s.x0 = static_cast<int>(l);
          s.x1 = static_cast<int>(r) - 1;
          return s;
        }
        // The corner ellipse is cut into an upper and a lower part, with full-width rows between
        // them. For rows 0..19 with ch = 6, half is 3: rows 0..2 use ellipse rows 0..2, rows
        // 17..19 use y - 14 = 3..5, and rows 3..16 run the full width.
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
        // The span so far is that of the left corner's ellipse. Moving its right end by the rest
        // of the width gives the right corner, which mirrors the left.
        e.x1 += static_cast<int>(W - cw);
        return e;
      }
    }
    return s;
  }
};

// The region's rows that a shape's box [t, b) covers.
void Rows(const Target& tg, const Shape& s, int& y0, int& y1) {
  // Gives a half-open range of rows already cut to the region; it is empty when the shape lies
  // wholly above or below.
  y0 = static_cast<int>(std::clamp(s.t, 0.0, static_cast<double>(tg.h())));
  y1 = static_cast<int>(std::clamp(s.b, 0.0, static_cast<double>(tg.h())));
}

void FillShape(const Target& tg, Mask& m, const Shape& s) {
  int from, to;
  Rows(tg, s, from, to);
  // The charge goes by rows, not pixels, because each row is a single memset.
  if (to > from) tg.Spend(static_cast<std::uint64_t>(to - from) * 4);
  for (int y = from; y < to; ++y) {
    const Span sp = s.Row(y);
    if (!sp.Empty()) tg.AddSpan(m, y, sp.x0, sp.x1);
  }
}

// The one-pixel outline of a shape: its pixels with a 4-neighbour outside.
void OutlineShape(const Target& tg, Mask& m, const Shape& s) {
  int from, to;
  Rows(tg, s, from, to);
  if (to > from) tg.Spend(static_cast<std::uint64_t>(to - from) * 12);
  for (int y = from; y < to; ++y) {
    const Span c = s.Row(y);
    if (c.Empty()) continue;
    // Rows outside the box come back empty, so on the first and last rows of the shape every pixel
    // counts as edge. A box of 5 by 4 keeps its rim and leaves out the 3 by 2 pixels in the
    // middle.
    const Span up = s.Row(y - 1), down = s.Row(y + 1);
    // Only the walk is cut to the region; the test below uses the uncut span. A shape running off
    // the side therefore gets no false edge along the region's border.
    const long long from = std::max<long long>(c.x0, 0), to = std::min<long long>(c.x1, tg.w() - 1);
    for (long long x = from; x <= to; ++x) {
      const int xi = static_cast<int>(x);
      const bool inner = xi > c.x0 && xi < c.x1 && up.Has(xi) && down.Has(xi);
      if (!inner) tg.AddPixel(m, x, y);
    }
  }
}

// The ring between a shape and the same shape shrunk by the pen width.
void RingShape(const Target& tg, Mask& m, const Shape& outer, const Shape& inner) {
  int from, to;
  Rows(tg, outer, from, to);
  if (to > from) tg.Spend(static_cast<std::uint64_t>(to - from) * 8);
  for (int y = from; y < to; ++y) {
    const Span o = outer.Row(y);
    if (o.Empty()) continue;
    const Span i = inner.Row(y);
    // Above and below the hole the ring covers the whole row. Elsewhere it has two pieces: with
    // outer 0..9 and inner 3..6 these are 0..2 and 7..9.
    if (i.Empty()) {
      tg.AddSpan(m, y, o.x0, o.x1);
      continue;
    }
    tg.AddSpan(m, y, o.x0, std::min(o.x1, i.x0 - 1));
    tg.AddSpan(m, y, std::max(o.x0, i.x1 + 1), o.x1);
  }
}

// Fills polygons (device coordinates) by the pixels whose centres lie
// inside, sampled at whole coordinates with the top-left rule.
void FillPolygons(const Target& tg, Mask& m, const std::vector<std::vector<DPoint>>& polys,
                  bool winding) {
  // Edges are stored from top to bottom, so the crossing formula needs no case for direction.
  // `dir` keeps which way the polygon ran, which the winding rule sums up.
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
      // A horizontal edge crosses no row; the edges on either side of it already bound the span.
      // Dropping it also keeps the division by y1 - y0 below from dividing by 0.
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
  // The first row is at or below the top vertex and the last strictly above the bottom one: a
  // square from 0 to 4 fills rows 0..3. Adjoining polygons thus do not share a row.
  const int y0 = static_cast<int>(std::max(0.0, std::ceil(minY)));
  const int y1 = static_cast<int>(std::min<double>(tg.h() - 1, std::ceil(maxY) - 1));
  if (y1 >= y0) tg.Spend(static_cast<std::uint64_t>(y1 - y0 + 1) * (edges.size() + 4));
  // The cost is rows times edges and can be very large for one polygon, so the budget is tested
  // before the work and not only between records.
  if (tg.Spent()) return;
  std::vector<std::pair<double, int>> xs;
  for (int y = y0; y <= y1; ++y) {
    xs.clear();
    for (const Edge& e : edges) {
      // The top end counts and the bottom end does not, so a vertex where two edges meet going
      // down gives one crossing and not two. That keeps the crossings of a closed polygon in
      // pairs.
      if (y < e.y0 || y >= e.y1) continue;
      xs.emplace_back(e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir);
    }
    std::sort(xs.begin(), xs.end());
    int wind = 0;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      wind += xs[i].second;
      // With the alternate rule every second gap between crossings is inside, whichever way the
      // edges run. With the winding rule a gap is inside while the directions passed so far do not
      // cancel out.
      const bool inside = winding ? wind != 0 : (i % 2) == 0;
      if (!inside) continue;
      // A centre exactly on the left crossing is in and one on the right crossing is out:
      // crossings at 1.5 and 4 fill pixels 2 and 3, and pixel 4 is left to the neighbour on the
      // right.
      const double a = std::ceil(xs[i].first), b = std::ceil(xs[i + 1].first) - 1;
      if (b >= a)
        tg.AddSpan(m, y, static_cast<long long>(std::max(a, -1.0)),
                   static_cast<long long>(std::min<double>(b, tg.w())));
    }
  }
}

// A disc of the given diameter centred on a point, for wide pens.
void Disc(const Target& tg, Mask& m, double cx, double cy, double d) {
  // Pixels count by their centres. With d = 3 around a whole point the radius is 1.5, so the
  // middle row reaches from -1 to 1 and the rows next to it, with a half width of 1.12, do too: a
  // 3 by 3 block.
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

// Halves go up on both sides of zero, so a line rounds alike wherever it lies: 1/2 gives 1, -1/2
// gives 0 and -3/2 gives -1. The negative branch is there because integer division cuts towards
// zero.
long long RoundDiv(long long a, long long n) {  // nearest a / n, n > 0
  const long long q = 2 * a + n;
  const long long d = 2 * n;
  return q >= 0 ? q / d : -((-q + d - 1) / d);
}

// The dash patterns of the styled one-pixel pens, in pixels on and off.
const std::vector<int>& DashPattern(int style) {
  // Entries alternate between on and off, starting with on. The periods are 24, 6, 24 and 24
  // pixels; the empty list stands for a solid line.
  static const std::vector<int> kDash = {18, 6}, kDot = {3, 3}, kDashDot = {9, 6, 3, 6},
                                kDashDotDot = {9, 3, 3, 3, 3, 3}, kNone = {};
  switch (style) {
    case 1:
      return kDash;
    case 2:
      return kDot;
    case 3:
      return kDashDot;
    case 4:
      return kDashDotDot;
    default:
      return kNone;
  }
}

// A one-pixel line from a to b, b left out unless `last`. Pixels of a dash
// gap go into `gaps` (when given). `step` carries the dash position along.
void ThinLine(const Target& tg, Mask& on, Mask* gaps, long long ax, long long ay, long long bx,
              long long by, bool last, int style, long long& step) {
  // The line takes one step per pixel of its longer axis and rounds the other one. From (0,0) to
  // (4,2) that is 4 steps: (0,0), (1,1), (2,1), (3,2), with (4,2) left to the next segment.
  const long long dx = bx - ax, dy = by - ay;
  const long long n = std::max(std::llabs(dx), std::llabs(dy));
  const long long count = n + (last ? 1 : 0);
  // A line without length draws nothing unless `last` is set, and leaves the dash position as it
  // was.
  if (count == 0) return;
  const std::vector<int>& dash = DashPattern(style);
  long long period = 0;
  for (int d : dash) period += d;
  // Only the steps whose major coordinate falls in the region are walked.
  long long i0 = 0, i1 = count - 1;
  // Solves for the steps that fall in the region instead of walking the whole line. Going right
  // from x = -100 into a region 50 wide, lo is 100 and hi is 149, so 50 steps are taken however
  // long the line is. The minor axis is left to AddPixel.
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
      // `i` counts from the line's true start, so the part cut off in front does not shift the
      // dashes. For style 3 at position 16: take off 9 and 6, leaving 1, which lies in entry 2, an
      // even one, so the pixel is on.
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
  // Moves on by the whole length, including steps outside the region, so that the dashes run on
  // around the corners of a path.
  step += n;
}

// The ternary raster operation of a blit on one 24-bit colour.
Color Rop3(std::uint32_t rop, Color p, Color s, Color d) {
  // Bits 16 to 23 are a truth table: bit k gives the result where pattern, source and destination
  // have the bits 4, 2 and 1 of k. 0xCC sets entries 2, 3, 6 and 7, just those with a source bit,
  // so it copies the source; 0xF0 likewise copies the pattern.
  const unsigned index = (rop >> 16) & 0xFF;
  std::uint32_t out = 0;
  for (unsigned k = 0; k < 8; ++k) {
    if (!((index >> k) & 1)) continue;
    const std::uint32_t pp = (k & 4) ? p : ~p, ss = (k & 2) ? s : ~s, dd = (k & 1) ? d : ~d;
    out |= pp & ss & dd;
  }
  return out & 0xFFFFFFu;
}

bool Rop3UsesSource(std::uint32_t rop) {
  const unsigned i = (rop >> 16) & 0xFF;
  // Compares the table entries that have a source bit with those that have none; if they agree,
  // the source changes nothing. 0xCC gives 0x33 against 0, so it is used; 0xF0 gives 0x30 on both
  // sides, so it is not.
  return ((i >> 2) & 0x33) != (i & 0x33);
}

Color Rop2(int mode, Color pen, Color d) {
  const std::uint32_t p = pen, D = d;
  std::uint32_t r;
  switch (mode) {
    case 1:
      r = 0;
      break;
    case 2:
      r = ~(D | p);
      break;
    case 3:
      r = D & ~p;
      break;
    case 4:
      r = ~p;
      break;
    case 5:
      r = p & ~D;
      break;
    case 6:
      r = ~D;
      break;
    case 7:
      r = D ^ p;
      break;
    case 8:
      r = ~(D & p);
      break;
    case 9:
      r = D & p;
      break;
    case 10:
      r = ~(D ^ p);
      break;
    case 11:
      r = D;
      break;
    case 12:
      r = D | ~p;
      break;
    case 14:
      r = p | ~D;
      break;
    case 15:
      r = D | p;
      break;
    case 16:
      r = 0xFFFFFF;
      break;
    // Modes are clamped to 1..16 when set, so what arrives here is 13, a plain copy of the pen.
    default:
      r = p;
      break;
  }
  return r & 0xFFFFFFu;
}

class Player {
 public:
  // `objects` is the slot count from the metafile's header. The table keeps that size, and an
  // object created while it is full is dropped.
  Player(Source& source, Target& target, int objects)
      : src_(source), tg_(target), objects_(static_cast<std::size_t>(objects)) {}

  // Set from outside before the first record: DecodeWmf puts the starting window and viewport
  // here.
  Dc dc;

  void Play(std::uint16_t fn, const Params& p, std::uint64_t paramsAt, std::uint64_t paramsSize);

 private:
  // Mapping from logical to device coordinates.
  void Scales(double& sx, double& sy) const {
    switch (dc.mapMode) {
      case kMmText:
        sx = 1;
        sy = 1;
        return;
      case kMmLoMetric:
      case kMmHiMetric:
      case kMmLoEnglish:
      case kMmHiEnglish:
      case kMmTwips: {
        // Indexed by the map mode itself, hence the two unused entries in front.
        static constexpr double kUnitsPerInch[] = {0, 0, 254, 2540, 100, 1000, 1440};
        // With 15 twips to a pixel this gives 1440 / 15 = 96 pixels per inch, so a unit of 1/100
        // inch maps to 0.96 pixels.
        const double dpiX = 1440.0 / std::max(1.0f, ScreenMetrics{}.TwipsPerPixelX);
        const double dpiY = 1440.0 / std::max(1.0f, ScreenMetrics{}.TwipsPerPixelY);
        sx = dpiX / kUnitsPerInch[dc.mapMode];
        // In these modes y grows upwards, while device rows grow downwards.
        sy = -dpiY / kUnitsPerInch[dc.mapMode];
        return;
      }
      default:
        break;
    }
    sx = dc.vpExtX / dc.winExtX;
    sy = dc.vpExtY / dc.winExtY;
    if (dc.mapMode == kMmIsotropic) {
      // Both axes take the smaller of the two scales, so circles stay round, and each keeps its
      // own direction: 2 and -0.5 become 0.5 and -0.5.
      const double m = std::min(std::fabs(sx), std::fabs(sy));
      sx = sx < 0 ? -m : m;
      sy = sy < 0 ? -m : m;
    }
  }
  // Takes off the window origin, scales, then adds the viewport origin. The unrounded result is
  // used where a whole pixel would be too coarse: for arc radials and the reference point of text.
  DPoint MapExact(double lx, double ly) const {
    double sx, sy;
    Scales(sx, sy);
    return {Clamp((lx - dc.winOrgX) * sx + dc.vpOrgX), Clamp((ly - dc.winOrgY) * sy + dc.vpOrgY)};
  }
  // Device pixels are whole: GDI rounds each mapped point.
  DPoint Map(double lx, double ly) const {
    const DPoint d = MapExact(lx, ly);
    return {std::round(d.x), std::round(d.y)};
  }
  // A length has no origin, and its sign does not matter here, so the direction of the axis is
  // dropped.
  double MapWidth(double w) const {
    double sx, sy;
    Scales(sx, sy);
    return std::fabs(w * sx);
  }
  double MapHeight(double h) const {
    double sx, sy;
    Scales(sx, sy);
    return std::fabs(h * sy);
  }
  // The pen's width in device pixels: 1 for width 0 and for styled pens.
  int PenWidth() const {
    if (dc.pen.style >= 1 && dc.pen.style <= 4) return 1;
    const double w = std::round(MapWidth(dc.pen.width));
    // The cap grows with the region, so it still allows pens wider than the region, and it bounds
    // the value before the cast to int.
    const double limit = 4.0 * (tg_.w() + tg_.h()) + 4;
    return static_cast<int>(std::clamp(w, 1.0, limit));
  }
  bool PenNull() const { return dc.pen.style == 5; }
  bool BrushNull() const { return dc.brush.style == 1; }

  // Palette references are looked up in the palette now selected: 0x01000003 is its entry 3, and
  // black if there is no palette or no such entry. For other references the low 24 bits are taken
  // as the colour.
  Color Resolve(std::uint32_t ref) const {
    if ((ref >> 24) == 1) {  // PALETTEINDEX
      const std::size_t i = ref & 0xFFFF;
      if (dc.palette && i < dc.palette->size()) return (*dc.palette)[i];
      return 0;
    }
    return ref & 0xFFFFFFu;
  }

  // The coordinates must lie inside the region; they index the clip mask without a check.
  bool Visible(int x, int y) const {
    return !dc.clip || (*dc.clip)[static_cast<std::size_t>(y) * tg_.w() + x] != 0;
  }

  // The brush at a pixel: its colour, or nothing (a hatch gap in transparent
  // background mode).
  bool BrushAt(int x, int y, Color& c) const {
    const BrushObj& b = dc.brush;
    switch (b.style) {
      case 0:
        c = b.color;
        return true;
      case 2: {
        bool line = false;
        // Hatches repeat every 8 pixels, counted in region coordinates and not from the shape's
        // corner, so neighbouring shapes with the same brush join without a seam.
        const int hx = x & 7, hy = y & 7;
        switch (b.hatch) {
          case 0:
            line = hy == 0;
            break;
          case 1:
            line = hx == 0;
            break;
          case 2:
            // x - y stays the same going down to the right, so this hatch falls to the right; the
            // next one uses x + y and rises.
            line = ((hx - hy) & 7) == 0;
            break;
          case 3:
            line = ((hx + hy) & 7) == 0;
            break;
          case 4:
            line = hx == 0 || hy == 0;
            break;
          default:
            line = ((hx - hy) & 7) == 0 || ((hx + hy) & 7) == 0;
            break;
        }
        if (line) {
          c = b.color;
          return true;
        }
        // Between the lines an opaque background shows the background colour. Otherwise the pixel
        // is reported as unpainted and callers leave it alone or choose their own value.
        if (dc.bkMode == 2) {
          c = dc.bkColor;
          return true;
        }
        return false;
      }
      default:
        // The size test guards the remainder in Pattern::At. Without a usable pattern the brush
        // falls back to its plain colour.
        if (b.pattern && b.pattern->width > 0 && b.pattern->height > 0) {
          c = b.pattern->At(x, y);
          return true;
        }
        c = b.color;
        return true;
    }
  }

  // Paints the masked pixels that the clip lets through, by way of the raster operation in Apply.
  // The charge is the whole box, because every pixel in it is looked at even if few are set.
  void PaintBrush(const Mask& m) {
    if (BrushNull() || m.Empty()) return;
    tg_.Spend(static_cast<std::uint64_t>(m.x1 - m.x0 + 1) * (m.y1 - m.y0 + 1));
    for (int y = m.y0; y <= m.y1; ++y)
      for (int x = m.x0; x <= m.x1; ++x) {
        if (!m.At(x, y) || !Visible(x, y)) continue;
        Color c;
        if (BrushAt(x, y, c)) Apply(x, y, c);
      }
  }
  void PaintColor(const Mask& m, Color c) {
    if (m.Empty()) return;
    tg_.Spend(static_cast<std::uint64_t>(m.x1 - m.x0 + 1) * (m.y1 - m.y0 + 1));
    for (int y = m.y0; y <= m.y1; ++y)
      for (int x = m.x0; x <= m.x1; ++x)
        if (m.At(x, y) && Visible(x, y)) Apply(x, y, c);
  }
  // Masks are kept and cleared for reuse: records are many, regions small.
  Mask& Fresh(int which) {
    // Slots 0 and 1 belong to StrokePath, 2 to fills and text backgrounds, 3 to outlines and text
    // ink. Asking for a slot wipes it, so its holder must be done with it before calling something
    // that takes the same one. The masks sit in a fixed array, so references to other slots stay
    // good.
    Mask& k = pool_[static_cast<std::size_t>(which)];
    if (k.m.empty()) k = tg_.NewMask();
    k.Clear();
    return k;
  }
  void Apply(int x, int y, Color c) {
    // Must return before Put, which would make an untouched pixel opaque white.
    if (dc.rop2 == 11) return;  // R2_NOP
    // An undrawn pixel counts as white in the combination: mode 7 (exclusive or) with white on
    // untouched canvas gives 0xFFFFFF ^ 0xFFFFFF, an opaque black pixel.
    tg_.Put(x, y, Rop2(dc.rop2, c, tg_.Dest(x, y)));
  }

  // Draws the pen along a path of device points.
  void StrokePath(const std::vector<DPoint>& pts, bool closed) {
    if (PenNull() || pts.empty()) return;
    Mask& on = Fresh(0);
    const int w = PenWidth();
    if (w <= 1) {
      const bool styled = dc.pen.style >= 1 && dc.pen.style <= 4;
      Mask* gaps = nullptr;
      // The gaps of a dashed pen are painted only with an opaque background; otherwise ThinLine
      // gets no mask for them and skips them.
      if (styled && dc.bkMode == 2) gaps = &Fresh(1);
      long long step = 0;
      const std::size_t n = pts.size();
      // A closed path has one segment more, from the last point back to the first, which the index
      // modulo n provides.
      const std::size_t segs = closed ? n : n - 1;
      // A single point has no segment to walk, so its pixel is set directly.
      if (n == 1) {
        tg_.AddPixel(on, static_cast<long long>(pts[0].x), static_cast<long long>(pts[0].y));
      }
      for (std::size_t i = 0; i < segs && n > 1 && !tg_.Spent(); ++i) {
        const DPoint a = pts[i], b = pts[(i + 1) % n];
        ThinLine(tg_, on, gaps, static_cast<long long>(a.x), static_cast<long long>(a.y),
                 static_cast<long long>(b.x), static_cast<long long>(b.y), false,
                 styled ? dc.pen.style : 0, step);
      }
      // Where a path crosses itself or turns back, a pixel can be in a dash and in a gap. The dash
      // wins: it is taken out of the gaps, so the raster operation is not applied to it twice.
      if (gaps && !gaps->Empty()) {
        for (int y = gaps->y0; y <= gaps->y1; ++y)
          for (int x = gaps->x0; x <= gaps->x1; ++x)
            if (on.At(x, y)) gaps->m[static_cast<std::size_t>(y) * gaps->w + x] = 0;
        PaintColor(*gaps, dc.bkColor);
      }
    } else {
      const std::size_t n = pts.size();
      const std::size_t segs = closed ? n : n - 1;
      // A disc on every point gives the round ends and joins; the rectangles below fill in
      // between. All go into one mask, so their overlaps are painted once.
      for (std::size_t i = 0; i < n && !tg_.Spent(); ++i) Disc(tg_, on, pts[i].x, pts[i].y, w);
      for (std::size_t i = 0; i < segs && n > 1 && !tg_.Spent(); ++i) {
        const DPoint a = pts[i], b = pts[(i + 1) % n];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len = std::hypot(dx, dy);
        if (len == 0) continue;
        // The vector across the segment, half the pen long. For a horizontal segment and w = 4 it
        // is (0, 2), so the rectangle reaches 2 above and 2 below the path.
        const double nx = -dy / len * w / 2, ny = dx / len * w / 2;
        FillPolygons(tg_, on,
                     {{{a.x + nx, a.y + ny},
                       {b.x + nx, b.y + ny},
                       {b.x - nx, b.y - ny},
                       {a.x - nx, a.y - ny}}},
                     true);
      }
    }
    PaintColor(on, Resolve(dc.pen.color));
  }

  // A rectangle, ellipse or round rectangle from its logical box.
  void DrawShape(Shape::Kind kind, double l, double t, double r, double b, double ew, double eh) {
    // The corners may arrive in any order, and a negative scale swaps them as well, hence the
    // sorting below.
    DPoint p0 = Map(l, t), p1 = Map(r, b);
    Shape s;
    s.kind = kind;
    s.l = std::min(p0.x, p1.x);
    s.r = std::max(p0.x, p1.x);
    s.t = std::min(p0.y, p1.y);
    s.b = std::max(p0.y, p1.y);
    s.ew = std::round(MapWidth(ew));
    s.eh = std::round(MapHeight(eh));
    const bool pen = !PenNull();
    const int w = pen ? PenWidth() : 0;
    if (pen && w > 1 && dc.pen.style == 6) {  // inside frame: the pen fits in the box
      // Moves the path inwards by as much as the pen sticks out. With w = 4, lo = 2 and hi = 1:
      // the left edge moves to l + 2, and the pen, reaching 2 to the left and 1 to the right,
      // covers l..l + 3.
      const int lo = w / 2, hi = w - 1 - lo;
      s.l += lo;
      s.t += lo;
      s.r -= hi;
      s.b -= hi;
    }
    // The fill covers the full box and comes first, so that the pen is drawn over its rim.
    if (!BrushNull()) {
      Mask& fill = Fresh(2);
      Shape f = s;
      if (!pen) {  // without a pen GDI fills one pixel less to the right and bottom
        f.r -= 1;
        f.b -= 1;
      }
      FillShape(tg_, fill, f);
      PaintBrush(fill);
    }
    if (!pen) return;
    Mask& ring = Fresh(3);
    if (w <= 1) {
      if (dc.pen.style >= 1 && dc.pen.style <= 4 && kind == Shape::kRect) {
        // Styled outlines of rectangles follow the path, with dashes.
        const double R = s.r - 1, B = s.b - 1;
        StrokePath({{s.l, s.t}, {R, s.t}, {R, B}, {s.l, B}}, true);
        return;
      }
      OutlineShape(tg_, ring, s);
    } else {
      // The pen is centred on the edge pixels l and r - 1. With w = 4, l = 10 and r = 20, the
      // outer shape spans 8..20 and the inner one 12..16, which leaves bands of 4 pixels on both
      // sides, 8..11 and 17..20. An even pen has its extra pixel on the left and top.
      const int lo = w / 2, hi = w - 1 - lo;
      Shape outer = s, inner = s;
      outer.l -= lo;
      outer.t -= lo;
      outer.r += hi;
      outer.b += hi;
      // The corner ellipses grow and shrink along with the box, so that the ring keeps its width
      // around the corners.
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

  // Points along an elliptic arc from the start radial counter-clockwise to
  // the end radial, in device coordinates.
  std::vector<DPoint> ArcPoints(double l, double t, double r, double b, double xs, double ys,
                                double xe, double ye) {
    // The box is rounded to pixels like that of an ellipse. The radial points only give directions
    // and stay exact, since rounding them would turn the ends of a small arc.
    DPoint p0 = Map(l, t), p1 = Map(r, b), s = MapExact(xs, ys), e = MapExact(xe, ye);
    const double L = std::min(p0.x, p1.x), R = std::max(p0.x, p1.x);
    const double T = std::min(p0.y, p1.y), B = std::max(p0.y, p1.y);
    const double cx = L + (R - L - 1) / 2, cy = T + (B - T - 1) / 2;
    const double a = std::max(0.0, (R - L - 1) / 2), bb = std::max(0.0, (B - T - 1) / 2);
    // Scaling each part by the other axis' radius turns the direction of the radial into the angle
    // parameter of the ellipse, so that the arc ends on the radial even when the ellipse is flat.
    // y is negated because rows grow downwards. A radius of 0 is replaced by 1 so that the
    // direction is not lost.
    double ts = std::atan2(-(s.y - cy) * (a ? a : 1), (s.x - cx) * (bb ? bb : 1));
    double te = std::atan2(-(e.y - cy) * (a ? a : 1), (e.x - cx) * (bb ? bb : 1));
    // Equal radials thus give a full turn and not an empty arc.
    if (te <= ts) te += 2 * M_PI;
    const double circumference = 2 * M_PI * std::max(a, bb);
    // About one step per pixel along the curve, going by the larger radius: a quarter of a circle
    // of radius 50 is 314 / 4, so 78 steps. The limits keep tiny arcs from collapsing and huge
    // ones from costing too much.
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

  // All the polygons are filled together, so that one lying inside another can cut a hole by the
  // fill rule, but each is outlined for itself. The fill sits in slot 2, which StrokePath does not
  // touch.
  void FillAndStroke(const std::vector<std::vector<DPoint>>& polys) {
    if (!BrushNull()) {
      Mask& fill = Fresh(2);
      FillPolygons(tg_, fill, polys, dc.polyFill == 2);
      PaintBrush(fill);
    }
    for (const auto& p : polys) StrokePath(p, true);
  }

  std::vector<DPoint> ReadPoints(const Params& p, std::size_t word, std::size_t count) {
    std::vector<DPoint> pts;
    const std::size_t words = p.size / 2;
    // The count in the record is not relied on: it is cut to the points really there. With 10
    // bytes and word = 1, 4 words remain, which is 2 points. Without the cut, the missing points
    // would read as 0 and draw lines to the origin.
    count = words > word ? std::min(count, (words - word) / 2) : 0;
    pts.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
      pts.push_back(Map(p.S(word + 2 * i), p.S(word + 2 * i + 1)));
    return pts;
  }

  void ClipRect(const Params& p, bool intersect) {
    // The record holds bottom, right, top and left in that order; right and bottom are exclusive.
    const DPoint a = Map(p.S(3), p.S(2)), b = Map(p.S(1), p.S(0));
    const double l = std::min(a.x, b.x), r = std::max(a.x, b.x);
    const double t = std::min(a.y, b.y), bt = std::max(a.y, b.y);
    tg_.Spend(tg_.Count());
    // A new mask is built each time, starting from the present clip or from everything visible.
    // The old one may still be held by a saved state, which must get it back unchanged.
    auto m = std::make_shared<std::vector<std::uint8_t>>(tg_.Count(), 1);
    if (dc.clip) *m = *dc.clip;
    for (int y = 0; y < tg_.h(); ++y)
      for (int x = 0; x < tg_.w(); ++x) {
        const bool in = x >= l && x < r && y >= t && y < bt;
        // Pixels are only ever taken away: those outside the box when intersecting, those inside
        // it when excluding. Successive records can therefore only narrow the clip.
        if (intersect ? !in : in) (*m)[static_cast<std::size_t>(y) * tg_.w() + x] = 0;
      }
    dc.clip = std::move(m);
  }

  // Records name objects by slot number, and a new object takes the lowest free slot. Every
  // creating record must therefore fill one, even if it can make nothing useful of its data, or
  // all later numbers would point to the wrong object.
  int FreeSlot() const {
    for (std::size_t i = 0; i < objects_.size(); ++i)
      if (objects_[i].kind == Object::kNone) return static_cast<int>(i);
    return -1;
  }
  void AddObject(Object o) {
    const int i = FreeSlot();
    if (i >= 0) objects_[static_cast<std::size_t>(i)] = std::move(o);
  }

  // Reads the top-left part of a pattern brush's DIB that the region uses.
  std::shared_ptr<const Pattern> ReadPattern(std::uint64_t at, std::uint64_t size) {
    SubSource dib(src_, at, size);
    DibHeader h = ReadDibHeader(dib, 0, false);
    // These are a JPEG or PNG inside the DIB. The brush gets no pattern and paints in its plain
    // colour.
    if (h.compression == 4 || h.compression == 5) return nullptr;
    auto pat = std::make_shared<Pattern>();
    pat->width = h.width;
    pat->height = h.height;
    pat->keptWidth = std::min(h.width, std::max(tg_.w(), 1));
    pat->keptHeight = std::min(h.height, std::max(tg_.h(), 1));
    pat->pixels.assign(static_cast<std::size_t>(pat->keptWidth) * pat->keptHeight, 0);
    // The size of run-length coded rows cannot be told from the width and height, so for them only
    // the picture's size is checked.
    if (h.compression == 1 || h.compression == 2)
      CheckSize(h.width, h.height, true);
    else
      CheckDibComplete(dib, h, h.dataStart);
    // One flag per DIB row; only the rows that are kept are asked for.
    std::vector<std::uint8_t> wanted(static_cast<std::size_t>(h.height), 0);
    std::fill(wanted.begin(), wanted.begin() + pat->keptHeight, 1);
    ReadDibRows(dib, h, h.dataStart, pat->keptWidth, wanted,
                [&](int y, const Color* c, const std::uint8_t*) {
                  std::copy(c, c + pat->keptWidth,
                            pat->pixels.begin() + static_cast<std::ptrdiff_t>(y) * pat->keptWidth);
                });
    return pat;
  }

  // A DIB drawn into a logical rectangle, scaled, through a raster operation.
  // srcFromBottom: the source rectangle's y counts from the DIB's bottom row
  // (StretchDIBits and SetDIBitsToDevice on a bottom-up DIB).
  void Blit(std::uint64_t dibAt, std::uint64_t dibSize, double sx, double sy, double sw, double sh,
            DPoint d0, DPoint d1, std::uint32_t rop, bool srcFromBottom) {
    // An operation that ignores the source needs no bitmap, so the DIB is not even opened.
    if (!Rop3UsesSource(rop)) {
      PatBlt(d0, d1, rop);
      return;
    }
    SubSource dib(src_, dibAt, dibSize);
    DibHeader h = ReadDibHeader(dib, 0, false);
    if (h.compression == 4 || h.compression == 5) return;
    if (h.compression == 1 || h.compression == 2)
      CheckSize(h.width, h.height, true);
    else
      CheckDibComplete(dib, h, h.dataStart);
    const double X0 = d0.x, X1 = d1.x, Y0 = d0.y, Y1 = d1.y;
    // d1 may lie left of or above d0, which mirrors the picture, so only equality means an empty
    // rectangle.
    if (X0 == X1 || Y0 == Y1 || sw == 0 || sh == 0) return;
    const int xa = static_cast<int>(std::max(0.0, std::min(X0, X1)));
    const int xb = static_cast<int>(std::min<double>(tg_.w(), std::max(X0, X1)));
    const int ya = static_cast<int>(std::max(0.0, std::min(Y0, Y1)));
    const int yb = static_cast<int>(std::min<double>(tg_.h(), std::max(Y0, Y1)));
    if (xa >= xb || ya >= yb) return;
    const bool fromBottom = srcFromBottom && !h.topDown;
    // The source column of each destination column, and the source row
    // (from the DIB's top) of each destination row; -1 outside the DIB.
    std::vector<int> col(static_cast<std::size_t>(xb - xa), -1);
    int maxCol = -1;
    for (int x = xa; x < xb; ++x) {
      // The place of the pixel's centre along the destination, from 0 to 1 and also in a mirrored
      // one, where both differences are negative. Stretching 4 columns over 8, x = 1 gives 1.5 / 8
      // * 4 = 0.75, so column 0, and x = 2 gives 1.25, so column 1.
      const double u = (x + 0.5 - X0) / (X1 - X0);
      const double c = std::floor(sx + u * sw);
      if (c >= 0 && c < h.width) {
        col[static_cast<std::size_t>(x - xa)] = static_cast<int>(c);
        maxCol = std::max(maxCol, static_cast<int>(c));
      }
    }
    if (maxCol < 0) return;
    // The rows are handed over one at a time, so each source row needs the list of destination
    // rows it fills: several when the picture is stretched, and none for a row that shrinking
    // skips.
    std::map<int, std::vector<int>> rows;  // source row -> destination rows
    std::vector<std::uint8_t> wanted(static_cast<std::size_t>(h.height), 0);
    for (int y = ya; y < yb; ++y) {
      const double v = (y + 0.5 - Y0) / (Y1 - Y0);
      double r;
      // Counting from the bottom, the wanted strip starts at height - sy - sh from the top: in a
      // DIB 10 high with sy = 0 and sh = 4 these are rows 6..9, still in top to bottom order.
      if (fromBottom)
        r = h.height - sy - sh + std::floor(v * sh);
      else
        r = std::floor(sy + v * sh);
      if (r < 0 || r >= h.height) continue;
      rows[static_cast<int>(r)].push_back(y);
      wanted[static_cast<std::size_t>(r)] = 1;
    }
    if (rows.empty()) return;
    // Charged and tested before any pixel is read, as reading the source rows can cost far more
    // than the few destination pixels would suggest.
    tg_.Spend(rows.size() * static_cast<std::uint64_t>(maxCol + 1) +
              static_cast<std::uint64_t>(xb - xa) * (yb - ya));
    if (tg_.Spent()) return;
    // Columns to the right of the last one used are not asked for.
    ReadDibRows(dib, h, h.dataStart, maxCol + 1, wanted,
                [&](int sr, const Color* c, const std::uint8_t*) {
                  auto it = rows.find(sr);
                  if (it == rows.end()) return;
                  for (int y : it->second)
                    for (int x = xa; x < xb; ++x) {
                      const int k = col[static_cast<std::size_t>(x - xa)];
                      // Destination pixels that map outside the DIB keep what they had.
                      if (k < 0 || !Visible(x, y)) continue;
                      Color pat = 0;
                      BrushAt(x, y, pat);
                      tg_.Put(x, y, Rop3(rop, pat, c[k], tg_.Dest(x, y)));
                    }
                });
  }

  // Takes corners in any order and fills the box between them, right and bottom exclusive. The
  // raster operation comes from the record, not from the pen's drawing mode, and there is no
  // source, so it counts as 0.
  void PatBlt(DPoint d0, DPoint d1, std::uint32_t rop) {
    const int xa = static_cast<int>(std::max(0.0, std::min(d0.x, d1.x)));
    const int xb = static_cast<int>(std::min<double>(tg_.w(), std::max(d0.x, d1.x)));
    const int ya = static_cast<int>(std::max(0.0, std::min(d0.y, d1.y)));
    const int yb = static_cast<int>(std::min<double>(tg_.h(), std::max(d0.y, d1.y)));
    if (xb > xa && yb > ya) tg_.Spend(static_cast<std::uint64_t>(xb - xa) * (yb - ya));
    for (int y = ya; y < yb; ++y)
      for (int x = xa; x < xb; ++x) {
        if (!Visible(x, y)) continue;
        Color pat = 0;
        // A plain pattern copy leaves the gaps of a transparent hatch untouched. Other operations
        // may change the destination even there, so they go on with a pattern of 0.
        if (!BrushAt(x, y, pat) && ((rop >> 16) & 0xFF) == 0xF0) continue;
        tg_.Put(x, y, Rop3(rop, pat, 0, tg_.Dest(x, y)));
      }
  }

  // TextOut and ExtTextOut: the string at a logical point, aligned by the
  // text alignment, with an opaque or clipping rectangle where given.
  void Text(int lx, int ly, const std::string& bytes, const std::vector<int>& dxLogical, int opts,
            const int* rect) {
    tg_.Spend(64 + bytes.size());
    const bool updateCp = (dc.textAlign & 1) != 0;
    const DPoint ref = updateCp ? MapExact(dc.curX, dc.curY) : MapExact(lx, ly);
    // The opaque rectangle is filled even without text.
    DPoint r0{}, r1{};
    if (rect) {
      r0 = Map(rect[0], rect[1]);
      r1 = Map(rect[2], rect[3]);
      if (r0.x > r1.x) std::swap(r0.x, r1.x);
      if (r0.y > r1.y) std::swap(r0.y, r1.y);
      // Bit 2 of the options asks for the rectangle to be filled, bit 4 for the text to be clipped
      // to it; either can come alone.
      if (opts & 0x2) {
        Mask& m = Fresh(2);
        Shape box;
        box.l = r0.x, box.t = r0.y, box.r = r1.x, box.b = r1.y;
        FillShape(tg_, m, box);
        for (int y = m.y0; y <= m.y1 && !m.Empty(); ++y)
          for (int x = m.x0; x <= m.x1; ++x)
            if (m.At(x, y) && Visible(x, y)) tg_.Put(x, y, dc.bkColor);
      }
    }
    if (bytes.empty()) return;
    wmftext::Font font;
    const double hgt = MapHeight(std::abs(dc.font.height));
    // MapHeight drops the sign, but it tells an em size from a cell height, so it is put back.
    font.height = dc.font.height < 0 ? -hgt : hgt;
    font.weight = dc.font.weight;
    font.italic = dc.font.italic;
    font.escapement = dc.font.escapement / 10.0;
    font.face = dc.font.face;
    std::u32string text;
    for (unsigned char c : bytes) text.push_back(wmftext::FromCharset(c, dc.font.charset));
    std::vector<double> dx;
    for (int d : dxLogical) dx.push_back(MapWidth(d));
    wmftext::Metrics m;
    if (!wmftext::Measure(font, text, dx, m)) return;
    const double th = font.escapement * M_PI / 180;
    // Device rows grow downwards, hence the minus. At 90 degrees the text runs along (0, -1),
    // straight up, and the direction down from its baseline is (1, 0), to the right.
    const double ux = std::cos(th), uy = -std::sin(th);  // along the baseline
    const double vx = std::sin(th), vy = std::cos(th);   // down from it
    double along = 0;
    switch (dc.textAlign & 6) {
      case 2:
        along = -m.advance;
        break;  // TA_RIGHT
      case 6:
        along = -m.advance / 2;
        break;  // TA_CENTER
      default:
        break;
    }
    // The text is drawn from its baseline. A reference point at the top puts the baseline one
    // ascent further down, one at the bottom puts it one descent up.
    double down = 0;
    switch (dc.textAlign & 24) {
      case 0:
        down = m.ascent;
        break;  // TA_TOP
      case 8:
        down = -m.descent;
        break;  // TA_BOTTOM
      default:
        break;  // TA_BASELINE
    }
    const double ox = ref.x + ux * along + vx * down, oy = ref.y + uy * along + vy * down;
    auto band = [&](double from, double to) {  // a band along the text, offsets down
      return std::vector<DPoint>{{ox + vx * from, oy + vy * from},
                                 {ox + ux * m.advance + vx * from, oy + uy * m.advance + vy * from},
                                 {ox + ux * m.advance + vx * to, oy + uy * m.advance + vy * to},
                                 {ox + vx * to, oy + vy * to}};
    };
    // The flag alone is not enough; without a rectangle there is nothing to clip to.
    const bool clipped = rect && (opts & 0x4);
    auto inside = [&](int x, int y) {
      return Visible(x, y) && (!clipped || (x >= r0.x && x < r1.x && y >= r0.y && y < r1.y));
    };
    // If the opaque rectangle was asked for, it has already painted the background, so the text's
    // own cell is not filled as well.
    if (dc.bkMode == 2 && !(rect && (opts & 0x2))) {  // opaque background: the text's cell
      Mask& bg = Fresh(2);
      FillPolygons(tg_, bg, {band(-m.ascent, m.descent)}, false);
      for (int y = bg.y0; y <= bg.y1 && !bg.Empty(); ++y)
        for (int x = bg.x0; x <= bg.x1; ++x)
          if (bg.At(x, y) && inside(x, y)) tg_.Put(x, y, dc.bkColor);
    }
    // Glyphs, underline and strike-out are gathered in one mask first, so the clipping test below
    // is the same for all of them.
    Mask& ink = Fresh(3);
    wmftext::Draw(
        font, text, dx, ox, oy, tg_.w(), tg_.h(), [&](int x, int y) { tg_.AddPixel(ink, x, y); },
        [&](std::uint64_t n) { return tg_.Spend(n); });
    // The line grows with the font but is at least one pixel thick: an em of 28 pixels gives 2.
    const double line = std::max(1.0, std::round(m.emSize / 14));
    if (dc.font.underline)
      FillPolygons(tg_, ink, {band(m.descent * 0.35, m.descent * 0.35 + line)}, false);
    if (dc.font.strikeOut)
      FillPolygons(tg_, ink, {band(-m.ascent * 0.3, -m.ascent * 0.3 + line)}, false);
    for (int y = ink.y0; y <= ink.y1 && !ink.Empty(); ++y)
      for (int x = ink.x0; x <= ink.x1; ++x)
        if (ink.At(x, y) && inside(x, y)) tg_.Put(x, y, dc.textColor);
    if (updateCp) {
      double sx, sy;
      Scales(sx, sy);
      // The advance is in device pixels, while the current position is logical, so the scale is
      // divided out again.
      if (sx != 0) dc.curX += m.advance * ux / sx;
      if (sy != 0) dc.curY += m.advance * uy / sy;
    }
  }

  Source& src_;
  Target& tg_;
  std::vector<Object> objects_;
  std::vector<Dc> saved_;
  std::array<Mask, 4> pool_;

 public:
  void Save() {
    if (saved_.size() < kMaxSaveDepth) saved_.push_back(dc);
  }
  // Going back to a state also drops it and those saved after it. With 3 saved, -1 restores the
  // last one and leaves 2; 1 restores the first one and leaves none. A level that does not exist
  // changes nothing.
  void Restore(int n) {
    // n < 0: that many levels back; n > 0: to that saved level.
    std::size_t target;
    if (n < 0) {
      const std::size_t back = static_cast<std::size_t>(-static_cast<long>(n));
      if (back > saved_.size()) return;
      target = saved_.size() - back;
    } else {
      if (n == 0 || static_cast<std::size_t>(n) > saved_.size()) return;
      target = static_cast<std::size_t>(n) - 1;
    }
    dc = saved_[target];
    saved_.resize(target);
  }
};

// Plays one record on `dc` and the target. Parameters mostly lie in the reverse of the GDI call's
// order, so y comes before x, and bottom and right before top and left. `paramsAt` and
// `paramsSize` give the whole record's place in the file, which the DIB records need because `p`
// holds only their start.
void Player::Play(std::uint16_t fn, const Params& p, std::uint64_t paramsAt,
                  std::uint64_t paramsSize) {
  switch (fn) {
    case kSaveDC:
      Save();
      break;
    case kRestoreDC:
      Restore(p.S(0));
      break;
    case kSetMapMode: {
      const int m = p.U(0);
      if (m >= kMmText && m <= kMmAnisotropic) dc.mapMode = m;
      break;
    }
    case kSetWindowOrg:
      dc.winOrgX = p.S(1);
      dc.winOrgY = p.S(0);
      break;
    case kSetWindowExt:
      // Only the two free modes use the extents, and a zero in either direction would make the
      // scale useless, so both values are taken or neither is.
      if (p.S(0) != 0 && p.S(1) != 0 && dc.mapMode >= kMmIsotropic) {
        dc.winExtX = p.S(1);
        dc.winExtY = p.S(0);
      }
      break;
    case kSetViewportOrg:
      dc.vpOrgX = p.S(1);
      dc.vpOrgY = p.S(0);
      break;
    case kSetViewportExt:
      if (p.S(0) != 0 && p.S(1) != 0 && dc.mapMode >= kMmIsotropic) {
        dc.vpExtX = p.S(1);
        dc.vpExtY = p.S(0);
      }
      break;
    case kOffsetWindowOrg:
      dc.winOrgX += p.S(1);
      dc.winOrgY += p.S(0);
      break;
    case kOffsetViewportOrg:
      dc.vpOrgX += p.S(1);
      dc.vpOrgY += p.S(0);
      break;
    case kScaleWindowExt:
    case kScaleViewportExt: {
      const int yDen = p.S(0), yNum = p.S(1), xDen = p.S(2), xNum = p.S(3);
      // Four non-zero factors are needed: the denominators divide, and a zero numerator would wipe
      // out the extent.
      if (xDen == 0 || yDen == 0 || xNum == 0 || yNum == 0 || dc.mapMode < kMmIsotropic) break;
      double& ex = fn == kScaleWindowExt ? dc.winExtX : dc.vpExtX;
      double& ey = fn == kScaleWindowExt ? dc.winExtY : dc.vpExtY;
      const double nx = ex * xNum / xDen, ny = ey * yNum / yDen;
      // Repeated scaling could run away in either direction; the step that would go too far is
      // skipped whole, so x and y stay in step.
      if (nx == 0 || ny == 0 || std::fabs(nx) > kCoordLimit || std::fabs(ny) > kCoordLimit) break;
      ex = nx;
      ey = ny;
      break;
    }
    case kSetBkColor:
      dc.bkColor = Resolve(p.U32(0));
      break;
    case kSetBkMode:
      dc.bkMode = p.U(0);
      break;
    case kSetRop2:
      dc.rop2 = std::clamp<int>(p.U(0), 1, 16);
      break;
    case kSetPolyFillMode:
      dc.polyFill = p.U(0);
      break;
    case kCreatePenIndirect: {
      Object o;
      o.kind = Object::kPen;
      o.pen.style = p.U(0) & 0x0F;
      // The width is stored as a point, and only its x part counts.
      o.pen.width = std::abs(p.S(1));
      o.pen.color = p.U32(3);
      AddObject(std::move(o));
      break;
    }
    case kCreateBrushIndirect: {
      Object o;
      o.kind = Object::kBrush;
      o.brush.style = p.U(0);
      if (o.brush.style > 2) o.brush.style = 0;  // pattern styles need a bitmap: solid
      o.brush.color = p.U32(1);
      o.brush.hatch = p.U(3);
      AddObject(std::move(o));
      break;
    }
    case kDibCreatePatternBrush: {
      Object o;
      o.kind = Object::kBrush;
      o.brush.style = 3;
      o.brush.color = 0;
      // The DIB follows the two words of style and colour usage, hence the 4 bytes. Other colour
      // usages leave the brush without a pattern, so it paints black.
      if (p.U(1) == 0 && paramsSize > 4)
        o.brush.pattern = ReadPattern(paramsAt + 4, paramsSize - 4);
      AddObject(std::move(o));
      break;
    }
    case kCreatePatternBrush: {  // a device-dependent bitmap: drawn grey
      Object o;
      o.kind = Object::kBrush;
      o.brush.color = 0x808080;
      AddObject(std::move(o));
      break;
    }
    case kCreatePalette: {
      Object o;
      o.kind = Object::kPalette;
      auto pal = std::make_shared<std::vector<Color>>();
      // Entries of 4 bytes follow two words. The count is cut to what was read, so the loop below
      // stays inside the data.
      const std::size_t n = std::min<std::size_t>(p.U(1), (p.size >= 4 ? (p.size - 4) / 4 : 0));
      pal->reserve(n);
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* e = p.data + 4 + 4 * i;
        pal->push_back(RGB(e[0], e[1], e[2]));
      }
      o.palette = std::move(pal);
      AddObject(std::move(o));
      break;
    }
    case kCreateFontIndirect: {
      Object o;
      o.kind = Object::kFont;
      o.font.height = p.S(0);
      o.font.escapement = p.S(2);
      o.font.weight = p.S(4);
      // The flags are single bytes, so they cannot be read as words; past the end they count as 0.
      auto byte = [&](std::size_t at) -> int { return at < p.size ? p.data[at] : 0; };
      o.font.italic = byte(10) != 0;
      o.font.underline = byte(11) != 0;
      o.font.strikeOut = byte(12) != 0;
      o.font.charset = byte(13);
      // The face name starts at byte 18 and takes at most 32 bytes; it ends early at a zero byte
      // or at the end of the data.
      for (std::size_t i = 18; i < 18 + 32 && i < p.size && p.data[i]; ++i)
        o.font.face += static_cast<char>(p.data[i]);
      AddObject(std::move(o));
      break;
    }
    case kSetTextAlign:
      dc.textAlign = p.U(0);
      break;
    case kSetTextColor:
      dc.textColor = Resolve(p.U32(0));
      break;
    case kTextOut: {
      const std::size_t n = p.U(0);
      const std::size_t words = (n + 1) / 2;
      if (2 + 2 * words > p.size + 2) break;
      std::string text(reinterpret_cast<const char*>(p.data + 2),
                       std::min(n, p.size >= 2 ? p.size - 2 : 0));
      Text(p.S(2 + words), p.S(1 + words), text, {}, 0, nullptr);
      break;
    }
    case kExtTextOut: {
      const int y = p.S(0), x = p.S(1);
      const std::size_t n = p.U(2);
      const int opts = p.U(3);
      std::size_t word = 4;
      int rect[4] = {0, 0, 0, 0};
      const bool hasRect = (opts & 0x6) != 0;
      if (hasRect) {
        for (int i = 0; i < 4; ++i) rect[i] = p.S(4 + static_cast<std::size_t>(i));
        word += 4;
      }
      const std::size_t at = word * 2;
      if (at > p.size) break;
      const std::size_t len = std::min(n, p.size - at);
      std::string text(reinterpret_cast<const char*>(p.data + at), len);
      std::vector<int> dx;
      // The character distances come after the string, which is padded to a whole word. With a
      // rectangle and 5 characters, the string starts at word 8 and the distances at 8 + 3 = 11.
      const std::size_t dxWord = word + (n + 1) / 2;
      // The distances are optional, so they are used only if all of them are there; otherwise the
      // font's own advances have to do.
      if ((dxWord + n) * 2 <= p.size)
        for (std::size_t i = 0; i < n; ++i) dx.push_back(p.S(dxWord + i));
      Text(x, y, text, dx, opts, hasRect ? rect : nullptr);
      break;
    }
    // The region's shape is not kept, but its slot must be taken so that the numbers of later
    // objects come out right.
    case kCreateRegion: {
      Object o;
      o.kind = Object::kOther;
      AddObject(std::move(o));
      break;
    }
    case kSelectObject: {
      const std::size_t i = p.U(0);
      if (i >= objects_.size()) break;
      const Object& o = objects_[i];
      // The object is copied into the state, so deleting it afterwards does not change what is
      // drawn with.
      if (o.kind == Object::kPen) dc.pen = o.pen;
      if (o.kind == Object::kBrush) dc.brush = o.brush;
      if (o.kind == Object::kFont) dc.font = o.font;
      break;
    }
    case kSelectPalette: {
      const std::size_t i = p.U(0);
      if (i < objects_.size() && objects_[i].kind == Object::kPalette)
        dc.palette = objects_[i].palette;
      break;
    }
    case kDeleteObject: {
      const std::size_t i = p.U(0);
      // The emptied slot is free again, and AddObject gives it to a later object.
      if (i < objects_.size()) objects_[i] = Object{};
      break;
    }
    case kSelectClipRegion:
      // Region objects carry no shape here, so selecting one simply lifts the clip.
      dc.clip.reset();
      break;
    case kIntersectClipRect:
      ClipRect(p, true);
      break;
    case kExcludeClipRect:
      ClipRect(p, false);
      break;
    case kMoveTo:
      dc.curX = p.S(1);
      dc.curY = p.S(0);
      break;
    case kLineTo: {
      const DPoint a = Map(dc.curX, dc.curY);
      dc.curX = p.S(1);
      dc.curY = p.S(0);
      const DPoint b = Map(dc.curX, dc.curY);
      // The position moves whether or not something is drawn. A thin line within one pixel draws
      // nothing because its end is left out, whereas a wide pen still leaves a dot.
      if (PenWidth() > 1 || a.x != b.x || a.y != b.y) StrokePath({a, b}, false);
      break;
    }
    case kPolyline: {
      const auto pts = ReadPoints(p, 1, p.U(0));
      if (pts.size() >= 2) StrokePath(pts, false);
      break;
    }
    case kPolygon: {
      const auto pts = ReadPoints(p, 1, p.U(0));
      if (pts.size() >= 2) FillAndStroke({pts});
      break;
    }
    case kPolyPolygon: {
      const std::size_t polys = p.U(0);
      std::vector<std::vector<DPoint>> all;
      // The counts of all polygons come first, then their points. With 2 polygons of 3 and 4
      // points, the first starts at word 3 and the second at word 3 + 6 = 9. The position moves on
      // by the stated count even if fewer points were there.
      std::size_t word = 1 + polys;
      for (std::size_t i = 0; i < polys && word * 2 < p.size; ++i) {
        const std::size_t n = p.U(1 + i);
        all.push_back(ReadPoints(p, word, n));
        word += 2 * n;
      }
      FillAndStroke(all);
      break;
    }
    case kRectangle:
      DrawShape(Shape::kRect, p.S(3), p.S(2), p.S(1), p.S(0), 0, 0);
      break;
    case kEllipse:
      DrawShape(Shape::kEllipse, p.S(3), p.S(2), p.S(1), p.S(0), 0, 0);
      break;
    case kRoundRect:
      DrawShape(Shape::kRoundRect, p.S(5), p.S(4), p.S(3), p.S(2), p.S(1), p.S(0));
      break;
    case kArc:
    case kPie:
    case kChord: {
      // The box comes from words 7 to 4, the start radial from 3 and 2, the end radial from 1 and
      // 0.
      auto pts = ArcPoints(p.S(7), p.S(6), p.S(5), p.S(4), p.S(3), p.S(2), p.S(1), p.S(0));
      if (fn == kArc) {
        if (!PenNull() && !pts.empty()) {
          // An open arc: its end point is drawn too.
          StrokePath(pts, false);
          const int w = PenWidth();
          if (w <= 1) {
            Mask& m = Fresh(3);
            tg_.AddPixel(m, static_cast<long long>(pts.back().x),
                         static_cast<long long>(pts.back().y));
            PaintColor(m, Resolve(dc.pen.color));
          }
        }
        break;
      }
      if (fn == kPie) {
        const DPoint a = Map(p.S(7), p.S(6)), b = Map(p.S(5), p.S(4));
        const double L = std::min(a.x, b.x), R = std::max(a.x, b.x);
        const double T = std::min(a.y, b.y), B = std::max(a.y, b.y);
        // The centre is put in front of the arc, so that closing the polygon draws both radii. A
        // chord has no such point and closes straight from end to start.
        pts.insert(pts.begin(),
                   DPoint{std::round(L + (R - L - 1) / 2), std::round(T + (B - T - 1) / 2)});
      }
      FillAndStroke({pts});
      break;
    }
    case kSetPixel: {
      const DPoint d = Map(p.S(3), p.S(2));
      // Put checks neither the bounds nor the clip, so both are tested here, the bounds first
      // because Visible relies on them.
      if (d.x >= 0 && d.y >= 0 && d.x < tg_.w() && d.y < tg_.h() &&
          Visible(static_cast<int>(d.x), static_cast<int>(d.y)))
        tg_.Put(static_cast<int>(d.x), static_cast<int>(d.y), Resolve(p.U32(0)));
      break;
    }
    case kPatBlt:
      PatBlt(Map(p.S(5), p.S(4)), Map(p.S(5) + p.S(3), p.S(4) + p.S(2)), p.U32(0));
      break;
    case kStretchDib: {
      if (p.U(2) != 0) break;  // DIB_PAL_COLORS: indices into a palette not kept
      const int srcH = p.S(3), srcW = p.S(4), ySrc = p.S(5), xSrc = p.S(6);
      const int dH = p.S(7), dW = p.S(8), yD = p.S(9), xD = p.S(10);
      // The fixed part is 11 words; the DIB starts right after it.
      if (paramsSize <= 22) break;
      Blit(paramsAt + 22, paramsSize - 22, xSrc, ySrc, srcW, srcH, Map(xD, yD),
           Map(xD + dW, yD + dH), p.U32(0), true);
      break;
    }
    case kDibStretchBlt: {
      // Without a bitmap the record has a spare word before the destination, so its fields lie one
      // word later: the height is word 7 and not word 6. Its 11 words are then the whole record,
      // which is how the two forms are told apart.
      const bool withBitmap = paramsSize > 22;
      if (!withBitmap) {
        PatBlt(Map(p.S(10), p.S(9)), Map(p.S(10) + p.S(8), p.S(9) + p.S(7)), p.U32(0));
        break;
      }
      const int srcH = p.S(2), srcW = p.S(3), ySrc = p.S(4), xSrc = p.S(5);
      const int dH = p.S(6), dW = p.S(7), yD = p.S(8), xD = p.S(9);
      Blit(paramsAt + 20, paramsSize - 20, xSrc, ySrc, srcW, srcH, Map(xD, yD),
           Map(xD + dW, yD + dH), p.U32(0), false);
      break;
    }
    case kDibBitBlt: {
      // As with the stretching record, the form without a bitmap has one word more before the
      // destination, 9 words or 18 bytes in all.
      const bool withBitmap = paramsSize > 18;
      if (!withBitmap) {
        PatBlt(Map(p.S(8), p.S(7)), Map(p.S(8) + p.S(6), p.S(7) + p.S(5)), p.U32(0));
        break;
      }
      const int ySrc = p.S(2), xSrc = p.S(3), hgt = p.S(4), wid = p.S(5);
      const int yD = p.S(6), xD = p.S(7);
      // The source is as many DIB pixels as the destination is logical units.
      Blit(paramsAt + 16, paramsSize - 16, xSrc, ySrc, wid, hgt, Map(xD, yD),
           Map(xD + wid, yD + hgt), p.U32(0), false);
      break;
    }
    case kSetDibToDev: {
      if (p.U(0) != 0 || paramsSize <= 18) break;
      const int startScan = p.U(2);
      const int yDib = p.S(3), xDib = p.S(4), hgt = p.S(5), wid = p.S(6);
      const int yD = p.S(7), xD = p.S(8);
      if (startScan != 0) break;  // banded output: not drawn
      // Only the corner is mapped. The size is added afterwards, so this record draws one DIB
      // pixel to one device pixel whatever the scale.
      const DPoint d0 = Map(xD, yD);
      Blit(paramsAt + 18, paramsSize - 18, xDib, yDib, wid, hgt, d0, DPoint{d0.x + wid, d0.y + hgt},
           0x00CC0020u, true);
      break;
    }
    default:
      break;  // text, escapes, regions and the rest: nothing drawn
  }
}

bool IsDibRecord(std::uint16_t fn) {
  // For these records WalkRecords keeps just the first 32 bytes, which is enough because the
  // largest fixed part is 22; the bitmap is read from the source when it is drawn.
  return fn == kStretchDib || fn == kDibStretchBlt || fn == kDibBitBlt || fn == kSetDibToDev ||
         fn == kDibCreatePatternBrush;
}

// The records whose parameters the frame of a plain metafile comes from;
// the frame pass reads no others.
bool ShapesTheFrame(std::uint16_t fn) {
  // Must list the functions handled by the frame pass in DecodeWmf. One that is handled there but
  // missing here would arrive without parameters, and its coordinates would read as 0.
  switch (fn) {
    case kSetWindowOrg:
    case kSetWindowExt:
    case kMoveTo:
    case kLineTo:
    case kRectangle:
    case kEllipse:
    case kIntersectClipRect:
    case kRoundRect:
    case kArc:
    case kPie:
    case kChord:
    case kSetPixel:
    case kPolyline:
    case kPolygon:
    case kPolyPolygon:
    case kStretchDib:
    case kDibStretchBlt:
    case kDibBitBlt:
    case kPatBlt:
      return true;
    default:
      return false;
  }
}

struct Header {
  std::uint64_t recordsAt = 0;
  int objects = 0;
  bool placeable = false;
  int bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
  int inch = 0;
};

Header ReadHeader(Source& source) {
  Header h;
  std::uint64_t at = 0;
  std::uint8_t b[22];
  // Only 4 bytes are needed to tell the two kinds apart. A plain metafile has no extra header, and
  // its own one then starts at 0.
  source.ReadExact(0, b, 4);
  if (Le32(b) == kPlaceableKey) {
    source.ReadExact(0, b, 22);
    h.placeable = true;
    h.bboxLeft = static_cast<std::int16_t>(Le16(b + 6));
    h.bboxTop = static_cast<std::int16_t>(Le16(b + 8));
    h.bboxRight = static_cast<std::int16_t>(Le16(b + 10));
    h.bboxBottom = static_cast<std::int16_t>(Le16(b + 12));
    h.inch = Le16(b + 14);
    at = 22;
  }
  std::uint8_t m[18];
  source.ReadExact(at, m, 18);
  // The header's length is given in words, and 9 of them are the 18 bytes read above. These checks
  // are the only signature a plain metafile has.
  const int type = Le16(m), headerWords = Le16(m + 2), version = Le16(m + 4);
  if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300))
    Fail(msg::kDamaged);
  h.objects = Le16(m + 10);
  h.recordsAt = at + 18;
  return h;
}

// What each record costs the load's budget on top of the bytes read.
constexpr std::uint64_t kRecordCost = 64;

// Walks the records; `fn` is called with each record's function, its
// parameters (read up to a limit; DIB records only their fixed part; none
// where `wanted` says the function's are not needed) and where they lie, and
// returns whether to go on. Returns at the end-of-file record; a record
// running past the end of the file, or a missing end record, is a cut-off
// file.
template <typename F, typename W>
void WalkRecords(Source& source, std::uint64_t at, F&& fn, W&& wanted) {
  std::vector<std::uint8_t> buf;
  for (;;) {
    source.Spend(kRecordCost);
    std::uint8_t r[6];
    // A short read can also mean that the load's budget ran out, which is reported differently
    // from a file that ends early.
    if (source.ReadAt(at, r, 6) != 6) Fail(source.Exhausted() ? msg::kTooLarge : msg::kTruncated);
    const std::uint64_t words = Le32(r);
    const std::uint16_t func = Le16(r + 4);
    // Tested before the length, so an end record with an odd size still ends the file properly.
    if (func == kEof) return;
    // The length counts its own 3 words of size and function. Anything less would make the size
    // below wrap around, and a length of 0 would never move on.
    if (words < 3) Fail(msg::kDamaged);
    const std::uint64_t bytes = words * 2;
    if (!source.Has(at, bytes)) Fail(msg::kTruncated);
    const std::uint64_t paramsSize = bytes - 6;
    const std::size_t keep = !wanted(func) ? 0
                                           : static_cast<std::size_t>(std::min<std::uint64_t>(
                                                 paramsSize, IsDibRecord(func) ? 32 : kMaxParams));
    // One buffer serves all the records. A function that is not wanted gets size 0, so its
    // parameters read as 0.
    buf.resize(keep);
    if (keep) source.ReadExact(at + 6, buf.data(), keep);
    Params p{buf.data(), keep};
    if (!fn(func, p, at + 6, paramsSize)) return;
    at += bytes;
  }
}

}  // namespace

PicturePtr DecodeWmf(Source& source, LoadRegion region) {
  const Header head = ReadHeader(source);
  // 1440 twips make an inch, so 15 twips to a pixel is 96 dots per inch.
  const double dpiX = 1440.0 / std::max(1.0f, ScreenMetrics{}.TwipsPerPixelX);
  const double dpiY = 1440.0 / std::max(1.0f, ScreenMetrics{}.TwipsPerPixelY);

  Dc start;
  std::int64_t width = 0, height = 0;
  if (head.placeable) {
    // The frame from the placeable header, at the screen's resolution; the
    // records draw in it as GDI plays a metafile into a rectangle.
    if (head.inch == 0) Fail(msg::kDamaged);
    const std::int64_t bw = static_cast<std::int64_t>(head.bboxRight) - head.bboxLeft;
    const std::int64_t bh = static_cast<std::int64_t>(head.bboxBottom) - head.bboxTop;
    // The box is in metafile units, `inch` of them to an inch: a box 2880 wide with 1440 units to
    // the inch is 2 inches, or 192 pixels at 96 dots per inch.
    width = static_cast<std::int64_t>(
        std::llround(std::fabs(static_cast<double>(bw)) * dpiX / head.inch));
    height = static_cast<std::int64_t>(
        std::llround(std::fabs(static_cast<double>(bh)) * dpiY / head.inch));
    CheckSize(width, height);
    // This mode lets the records' own window settings take effect, while the viewport stays on the
    // whole picture.
    start.mapMode = kMmAnisotropic;
    start.winOrgX = head.bboxLeft;
    start.winOrgY = head.bboxTop;
    start.winExtX = bw != 0 ? static_cast<double>(bw) : 1;
    start.winExtY = bh != 0 ? static_cast<double>(bh) : 1;
    start.vpExtX = bw < 0 ? -static_cast<double>(width) : static_cast<double>(width);
    start.vpExtY = bh < 0 ? -static_cast<double>(height) : static_cast<double>(height);
  } else {
    // A plain metafile: its frame is the window that its records set, in
    // pixels; without one, what it draws from the origin on.
    bool haveOrg = false, haveExt = false;
    double orgX = 0, orgY = 0, extX = 0, extY = 0;
    double maxX = 0, maxY = 0;
    // Starts at 0 and only grows, so the fallback frame runs from the origin to the farthest point
    // seen, and what lies at negative coordinates is left out.
    auto see = [&](double x, double y) {
      maxX = std::max(maxX, x);
      maxY = std::max(maxY, y);
    };
    std::uint64_t records = 0;
    WalkRecords(
        source, head.recordsAt,
        [&](std::uint16_t fn, const Params& p, std::uint64_t, std::uint64_t) {
          if (++records > (kWorkBudget >> 6)) return false;  // as many as playing takes
          switch (fn) {
            case kSetWindowOrg:
              // The first origin and the first usable extent make the frame; later ones only
              // change the mapping while the records are played.
              if (!haveOrg) {
                orgX = p.S(1);
                orgY = p.S(0);
                haveOrg = true;
              }
              break;
            case kSetWindowExt:
              if (!haveExt && p.S(0) != 0 && p.S(1) != 0) {
                extX = p.S(1);
                extY = p.S(0);
                haveExt = true;
              }
              break;
            case kMoveTo:
            case kLineTo:
              see(p.S(1), p.S(0));
              break;
            case kRectangle:
            case kEllipse:
            case kIntersectClipRect:
              see(p.S(1), p.S(0));
              see(p.S(3), p.S(2));
              break;
            case kRoundRect:
              see(p.S(3), p.S(2));
              see(p.S(5), p.S(4));
              break;
            case kArc:
            case kPie:
            case kChord:
              see(p.S(5), p.S(4));
              see(p.S(7), p.S(6));
              break;
            case kSetPixel:
              // The pixel itself takes up one unit, so a single one at (0, 0) makes a frame of 1
              // by 1.
              see(p.S(3) + 1, p.S(2) + 1);
              break;
            case kPolyline:
            case kPolygon: {
              // A point takes 4 bytes, so this bounds the loop by the data read, whatever the
              // count says.
              const std::size_t n = std::min<std::size_t>(p.U(0), p.size / 4);
              for (std::size_t i = 0; i < n; ++i) see(p.S(1 + 2 * i), p.S(2 + 2 * i));
              break;
            }
            case kPolyPolygon: {
              const std::size_t polys = p.U(0);
              // The points of all the polygons lie one after the other behind the counts, so for
              // the frame they can be read as one list.
              for (std::size_t w = 1 + polys; w * 2 + 4 <= p.size; w += 2) see(p.S(w), p.S(w + 1));
              break;
            }
            case kStretchDib:
              see(p.S(10) + p.S(8), p.S(9) + p.S(7));
              break;
            case kDibStretchBlt:
              see(p.S(9) + p.S(7), p.S(8) + p.S(6));
              break;
            case kDibBitBlt:
              see(p.S(7) + p.S(5), p.S(6) + p.S(4));
              break;
            case kPatBlt:
              see(p.S(5) + p.S(3), p.S(4) + p.S(2));
              break;
            default:
              break;
          }
          return true;
        },
        [](std::uint16_t fn) { return ShapesTheFrame(fn); });
    // With a window the picture is as many pixels as the window has units, so at the start one
    // unit is one pixel.
    if (haveExt) {
      width = static_cast<std::int64_t>(std::fabs(extX));
      height = static_cast<std::int64_t>(std::fabs(extY));
      CheckSize(width, height);
      start.mapMode = kMmAnisotropic;
      start.winOrgX = orgX;
      start.winOrgY = orgY;
      start.winExtX = extX;
      start.winExtY = extY;
      start.vpExtX = extX < 0 ? -static_cast<double>(width) : static_cast<double>(width);
      start.vpExtY = extY < 0 ? -static_cast<double>(height) : static_cast<double>(height);
    } else {
      // Without a window the records play in the starting text mode, where a unit is a pixel and
      // the origin is the top left corner.
      width = static_cast<std::int64_t>(std::ceil(maxX));
      height = static_cast<std::int64_t>(std::ceil(maxY));
      CheckSize(width, height);
    }
  }

  RegionSink sink(static_cast<int>(width), static_cast<int>(height), region);
  // Built before the player, which keeps a reference to it; its constructor makes the canvas
  // transparent.
  Target target(sink);
  Player player(source, target, head.objects);
  player.dc = start;
  WalkRecords(
      source, head.recordsAt,
      [&](std::uint16_t fn, const Params& p, std::uint64_t at, std::uint64_t size) {
        // Each record costs at least a little, its parameters more.
        target.Spend(64 + p.size * static_cast<std::uint64_t>(target.h()) / 4);
        // Tested before the record is played. The walk then ends without an error, and what has
        // been drawn up to here is the picture.
        if (target.Spent()) return false;  // the rest is not played
        player.Play(fn, p, at, size);
        return true;
      },
      [](std::uint16_t) { return true; });
  return sink.Finish();
}

}  // namespace rt::loader
