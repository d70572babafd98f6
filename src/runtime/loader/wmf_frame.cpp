// Finding a metafile's frame (see wmf_frame.h).
#include "runtime/loader/wmf_frame.h"

#include <algorithm>
#include <cmath>

namespace rt::loader::wmf {

namespace {

// The records whose parameters the frame of a plain metafile comes from;
// the frame pass reads no others.
bool ShapesTheFrame(std::uint16_t fn) {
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

// What the records of a plain metafile say of its frame: the first window
// they set, and the far corner of what they draw.
class PlainFrame {
 public:
  void See(std::uint16_t fn, const Params& p) {
    switch (fn) {
      case kSetWindowOrg:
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
        Corner(p.S(1), p.S(0));
        break;
      case kRectangle:
      case kEllipse:
      case kIntersectClipRect:
        Corner(p.S(1), p.S(0));
        Corner(p.S(3), p.S(2));
        break;
      case kRoundRect:
        Corner(p.S(3), p.S(2));
        Corner(p.S(5), p.S(4));
        break;
      case kArc:
      case kPie:
      case kChord:
        Corner(p.S(5), p.S(4));
        Corner(p.S(7), p.S(6));
        break;
      case kSetPixel:
        Corner(p.S(3) + 1, p.S(2) + 1);
        break;
      case kPolyline:
      case kPolygon: {
        const std::size_t n = std::min<std::size_t>(p.U(0), p.size / 4);
        for (std::size_t i = 0; i < n; ++i) Corner(p.S(1 + 2 * i), p.S(2 + 2 * i));
        break;
      }
      case kPolyPolygon: {
        const std::size_t polys = p.U(0);
        for (std::size_t w = 1 + polys; w * 2 + 4 <= p.size; w += 2) Corner(p.S(w), p.S(w + 1));
        break;
      }
      case kStretchDib:
        Corner(p.S(10) + p.S(8), p.S(9) + p.S(7));
        break;
      case kDibStretchBlt:
        Corner(p.S(9) + p.S(7), p.S(8) + p.S(6));
        break;
      case kDibBitBlt:
        Corner(p.S(7) + p.S(5), p.S(6) + p.S(4));
        break;
      case kPatBlt:
        Corner(p.S(5) + p.S(3), p.S(4) + p.S(2));
        break;
      default:
        break;
    }
  }

  bool haveOrg = false, haveExt = false;
  double orgX = 0, orgY = 0, extX = 0, extY = 0;
  double maxX = 0, maxY = 0;

 private:
  void Corner(double x, double y) {
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
  }
};

}  // namespace

Frame FindFrame(Source& source, const Header& head, Resolution res) {
  Frame f;
  if (head.placeable) {
    // The frame from the placeable header, at the given resolution; the
    // records draw in it as GDI plays a metafile into a rectangle.
    if (head.inch == 0) Fail(msg::kDamaged);
    const std::int64_t bw = static_cast<std::int64_t>(head.bboxRight) - head.bboxLeft;
    const std::int64_t bh = static_cast<std::int64_t>(head.bboxBottom) - head.bboxTop;
    f.width = static_cast<std::int64_t>(
        std::llround(std::fabs(static_cast<double>(bw)) * res.dpiX / head.inch));
    f.height = static_cast<std::int64_t>(
        std::llround(std::fabs(static_cast<double>(bh)) * res.dpiY / head.inch));
    f.mapped = true;
    f.winOrgX = head.bboxLeft;
    f.winOrgY = head.bboxTop;
    f.winExtX = bw != 0 ? static_cast<double>(bw) : 1;
    f.winExtY = bh != 0 ? static_cast<double>(bh) : 1;
    f.vpExtX = bw < 0 ? -static_cast<double>(f.width) : static_cast<double>(f.width);
    f.vpExtY = bh < 0 ? -static_cast<double>(f.height) : static_cast<double>(f.height);
    return f;
  }
  // A plain metafile: its frame is the window that its records set, in
  // pixels; without one, what it draws from the origin on.
  PlainFrame plain;
  std::uint64_t records = 0;
  WalkRecords(
      source, head.recordsAt,
      [&](std::uint16_t fn, const Params& p, std::uint64_t, std::uint64_t) {
        if (++records > (kWorkBudget >> 6)) return false;  // as many as playing takes
        plain.See(fn, p);
        return true;
      },
      [](std::uint16_t fn) { return ShapesTheFrame(fn); });
  if (plain.haveExt) {
    f.width = static_cast<std::int64_t>(std::fabs(plain.extX));
    f.height = static_cast<std::int64_t>(std::fabs(plain.extY));
    f.mapped = true;
    f.winOrgX = plain.orgX;
    f.winOrgY = plain.orgY;
    f.winExtX = plain.extX;
    f.winExtY = plain.extY;
    f.vpExtX = plain.extX < 0 ? -static_cast<double>(f.width) : static_cast<double>(f.width);
    f.vpExtY = plain.extY < 0 ? -static_cast<double>(f.height) : static_cast<double>(f.height);
  } else {
    f.width = static_cast<std::int64_t>(std::ceil(plain.maxX));
    f.height = static_cast<std::int64_t>(std::ceil(plain.maxY));
  }
  return f;
}

}  // namespace rt::loader::wmf
