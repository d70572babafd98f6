/*
 * Copies a core bitmap into a new Qt image row by row, splitting each colour into its channels and
 * repacking them as opaque pixels.
 */
#include "desktop/bitmap_image.h"

#include "runtime/color.h"

namespace desktop {

QImage ToQImage(const rt::Bitmap& bm) {
  QImage img(bm.width, bm.height, QImage::Format_RGB32);
  for (int y = 0; y < bm.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < bm.width; ++x) {
      const rt::Color c = bm.at(x, y);
      line[x] = qRgb(rt::RedOf(c), rt::GreenOf(c), rt::BlueOf(c));
    }
  }
  return img;
}

}  // namespace desktop
