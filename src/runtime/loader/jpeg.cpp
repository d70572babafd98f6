// JPEG through libjpeg-turbo: baseline and progressive, greyscale, RGB,
// CMYK and YCCK. Only the top rows are decoded, cropped to the region's
// width. For a file with several scans (progressive) the decoder is told
// that the picture ends a little below the region, so that it keeps and
// decodes coefficients for those rows only and skips the rest of each scan.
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
constexpr int kMaxScans = 1000;

struct Frame {
  std::uint64_t heightAt = 0;  // offset of the SOF's height field
  int width = 0;
  int height = 0;
  int maxV = 1;  // largest vertical sampling factor
  bool found = false;
};

// Walks the marker segments up to the first frame header.
Frame FindFrame(Source& source) {
  Frame f;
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
      const int comps = s[5];
      std::vector<std::uint8_t> c(static_cast<std::size_t>(comps) * 3);
      source.ReadExact(pos + 10, c.data(), c.size());
      for (int i = 0; i < comps; ++i) f.maxV = std::max(f.maxV, c[3 * i + 1] & 15);
      f.found = true;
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
  std::vector<std::uint8_t> buf(kBufferSize + 1);
  std::uint64_t pos = from;
  while (pos < size && pos - from < kMaxStreamBytes) {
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
  std::uint64_t pos = 0;
  std::uint64_t patchAt = 0;  // the frame's height field, rewritten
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
  const std::size_t n = d->source->ReadAt(d->pos, d->buffer, kBufferSize);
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

void Progress(j_common_ptr c) {
  if (c->is_decompressor) {
    auto* dc = reinterpret_cast<j_decompress_ptr>(c);
    if (dc->input_scan_number > kMaxScans) {
      Of(c)->message = msg::kDamaged;
      std::longjmp(Of(c)->jump, 1);
    }
  }
}

struct Output {
  std::vector<JSAMPLE> row;
  int fullWidth = 0;
  int fullHeight = 0;
  RegionSink* sink = nullptr;
};

// The C part: no objects with destructors live here, so the error exit may
// jump out of it. Returns the message of a failure, or nullptr.
const char* Run(Decoder& d, Output& out, LoadRegion region, const Frame& frame,
                std::vector<RegionSink>& sinks) {
  if (setjmp(d.jump)) {
    jpeg_destroy_decompress(&d.cinfo);
    return d.message ? d.message : msg::kDamaged;
  }
  jpeg_create_decompress(&d.cinfo);
  d.cinfo.client_data = &d;
  d.cinfo.mem->max_memory_to_use = 256L * 1024 * 1024;
  d.cinfo.src = &d.src;
  d.cinfo.progress = &d.progress;
  jpeg_read_header(&d.cinfo, TRUE);
  // The true size from the untouched frame header.
  out.fullWidth = frame.width;
  out.fullHeight = frame.height;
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
  d.decoding = true;
  jpeg_start_decompress(&d.cinfo);
  if (d.cutShort) {
    d.message = msg::kTruncated;
    std::longjmp(d.jump, 1);
  }
  const int rows =
      std::min<int>(std::min(region.height, frame.height), static_cast<int>(d.cinfo.output_height));
  // Crop to the region's width plus a margin, so that the edge pixels we
  // keep see the same neighbours as in a full decode.
  JDIMENSION xoff = 0;
  JDIMENSION cropWidth = static_cast<JDIMENSION>(
      std::min<long>(d.cinfo.output_width, std::max(0, region.width) + 32L));
  if (cropWidth < d.cinfo.output_width && cropWidth > 0)
    jpeg_crop_scanline(&d.cinfo, &xoff, &cropWidth);
  sinks.emplace_back(out.fullWidth, out.fullHeight, region);
  out.sink = &sinks.back();
  out.row.resize(static_cast<std::size_t>(d.cinfo.output_width) * d.cinfo.output_components);
  const int comps = d.cinfo.output_components;
  const int w = out.sink->width();
  while (static_cast<int>(d.cinfo.output_scanline) < rows) {
    const int y = static_cast<int>(d.cinfo.output_scanline);
    JSAMPROW rp = out.row.data();
    if (jpeg_read_scanlines(&d.cinfo, &rp, 1) != 1) {
      d.message = msg::kTruncated;
      std::longjmp(d.jump, 1);
    }
    if (d.hitEnd || d.cutShort) {
      d.message = msg::kTruncated;
      std::longjmp(d.jump, 1);
    }
    const JSAMPLE* p = out.row.data();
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
      out.sink->Set(x, y, c);
    }
  }
  if (d.hitEnd) {
    d.message = msg::kTruncated;
    std::longjmp(d.jump, 1);
  }
  jpeg_destroy_decompress(&d.cinfo);
  return nullptr;
}

}  // namespace

PicturePtr DecodeJpeg(Source& source, LoadRegion region) {
  const Frame frame = FindFrame(source);
  if (frame.height == 0) Fail(msg::kUnsupportedVariant);  // height given by a DNL marker
  CheckSize(frame.width, frame.height);
  if (!HasEnd(source, frame.heightAt)) Fail(msg::kTruncated);

  std::vector<std::uint8_t> buffer(kBufferSize + 2);
  Decoder d;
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
  d.buffer = buffer.data();

  // Tell the decoder the picture ends one MCU row below the region.
  const int mcu = 8 * std::clamp(frame.maxV, 1, 4);
  const int need = std::max(0, std::min(region.height, frame.height));
  const long cut = ((need + mcu - 1) / mcu + 1) * static_cast<long>(mcu);
  if (cut < frame.height) {
    d.patching = true;
    d.patchAt = frame.heightAt;
    d.patch[0] = static_cast<std::uint8_t>(cut >> 8);
    d.patch[1] = static_cast<std::uint8_t>(cut & 0xFF);
  }

  Output out;
  std::vector<RegionSink> sinks;
  sinks.reserve(1);
  if (const char* m = Run(d, out, region, frame, sinks)) Fail(m);
  return sinks.back().Finish();
}

}  // namespace rt::loader
