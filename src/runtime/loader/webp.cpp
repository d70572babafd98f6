// WebP through libwebp: lossy, lossless, with alpha; of an animation the
// first frame at its offset on a transparent canvas. The file's chunks are
// walked here; libwebp's incremental decoder is handed only the image's own
// chunks (ALPH, if any, and VP8 or VP8L), the first piece holding them up to
// the start of the bitstream, so that it parses no header twice and never
// walks the chunks before the image. The bitstream then follows piece by
// piece, cropped to the region, and feeding stops once the region's rows are
// out (which spares reading and decoding the rest of a lossy file).
#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/loader/loader_internal.h"

namespace rt::loader {

namespace {

constexpr std::size_t kPiece = 64 * 1024;

std::uint32_t Le24(const std::uint8_t* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
}

[[noreturn]] void FailStatus(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      Fail(msg::kTooLarge);
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      Fail(msg::kUnsupportedVariant);
    case VP8_STATUS_NOT_ENOUGH_DATA:
      Fail(msg::kTruncated);
    default:
      Fail(msg::kDamaged);
  }
}

// One image to decode: the bytes of the source that libwebp takes (the ALPH,
// VP8 or VP8L chunks of the still image or of an animation's frame), where
// its bitstream starts, its size, and where it sits on the canvas.
struct Frame {
  std::uint64_t begin = 0, end = 0;
  std::uint64_t bitstream = 0;  // the VP8 or VP8L chunk's data
  int x = 0, y = 0;
  int width = 0, height = 0;
};

struct DecoderCloser {
  WebPIDecoder* idec = nullptr;
  ~DecoderCloser() {
    if (idec) WebPIDelete(idec);
  }
};

// The image chunk's size as its bitstream header gives it.
void ReadBitstreamSize(Source& source, std::uint64_t chunk, std::uint64_t end, int& w, int& h) {
  std::uint8_t b[40] = {};
  const std::size_t n = source.ReadAt(
      chunk, b, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof b, end - chunk)));
  if (!WebPGetInfo(b, n, &w, &h)) Fail(n < sizeof b ? msg::kTruncated : msg::kDamaged);
}

// Decodes the top-left cw x ch pixels of the frame into rgba (cw x ch x 4,
// its rows cw * 4 bytes apart), feeding only as much of the file as it takes.
void DecodeFrame(Source& source, const Frame& f, int cw, int ch, std::vector<std::uint8_t>& rgba) {
  // libwebp takes a crop's edge for the picture's: a lossy picture's colours
  // upsampled at the edge come out otherwise there. One more row and column
  // than needed keeps the needed ones as a full decode shows them.
  const int dw = std::min(f.width, cw + 1), dh = std::min(f.height, ch + 1);
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) Fail(msg::kUnsupportedVariant);
  config.options.use_cropping = 1;
  config.options.crop_left = 0;
  config.options.crop_top = 0;
  config.options.crop_width = dw;
  config.options.crop_height = dh;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(dw) * dh * 4, 0);
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = out.data();
  config.output.u.RGBA.stride = dw * 4;
  config.output.u.RGBA.size = out.size();
  DecoderCloser closer;
  closer.idec = WebPIDecode(nullptr, 0, &config);
  if (!closer.idec) Fail(msg::kTooLarge);
  // libwebp must have the chunk headers and a whole ALPH chunk at once: the
  // first piece holds them and the start of the bitstream.
  const std::uint64_t headers = f.bitstream - f.begin;
  if (headers > source.Left()) Fail(msg::kTooLarge);
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(headers) + kPiece);
  for (std::uint64_t at = f.begin;;) {
    if (at >= f.end) Fail(msg::kTruncated);
    const std::uint64_t want = at == f.begin ? piece.size() : kPiece;
    const std::size_t n = source.ReadAt(
        at, piece.data(), static_cast<std::size_t>(std::min<std::uint64_t>(want, f.end - at)));
    if (n == 0) Fail(msg::kTruncated);
    at += n;
    const VP8StatusCode status = WebPIAppend(closer.idec, piece.data(), n);
    if (status == VP8_STATUS_OK) break;
    if (status != VP8_STATUS_SUSPENDED) FailStatus(status);
    int lastY = 0;
    if (WebPIDecGetRGB(closer.idec, &lastY, nullptr, nullptr, nullptr) && lastY >= dh) break;
  }
  rgba.resize(static_cast<std::size_t>(cw) * ch * 4);
  for (int y = 0; y < ch; ++y)
    std::memcpy(rgba.data() + static_cast<std::size_t>(y) * cw * 4,
                out.data() + static_cast<std::size_t>(y) * dw * 4,
                static_cast<std::size_t>(cw) * 4);
}

}  // namespace

void DecodeWebp(Source& source, PictureOut& out) {
  std::uint8_t h[12];
  source.ReadExact(0, h, sizeof h);
  if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WEBP", 4) != 0)
    Fail(msg::kUnknownFormat);
  const std::uint64_t riffEnd = 8 + static_cast<std::uint64_t>(Le32(h + 4));
  if (riffEnd > source.Size()) Fail(msg::kTruncated);
  if (riffEnd < 20) Fail(msg::kDamaged);

  // Walk the chunks to the image data, or to an animation's first frame.
  bool animated = false;
  bool haveCanvas = false;
  int canvasW = 0, canvasH = 0;
  Frame frame;
  bool found = false;
  for (std::uint64_t pos = 12; !found;) {
    source.Spend(1);
    std::uint8_t c[8];
    if (pos + 8 > riffEnd) Fail(msg::kDamaged);  // no image in the file
    source.ReadExact(pos, c, sizeof c);
    const std::uint64_t size = Le32(c + 4);
    const std::uint64_t data = pos + 8, next = data + size + (size & 1);
    if (data + size > riffEnd) Fail(msg::kTruncated);
    if (std::memcmp(c, "VP8X", 4) == 0) {
      std::uint8_t x[10];
      if (size < sizeof x) Fail(msg::kDamaged);
      source.ReadExact(data, x, sizeof x);
      animated = (x[0] & 0x02) != 0;
      canvasW = static_cast<int>(Le24(x + 4)) + 1;
      canvasH = static_cast<int>(Le24(x + 7)) + 1;
      haveCanvas = true;
    } else if (!animated && (std::memcmp(c, "VP8 ", 4) == 0 || std::memcmp(c, "VP8L", 4) == 0 ||
                             std::memcmp(c, "ALPH", 4) == 0)) {
      // A still image: its ALPH chunk, if any, and the VP8 or VP8L chunk
      // right after it.
      frame.begin = pos;
      std::uint64_t image = pos, imageSize = size;
      if (std::memcmp(c, "ALPH", 4) == 0) {
        image = next;
        std::uint8_t v[8];
        if (image + 8 > riffEnd) Fail(msg::kDamaged);
        source.ReadExact(image, v, sizeof v);
        if (std::memcmp(v, "VP8 ", 4) != 0) Fail(msg::kDamaged);
        imageSize = Le32(v + 4);
      }
      frame.bitstream = image + 8;
      frame.end = std::min(riffEnd, frame.bitstream + imageSize);
      ReadBitstreamSize(source, image, riffEnd, frame.width, frame.height);
      found = true;
    } else if (animated && std::memcmp(c, "ANMF", 4) == 0) {
      std::uint8_t a[16];
      if (size < sizeof a + 8) Fail(msg::kDamaged);
      source.ReadExact(data, a, sizeof a);
      frame.x = static_cast<int>(Le24(a)) * 2;
      frame.y = static_cast<int>(Le24(a + 3)) * 2;
      const int w = static_cast<int>(Le24(a + 6)) + 1, hh = static_cast<int>(Le24(a + 9)) + 1;
      frame.begin = data + sizeof a;
      frame.end = data + size;
      // The frame's own chunks: an optional ALPH, then VP8 or VP8L.
      std::uint64_t image = frame.begin;
      std::uint8_t v[8];
      source.ReadExact(image, v, sizeof v);
      if (std::memcmp(v, "ALPH", 4) == 0) {
        const std::uint64_t s = Le32(v + 4);
        image += 8 + s + (s & 1);
        if (image + 8 > frame.end) Fail(msg::kDamaged);
        source.ReadExact(image, v, sizeof v);
      }
      if (std::memcmp(v, "VP8 ", 4) != 0 && std::memcmp(v, "VP8L", 4) != 0) Fail(msg::kDamaged);
      frame.bitstream = image + 8;
      frame.end = std::min(frame.end, frame.bitstream + Le32(v + 4));
      ReadBitstreamSize(source, image, frame.end, frame.width, frame.height);
      if (frame.width != w || frame.height != hh) Fail(msg::kDamaged);
      found = true;
    }
    pos = next;
  }
  const int fullW = haveCanvas ? canvasW : frame.width;
  const int fullH = haveCanvas ? canvasH : frame.height;
  RegionSink& sink = out.Describe({fullW, fullH});
  if (!animated && (frame.width != fullW || frame.height != fullH)) Fail(msg::kDamaged);
  if (std::int64_t{frame.x} + frame.width > fullW || std::int64_t{frame.y} + frame.height > fullH)
    Fail(msg::kDamaged);

  const int rw = sink.width(), rh = sink.height();
  const int cw = std::min(frame.width, rw - frame.x), ch = std::min(frame.height, rh - frame.y);
  std::vector<std::uint8_t> rgba;
  if (cw > 0 && ch > 0) DecodeFrame(source, frame, cw, ch, rgba);
  for (int y = 0; y < rh; ++y)
    for (int x = 0; x < rw; ++x) {
      const int fx = x - frame.x, fy = y - frame.y;
      if (fx < 0 || fy < 0 || fx >= cw || fy >= ch) {
        sink.SetTransparent(x, y);
        continue;
      }
      const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(fy) * cw + fx) * 4;
      sink.SetAlpha(x, y, RGB(p[0], p[1], p[2]), p[3]);
    }
}

}  // namespace rt::loader
