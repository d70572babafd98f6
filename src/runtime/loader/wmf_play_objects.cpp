// The player's object records: pens, brushes (pattern brushes with their
// bitmap), palettes, fonts and regions created into the object table,
// selected and deleted.
#include <algorithm>
#include <cstdlib>

#include "runtime/loader/dib.h"
#include "runtime/loader/wmf_player.h"

namespace rt::loader::wmf {

namespace {

// A device-dependent pattern bitmap is not kept: the brush draws grey.
constexpr Color kDeviceBitmapGrey = 0x808080;
// Bytes of a font record before its face name, and the name's longest.
constexpr std::size_t kFaceAt = 18, kFaceLength = 32;

}  // namespace

// Later records name objects by slot number. Each create record therefore adds an object even when
// its content cannot be used; leaving one out would shift the numbers of those that follow.
bool Player::PlayObjects(std::uint16_t fn, const Params& p, std::uint64_t paramsAt,
                         std::uint64_t paramsSize) {
  switch (fn) {
    case kCreatePenIndirect: {
      Object o;
      o.kind = Object::kPen;
      o.pen.style = p.U(0) & 0x0F;  // the line style; the end and join bits are not kept
      o.pen.width = std::abs(p.S(1));
      o.pen.color = p.U32(3);
      AddObject(std::move(o));
      return true;
    }
    case kCreateBrushIndirect: {
      Object o;
      o.kind = Object::kBrush;
      o.brush.style = p.U(0);
      // Pattern styles need a bitmap, which this record has not: solid.
      if (o.brush.style > brush_style::kHatched) o.brush.style = brush_style::kSolid;
      o.brush.color = p.U32(1);
      o.brush.hatch = p.U(3);
      AddObject(std::move(o));
      return true;
    }
    case kDibCreatePatternBrush: {
      Object o;
      o.kind = Object::kBrush;
      o.brush.style = brush_style::kPattern;
      o.brush.color = 0;
      // The DIB follows two parameter words, hence the offset of 4. Without a readable bitmap the
      // pattern stays null and BrushAt falls back to the brush's colour, black here.
      if (p.U(1) == dib_colors::kRgb && paramsSize > 4)
        o.brush.pattern = ReadPattern(paramsAt + 4, paramsSize - 4);
      AddObject(std::move(o));
      return true;
    }
    case kCreatePatternBrush: {
      Object o;
      o.kind = Object::kBrush;
      // The style stays at its solid default, so BrushAt gives this grey for every pixel.
      o.brush.color = kDeviceBitmapGrey;
      AddObject(std::move(o));
      return true;
    }
    case kCreatePalette: {
      Object o;
      o.kind = Object::kPalette;
      auto pal = std::make_shared<std::vector<Color>>();
      // The stated count is capped by the entries that the bytes can hold: 20 bytes hold (20 - 4)
      // / 4 = 4. Testing the size first keeps the unsigned subtraction from wrapping.
      const std::size_t n = std::min<std::size_t>(p.U(1), (p.size >= 4 ? (p.size - 4) / 4 : 0));
      pal->reserve(n);
      for (std::size_t i = 0; i < n; ++i) {
        // Entries are four bytes long, of which the first three are the colour and the fourth is
        // skipped.
        const std::uint8_t* e = p.data + 4 + 4 * i;
        pal->push_back(RGB(e[0], e[1], e[2]));
      }
      o.palette = std::move(pal);
      AddObject(std::move(o));
      return true;
    }
    case kCreateFontIndirect: {
      Object o;
      o.kind = Object::kFont;
      o.font.height = p.S(0);
      o.font.escapement = p.S(2);
      o.font.weight = p.S(4);
      // These fields are single bytes rather than words, and read as 0 where the record ends
      // before them.
      auto byte = [&](std::size_t at) -> int { return at < p.size ? p.data[at] : 0; };
      o.font.italic = byte(10) != 0;
      o.font.underline = byte(11) != 0;
      o.font.strikeOut = byte(12) != 0;
      o.font.charset = byte(13);
      // The name ends at a zero byte, at 32 bytes or at the end of the record, whichever comes
      // first.
      for (std::size_t i = kFaceAt; i < kFaceAt + kFaceLength && i < p.size && p.data[i]; ++i)
        o.font.face += static_cast<char>(p.data[i]);
      AddObject(std::move(o));
      return true;
    }
    case kCreateRegion: {
      // Regions are not drawn, but take their slot.
      Object o;
      o.kind = Object::kOther;
      AddObject(std::move(o));
      return true;
    }
    case kSelectObject: {
      const std::size_t i = p.U(0);
      if (i >= objects_.size()) return true;
      const Object& o = objects_[i];
      // The device context takes a copy, so deleting the object or reusing its slot does not
      // change what is already selected. Empty slots, palettes and regions match none of the kinds
      // and leave the context alone.
      if (o.kind == Object::kPen) dc.pen = o.pen;
      if (o.kind == Object::kBrush) dc.brush = o.brush;
      if (o.kind == Object::kFont) dc.font = o.font;
      return true;
    }
    case kSelectPalette: {
      const std::size_t i = p.U(0);
      if (i < objects_.size() && objects_[i].kind == Object::kPalette)
        dc.palette = objects_[i].palette;
      return true;
    }
    case kDeleteObject: {
      const std::size_t i = p.U(0);
      // An emptied slot is free for the next create record. A bitmap or palette it shared lives on
      // while a device context, current or saved, still holds it.
      if (i < objects_.size()) objects_[i] = Object{};
      return true;
    }
    default:
      return false;
  }
}

// The lowest free slot wins, which is the numbering the records count on: with slots 0 to 2 taken
// and 1 deleted, the next object goes to 1 and the one after it to 3.
int Player::FreeSlot() const {
  for (std::size_t i = 0; i < objects_.size(); ++i)
    if (objects_[i].kind == Object::kNone) return static_cast<int>(i);
  return -1;
}

// The table keeps the size given to the constructor; when it is full the new object is dropped.
void Player::AddObject(Object o) {
  const int i = FreeSlot();
  if (i >= 0) objects_[static_cast<std::size_t>(i)] = std::move(o);
}

// Returns null for an embedded JPEG or PNG, which leaves the brush to its plain colour.
std::shared_ptr<const Pattern> Player::ReadPattern(std::uint64_t at, std::uint64_t size) {
  SubSource dib(src_, at, size);
  DibHeader h = ReadDibHeader(dib, 0, false);
  if (h.compression == compression::kJpeg || h.compression == compression::kPng) return nullptr;
  auto pat = std::make_shared<Pattern>();
  pat->width = h.width;
  pat->height = h.height;
  // Pixels past the target's width are not stored, as no pixel drawn could ask for them: a bitmap
  // 1000 wide on a target 200 wide keeps 200 columns but still tiles by 1000. The height is cut
  // the same way.
  pat->keptWidth = std::min(h.width, std::max(tg_.w(), 1));
  pat->keptHeight = std::min(h.height, std::max(tg_.h(), 1));
  pat->pixels.assign(static_cast<std::size_t>(pat->keptWidth) * pat->keptHeight, 0);
  CheckDibComplete(dib, h, h.dataStart);
  ReadDibRows(dib, h, h.dataStart, pat->keptWidth, TopRows(h.height, pat->keptHeight),
              [&](int y, const Color* c, const std::uint8_t*) {
                // Rows are packed at the kept width, the stride that Pattern::At reads with.
                std::copy(c, c + pat->keptWidth,
                          pat->pixels.begin() + static_cast<std::ptrdiff_t>(y) * pat->keptWidth);
              });
  return pat;
}

}  // namespace rt::loader::wmf
