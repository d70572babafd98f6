// A picture as the platform hands it over: the file's full size, and only the
// top-left region of its pixels that the target can show, each with its
// alpha: 255 opaque, 0 fully transparent (the target's background shows),
// values between blended over that background.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/bitmap.h"

namespace rt {

struct Picture {
  int width = 0;  // the picture's own size, as the file declares it
  int height = 0;
  Bitmap region;                    // the top-left region, at most width x height
  std::vector<std::uint8_t> alpha;  // one value per region pixel; empty means all 255

  std::uint8_t Alpha(int x, int y) const { return alpha.empty() ? 255 : alpha[region.index(x, y)]; }
  bool isOpaque(int x, int y) const { return Alpha(x, y) == 255; }
  bool isTransparent(int x, int y) const { return Alpha(x, y) == 0; }
};

using PicturePtr = std::shared_ptr<const Picture>;

// A fully opaque picture holding exactly the given pixels.
PicturePtr MakePicture(Bitmap pixels);

}  // namespace rt
