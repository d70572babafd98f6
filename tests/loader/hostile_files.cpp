#include "loader/hostile_files.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace hf {

namespace {

// Low byte first. Higher bits are dropped by the casts, which also lets negative coordinates pass
// as their 16-bit two's complement.
void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// One directory entry of a little-endian TIFF.
void PutEntry(Bytes& b, std::uint32_t tag, std::uint32_t type, std::uint32_t count,
              std::uint32_t value) {
  // Twelve bytes in all. A single 16-bit value ends up in the first two bytes of the value field,
  // where little-endian TIFF expects it.
  Put16(b, tag);
  Put16(b, type);
  Put32(b, count);
  Put32(b, value);
}
void PutBe32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
void PutBe16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
// Byte by byte: GCC 12 warns falsely on inserting one small vector into
// another in optimised builds.
void Append(Bytes& b, const Bytes& more) {
  for (std::uint8_t v : more) b.push_back(v);
}

// Entropy-coded bits, most significant first, with a zero byte stuffed
// after every 0xFF and the last byte padded with ones.
class BitWriter {
 public:
  // Takes the lowest n bits, highest of them first; n = 0 writes nothing, which the run coding
  // below relies on.
  void Put(std::uint32_t bits, int n) {
    for (int i = n - 1; i >= 0; --i) {
      acc_ = static_cast<std::uint8_t>((acc_ << 1) | ((bits >> i) & 1));
      if (++filled_ == 8) Flush();
    }
  }
  // Stops at once when the last byte is already full. The bytes are moved out, so a writer is good
  // for one stream.
  Bytes Finish() {
    while (filled_ != 0) Put(1, 1);
    return std::move(out_);
  }

 private:
  void Flush() {
    out_.push_back(acc_);
    if (acc_ == 0xFF) out_.push_back(0);
    acc_ = 0;
    filled_ = 0;
  }
  Bytes out_;
  std::uint8_t acc_ = 0;
  int filled_ = 0;
};

// A marker segment: FF, the marker, its length and its body.
Bytes Segment(std::uint8_t marker, const Bytes& body) {
  // The length counts its own two bytes but not the marker: a body of 18 bytes gives 20. The field
  // has 16 bits, so a body may have at most 65,533 bytes.
  Bytes b = {0xFF, marker};
  PutBe16(b, static_cast<std::uint32_t>(body.size() + 2));
  Append(b, body);
  return b;
}

// An AC scan of `blocks` blocks with nothing but end-of-band runs, coded
// with the AC table of ProgressiveTables (symbol r << 4 has the 4-bit code r).
Bytes EndOfBandScan(std::uint64_t blocks) {
  // A run is coded as its highest power of two and the rest in r extra bits. For 5 blocks r is 2,
  // so 0010 and then 01 go out, padded to 0x27. The limit of 32,767 keeps r at 14 or below, the
  // last symbol in the table.
  BitWriter w;
  while (blocks > 0) {
    const std::uint64_t run = std::min<std::uint64_t>(blocks, 32767);
    int r = 0;
    while ((run >> (r + 1)) != 0) ++r;
    w.Put(static_cast<std::uint32_t>(r), 4);
    w.Put(static_cast<std::uint32_t>(run - (1u << r)), r);
    blocks -= run;
  }
  return w.Finish();
}

// The tables of a progressive JPEG (SOI, tables, EOI): quantisation all
// ones, a DC table whose only code (one bit, zero) means "no change", and
// an AC table of the fifteen end-of-band runs.
Bytes ProgressiveTables() {
  Bytes b = {0xFF, 0xD8};
  // One byte for precision and table number, then 64 steps of 1.
  Bytes dqt(65, 1);
  dqt[0] = 0;
  Append(b, Segment(0xDB, dqt));
  Bytes dc(18, 0);  // class and id, the counts of codes of 1-16 bits, the symbol
  // One code of one bit. By the canonical numbering it is 0, and its symbol is the zero in the
  // last byte.
  dc[1] = 1;
  Append(b, Segment(0xC4, dc));
  Bytes ac(17, 0);
  // 0x10 is AC table 0, and the next line asks for fifteen codes of 4 bits. Canonical numbering
  // gives them 0000 to 1110 in order, so the code equals r, and 1111 stays free as JPEG demands.
  ac[0] = 0x10;
  ac[4] = 15;
  for (int r = 0; r < 15; ++r) ac.push_back(static_cast<std::uint8_t>(r << 4));
  Append(b, Segment(0xC4, ac));
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

// CRC-32 as PNG uses it, bit by bit. 0u - (crc & 1) is all ones when the low bit is set and zero
// otherwise, so the polynomial is applied only then.
std::uint32_t Crc(const std::uint8_t* p, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// The length counts the data alone, while the checksum covers type and data. A chunk without data
// is thus 12 bytes long.
Bytes PngChunk(const char* type, const Bytes& data) {
  Bytes b;
  PutBe32(b, static_cast<std::uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  b.insert(b.end(), body.begin(), body.end());
  PutBe32(b, Crc(body.data(), body.size()));
  return b;
}

}  // namespace

// Clears the buffer and then lays each run that overlaps the request over it. Reads at or past the
// end return 0, and one that crosses the end is shortened.
std::size_t CraftedSource::Fetch(std::uint64_t offset, void* buffer, std::size_t n) {
  if (offset >= file_.size) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, file_.size - offset));
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::memset(out, 0, n);
  const std::uint64_t end = offset + n;
  // Finds the first run that ends after offset. With runs over 0-9 and 100-109, a read at 50
  // starts with the second one; the loop ends at the first run beyond the request.
  auto it = std::upper_bound(file_.runs.begin(), file_.runs.end(), offset,
                             [](std::uint64_t o, const Run& r) { return o < r.at + r.length; });
  for (; it != file_.runs.end() && it->at < end; ++it) {
    const std::uint64_t from = std::max(offset, it->at);
    const std::uint64_t to = std::min(end, it->at + it->length);
    const std::size_t period = it->bytes.size();
    // The phase is counted from the start of the run, so a read that begins in its middle
    // continues the pattern correctly. The pattern must not be empty.
    for (std::uint64_t p = from; p < to; ++p) out[p - offset] = it->bytes[(p - it->at) % period];
  }
  // Zeros from the gaps count as well, as the reader received them like any other byte.
  handedOut_ += n;
  return n;
}

void WriteSparse(const Crafted& file, const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + path);
  // Sets the full length first, so ranges without a run need no write and read back as zeros.
  bool ok = ::ftruncate(fd, static_cast<off_t>(file.size)) == 0;
  for (const Run& r : file.runs) {
    // A run of a short pattern goes out in blocks of whole periods, not one
    // write per period.
    const std::size_t period = r.bytes.size();
    Bytes block;
    // A pattern of 2 bytes is repeated 32,768 times to make 64 KiB. One longer than 64 KiB gives a
    // quotient of 0, and max keeps one copy. Whole periods keep each block in phase with the one
    // before.
    for (std::size_t i = 0; i < std::max<std::size_t>(1, (64u << 10) / period); ++i)
      block.insert(block.end(), r.bytes.begin(), r.bytes.end());
    for (std::uint64_t done = 0; ok && done < r.length;) {
      const std::size_t k =
          static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), r.length - done));
      // A short write counts as failure. It ends the writing, and the exception is thrown only
      // after the descriptor is closed.
      ok =
          ::pwrite(fd, block.data(), k, static_cast<off_t>(r.at + done)) == static_cast<ssize_t>(k);
      done += k;
    }
  }
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + path);
}

Bytes Materialize(const Crafted& file) {
  Bytes b(static_cast<std::size_t>(file.size));
  // In pieces that each source's budget lets through.
  constexpr std::uint64_t kPiece = 32u << 20;
  for (std::uint64_t at = 0; at < file.size; at += kPiece) {
    CraftedSource source(file);
    source.ReadAt(at, b.data() + at, static_cast<std::size_t>(std::min(kPiece, file.size - at)));
  }
  return b;
}

// rchar counts the bytes that read calls returned, including those from the page cache, so a file
// that was read before still shows up in full.
std::uint64_t ThreadReadBytes() {
  std::ifstream in("/proc/thread-self/io");
  std::string key;
  std::uint64_t value = 0;
  while (in >> key >> value)
    if (key == "rchar:") return value;
  throw std::runtime_error("no /proc/thread-self/io");
}

Crafted HugeIconWithoutAlpha() {
  constexpr std::uint32_t kSide = 30000;
  const std::uint64_t pixels = std::uint64_t{kSide} * kSide * 4;
  // Mask rows are padded to 4 bytes: 30,000 bits take 3,752 bytes. Pixels and mask come to
  // 3,712,560,000 bytes, which still fits the directory's 32-bit length.
  const std::uint64_t mask = std::uint64_t{(kSide + 31) / 32 * 4} * kSide;
  Bytes head = {0, 0, 1, 0, 1, 0};
  head.insert(head.end(), {0, 0, 0, 0});  // 256 x 256 in the directory, no palette
  Put16(head, 1);
  Put16(head, 32);
  Put32(head, static_cast<std::uint32_t>(40 + pixels + mask));
  Put32(head, 22);
  Put32(head, 40);
  Put32(head, kSide);
  // The height in an icon's DIB covers picture and mask together, hence twice the side. Only this
  // header is stored; the pixels and the mask are the zeros behind it.
  Put32(head, 2 * kSide);
  Put16(head, 1);
  Put16(head, 32);
  for (int i = 0; i < 6; ++i) Put32(head, 0);
  const std::uint64_t length = head.size();
  return {"32-bit icon entry of 30000 x 30000, alpha zero",
          length + pixels + mask,
          {{0, length, std::move(head)}}};
}

Crafted MetafileOfHugeRecords() {
  constexpr std::uint32_t kRecords = 4095, kRecordBytes = 1u << 20;
  Crafted f{"plain metafile of 4,095 polylines of 1 MiB", 0, {}};
  Bytes head;
  Put16(head, 1);
  Put16(head, 9);
  Put16(head, 0x0300);
  // 18 bytes of header, the records and a closing record of 3 words. 4,095 MiB and these 24 bytes
  // stay just below 4 GiB.
  const std::uint64_t total = 18 + std::uint64_t{kRecords} * kRecordBytes + 6;
  Put32(head, static_cast<std::uint32_t>(total / 2));
  Put16(head, 0);
  Put32(head, kRecordBytes / 2);
  Put16(head, 0);
  f.runs.push_back({0, head.size(), head});
  // Only the first 8 bytes of each record are stored, so its points are zeros from the gap up to
  // the next run.
  for (std::uint32_t i = 0; i < kRecords; ++i) {
    Bytes r;
    Put32(r, kRecordBytes / 2);
    Put16(r, 0x0325);
    Put16(r, (kRecordBytes - 8) / 4);
    f.runs.push_back({18 + std::uint64_t{i} * kRecordBytes, r.size(), r});
  }
  f.runs.push_back({total - 6, 6, {3, 0, 0, 0, 0, 0}});
  f.size = total;
  return f;
}

Crafted MetafileOfLongPolygons(bool through) {
  constexpr std::uint32_t kPolygons = 200, kPoints = 16000, kZigzag = kPoints - 2;
  // In 16-bit words: a 2-word size and the function, the point count, and two words per point,
  // 32,004 in all. The last two points are kept out of the zigzag for the tail.
  constexpr std::uint32_t kRecordWords = 3 + 1 + 2 * kPoints;
  Bytes head;
  Put32(head, 0x9AC6CDD7u);  // placeable, 71 x 61 at 96 units an inch
  for (std::uint32_t v : {0, 0, 0, 71, 61, 96, 0, 0}) Put16(head, v);
  std::uint32_t sum = 0;
  // The checksum is the XOR of the ten words so far, so it must be taken before anything else is
  // appended.
  for (std::size_t i = 0; i < head.size(); i += 2) sum ^= head[i] | (head[i + 1] << 8);
  Put16(head, sum);
  Bytes setup;
  // Sizes are in words and include the 3 of the record's own head, so one parameter gives 4.
  // Parameters go in reverse order, y before x.
  const auto record = [&](std::uint16_t fn, std::initializer_list<std::uint16_t> words) {
    Put32(setup, static_cast<std::uint32_t>(3 + words.size()));
    Put16(setup, fn);
    for (std::uint16_t w : words) Put16(setup, w);
  };
  record(0x0103, {8});                     // SetMapMode(anisotropic)
  record(0x020B, {0, 0});                  // SetWindowOrg(0, 0)
  record(0x020C, {61, 71});                // SetWindowExt(71, 61)
  record(0x02FC, {0, 0x8040, 0x00C0, 0});  // CreateBrushIndirect: solid, RGB(0x40, 0x80, 0xC0)
  record(0x012D, {0});                     // SelectObject(0)
  // head holds just the 22 placeable bytes at this point, and the 18 of the header proper are
  // added by hand. The header's own size field leaves those 22 out.
  const std::uint64_t total =
      head.size() + 18 + setup.size() + std::uint64_t{kPolygons} * kRecordWords * 2 + 6;
  Put16(head, 1);
  Put16(head, 9);
  Put16(head, 0x0300);
  Put32(head, static_cast<std::uint32_t>((total - 22) / 2));
  Put16(head, 1);
  Put32(head, kRecordWords);
  Put16(head, 0);
  head.insert(head.end(), setup.begin(), setup.end());
  Crafted f{std::string("metafile of 200 polygons of 16,000 points ") +
                (through ? "through the region" : "beside the region"),
            total,
            {}};
  const std::uint64_t at = head.size();
  f.runs.push_back({0, at, std::move(head)});
  // Up and down between the rows above and below the region, far left of it
  // and then far right, at columns that vary (or at columns inside it); then
  // along the top to x = 35, down through the region and back to the start.
  Bytes zigzag;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 1024; ++i) {
    // A fixed seed and wrapping unsigned arithmetic give the same columns on each run. The
    // distance lies between 1,000 and 31,999 and fits a signed 16-bit coordinate.
    seed = seed * 1103515245u + 12345u;
    const int far = 1000 + static_cast<int>((seed >> 8) % 31000);
    // The parity flips halfway, so points 511 and 512 are both at the bottom and the move from
    // left to right passes below the region. Point 1,023 is at the top, as is point 0 when the
    // pattern repeats. The 15,998 zigzag points end at pattern index 637, also at the top, where
    // the tail starts.
    const bool left = i < 512, top = left ? i % 2 == 0 : i % 2 == 1;
    Put16(zigzag, static_cast<std::uint16_t>(through ? static_cast<int>((seed >> 8) % 71)
                                             : left  ? -far
                                                     : far));
    Put16(zigzag, static_cast<std::uint16_t>(top ? -30000 : 30000));
  }
  Bytes tail;
  for (int v : {35, -30000, 35, 30000}) Put16(tail, static_cast<std::uint16_t>(v));
  for (std::uint32_t i = 0; i < kPolygons; ++i) {
    const std::uint64_t r = at + std::uint64_t{i} * kRecordWords * 2;
    Bytes rh;
    Put32(rh, kRecordWords);
    Put16(rh, 0x0324);
    Put16(rh, kPoints);
    f.runs.push_back({r, rh.size(), rh});
    f.runs.push_back({r + 8, kZigzag * 4, zigzag});
    f.runs.push_back({r + 8 + kZigzag * 4, tail.size(), tail});
  }
  f.runs.push_back({total - 6, 6, {3, 0, 0, 0, 0, 0}});
  return f;
}

Crafted IconOfManyEntries() {
  constexpr std::uint32_t kEntries = 65535, kSpacing = 1u << 16;
  const std::uint64_t dirEnd = 6 + std::uint64_t{kEntries} * 16;
  Bytes dir = {0, 0, 1, 0, 0xFF, 0xFF};
  for (std::uint32_t i = 0; i < kEntries; ++i) {
    dir.insert(dir.end(), {32, 32, 0, 0});
    Put16(dir, 1);
    Put16(dir, 32);
    Put32(dir, 40);
    // Neighbouring entries point 64 KiB apart, so a small read-ahead for one header does not bring
    // in the next. Nothing but zeros lies there.
    Put32(dir, static_cast<std::uint32_t>(dirEnd + std::uint64_t{i} * kSpacing));
  }
  const std::uint64_t length = dir.size();
  return {"icon of 65,535 directory entries",
          dirEnd + std::uint64_t{kEntries} * kSpacing,
          {{0, length, std::move(dir)}}};
}

Crafted GifOfTinyBlocks() {
  constexpr std::uint64_t kBlockBytes = 256ull << 20;
  Bytes head = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
  head.insert(head.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});
  head.insert(head.end(), {2, 2, 0x44, 0x01});  // clear, index 0, end of information
  const std::uint64_t at = head.size();
  const std::uint64_t length = head.size();
  Crafted f{"GIF of 1 x 1 and 256 MB of one-byte sub-blocks", at + kBlockBytes + 2, {}};
  f.runs.push_back({0, length, std::move(head)});
  // The pattern is a sub-block of length 1 with its single byte, 134,217,728 times. The picture's
  // end code came before, so these blocks only stand between the decoder and the terminator.
  f.runs.push_back({at, kBlockBytes, {1, 0}});
  f.runs.push_back({at + kBlockBytes, 2, {0, 0x3B}});
  f.sparse = false;
  return f;
}

Crafted PngOfEmptyChunks() {
  constexpr std::uint64_t kChunks = 8u << 20;
  Bytes head = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  PutBe32(ihdr, 1);
  PutBe32(ihdr, 1);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  const Bytes c = PngChunk("IHDR", ihdr);
  head.insert(head.end(), c.begin(), c.end());
  // The checksum is valid although the chunk is empty. At 12 bytes each the 8,388,608 chunks make
  // about 100 MB.
  const Bytes empty = PngChunk("tIME", {});
  const std::uint64_t at = head.size();
  Crafted f{"PNG of eight million empty chunks", at + kChunks * empty.size(), {}};
  f.runs.push_back({0, at, std::move(head)});
  f.runs.push_back({at, kChunks * empty.size(), empty});
  f.sparse = false;
  return f;
}

// The bytes passed in must stop inside scan data and without an end marker, so that the zeros
// after them count as more of the scan.
Crafted JpegOfEndlessScan(const Bytes& headerAndScanStart) {
  const std::uint64_t zeros = 1ull << 30;
  const std::uint64_t length = headerAndScanStart.size();
  return {"progressive JPEG with 1 GiB of scan data",
          length + zeros + 2,
          {{0, length, headerAndScanStart}, {length + zeros, 2, {0xFF, 0xD9}}}};
}

Crafted TiffOfProgressiveJpeg(bool rgb, std::uint32_t width, std::uint32_t height, int acScans) {
  const int comps = rgb ? 3 : 1;
  // Partly filled blocks count in full: 100 x 50 gives 13 * 7 = 91.
  const std::uint64_t blocks = std::uint64_t{(width + 7) / 8} * ((height + 7) / 8);
  // The strip: SOI, the frame, one DC scan of all components.
  Bytes head = {0xFF, 0xD8};
  Bytes sof = {8};
  PutBe16(sof, height);
  PutBe16(sof, width);
  sof.push_back(static_cast<std::uint8_t>(comps));
  for (int c = 1; c <= comps; ++c) sof.insert(sof.end(), {static_cast<std::uint8_t>(c), 0x11, 0});
  Append(head, Segment(0xC2, sof));
  Bytes sos = {static_cast<std::uint8_t>(comps)};
  for (int c = 1; c <= comps; ++c) sos.insert(sos.end(), {static_cast<std::uint8_t>(c), 0x00});
  sos.insert(sos.end(), {0, 0, 0});
  Append(head, Segment(0xDA, sos));
  // Every block's DC is the one-bit code 0: zeros, then the padded end.
  const std::uint64_t dcBits = blocks * comps;
  // For 91 blocks and 3 components there are 273 bits: 34 zero bytes, left as a gap, and one bit
  // more. That bit and seven ones of padding make 0x7F. At least one zero leads this byte, so it
  // is never FF and needs no stuffing.
  const std::uint64_t dcZeros = dcBits / 8;
  const int rest = static_cast<int>(dcBits % 8);
  Bytes dcEnd;
  if (rest) dcEnd.push_back(static_cast<std::uint8_t>(0xFF >> rest));
  // AC scans of one component and one band each, the components in turn.
  const Bytes data = EndOfBandScan(blocks);
  Bytes tail;
  for (int i = 0; i < acScans; ++i) {
    // With three components, scans 0 to 2 take band 1 of components 1 to 3 and scan 3 begins band
    // 2. After band 63 it starts again at 1.
    const auto comp = static_cast<std::uint8_t>(1 + i % comps);
    const auto band = static_cast<std::uint8_t>(1 + i / comps % 63);
    Append(tail, Segment(0xDA, {1, comp, 0x00, band, band, 0}));
    Append(tail, data);
  }
  tail.insert(tail.end(), {0xFF, 0xD9});
  const std::uint64_t jpegSize = head.size() + dcZeros + dcEnd.size() + tail.size();

  // The TIFF: header, one directory, the bits per sample and the tables.
  constexpr std::uint32_t kJpegAt = 512;
  const Bytes tables = ProgressiveTables();
  Bytes t = {'I', 'I', 42, 0};
  Put32(t, 8);
  const std::uint32_t bpsAt = 8 + 2 + 11 * 12 + 4, tablesAt = bpsAt + 6;
  Put16(t, 11);
  PutEntry(t, 256, 4, 1, width);
  PutEntry(t, 257, 4, 1, height);
  // Three 16-bit depths do not fit the 4-byte value field, so RGB stores an offset, while grey has
  // its 8 in place.
  PutEntry(t, 258, 3, static_cast<std::uint32_t>(comps), rgb ? bpsAt : 8);
  PutEntry(t, 259, 3, 1, 7);            // JPEG
  PutEntry(t, 262, 3, 1, rgb ? 2 : 1);  // RGB or grey
  PutEntry(t, 273, 4, 1, kJpegAt);
  PutEntry(t, 277, 3, 1, static_cast<std::uint32_t>(comps));
  PutEntry(t, 278, 4, 1, height);
  PutEntry(t, 279, 4, 1, static_cast<std::uint32_t>(jpegSize));
  PutEntry(t, 284, 3, 1, 1);
  PutEntry(t, 347, 7, static_cast<std::uint32_t>(tables.size()), tablesAt);
  Put32(t, 0);
  // Written for grey too, so that the tables start at the same offset in both cases.
  for (int i = 0; i < 3; ++i) Put16(t, 8);
  Append(t, tables);
  t.resize(kJpegAt, 0);
  Append(t, head);

  Crafted f{std::string(rgb ? "TIFF, RGB" : "TIFF, grey") + ", one progressive JPEG strip of " +
                std::to_string(width) + " x " + std::to_string(height) + ", " +
                std::to_string(acScans) + " AC scans",
            kJpegAt + jpegSize,
            {}};
  // Must be taken before t is moved into its run, as its size is part of the offset.
  const std::uint64_t dcAt = t.size() + dcZeros;
  f.runs.push_back({0, t.size(), std::move(t)});
  if (!dcEnd.empty()) f.runs.push_back({dcAt, dcEnd.size(), dcEnd});
  f.runs.push_back({dcAt + dcEnd.size(), tail.size(), std::move(tail)});
  return f;
}

Crafted TiffOfTinyProgressiveTiles(std::uint32_t width, std::uint32_t height, std::uint32_t scans) {
  const std::uint32_t tiles = width * height;
  // The tile: a frame of one block, its DC scan, then AC scans.
  Bytes jpeg = {0xFF, 0xD8};
  Append(jpeg, Segment(0xC2, {8, 0, 1, 0, 1, 1, 1, 0x11, 0}));
  Append(jpeg, Segment(0xDA, {1, 1, 0x00, 0, 0, 0}));
  jpeg.push_back(0x7F);  // the one block's DC code, padded
  const Bytes data = EndOfBandScan(1);
  // The DC scan counts as the first, so scans = 3 adds two AC scans, for bands 1 and 2.
  for (std::uint32_t i = 1; i < scans; ++i) {
    const auto band = static_cast<std::uint8_t>(1 + (i - 1) % 63);
    Append(jpeg, Segment(0xDA, {1, 1, 0x00, band, band, 0}));
    Append(jpeg, data);
  }
  jpeg.insert(jpeg.end(), {0xFF, 0xD9});

  const Bytes tables = ProgressiveTables();
  Bytes t = {'I', 'I', 42, 0};
  Put32(t, 8);
  const std::uint32_t tablesAt = 8 + 2 + 12 * 12 + 4;
  const std::uint32_t offsetsAt = tablesAt + static_cast<std::uint32_t>(tables.size());
  const std::uint32_t countsAt = offsetsAt + 4 * tiles, jpegAt = countsAt + 4 * tiles;
  Put16(t, 12);
  PutEntry(t, 256, 4, 1, width);
  PutEntry(t, 257, 4, 1, height);
  PutEntry(t, 258, 3, 1, 8);
  PutEntry(t, 259, 3, 1, 7);  // JPEG
  PutEntry(t, 262, 3, 1, 1);  // grey
  PutEntry(t, 277, 3, 1, 1);
  PutEntry(t, 284, 3, 1, 1);
  PutEntry(t, 322, 4, 1, 1);  // tiles of one pixel
  PutEntry(t, 323, 4, 1, 1);
  PutEntry(t, 324, 4, tiles, offsetsAt);
  PutEntry(t, 325, 4, tiles, countsAt);
  PutEntry(t, 347, 7, static_cast<std::uint32_t>(tables.size()), tablesAt);
  Put32(t, 0);
  Append(t, tables);
  // Each tile points at the same JPEG, so the file stays small while the work multiplies: 64 x 64
  // tiles of 100 scans mean 409,600 scans.
  for (std::uint32_t i = 0; i < tiles; ++i) Put32(t, jpegAt);
  for (std::uint32_t i = 0; i < tiles; ++i) Put32(t, static_cast<std::uint32_t>(jpeg.size()));
  Append(t, jpeg);
  const std::uint64_t size = t.size();
  return {"TIFF of " + std::to_string(tiles) + " one-pixel tiles of " + std::to_string(scans) +
              " JPEG scans each",
          size,
          {{0, size, std::move(t)}}};
}

Crafted WebpOfEmptyChunksBeforeImage(const Bytes& imageChunk, std::uint32_t chunks) {
  // The canvas is the image's size, from its bitstream header.
  std::uint32_t w = 1, h = 1;
  // A lossy chunk has 8 bytes of header, 3 of frame tag and 3 of start code before the width at
  // 14. The mask drops the two scaling bits above the 14-bit size.
  if (imageChunk.size() >= 30 && std::memcmp(imageChunk.data(), "VP8 ", 4) == 0) {
    w = (imageChunk[14] | imageChunk[15] << 8) & 0x3FFF;
    h = (imageChunk[16] | imageChunk[17] << 8) & 0x3FFF;
  } else if (imageChunk.size() >= 13) {
    // Lossless data packs both sizes less one into 14 bits each after the signature byte: 19 x 13
    // is stored as 18 | 12 << 14.
    const std::uint32_t bits = imageChunk[9] | imageChunk[10] << 8 | imageChunk[11] << 16 |
                               static_cast<std::uint32_t>(imageChunk[12]) << 24;
    w = (bits & 0x3FFF) + 1;
    h = ((bits >> 14) & 0x3FFF) + 1;
  }
  // 12 bytes of RIFF header, 18 of VP8X, 8 for each empty chunk, then the picture. The RIFF size
  // written below leaves out its own first 8 bytes.
  const std::uint64_t size = 12 + 18 + std::uint64_t{chunks} * 8 + imageChunk.size();
  Bytes head = {'R', 'I', 'F', 'F'};
  Put32(head, static_cast<std::uint32_t>(size - 8));
  head.insert(head.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'});
  Put32(head, 10);
  head.insert(head.end(), {0, 0, 0, 0});
  // The canvas is stored as size less one in three bytes, low byte first: a width of 19 becomes
  // 18, 0, 0.
  for (std::uint32_t v : {w - 1, h - 1})
    for (int i = 0; i < 3; ++i) head.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  Crafted f{"WebP of VP8X, " + std::to_string(chunks) + " empty chunks and a " + std::to_string(w) +
                " x " + std::to_string(h) + " picture",
            size,
            {}};
  const std::uint64_t at = head.size();
  f.runs.push_back({0, at, std::move(head)});
  if (chunks > 0)
    f.runs.push_back({at, std::uint64_t{chunks} * 8, {'J', 'U', 'N', 'K', 0, 0, 0, 0}});
  f.runs.push_back({at + std::uint64_t{chunks} * 8, imageChunk.size(), imageChunk});
  return f;
}

// ---- JPEG tiles that each cost the whole JPEG parse again ------------------

Crafted TiffOfTinyJpegTiles(const JpegTiles& l) {
  // The tables: quantisation all ones, a DC table whose only code (one bit,
  // zero) means "no change", an AC table whose only code is the end of block.
  Bytes tables = {0xFF, 0xD8};
  Bytes dqt(65, 1);
  dqt[0] = 0;
  Append(tables, Segment(0xDB, dqt));
  for (const std::uint8_t tableClass : {0x00, 0x10}) {
    Bytes dht(18, 0);
    dht[0] = tableClass;
    dht[1] = 1;
    Append(tables, Segment(0xC4, dht));
  }
  const std::uint64_t padAt = tables.size();
  const std::uint64_t padding = l.tablesBytes > padAt + 2 ? (l.tablesBytes - padAt - 2) / 2 * 2 : 0;
  const std::uint64_t tablesSize = padAt + padding + 2;

  // The tile: a frame of one block, its scan (DC "no change", end of block,
  // padded with ones), the end marker; first a segment of Huffman tables of
  // 256 codes each into the slots the scan does not use, and after it the
  // trailing zeros.
  Bytes jpeg = {0xFF, 0xD8};
  if (l.huffmanBytes > 0) {
    // Tables of 255 codes of 8 bits (1 + 16 + 255 bytes each), as a DC
    // table in slot 2 and an AC table in slot 3 in turn.
    Bytes dht;
    for (std::uint32_t i = 0; (i + 1) * 272 <= std::min<std::uint32_t>(l.huffmanBytes, 65000);
         ++i) {
      dht.push_back(i % 2 ? 0x13 : 0x02);
      for (int n = 1; n <= 16; ++n) dht.push_back(n == 8 ? 255 : 0);
      for (int v = 0; v < 255; ++v) dht.push_back(static_cast<std::uint8_t>(v));
    }
    Append(jpeg, Segment(0xC4, dht));
  }
  Append(jpeg, Segment(0xC0, {8, 0, 1, 0, 1, 1, 1, 0x11, 0}));
  Append(jpeg, Segment(0xDA, {1, 1, 0x00, 0, 63, 0}));
  jpeg.push_back(0x3F);
  jpeg.insert(jpeg.end(), {0xFF, 0xD9});
  const std::uint64_t tileBytes = jpeg.size() + std::uint64_t{l.trailingBytes};

  const std::uint32_t tiles = l.width * l.height * static_cast<std::uint32_t>(l.planes);
  constexpr std::uint32_t kEntries = 12, tablesAt = 8 + 2 + kEntries * 12 + 4;
  const std::uint64_t offsetsAt = tablesAt + tablesSize, countsAt = offsetsAt + 4ull * tiles;
  const std::uint64_t jpegAt = countsAt + 4ull * tiles;
  Bytes t = {'I', 'I', 42, 0};
  Put32(t, 8);
  Put16(t, kEntries);
  PutEntry(t, 256, 4, 1, l.width);
  PutEntry(t, 257, 4, 1, l.height);
  PutEntry(t, 258, 3, 1, 8);
  PutEntry(t, 259, 3, 1, 7);  // JPEG
  PutEntry(t, 262, 3, 1, 1);  // grey, and extra samples
  PutEntry(t, 277, 3, 1, static_cast<std::uint32_t>(l.planes));
  PutEntry(t, 284, 3, 1, l.planes > 1 ? 2 : 1);
  PutEntry(t, 322, 4, 1, 1);  // tiles of one pixel
  PutEntry(t, 323, 4, 1, 1);
  PutEntry(t, 324, 4, tiles, static_cast<std::uint32_t>(offsetsAt));
  PutEntry(t, 325, 4, tiles, static_cast<std::uint32_t>(countsAt));
  PutEntry(t, 347, 7, static_cast<std::uint32_t>(tablesSize), tablesAt);
  Put32(t, 0);
  Append(t, Bytes(tables.begin(), tables.begin() + static_cast<std::ptrdiff_t>(padAt)));

  std::string what = "TIFF of ";
  if (l.planes > 1) what += std::to_string(l.planes) + " planes of ";
  what += std::to_string(l.width * l.height) + " one-pixel JPEG tiles";
  if (l.tablesBytes > 0) what += ", " + std::to_string(tablesSize / 1000) + " kB of tables";
  if (l.trailingBytes > 0)
    what += ", " + std::to_string(l.trailingBytes / 1000) + " kB after each end marker";
  if (l.huffmanBytes > 0)
    what += ", a " + std::to_string(l.huffmanBytes / 1000) + " kB Huffman segment in each";
  if (l.apart) what += ", each its own";
  Crafted f{what, jpegAt + (l.apart ? tiles : 1) * tileBytes, {}};
  const std::uint64_t headSize = t.size();
  f.runs.push_back({0, headSize, std::move(t)});
  if (padding > 0) f.runs.push_back({tablesAt + padAt, padding, {0xFF, 0xD0}});
  f.runs.push_back({tablesAt + padAt + padding, 2, {0xFF, 0xD9}});
  Bytes offsets, count;
  for (std::uint32_t i = 0; i < (l.apart ? tiles : 1); ++i)
    Put32(offsets, static_cast<std::uint32_t>(jpegAt + i * tileBytes));
  Put32(count, static_cast<std::uint32_t>(tileBytes));
  f.runs.push_back({offsetsAt, 4ull * tiles, offsets});
  f.runs.push_back({countsAt, 4ull * tiles, count});
  if (l.apart) {
    // One tile's stream and its trailing zeros, again and again.
    Bytes tile = jpeg;
    tile.resize(tileBytes, 0);
    f.runs.push_back({jpegAt, tiles * tileBytes, std::move(tile)});
  } else {
    f.runs.push_back({jpegAt, jpeg.size(), jpeg});
  }
  return f;
}

}  // namespace hf

// ---- PNG chunks that claim more than the file holds, or hold much ---------

namespace hf {

namespace {

// The CRC-32 of n zero bytes, in about log2(n) steps.
std::uint32_t CrcOfZeros(std::uint64_t n) {
  std::uint32_t crc = 0;
  std::uint64_t done = 0;
  const std::uint8_t zero = 0;
  // A run of 2^k zeros, doubled step by step; appended where n has bit k.
  std::uint32_t run = static_cast<std::uint32_t>(::crc32(0, &zero, 1));
  for (std::uint64_t len = 1; len <= n; len <<= 1) {
    if (n & len) {
      crc = done == 0
                ? run
                : static_cast<std::uint32_t>(::crc32_combine(crc, run, static_cast<z_off_t>(len)));
      done += len;
    }
    run = static_cast<std::uint32_t>(::crc32_combine(run, run, static_cast<z_off_t>(len)));
  }
  return crc;
}

Bytes PngSignatureAndHeader(std::uint32_t width, std::uint32_t height, std::uint8_t depth,
                            std::uint8_t colorType) {
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  PutBe32(ihdr, width);
  PutBe32(ihdr, height);
  ihdr.insert(ihdr.end(), {depth, colorType, 0, 0, 0});
  Append(b, PngChunk("IHDR", ihdr));
  return b;
}

// The deflated bytes of `data`.
Bytes Deflated(const Bytes& data) {
  Bytes out(::compressBound(static_cast<uLong>(data.size())));
  uLongf packed = static_cast<uLongf>(out.size());
  if (::compress2(out.data(), &packed, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK)
    throw std::runtime_error("compress");
  out.resize(packed);
  return out;
}

constexpr int kLargeChunkPngWidth = 71, kLargeChunkPngHeight = 61;

// The IDAT and IEND chunks of PngWithLargeChunk's picture.
Bytes LargeChunkPngPixels() {
  Bytes rows;
  for (int y = 0; y < kLargeChunkPngHeight; ++y) {
    rows.push_back(0);  // no filter
    for (int x = 0; x < kLargeChunkPngWidth; ++x)
      rows.push_back(static_cast<std::uint8_t>(LargeChunkPngGrey(x, y)));
  }
  Bytes b = PngChunk("IDAT", Deflated(rows));
  Append(b, PngChunk("IEND", {}));
  return b;
}

}  // namespace

Crafted PngOfOverlongChunk(const char* type, std::uint32_t claimed) {
  Bytes b = PngSignatureAndHeader(1, 1, 8, 2);
  PutBe32(b, claimed);
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), {'T', 'e', 'x', 't'});
  Append(b, PngChunk("IEND", {}));
  char what[96];
  std::snprintf(what, sizeof what, "PNG of 57 bytes whose %s chunk claims %s", type,
                claimed >= 0x7FFFFFFFu   ? "2 GiB"
                : claimed >= 0x3FFFFFFFu ? "1 GiB"
                                         : "more");
  const std::uint64_t size = b.size();
  return {what, size, {{0, size, std::move(b)}}};
}

Crafted PngWithLargeChunk(const char* type, std::uint32_t length) {
  Bytes head = PngSignatureAndHeader(kLargeChunkPngWidth, kLargeChunkPngHeight, 8, 0);
  // The chunk's length, type and keyword; zeros make up the rest.
  static constexpr char kKeyword[] = "Comment";
  PutBe32(head, length);
  const std::size_t typeAt = head.size();
  head.insert(head.end(), type, type + 4);
  head.insert(head.end(), kKeyword, kKeyword + sizeof kKeyword);  // with its NUL
  const std::uint64_t dataAt = typeAt + 4;
  const std::uint64_t zeros = length - (sizeof kKeyword);
  const std::uint32_t crc = static_cast<std::uint32_t>(
      ::crc32_combine(::crc32(0, head.data() + typeAt, static_cast<uInt>(head.size() - typeAt)),
                      CrcOfZeros(zeros), static_cast<z_off_t>(zeros)));
  Bytes tail;
  PutBe32(tail, crc);
  Append(tail, LargeChunkPngPixels());
  const std::uint64_t tailAt = dataAt + length;
  char what[96];
  std::snprintf(what, sizeof what, "PNG of 71 x 61 whose %s chunk holds %.0f MiB", type,
                length / 1048576.0);
  Crafted f{what, tailAt + tail.size(), {}};
  const std::uint64_t headSize = head.size();
  f.runs.push_back({0, headSize, std::move(head)});
  f.runs.push_back({tailAt, tail.size(), std::move(tail)});
  return f;
}

Crafted PngOfTextBombs(std::uint32_t chunks, std::uint32_t inflated) {
  Bytes head = PngSignatureAndHeader(kLargeChunkPngWidth, kLargeChunkPngHeight, 8, 0);
  Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};  // keyword, NUL, deflate
  Append(text, Deflated(Bytes(inflated, 'a')));
  const Bytes chunk = PngChunk("zTXt", text);
  Bytes tail = LargeChunkPngPixels();
  char what[96];
  std::snprintf(what, sizeof what, "PNG of %u zTXt chunks of %.1f kB, each %.0f MB inflated",
                chunks, chunk.size() / 1e3, inflated / 1e6);
  const std::uint64_t at = head.size(), bombs = std::uint64_t{chunks} * chunk.size();
  Crafted f{what, at + bombs + tail.size(), {}};
  f.runs.push_back({0, at, std::move(head)});
  f.runs.push_back({at, bombs, chunk});
  f.runs.push_back({at + bombs, tail.size(), std::move(tail)});
  return f;
}

}  // namespace hf
