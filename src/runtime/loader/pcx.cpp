// PCX, our own reader: 1, 2, 4 or 8 bits in 1 to 4 planes, run-length coded
// or plain. Rows are stored from the top, so decoding stops after the
// region's last row; each row is walked whole (runs cross the planes).
#include <algorithm>
#include <array>
#include <vector>

#include "runtime/loader/byte_reader.h"
#include "runtime/loader/loader_internal.h"

namespace rt::loader {

namespace {

constexpr std::size_t kHeaderSize = 128;

// The colours of the 16-colour EGA palette, for version 3 files, which
// store none.
constexpr std::array<Color, 16> kEgaDefault = {
    RGB(0, 0, 0),     RGB(0, 0, 170),    RGB(0, 170, 0),    RGB(0, 170, 170),
    RGB(170, 0, 0),   RGB(170, 0, 170),  RGB(170, 85, 0),   RGB(170, 170, 170),
    RGB(85, 85, 85),  RGB(85, 85, 255),  RGB(85, 255, 85),  RGB(85, 255, 255),
    RGB(255, 85, 85), RGB(255, 85, 255), RGB(255, 255, 85), RGB(255, 255, 255)};

// What the header says of the picture and its rows.
struct Header {
  int version = 0;
  bool rle = false;
  int bits = 0;          // per pixel and plane
  int planes = 0;        // 1 to 4
  int bytesPerLine = 0;  // of one plane's row
  int paletteInfo = 0;   // 2: greyscale
  int width = 0, height = 0;
  bool trueColour = false;  // 8 bits in three or four planes
};

// A run-length or plain row reader; a run may carry on into the next row.
struct RowReader {
  ByteReader in;
  bool rle;
  std::size_t runLeft = 0;
  std::uint8_t runValue = 0;

  void Read(std::vector<std::uint8_t>& row) {
    const std::size_t rowBytes = row.size();
    for (std::size_t i = 0; i < rowBytes;) {
      if (!rle) {
        row[i++] = in.Byte();
        continue;
      }
      if (runLeft == 0) {
        const std::uint8_t v = in.Byte();
        if ((v & 0xC0) != 0xC0) {  // a byte of its own, no run to fill
          row[i++] = v;
          continue;
        }
        runLeft = v & 0x3F;
        runValue = in.Byte();
      }
      const std::size_t n = std::min(runLeft, rowBytes - i);
      std::fill_n(row.begin() + static_cast<std::ptrdiff_t>(i), n, runValue);
      i += n;
      runLeft -= n;
    }
  }
};

}  // namespace

bool LooksLikePcx(const std::uint8_t* h, std::size_t n) {
  if (n < 4 || h[0] != 0x0A) return false;
  const int version = h[1], encoding = h[2], bits = h[3];
  return (version == 0 || version == 2 || version == 3 || version == 4 || version == 5) &&
         (encoding == 0 || encoding == 1) && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
}

namespace {

// Reads the 128-byte header into h and what it says into the result, and
// refuses what this reader does not know.
Header ReadHeader(Source& source, std::uint8_t (&h)[kHeaderSize], PictureOut& out) {
  source.ReadExact(0, h, sizeof h);
  Header p;
  p.version = h[1];
  p.rle = h[2] == 1;
  p.bits = h[3];
  p.planes = h[65];
  p.bytesPerLine = Le16(h + 66);
  p.paletteInfo = Le16(h + 68);
  const std::int64_t width = std::int64_t{Le16(h + 8)} - Le16(h + 4) + 1;
  const std::int64_t height = std::int64_t{Le16(h + 10)} - Le16(h + 6) + 1;
  if (!LooksLikePcx(h, sizeof h)) Fail(msg::kUnknownFormat);
  out.Describe({width, height});
  p.width = static_cast<int>(width);
  p.height = static_cast<int>(height);
  if (p.planes < 1 || p.planes > 4) Fail(msg::kUnsupportedVariant);
  const int depth = p.bits * p.planes;
  p.trueColour = p.bits == 8 && p.planes >= 3;
  // Indices of more than 8 bits, or 16-bit colour, no writer makes.
  if (!p.trueColour && depth > 8) Fail(msg::kUnsupportedVariant);
  // A row of one plane must hold the picture's width.
  if (static_cast<std::int64_t>(p.bytesPerLine) * 8 < width * p.bits) Fail(msg::kDamaged);
  return p;
}

// The colours of an indexed picture: black and white, 16 in the header (or
// the EGA's), or 256 after a marker byte at the end of the file (grey where
// a greyscale file has none).
std::array<Color, 256> ReadPalette(Source& source, const std::uint8_t* h, const Header& p) {
  std::array<Color, 256> palette{};
  if (p.bits == 1 && p.planes == 1) {
    palette[0] = RGB(0, 0, 0);
    palette[1] = RGB(255, 255, 255);
  } else if (p.bits * p.planes <= 4) {
    for (int i = 0; i < 16; ++i)
      palette[i] =
          p.version == 3 ? kEgaDefault[i] : RGB(h[16 + 3 * i], h[17 + 3 * i], h[18 + 3 * i]);
  } else {
    std::uint8_t tail[769];
    const std::uint64_t size = source.Size();
    if (size >= kHeaderSize + sizeof tail &&
        source.ReadAt(size - sizeof tail, tail, sizeof tail) == sizeof tail && tail[0] == 0x0C) {
      for (int i = 0; i < 256; ++i)
        palette[i] = RGB(tail[1 + 3 * i], tail[2 + 3 * i], tail[3 + 3 * i]);
    } else if (p.paletteInfo == 2) {
      for (int i = 0; i < 256; ++i) palette[i] = RGB(i, i, i);
    } else {
      Fail(msg::kTruncated);
    }
  }
  return palette;
}

// Region row y from a decoded row of all planes; anyAlpha tells whether a
// fourth plane has shown anything but zero.
void WriteRow(const Header& p, const std::array<Color, 256>& palette,
              const std::vector<std::uint8_t>& row, int y, RegionSink& sink, bool& anyAlpha) {
  const std::uint8_t* plane[4] = {};
  for (int i = 0; i < p.planes; ++i)
    plane[i] = row.data() + static_cast<std::size_t>(i) * p.bytesPerLine;
  const int bits = p.bits;
  for (int x = 0; x < sink.width(); ++x) {
    if (p.trueColour) {
      const Color c = RGB(plane[0][x], plane[1][x], plane[2][x]);
      if (p.planes == 4) {
        sink.SetAlpha(x, y, c, plane[3][x]);
        anyAlpha = anyAlpha || plane[3][x] != 0;
      } else {
        sink.Set(x, y, c);
      }
      continue;
    }
    int index = 0;
    const int shift = 8 - bits - (x * bits) % 8;
    for (int i = 0; i < p.planes; ++i)
      index |= ((plane[i][(x * bits) / 8] >> shift) & ((1 << bits) - 1)) << (i * bits);
    sink.Set(x, y, palette[index & 0xFF]);
  }
}

}  // namespace

void DecodePcx(Source& source, PictureOut& out) {
  std::uint8_t h[kHeaderSize];
  const Header p = ReadHeader(source, h, out);
  std::array<Color, 256> palette{};
  if (!p.trueColour) palette = ReadPalette(source, h, p);

  RegionSink& sink = out.sink();
  const std::size_t rowBytes = static_cast<std::size_t>(p.bytesPerLine) * p.planes;
  std::vector<std::uint8_t> row(rowBytes);
  bool anyAlpha = false;  // of a four-plane picture
  RowReader rows{ByteReader(source, kHeaderSize), p.rle};
  for (int y = 0; y < sink.height(); ++y) {
    source.Spend(rowBytes);
    rows.Read(row);
    WriteRow(p, palette, row, y, sink, anyAlpha);
  }
  // A fourth plane of zeros throughout the region is no alpha (writers that
  // leave it empty): the colours show opaque.
  if (!anyAlpha) sink.IgnoreAlpha();
}

}  // namespace rt::loader
