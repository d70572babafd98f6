/*
 * Wraps pixels as a shared opaque Picture, reading their size before moving them.
 */
#include "runtime/picture.h"

#include <utility>

namespace rt {

PicturePtr MakePicture(Bitmap pixels) {
  auto p = std::make_shared<Picture>();
  p->width = pixels.width;
  p->height = pixels.height;
  p->region = std::move(pixels);
  return p;
}

}  // namespace rt
