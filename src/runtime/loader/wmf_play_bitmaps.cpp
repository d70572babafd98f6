// The player's bitmap records: DIBs stretched or copied into a rectangle
// through a ternary raster operation, and pattern blits without a bitmap.
#include <algorithm>
#include <cmath>
#include <map>

#include "runtime/loader/dib.h"
#include "runtime/loader/wmf_player.h"

namespace rt::loader::wmf {

namespace {

// The fixed parameter bytes of each bitmap record before its DIB: the
// raster operation and the rectangles (and, for StretchDIBits and
// SetDIBitsToDevice, the colour use and scan lines).
constexpr std::uint64_t kStretchDibFixed = 22, kDibStretchBltFixed = 20, kDibBitBltFixed = 16,
                        kSetDibToDevFixed = 18;
// Blit records with no more parameter bytes than this carry no bitmap: they
// blit the brush.
constexpr std::uint64_t kDibStretchBltNoBitmap = 22, kDibBitBltNoBitmap = 18;

}  // namespace

bool Player::PlayBitmaps(std::uint16_t fn, const Params& p, std::uint64_t paramsAt,
                         std::uint64_t paramsSize) {
  switch (fn) {
    case kPatBlt:
      PatBlt(Map(p.S(5), p.S(4)), Map(p.S(5) + p.S(3), p.S(4) + p.S(2)), p.U32(0));
      return true;
    case kStretchDib: {
      // Indices into a palette that the record does not carry: not drawn.
      if (p.U(2) != dib_colors::kRgb) return true;
      const int srcH = p.S(3), srcW = p.S(4), ySrc = p.S(5), xSrc = p.S(6);
      const int dH = p.S(7), dW = p.S(8), yD = p.S(9), xD = p.S(10);
      if (paramsSize <= kStretchDibFixed) return true;
      Blit(paramsAt + kStretchDibFixed, paramsSize - kStretchDibFixed, xSrc, ySrc, srcW, srcH,
           Map(xD, yD), Map(xD + dW, yD + dH), p.U32(0), true);
      return true;
    }
    case kDibStretchBlt: {
      const bool withBitmap = paramsSize > kDibStretchBltNoBitmap;
      if (!withBitmap) {
        PatBlt(Map(p.S(10), p.S(9)), Map(p.S(10) + p.S(8), p.S(9) + p.S(7)), p.U32(0));
        return true;
      }
      const int srcH = p.S(2), srcW = p.S(3), ySrc = p.S(4), xSrc = p.S(5);
      const int dH = p.S(6), dW = p.S(7), yD = p.S(8), xD = p.S(9);
      Blit(paramsAt + kDibStretchBltFixed, paramsSize - kDibStretchBltFixed, xSrc, ySrc, srcW, srcH,
           Map(xD, yD), Map(xD + dW, yD + dH), p.U32(0), false);
      return true;
    }
    case kDibBitBlt: {
      const bool withBitmap = paramsSize > kDibBitBltNoBitmap;
      if (!withBitmap) {
        PatBlt(Map(p.S(8), p.S(7)), Map(p.S(8) + p.S(6), p.S(7) + p.S(5)), p.U32(0));
        return true;
      }
      const int ySrc = p.S(2), xSrc = p.S(3), hgt = p.S(4), wid = p.S(5);
      const int yD = p.S(6), xD = p.S(7);
      // The source is as many DIB pixels as the destination is logical units.
      Blit(paramsAt + kDibBitBltFixed, paramsSize - kDibBitBltFixed, xSrc, ySrc, wid, hgt,
           Map(xD, yD), Map(xD + wid, yD + hgt), p.U32(0), false);
      return true;
    }
    case kSetDibToDev: {
      if (p.U(0) != dib_colors::kRgb || paramsSize <= kSetDibToDevFixed) return true;
      const int startScan = p.U(2);
      const int yDib = p.S(3), xDib = p.S(4), hgt = p.S(5), wid = p.S(6);
      const int yD = p.S(7), xD = p.S(8);
      if (startScan != 0) return true;  // banded output: not drawn
      const DPoint d0 = Map(xD, yD);
      Blit(paramsAt + kSetDibToDevFixed, paramsSize - kSetDibToDevFixed, xDib, yDib, wid, hgt, d0,
           DPoint{d0.x + wid, d0.y + hgt}, rop3::kSrcCopy, true);
      return true;
    }
    default:
      return false;
  }
}

void Player::Blit(std::uint64_t dibAt, std::uint64_t dibSize, double sx, double sy, double sw,
                  double sh, DPoint d0, DPoint d1, std::uint32_t rop, bool srcFromBottom) {
  if (!Rop3UsesSource(rop)) {
    PatBlt(d0, d1, rop);
    return;
  }
  SubSource dib(src_, dibAt, dibSize);
  DibHeader h = ReadDibHeader(dib, 0, false);
  if (h.compression == compression::kJpeg || h.compression == compression::kPng) return;
  CheckDibComplete(dib, h, h.dataStart);
  const double X0 = d0.x, X1 = d1.x, Y0 = d0.y, Y1 = d1.y;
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
    const double u = (x + 0.5 - X0) / (X1 - X0);
    const double c = std::floor(sx + u * sw);
    if (c >= 0 && c < h.width) {
      col[static_cast<std::size_t>(x - xa)] = static_cast<int>(c);
      maxCol = std::max(maxCol, static_cast<int>(c));
    }
  }
  if (maxCol < 0) return;
  std::map<int, std::vector<int>> rows;  // source row -> destination rows
  std::vector<std::uint8_t> wanted(static_cast<std::size_t>(h.height), 0);
  for (int y = ya; y < yb; ++y) {
    const double v = (y + 0.5 - Y0) / (Y1 - Y0);
    double r;
    if (fromBottom)
      r = h.height - sy - sh + std::floor(v * sh);
    else
      r = std::floor(sy + v * sh);
    if (r < 0 || r >= h.height) continue;
    rows[static_cast<int>(r)].push_back(y);
    wanted[static_cast<std::size_t>(r)] = 1;
  }
  if (rows.empty()) return;
  tg_.Spend(rows.size() * static_cast<std::uint64_t>(maxCol + 1) +
            static_cast<std::uint64_t>(xb - xa) * (yb - ya));
  if (tg_.Spent()) return;
  ReadDibRows(dib, h, h.dataStart, maxCol + 1, wanted,
              [&](int sr, const Color* c, const std::uint8_t*) {
                auto it = rows.find(sr);
                if (it == rows.end()) return;
                for (int y : it->second)
                  for (int x = xa; x < xb; ++x) {
                    const int k = col[static_cast<std::size_t>(x - xa)];
                    if (k < 0 || !Visible(x, y)) continue;
                    Color pat = 0;
                    BrushAt(x, y, pat);
                    tg_.Put(x, y, Rop3(rop, pat, c[k], tg_.Dest(x, y)));
                  }
              });
}

void Player::PatBlt(DPoint d0, DPoint d1, std::uint32_t rop) {
  const int xa = static_cast<int>(std::max(0.0, std::min(d0.x, d1.x)));
  const int xb = static_cast<int>(std::min<double>(tg_.w(), std::max(d0.x, d1.x)));
  const int ya = static_cast<int>(std::max(0.0, std::min(d0.y, d1.y)));
  const int yb = static_cast<int>(std::min<double>(tg_.h(), std::max(d0.y, d1.y)));
  if (xb > xa && yb > ya) tg_.Spend(static_cast<std::uint64_t>(xb - xa) * (yb - ya));
  for (int y = ya; y < yb; ++y)
    for (int x = xa; x < xb; ++x) {
      if (!Visible(x, y)) continue;
      Color pat = 0;
      if (!BrushAt(x, y, pat) && rop3::Index(rop) == rop3::kPatCopyIndex) continue;
      tg_.Put(x, y, Rop3(rop, pat, 0, tg_.Dest(x, y)));
    }
}

}  // namespace rt::loader::wmf
