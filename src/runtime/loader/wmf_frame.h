// The frame of a metafile: the picture's size, and the mapping its records
// start with. A placeable metafile names its frame in its header; a plain one
// is framed by the window its records set, or else by what they draw.
#pragma once

#include <cstdint>

#include "runtime/loader/wmf_player.h"
#include "runtime/loader/wmf_records.h"

namespace rt::loader::wmf {

struct Frame {
  std::int64_t width = 0;
  std::int64_t height = 0;
  // Whether the records start in an anisotropic mapping of this window onto
  // the frame's pixels; otherwise one logical unit is one pixel.
  bool mapped = false;
  double winOrgX = 0, winOrgY = 0, winExtX = 1, winExtY = 1;
  double vpExtX = 1, vpExtY = 1;
};

// Finds the frame, of the size the file gives (checked as the picture's
// size once the decoder describes the picture). Plain metafiles are walked
// once for it.
Frame FindFrame(Source& source, const Header& head, Resolution res);

}  // namespace rt::loader::wmf
