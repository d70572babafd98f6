#include "hostile_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace hf {

namespace {

void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutBe32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

std::uint32_t Crc(const std::uint8_t* p, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return crc ^ 0xFFFFFFFFu;
}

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

std::size_t CraftedSource::Fetch(std::uint64_t offset, void* buffer, std::size_t n) {
  if (offset >= file_.size) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, file_.size - offset));
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::memset(out, 0, n);
  const std::uint64_t end = offset + n;
  auto it = std::upper_bound(file_.runs.begin(), file_.runs.end(), offset,
                             [](std::uint64_t o, const Run& r) { return o < r.at + r.length; });
  for (; it != file_.runs.end() && it->at < end; ++it) {
    const std::uint64_t from = std::max(offset, it->at);
    const std::uint64_t to = std::min(end, it->at + it->length);
    const std::size_t period = it->bytes.size();
    for (std::uint64_t p = from; p < to; ++p) out[p - offset] = it->bytes[(p - it->at) % period];
  }
  handedOut_ += n;
  return n;
}

void WriteSparse(const Crafted& file, const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + path);
  bool ok = ::ftruncate(fd, static_cast<off_t>(file.size)) == 0;
  for (const Run& r : file.runs) {
    for (std::uint64_t done = 0; ok && done < r.length;) {
      const std::size_t k =
          static_cast<std::size_t>(std::min<std::uint64_t>(r.bytes.size(), r.length - done));
      ok = ::pwrite(fd, r.bytes.data(), k, static_cast<off_t>(r.at + done)) ==
           static_cast<ssize_t>(k);
      done += k;
    }
  }
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + path);
}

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
  const std::uint64_t mask = std::uint64_t{(kSide + 31) / 32 * 4} * kSide;
  Bytes head = {0, 0, 1, 0, 1, 0};
  head.insert(head.end(), {0, 0, 0, 0});  // 256 x 256 in the directory, no palette
  Put16(head, 1);
  Put16(head, 32);
  Put32(head, static_cast<std::uint32_t>(40 + pixels + mask));
  Put32(head, 22);
  Put32(head, 40);
  Put32(head, kSide);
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
  const std::uint64_t total = 18 + std::uint64_t{kRecords} * kRecordBytes + 6;
  Put32(head, static_cast<std::uint32_t>(total / 2));
  Put16(head, 0);
  Put32(head, kRecordBytes / 2);
  Put16(head, 0);
  f.runs.push_back({0, head.size(), head});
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
  constexpr std::uint32_t kRecordWords = 3 + 1 + 2 * kPoints;
  Bytes head;
  Put32(head, 0x9AC6CDD7u);  // placeable, 71 x 61 at 96 units an inch
  for (std::uint32_t v : {0, 0, 0, 71, 61, 96, 0, 0}) Put16(head, v);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < head.size(); i += 2) sum ^= head[i] | (head[i + 1] << 8);
  Put16(head, sum);
  Bytes setup;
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
    seed = seed * 1103515245u + 12345u;
    const int far = 1000 + static_cast<int>((seed >> 8) % 31000);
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
  const Bytes empty = PngChunk("tIME", {});
  const std::uint64_t at = head.size();
  Crafted f{"PNG of eight million empty chunks", at + kChunks * empty.size(), {}};
  f.runs.push_back({0, at, std::move(head)});
  f.runs.push_back({at, kChunks * empty.size(), empty});
  f.sparse = false;
  return f;
}

Crafted JpegOfEndlessScan(const Bytes& headerAndScanStart) {
  const std::uint64_t zeros = 1ull << 30;
  const std::uint64_t length = headerAndScanStart.size();
  return {"progressive JPEG with 1 GiB of scan data",
          length + zeros + 2,
          {{0, length, headerAndScanStart}, {length + zeros, 2, {0xFF, 0xD9}}}};
}

}  // namespace hf
