// TGA, our own reader: true-colour 15/16/24/32-bit, colour-mapped 8-bit and
// grey 8-bit, plain or run-length coded, from either origin and in either
// row direction. Plain files read only the region's rows; run-length files
// are walked packet by packet, decoding only the packets that reach the
// region and skipping the rest without expanding them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/loader/byte_reader.h"
#include "runtime/loader/loader_internal.h"

namespace rt::loader {

namespace {

constexpr std::size_t kHeaderSize = 18;
constexpr std::size_t kFooterSize = 26;
constexpr char kSignature[] = "TRUEVISION-XFILE.";  // with its NUL: 18 bytes

// How the file means its alpha bits, from the extension area's alpha type.
enum class AlphaUse { None, Straight, Premultiplied };

int Widen5(int v) {
  return (v * 255 + 15) / 31;
}

struct Layout {
  int type = 0;  // 1 mapped, 2 true-colour, 3 grey; +8 run-length
  int depth = 0;
  int alphaBits = 0;
  int width = 0, height = 0;
  bool topDown = false;
  bool rightToLeft = false;
  bool withAlpha = false;  // the pixels' alpha bits are read
  AlphaUse alpha = AlphaUse::None;
  std::vector<std::uint32_t> map;  // colour map entries as 0xAARRGGBB
  int mapFirst = 0;
};

// One stored pixel as 0xAARRGGBB; alpha is 255 where the file has none.
struct Converter {
  const Layout& l;
  std::uint32_t operator()(const std::uint8_t* p) const {
    switch (l.type & 7) {
      case 1: {
        const int i = p[0] - l.mapFirst;
        return i >= 0 && static_cast<std::size_t>(i) < l.map.size() ? l.map[i] : 0xFF000000u;
      }
      case 3:
        return 0xFF000000u | p[0] * 0x010101u;
      default:
        return Entry(p, l.depth, l.withAlpha);
    }
  }
  static std::uint32_t Entry(const std::uint8_t* p, int depth, bool alpha) {
    switch (depth) {
      case 15:
      case 16: {
        const int v = Le16(p);
        const std::uint32_t a = depth == 16 && alpha ? ((v & 0x8000) ? 255u : 0u) : 255u;
        return (a << 24) | (static_cast<std::uint32_t>(Widen5((v >> 10) & 31)) << 16) |
               (static_cast<std::uint32_t>(Widen5((v >> 5) & 31)) << 8) |
               static_cast<std::uint32_t>(Widen5(v & 31));
      }
      case 24:
        return 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
      default:
        return ((alpha ? std::uint32_t{p[3]} : 255u) << 24) | (std::uint32_t{p[2]} << 16) |
               (std::uint32_t{p[1]} << 8) | p[0];
    }
  }
};

// The region's pixels as 0xAARRGGBB, filled by the plain or run-length walk.
struct Pixels {
  int rw, rh;
  std::vector<std::uint32_t> px;
  Pixels(int w, int h) : rw(w), rh(h), px(static_cast<std::size_t>(w) * h, 0xFF000000u) {}
};

// Reads the 2.0 footer into f; false where the file has none.
bool ReadFooter(Source& source, std::uint8_t (&f)[kFooterSize]) {
  const std::uint64_t size = source.Size();
  return size >= kHeaderSize + kFooterSize &&
         source.ReadAt(size - kFooterSize, f, sizeof f) == sizeof f &&
         std::memcmp(f + 8, kSignature, sizeof kSignature) == 0;
}

// The header's colour map fields and the length of the image id before it.
struct MapSpec {
  int idLength = 0;
  int type = 0;  // 0 none, 1 present
  int first = 0, length = 0, depth = 0;
};

// Reads the 18-byte header into the layout and the colour map's fields, and
// refuses the variants this reader does not know.
Layout ReadHeader(Source& source, MapSpec& m, PictureOut& out) {
  std::uint8_t h[kHeaderSize];
  source.ReadExact(0, h, sizeof h);
  Layout l;
  m.idLength = h[0];
  m.type = h[1];
  l.type = h[2];
  m.first = Le16(h + 3);
  m.length = Le16(h + 5);
  m.depth = h[7];
  l.width = Le16(h + 12);
  l.height = Le16(h + 14);
  l.depth = h[16];
  l.alphaBits = h[17] & 15;
  l.rightToLeft = (h[17] & 0x10) != 0;
  l.topDown = (h[17] & 0x20) != 0;
  out.Describe({l.width, l.height});
  if (m.type > 1) Fail(msg::kUnsupportedVariant);
  switch (l.type & ~8) {
    case 1:
      if (m.type != 1 || l.depth != 8) Fail(msg::kUnsupportedVariant);
      break;
    case 2:
      if (l.depth != 15 && l.depth != 16 && l.depth != 24 && l.depth != 32)
        Fail(msg::kUnsupportedVariant);
      break;
    case 3:
      if (l.depth != 8) Fail(msg::kUnsupportedVariant);
      break;
    default:
      Fail(msg::kUnsupportedVariant);
  }
  if (m.type == 1 && m.depth != 15 && m.depth != 16 && m.depth != 24 && m.depth != 32)
    Fail(msg::kUnsupportedVariant);
  return l;
}

// The alpha bits count where the descriptor gives some and the pixels (or
// the colour map's entries) have room for them, unless the extension area's
// alpha type says they are no alpha.
void ChooseAlpha(Source& source, Layout& l, int mapDepth) {
  const int alphaHolder = (l.type & 7) == 1 ? mapDepth : l.depth;
  l.withAlpha = (l.type & 7) != 3 && (alphaHolder == 16 || alphaHolder == 32) && l.alphaBits > 0;
  l.alpha = l.withAlpha ? AlphaUse::Straight : AlphaUse::None;
  std::uint8_t f[kFooterSize];
  if (!ReadFooter(source, f)) return;
  const std::uint32_t ext = Le32(f);
  std::uint8_t e[495];
  if (ext >= kHeaderSize && source.ReadAt(ext, e, sizeof e) == sizeof e && Le16(e) >= 495) {
    if (e[494] == 4 && l.withAlpha)
      l.alpha = AlphaUse::Premultiplied;
    else if (e[494] != 3)  // none, or undefined data not meant as alpha
      l.alpha = AlphaUse::None;
  }
}

// Reads the colour map (kept only for a colour-mapped picture); returns
// where the pixels start.
std::uint64_t ReadColourMap(Source& source, Layout& l, const MapSpec& m) {
  std::uint64_t pos = kHeaderSize + static_cast<std::uint64_t>(m.idLength);
  if (m.type != 1) return pos;
  const int entryBytes = (m.depth + 7) / 8;
  const std::size_t mapBytes = static_cast<std::size_t>(m.length) * entryBytes;
  std::vector<std::uint8_t> raw(mapBytes);
  source.ReadExact(pos, raw.data(), raw.size());
  source.Spend(mapBytes);
  pos += mapBytes;
  if ((l.type & 7) == 1) {
    l.mapFirst = m.first;
    l.map.resize(m.length);
    for (int i = 0; i < m.length; ++i)
      l.map[i] = Converter::Entry(raw.data() + static_cast<std::size_t>(i) * entryBytes, m.depth,
                                  l.withAlpha);
  }
  return pos;
}

// Plain pixels: only the region's part of each of its rows, the first
// columns or the last ones of a right-to-left row.
void ReadPlain(Source& source, const Layout& l, std::uint64_t pos, Pixels& out) {
  const int bytes = (l.depth + 7) / 8;
  const Converter convert{l};
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(l.width) * bytes;
  const int rw = out.rw, rh = out.rh;
  if (!source.Has(pos, rowBytes * l.height)) Fail(msg::kTruncated);
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(rw) * bytes);
  const std::uint64_t colOffset =
      l.rightToLeft ? static_cast<std::uint64_t>(l.width - rw) * bytes : 0;
  for (int y = 0; y < rh; ++y) {
    // The stored row of region row y.
    const int fileRow = l.topDown ? y : l.height - 1 - y;
    source.ReadExact(pos + static_cast<std::uint64_t>(fileRow) * rowBytes + colOffset, buf.data(),
                     buf.size());
    for (int i = 0; i < rw; ++i) {
      const int x = l.rightToLeft ? rw - 1 - i : i;
      out.px[static_cast<std::size_t>(y) * rw + x] =
          convert(buf.data() + static_cast<std::size_t>(i) * bytes);
    }
  }
}

// Run-length pixels: packets in stored order; one may run on into the next
// row. Stored rows that hold region rows are a band at the start (top-down)
// or at the end (bottom-up); packets before the band are skipped, not
// expanded.
void ReadRunLength(Source& source, const Layout& l, std::uint64_t pos, Pixels& out) {
  const int bytes = (l.depth + 7) / 8;
  const Converter convert{l};
  const int rw = out.rw, rh = out.rh;
  const std::uint64_t total = static_cast<std::uint64_t>(l.width) * l.height;
  const std::uint64_t bandFirst = l.topDown ? 0 : static_cast<std::uint64_t>(l.height - rh);
  const std::uint64_t bandEnd = bandFirst + rh;
  const std::uint64_t stop = bandEnd * l.width;  // nothing after this pixel is needed
  ByteReader in(source, pos);
  auto place = [&](std::uint64_t p, std::uint32_t v) {
    const std::uint64_t r = p / l.width;
    const int c = static_cast<int>(p % l.width);
    if (r < bandFirst || r >= bandEnd) return;
    const int x = l.rightToLeft ? l.width - 1 - c : c;
    if (x >= rw) return;
    const int y = l.topDown ? static_cast<int>(r) : l.height - 1 - static_cast<int>(r);
    out.px[static_cast<std::size_t>(y) * rw + x] = v;
  };
  const std::uint64_t bandStart = bandFirst * l.width;
  std::uint64_t p = 0;
  // Packets that end before the band (a packet holds at most 128 pixels):
  // only their heads are read and their pixels passed over.
  while (bandStart - p >= 128) {
    in.Spend(1);
    const std::uint8_t head = in.Byte();
    const std::uint64_t count = (head & 0x7Fu) + 1u;
    if (head & 0x80)
      in.Take(bytes);
    else
      in.Skip(count * bytes);
    p += count;
  }
  while (p < stop) {
    in.Spend(1);
    const std::uint8_t head = in.Byte();
    const std::uint64_t count = std::min<std::uint64_t>((head & 0x7F) + 1u, total - p);
    const bool run = (head & 0x80) != 0;
    // Whether any pixel of the packet falls in the region's band.
    const bool touches = p + count > bandStart;
    if (run) {
      const std::uint8_t* value = in.Take(bytes);
      if (touches) {
        const std::uint32_t v = convert(value);
        for (std::uint64_t k = 0; k < count; ++k) place(p + k, v);
      }
    } else if (touches) {
      for (std::uint64_t k = 0; k < count; ++k) place(p + k, convert(in.Take(bytes)));
    } else {
      in.Skip(count * bytes);
    }
    p += count;
  }
  in.Settle();
  // A skip past the end shows only here.
  if (in.Position() > source.Size()) Fail(msg::kTruncated);
}

// Alpha as the file means it; a file whose alpha is zero throughout the
// region means none (writers that leave the bits empty).
void WriteRegion(const Layout& l, const Pixels& out, RegionSink& sink) {
  const bool useAlpha =
      l.alpha != AlphaUse::None &&
      std::any_of(out.px.begin(), out.px.end(), [](std::uint32_t v) { return (v >> 24) != 0; });
  for (int y = 0; y < out.rh; ++y)
    for (int x = 0; x < out.rw; ++x) {
      const std::uint32_t v = out.px[static_cast<std::size_t>(y) * out.rw + x];
      const int r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
      const int a = useAlpha ? static_cast<int>(v >> 24) : 255;
      if (l.alpha == AlphaUse::Premultiplied)
        sink.SetPremultiplied(x, y, r, g, b, a);
      else
        sink.SetRgba(x, y, r, g, b, a);
    }
}

}  // namespace

bool LooksLikeTga(const std::uint8_t* h, std::size_t n, Source& source) {
  if (n >= kHeaderSize) {
    const int mapType = h[1], type = h[2], depth = h[16];
    if ((mapType == 0 || mapType == 1) &&
        (type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11) &&
        (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32) &&
        Le16(h + 12) != 0 && Le16(h + 14) != 0)
      return true;
  }
  std::uint8_t f[kFooterSize];
  return ReadFooter(source, f);
}

void DecodeTga(Source& source, PictureOut& out) {
  MapSpec m;
  Layout l = ReadHeader(source, m, out);
  ChooseAlpha(source, l, m.depth);
  const std::uint64_t pos = ReadColourMap(source, l, m);
  RegionSink& sink = out.sink();
  Pixels pixels(sink.width(), sink.height());
  if ((l.type & 8) == 0)
    ReadPlain(source, l, pos, pixels);
  else
    ReadRunLength(source, l, pos, pixels);
  WriteRegion(l, pixels, sink);
}

}  // namespace rt::loader
