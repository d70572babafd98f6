// The metafile's headers and the records that carry bitmaps.
#include "runtime/loader/wmf_records.h"

namespace rt::loader::wmf {

namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr std::size_t kPlaceableSize = 22;
constexpr std::size_t kHeaderSize = 18;
// The header's own fields: in memory or on disk, nine words long, of the
// first or the later version.
constexpr int kMemoryMetafile = 1, kDiskMetafile = 2;
constexpr int kHeaderWords = 9;
constexpr int kVersion1 = 0x0100, kVersion3 = 0x0300;

}  // namespace

bool IsDibRecord(std::uint16_t fn) {
  return fn == kStretchDib || fn == kDibStretchBlt || fn == kDibBitBlt || fn == kSetDibToDev ||
         fn == kDibCreatePatternBrush;
}

Header ReadHeader(Source& source) {
  Header h;
  std::uint64_t at = 0;
  std::uint8_t b[kPlaceableSize];
  source.ReadExact(0, b, 4);
  if (Le32(b) == kPlaceableKey) {
    source.ReadExact(0, b, kPlaceableSize);
    h.placeable = true;
    h.bboxLeft = static_cast<std::int16_t>(Le16(b + 6));
    h.bboxTop = static_cast<std::int16_t>(Le16(b + 8));
    h.bboxRight = static_cast<std::int16_t>(Le16(b + 10));
    h.bboxBottom = static_cast<std::int16_t>(Le16(b + 12));
    h.inch = Le16(b + 14);
    at = kPlaceableSize;
  }
  std::uint8_t m[kHeaderSize];
  source.ReadExact(at, m, kHeaderSize);
  const int type = Le16(m), headerWords = Le16(m + 2), version = Le16(m + 4);
  if ((type != kMemoryMetafile && type != kDiskMetafile) || headerWords != kHeaderWords ||
      (version != kVersion1 && version != kVersion3))
    Fail(msg::kDamaged);
  h.objects = Le16(m + 10);
  h.recordsAt = at + kHeaderSize;
  return h;
}

}  // namespace rt::loader::wmf
