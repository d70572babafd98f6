#include "runtime/loader/dib.h"

#include <algorithm>
#include <bit>
#include <map>

namespace rt::loader {

namespace {

struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint64_t max = 0;  // the channel's largest value
  void Set(std::uint32_t m) {
    mask = m;
    shift = m ? std::countr_zero(m) : 0;
    max = m >> shift;
  }
  // The channel's value spread over 0-255, rounded, whatever its width: a
  // 5-bit 31 and a 1-bit 1 give 255, an 8-bit channel stays as it is. (A
  // plain shift would leave 5-bit white at 248.) A mask with gaps counts the
  // bits it covers as one number.
  int Get(std::uint32_t px) const {
    if (max == 0) return 0;
    const std::uint64_t v = (px & mask) >> shift;
    return static_cast<int>((v * 255 + max / 2) / max);
  }
};

// A DIB header's bytes as stored (as much of them as the largest known
// header holds) and its kind.
struct StoredHeader {
  std::uint8_t b[124] = {};
  std::uint32_t size = 0;
  bool core = false;  // the 12-byte core header, of 16-bit fields
  bool os2 = false;   // an OS/2 2.x header
};

StoredHeader ReadStoredHeader(Source& source, std::uint64_t offset) {
  StoredHeader s;
  source.ReadExact(offset, s.b, 4);
  s.size = Le32(s.b);
  if (s.size < 12 || s.size > 0x10000) Fail(msg::kDamaged);
  const std::size_t want = std::min<std::size_t>(s.size, sizeof s.b);
  source.ReadExact(offset, s.b, want);
  s.core = s.size == 12;
  s.os2 = s.size == 64 || (s.size > 12 && s.size < 40);
  return s;
}

// The size, depth and compression fields; an icon entry's stored height
// counts its colour and its mask bitmap.
void ReadDimensions(const StoredHeader& s, bool icon, DibHeader& h) {
  const std::uint8_t* b = s.b;
  h.headerSize = s.size;
  std::int64_t w = 0, hh = 0;
  int planes = 0;
  if (s.core) {
    w = Le16(b + 4);
    hh = static_cast<std::int16_t>(Le16(b + 6));
    planes = Le16(b + 8);
    h.bpp = Le16(b + 10);
  } else {
    if (s.size < 16) Fail(msg::kDamaged);
    w = static_cast<std::int32_t>(Le32(b + 4));
    hh = static_cast<std::int32_t>(Le32(b + 8));
    planes = Le16(b + 12);
    h.bpp = Le16(b + 14);
    if (s.size >= 20) h.compression = Le32(b + 16);
    if (s.size >= 24) h.sizeImage = Le32(b + 20);
  }
  (void)planes;  // some writers leave it 0; the pixels do not depend on it
  if (s.os2 && h.compression != 0 && h.compression != 1 && h.compression != 2)
    Fail(msg::kUnsupportedVariant);
  if (hh < 0) {
    if (icon) Fail(msg::kDamaged);
    h.topDown = true;
    hh = -hh;
  }
  if (icon) hh /= 2;
  CheckSize(w, hh);
  h.width = static_cast<int>(w);
  h.height = static_cast<int>(hh);
}

// The depths and compressions that go together.
void CheckVariant(const DibHeader& h, bool icon) {
  switch (h.bpp) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    case 2:
      break;  // Windows CE; read like the others
    case 64:
      // 16 bits a channel in linear light, as a few writers make them: a
      // known variant that is not read, where other depths are damage.
      if (h.compression == 0) Fail(msg::kUnsupportedVariant);
      Fail(msg::kDamaged);
    default:
      Fail(h.bpp == 0 && (h.compression == 4 || h.compression == 5) ? msg::kUnsupportedVariant
                                                                    : msg::kDamaged);
  }
  switch (h.compression) {
    case 0:
      break;
    case 1:
      if (h.bpp != 8) Fail(msg::kDamaged);
      break;
    case 2:
      if (h.bpp != 4) Fail(msg::kDamaged);
      break;
    case 3:
    case 6:
      if (h.bpp != 16 && h.bpp != 32) Fail(msg::kDamaged);
      break;
    case 4:
    case 5:
      if (icon) Fail(msg::kUnsupportedVariant);
      break;
    default:
      Fail(msg::kUnsupportedVariant);
  }
}

// The channel masks: inside a v2 or later header, or just after a plain
// info header (at pos), or the depth's defaults. Returns where the masks
// end.
std::uint64_t ReadMasks(Source& source, const StoredHeader& s, bool icon, std::uint64_t pos,
                        DibHeader& h) {
  if (h.compression == 3 || h.compression == 6) {
    const int count = h.compression == 6 ? 4 : 3;
    if (s.size >= 52 && !s.os2) {
      for (int i = 0; i < 3; ++i) h.masks[i] = Le32(s.b + 40 + 4 * i);
      if (s.size >= 56) {
        h.masks[3] = Le32(s.b + 52);
      } else if (count == 4) {
        std::uint8_t m[4];
        source.ReadExact(pos, m, 4);
        h.masks[3] = Le32(m);
        pos += 4;
      }
    } else {
      std::uint8_t m[16];
      source.ReadExact(pos, m, 4 * count);
      for (int i = 0; i < count; ++i) h.masks[i] = Le32(m + 4 * i);
      pos += 4 * count;
    }
    h.useAlpha = h.masks[3] != 0;
  } else if (h.bpp == 16) {
    h.masks[0] = 0x7C00;
    h.masks[1] = 0x03E0;
    h.masks[2] = 0x001F;
  } else if (h.bpp >= 24) {
    h.masks[0] = 0xFF0000;
    h.masks[1] = 0x00FF00;
    h.masks[2] = 0x0000FF;
    if (icon && h.bpp == 32) {  // icons carry alpha in the fourth byte
      h.masks[3] = 0xFF000000u;
      h.useAlpha = true;
    }
  }
  return pos;
}

// The colour table at pos, and after it the start of the pixels. The file
// header's offset of the pixels is used where it is usable: not inside the
// header and masks, and inside the file. A colour table ends there at the
// latest (some writers store fewer entries than the header implies).
void ReadColourTable(Source& source, const StoredHeader& s, std::uint64_t pos,
                     std::uint64_t dataOffset, DibHeader& h) {
  const bool offsetKnown = dataOffset >= pos && dataOffset < source.Size();
  const int entry = s.core ? 3 : 4;
  std::uint32_t colors = 0;
  if (s.size >= 36 && !s.core) colors = Le32(s.b + 32);
  if (h.bpp <= 8) {
    const std::uint32_t full = 1u << h.bpp;
    if (colors == 0 || colors > full) colors = full;
    std::uint32_t stored = colors;
    if (offsetKnown)
      stored =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(stored, (dataOffset - pos) / entry));
    std::vector<std::uint8_t> pal(static_cast<std::size_t>(stored) * entry);
    const std::size_t got = pal.empty() ? 0 : source.ReadAt(pos, pal.data(), pal.size());
    const std::uint32_t have = static_cast<std::uint32_t>(got / entry);
    if (have == 0) Fail(msg::kTruncated);
    h.palette.resize(have);
    for (std::uint32_t i = 0; i < have; ++i)
      h.palette[i] = RGB(pal[i * entry + 2], pal[i * entry + 1], pal[i * entry]);
  } else {
    colors = std::min<std::uint32_t>(colors, 1u << 24);  // an unused colour table
  }
  pos += static_cast<std::uint64_t>(colors) * entry;
  if (offsetKnown) pos = dataOffset;
  h.dataStart = pos;
  h.stride = ((static_cast<std::uint64_t>(h.width) * h.bpp + 31) / 32) * 4;
}

}  // namespace

DibHeader ReadDibHeader(Source& source, std::uint64_t offset, bool icon, std::uint64_t dataOffset) {
  DibHeader h;
  const StoredHeader s = ReadStoredHeader(source, offset);
  ReadDimensions(s, icon, h);
  CheckVariant(h, icon);
  const std::uint64_t pos = offset + s.size;
  // A JPEG or PNG inside: its data follows the header, or starts at the
  // file header's offset.
  if (h.compression == 4 || h.compression == 5) {
    h.dataStart = dataOffset >= pos && dataOffset < source.Size() ? dataOffset : pos;
    return h;
  }
  if (h.topDown && (h.compression == 1 || h.compression == 2)) Fail(msg::kDamaged);
  ReadColourTable(source, s, ReadMasks(source, s, icon, pos, h), dataOffset, h);
  return h;
}

void CheckDibComplete(Source& source, const DibHeader& h, std::uint64_t bits) {
  // Run-length rows have no fixed size; their whole decode is held to the
  // pixel limit instead.
  if (h.compression == 1 || h.compression == 2) return CheckSize(h.width, h.height, true);
  const std::uint64_t used = (static_cast<std::uint64_t>(h.width) * h.bpp + 7) / 8;
  const std::uint64_t need = h.stride * static_cast<std::uint64_t>(h.height - 1) + used;
  if (!source.Has(bits, need)) Fail(msg::kTruncated);
}

namespace {

Color PaletteColor(const DibHeader& h, unsigned index) {
  return index < h.palette.size() ? h.palette[index] : 0;
}

// The walk of a run-length stream (RLE8 or RLE4) from the bottom row up.
// The wanted rows are kept by their row from the bottom; pixels are palette
// indices plus 1, and 0 where the stream skipped them (with a delta or an
// early end of line or bitmap): those are transparent. A kept row is handed
// over once the walk has passed it.
class RleWalk {
 public:
  RleWalk(Source& source, const DibHeader& h, std::uint64_t bits, int xTo,
          const std::vector<std::uint8_t>& wanted, const DibRowFn& row)
      : h_(h),
        xTo_(xTo),
        row_(row),
        colors_(xTo),
        alphas_(xTo, 255),
        in_(source, bits),
        bits_(bits),
        // No encoder needs more than two bytes a pixel and a few a row: a
        // stream longer than that (no-op deltas over a huge file) is not
        // read through.
        limit_(4 * static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height) +
               8 * static_cast<std::uint64_t>(h.height) + 64),
        rle4_(h.compression == 2) {
    for (int y = 0; y < h.height; ++y)
      if (wanted[y]) rows_.emplace(h.height - 1 - y, std::vector<std::uint16_t>(xTo, 0));
    remaining_ = rows_.size();
    SelectRow();
  }

  // Walks the stream until every kept row is reached, the bitmap ends or the
  // stream does.
  void Walk() {
    while (remaining_ > 0 && yb_ < h_.height && Step()) {
    }
  }

  // Hands over the rows not yet handed over. Rows at or below the last one
  // reached are complete or left at index 0; rows above it were never
  // reached, and the file is cut short.
  void Finish() {
    if (!rows_.empty() && rows_.rbegin()->first > yb_ && !ended_ && yb_ < h_.height)
      Fail(msg::kTruncated);
    while (!rows_.empty()) Emit(rows_.begin()->first);
  }

 private:
  // The next byte of the stream; false at its end or past the limit.
  bool Next(int& out) {
    if (in_.Position() - bits_ > limit_) return false;
    if (bufPos_ == bufLen_) {
      bufLen_ = in_.Read(buf_, sizeof buf_);
      bufPos_ = 0;
      if (bufLen_ == 0) return false;
    }
    out = buf_[bufPos_++];
    return true;
  }

  // One code: a run, or an escape (end of line or bitmap, delta, absolute
  // run). False where the walk ends.
  bool Step() {
    int a, b;
    if (!Next(a) || !Next(b)) return false;
    if (a > 0) {
      Run(a, b);
      return true;
    }
    if (b == 0) {  // end of line
      x_ = 0;
      MoveUp(1);
    } else if (b == 1) {  // end of bitmap
      ended_ = true;
      return false;
    } else if (b == 2) {  // delta
      int dx, dy;
      if (!Next(dx) || !Next(dy)) return false;
      x_ = std::min(x_ + dx, h_.width);
      if (dy > 0) MoveUp(dy);
    } else {
      return Absolute(b);
    }
    return true;
  }

  // n pixels of the value (RLE4: two alternating values) in b.
  void Run(int n, int b) {
    n = std::min(n, std::max(0, h_.width - x_));
    if (!cur_) {
      x_ += n;
      return;
    }
    for (int i = 0; i < n; ++i) Put(rle4_ ? ((i & 1) ? (b & 15) : (b >> 4)) : b);
  }

  // An absolute run of n pixels, padded to a whole number of words; false
  // where the stream ends inside it.
  bool Absolute(int n) {
    const int bytes = rle4_ ? (n + 1) / 2 : n;
    const int padded = (bytes + 1) & ~1;
    int value = 0;
    for (int i = 0; i < padded; ++i) {
      if (!Next(value)) return false;
      if (i >= bytes) continue;
      if (rle4_) {
        for (int k = 0; k < 2 && 2 * i + k < n; ++k)
          if (x_ < h_.width) Put(k == 0 ? (value >> 4) : (value & 15));
      } else if (x_ < h_.width) {
        Put(value);
      }
    }
    return true;
  }

  void Put(int index) {
    if (cur_ && x_ < xTo_) (*cur_)[x_] = static_cast<std::uint16_t>(index + 1);
    ++x_;
  }

  // Up by dy rows: every kept row below the new one is complete.
  void MoveUp(int dy) {
    yb_ += dy;
    while (!rows_.empty() && rows_.begin()->first < yb_) Emit(rows_.begin()->first);
    SelectRow();
  }

  void SelectRow() {
    auto it = rows_.find(yb_);
    cur_ = it == rows_.end() ? nullptr : &it->second;
  }

  void Emit(int yb) {
    auto it = rows_.find(yb);
    if (it == rows_.end()) return;
    for (int x = 0; x < xTo_; ++x) {
      const int v = it->second[x];
      colors_[x] = v ? PaletteColor(h_, static_cast<unsigned>(v - 1)) : 0;
      alphas_[x] = v ? 255 : 0;
    }
    row_(h_.height - 1 - yb, colors_.data(), alphas_.data());
    rows_.erase(it);
    --remaining_;
  }

  const DibHeader& h_;
  const int xTo_;
  const DibRowFn& row_;
  std::map<int, std::vector<std::uint16_t>> rows_;
  std::size_t remaining_ = 0;
  std::vector<Color> colors_;
  std::vector<std::uint8_t> alphas_;
  Stream in_;
  const std::uint64_t bits_;
  const std::uint64_t limit_;
  std::uint8_t buf_[4096];
  std::size_t bufLen_ = 0, bufPos_ = 0;
  const bool rle4_;
  int x_ = 0, yb_ = 0;                         // the position, by row from the bottom
  std::vector<std::uint16_t>* cur_ = nullptr;  // the kept row at yb_, if any
  bool ended_ = false;                         // by the end-of-bitmap code
};

void ReadRleRows(Source& source, const DibHeader& h, std::uint64_t bits, int xTo,
                 const std::vector<std::uint8_t>& wanted, const DibRowFn& row) {
  RleWalk walk(source, h, bits, xTo, wanted, row);
  walk.Walk();
  walk.Finish();
}

}  // namespace

void ReadDibRows(Source& source, const DibHeader& h, std::uint64_t bits, int xTo,
                 const std::vector<std::uint8_t>& wanted, const DibRowFn& row) {
  xTo = std::clamp(xTo, 0, h.width);
  if (xTo == 0) return;
  if (h.compression == 1 || h.compression == 2) {
    ReadRleRows(source, h, bits, xTo, wanted, row);
    return;
  }
  Channel ch[4];
  for (int i = 0; i < 4; ++i) ch[i].Set(h.masks[i]);
  const std::size_t used = (static_cast<std::size_t>(xTo) * h.bpp + 7) / 8;
  std::vector<std::uint8_t> raw(used);
  std::vector<Color> colors(xTo);
  std::vector<std::uint8_t> alphas(xTo, 255);
  for (int y = 0; y < h.height; ++y) {
    if (!wanted[y]) continue;
    const int stored = h.topDown ? y : h.height - 1 - y;
    source.ReadExact(bits + h.stride * static_cast<std::uint64_t>(stored), raw.data(), used);
    const std::uint8_t* p = raw.data();
    switch (h.bpp) {
      case 1:
      case 2:
      case 4:
      case 8: {
        const int per = 8 / h.bpp;
        const unsigned mask = (1u << h.bpp) - 1;
        for (int x = 0; x < xTo; ++x) {
          const int shift = 8 - h.bpp * (x % per + 1);
          colors[x] = PaletteColor(h, (p[x / per] >> shift) & mask);
        }
        break;
      }
      case 16:
      case 24:
      case 32: {
        const int bytes = h.bpp / 8;
        for (int x = 0; x < xTo; ++x) {
          const std::uint8_t* q = p + static_cast<std::size_t>(x) * bytes;
          std::uint32_t px = q[0] | (q[1] << 8);
          if (bytes >= 3) px |= static_cast<std::uint32_t>(q[2]) << 16;
          if (bytes == 4) px |= static_cast<std::uint32_t>(q[3]) << 24;
          colors[x] = RGB(ch[0].Get(px), ch[1].Get(px), ch[2].Get(px));
          alphas[x] = h.useAlpha ? static_cast<std::uint8_t>(ch[3].Get(px)) : 255;
        }
        break;
      }
    }
    row(y, colors.data(), alphas.data());
  }
}

std::vector<std::uint8_t> TopRows(int height, int count) {
  std::vector<std::uint8_t> wanted(height, 0);
  std::fill(wanted.begin(), wanted.begin() + count, 1);
  return wanted;
}

bool ReadDibRegion(Source& source, const DibHeader& h, std::uint64_t bits, RegionSink& sink) {
  bool anyAlpha = false;
  ReadDibRows(source, h, bits, sink.width(), TopRows(h.height, sink.height()),
              [&](int y, const Color* c, const std::uint8_t* a) {
                for (int x = 0; x < sink.width(); ++x) {
                  sink.SetAlpha(x, y, c[x], a[x]);
                  if (a[x] != 0) anyAlpha = true;
                }
              });
  return h.useAlpha && anyAlpha;
}

void DecodeDib(Source& source, const DibHeader& h, std::uint64_t bits, PictureOut& out) {
  CheckDibComplete(source, h, bits);
  RegionSink& sink = out.Describe({h.width, h.height, h.compression == 1 || h.compression == 2});
  const bool anyAlpha = ReadDibRegion(source, h, bits, sink);
  // Writers of bit-field bitmaps often leave an alpha channel at zero that
  // they never meant as alpha: zero throughout the region shows opaque.
  // Run-length bitmaps carry 0 only where the stream skipped pixels.
  if (h.useAlpha && !anyAlpha) sink.IgnoreAlpha();
}

namespace {

void DecodeDibAt(Source& source, std::uint64_t headerAt, std::uint64_t dataOffset,
                 PictureOut& out) {
  DibHeader h = ReadDibHeader(source, headerAt, false, dataOffset);
  const std::uint64_t bits = h.dataStart;
  if (h.compression == 4 || h.compression == 5) {
    std::uint64_t size = h.sizeImage ? h.sizeImage : source.Size() - std::min(source.Size(), bits);
    SubSource inner(source, bits, size);
    return h.compression == 4 ? DecodeJpeg(inner, out) : DecodePng(inner, out);
  }
  DecodeDib(source, h, bits, out);
}

}  // namespace

void DecodeBmp(Source& source, PictureOut& out) {
  std::uint8_t f[14];
  source.ReadExact(0, f, sizeof f);
  DecodeDibAt(source, 14, Le32(f + 10), out);
}

void DecodeRawDib(Source& source, PictureOut& out) {
  DecodeDibAt(source, 0, 0, out);
}

}  // namespace rt::loader
