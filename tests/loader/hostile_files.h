// Crafted files that hold or declare far more than the canvas needs, made on
// demand and never held whole: each is a few runs of bytes over zeros, served
// by a source that counts what it hands out, or written as a sparse file.
// Shared by the budget tests and the hostile-file benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/loader/loader_internal.h"

namespace hf {

using Bytes = std::vector<std::uint8_t>;

// `bytes` repeated over [at, at + length).
struct Run {
  std::uint64_t at = 0;
  std::uint64_t length = 0;
  Bytes bytes;
};

struct Crafted {
  std::string what;
  std::uint64_t size = 0;
  std::vector<Run> runs;  // in order, not overlapping; zeros between them
  // Whether the runs are small enough to write as a sparse file.
  bool sparse = true;
};

// A source that makes the file's bytes as they are asked for and counts
// every byte it hands out.
class CraftedSource final : public rt::loader::Source {
 public:
  explicit CraftedSource(const Crafted& file) : file_(file) {}
  std::uint64_t Size() const override { return file_.size; }
  std::uint64_t HandedOut() const { return handedOut_; }

 protected:
  std::size_t Fetch(std::uint64_t offset, void* buffer, std::size_t n) override;

 private:
  const Crafted& file_;
  std::uint64_t handedOut_ = 0;
};

// Writes the file sparsely: only its runs take space.
void WriteSparse(const Crafted& file, const std::string& path);

// The bytes this thread has read through read and pread so far.
std::uint64_t ThreadReadBytes();

// A 32-bit icon entry of 30000 x 30000 whose alpha is zero throughout.
Crafted HugeIconWithoutAlpha();
// A plain metafile of 4,095 polylines of 1 MiB each.
Crafted MetafileOfHugeRecords();
// An icon of 65,535 directory entries spread over 4 GiB.
Crafted IconOfManyEntries();
// A GIF whose 1 x 1 image is followed by 256 MB of one-byte sub-blocks.
Crafted GifOfTinyBlocks();
// A PNG whose IHDR is followed by eight million empty chunks.
Crafted PngOfEmptyChunks();
// A placeable metafile of 200 polygons of 16,000 points each, filled with
// one brush: each polygon's points zigzag far left and far right of the
// region, crossing all its rows, before two last points close a band over
// its left half. Made `through` the region, the zigzag's columns lie in it,
// so that every edge crosses it.
Crafted MetafileOfLongPolygons(bool through = false);
// A JPEG (given without its end marker) followed by 1 GiB of zeros and
// the end marker.
Crafted JpegOfEndlessScan(const Bytes& headerAndScanStart);
// A TIFF (RGB or grey) in one strip whose data is a progressive JPEG: one
// DC scan of zeros, then AC scans of nothing but end-of-band runs. Decoded
// whole, its coefficients take 128 bytes a block; every pixel is grey 128.
Crafted TiffOfProgressiveJpeg(bool rgb, std::uint32_t width = 31622, std::uint32_t height = 31622,
                              int acScans = 97);
// A grey TIFF (71 x 61) in tiles of one pixel, each a progressive JPEG of
// 1000 scans (all tiles share the same data): millions of scans of one
// block each.
Crafted TiffOfTinyProgressiveTiles(std::uint32_t width = 71, std::uint32_t height = 61,
                                   std::uint32_t scans = 1000);
// A WebP whose VP8X header is followed by `chunks` empty chunks and then
// the given image chunk (a VP8L or VP8 chunk, its header included).
Crafted WebpOfEmptyChunksBeforeImage(const Bytes& imageChunk, std::uint32_t chunks = 1'900'000);

// The whole file in memory, for small variants (fuzz seeds).
Bytes Materialize(const Crafted& file);

// ---- JPEG tiles that each cost the whole JPEG parse again ------------------

// A grey TIFF (71 x 61) in tiles of one pixel, `planes` planes of one sample
// each, every tile the same tiny baseline JPEG of one block (grey 128),
// with the file's small JPEG tables in its JPEGTables field. Each tile may
// cost its parse far more than its pixel: the tables padded with
// parameterless markers to `tablesBytes`, `trailingBytes` of zeros after
// each tile's end marker (counted in its byte count), or a Huffman table
// segment of `huffmanBytes` inside each tile's stream. All tiles share one
// stream, or, `apart`, each has its own copy (the file as many times larger).
struct JpegTiles {
  int planes = 1;
  std::uint32_t tablesBytes = 0;
  std::uint32_t trailingBytes = 0;
  std::uint32_t huffmanBytes = 0;
  std::uint32_t width = 71, height = 61;
  bool apart = false;
};
Crafted TiffOfTinyJpegTiles(const JpegTiles& layout);

}  // namespace hf

// ---- PNG chunks that claim more than the file holds, or hold much ---------

namespace hf {

// The ancillary chunks that libpng reads into memory whole before it handles
// them.
inline constexpr const char* kPngWholeChunks[] = {"tEXt", "iTXt", "zTXt", "sPLT", "pCAL", "sCAL"};

// A PNG of 57 bytes: the signature, the IHDR of a 1 x 1 RGB picture, then a
// chunk of `type` that claims `claimed` bytes (at most 2^31 - 1), of which
// four follow, and the IEND chunk that ends the file.
Crafted PngOfOverlongChunk(const char* type, std::uint32_t claimed);

// The grey level of pixel (x, y) of PngWithLargeChunk's picture.
inline int LargeChunkPngGrey(int x, int y) {
  return (x * 3 + y * 7) & 0xFF;
}
// A whole grey PNG of 71 x 61 (LargeChunkPngGrey) whose IHDR is followed by
// an ancillary chunk of `type` holding `length` bytes: a keyword, its NUL
// and zeros, with the right CRC; then the pixel data and IEND.
Crafted PngWithLargeChunk(const char* type, std::uint32_t length);
// The same picture with `chunks` zTXt chunks before its pixel data, each a
// few KiB that inflate to `inflated` bytes of text.
Crafted PngOfTextBombs(std::uint32_t chunks, std::uint32_t inflated = 8'000'000);

}  // namespace hf
