// The player's mapping records: map mode, window and viewport, and the clip
// rectangles, with the mapping of logical to device coordinates.
#include <algorithm>
#include <cmath>

#include "runtime/loader/wmf_player.h"

namespace rt::loader::wmf {

// The record's words run last coordinate first, so y is word 0 and x is word 1. A record refused
// for its values still returns true, which keeps Play from offering it to the later groups.
bool Player::PlayMapping(std::uint16_t fn, const Params& p) {
  switch (fn) {
    case kSetMapMode: {
      const int m = p.U(0);
      if (m >= map_mode::kText && m <= map_mode::kAnisotropic) dc.mapMode = m;
      return true;
    }
    case kSetWindowOrg:
      dc.winOrgX = p.S(1);
      dc.winOrgY = p.S(0);
      return true;
    case kSetWindowExt:
      // Only the two scalable modes take extents, and a zero is refused because Scales divides by
      // the window extent.
      if (p.S(0) != 0 && p.S(1) != 0 && dc.mapMode >= map_mode::kIsotropic) {
        dc.winExtX = p.S(1);
        dc.winExtY = p.S(0);
      }
      return true;
    case kSetViewportOrg:
      dc.vpOrgX = p.S(1);
      dc.vpOrgY = p.S(0);
      return true;
    case kSetViewportExt:
      if (p.S(0) != 0 && p.S(1) != 0 && dc.mapMode >= map_mode::kIsotropic) {
        dc.vpExtX = p.S(1);
        dc.vpExtY = p.S(0);
      }
      return true;
    case kOffsetWindowOrg:
      dc.winOrgX += p.S(1);
      dc.winOrgY += p.S(0);
      return true;
    case kOffsetViewportOrg:
      dc.vpOrgX += p.S(1);
      dc.vpOrgY += p.S(0);
      return true;
    case kScaleWindowExt:
    case kScaleViewportExt: {
      const int yDen = p.S(0), yNum = p.S(1), xDen = p.S(2), xNum = p.S(3);
      if (xDen == 0 || yDen == 0 || xNum == 0 || yNum == 0 || dc.mapMode < map_mode::kIsotropic)
        return true;
      double& ex = fn == kScaleWindowExt ? dc.winExtX : dc.vpExtX;
      double& ey = fn == kScaleWindowExt ? dc.winExtY : dc.vpExtY;
      const double nx = ex * xNum / xDen, ny = ey * yNum / yDen;
      // Both results are tested before either is stored, so a refused record leaves both axes as
      // they were. An extent of 5 scaled by 1/2 is kept as 2.5.
      if (nx == 0 || ny == 0 || std::fabs(nx) > kDeviceCoordLimit ||
          std::fabs(ny) > kDeviceCoordLimit)
        return true;
      ex = nx;
      ey = ny;
      return true;
    }
    case kSelectClipRegion:
      // The clip is dropped whichever region is named, since region objects hold no shape.
      dc.clip.reset();
      return true;
    case kIntersectClipRect:
      ClipRect(p, true);
      return true;
    case kExcludeClipRect:
      ClipRect(p, false);
      return true;
    default:
      return false;
  }
}

void Player::ClipRect(const Params& p, bool intersect) {
  const DPoint a = Map(p.S(3), p.S(2)), b = Map(p.S(1), p.S(0));
  // A negative scale swaps the corners, as y does in the metric modes, so the edges are put in
  // order first.
  const double l = std::min(a.x, b.x), r = std::max(a.x, b.x);
  const double t = std::min(a.y, b.y), bt = std::max(a.y, b.y);
  tg_.Spend(tg_.Count());
  // The mask is built anew because saved device contexts may share the old one, which Restore must
  // bring back unchanged.
  auto m = std::make_shared<std::vector<std::uint8_t>>(tg_.Count(), 1);
  if (dc.clip) *m = *dc.clip;
  for (int y = 0; y < tg_.h(); ++y)
    for (int x = 0; x < tg_.w(); ++x) {
      // Right and bottom edges are outside: a rectangle from 2 to 5 covers pixels 2, 3 and 4.
      const bool in = x >= l && x < r && y >= t && y < bt;
      // Pixels are only ever cleared here, so successive clip records can shrink the visible area
      // but not widen it.
      if (intersect ? !in : in) (*m)[static_cast<std::size_t>(y) * tg_.w() + x] = 0;
    }
  dc.clip = std::move(m);
}

}  // namespace rt::loader::wmf
