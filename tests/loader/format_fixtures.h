// Fixtures of the PCX, TGA, TIFF and WebP readers, for tests, fuzz seeds and
// benchmarks: TIFF written by libtiff, WebP by libwebp's encoder and muxer,
// PCX and TGA built byte by byte in every variant the readers know (and by
// ImageMagick where it is installed); the pictures as independent decoders
// (Qt's plugins, ImageMagick) show them.
#pragma once

#include <QImage>
#include <string>
#include <vector>

#include "loader/fixtures.h"
#include "runtime/loader/picture_loader.h"

namespace ffx {

using fx::Bytes;

// A picture of at most 16 colours (indices 0-15), or of two (0 and 1).
QImage FewColours(int w, int h, int colours);

// PCX: bits per plane and planes as stored, from an indexed picture (up to
// 8 bits in all) or a true-colour one (8 bits in 3 or 4 planes).
struct PcxLayout {
  int bits = 8;
  int planes = 1;
  bool rle = true;
  int version = 5;
  int xmin = 0, ymin = 0;      // the window's origin
  int extraBytesPerLine = 0;   // padding beyond the even row length
  bool runsCrossRows = false;  // let a run go on into the next row
};
Bytes PcxFile(const QImage& image, const PcxLayout& layout);

// TGA: type 1 (colour-mapped, from an indexed picture), 2 (true-colour) or
// 3 (grey, from each pixel's red channel).
struct TgaLayout {
  int type = 2;
  bool rle = false;
  int depth = 24;        // 15, 16, 24 or 32; 8 for types 1 and 3
  int mapDepth = 24;     // of a colour map's entries
  int mapFirst = 0;      // the first entry's index
  bool topDown = false;  // descriptor bit 5
  bool rightToLeft = false;
  int alphaBits = -1;     // descriptor bits 0-3; -1: 8 for 32-bit, 1 for 16-bit, else 0
  std::string id{};       // the image ID field
  bool footer = false;    // a 2.0 footer
  int alphaType = -1;     // the extension area's alpha type (needs the footer); -1: none
  bool crossRows = true;  // run-length packets may run on into the next row
  int unusedMap = 0;      // entries of a colour map that a true-colour file carries
};
Bytes TgaFile(const QImage& image, const TgaLayout& layout);

// TIFF through libtiff.
enum class TiffColour { Rgb, Grey, GreyInverted, Palette, Cmyk, YCbCr };
enum class TiffAlpha { None, Associated, Unassociated, Unspecified };
struct TiffLayout {
  TiffColour colour = TiffColour::Rgb;
  TiffAlpha alpha = TiffAlpha::None;
  int bits = 8;
  int compression = 1;  // COMPRESSION_NONE
  bool tiled = false;
  int tileW = 32, tileH = 16;
  int rowsPerStrip = 8;
  bool planar = false;
  bool bigTiff = false;
  int jpegQuality = 90;
  // YCbCr in JPEG: the chroma's subsampling across and down (libtiff's
  // default, 2 x 2, where not given).
  int ycbcrSubsampling[2] = {0, 0};
};
// Writes the picture (indexed for a palette; bits 1, 2, 4, 8 or 16).
void WriteTiff(const std::string& path, const QImage& image, const TiffLayout& layout);

// WebP through libwebp: lossy at a quality, or lossless; alpha where the
// picture has it. method 0 is the encoder's fastest.
Bytes WebpFile(const QImage& image, bool lossless, int quality = 80, int method = 4);
// An animation on a canvas, its frames each at an offset (even numbers).
struct WebpFrame {
  QImage image;
  int x = 0, y = 0;
  bool lossless = false;
};
Bytes AnimatedWebp(int canvasW, int canvasH, const std::vector<WebpFrame>& frames);

// ImageMagick's `convert`, where it is installed.
bool HaveImageMagick();
// `convert in [args...] out`; true on success.
bool Convert(const std::string& in, const std::vector<std::string>& args, const std::string& out);
// The picture as ImageMagick shows it (auto-oriented), or a null image.
QImage MagickImage(const std::string& path);

// Netpbm's converters, where they are installed: `command` runs in a shell
// (in < in > out); the output of a decoder is a PNM file that Qt reads.
bool HaveNetpbm();
bool Netpbm(const std::string& command, const std::string& in, const std::string& out);
// The picture as a Netpbm decoder (pcxtoppm, tgatoppm) shows it, or a null
// image.
QImage NetpbmImage(const std::string& decoder, const std::string& path);

// A TIFF of one strip in old-style JPEG (compression 6) made of a baseline
// JPEG of width x height, grey or YCbCr: the JPEG as a whole stream
// (JPEGInterchangeFormat) or, with `tables`, the scan's data alone and the
// tables in their own fields.
Bytes OldStyleJpegTiff(const Bytes& jpeg, int width, int height, bool ycbcr, bool tables);

}  // namespace ffx
