// Windows metafiles (WMF), placeable and plain: our own record player over a
// small GDI-style rasteriser (wmf_raster.h) that draws straight into the
// region the target shows. The picture's size is the metafile's frame
// (wmf_frame.h) at the load's resolution; what the records leave undrawn
// stays transparent, so that the target's background shows through.
//
// Followed from the public format documentation (MS-WMF) and GDI's drawing
// rules. Text is drawn with the installed URW base fonts through FreeType
// where a font is at hand (wmf_text.h), and left out where none is.
//
// The player keeps the device context that the records change and the
// objects they create. Its record handling is grouped by concern, one file
// each: wmf_play_mapping.cpp (coordinates and clipping), wmf_play_objects.cpp
// (pens, brushes, fonts, palettes), wmf_play_drawing.cpp (lines and shapes),
// wmf_play_bitmaps.cpp (blits) and wmf_play_text.cpp (strings); the DC's
// settings and stack are in wmf_player.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/loader/wmf_raster.h"
#include "runtime/loader/wmf_records.h"

namespace rt::loader::wmf {

// The device's resolution in pixels an inch, for the metric and English map
// modes and the placeable frame.
struct Resolution {
  double dpiX = 96;
  double dpiY = 96;
};

// The top-left part of a pattern brush's bitmap, tiled.
struct Pattern {
  int width = 0;  // the pattern's own size, for tiling
  int height = 0;
  int keptWidth = 0;  // the top-left part kept: no more than the region uses
  int keptHeight = 0;
  std::vector<Color> pixels;
  Color At(int x, int y) const {
    const int px = ((x % width) + width) % width, py = ((y % height) + height) % height;
    if (px >= keptWidth || py >= keptHeight) return 0;
    return pixels[static_cast<std::size_t>(py) * keptWidth + px];
  }
};

struct PenObj {
  int style = pen_style::kSolid;
  int width = 0;  // logical units; 0 is one pixel
  Color color = 0;
};

struct BrushObj {
  int style = brush_style::kSolid;
  Color color = 0xFFFFFF;
  int hatch = hatch::kHorizontal;
  std::shared_ptr<const Pattern> pattern;  // of a pattern brush, where readable
};

struct FontObj {
  int height = 0;      // logical units; < 0 the em size, > 0 the cell height
  int escapement = 0;  // tenths of a degree
  int weight = 400;
  bool italic = false, underline = false, strikeOut = false;
  int charset = 0;
  std::string face;
};

// A slot of the object table.
struct Object {
  enum Kind { kNone, kPen, kBrush, kPalette, kFont, kOther } kind = kNone;
  PenObj pen;
  BrushObj brush;
  FontObj font;
  std::shared_ptr<const std::vector<Color>> palette;
};

// The device context: what SaveDC keeps and RestoreDC brings back.
struct Dc {
  int mapMode = map_mode::kText;
  double winOrgX = 0, winOrgY = 0, winExtX = 1, winExtY = 1;
  double vpOrgX = 0, vpOrgY = 0, vpExtX = 1, vpExtY = 1;
  PenObj pen;
  BrushObj brush;
  Color bkColor = 0xFFFFFF;
  int bkMode = bk_mode::kOpaque;
  int rop2 = rop2::kCopyPen;
  int polyFill = poly_fill::kAlternate;
  double curX = 0, curY = 0;  // logical
  FontObj font;
  int textAlign = text_align::kLeft | text_align::kTop;
  Color textColor = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> clip;  // null: no clip
  std::shared_ptr<const std::vector<Color>> palette;
};

class Player {
 public:
  Player(Source& source, Target& target, int objects, Resolution resolution);

  Dc dc;

  // Plays one record: its function, its parameters as the walk read them,
  // and where its parameters lie in the source (for the bitmaps).
  void Play(std::uint16_t fn, const Params& p, std::uint64_t paramsAt, std::uint64_t paramsSize);

 private:
  // The record groups; each returns whether the record was one of its own.
  bool PlayState(std::uint16_t fn, const Params& p);
  bool PlayMapping(std::uint16_t fn, const Params& p);
  bool PlayObjects(std::uint16_t fn, const Params& p, std::uint64_t paramsAt,
                   std::uint64_t paramsSize);
  bool PlayDrawing(std::uint16_t fn, const Params& p);
  bool PlayBitmaps(std::uint16_t fn, const Params& p, std::uint64_t paramsAt,
                   std::uint64_t paramsSize);
  bool PlayText(std::uint16_t fn, const Params& p);

  // DC stack.
  void Save();
  void Restore(int n);

  // Mapping from logical to device coordinates.
  void Scales(double& sx, double& sy) const;
  DPoint MapExact(double lx, double ly) const;
  // Device pixels are whole: GDI rounds each mapped point.
  DPoint Map(double lx, double ly) const;
  double MapWidth(double w) const;
  double MapHeight(double h) const;
  void ClipRect(const Params& p, bool intersect);
  bool Visible(int x, int y) const {
    return !dc.clip || (*dc.clip)[static_cast<std::size_t>(y) * tg_.w() + x] != 0;
  }

  // Objects.
  int FreeSlot() const;
  void AddObject(Object o);
  std::shared_ptr<const Pattern> ReadPattern(std::uint64_t at, std::uint64_t size);
  // A colour reference as a colour: direct, or an entry of the selected
  // palette (black where there is none).
  Color Resolve(std::uint32_t ref) const {
    if ((ref >> 24) == kPaletteIndexRef) {
      const std::size_t i = ref & 0xFFFF;
      if (dc.palette && i < dc.palette->size()) return (*dc.palette)[i];
      return 0;
    }
    return ref & 0xFFFFFFu;
  }

  // Pens and brushes.
  // The pen's width in device pixels: 1 for width 0 and for styled pens.
  int PenWidth() const;
  bool PenNull() const { return dc.pen.style == pen_style::kNull; }
  bool BrushNull() const { return dc.brush.style == brush_style::kNull; }
  // The brush at a pixel: its colour, or nothing (a hatch gap in transparent
  // background mode).
  bool BrushAt(int x, int y, Color& c) const;
  void PaintBrush(const Mask& m);
  void PaintColor(const Mask& m, Color c);
  void Apply(int x, int y, Color c) {
    if (dc.rop2 == rop2::kNop) return;
    tg_.Put(x, y, Rop2(dc.rop2, c, tg_.Dest(x, y)));
  }
  // Masks are kept and cleared for reuse: records are many, regions small.
  // The pool's masks by use:
  enum MaskUse { kPenMask = 0, kGapMask = 1, kFillMask = 2, kOutlineMask = 3 };
  Mask& Fresh(MaskUse which);

  // Drawing.
  // Draws the pen along a path of device points.
  void StrokePath(const std::vector<DPoint>& pts, bool closed);
  // A rectangle, ellipse or round rectangle from its logical box.
  void DrawShape(Shape::Kind kind, double l, double t, double r, double b, double ew, double eh);
  // Points along an elliptic arc from the start radial counter-clockwise to
  // the end radial, in device coordinates.
  std::vector<DPoint> ArcPoints(double l, double t, double r, double b, double xs, double ys,
                                double xe, double ye);
  void FillAndStroke(const std::vector<std::vector<DPoint>>& polys);
  std::vector<DPoint> ReadPoints(const Params& p, std::size_t word, std::size_t count);

  // Bitmaps.
  // A DIB drawn into a logical rectangle, scaled, through a raster operation.
  // srcFromBottom: the source rectangle's y counts from the DIB's bottom row
  // (StretchDIBits and SetDIBitsToDevice on a bottom-up DIB).
  void Blit(std::uint64_t dibAt, std::uint64_t dibSize, double sx, double sy, double sw, double sh,
            DPoint d0, DPoint d1, std::uint32_t rop, bool srcFromBottom);
  void PatBlt(DPoint d0, DPoint d1, std::uint32_t rop);

  // Text.
  // TextOut and ExtTextOut: the string at a logical point, aligned by the
  // text alignment, with an opaque or clipping rectangle where given.
  void Text(int lx, int ly, const std::string& bytes, const std::vector<int>& dxLogical, int opts,
            const int* rect);

  Source& src_;
  Target& tg_;
  Resolution res_;
  std::vector<Object> objects_;
  std::vector<Dc> saved_;
  std::array<Mask, 4> pool_;
};

// The mapping is inline: every record maps its points, most of them outside
// the region.
inline void Player::Scales(double& sx, double& sy) const {
  switch (dc.mapMode) {
    case map_mode::kText:
      sx = 1;
      sy = 1;
      return;
    case map_mode::kLoMetric:
    case map_mode::kHiMetric:
    case map_mode::kLoEnglish:
    case map_mode::kHiEnglish:
    case map_mode::kTwips: {
      // Logical units an inch of each fixed mode, indexed by the mode; y
      // grows upwards in them.
      static constexpr double kUnitsPerInch[] = {0, 0, 254, 2540, 100, 1000, 1440};
      sx = res_.dpiX / kUnitsPerInch[dc.mapMode];
      sy = -res_.dpiY / kUnitsPerInch[dc.mapMode];
      return;
    }
    default:
      break;
  }
  sx = dc.vpExtX / dc.winExtX;
  sy = dc.vpExtY / dc.winExtY;
  if (dc.mapMode == map_mode::kIsotropic) {
    const double m = std::min(std::fabs(sx), std::fabs(sy));
    sx = sx < 0 ? -m : m;
    sy = sy < 0 ? -m : m;
  }
}

inline DPoint Player::MapExact(double lx, double ly) const {
  double sx, sy;
  Scales(sx, sy);
  return {Clamp((lx - dc.winOrgX) * sx + dc.vpOrgX), Clamp((ly - dc.winOrgY) * sy + dc.vpOrgY)};
}

inline DPoint Player::Map(double lx, double ly) const {
  const DPoint d = MapExact(lx, ly);
  return {std::round(d.x), std::round(d.y)};
}

inline double Player::MapWidth(double w) const {
  double sx, sy;
  Scales(sx, sy);
  return std::fabs(w * sx);
}

inline double Player::MapHeight(double h) const {
  double sx, sy;
  Scales(sx, sy);
  return std::fabs(h * sy);
}

inline bool Player::BrushAt(int x, int y, Color& c) const {
  const BrushObj& b = dc.brush;
  switch (b.style) {
    case brush_style::kSolid:
      c = b.color;
      return true;
    case brush_style::kHatched: {
      bool line = false;
      const int hx = x & 7, hy = y & 7;
      switch (b.hatch) {
        case hatch::kHorizontal:
          line = hy == 0;
          break;
        case hatch::kVertical:
          line = hx == 0;
          break;
        case hatch::kForwardDiagonal:
          line = ((hx - hy) & 7) == 0;
          break;
        case hatch::kBackwardDiagonal:
          line = ((hx + hy) & 7) == 0;
          break;
        case hatch::kCross:
          line = hx == 0 || hy == 0;
          break;
        default:  // hatch::kDiagonalCross
          line = ((hx - hy) & 7) == 0 || ((hx + hy) & 7) == 0;
          break;
      }
      if (line) {
        c = b.color;
        return true;
      }
      if (dc.bkMode == bk_mode::kOpaque) {
        c = dc.bkColor;
        return true;
      }
      return false;
    }
    default:
      if (b.pattern && b.pattern->width > 0 && b.pattern->height > 0) {
        c = b.pattern->At(x, y);
        return true;
      }
      c = b.color;
      return true;
  }
}

// What playing a metafile did: the records played and the rasteriser's
// operations (see Target::Operations).
struct PlayStats {
  std::uint64_t recordsPlayed = 0;
  std::uint64_t operations = 0;
};

// Decodes a metafile as DecodeWmf does; `stats`, where given, is told what
// the playing did.
void Decode(Source& source, PictureOut& out, PlayStats* stats);
PicturePtr Decode(Source& source, LoadRegion region, PlayStats* stats);

}  // namespace rt::loader::wmf
