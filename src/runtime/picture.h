// A picture as the platform hands it over: the file's full size, and only the
// top-left region of its pixels that the target can show. Pixels the file
// marks transparent are not opaque and let the target's background through.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/bitmap.h"

namespace rt {

struct Picture {
  int width = 0;  // the picture's own size, as the file declares it
  int height = 0;
  Bitmap region;                     // the top-left region, at most width x height
  std::vector<std::uint8_t> opaque;  // one flag per region pixel; empty means all opaque

  bool isOpaque(int x, int y) const { return opaque.empty() || opaque[region.index(x, y)] != 0; }
};

using PicturePtr = std::shared_ptr<const Picture>;

// A fully opaque picture holding exactly the given pixels.
PicturePtr MakePicture(Bitmap pixels);

}  // namespace rt
