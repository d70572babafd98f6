// The player's text records: alignment and colour, TextOut and ExtTextOut,
// drawn with the glyphs of wmf_text.h.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "runtime/loader/wmf_player.h"
#include "runtime/loader/wmf_text.h"

namespace rt::loader::wmf {

// The two string records are unpacked into one call of Text, which paints back to front: the
// opaque rectangle, the background of the text's cell, then the glyphs with underline and
// strike-out. Pixels are written with Put, so the clip applies but the raster operation does not.
// The current position moves last, once the advance is known and has been used.
bool Player::PlayText(std::uint16_t fn, const Params& p) {
  switch (fn) {
    case kSetTextAlign:
      dc.textAlign = p.U(0);
      return true;
    case kSetTextColor:
      // Resolved when set, so selecting another palette later does not change it.
      dc.textColor = Resolve(p.U32(0));
      return true;
    case kTextOut: {
      const std::size_t n = p.U(0);
      // The string is padded to whole words: 5 bytes take 3, which puts y in word 4 and x in word
      // 5.
      const std::size_t words = (n + 1) / 2;
      if (2 + 2 * words > p.size + 2) return true;
      std::string text(reinterpret_cast<const char*>(p.data + 2),
                       std::min(n, p.size >= 2 ? p.size - 2 : 0));
      Text(p.S(2 + words), p.S(1 + words), text, {}, 0, nullptr);
      return true;
    }
    case kExtTextOut: {
      const int y = p.S(0), x = p.S(1);
      const std::size_t n = p.U(2);
      const int opts = p.U(3);
      std::size_t word = 4;
      int rect[4] = {0, 0, 0, 0};
      // The rectangle is present only when one of these options is set, and moves the string from
      // word 4 to word 8.
      const bool hasRect = (opts & (text_out::kOpaque | text_out::kClipped)) != 0;
      if (hasRect) {
        for (int i = 0; i < 4; ++i) rect[i] = p.S(4 + static_cast<std::size_t>(i));
        word += 4;
      }
      const std::size_t at = word * 2;
      if (at > p.size) return true;
      const std::size_t len = std::min(n, p.size - at);
      std::string text(reinterpret_cast<const char*>(p.data + at), len);
      std::vector<int> dx;
      // The spacings follow the padded string: for 5 bytes from word 4 they start at word 7. They
      // are taken only when one for each byte is there; otherwise the list stays empty.
      const std::size_t dxWord = word + (n + 1) / 2;
      if ((dxWord + n) * 2 <= p.size)
        for (std::size_t i = 0; i < n; ++i) dx.push_back(p.S(dxWord + i));
      Text(x, y, text, dx, opts, hasRect ? rect : nullptr);
      return true;
    }
    default:
      return false;
  }
}

void Player::Text(int lx, int ly, const std::string& bytes, const std::vector<int>& dxLogical,
                  int opts, const int* rect) {
  tg_.Spend(64 + bytes.size());
  const bool updateCp = (dc.textAlign & text_align::kUpdateCp) != 0;
  // In update mode the text starts at the current position and the record's own point is ignored.
  const DPoint ref = updateCp ? MapExact(dc.curX, dc.curY) : MapExact(lx, ly);
  // The opaque rectangle is filled even without text.
  DPoint r0{}, r1{};
  if (rect) {
    r0 = Map(rect[0], rect[1]);
    r1 = Map(rect[2], rect[3]);
    // Mapping can flip the axes, and the fill and clip tests need sorted corners.
    if (r0.x > r1.x) std::swap(r0.x, r1.x);
    if (r0.y > r1.y) std::swap(r0.y, r1.y);
    if (opts & text_out::kOpaque) {
      Mask& m = Fresh(kFillMask);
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
  // MapHeight returns a magnitude, so the sign that tells em size from cell height is put back.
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
  // If measuring fails, no cell or text is drawn and the current position stays.
  if (!wmftext::Measure(font, text, dx, m)) return;
  const double th = font.escapement * M_PI / 180;
  // The angle turns counter-clockwise while device y grows downwards, hence the minus. At 90
  // degrees the baseline runs along (0, -1), straight up, and down from it is (1, 0), to the
  // right.
  const double ux = std::cos(th), uy = -std::sin(th);  // along the baseline
  const double vx = std::sin(th), vy = std::cos(th);   // down from it
  double along = 0;
  // Shifts the start back along the baseline: an advance of 80 moves it by 80 for right alignment
  // and by 40 for centred.
  switch (dc.textAlign & text_align::kHorizontal) {
    case text_align::kRight:
      along = -m.advance;
      break;
    case text_align::kCenter:
      along = -m.advance / 2;
      break;
    default:
      break;
  }
  double down = 0;
  // The reference point becomes a point on the baseline: with top alignment the baseline lies one
  // ascent below it, with bottom alignment one descent above.
  switch (dc.textAlign & text_align::kVertical) {
    case text_align::kTop:
      down = m.ascent;
      break;
    case text_align::kBottom:
      down = -m.descent;
      break;
    default:  // text_align::kBaseline
      break;
  }
  // Both shifts follow the rotated axes, so alignment also holds for slanted text.
  const double ox = ref.x + ux * along + vx * down, oy = ref.y + uy * along + vy * down;
  auto band = [&](double from, double to) {  // a band along the text, offsets down
    return std::vector<DPoint>{{ox + vx * from, oy + vy * from},
                               {ox + ux * m.advance + vx * from, oy + uy * m.advance + vy * from},
                               {ox + ux * m.advance + vx * to, oy + uy * m.advance + vy * to},
                               {ox + vx * to, oy + vy * to}};
  };
  const bool clipped = rect && (opts & text_out::kClipped);
  auto inside = [&](int x, int y) {
    // The clipping rectangle narrows the context's clip for this string only.
    return Visible(x, y) && (!clipped || (x >= r0.x && x < r1.x && y >= r0.y && y < r1.y));
  };
  if (dc.bkMode == bk_mode::kOpaque &&
      !(rect && (opts & text_out::kOpaque))) {  // opaque background: the text's cell
    // This clears the mask that may have held the opaque rectangle, which has been painted by now.
    Mask& bg = Fresh(kFillMask);
    FillPolygons(tg_, bg, {band(-m.ascent, m.descent)}, false);
    for (int y = bg.y0; y <= bg.y1 && !bg.Empty(); ++y)
      for (int x = bg.x0; x <= bg.x1; ++x)
        if (bg.At(x, y) && inside(x, y)) tg_.Put(x, y, dc.bkColor);
  }
  Mask& ink = Fresh(kOutlineMask);
  wmftext::Draw(
      font, text, dx, ox, oy, tg_.w(), tg_.h(), [&](int x, int y) { tg_.AddPixel(ink, x, y); },
      [&](std::uint64_t n) { return tg_.Spend(n); });
  const double line = std::max(1.0, std::round(m.emSize / 14));
  if (dc.font.underline)
    FillPolygons(tg_, ink, {band(m.descent * 0.35, m.descent * 0.35 + line)}, false);
  if (dc.font.strikeOut)
    FillPolygons(tg_, ink, {band(-m.ascent * 0.3, -m.ascent * 0.3 + line)}, false);
  for (int y = ink.y0; y <= ink.y1 && !ink.Empty(); ++y)
    for (int x = ink.x0; x <= ink.x1; ++x)
      if (ink.At(x, y) && inside(x, y)) tg_.Put(x, y, dc.textColor);
  if (updateCp) {
    // The advance is in device pixels and goes back to logical units: 60 pixels at a scale of 0.5
    // move the position by 120. A zero scale leaves that axis alone.
    double sx, sy;
    Scales(sx, sy);
    if (sx != 0) dc.curX += m.advance * ux / sx;
    if (sy != 0) dc.curY += m.advance * uy / sy;
  }
}

}  // namespace rt::loader::wmf
