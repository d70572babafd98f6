// Device-independent bitmaps: the header and pixel rows shared by BMP and DIB
// files, icon and cursor entries, and the bitmaps inside metafiles.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "runtime/loader/loader_internal.h"

namespace rt::loader {

struct DibHeader {
  int width = 0;
  int height = 0;  // rows of the colour bitmap (an icon's half)
  bool topDown = false;
  int bpp = 0;
  std::uint32_t compression =
      0;  // 0 RGB, 1 RLE8, 2 RLE4, 3 bit fields, 4 JPEG, 5 PNG, 6 alpha fields
  std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  bool useAlpha = false;                  // alpha taken from the pixels
  std::vector<Color> palette;
  std::uint64_t headerSize = 0;
  std::uint64_t dataStart = 0;  // just after the header, masks and palette
  std::uint32_t sizeImage = 0;
  std::uint64_t stride = 0;  // bytes per stored row
};

// Reads a DIB header (core, info, v2 to v5 or OS/2) at offset, with its masks
// and colour table. For an icon entry the stored height counts the colour and
// the mask bitmap. dataOffset is where a file header puts the pixels (0 when
// there is none); dataStart is that offset where it is usable, else just
// after the header, masks and colour table.
DibHeader ReadDibHeader(Source& source, std::uint64_t offset, bool icon,
                        std::uint64_t dataOffset = 0);

// Decodes the rows flagged in `wanted` (indexed by row from the top, sized to
// the height), each from column 0 to xTo, and hands each to `row` with its
// colours and alphas (255 unless the header carries alpha). Rows are handed
// over in no set order. Throws "unvollständig" when a wanted row is cut off.
using DibRowFn = std::function<void(int y, const Color* colors, const std::uint8_t* alphas)>;
void ReadDibRows(Source& source, const DibHeader& h, std::uint64_t bits, int xTo,
                 const std::vector<std::uint8_t>& wanted, const DibRowFn& row);

// Which rows ReadDibRows is to decode: the top `count` of `height`.
std::vector<std::uint8_t> TopRows(int height, int count);

// Decodes the DIB's rows that the sink's region covers into the sink, each
// pixel with its alpha. Returns whether any of them has a non-zero alpha
// where the header takes alpha from the pixels (false otherwise).
bool ReadDibRegion(Source& source, const DibHeader& h, std::uint64_t bits, RegionSink& sink);

// Checks that the uncompressed pixel rows all lie in the source, or that a
// run-length picture is small enough to be decoded whole.
void CheckDibComplete(Source& source, const DibHeader& h, std::uint64_t bits);

// The top-left region of a DIB as the picture: described, then decoded.
void DecodeDib(Source& source, const DibHeader& h, std::uint64_t bits, PictureOut& out);

}  // namespace rt::loader
