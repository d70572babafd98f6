// JPEG through libjpeg-turbo: baseline and progressive, greyscale, RGB,
// CMYK and YCCK, from a file or from inside another format (a TIFF strip or
// tile). Only the top rows are decoded, cropped to the region's width. For a
// stream with several scans (progressive) the decoder is told that the
// picture ends a little below the region, so that it keeps and decodes
// coefficients for those rows only and skips the rest of each scan. What it
// then keeps and walks (coefficients, blocks of every scan) is charged to the
// load's budget before libjpeg is asked for it. A TIFF's JPEG tables are
// parsed once per load, and each strip or tile starts from a copy of them.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "runtime/loader/loader_internal.h"

namespace rt::loader {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
// A stream is read in pieces that start small and double up to kBufferSize,
// so that a short stream in a larger window (a TIFF tile with bytes after
// its end marker) costs what it holds, not what follows it.
constexpr std::size_t kFirstRead = 1024;
constexpr int kMaxScans = 1000;

// What the budget is charged for libjpeg's work: each block of each scan,
// decoded or passed over in an end-of-band run, a few units, so that a
// stream of many scans over wide rows is bounded in decoding steps too; and
// each scan for setting it up (its tables), so that many strips or tiles of
// many tiny scans each are bounded in scans.
constexpr std::uint64_t kBlockStep = 4;
constexpr std::uint64_t kScanFee = 1024;
// And each strip or tile of a TIFF for the decoder set up for it (tables,
// inverse transform, buffers: about what reading 16 KiB takes), so that a
// region of many tiny tiles is bounded in set-ups too (to some 16,000).
constexpr std::uint64_t kDecoderFee = 3072;

// Walks the marker segments up to the first frame header.
JpegFrame FindFrame(Source& source) {
  JpegFrame f;
  std::uint64_t pos = 2;
  for (int guard = 0; guard < 1000000; ++guard) {
    std::uint8_t m[2];
    if (source.ReadAt(pos, m, 2) != 2) Fail(msg::kTruncated);
    if (m[0] != 0xFF) {
      // Stray bytes between segments, which libjpeg skips with a warning.
      ++pos;
      continue;
    }
    if (m[1] == 0xFF || m[1] == 0x00) {
      ++pos;
      continue;
    }
    const int marker = m[1];
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      pos += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) Fail(msg::kDamaged);  // no frame header
    std::uint8_t lenBytes[2];
    source.ReadExact(pos + 2, lenBytes, 2);
    const int len = (lenBytes[0] << 8) | lenBytes[1];
    if (len < 2) Fail(msg::kDamaged);
    const bool sof =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      std::uint8_t s[6];
      source.ReadExact(pos + 4, s, 6);
      f.heightAt = pos + 5;
      f.height = (s[1] << 8) | s[2];
      f.width = (s[3] << 8) | s[4];
      f.components = s[5];
      std::vector<std::uint8_t> c(static_cast<std::size_t>(f.components) * 3);
      source.ReadExact(pos + 10, c.data(), c.size());
      for (int i = 0; i < f.components; ++i) f.maxV = std::max(f.maxV, c[3 * i + 1] & 15);
      return f;
    }
    pos += 2 + static_cast<std::uint64_t>(len);
  }
  Fail(msg::kDamaged);
}

// Whether an end-of-image marker follows the frame header.
bool HasEnd(Source& source, std::uint64_t from) {
  std::uint8_t tail[2];
  const std::uint64_t size = source.Size();
  if (size >= 2 && source.ReadAt(size - 2, tail, 2) == 2 && tail[0] == 0xFF && tail[1] == 0xD9)
    return true;
  std::vector<std::uint8_t> buf;
  std::uint64_t pos = from;
  while (pos < size && pos - from < kMaxStreamBytes) {
    buf.resize(std::min(kBufferSize + 1, std::max(kFirstRead, 2 * buf.size())));
    const std::size_t n = source.ReadAt(pos, buf.data(), buf.size());
    if (n < 2) break;
    for (std::size_t i = 0; i + 1 < n; ++i)
      if (buf[i] == 0xFF && buf[i + 1] == 0xD9) return true;
    pos += n - 1;
  }
  return false;
}

struct Decoder {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  jpeg_source_mgr src;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  const char* message = nullptr;
  Source* source = nullptr;
  int chargedScans = 0;  // scans whose blocks the budget has been charged for
  std::uint64_t pos = 0;
  std::size_t nextRead = kFirstRead;  // the size of the next piece read
  std::uint64_t patchAt = 0;          // the frame's height field, rewritten
  std::uint8_t patch[2] = {0, 0};
  bool patching = false;
  bool hitEnd = false;
  // Set while the region's rows are decoded (for a file of several scans,
  // while its scans are read); cutShort tells that the data of those rows
  // stopped before they were complete.
  bool decoding = false;
  bool cutShort = false;
  std::uint8_t* buffer = nullptr;
};

Decoder* Of(j_common_ptr c) {
  return static_cast<Decoder*>(c->client_data);
}

void ErrorExit(j_common_ptr c) {
  Decoder* d = Of(c);
  switch (c->err->msg_code) {
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
    case JERR_WIDTH_OVERFLOW:
      d->message = msg::kTooLarge;
      break;
    case JERR_IMAGE_TOO_BIG:
    case JERR_EMPTY_IMAGE:
      d->message = msg::kBadSize;
      break;
    case JERR_NOT_COMPILED:
    case JERR_BAD_PRECISION:
    case JERR_ARITH_NOTIMPL:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_SOF_UNSUPPORTED:
      d->message = msg::kUnsupportedVariant;
      break;
    default:
      if (d->hitEnd)
        d->message = msg::kTruncated;
      else
        d->message = msg::kDamaged;
  }
  std::longjmp(d->jump, 1);
}

// Warnings leave the picture loadable (stray bytes between segments, which we
// accept on purpose), except that the entropy data ran into a marker or the
// end of the file while the region's rows were decoded: libjpeg fills those
// rows grey, and the file is cut.
void EmitMessage(j_common_ptr c, int level) {
  if (level >= 0) return;  // trace messages
  Decoder* d = Of(c);
  const int code = c->err->msg_code;
  if (d->decoding && (code == JWRN_HIT_MARKER || code == JWRN_JPEG_EOF)) d->cutShort = true;
}
void OutputMessage(j_common_ptr) {}

void InitSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr c) {
  Decoder* d = Of(reinterpret_cast<j_common_ptr>(c));
  if (d->pos > kMaxStreamBytes) {
    d->message = msg::kTooLarge;
    std::longjmp(d->jump, 1);
  }
  const std::size_t n = d->source->ReadAt(d->pos, d->buffer, d->nextRead);
  d->nextRead = std::min(kBufferSize, 2 * d->nextRead);
  if (n == 0) {
    // Out of data: end the image here, as libjpeg's own sources do, and
    // remember it so that the rows it leaves grey count as cut off.
    d->hitEnd = true;
    d->buffer[0] = 0xFF;
    d->buffer[1] = JPEG_EOI;
    d->src.next_input_byte = d->buffer;
    d->src.bytes_in_buffer = 2;
    return TRUE;
  }
  if (d->patching) {
    for (int i = 0; i < 2; ++i) {
      const std::uint64_t at = d->patchAt + i;
      if (at >= d->pos && at < d->pos + n) d->buffer[at - d->pos] = d->patch[i];
    }
  }
  d->pos += n;
  d->src.next_input_byte = d->buffer;
  d->src.bytes_in_buffer = n;
  return TRUE;
}

void SkipInput(j_decompress_ptr c, long count) {
  Decoder* d = Of(reinterpret_cast<j_common_ptr>(c));
  if (count <= 0) return;
  auto k = static_cast<std::size_t>(count);
  if (k <= d->src.bytes_in_buffer) {
    d->src.next_input_byte += k;
    d->src.bytes_in_buffer -= k;
    return;
  }
  k -= d->src.bytes_in_buffer;
  d->pos += k;
  d->src.bytes_in_buffer = 0;
  d->src.next_input_byte = d->buffer;
}

void TermSource(j_decompress_ptr) {}

// The blocks of the scan that libjpeg has just come to, of the frame as it
// was told (its height cut below the rows wanted).
std::uint64_t ScanBlocks(j_decompress_ptr c) {
  std::uint64_t blocks = 0;
  for (int i = 0; i < c->comps_in_scan; ++i)
    blocks +=
        std::uint64_t{c->cur_comp_info[i]->width_in_blocks} * c->cur_comp_info[i]->height_in_blocks;
  return blocks;
}

// The coefficients that libjpeg keeps of the whole frame for a stream of
// several scans, rounded up to whole MCUs as it allocates them.
std::uint64_t CoefficientBytes(j_decompress_ptr c) {
  std::uint64_t bytes = 0;
  for (int i = 0; i < c->num_components; ++i) {
    const jpeg_component_info& ci = c->comp_info[i];
    const std::uint64_t h = std::max(1, ci.h_samp_factor), v = std::max(1, ci.v_samp_factor);
    bytes += (ci.width_in_blocks + h - 1) / h * h * ((ci.height_in_blocks + v - 1) / v * v) *
             sizeof(JBLOCK);
  }
  return bytes;
}

// Charges the blocks of each scan as libjpeg comes to it; ends the decode
// once the budget is spent, or after too many scans.
void Progress(j_common_ptr c) {
  if (!c->is_decompressor) return;
  auto* dc = reinterpret_cast<j_decompress_ptr>(c);
  Decoder* d = Of(c);
  if (dc->input_scan_number > kMaxScans) {
    d->message = msg::kDamaged;
    std::longjmp(d->jump, 1);
  }
  if (dc->input_scan_number > d->chargedScans) {
    d->chargedScans = dc->input_scan_number;
    if (!d->source->TrySpend(kScanFee + ScanBlocks(dc) * kBlockStep)) {
      d->message = msg::kTooLarge;
      std::longjmp(d->jump, 1);
    }
  }
}

[[noreturn]] void Stop(Decoder& d, const char* message) {
  d.message = message;
  std::longjmp(d.jump, 1);
}

// The decoder's callbacks, on `source`, with `buffer` (kBufferSize + 2
// bytes) for its reads.
void Prepare(Decoder& d, Source& source, std::uint8_t* buffer) {
  std::memset(&d.cinfo, 0, sizeof d.cinfo);
  d.cinfo.err = jpeg_std_error(&d.jerr);
  d.jerr.error_exit = ErrorExit;
  d.jerr.emit_message = EmitMessage;
  d.jerr.output_message = OutputMessage;
  d.src.init_source = InitSource;
  d.src.fill_input_buffer = FillInput;
  d.src.skip_input_data = SkipInput;
  d.src.resync_to_restart = jpeg_resync_to_restart;
  d.src.term_source = TermSource;
  d.src.bytes_in_buffer = 0;
  d.src.next_input_byte = nullptr;
  d.progress.progress_monitor = Progress;
  d.source = &source;
  d.buffer = buffer;
}

// Makes the decompressor and hands it our source and progress monitor.
void Create(Decoder& d) {
  jpeg_create_decompress(&d.cinfo);
  d.cinfo.client_data = &d;
  d.cinfo.mem->max_memory_to_use = 256L * 1024 * 1024;
  d.cinfo.src = &d.src;
  d.cinfo.progress = &d.progress;
}

}  // namespace

// What a stream of tables leaves in the decompressor for the image that
// follows: its quantisation and Huffman tables, slot by slot (every other
// setting a table stream may make is reset by the image's start of image).
struct JpegBlocks::Tables {
  JQUANT_TBL quant[NUM_QUANT_TBLS];
  JHUFF_TBL dc[NUM_HUFF_TBLS];
  JHUFF_TBL ac[NUM_HUFF_TBLS];
  bool hasQuant[NUM_QUANT_TBLS] = {};
  bool hasDc[NUM_HUFF_TBLS] = {};
  bool hasAc[NUM_HUFF_TBLS] = {};
};

namespace {

// The C part of parsing the tables: reads the stream of tables and copies
// what it defined. Returns the message of a failure, or nullptr.
const char* ReadTables(Decoder& d, JpegBlocks::Tables& out) {
  if (setjmp(d.jump)) {
    jpeg_destroy_decompress(&d.cinfo);
    return d.message ? d.message : msg::kDamaged;
  }
  Create(d);
  if (jpeg_read_header(&d.cinfo, FALSE) != JPEG_HEADER_TABLES_ONLY) Stop(d, msg::kDamaged);
  for (int i = 0; i < NUM_QUANT_TBLS; ++i)
    if ((out.hasQuant[i] = d.cinfo.quant_tbl_ptrs[i] != nullptr))
      out.quant[i] = *d.cinfo.quant_tbl_ptrs[i];
  for (int i = 0; i < NUM_HUFF_TBLS; ++i) {
    if ((out.hasDc[i] = d.cinfo.dc_huff_tbl_ptrs[i] != nullptr))
      out.dc[i] = *d.cinfo.dc_huff_tbl_ptrs[i];
    if ((out.hasAc[i] = d.cinfo.ac_huff_tbl_ptrs[i] != nullptr))
      out.ac[i] = *d.cinfo.ac_huff_tbl_ptrs[i];
  }
  jpeg_destroy_decompress(&d.cinfo);
  return nullptr;
}

// Puts the parsed tables into a new decompressor, as if it had just read
// them from their stream.
void InstallTables(jpeg_decompress_struct& cinfo, const JpegBlocks::Tables& t) {
  auto* common = reinterpret_cast<j_common_ptr>(&cinfo);
  for (int i = 0; i < NUM_QUANT_TBLS; ++i)
    if (t.hasQuant[i]) *(cinfo.quant_tbl_ptrs[i] = jpeg_alloc_quant_table(common)) = t.quant[i];
  for (int i = 0; i < NUM_HUFF_TBLS; ++i) {
    if (t.hasDc[i]) *(cinfo.dc_huff_tbl_ptrs[i] = jpeg_alloc_huff_table(common)) = t.dc[i];
    if (t.hasAc[i]) *(cinfo.ac_huff_tbl_ptrs[i] = jpeg_alloc_huff_table(common)) = t.ac[i];
  }
}

struct Job {
  const JpegBlocks::Tables* tables = nullptr;  // or nullptr
  bool firstScanPaid = false;
  JpegColour colour = JpegColour::File;
  int columns = 0;
  int rows = 0;
  JpegRows* out = nullptr;
  std::vector<JSAMPLE>* row = nullptr;
};

// The C part: no objects with destructors live here, so the error exit may
// jump out of it. Returns the message of a failure, or nullptr.
const char* Run(Decoder& d, const Job& job) {
  if (setjmp(d.jump)) {
    jpeg_destroy_decompress(&d.cinfo);
    return d.message ? d.message : msg::kDamaged;
  }
  Create(d);
  if (job.tables) InstallTables(d.cinfo, *job.tables);
  jpeg_read_header(&d.cinfo, TRUE);
  switch (job.colour) {
    case JpegColour::File:
      switch (d.cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
          d.cinfo.out_color_space = JCS_GRAYSCALE;
          break;
        case JCS_CMYK:
        case JCS_YCCK:
          d.cinfo.out_color_space = JCS_CMYK;
          break;
        default:
          d.cinfo.out_color_space = JCS_RGB;
          break;
      }
      break;
    case JpegColour::Raw:
      d.cinfo.jpeg_color_space = JCS_UNKNOWN;
      d.cinfo.out_color_space = JCS_UNKNOWN;
      break;
    case JpegColour::YCbCrToRgb:
      d.cinfo.jpeg_color_space = JCS_YCbCr;
      d.cinfo.out_color_space = JCS_RGB;
      break;
  }
  // What libjpeg is about to keep and walk: the first scan's blocks, and
  // for several scans the coefficients of the whole (cut) frame.
  {
    std::uint64_t cost = (job.firstScanPaid ? 0 : kScanFee) + ScanBlocks(&d.cinfo) * kBlockStep;
    if (jpeg_has_multiple_scans(&d.cinfo)) cost += CoefficientBytes(&d.cinfo);
    d.chargedScans = d.cinfo.input_scan_number;
    if (!d.source->TrySpend(cost)) Stop(d, msg::kTooLarge);
  }
  d.decoding = true;
  jpeg_start_decompress(&d.cinfo);
  if (d.cutShort) Stop(d, msg::kTruncated);
  const int rows = std::min(job.rows, static_cast<int>(d.cinfo.output_height));
  // Crop to the wanted width plus a margin, so that the edge pixels we keep
  // see the same neighbours as in a full decode.
  JDIMENSION xoff = 0;
  JDIMENSION cropWidth =
      static_cast<JDIMENSION>(std::min<long>(d.cinfo.output_width, std::max(0, job.columns) + 32L));
  if (cropWidth < d.cinfo.output_width && cropWidth > 0)
    jpeg_crop_scanline(&d.cinfo, &xoff, &cropWidth);
  if (static_cast<int>(d.cinfo.output_width) < job.columns) Stop(d, msg::kDamaged);
  job.row->resize(static_cast<std::size_t>(d.cinfo.output_width) * d.cinfo.output_components);
  const int comps = d.cinfo.output_components;
  while (static_cast<int>(d.cinfo.output_scanline) < rows) {
    const int y = static_cast<int>(d.cinfo.output_scanline);
    JSAMPROW rp = job.row->data();
    if (jpeg_read_scanlines(&d.cinfo, &rp, 1) != 1) Stop(d, msg::kTruncated);
    if (d.hitEnd || d.cutShort) Stop(d, msg::kTruncated);
    job.out->Row(y, job.row->data(), comps);
  }
  if (d.hitEnd) Stop(d, msg::kTruncated);
  jpeg_destroy_decompress(&d.cinfo);
  return nullptr;
}

// A JPEG file's rows into the picture's region.
class SinkRows final : public JpegRows {
 public:
  explicit SinkRows(RegionSink& sink) : sink_(sink) {}
  void Row(int y, const std::uint8_t* p, int comps) noexcept override {
    const int w = sink_.width();
    for (int x = 0; x < w; ++x, p += comps) {
      Color c;
      if (comps == 1) {
        c = RGB(p[0], p[0], p[0]);
      } else if (comps == 4) {
        const int k = p[3];
        c = RGB(k * p[0] / 255, k * p[1] / 255, k * p[2] / 255);
      } else {
        c = RGB(p[0], p[1], p[2]);
      }
      sink_.Set(x, y, c);
    }
  }

 private:
  RegionSink& sink_;
};

}  // namespace

JpegFrame ReadJpegFrame(Source& source) {
  const JpegFrame frame = FindFrame(source);
  if (frame.height == 0) Fail(msg::kUnsupportedVariant);  // height given by a DNL marker
  CheckSize(frame.width, frame.height);
  if (!HasEnd(source, frame.heightAt)) Fail(msg::kTruncated);
  return frame;
}

namespace {

// Decodes rows [0, rows) of the stream through `d`, whose buffer and source
// are set, and hands them to the job's output.
void DecodeRows(Decoder& d, const JpegFrame& frame, Job& job) {
  // Tell the decoder the picture ends one MCU row below the rows wanted.
  const int mcu = 8 * std::clamp(frame.maxV, 1, 4);
  const int need = std::max(0, std::min(job.rows, frame.height));
  const long cut = ((need + mcu - 1) / mcu + 1) * static_cast<long>(mcu);
  if (cut < frame.height) {
    d.patching = true;
    d.patchAt = frame.heightAt;
    d.patch[0] = static_cast<std::uint8_t>(cut >> 8);
    d.patch[1] = static_cast<std::uint8_t>(cut & 0xFF);
  }
  std::vector<JSAMPLE> row;
  job.rows = need;
  job.row = &row;
  if (const char* m = Run(d, job)) Fail(m);
}

}  // namespace

JpegBlocks::JpegBlocks(Source& budget, const std::uint8_t* tables, std::size_t tableBytes,
                       std::uint64_t blocks)
    : tableBytes_(budget, tables, tables ? tableBytes : 0), paidScans_(blocks) {
  budget.Spend(std::min(blocks, kLoadBudget) * (kDecoderFee + kScanFee));
}

JpegBlocks::~JpegBlocks() = default;

void JpegBlocks::Decode(Source& stream, const JpegFrame& frame, JpegColour colour, int columns,
                        int rows, JpegRows& out) {
  if (buffer_.empty()) buffer_.resize(kBufferSize + 2);
  // The tables once, before the first strip or tile.
  if (!tables_ && tableBytes_.Size() > 0) {
    Decoder d;
    Prepare(d, tableBytes_, buffer_.data());
    auto tables = std::make_unique<Tables>();
    if (const char* m = ReadTables(d, *tables)) Fail(m);
    tables_ = std::move(tables);
  }
  Decoder d;
  Prepare(d, stream, buffer_.data());
  Job job;
  job.tables = tables_.get();
  job.firstScanPaid = paidScans_ > 0;
  if (paidScans_ > 0) --paidScans_;
  job.colour = colour;
  job.columns = columns;
  job.rows = rows;
  job.out = &out;
  DecodeRows(d, frame, job);
}

void DecodeJpeg(Source& source, PictureOut& out) {
  const JpegFrame frame = ReadJpegFrame(source);
  RegionSink& sink = out.Describe({frame.width, frame.height});
  SinkRows rows(sink);
  std::vector<std::uint8_t> buffer(kBufferSize + 2);
  Decoder d;
  Prepare(d, source, buffer.data());
  Job job;
  job.columns = sink.width();
  job.rows = sink.height();
  job.out = &rows;
  DecodeRows(d, frame, job);
}

}  // namespace rt::loader
