// ICO and CUR: our own container parser. The entry nearest 32 x 32 with the
// most colours is shown; entries are DIBs with an AND mask, or PNG files.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/loader/dib.h"

namespace rt::loader {

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// The largest entry the format's directory can describe.
constexpr int kMaxIconSide = 256;

struct Entry {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  int width = 0;
  int height = 0;
  int bits = 0;
  bool png = false;
  bool valid = false;
};

Entry Inspect(Source& source, std::uint64_t offset, std::uint64_t size, const std::uint8_t* dir) {
  Entry e;
  e.offset = offset;
  e.size = size;
  std::uint8_t b[40] = {};
  const std::size_t got = source.ReadAt(offset, b, sizeof b);
  if (got >= 24 && std::memcmp(b, kPngSignature, 8) == 0) {
    e.png = true;
    e.width = static_cast<int>(std::min<std::uint32_t>(Be32(b + 16), kMaxSide + 1));
    e.height = static_cast<int>(std::min<std::uint32_t>(Be32(b + 20), kMaxSide + 1));
    e.bits = 32;
    e.valid = true;
    return e;
  }
  if (got >= 16 && Le32(b) >= 12) {
    if (Le32(b) == 12) {
      e.width = Le16(b + 4);
      e.height = Le16(b + 6) / 2;
      e.bits = Le16(b + 10);
    } else {
      e.width = static_cast<int>(Le32(b + 4));
      e.height = static_cast<int>(Le32(b + 8)) / 2;
      e.bits = Le16(b + 14);
    }
    e.valid = e.width > 0 && e.height > 0;
    return e;
  }
  // Fall back on the directory's own numbers.
  e.width = dir[0] ? dir[0] : 256;
  e.height = dir[1] ? dir[1] : 256;
  return e;
}

// Whether any pixel of the rows from `fromRow` (counted from the top) down
// has a non-zero alpha byte.
bool AnyAlphaBelow(Source& source, const DibHeader& h, std::uint64_t bits, int fromRow) {
  std::vector<std::uint8_t> buf(64 * 1024);
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(h.width) * 4;
  for (int y = fromRow; y < h.height; ++y) {
    const int stored = h.height - 1 - y;
    std::uint64_t at = bits + h.stride * static_cast<std::uint64_t>(stored);
    std::uint64_t left = rowBytes;
    while (left > 0) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size()));
      source.ReadExact(at, buf.data(), n);
      for (std::size_t i = 3; i < n; i += 4)
        if (buf[i] != 0) return true;
      at += n;
      left -= n;
    }
  }
  return false;
}

}  // namespace

void DecodeIcon(Source& source, PictureOut& out) {
  std::uint8_t head[6];
  source.ReadExact(0, head, sizeof head);
  const int count = Le16(head + 4);
  if (count == 0) Fail(msg::kDamaged);
  std::vector<std::uint8_t> dir(static_cast<std::size_t>(count) * 16);
  source.ReadExact(6, dir.data(), dir.size());

  Entry best;
  long bestDistance = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* d = dir.data() + 16 * i;
    const std::uint64_t size = Le32(d + 8);
    const std::uint64_t offset = Le32(d + 12);
    if (offset >= source.Size()) continue;
    Entry e = Inspect(source, offset, size, d);
    if (!e.valid) continue;
    const long distance = std::labs(e.width - 32L) + std::labs(e.height - 32L);
    if (!best.valid || distance < bestDistance ||
        (distance == bestDistance && e.bits > best.bits)) {
      best = e;
      bestDistance = distance;
    }
  }
  if (!best.valid) Fail(count > 0 ? msg::kTruncated : msg::kDamaged);

  // The entry's bytes: as declared, or to the end of the file when the
  // declared size is wrong.
  std::uint64_t size = best.size;
  if (size == 0 || !source.Has(best.offset, size)) size = source.Size() - best.offset;
  SubSource entry(source, best.offset, size);
  if (best.png) return DecodePng(entry, out);

  DibHeader h = ReadDibHeader(entry, 0, true);
  // Run-length entries leave no way to find the mask that follows them.
  if (h.compression == 1 || h.compression == 2) Fail(msg::kUnsupportedVariant);
  const std::uint64_t bits = h.dataStart;
  CheckDibComplete(entry, h, bits);
  RegionSink& sink = out.Describe({h.width, h.height});
  bool anyAlpha = ReadDibRegion(entry, h, bits, sink);
  // A 32-bit entry whose alpha is zero throughout is an old one that relies
  // on its mask, as Windows reads it. Beyond the region only an entry of
  // icon size (at most 256 x 256) is looked at, one row at a time; a larger
  // one is judged by its region, so that no entry makes the scan long.
  if (h.bpp == 32 && !anyAlpha && h.useAlpha && h.height > sink.height() &&
      h.width <= kMaxIconSide && h.height <= kMaxIconSide)
    anyAlpha = AnyAlphaBelow(entry, h, bits, sink.height());
  if (anyAlpha) return;
  sink.IgnoreAlpha();
  // The AND mask: 1 bpp rows after the colour rows; a set bit is transparent.
  // A missing mask leaves the entry opaque.
  DibHeader mask;
  mask.width = h.width;
  mask.height = h.height;
  mask.bpp = 1;
  mask.palette = {0x000000, 0xFFFFFF};
  mask.stride = ((static_cast<std::uint64_t>(h.width) + 31) / 32) * 4;
  const std::uint64_t maskBits = bits + h.stride * static_cast<std::uint64_t>(h.height);
  if (!entry.Has(maskBits, mask.stride * static_cast<std::uint64_t>(h.height))) return;
  ReadDibRows(entry, mask, maskBits, sink.width(), TopRows(h.height, sink.height()),
              [&](int y, const Color* c, const std::uint8_t*) {
                for (int x = 0; x < sink.width(); ++x)
                  if (c[x] != 0) sink.SetTransparent(x, y);
              });
}

}  // namespace rt::loader
