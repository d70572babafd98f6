// GIF through giflib: the first image, its transparent colour left
// transparent, interlaced or not; rows stop after the last one needed.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "runtime/loader/loader_internal.h"

namespace rt::loader {

namespace {

int ReadFromStream(GifFileType* gif, GifByteType* buffer, int n) {
  auto* in = static_cast<Stream*>(gif->UserData);
  if (in->Position() > kMaxStreamBytes) return 0;  // no file is read through for long
  return static_cast<int>(in->Read(buffer, static_cast<std::size_t>(std::max(n, 0))));
}

struct GifCloser {
  GifFileType* gif = nullptr;
  ~GifCloser() {
    if (gif) {
      int err = 0;
      DGifCloseFile(gif, &err);
    }
  }
};

[[noreturn]] void FailGif(int error) {
  switch (error) {
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_ERR_EOF_TOO_SOON:
      Fail(msg::kTruncated);
    case D_GIF_ERR_NOT_GIF_FILE:
      Fail(msg::kUnknownFormat);
    case D_GIF_ERR_NOT_ENOUGH_MEM:
      Fail(msg::kTooLarge);
    default:
      Fail(msg::kDamaged);
  }
}

// Walks the data blocks of the first image to their end, to tell a whole
// file from a cut one without decoding it.
bool FirstImageComplete(Source& source, std::uint64_t pos) {
  // Past kMaxStreamBytes of image data the walk gives up and takes the file as
  // whole; decoding still tells a cut in the rows it needs.
  for (std::uint64_t walked = 0; walked < kMaxStreamBytes;) {
    std::uint8_t n = 0;
    if (source.ReadAt(pos, &n, 1) != 1) return false;
    if (n == 0) return true;
    pos += 1u + n;
    walked += 1u + n;
  }
  return true;
}

// A failure of giflib: past kMaxStreamBytes read, the file is too large,
// else the library's error says what.
[[noreturn]] void FailAt(const Stream& in, int error) {
  if (in.Position() > kMaxStreamBytes) Fail(msg::kTooLarge);
  FailGif(error);
}

// Walks the records up to the first image's descriptor and reads it;
// returns the transparent colour of the graphic control extension before
// it, or -1.
int ReadToFirstImage(GifFileType* gif, const Stream& in) {
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) FailAt(in, gif->Error);
    if (type == TERMINATE_RECORD_TYPE) Fail(msg::kDamaged);  // no image at all
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) FailAt(in, gif->Error);
      bool first = true;
      while (ext) {
        if (first && code == GRAPHICS_EXT_FUNC_CODE && ext[0] >= 4)
          transparent = (ext[1] & 1) ? ext[4] : -1;
        first = false;
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) FailAt(in, gif->Error);
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) FailAt(in, gif->Error);
    return transparent;
  }
}

// A file cut off inside the first image: tell it by its last byte, the
// trailer, or else by walking the image's data blocks from pos.
void CheckComplete(Source& source, std::uint64_t pos) {
  std::uint8_t last = 0;
  if (source.Size() == 0 || source.ReadAt(source.Size() - 1, &last, 1) != 1) Fail(msg::kTruncated);
  if (last != 0x3B && !FirstImageComplete(source, pos)) Fail(msg::kTruncated);
}

// The image's local colour table, or else the global one, or else grey;
// entries past a table's end are black.
void ReadPalette(const GifFileType* gif, Color (&palette)[256]) {
  const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
  for (int i = 0; i < 256; ++i) palette[i] = RGB(i, i, i);
  if (map && map->Colors) {
    for (int i = 0; i < std::min(map->ColorCount, 256); ++i)
      palette[i] = RGB(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
    for (int i = std::max(map->ColorCount, 0); i < 256; ++i) palette[i] = 0;
  }
}

// Outside the first image the picture is transparent.
void ClearOutside(const GifImageDesc& desc, RegionSink& sink) {
  for (int y = 0; y < sink.height(); ++y)
    for (int x = 0; x < sink.width(); ++x)
      if (x < desc.Left || y < desc.Top || x >= desc.Left + desc.Width ||
          y >= desc.Top + desc.Height)
        sink.SetTransparent(x, y);
}

// The image's rows in stored order (the passes of an interlaced one), into
// the region, until the last of them that falls into it.
void ReadRows(GifFileType* gif, const Stream& in, int transparent, const Color (&palette)[256],
              RegionSink& sink) {
  const GifImageDesc& desc = gif->Image;
  // Image rows that fall into the region, and how many of them are left.
  const int firstRow = desc.Top;
  const int lastRow = std::min(desc.Top + desc.Height, sink.height());  // exclusive
  int remaining = std::max(0, lastRow - firstRow);
  if (remaining == 0 || desc.Left >= sink.width()) return;
  std::vector<GifPixelType> line(desc.Width);
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  int pass = 0, row = 0;
  for (int stored = 0; stored < desc.Height && remaining > 0; ++stored) {
    int y = stored;
    if (desc.Interlace) {
      while (row >= desc.Height) {
        ++pass;
        row = kStart[pass];
      }
      y = row;
      row += kStep[pass];
    }
    if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) FailAt(in, gif->Error);
    const int cy = desc.Top + y;
    if (cy >= sink.height()) continue;
    --remaining;
    for (int x = 0; x < desc.Width && desc.Left + x < sink.width(); ++x) {
      const int index = line[x];
      if (index == transparent)
        sink.SetTransparent(desc.Left + x, cy);
      else
        sink.Set(desc.Left + x, cy, palette[index]);
    }
  }
}

}  // namespace

void DecodeGif(Source& source, PictureOut& out) {
  Stream in(source);
  int error = 0;
  GifCloser closer;
  closer.gif = DGifOpen(&in, ReadFromStream, &error);
  GifFileType* gif = closer.gif;
  if (!gif) FailAt(in, error);
  const int transparent = ReadToFirstImage(gif, in);
  const GifImageDesc& desc = gif->Image;
  const std::int64_t fullW =
      std::max<std::int64_t>(gif->SWidth, std::int64_t{desc.Left} + desc.Width);
  const std::int64_t fullH =
      std::max<std::int64_t>(gif->SHeight, std::int64_t{desc.Top} + desc.Height);
  RegionSink& sink = out.Describe({fullW, fullH, desc.Interlace != 0});
  if (desc.Width <= 0 || desc.Height <= 0) Fail(msg::kBadSize);
  CheckSize(desc.Width, desc.Height, desc.Interlace);
  CheckComplete(source, in.Position());

  Color palette[256];
  ReadPalette(gif, palette);
  ClearOutside(desc, sink);
  ReadRows(gif, in, transparent, palette, sink);
}

}  // namespace rt::loader
