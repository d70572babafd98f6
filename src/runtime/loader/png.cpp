// PNG through libpng: every colour type and depth, brought to 8-bit RGBA.
// Plain files stop after the last row needed; interlaced files stop once the
// last pass has filled the region's rows.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "runtime/loader/loader_internal.h"

namespace rt::loader {

namespace {

// Ancillary chunks longer than this are passed over unread: none that the
// decoder uses (tRNS) can be this long, and libpng would read the others
// through or allocate a buffer for the whole chunk. Also the most libpng may
// allocate for one chunk.
constexpr std::uint32_t kMaxAncillaryChunk = 8u << 20;

// The chunks of variable length that libpng knows and the decoder has no use
// for (text, colour profile, palettes and labels, Exif), whatever their
// length, are passed over unread too. Handled, each would cost a buffer of
// its size, and text up to kMaxAncillaryChunk inflated twice: a thousand
// zTXt chunks of 8 KiB would take seconds.
constexpr const char* kUnused[] = {"tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "pCAL", "sCAL", "eXIf"};

bool IsUnused(const png_byte* type) {
  return std::any_of(std::begin(kUnused), std::end(kUnused),
                     [&](const char* u) { return std::memcmp(type, u, 4) == 0; });
}

struct Reader {
  Stream* in = nullptr;
  const char* message = nullptr;
  std::uint64_t streamed = 0;  // bytes handed to libpng, chunks passed over not included
  bool sawHeader = false;      // whether the IHDR chunk has come
  bool sawData = false;        // whether the first IDAT chunk has
};

[[noreturn]] void Stop(png_structp png, Reader& r, const char* message) {
  r.message = message;
  png_error(png, message);
}

// Reads exactly n bytes for libpng, or ends its work.
void ReadFully(png_structp png, Reader& r, png_bytep data, std::size_t n) {
  if (r.in->Read(data, n) != n)
    Stop(png, r, r.in->source().Exhausted() ? msg::kTooLarge : msg::kTruncated);
  r.streamed += n;
}

// A chunk's length and type, read for libpng (which asks for the 8 bytes in
// one call). Its length is checked against what is left of the file first:
// a chunk that claims more is cut off, whatever it is. Before the pixel
// data, an unused chunk or an ancillary one above the bound is passed over
// with its CRC (whose errors libpng only warns of in ancillary chunks), and
// libpng is given the next chunk's header instead, as if it were not there.
// Among the pixel data libpng takes nothing but IDAT and refuses the rest
// itself.
void ReadChunkHeader(png_structp png, Reader& r, png_bytep header) {
  for (;;) {
    ReadFully(png, r, header, 8);
    const std::uint32_t length = Be32(header);
    // Lengths of 2^31 and more are invalid, and so are types that are not
    // four letters (a chain of chunks gone astray): libpng refuses them
    // itself, before it reads or allocates anything for them.
    const png_byte* type = header + 4;
    const bool letters = std::all_of(type, type + 4, [](png_byte c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    if (length > PNG_UINT_31_MAX || !letters) return;
    const bool unused = IsUnused(type);
    // libpng's own handlers of the unused chunks refuse them before IHDR.
    if (unused && !r.sawHeader) Stop(png, r, msg::kDamaged);
    r.sawHeader = r.sawHeader || std::memcmp(type, "IHDR", 4) == 0;
    r.sawData = r.sawData || std::memcmp(type, "IDAT", 4) == 0;
    const std::uint64_t left = r.in->source().Size() - r.in->Position();
    if (std::uint64_t{length} + 4 > left) Stop(png, r, msg::kTruncated);
    const bool ancillary = (type[0] & 0x20) != 0;  // a lower-case first letter
    if (r.sawData || !(unused || (ancillary && length > kMaxAncillaryChunk))) return;
    r.in->Seek(r.in->Position() + length + 4);
  }
}

void ReadData(png_structp png, png_bytep data, png_size_t n) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (r->streamed > kMaxStreamBytes)  // no file is read through for long
    Stop(png, *r, msg::kTooLarge);
  if (n == 8 && (png_get_io_state(png) & PNG_IO_MASK_LOC) == PNG_IO_CHUNK_HDR)
    return ReadChunkHeader(png, *r, data);
  ReadFully(png, *r, data, n);
}

// libpng's allocations (its structures, zlib's state, the row buffers, a
// buffer for each chunk it reads whole) draw on the load's budget before they
// are made, so that no chunk, of whatever type, can make it allocate more
// than a load may spend. Once the budget is spent they fail, and libpng's
// error path ends the load (or passes over the chunk, which the spent budget
// then ends).
png_voidp Allocate(png_structp png, png_alloc_size_t n) {
  auto* r = static_cast<Reader*>(png_get_mem_ptr(png));
  if (!r->in->source().TrySpend(n)) {
    r->message = msg::kTooLarge;
    return nullptr;
  }
  return std::malloc(n);
}
void Release(png_structp, png_voidp p) {
  std::free(p);
}

void Error(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void Warning(png_structp, png_const_charp) {}

// Whether the file ends with an IEND chunk, or its chunks lead to one.
bool HasEnd(Source& source) {
  static constexpr std::uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  std::uint8_t tail[12];
  const std::uint64_t size = source.Size();
  if (size >= 20 && source.ReadAt(size - 12, tail, 12) == 12 && std::memcmp(tail, kEnd, 12) == 0)
    return true;
  std::uint64_t pos = 8;
  for (int chunks = 0; chunks < (1 << 22); ++chunks) {
    std::uint8_t h[8];
    if (source.ReadAt(pos, h, 8) != 8) return false;
    if (std::memcmp(h + 4, "IEND", 4) == 0) return true;
    pos += 12 + static_cast<std::uint64_t>(Be32(h));
  }
  return true;  // too many chunks to walk: reading them tells
}

struct State {
  std::vector<std::uint8_t> scratch;
  std::vector<std::vector<std::uint8_t>> rows;  // the region's rows, whole width
};

const char* Run(png_structp png, png_infop info, Reader& reader, State& st, PictureOut& out) {
  if (setjmp(png_jmpbuf(png))) return reader.message ? reader.message : msg::kDamaged;
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(png, kMaxAncillaryChunk);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
#ifdef QUILLET_FUZZING
  // Fuzzing builds take chunks whatever their checksums, so that mutations
  // reach the decoder instead of stopping at the CRC.
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
#else
  png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_DEFAULT);
#endif
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
  const bool interlaced = interlace != PNG_INTERLACE_NONE;
  if (const char* m = out.Accept({width, height, interlaced})) {
    reader.message = m;
    png_longjmp(png, 1);
  }
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  if (rowBytes < static_cast<std::size_t>(width) * 4) {
    reader.message = msg::kDamaged;
    png_longjmp(png, 1);
  }
  RegionSink& sink = out.sink();
  const int rh = sink.height();
  st.scratch.resize(rowBytes);
  if (!interlaced) {
    for (int y = 0; y < rh; ++y) {
      png_read_row(png, st.scratch.data(), nullptr);
      const std::uint8_t* p = st.scratch.data();
      for (int x = 0; x < sink.width(); ++x, p += 4) sink.SetRgba(x, y, p[0], p[1], p[2], p[3]);
    }
    return nullptr;
  }
  st.rows.assign(rh, std::vector<std::uint8_t>(rowBytes, 0));
  for (int pass = 0; pass < passes; ++pass) {
    // The last pass holds the odd rows; stop after the region's last one.
    const int last = pass == passes - 1 ? std::min<int>(height, rh) : static_cast<int>(height);
    // Rows below the region are decoded (the data runs through them) but
    // not combined into any buffer.
    for (int y = 0; y < last; ++y) png_read_row(png, y < rh ? st.rows[y].data() : nullptr, nullptr);
  }
  for (int y = 0; y < rh; ++y) {
    const std::uint8_t* p = st.rows[y].data();
    for (int x = 0; x < sink.width(); ++x, p += 4) sink.SetRgba(x, y, p[0], p[1], p[2], p[3]);
  }
  return nullptr;
}

}  // namespace

void DecodePng(Source& source, PictureOut& out) {
  if (!HasEnd(source)) Fail(msg::kTruncated);
  Stream in(source);
  Reader reader;
  reader.in = &in;
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &reader, Error, Warning,
                                             &reader, Allocate, Release);
  if (!png) Fail(msg::kTooLarge);
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    Fail(msg::kTooLarge);
  }
  png_set_read_fn(png, &reader, ReadData);
  State st;
  const char* m = Run(png, info, reader, st, out);
  png_destroy_read_struct(&png, &info, nullptr);
  if (m) Fail(m);
}

}  // namespace rt::loader
