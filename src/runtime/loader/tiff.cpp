// TIFF through libtiff: the first image, classic or BigTIFF, in strips or
// tiles, with any of libtiff's usual codecs. Only the strips' rows down to
// the region's last one are decoded, and only the tiles the region touches;
// the samples are then brought to 8-bit colour and alpha here. JPEG strips
// and tiles go to our own JPEG decoder instead of libtiff's codec, so that
// they meet the same defences as a JPEG file: only the region's rows are
// decoded, what libjpeg keeps is charged to the load's budget first, and the
// file's JPEG tables are parsed once for all of them. libtiff's warnings and
// errors go to this load's handlers, never to the terminal.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/loader/loader_internal.h"

namespace rt::loader {

namespace {

// The most one strip row or tile may hold, decoded.
constexpr std::uint64_t kMaxBlockBytes = 64ull << 20;
constexpr int kMaxSamples = 16;

// The state of one load as libtiff's C callbacks see it. Nothing in here
// throws: a failure is recorded and handed back to libtiff as an error.
struct Io {
  Source* source = nullptr;
  std::uint64_t pos = 0;
  bool shortRead = false;
  std::string error;  // libtiff's first error

  const char* Message() const {
    if (shortRead) return source->Exhausted() ? msg::kTooLarge : msg::kTruncated;
    auto has = [&](const char* s) { return error.find(s) != std::string::npos; };
    if (has("memory") || has("Memory") || has("limit") || has("too large") || has("Too large"))
      return msg::kTooLarge;
    if (has("not implemented") || has("not supported") || has("Sorry") || has("unsupported") ||
        has("Unsupported"))
      return msg::kUnsupportedVariant;
    return msg::kDamaged;
  }
};

// The source never throws and stops handing out bytes once the load's
// budget is spent; libtiff then sees a short read.
tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t n) {
  auto* io = static_cast<Io*>(h);
  if (n < 0) return -1;
  const std::size_t k = io->source->ReadAt(io->pos, buffer, static_cast<std::size_t>(n));
  io->pos += k;
  if (k < static_cast<std::size_t>(n)) io->shortRead = true;
  return static_cast<tmsize_t>(k);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
  return -1;
}

toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
  auto* io = static_cast<Io*>(h);
  switch (whence) {
    case SEEK_SET:
      io->pos = offset;
      break;
    case SEEK_CUR:
      io->pos += offset;
      break;
    case SEEK_END:
      io->pos = io->source->Size() + offset;
      break;
    default:
      return static_cast<toff_t>(-1);
  }
  return io->pos;
}

int CloseProc(thandle_t) {
  return 0;
}

toff_t SizeProc(thandle_t h) {
  return static_cast<Io*>(h)->source->Size();
}

int MapProc(thandle_t, void**, toff_t*) {
  return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

int ErrorHandler(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  auto* io = static_cast<Io*>(user);
  if (io->error.empty()) {
    char buf[256];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    io->error = buf[0] ? buf : "error";
  }
  return 1;
}

int WarningHandler(TIFF*, void*, const char*, const char*, va_list) {
  return 1;  // harmless by definition; never shown
}

struct Closer {
  TIFFOpenOptions* opts = nullptr;
  TIFF* tif = nullptr;
  ~Closer() {
    if (tif) TIFFClose(tif);
    if (opts) TIFFOpenOptionsFree(opts);
  }
};

// How the samples of a pixel become its colour.
enum class Model { Grey, GreyInverted, Rgb, Palette, Cmyk };

struct Format {
  Model model = Model::Grey;
  int bits = 8;
  int samples = 1;  // per pixel, extra samples included
  int alpha = -1;   // the alpha sample's index, or none
  bool associated = false;
  bool planar = false;  // one plane per sample
  bool jpeg = false;    // strips or tiles of JPEG data
  bool ycbcr = false;   // stored as YCbCr (JPEG only), shown as RGB
  std::vector<Color> palette;
};

// Hands the rows of a JPEG strip or tile to a callable.
template <typename F>
class RowsTo final : public JpegRows {
 public:
  explicit RowsTo(F& f) : f_(f) {}
  void Row(int y, const std::uint8_t* samples, int) noexcept override { f_(y, samples); }

 private:
  F& f_;
};

int To8(std::uint32_t v, int bits) {
  switch (bits) {
    case 16:
      return static_cast<int>((v * 255 + 32895) >> 16);
    case 8:
      return static_cast<int>(v);
    default:
      return static_cast<int>(v * 255 / ((1u << bits) - 1));
  }
}

// Sample i of a decoded row of the given depth.
std::uint32_t SampleAt(const std::uint8_t* row, std::size_t i, int bits) {
  switch (bits) {
    case 8:
      return row[i];
    case 16: {
      std::uint16_t v;
      std::memcpy(&v, row + 2 * i, 2);
      return v;
    }
    default: {
      const std::size_t bit = i * static_cast<std::size_t>(bits);
      return (row[bit / 8] >> (8 - bits - static_cast<int>(bit % 8))) & ((1u << bits) - 1);
    }
  }
}

// The colour map of a palette image of the given depth.
std::vector<Color> ReadPalette(TIFF* tif, int bits) {
  std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
  if (bits > 8) Fail(msg::kUnsupportedVariant);
  if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) Fail(msg::kDamaged);
  const int n = 1 << bits;
  // Some writers store 8-bit entries: then every entry is below 256.
  const bool eight = std::all_of(r, r + n, [](auto v) { return v < 256; }) &&
                     std::all_of(g, g + n, [](auto v) { return v < 256; }) &&
                     std::all_of(b, b + n, [](auto v) { return v < 256; });
  std::vector<Color> palette(n);
  for (int i = 0; i < n; ++i)
    palette[i] = eight ? RGB(r[i], g[i], b[i]) : RGB(To8(r[i], 16), To8(g[i], 16), To8(b[i], 16));
  return palette;
}

Format ReadFormat(TIFF* tif) {
  Format f;
  std::uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
  std::uint16_t compression = COMPRESSION_NONE, sampleFormat = SAMPLEFORMAT_UINT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) Fail(msg::kDamaged);
  // Old-style JPEG (compression 6): libtiff's codec for it cannot be read
  // scanline by scanline (it ends its decoder after the first row), and
  // gives YCbCr as subsampled samples.
  if (compression == COMPRESSION_OJPEG) Fail(msg::kUnsupportedVariant);
  if (!TIFFIsCODECConfigured(compression)) Fail(msg::kUnsupportedVariant);
  if (sampleFormat != SAMPLEFORMAT_UINT) Fail(msg::kUnsupportedVariant);
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
    Fail(msg::kUnsupportedVariant);
  if (samples < 1 || samples > kMaxSamples) Fail(msg::kUnsupportedVariant);
  f.bits = bits;
  f.samples = samples;
  f.planar = planar == PLANARCONFIG_SEPARATE && samples > 1;
  f.jpeg = compression == COMPRESSION_JPEG;
  if (f.jpeg && bits != 8) Fail(msg::kUnsupportedVariant);
  int colour = 1;
  switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
      f.model = Model::Grey;
      break;
    case PHOTOMETRIC_MINISWHITE:
      f.model = Model::GreyInverted;
      break;
    case PHOTOMETRIC_RGB:
      f.model = Model::Rgb;
      colour = 3;
      break;
    case PHOTOMETRIC_YCBCR:
      // Only JPEG-coded: libjpeg then hands out RGB.
      if (compression != COMPRESSION_JPEG || bits != 8 || f.planar) Fail(msg::kUnsupportedVariant);
      f.ycbcr = true;
      f.model = Model::Rgb;
      colour = 3;
      break;
    case PHOTOMETRIC_PALETTE:
      f.model = Model::Palette;
      f.palette = ReadPalette(tif, bits);
      break;
    case PHOTOMETRIC_SEPARATED: {
      std::uint16_t inks = INKSET_CMYK;
      TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
      if (inks != INKSET_CMYK) Fail(msg::kUnsupportedVariant);
      f.model = Model::Cmyk;
      colour = 4;
      break;
    }
    default:
      Fail(msg::kUnsupportedVariant);
  }
  if (samples < colour) Fail(msg::kDamaged);
  // The first extra sample is alpha where it says so; an unspecified one is
  // not.
  std::uint16_t extras = 0;
  std::uint16_t* types = nullptr;
  if (samples > colour && TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extras, &types) && extras > 0 &&
      types && (types[0] == EXTRASAMPLE_ASSOCALPHA || types[0] == EXTRASAMPLE_UNASSALPHA)) {
    f.alpha = colour;
    f.associated = types[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  return f;
}

// The tile size of a tiled image; a tile of no width or height is damage.
void TileSize(TIFF* tif, std::uint32_t& tw, std::uint32_t& th) {
  if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &th) ||
      tw == 0 || th == 0)
    Fail(msg::kDamaged);
}

// The JPEG strips or tiles that the region of rw x rh touches, each decoded
// from its raw data (starting from the file's JPEG tables) down to the rows
// the region needs of it; take(row, x0, y, xFirst, xEnd, plane) gets its
// rows of samples.
template <typename Take>
void ReadJpegBlocks(TIFF* tif, const Io& io, const Format& f, int rw, int rh, Take& take) {
  Source& source = *io.source;
  // The file's tables, libtiff's copy of them, parsed once for every strip
  // or tile.
  std::uint32_t tableBytes = 0;
  void* tableData = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tableBytes, &tableData) || !tableData) tableBytes = 0;
  const JpegColour colour = f.ycbcr ? JpegColour::YCbCrToRgb : JpegColour::Raw;
  const int components = f.planar ? 1 : f.samples;
  const std::uint64_t planes = f.planar ? f.samples : 1;
  const bool tiled = TIFFIsTiled(tif);
  std::uint32_t tw = 0, th = 0, perStrip = 0;
  if (tiled)
    TileSize(tif, tw, th);
  else
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &perStrip);
  const std::uint64_t rps = std::max<std::uint32_t>(perStrip, 1);
  const auto regionW = static_cast<std::uint64_t>(rw), regionH = static_cast<std::uint64_t>(rh);
  // Each strip or tile the region touches has at least one scan.
  const std::uint64_t blocks = planes * (tiled ? (regionH + th - 1) / th * ((regionW + tw - 1) / tw)
                                               : (regionH + rps - 1) / rps);
  JpegBlocks jpeg(source, static_cast<const std::uint8_t*>(tableData), tableBytes, blocks);
  // One strip or tile: its top-left at (x0, y0), w x h of it in the region.
  auto block = [&](std::uint32_t index, int x0, int y0, int w, int h, int plane) {
    int err = 0;
    const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif, index, &err);
    const std::uint64_t count = err ? 0 : TIFFGetStrileByteCountWithErr(tif, index, &err);
    if (err) Fail(io.Message());
    if (count == 0) Fail(msg::kDamaged);  // a strip or tile never written
    if (offset > source.Size() || count > source.Size() - offset) Fail(msg::kTruncated);
    SubSource data(source, offset, count, SubSource::kEveryByte);
    const JpegFrame frame = ReadJpegFrame(data);
    if (frame.components != components || frame.width < w || frame.height < h) Fail(msg::kDamaged);
    auto row = [&](int y, const std::uint8_t* samples) {
      take(samples, x0, y0 + y, x0, x0 + w, plane);
    };
    RowsTo<decltype(row)> rows(row);
    jpeg.Decode(data, frame, colour, w, h, rows);
  };
  for (int plane = 0; plane < static_cast<int>(planes); ++plane)
    if (tiled) {
      for (std::uint64_t ty = 0; ty < regionH; ty += th)
        for (std::uint64_t tx = 0; tx < regionW; tx += tw)
          block(TIFFComputeTile(tif, static_cast<std::uint32_t>(tx), static_cast<std::uint32_t>(ty),
                                0, static_cast<std::uint16_t>(plane)),
                static_cast<int>(tx), static_cast<int>(ty),
                static_cast<int>(std::min<std::uint64_t>(tw, regionW - tx)),
                static_cast<int>(std::min<std::uint64_t>(th, regionH - ty)), plane);
    } else {
      for (std::uint64_t y = 0; y < regionH; y += rps)
        block(
            TIFFComputeStrip(tif, static_cast<std::uint32_t>(y), static_cast<std::uint16_t>(plane)),
            0, static_cast<int>(y), rw, static_cast<int>(std::min<std::uint64_t>(rps, regionH - y)),
            plane);
    }
}

// Opens the file through libtiff with this load's handlers and budget.
void Open(Io& io, Closer& c) {
  // Messages through libtiff's process-wide channels (older code paths)
  // are dropped instead of printed; each load has its own handlers.
  static const bool quiet = [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return true;
  }();
  (void)quiet;

  c.opts = TIFFOpenOptionsAlloc();
  if (!c.opts) Fail(msg::kTooLarge);
  // libtiff reads a strip or tile whole before decoding it: no more than the
  // budget lets a load read is worth holding.
  TIFFOpenOptionsSetMaxSingleMemAlloc(c.opts, static_cast<tmsize_t>(kLoadBudget));
  TIFFOpenOptionsSetErrorHandlerExtR(c.opts, ErrorHandler, &io);
  TIFFOpenOptionsSetWarningHandlerExtR(c.opts, WarningHandler, &io);
  // "m": no memory mapping; "O": strip and tile offsets are read only as
  // they are needed, not the whole arrays.
  c.tif = TIFFClientOpenExt("picture", "rmO", &io, ReadProc, WriteProc, SeekProc, CloseProc,
                            SizeProc, MapProc, UnmapProc, c.opts);
  if (!c.tif) Fail(io.Message());
}

// A file cut short: its last strip or tile ends past the end.
void CheckLastStrile(TIFF* tif, const Io& io) {
  const Source& source = *io.source;
  const std::uint32_t n = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  if (n == 0) Fail(msg::kDamaged);
  int err = 0;
  const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif, n - 1, &err);
  const std::uint64_t count = err ? 0 : TIFFGetStrileByteCountWithErr(tif, n - 1, &err);
  if (err) Fail(io.Message());
  if (offset > source.Size() || count > source.Size() - offset) Fail(msg::kTruncated);
}

// libtiff reads each strip or tile whole, as stored, before decoding it: one
// that is larger than what is left of the budget ends the load before it is
// read.
void CheckAffordable(TIFF* tif, const Io& io, std::uint32_t strile) {
  int err = 0;
  const std::uint64_t bytes = TIFFGetStrileByteCountWithErr(tif, strile, &err);
  if (err) Fail(io.Message());
  if (bytes > io.source->Left()) Fail(msg::kTooLarge);
}

// The region's raw samples, pixel by pixel, as the strips or tiles hand
// them over.
struct RawRegion {
  const Format& f;
  int rw, rh;
  int perPixel;  // samples per pixel within a plane
  std::vector<std::uint32_t> raw;

  RawRegion(const Format& format, int w, int h)
      : f(format),
        rw(w),
        rh(h),
        perPixel(format.planar ? 1 : format.samples),
        raw(static_cast<std::size_t>(w) * h * format.samples, 0) {}

  const std::uint32_t* At(int x, int y) const {
    return raw.data() + (static_cast<std::size_t>(y) * rw + x) * f.samples;
  }
  // Columns xFirst to xEnd of region row y from a decoded row of samples
  // that starts at column x0, of the given plane.
  void operator()(const std::uint8_t* row, int x0, int y, int xFirst, int xEnd, int plane) {
    for (int x = xFirst; x < xEnd; ++x) {
      std::uint32_t* out = raw.data() + (static_cast<std::size_t>(y) * rw + x) * f.samples;
      const std::size_t i = static_cast<std::size_t>(x - x0) * perPixel;
      if (f.planar)
        out[plane] = SampleAt(row, i, f.bits);
      else
        for (int s = 0; s < f.samples; ++s) out[s] = SampleAt(row, i + s, f.bits);
    }
  }
};

// The tiles the region touches, each decoded by libtiff.
void ReadTiles(TIFF* tif, const Io& io, RawRegion& take) {
  Source& source = *io.source;
  const Format& f = take.f;
  std::uint32_t tw = 0, th = 0;
  TileSize(tif, tw, th);
  const std::uint64_t tileBytes = TIFFTileSize64(tif);
  const std::uint64_t rowBytes = TIFFTileRowSize64(tif);
  if (tileBytes == 0 || rowBytes == 0) Fail(io.Message());
  if (tileBytes > kMaxBlockBytes) Fail(msg::kTooLarge);
  std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileBytes));
  const int planes = f.planar ? f.samples : 1;
  const int rw = take.rw, rh = take.rh;
  for (int plane = 0; plane < planes; ++plane)
    for (std::uint32_t ty = 0; ty < static_cast<std::uint32_t>(rh); ty += th)
      for (std::uint32_t tx = 0; tx < static_cast<std::uint32_t>(rw); tx += tw) {
        source.Spend(tileBytes);
        CheckAffordable(tif, io,
                        TIFFComputeTile(tif, tx, ty, 0, static_cast<std::uint16_t>(plane)));
        if (TIFFReadTile(tif, tile.data(), tx, ty, 0, static_cast<std::uint16_t>(plane)) < 0)
          Fail(io.Message());
        const int yEnd = static_cast<int>(std::min<std::uint64_t>(ty + th, rh));
        const int xEnd = static_cast<int>(std::min<std::uint64_t>(tx + tw, rw));
        for (int y = static_cast<int>(ty); y < yEnd; ++y)
          take(tile.data() + (y - ty) * rowBytes, static_cast<int>(tx), y, static_cast<int>(tx),
               xEnd, plane);
      }
}

// The region's rows of the strips, scanline by scanline through libtiff.
void ReadStrips(TIFF* tif, const Io& io, RawRegion& take) {
  Source& source = *io.source;
  const Format& f = take.f;
  const std::uint64_t lineBytes = TIFFScanlineSize64(tif);
  if (lineBytes == 0) Fail(io.Message());
  if (lineBytes > kMaxBlockBytes) Fail(msg::kTooLarge);
  std::vector<std::uint8_t> line(static_cast<std::size_t>(lineBytes));
  std::uint32_t lastStrip = ~0u;
  const int planes = f.planar ? f.samples : 1;
  for (int plane = 0; plane < planes; ++plane)
    for (int y = 0; y < take.rh; ++y) {
      source.Spend(lineBytes);
      const std::uint32_t strip =
          TIFFComputeStrip(tif, static_cast<std::uint32_t>(y), static_cast<std::uint16_t>(plane));
      if (strip != lastStrip) CheckAffordable(tif, io, lastStrip = strip);
      if (TIFFReadScanline(tif, line.data(), static_cast<std::uint32_t>(y),
                           static_cast<std::uint16_t>(plane)) < 0)
        Fail(io.Message());
      take(line.data(), 0, y, 0, take.rw, plane);
    }
}

// The 8-bit colour of one pixel's raw samples.
void ColourOf(const Format& f, const std::uint32_t* s, int& r, int& g, int& b) {
  switch (f.model) {
    case Model::Grey:
      r = g = b = To8(s[0], f.bits);
      break;
    case Model::GreyInverted:
      r = g = b = 255 - To8(s[0], f.bits);
      break;
    case Model::Rgb:
      r = To8(s[0], f.bits), g = To8(s[1], f.bits), b = To8(s[2], f.bits);
      break;
    case Model::Palette: {
      const Color c = f.palette[s[0] % f.palette.size()];
      r = RedOf(c), g = GreenOf(c), b = BlueOf(c);
      break;
    }
    case Model::Cmyk: {
      const int k = 255 - To8(s[3], f.bits);
      r = ((255 - To8(s[0], f.bits)) * k + 127) / 255;
      g = ((255 - To8(s[1], f.bits)) * k + 127) / 255;
      b = ((255 - To8(s[2], f.bits)) * k + 127) / 255;
      break;
    }
  }
}

// The raw samples brought to colour and alpha, into the region.
void WriteRegion(const RawRegion& raw, RegionSink& sink) {
  const Format& f = raw.f;
  for (int y = 0; y < raw.rh; ++y)
    for (int x = 0; x < raw.rw; ++x) {
      const std::uint32_t* s = raw.At(x, y);
      int r = 0, g = 0, b = 0;
      ColourOf(f, s, r, g, b);
      if (f.alpha < 0) {
        sink.Set(x, y, RGB(r, g, b));
        continue;
      }
      const int a = To8(s[f.alpha], f.bits);
      if (f.associated)
        sink.SetPremultiplied(x, y, r, g, b, a);
      else
        sink.SetRgba(x, y, r, g, b, a);
    }
}

}  // namespace

void DecodeTiff(Source& source, PictureOut& out) {
  Io io;
  io.source = &source;
  Closer c;
  Open(io, c);
  TIFF* tif = c.tif;

  std::uint32_t width = 0, height = 0;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
    Fail(msg::kDamaged);
  RegionSink& sink = out.Describe({width, height});
  const Format f = ReadFormat(tif);
  CheckLastStrile(tif, io);

  RawRegion raw(f, sink.width(), sink.height());
  if (f.jpeg)
    ReadJpegBlocks(tif, io, f, raw.rw, raw.rh, raw);
  else if (TIFFIsTiled(tif))
    ReadTiles(tif, io, raw);
  else
    ReadStrips(tif, io, raw);
  WriteRegion(raw, sink);
}

}  // namespace rt::loader
