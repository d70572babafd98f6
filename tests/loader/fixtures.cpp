/*
 * Builds synthetic pictures from fixed formulas, so the same arguments give the same pixels on
 * each run, and encodes them either through an image library straight to a path or by hand into a
 * byte vector. The hand-built formats are layered: Put16 and Put32 append fields, Stride sets the
 * row padding, Dib joins header, palette and pixels, and BmpFile or IconFile wraps the result. Dib
 * reports its pixel offset because BmpFile needs it to fill the file header. Wmf collects records
 * first and derives its headers from them when built. Sizes and offsets are computed from the
 * data, so appending order matters throughout.
 */
#include "loader/fixtures.h"

#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

// clang-format off
#include <jpeglib.h>
// clang-format on

namespace fx {

QImage Pattern(int w, int h, bool alpha) {
  QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      // The divisor is clamped to 1 so that a picture one pixel wide or high gives 0 here instead
      // of dividing by zero; otherwise the ramp runs from exactly 0 to 255.
      const int r = (x * 255) / std::max(1, w - 1);
      const int g = (y * 255) / std::max(1, h - 1);
      const int b = ((x / 4 + y / 4) % 2) ? 200 : (x * 7 + y * 13) & 0xFF;
      // Mixes transparent, partly transparent and opaque pixels: (0, 0) gets 0, while (2, 1) fails
      // the first test with 4 % 5, passes the second with 7 % 7 and gets 100. The colour under
      // alpha 0 is kept, since ARGB32 is not premultiplied.
      const int a = alpha ? ((x + 2 * y) % 5 == 0 ? 0 : ((x * 3 + y) % 7 == 0 ? 100 : 255)) : 255;
      line[x] = qRgba(r, g, b, a);
    }
  }
  return img;
}

QImage IndexedPattern(int w, int h) {
  QImage img(w, h, QImage::Format_Indexed8);
  QVector<QRgb> table;
  // Blue is the index itself, so no two entries share a colour and a mixed-up index shows in the
  // decoded picture.
  for (int i = 0; i < 256; ++i) table.push_back(qRgb((i * 37) & 0xFF, (i * 101) & 0xFF, i));
  img.setColorTable(table);
  for (int y = 0; y < h; ++y) {
    uchar* line = img.scanLine(y);
    for (int x = 0; x < w; ++x) line[x] = static_cast<uchar>((x * 3 + y * 5 + (x * y) / 7) & 0xFF);
  }
  return img;
}

void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // A failed open leaves the stream in a failed state, so this one test reports that case too.
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A path that cannot be opened gives an empty result, not an exception, so callers cannot tell it
// from an empty file.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The layout's `sample` must hold a callable, as it is called for each channel of each pixel, and
// again on each pass when interlaced.
void WritePng(const std::string& path, const PngLayout& s) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handler passed above, libpng reports a fatal error by jumping back here, so the
  // jump point has to be set before the calls that write.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    throw std::runtime_error("png write failed");
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, s.width, s.height, s.depth, s.colorType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Palette and transparency must be set before png_write_info, which writes the chunks that
  // precede the image data.
  if (!s.palette.empty())
    png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  if (!s.paletteAlpha.empty())
    png_set_tRNS(png, info, s.paletteAlpha.data(), static_cast<int>(s.paletteAlpha.size()),
                 nullptr);
  png_write_info(png, info);
  const int channels = s.colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                       : s.colorType == PNG_COLOR_TYPE_RGB     ? 3
                       : s.colorType == PNG_COLOR_TYPE_GA      ? 2
                                                               : 1;
  // Adam7 takes seven passes. The full rows are handed over on each one and libpng picks out the
  // pixels that belong to the pass.
  const int passes = s.interlaced ? png_set_interlace_handling(png) : 1;
  // Two bytes per sample is room enough for depth 16; shallower pictures use only the front of the
  // row.
  std::vector<png_byte> row(static_cast<std::size_t>(s.width) * channels * 2);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < s.height; ++y) {
      std::size_t k = 0;
      for (int x = 0; x < s.width; ++x)
        for (int ch = 0; ch < channels; ++ch) {
          const int v = s.sample(x, y, ch);
          // PNG stores 16-bit samples high byte first: 0x1234 becomes 0x12, 0x34.
          if (s.depth == 16) row[k++] = static_cast<png_byte>(v >> 8);
          row[k++] = static_cast<png_byte>(v);
        }
      png_write_row(png, row.data());
    }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

void WritePng(const std::string& path, const QImage& image, bool interlaced) {
  const QImage img = image.convertToFormat(QImage::Format_ARGB32);
  PngLayout layout;
  layout.width = img.width();
  layout.height = img.height();
  // Asks the original picture, because the converted ARGB32 copy has an alpha channel in any case
  // and would make every file RGBA.
  layout.colorType = image.hasAlphaChannel() ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
  layout.interlaced = interlaced;
  // Captures `img` by reference, which holds because WritePng finishes with the callback before
  // this function returns.
  layout.sample = [&img](int x, int y, int ch) {
    const QRgb c = reinterpret_cast<const QRgb*>(img.constScanLine(y))[x];
    return ch == 0 ? qRed(c) : ch == 1 ? qGreen(c) : ch == 2 ? qBlue(c) : qAlpha(c);
  };
  WritePng(path, layout);
}

void WriteGif(const std::string& path, const QImage& indexed, bool interlaced, int transparentIndex,
              int left, int top, int screenW, int screenH) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) throw std::runtime_error("cannot write " + path);
  std::vector<GifColorType> colors(256);
  const auto table = indexed.colorTable();
  // The map always has 256 entries, so a shorter colour table is filled up with black.
  for (int i = 0; i < 256; ++i) {
    const QRgb c = i < table.size() ? table[i] : 0;
    colors[i] = {static_cast<GifByteType>(qRed(c)), static_cast<GifByteType>(qGreen(c)),
                 static_cast<GifByteType>(qBlue(c))};
  }
  ColorMapObject* map = GifMakeMapObject(256, colors.data());
  const int w = indexed.width(), h = indexed.height();
  // Has to come before the screen descriptor, which writes the file signature; the graphic control
  // extension belongs to GIF89a.
  EGifSetGifVersion(gif, true);
  // A screen size of 0 means just large enough for the placed picture: left 10 and width 80 give
  // 90.
  EGifPutScreenDesc(gif, screenW ? screenW : left + w, screenH ? screenH : top + h, 8, 0, map);
  if (transparentIndex >= 0) {
    // The leading 1 is the flag that makes the index in the last byte count as transparent; the
    // two zeros between are the delay. Index 0 is valid, hence the negative value for none.
    GifByteType gce[4] = {1, 0, 0, static_cast<GifByteType>(transparentIndex)};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
  }
  EGifPutImageDesc(gif, left, top, w, h, interlaced, nullptr);
  std::vector<GifPixelType> line(static_cast<std::size_t>(w));
  // Copies each row into a buffer because EGifPutLine takes a non-const pointer and the source
  // picture is const.
  auto put = [&](int y) {
    const uchar* src = indexed.constScanLine(y);
    std::copy(src, src + w, line.begin());
    EGifPutLine(gif, line.data(), w);
  };
  if (interlaced) {
    // giflib writes lines in the order it gets them, so the interlaced order is made here. For a
    // height of 10 the passes send rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < h; y += kStep[pass]) put(y);
  } else {
    for (int y = 0; y < h; ++y) put(y);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
}

void WriteJpeg(const std::string& path, const QImage& image, JpegKind kind, bool progressive,
               int quality, int hSamp, int vSamp) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = static_cast<JDIMENSION>(image.width());
  c.image_height = static_cast<JDIMENSION>(image.height());
  switch (kind) {
    case JpegKind::Rgb:
      c.input_components = 3;
      c.in_color_space = JCS_RGB;
      break;
    case JpegKind::Grey:
      c.input_components = 1;
      c.in_color_space = JCS_GRAYSCALE;
      break;
    case JpegKind::Cmyk:
    case JpegKind::Ycck:
      c.input_components = 4;
      c.in_color_space = JCS_CMYK;
      break;
  }
  // Needs the input colour space set above, and overwrites the other parameters, so the quality,
  // sampling and progression choices must follow it.
  jpeg_set_defaults(&c);
  // The default for CMYK input is a CMYK file, so YCCK has to be asked for. This call also resets
  // the sampling factors, which is why they are set later.
  if (kind == JpegKind::Ycck) jpeg_set_colorspace(&c, JCS_YCCK);
  jpeg_set_quality(&c, quality, TRUE);
  if (kind != JpegKind::Grey) {
    // Only the first component changes; for Rgb that is luma against chroma at 1x1, so 2x2 here
    // gives 4:2:0 and 1x1 gives 4:4:4.
    c.comp_info[0].h_samp_factor = hSamp;
    c.comp_info[0].v_samp_factor = vSamp;
  }
  // The scan script is built from the components and colour space, so both must be final by now.
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(image.width()) * 4);
  // jpeg_write_scanlines advances next_scanline, so it serves as the row counter.
  while (c.next_scanline < c.image_height) {
    const auto* line =
        reinterpret_cast<const QRgb*>(img.constScanLine(static_cast<int>(c.next_scanline)));
    std::size_t k = 0;
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = line[x];
      switch (kind) {
        case JpegKind::Rgb:
          row[k++] = static_cast<JSAMPLE>(qRed(p));
          row[k++] = static_cast<JSAMPLE>(qGreen(p));
          row[k++] = static_cast<JSAMPLE>(qBlue(p));
          break;
        case JpegKind::Grey:
          row[k++] = static_cast<JSAMPLE>(qGray(p));
          break;
        default:
          row[k++] = static_cast<JSAMPLE>(qRed(p));
          row[k++] = static_cast<JSAMPLE>(qGreen(p));
          // Blue feeds both Y and K, each kept within 128 to 255: blue 200 gives Y 155 and K 228.
          row[k++] = static_cast<JSAMPLE>(255 - qBlue(p) / 2);
          row[k++] = static_cast<JSAMPLE>(128 + qBlue(p) / 2);
          break;
      }
    }
    JSAMPROW rp = row.data();
    jpeg_write_scanlines(&c, &rp, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

// Keeps the low 16 bits only; a negative value comes out in two's complement, so -2 is written as
// FE FF.
void Put16(Bytes& b, int v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void Put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

// Rounds the row's bits up to whole 32-bit units: 3 pixels at 24 bpp are 72 bits, which take 3
// units or 12 bytes.
std::size_t Stride(int width, int bpp) {
  return ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4;
}

Bytes Dib(const DibLayout& s, std::size_t* pixelOffset) {
  Bytes b;
  // The core header has 16-bit sizes and three-byte palette entries (blue, green, red). It has no
  // field for compression, and `topDown` is not looked at in this branch.
  if (s.headerSize == 12) {
    Put32(b, 12);
    Put16(b, s.width);
    Put16(b, s.height);
    Put16(b, 1);
    Put16(b, s.bpp);
    for (std::uint32_t c : s.palette) {
      b.push_back(static_cast<std::uint8_t>(c & 0xFF));
      b.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
      b.push_back(static_cast<std::uint8_t>((c >> 16) & 0xFF));
    }
  } else {
    Put32(b, static_cast<std::uint32_t>(s.headerSize));
    Put32(b, static_cast<std::uint32_t>(s.width));
    // A negative height marks top-down rows. The pixels are not reordered here, so the caller must
    // supply them in the matching order.
    Put32(b, static_cast<std::uint32_t>(s.topDown ? -s.height : s.height));
    Put16(b, 1);
    Put16(b, s.bpp);
    Put32(b, static_cast<std::uint32_t>(s.compression));
    Put32(b, static_cast<std::uint32_t>(s.pixels.size()));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, static_cast<std::uint32_t>(s.colorsUsed));
    Put32(b, 0);
    if (s.headerSize > 40) {
      for (int i = 0; i < 4; ++i) Put32(b, s.masks[i]);
      // The four masks bring the header from 40 to 56 bytes, so the colour space tag goes in first
      // and zeros fill the rest: 48 of them for a 108-byte header.
      while (b.size() < static_cast<std::size_t>(s.headerSize)) {
        if (b.size() == 56) {
          Put32(b, 0x73524742);  // 'sRGB'
          continue;
        }
        b.push_back(0);
      }
    }
    // These masks lie outside the stated header size, between header and palette, and so push the
    // pixel offset up by 12.
    if (s.masksAfterHeader)
      for (int i = 0; i < 3; ++i) Put32(b, s.masks[i]);
    for (std::uint32_t c : s.palette) Put32(b, c);
  }
  if (pixelOffset) *pixelOffset = b.size();
  b.insert(b.end(), s.pixels.begin(), s.pixels.end());
  return b;
}

// Both stored numbers count from the start of the file, hence the 14 bytes of file header added to
// each: a pixel offset of 40 in the DIB is stored as 54.
Bytes BmpFile(const Bytes& dib, std::size_t pixelOffsetInDib) {
  Bytes b = {'B', 'M'};
  Put32(b, static_cast<std::uint32_t>(14 + dib.size()));
  Put32(b, 0);
  Put32(b, static_cast<std::uint32_t>(14 + pixelOffsetInDib));
  b.insert(b.end(), dib.begin(), dib.end());
  return b;
}

Bytes IconFile(const std::vector<IconEntry>& entries, bool cursor) {
  Bytes b;
  Put16(b, 0);
  Put16(b, cursor ? 2 : 1);
  Put16(b, static_cast<int>(entries.size()));
  // Picture data starts after the 6-byte header and 16 bytes per directory entry, at 38 for two
  // entries. The last loop must append the data in this same order for the offsets to hold.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
  for (const IconEntry& e : entries) {
    // The size field is one byte, in which 0 stands for 256.
    b.push_back(static_cast<std::uint8_t>(e.width >= 256 ? 0 : e.width));
    b.push_back(static_cast<std::uint8_t>(e.height >= 256 ? 0 : e.height));
    // The colour count is a byte as well: 4 bpp gives 16, while the 256 of 8 bpp wraps to 0.
    b.push_back(e.bpp <= 8 ? static_cast<std::uint8_t>((1 << e.bpp) & 0xFF) : 0);
    b.push_back(0);
    Put16(b, cursor ? 3 : 1);  // planes, or the hotspot's x
    Put16(b, cursor ? 4 : e.bpp);
    Put32(b, static_cast<std::uint32_t>(e.data.size()));
    Put32(b, offset);
    offset += static_cast<std::uint32_t>(e.data.size());
  }
  for (const IconEntry& e : entries) b.insert(b.end(), e.data.begin(), e.data.end());
  return b;
}

// At 8 bpp or less the picture must be indexed, since the colour rows take its pixel indices; the
// mask comes from the ARGB copy at any depth.
IconEntry IconDibEntry(const QImage& image, int bpp) {
  const int w = image.width(), h = image.height();
  IconEntry e{w, h, bpp, {}};
  Bytes& b = e.data;
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(w));
  // An icon's DIB states twice the height, to cover the colour rows and the mask rows below them.
  Put32(b, static_cast<std::uint32_t>(2 * h));
  Put16(b, 1);
  Put16(b, bpp);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  if (bpp <= 8) {
    const auto table = image.colorTable();
    // The colours-used field above is 0, which means a full table, so missing entries are written
    // as black. The alpha byte is cleared because the fourth byte of an entry is reserved.
    for (int i = 0; i < (1 << bpp); ++i) Put32(b, i < table.size() ? (table[i] & 0xFFFFFFu) : 0);
  }
  const std::size_t stride = Stride(w, bpp);
  for (int y = h - 1; y >= 0; --y) {
    Bytes row(stride, 0);
    for (int x = 0; x < w; ++x) {
      if (bpp == 32) {
        const QRgb p = argb.pixel(x, y);
        row[4 * x] = static_cast<std::uint8_t>(qBlue(p));
        row[4 * x + 1] = static_cast<std::uint8_t>(qGreen(p));
        row[4 * x + 2] = static_cast<std::uint8_t>(qRed(p));
        row[4 * x + 3] = static_cast<std::uint8_t>(qAlpha(p));
      } else if (bpp == 24) {
        const QRgb p = argb.pixel(x, y);
        row[3 * x] = static_cast<std::uint8_t>(qBlue(p));
        row[3 * x + 1] = static_cast<std::uint8_t>(qGreen(p));
        row[3 * x + 2] = static_cast<std::uint8_t>(qRed(p));
      } else {
        const int index = image.pixelIndex(x, y) & ((1 << bpp) - 1);
        const int per = 8 / bpp;
        // The leftmost pixel takes the highest bits: at 4 bpp, x = 3 falls in byte 1 with shift 0,
        // the low half.
        row[x / per] |= static_cast<std::uint8_t>(index << (8 - bpp * (x % per + 1)));
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  const std::size_t maskStride = Stride(w, 1);
  for (int y = h - 1; y >= 0; --y) {
    // One bit per pixel, leftmost highest, with rows padded to four bytes like the colour rows: x
    // = 10 sets 0x20 in byte 1.
    Bytes row(maskStride, 0);
    for (int x = 0; x < w; ++x)
      if (qAlpha(argb.pixel(x, y)) < 128) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    b.insert(b.end(), row.begin(), row.end());
  }
  return e;
}

// Red ends up in the first byte: (1, 2, 3) gives 01 02 03 00.
Bytes ColorRef(int r, int g, int b) {
  Bytes out;
  Put32(out, static_cast<std::uint32_t>(r | (g << 8) | (b << 16)));
  return out;
}

// Words are written in the order given, so the caller lists them as they stand in the file; `raw`
// follows them.
Wmf& Wmf::Rec(int fn, std::initializer_list<int> words, const Bytes& raw) {
  Bytes p;
  for (int w : words) Put16(p, w);
  p.insert(p.end(), raw.begin(), raw.end());
  return RecRaw(fn, p);
}

Wmf& Wmf::RecRaw(int fn, const Bytes& params) {
  Bytes p = params;
  // Record sizes count 16-bit words, so an odd parameter block gets a zero byte. Five bytes become
  // six, and the size is 3 words of header plus 3, or 6.
  if (p.size() % 2) p.push_back(0);
  const std::uint32_t words = static_cast<std::uint32_t>(3 + p.size() / 2);
  Put32(body_, words);
  Put16(body_, fn);
  body_.insert(body_.end(), p.begin(), p.end());
  maxRecord_ = std::max(maxRecord_, words);
  ++count_;
  return *this;
}

Bytes Wmf::BuildPlain(int objects) const {
  Bytes b;
  // The end record goes on a copy, so building leaves the object unchanged and more records can be
  // added afterwards. That record is not in RecordCount, and its 3 words are why maxRecord_ starts
  // at 3.
  Bytes body = body_;
  Put32(body, 3);
  Put16(body, 0);  // EOF
  Put16(b, 1);
  Put16(b, 9);
  Put16(b, 0x0300);
  Put32(b, static_cast<std::uint32_t>(9 + body.size() / 2));
  Put16(b, objects);
  Put32(b, maxRecord_);
  Put16(b, 0);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes Wmf::Build(int inch, int left, int top, int right, int bottom, int objects) const {
  Bytes plain = BuildPlain(objects);
  // Without a positive inch the frame arguments are ignored and no placeable header is written.
  if (inch <= 0) return plain;
  Bytes b;
  Put32(b, 0x9AC6CDD7u);
  Put16(b, 0);
  Put16(b, left);
  Put16(b, top);
  Put16(b, right);
  Put16(b, bottom);
  Put16(b, inch);
  Put32(b, 0);
  int sum = 0;
  // The checksum is the XOR of the ten 16-bit words before it, so it must be taken before anything
  // else is appended.
  for (std::size_t i = 0; i < b.size(); i += 2) sum ^= b[i] | (b[i + 1] << 8);
  Put16(b, sum);
  b.insert(b.end(), plain.begin(), plain.end());
  return b;
}

// The multipliers are odd, so entries stay distinct up to n = 256. Entry 1 is 0x003561F4.
std::vector<std::uint32_t> DibPalette(int n) {
  std::vector<std::uint32_t> p;
  for (int i = 0; i < n; ++i)
    p.push_back(static_cast<std::uint32_t>(((i * 53) & 0xFF) << 16 | ((i * 97) & 0xFF) << 8 |
                                           ((255 - i * 11) & 0xFF)));
  return p;
}

Bytes RleRows(int w, int h, bool four) {
  Bytes b;
  for (int y = 0; y < h; ++y) {
    int x = 0;
    if (y == 5) {  // a delta skips part of this row and the next one
      // Moves 10 pixels right and 1 row on; y and x follow so that generator and decoder stay in
      // step. Row 5 and the first 10 pixels of row 6 get no data, and the target is inside the
      // picture when w is over 10 and h at least 7.
      b.insert(b.end(), {0, 2, 10, 1});
      y += 1;
      x = 10;
    }
    while (x < w) {
      const int n = std::min(w - x, (x / 7 + y) % 3 == 0 ? 12 : 5);
      // After a zero byte the values 0, 1 and 2 are the end-of-line, end-of-bitmap and delta
      // codes, so an absolute run needs at least 3 pixels.
      if ((x + y) % 2 == 0 && n >= 3) {  // absolute run
        b.push_back(0);
        b.push_back(static_cast<std::uint8_t>(n));
        // RLE4 packs two pixels in a byte, so 5 pixels take 3 bytes; the pad below then brings the
        // run to an even length.
        const int bytes = four ? (n + 1) / 2 : n;
        for (int i = 0; i < bytes; ++i)
          b.push_back(
              four ? static_cast<std::uint8_t>(((x + 2 * i) % 16) << 4 | ((x + 2 * i + 1) % 16))
                   : static_cast<std::uint8_t>((x + i + y) & 0xFF));
        if (bytes % 2) b.push_back(0);
      } else {
        // An encoded run is a count and one byte; in RLE4 its two halves are two colours that
        // alternate along the run.
        b.push_back(static_cast<std::uint8_t>(n));
        b.push_back(
            static_cast<std::uint8_t>(four ? ((y % 16) << 4 | ((y + 5) % 16)) : (y * 9) & 0xFF));
      }
      x += n;
    }
    b.insert(b.end(), {0, 0});
  }
  b.insert(b.end(), {0, 1});
  return b;
}

// The table colours are opaque, since qRgb sets alpha to 255, so IconDibEntry gives such a picture
// an empty mask. `bits` may be at most 8, the index size of the format.
QImage IndexedWithAlpha(int w, int h, int bits) {
  QImage img(w, h, QImage::Format_Indexed8);
  QVector<QRgb> table;
  for (int i = 0; i < (1 << bits); ++i)
    table.push_back(qRgb((i * 71) & 0xFF, (i * 29) & 0xFF, (i * 113) & 0xFF));
  img.setColorTable(table);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, static_cast<uint>((x + y * 3) % (1 << bits)));
  return img;
}

}  // namespace fx
