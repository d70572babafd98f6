// Metafile records: the function numbers, the coded values their parameters
// carry, bounded reading of the parameters, the header, and the walk through
// the records that both the frame pass and the player use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/loader/loader_internal.h"

namespace rt::loader::wmf {

// The record functions the loader knows.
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

// Map modes: how logical units become device pixels.
namespace map_mode {
inline constexpr int kText = 1, kLoMetric = 2, kHiMetric = 3, kLoEnglish = 4, kHiEnglish = 5,
                     kTwips = 6, kIsotropic = 7, kAnisotropic = 8;
}

// Pen styles (the low four bits of a pen's style word).
namespace pen_style {
inline constexpr int kSolid = 0, kDash = 1, kDot = 2, kDashDot = 3, kDashDotDot = 4, kNull = 5,
                     kInsideFrame = 6;
// The styles drawn with dashes, always one pixel wide.
inline constexpr bool IsDashed(int style) {
  return style >= kDash && style <= kDashDotDot;
}
}  // namespace pen_style

// Brush styles; the pattern styles need a bitmap of their own.
namespace brush_style {
inline constexpr int kSolid = 0, kNull = 1, kHatched = 2, kPattern = 3, kDibPattern = 5,
                     kDibPatternPt = 6;
}

// Hatch patterns of a hatched brush.
namespace hatch {
inline constexpr int kHorizontal = 0, kVertical = 1, kForwardDiagonal = 2, kBackwardDiagonal = 3,
                     kCross = 4, kDiagonalCross = 5;
}

// Background modes: whether dash gaps, hatch gaps and text cells are filled.
namespace bk_mode {
inline constexpr int kTransparent = 1, kOpaque = 2;
}

// Binary raster operations of the pen and brush (SetROP2).
namespace rop2 {
inline constexpr int kBlack = 1, kNotMergePen = 2, kMaskNotPen = 3, kNotCopyPen = 4,
                     kMaskPenNot = 5, kNot = 6, kXorPen = 7, kNotMaskPen = 8, kMaskPen = 9,
                     kNotXorPen = 10, kNop = 11, kMergeNotPen = 12, kCopyPen = 13,
                     kMergePenNot = 14, kMergePen = 15, kWhite = 16;
}

// Ternary raster operations of blits: the operation's index sits in bits
// 16-23 of the code.
namespace rop3 {
inline constexpr std::uint32_t kSrcCopy = 0x00CC0020u;
inline constexpr unsigned kPatCopyIndex = 0xF0;
inline constexpr unsigned Index(std::uint32_t rop) {
  return (rop >> 16) & 0xFF;
}
}  // namespace rop3

// Polygon fill modes.
namespace poly_fill {
inline constexpr int kAlternate = 1, kWinding = 2;
}

// Text alignment flags.
namespace text_align {
inline constexpr int kUpdateCp = 1;
inline constexpr int kHorizontal = 6, kLeft = 0, kRight = 2, kCenter = 6;
inline constexpr int kVertical = 24, kTop = 0, kBottom = 8, kBaseline = 24;
}  // namespace text_align

// ExtTextOut options.
namespace text_out {
inline constexpr int kOpaque = 0x2, kClipped = 0x4;
}

// How a bitmap record's colours are given.
namespace dib_colors {
inline constexpr int kRgb = 0, kPaletteIndices = 1;
}

// The compressions of a bitmap in a record that are told apart: run-length
// rows are decoded whole, embedded JPEG and PNG are not drawn.
namespace compression {
inline constexpr std::uint32_t kRle8 = 1, kRle4 = 2, kJpeg = 4, kPng = 5;
}

// A colour reference whose top byte is this is an index into the palette.
inline constexpr std::uint32_t kPaletteIndexRef = 1;

// The most bytes of one record's parameters that are read.
inline constexpr std::size_t kMaxParams = 1u << 20;
// What each record costs the load's budget on top of the bytes read.
inline constexpr std::uint64_t kRecordCost = 64;

// A record's parameters, read with bounds: words past the end read 0.
struct Params {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::uint16_t U(std::size_t word) const {
    const std::size_t at = word * 2;
    return at + 2 <= size ? Le16(data + at) : 0;
  }
  int S(std::size_t word) const { return static_cast<std::int16_t>(U(word)); }
  std::uint32_t U32(std::size_t word) const {
    return static_cast<std::uint32_t>(U(word)) | (static_cast<std::uint32_t>(U(word + 1)) << 16);
  }
};

// The records that carry a bitmap after their fixed parameters.
bool IsDibRecord(std::uint16_t fn);

// The metafile's header, after the placeable header where there is one.
struct Header {
  std::uint64_t recordsAt = 0;
  int objects = 0;
  bool placeable = false;
  int bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
  int inch = 0;  // logical units an inch of the placeable frame
};

// Reads the headers; a header of no known type or version is damaged.
Header ReadHeader(Source& source);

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
    if (source.ReadAt(at, r, 6) != 6) Fail(source.Exhausted() ? msg::kTooLarge : msg::kTruncated);
    const std::uint64_t words = Le32(r);
    const std::uint16_t func = Le16(r + 4);
    if (func == kEof) return;
    if (words < 3) Fail(msg::kDamaged);
    const std::uint64_t bytes = words * 2;
    if (!source.Has(at, bytes)) Fail(msg::kTruncated);
    const std::uint64_t paramsSize = bytes - 6;
    const std::size_t keep = !wanted(func) ? 0
                                           : static_cast<std::size_t>(std::min<std::uint64_t>(
                                                 paramsSize, IsDibRecord(func) ? 32 : kMaxParams));
    if (buf.size() < keep) buf.resize(keep);  // grown only: the read fills what is used
    if (keep) source.ReadExact(at + 6, buf.data(), keep);
    Params p{buf.data(), keep};
    if (!fn(func, p, at + 6, paramsSize)) return;
    at += bytes;
  }
}

}  // namespace rt::loader::wmf
