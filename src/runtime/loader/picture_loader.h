// The platform's picture loader: a file name in, a picture out. The format is
// recognised by the file's content. Only the top-left region that the target
// can show is decoded; the picture's full size is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "runtime/picture.h"

namespace rt {

// The most a target can show of a picture, from its top-left corner, and the
// target's resolution in twips a pixel (15 is 96 dpi), by which pictures
// measured in inches (metafiles) are sized.
struct LoadRegion {
  int width = 71;
  int height = 61;
  float twipsPerPixelX = 15.0f;
  float twipsPerPixelY = 15.0f;
};

// Loads a picture file. A name without a folder is looked up in the process's
// current directory. The empty name gives the empty picture (nullptr). A file
// that cannot be loaded throws RuntimeError with a German message.
PicturePtr LoadPicture(const std::string& fileName, LoadRegion region = {});

// Decodes a picture held in memory, as LoadPicture does after reading a file.
PicturePtr DecodePicture(std::span<const std::uint8_t> data, LoadRegion region = {});

}  // namespace rt
