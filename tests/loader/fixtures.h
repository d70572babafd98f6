// Fixtures for the loader's tests, fuzz seeds and benchmarks: pictures
// written by Qt, libpng, libjpeg and giflib, and small files built byte by
// byte for the BMP, icon and metafile variants that no writer makes.
#pragma once

#include <png.h>

#include <QImage>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace fx {

using Bytes = std::vector<std::uint8_t>;

// A picture with a colour for every pixel that is easy to tell apart: fine
// gradients and some high-frequency detail, the same every run.
QImage Pattern(int w, int h, bool alpha = false);
// The same as an 8-bit indexed picture over a fixed 256-colour palette.
QImage IndexedPattern(int w, int h);

void WriteFile(const std::string& path, const Bytes& data);
Bytes ReadFile(const std::string& path);

// A PNG through libpng of any colour type (PNG_COLOR_TYPE_*) and depth;
// `sample` gives channel `ch` of pixel (x, y) at the file's depth, one byte
// per sample below 16 bits, two from 16.
struct PngLayout {
  int width = 80, height = 70;
  int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  int depth = 8;
  bool interlaced = false;
  std::function<int(int x, int y, int ch)> sample;
  std::vector<png_color> palette;
  std::vector<png_byte> paletteAlpha;  // tRNS of a palette picture
};
void WritePng(const std::string& path, const PngLayout& layout);
// PNG through libpng: 8-bit RGBA (or RGB when the picture has no alpha),
// interlaced or not.
void WritePng(const std::string& path, const QImage& image, bool interlaced);
// GIF through giflib from an indexed picture: its palette, its indices.
void WriteGif(const std::string& path, const QImage& indexed, bool interlaced,
              int transparentIndex = -1, int left = 0, int top = 0, int screenW = 0,
              int screenH = 0);
// JPEG through libjpeg: RGB, greyscale, CMYK or YCCK, baseline or
// progressive. CMYK and YCCK take the picture's RGB as inverted C, M, Y with K
// from the blue channel.
enum class JpegKind { Rgb, Grey, Cmyk, Ycck };
void WriteJpeg(const std::string& path, const QImage& image, JpegKind kind, bool progressive,
               int quality = 90, int hSamp = 2, int vSamp = 2);
// The JPEG variants that the format tests and the fuzz seeds cover: each
// colour space, baseline and progressive, and the sampling factors of the
// first component (4:4:4, 4:2:2, 4:2:0, 4:4:0), each with its file name.
struct JpegVariant {
  JpegKind kind;
  bool progressive;
  int hSamp, vSamp;
  const char* name;
};
inline constexpr JpegVariant kJpegVariants[] = {
    {JpegKind::Rgb, false, 1, 1, "444.jpg"},   {JpegKind::Rgb, false, 2, 1, "422.jpg"},
    {JpegKind::Rgb, false, 2, 2, "420.jpg"},   {JpegKind::Rgb, true, 2, 1, "422p.jpg"},
    {JpegKind::Rgb, true, 2, 2, "420p.jpg"},   {JpegKind::Rgb, true, 1, 2, "440p.jpg"},
    {JpegKind::Grey, false, 1, 1, "grey.jpg"}, {JpegKind::Grey, true, 1, 1, "greyp.jpg"},
    {JpegKind::Cmyk, false, 1, 1, "cmyk.jpg"}, {JpegKind::Ycck, false, 2, 2, "ycck.jpg"},
    {JpegKind::Ycck, true, 2, 2, "ycckp.jpg"},
};

// Little-endian writers.
void Put16(Bytes& b, int v);
void Put32(Bytes& b, std::uint32_t v);

// A BMP file: the file header over an info header, colour table and pixels.
Bytes BmpFile(const Bytes& dib, std::size_t pixelOffsetInDib);

// A DIB (header, colour table, pixel rows) of the given header size (12 core,
// 40 info, 108 v4, 124 v5), bits per pixel and compression; rows are the
// stored rows as given (bottom-up unless topDown), each padded here.
struct DibLayout {
  int headerSize = 40;
  int width = 0;
  int height = 0;
  int bpp = 24;
  int compression = 0;
  bool topDown = false;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
  std::uint32_t masks[4] = {0, 0, 0, 0};
  bool masksAfterHeader = false;  // info header with bit fields
  int colorsUsed = 0;
  Bytes pixels;  // the pixel data as stored (rows padded by the caller)
};
Bytes Dib(const DibLayout& layout, std::size_t* pixelOffset = nullptr);

// Stored row bytes, padded to four, for an uncompressed DIB.
std::size_t Stride(int width, int bpp);

// Pixel data for a DIB of w x h at bpp, rows bottom-up unless topDown, from a
// function giving each pixel's stored value.
template <typename F>
Bytes DibRows(int w, int h, int bpp, bool topDown, F value) {
  const std::size_t stride = Stride(w, bpp);
  Bytes out;
  for (int i = 0; i < h; ++i) {
    const int y = topDown ? i : h - 1 - i;
    Bytes row(stride, 0);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t v = value(x, y);
      if (bpp < 8) {
        const int per = 8 / bpp;
        row[x / per] |= static_cast<std::uint8_t>(v << (8 - bpp * (x % per + 1)));
      } else {
        for (int k = 0; k < bpp / 8; ++k)
          row[static_cast<std::size_t>(x) * (bpp / 8) + k] =
              static_cast<std::uint8_t>(v >> (8 * k));
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// A colour table of n entries, all different (0x00RRGGBB).
std::vector<std::uint32_t> DibPalette(int n);

// RLE8 and RLE4 streams of w x h with encoded runs, absolute runs, a delta
// and the end markers.
Bytes RleRows(int w, int h, bool four);

// An indexed picture over a table of 2^bits colours.
QImage IndexedWithAlpha(int w, int h, int bits);

// An icon or cursor file of entries (each a DIB with its mask, or a PNG).
struct IconEntry {
  int width = 0;
  int height = 0;
  int bpp = 0;
  Bytes data;
};
Bytes IconFile(const std::vector<IconEntry>& entries, bool cursor);
// A DIB icon entry from a picture: colour rows at the given depth (32 with
// alpha, or 8/4/1 over the picture's palette when indexed) and the AND mask
// (set where alpha < 128).
IconEntry IconDibEntry(const QImage& image, int bpp);

// Windows metafile records.
class Wmf {
 public:
  Wmf& Rec(int fn, std::initializer_list<int> words, const Bytes& raw = {});
  Wmf& RecRaw(int fn, const Bytes& params);
  // Placeable when inch > 0, with the given frame.
  Bytes Build(int inch, int left, int top, int right, int bottom, int objects = 16) const;
  Bytes BuildPlain(int objects = 16) const;
  std::size_t RecordCount() const { return count_; }

 private:
  Bytes body_;
  std::size_t count_ = 0;
  std::uint32_t maxRecord_ = 3;
};
Bytes ColorRef(int r, int g, int b);

}  // namespace fx
