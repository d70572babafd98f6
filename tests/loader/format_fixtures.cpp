/*
 * Builds picture files in memory or on disk from a QImage, with layout options that choose the
 * variant of the format, and obtains reference pictures of such files from ImageMagick or Netpbm.
 * The PCX, TGA and old-style JPEG TIFF writers lay out the bytes by hand, which gives them control
 * over packets, padding and tables, while other TIFF files and WebP go through libtiff, libwebp
 * and its muxer. The encoders of one file take the options as given and mostly do not check them,
 * so a caller must pass combinations the format can hold. The external tools run through the shell
 * with quoted paths, and a failed run gives a null image or false, not an exception.
 */
#include "loader/format_fixtures.h"

#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace ffx {

namespace {

void Put16(Bytes& b, int v) {
  fx::Put16(b, v);
}

// Makes one shell word of any text: a quote inside closes the quoted part, adds an escaped quote
// and opens it again, so that a'b becomes 'a'\''b'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Run-length coding of PCX bytes: runs of up to 63, and any byte with its
// top two bits set as a run of one.
void PcxRle(const Bytes& in, Bytes& out) {
  for (std::size_t i = 0; i < in.size();) {
    // A run stops at 63 because the count has six bits. Seventy equal bytes v give FF v C7 v, a
    // lone 0x10 stays as it is, and a lone 0xC1 becomes C1 C1, since by itself it would read as a
    // count.
    std::size_t n = 1;
    while (i + n < in.size() && n < 63 && in[i + n] == in[i]) ++n;
    if (n > 1 || (in[i] & 0xC0) == 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 | n));
    out.push_back(in[i]);
    i += n;
  }
}

}  // namespace

// An indexed picture whose indices mix short runs with changing pixels, so that run-length coders
// produce both kinds of output. In row 0 with 16 colours the indices are 0 0 0 7 7 7 14 14 14 5 5
// 5; further down the x * y term breaks up the runs. At most 256 colours fit the format.
QImage FewColours(int w, int h, int colours) {
  QImage img(w, h, QImage::Format_Indexed8);
  QVector<QRgb> table;
  if (colours == 2) {
    table = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
  } else {
    for (int i = 0; i < colours; ++i)
      table.push_back(qRgb((i * 53 + 20) & 0xFF, (i * 97 + 5) & 0xFF, (i * 31 + 140) & 0xFF));
  }
  img.setColorTable(table);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, ((x / 3) * 7 + (y / 2) * 3 + x * y) % colours);
  return img;
}

// ---- PCX -------------------------------------------------------------------

Bytes PcxFile(const QImage& image, const PcxLayout& l) {
  const int w = image.width(), h = image.height();
  // Decides what the planes hold: with 8 bits and at least three planes each is one colour
  // channel, otherwise each holds some bits of the colour index and `image` must be an indexed
  // picture.
  const bool trueColour = l.bits == 8 && l.planes >= 3;
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  // Bytes of one plane's row, rounded up to an even number: 17 pixels of 1 bit need 3 bytes and
  // get 4. The extra bytes are added after the rounding and stay zero, as padding that a reader
  // must skip.
  const int bytesPerLine = ((w * l.bits + 7) / 8 + 1) / 2 * 2 + l.extraBytesPerLine;
  Bytes b;
  b.push_back(0x0A);
  b.push_back(static_cast<std::uint8_t>(l.version));
  b.push_back(l.rle ? 1 : 0);
  b.push_back(static_cast<std::uint8_t>(l.bits));
  Put16(b, l.xmin);
  Put16(b, l.ymin);
  // The window's corners are inclusive, hence the - 1: xmin 5 and width 10 give xmax 14.
  Put16(b, l.xmin + w - 1);
  Put16(b, l.ymin + h - 1);
  Put16(b, 72);
  Put16(b, 72);
  // The header has room for 16 colours only; entries beyond the picture's own table are black.
  for (int i = 0; i < 16; ++i) {
    const QRgb c = i < image.colorCount() ? image.color(i) : qRgb(0, 0, 0);
    b.push_back(static_cast<std::uint8_t>(qRed(c)));
    b.push_back(static_cast<std::uint8_t>(qGreen(c)));
    b.push_back(static_cast<std::uint8_t>(qBlue(c)));
  }
  b.push_back(0);
  b.push_back(static_cast<std::uint8_t>(l.planes));
  Put16(b, bytesPerLine);
  Put16(b, 1);
  // Fills the header to its fixed 128 bytes; the pixel data must start exactly there.
  b.resize(128, 0);
  Bytes all;
  for (int y = 0; y < h; ++y) {
    Bytes row(static_cast<std::size_t>(bytesPerLine) * l.planes, 0);
    for (int p = 0; p < l.planes; ++p)
      for (int x = 0; x < w; ++x) {
        std::uint8_t* plane = row.data() + static_cast<std::size_t>(p) * bytesPerLine;
        if (trueColour) {
          const QRgb c = argb.pixel(x, y);
          // The planes follow in the order red, green, blue, alpha, so a true-colour layout may
          // have three or four planes and no more.
          const int v[4] = {qRed(c), qGreen(c), qBlue(c), qAlpha(c)};
          plane[x] = static_cast<std::uint8_t>(v[p]);
          continue;
        }
        const int index = image.pixelIndex(x, y);
        // Plane p takes the p-th group of bits of the index, lowest first. With 1 bit and 4
        // planes, index 5 (binary 0101) sets the pixel's bit in planes 0 and 2.
        const int v = (index >> (p * l.bits)) & ((1 << l.bits) - 1);
        // The leftmost pixel sits in the highest bits: at 1 bit per pixel, x = 10 goes to byte 1,
        // shifted left by 5. The OR relies on the row starting out as zeros.
        plane[(x * l.bits) / 8] |= static_cast<std::uint8_t>(v << (8 - l.bits - (x * l.bits) % 8));
      }
    if (!l.rle)
      b.insert(b.end(), row.begin(), row.end());
    else if (l.runsCrossRows)
      all.insert(all.end(), row.begin(), row.end());
    else
      PcxRle(row, b);
  }
  // Packing all rows in one go lets a run continue from the end of one row into the next. Packed
  // row by row, a run can still pass from one plane to the next, but ends with the row.
  if (l.rle && l.runsCrossRows) PcxRle(all, b);
  // Indices of 8 bits in all reach beyond the header's 16 colours, so the full table of 256
  // follows the pixels: the marker byte 0x0C and 768 bytes, the last 769 of the file.
  if (!trueColour && l.bits * l.planes == 8) {
    b.push_back(0x0C);
    for (int i = 0; i < 256; ++i) {
      const QRgb c = i < image.colorCount() ? image.color(i) : qRgb(0, 0, 0);
      b.push_back(static_cast<std::uint8_t>(qRed(c)));
      b.push_back(static_cast<std::uint8_t>(qGreen(c)));
      b.push_back(static_cast<std::uint8_t>(qBlue(c)));
    }
  }
  return b;
}

// ---- TGA -------------------------------------------------------------------

Bytes TgaFile(const QImage& image, const TgaLayout& l) {
  const int w = image.width(), h = image.height();
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  // A negative alphaBits means the usual number for the depth: 8 for 32 bits, 1 for 16 and none
  // for the others. A given value only changes the descriptor, not the pixels written.
  const int alphaBits = l.alphaBits >= 0 ? l.alphaBits : l.depth == 32 ? 8 : l.depth == 16 ? 1 : 0;
  const bool mapped = l.type == 1;
  const bool hasMap = mapped || l.unusedMap > 0;
  Bytes b;
  // The length of the id has one byte, so the id may have at most 255 characters.
  b.push_back(static_cast<std::uint8_t>(l.id.size()));
  b.push_back(hasMap ? 1 : 0);
  // Run-length types are the plain ones plus 8, for example 10 for packed true colour (2).
  b.push_back(static_cast<std::uint8_t>(l.type + (l.rle ? 8 : 0)));
  Put16(b, mapped ? l.mapFirst : 0);
  Put16(b, mapped ? image.colorCount() : l.unusedMap);
  b.push_back(static_cast<std::uint8_t>(hasMap ? l.mapDepth : 0));
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, w);
  Put16(b, h);
  b.push_back(static_cast<std::uint8_t>(l.depth));
  // The descriptor byte: the low four bits count the alpha bits, 0x10 marks rows stored from the
  // right and 0x20 rows stored from the top. The pixel loop below must use the same two flags.
  b.push_back(
      static_cast<std::uint8_t>(alphaBits | (l.rightToLeft ? 0x10 : 0) | (l.topDown ? 0x20 : 0)));
  b.insert(b.end(), l.id.begin(), l.id.end());
  // Writes one colour for the map or a pixel. At 15 and 16 bits each channel keeps its top five
  // bits: (255, 128, 0) gives 0x7E00, or 0xFE00 at 16 bits with an alpha of 128 or more. Other
  // depths store blue, green, red, and alpha at 32 bits.
  auto entry = [](Bytes& out, QRgb c, int depth) {
    if (depth == 15 || depth == 16) {
      const int v = ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3) |
                    (depth == 16 && qAlpha(c) >= 128 ? 0x8000 : 0);
      fx::Put16(out, v);
      return;
    }
    out.push_back(static_cast<std::uint8_t>(qBlue(c)));
    out.push_back(static_cast<std::uint8_t>(qGreen(c)));
    out.push_back(static_cast<std::uint8_t>(qRed(c)));
    if (depth == 32) out.push_back(static_cast<std::uint8_t>(qAlpha(c)));
  };
  if (mapped)
    for (int i = 0; i < image.colorCount(); ++i) entry(b, image.color(i), l.mapDepth);
  // A picture that is not mapped may still carry a map; its pixels do not refer to it, and a
  // reader must step over it to find them.
  for (int i = 0; i < l.unusedMap; ++i) entry(b, qRgb(i, 255 - i, 7), l.mapDepth);
  // One pixel as stored. A mapped pixel is a single byte that counts from mapFirst, so mapFirst
  // plus the number of colours must not exceed 256.
  auto pixel = [&](int x, int y) {
    Bytes p;
    if (mapped)
      p.push_back(static_cast<std::uint8_t>(image.pixelIndex(x, y) + l.mapFirst));
    else if (l.type == 3)
      p.push_back(static_cast<std::uint8_t>(qRed(argb.pixel(x, y))));
    else
      entry(p, argb.pixel(x, y), l.depth);
    return p;
  };
  // Pixels in stored order, each `bytes` long, then packed.
  const std::size_t bytes = pixel(0, 0).size();
  Bytes px;
  px.reserve(static_cast<std::size_t>(w) * h * bytes);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      // Turns the position in the file into one in the picture. Without topDown the last row comes
      // first: of three rows, r = 0 reads y = 2.
      const Bytes p = pixel(l.rightToLeft ? w - 1 - c : c, l.topDown ? r : h - 1 - r);
      px.insert(px.end(), p.begin(), p.end());
    }
  if (!l.rle) {
    b.insert(b.end(), px.begin(), px.end());
  } else {
    const std::size_t n = px.size() / bytes;
    auto at = [&](std::size_t i) { return px.data() + i * bytes; };
    auto same = [&](std::size_t i, std::size_t j) { return std::memcmp(at(i), at(j), bytes) == 0; };
    for (std::size_t i = 0; i < n;) {
      // Packets stop at the end of the row unless crossRows is set; with w = 10, pixel 23 may only
      // be packed up to pixel 30.
      const std::size_t rowEnd = l.crossRows ? n : (i / w + 1) * w;
      std::size_t run = 1;
      while (i + run < rowEnd && run < 128 && same(i + run, i)) ++run;
      if (run >= 2) {
        // The top bit marks a run and the other seven hold its length less one, so 128 pixels give
        // 0xFF. The pixel follows once.
        b.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
        b.insert(b.end(), at(i), at(i) + bytes);
        i += run;
        continue;
      }
      // A raw packet grows until the next two pixels are equal, which leaves them to a run. A B C
      // C becomes header 0x01 with A and B, then header 0x81 with C.
      std::size_t raw = 1;
      while (i + raw < rowEnd && raw < 128 && !(i + raw + 1 < rowEnd && same(i + raw, i + raw + 1)))
        ++raw;
      b.push_back(static_cast<std::uint8_t>(raw - 1));
      b.insert(b.end(), at(i), at(i) + raw * bytes);
      i += raw;
    }
  }
  if (l.footer) {
    // An offset of 0 in the footer says that there is no extension area.
    std::uint32_t ext = 0;
    if (l.alphaType >= 0) {
      // The area's offset counts from the start of the file, so it is taken before the area is
      // appended.
      ext = static_cast<std::uint32_t>(b.size());
      Bytes e(495, 0);
      // The area begins with its own size, low byte first, and ends with the byte that tells how
      // alpha is to be understood.
      e[0] = 495 & 0xFF;
      e[1] = 495 >> 8;
      e[494] = static_cast<std::uint8_t>(l.alphaType);
      b.insert(b.end(), e.begin(), e.end());
    }
    fx::Put32(b, ext);
    fx::Put32(b, 0);
    const char sig[] = "TRUEVISION-XFILE.";
    // sizeof counts the closing zero byte, which belongs to the signature: 18 bytes, and 26 for
    // the whole footer with its two offsets.
    b.insert(b.end(), sig, sig + sizeof sig);
  }
  return b;
}

// ---- TIFF ------------------------------------------------------------------

void WriteTiff(const std::string& path, const QImage& image, const TiffLayout& l) {
  const int w = image.width(), h = image.height();
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  TIFF* tif = TIFFOpen(path.c_str(), l.bigTiff ? "w8" : "w");
  if (!tif) throw std::runtime_error("cannot write " + path);
  // Number of colour samples without alpha; it is also the index of the alpha sample, which
  // follows them. Grey and palette pictures keep the 1.
  int colour = 1;
  std::uint16_t photometric = PHOTOMETRIC_RGB;
  switch (l.colour) {
    case TiffColour::Rgb:
      colour = 3;
      break;
    case TiffColour::YCbCr:
      colour = 3;
      photometric = PHOTOMETRIC_YCBCR;
      break;
    case TiffColour::Grey:
      photometric = PHOTOMETRIC_MINISBLACK;
      break;
    case TiffColour::GreyInverted:
      photometric = PHOTOMETRIC_MINISWHITE;
      break;
    case TiffColour::Palette:
      photometric = PHOTOMETRIC_PALETTE;
      break;
    case TiffColour::Cmyk:
      colour = 4;
      photometric = PHOTOMETRIC_SEPARATED;
      break;
  }
  const bool alpha = l.alpha != TiffAlpha::None;
  const int spp = colour + (alpha ? 1 : 0);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(w));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(h));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(l.bits));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(spp));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<std::uint16_t>(l.compression));
  // The codec's own fields exist only once the compression is set, so these calls must come after
  // it.
  if (l.compression == COMPRESSION_JPEG) {
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, l.jpegQuality);
    if (l.colour == TiffColour::YCbCr && l.ycbcrSubsampling[0] > 0)
      TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, static_cast<std::uint16_t>(l.ycbcrSubsampling[0]),
                   static_cast<std::uint16_t>(l.ycbcrSubsampling[1]));
    // Has the JPEG codec convert between RGB and YCbCr itself, which is why the rows handed over
    // below hold RGB for this case.
    if (l.colour == TiffColour::YCbCr) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  if (alpha) {
    const std::uint16_t type = l.alpha == TiffAlpha::Associated     ? EXTRASAMPLE_ASSOCALPHA
                               : l.alpha == TiffAlpha::Unassociated ? EXTRASAMPLE_UNASSALPHA
                                                                    : EXTRASAMPLE_UNSPECIFIED;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &type);
  }
  std::vector<std::uint16_t> map[3];
  if (l.colour == TiffColour::Palette) {
    // The three maps need 2^bits entries each, however few colours the picture has; the rest stay
    // black.
    for (auto& m : map) m.assign(static_cast<std::size_t>(1) << l.bits, 0);
    for (int i = 0; i < std::min<int>(image.colorCount(), 1 << l.bits); ++i) {
      // TIFF maps have 16 bits per channel; the factor 257 takes 255 to exactly 65535.
      map[0][i] = static_cast<std::uint16_t>(qRed(image.color(i)) * 257);
      map[1][i] = static_cast<std::uint16_t>(qGreen(image.color(i)) * 257);
      map[2][i] = static_cast<std::uint16_t>(qBlue(image.color(i)) * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
  }
  if (l.tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, static_cast<std::uint32_t>(l.tileW));
    TIFFSetField(tif, TIFFTAG_TILELENGTH, static_cast<std::uint32_t>(l.tileH));
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(l.rowsPerStrip));
  }
  // Sample s of pixel (x, y) at the file's depth.
  auto sample = [&](int x, int y, int s) -> std::uint32_t {
    const QRgb c = argb.pixel(x, y);
    const int a = qAlpha(c);
    int v8 = 0;
    if (s == colour) {
      v8 = a;
    } else {
      switch (l.colour) {
        case TiffColour::Rgb:
        case TiffColour::YCbCr:
          v8 = s == 0 ? qRed(c) : s == 1 ? qGreen(c) : qBlue(c);
          break;
        case TiffColour::Grey:
          v8 = qRed(c);
          break;
        case TiffColour::GreyInverted:
          v8 = 255 - qRed(c);
          break;
        case TiffColour::Palette:
          // An index is returned at once, as scaling or premultiplying it would point to another
          // colour.
          return static_cast<std::uint32_t>(image.pixelIndex(x, y));
        case TiffColour::Cmyk:
          v8 = s == 0 ? 255 - qRed(c) : s == 1 ? 255 - qGreen(c) : s == 2 ? 255 - qBlue(c) : 0;
          // Black gets a pattern of 0 to 63 from the position, not from the picture, so the file's
          // colours are darker than `image` and a reference has to take this plane into account.
          if (s == 3) v8 = (x * 7 + y) & 0x3F;
          break;
      }
      // Associated alpha stores colours already multiplied by it, rounded to the nearest: 200 with
      // alpha 128 gives 100. The alpha sample itself is left alone.
      if (l.alpha == TiffAlpha::Associated) v8 = (v8 * a + 127) / 255;
    }
    if (l.bits == 16) {
      // Values between the 257 steps, so that rounding shows.
      const int v = v8 * 257 + ((x * 31 + y * 17 + s * 11) % 257) - 128;
      return static_cast<std::uint32_t>(std::clamp(v, 0, 65535));
    }
    return static_cast<std::uint32_t>(v8 >> (8 - l.bits));
  };
  // Stores v as the i-th sample, not pixel, of the row. 16-bit values go in the machine's byte
  // order, which libtiff expects. Smaller samples are ORed in from the high bits down, so the row
  // must be zeroed first: at 4 bits, sample 3 is the low half of byte 1.
  auto pack = [&](std::vector<std::uint8_t>& out, std::size_t i, std::uint32_t v) {
    if (l.bits == 16) {
      const auto v16 = static_cast<std::uint16_t>(v);
      std::memcpy(out.data() + 2 * i, &v16, 2);
    } else if (l.bits == 8) {
      out[i] = static_cast<std::uint8_t>(v);
    } else {
      const std::size_t bit = i * l.bits;
      out[bit / 8] |= static_cast<std::uint8_t>(v << (8 - l.bits - bit % 8));
    }
  };
  // Separate planes take one pass per sample with one value per pixel; otherwise a single pass
  // writes all samples side by side.
  const int planes = l.planar ? spp : 1, per = l.planar ? 1 : spp;
  if (l.tiled) {
    // libtiff derives the sizes from the fields, so they are asked for only after all of these are
    // set.
    std::vector<std::uint8_t> tile(TIFFTileSize(tif));
    const std::size_t rowBytes = TIFFTileRowSize(tif);
    for (int p = 0; p < planes; ++p)
      for (int ty = 0; ty < h; ty += l.tileH)
        for (int tx = 0; tx < w; tx += l.tileW) {
          std::fill(tile.begin(), tile.end(), 0);
          // Edge pixels fill the tiles' parts outside the picture, as
          // encoders do, so that a lossy codec does not bleed black in.
          for (int y = ty; y < ty + l.tileH; ++y) {
            std::vector<std::uint8_t> row(rowBytes, 0);
            for (int x = tx; x < tx + l.tileW; ++x)
              for (int s = 0; s < per; ++s)
                pack(row, static_cast<std::size_t>(x - tx) * per + s,
                     sample(std::min(x, w - 1), std::min(y, h - 1), l.planar ? p : s));
            std::copy(row.begin(), row.end(), tile.begin() + (y - ty) * rowBytes);
          }
          TIFFWriteTile(tif, tile.data(), tx, ty, 0, static_cast<std::uint16_t>(p));
        }
  } else {
    const std::size_t lineBytes = TIFFScanlineSize(tif);
    for (int p = 0; p < planes; ++p)
      for (int y = 0; y < h; ++y) {
        std::vector<std::uint8_t> row(lineBytes, 0);
        for (int x = 0; x < w; ++x)
          for (int s = 0; s < per; ++s)
            pack(row, static_cast<std::size_t>(x) * per + s, sample(x, y, l.planar ? p : s));
        // Rows go out in ascending order and one plane after the other, since compressed strips
        // cannot be written at random.
        TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y),
                          static_cast<std::uint16_t>(p));
      }
  }
  // Closing also writes the last strip and the directory; before this the file is not readable.
  TIFFClose(tif);
}

// ---- WebP ------------------------------------------------------------------

Bytes WebpFile(const QImage& image, bool lossless, int quality, int method) {
  // This format has the bytes in the order R, G, B, A in memory, as the import below expects.
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = lossless ? 1 : 0;
  config.quality = static_cast<float>(quality);
  config.method = method;
  config.exact = 1;  // keep the colour of transparent pixels as it is
  WebPPicture pic;
  WebPPictureInit(&pic);
  // Keeps the pixels as ARGB; otherwise the import would convert them to YUV with less colour
  // detail, and lossless files would not be exact.
  pic.use_argb = 1;
  pic.width = image.width();
  pic.height = image.height();
  WebPPictureImportRGBA(&pic, rgba.constBits(), static_cast<int>(rgba.bytesPerLine()));
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  pic.writer = WebPMemoryWrite;
  pic.custom_ptr = &writer;
  // The result is only looked at after the picture and the writer's buffer are released, so that
  // the throw leaks neither.
  const bool ok = WebPEncode(&config, &pic);
  WebPPictureFree(&pic);
  Bytes out(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  if (!ok) throw std::runtime_error("WebP encoding failed");
  return out;
}

// Encodes each frame as a WebP of its own and joins them on one canvas. The container stores
// offsets halved, so the frames' x and y should be even.
Bytes AnimatedWebp(int canvasW, int canvasH, const std::vector<WebpFrame>& frames) {
  WebPMux* mux = WebPMuxNew();
  std::vector<Bytes> bitstreams;
  bitstreams.reserve(frames.size());
  for (const WebpFrame& f : frames) {
    bitstreams.push_back(WebpFile(f.image, f.lossless, 80));
    WebPMuxFrameInfo info{};
    info.bitstream.bytes = bitstreams.back().data();
    info.bitstream.size = bitstreams.back().size();
    info.x_offset = f.x;
    info.y_offset = f.y;
    info.duration = 100;
    info.id = WEBP_CHUNK_ANMF;
    info.dispose_method = WEBP_MUX_DISPOSE_NONE;
    info.blend_method = WEBP_MUX_NO_BLEND;
    // The 1 has the muxer copy the frame's data, so it does not depend on `bitstreams` afterwards.
    WebPMuxPushFrame(mux, &info, 1);
  }
  // Opaque white background and a loop count of 0, which means to repeat without end.
  WebPMuxAnimParams params{0xFFFFFFFFu, 0};
  WebPMuxSetAnimationParams(mux, &params);
  WebPMuxSetCanvasSize(mux, canvasW, canvasH);
  WebPData out;
  WebPDataInit(&out);
  const WebPMuxError e = WebPMuxAssemble(mux, &out);
  WebPMuxDelete(mux);
  // The muxer is gone by now, but the assembled data is separate from it and has to be cleared on
  // its own.
  if (e != WEBP_MUX_OK) throw std::runtime_error("WebP muxing failed");
  Bytes b(out.bytes, out.bytes + out.size);
  WebPDataClear(&out);
  return b;
}

// ---- ImageMagick -----------------------------------------------------------

bool HaveImageMagick() {
  // The static keeps the answer, so the shell is started once per process however many tests ask.
  static const bool have = std::system("convert -version >/dev/null 2>&1") == 0;
  return have;
}

// Each argument is quoted by itself, so an option and its value must be separate elements of
// `args`. True means that the command ended with status 0.
bool Convert(const std::string& in, const std::vector<std::string>& args, const std::string& out) {
  std::string cmd = "convert " + Quote(in);
  for (const auto& a : args) cmd += " " + Quote(a);
  cmd += " " + Quote(out) + " 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

// The picture as ImageMagick decodes it, turned upright and at 8 bits per channel, by way of a PNG
// next to `path` that is removed after reading. The image is null if the conversion fails.
QImage MagickImage(const std::string& path) {
  const std::string png = path + ".magick.png";
  // "PNG:", not "PNG32:": ImageMagick 6's TGA reader never sets the alpha
  // of a picture that has none (descriptor alpha bits 0), and PNG32 writes
  // those values out as they lie in memory. Fresh pages hold zeros (opaque
  // in its terms); reused ones hold garbage, so that rows came out
  // transparent with one OpenMP thread (as on two cores, or with
  // OMP_NUM_THREADS=1) and opaque with more (valgrind: uninitialised values
  // from the reader's pixel cache, written by png_write_row). Left to choose,
  // the PNG writer gives such a picture no alpha channel and reads none.
  if (!Convert(path, {"-auto-orient", "-depth", "8"}, "PNG:" + png)) return {};
  QImage img(QString::fromStdString(png));
  ::unlink(png.c_str());
  return img;
}

// ---- Netpbm ----------------------------------------------------------------

bool HaveNetpbm() {
  static const bool have = std::system("command -v pcxtoppm >/dev/null 2>&1") == 0;
  return have;
}

// The command is not quoted, so it may carry options of its own; only the two paths are.
bool Netpbm(const std::string& command, const std::string& in, const std::string& out) {
  const std::string cmd = command + " < " + Quote(in) + " > " + Quote(out) + " 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

QImage NetpbmImage(const std::string& decoder, const std::string& path) {
  const std::string pnm = path + ".netpbm.ppm";
  if (!Netpbm(decoder, path, pnm)) return {};
  QImage img(QString::fromStdString(pnm), "ppm");
  ::unlink(pnm.c_str());
  return img;
}

// ---- Old-style JPEG ---------------------------------------------------------

// The parts of a baseline JPEG that an old-style JPEG TIFF stores apart.
namespace {

// Filled by SplitJpeg. The tables are indexed by their id from 0 to 3, while quantOf, dcOf and
// acOf are indexed by component and give those ids, so two components may share a table.
struct JpegParts {
  std::vector<Bytes> quant;     // by table id: 64 values, zigzag order
  std::vector<Bytes> dc, ac;    // by table id: 16 counts, then the values
  std::vector<int> quantOf;     // each component's quantisation table
  std::vector<int> dcOf, acOf;  // each component's Huffman tables
  int hSamp = 1, vSamp = 1;     // the first component's sampling
  Bytes entropy;                // the scan's data, up to the end marker
};

// Walks the segments up to the first scan and sorts their contents. It expects a complete baseline
// file with a single scan and 8-bit quantisation tables.
JpegParts SplitJpeg(const Bytes& j) {
  JpegParts p;
  p.quant.resize(4), p.dc.resize(4), p.ac.resize(4);
  std::size_t pos = 2;
  while (pos + 4 <= j.size() && j[pos] == 0xFF) {
    const int marker = j[pos + 1];
    // Lengths are big-endian and include their own two bytes, so the payload `b` has n = len - 2.
    const std::size_t len = (j[pos + 2] << 8) | j[pos + 3];
    const std::uint8_t* b = j.data() + pos + 4;
    const std::size_t n = len - 2;
    if (marker == 0xDB) {
      // One segment may hold several tables, each an id byte and 64 values.
      for (std::size_t i = 0; i + 65 <= n; i += 65) p.quant[b[i] & 3].assign(b + i + 1, b + i + 65);
    } else if (marker == 0xC4) {
      for (std::size_t i = 0; i + 17 <= n;) {
        std::size_t count = 0;
        for (int k = 1; k <= 16; ++k) count += b[i + k];
        // Bit 0x10 tells AC tables from DC tables. The 16 counts say how many codes there are of
        // each length, and their sum is the number of values that follow.
        Bytes& t = (b[i] & 0x10 ? p.ac : p.dc)[b[i] & 3];
        t.assign(b + i + 1, b + i + 17 + count);
        i += 17 + count;
      }
    } else if (marker == 0xC0) {
      // The frame header has precision, height and width in b[0] to b[4], the number of components
      // in b[5], then three bytes for each: id, sampling, table. A sampling byte of 0x21 means 2
      // across and 1 down.
      for (int c = 0; c < b[5]; ++c) {
        if (c == 0) p.hSamp = b[7] >> 4, p.vSamp = b[7] & 15;
        p.quantOf.push_back(b[8 + 3 * c]);
      }
    } else if (marker == 0xDA) {
      // Each component has an id and a byte with its DC table in the high half and its AC table in
      // the low half.
      for (int c = 0; c < b[0]; ++c) {
        p.dcOf.push_back(b[2 + 2 * c] >> 4);
        p.acOf.push_back(b[2 + 2 * c] & 15);
      }
      // Takes everything behind the scan header except the last two bytes, which must be the end
      // marker.
      p.entropy.assign(j.begin() + static_cast<std::ptrdiff_t>(pos + 2 + len), j.end() - 2);
      break;
    }
    pos += 2 + len;
  }
  return p;
}

}  // namespace

// Writes one of the two old-style forms. With `tables` the strip is bare scan data and the tables
// are stored apart; without, the entire JPEG stream is embedded and both the strip and tag 513
// point to it.
Bytes OldStyleJpegTiff(const Bytes& jpeg, int width, int height, bool ycbcr, bool tables) {
  const JpegParts p = SplitJpeg(jpeg);
  const int comps = ycbcr ? 3 : 1;
  // Directory entries (tag, type, count, value or the data it points to).
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
    Bytes data;
  };
  std::vector<Entry> e;
  Bytes data;  // what follows the directory
  auto shorts = [](std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) fx::Put16(b, x);
    return b;
  };
  // TIFF wants the entries in ascending order of tag, so a new one must be put in at its place.
  e.push_back({256, 4, 1, static_cast<std::uint32_t>(width), {}});
  e.push_back({257, 4, 1, static_cast<std::uint32_t>(height), {}});
  // Three shorts take 6 bytes and do not fit the entry's 4-byte value, so they are stored outside
  // and the entry gets their offset.
  e.push_back(comps == 1 ? Entry{258, 3, 1, 8, {}} : Entry{258, 3, 3, 0, shorts({8, 8, 8})});
  e.push_back({259, 3, 1, 6, {}});
  e.push_back({262, 3, 1, ycbcr ? 6u : 1u, {}});
  e.push_back({273, 4, 1, 0, {}});  // the strip, set below
  e.push_back({277, 3, 1, static_cast<std::uint32_t>(comps), {}});
  e.push_back({278, 4, 1, static_cast<std::uint32_t>(height), {}});
  e.push_back({279, 4, 1, 0, {}});
  e.push_back({284, 3, 1, 1, {}});
  if (tables) {
    e.push_back({512, 3, 1, 1, {}});  // baseline
  } else {
    e.push_back({513, 4, 1, 0, {}});  // the whole stream, set below
    e.push_back({514, 4, 1, static_cast<std::uint32_t>(jpeg.size()), {}});
  }
  // Remembers where the three table entries begin, as their values are known only after the
  // layout.
  const std::size_t tableEntries = e.size();
  if (tables)
    for (std::uint16_t tag : {519, 520, 521})
      e.push_back({tag, 4, static_cast<std::uint32_t>(comps), 0, {}});
  // Two shorts do fit the value, the first in the low half: sampling 2 by 1 gives 0x00010002.
  if (ycbcr) e.push_back({530, 3, 2, static_cast<std::uint32_t>(p.hSamp | p.vSamp << 16), {}});
  // Lay out what follows the directory: the entries' arrays, the tables,
  // then the strip.
  const std::uint32_t dataAt = static_cast<std::uint32_t>(8 + 2 + 12 * e.size() + 4);
  // Appends a block and returns its offset in the file, padded so that the next one starts at an
  // even offset. dataAt depends on the number of entries, 194 for 15 of them, so none may be added
  // from here on.
  auto place = [&](const Bytes& b) {
    const auto at = static_cast<std::uint32_t>(dataAt + data.size());
    data.insert(data.end(), b.begin(), b.end());
    if (data.size() % 2) data.push_back(0);
    return at;
  };
  for (Entry& x : e)
    if (!x.data.empty()) x.value = place(x.data);
  if (tables) {
    std::vector<std::uint32_t> at[3];
    for (int c = 0; c < comps; ++c) {
      // A table shared by two components is stored once for each, so every component has an offset
      // of its own.
      at[0].push_back(place(p.quant[p.quantOf[c]]));
      at[1].push_back(place(p.dc[p.dcOf[c]]));
      at[2].push_back(place(p.ac[p.acOf[c]]));
    }
    for (int k = 0; k < 3; ++k) {
      Entry& x = e[tableEntries + k];
      // One offset fits into the entry itself; three go into an array, and the entry points to
      // that.
      if (comps == 1) {
        x.value = at[k][0];
      } else {
        Bytes offsets;
        for (std::uint32_t v : at[k]) fx::Put32(offsets, v);
        x.value = place(offsets);
      }
    }
  }
  const Bytes& strip = tables ? p.entropy : jpeg;
  const std::uint32_t stripAt = place(strip);
  for (Entry& x : e) {
    if (x.tag == 273 || x.tag == 513) x.value = stripAt;
    if (x.tag == 279) x.value = static_cast<std::uint32_t>(strip.size());
  }
  Bytes t = {'I', 'I', 42, 0};
  fx::Put32(t, 8);
  fx::Put16(t, static_cast<int>(e.size()));
  for (const Entry& x : e) {
    fx::Put16(t, x.tag);
    fx::Put16(t, x.type);
    fx::Put32(t, x.count);
    // A single short occupies the low two bytes of the little-endian value field. Pairs of shorts
    // and offsets need all four.
    if (x.type == 3 && x.count == 1)
      fx::Put32(t, x.value & 0xFFFF);
    else
      fx::Put32(t, x.value);
  }
  // No further directory. These four bytes are counted in dataAt, so the data must follow
  // directly.
  fx::Put32(t, 0);
  t.insert(t.end(), data.begin(), data.end());
  return t;
}

}  // namespace ffx
