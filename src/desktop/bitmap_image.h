// Core bitmaps as Qt images.
#pragma once

#include <QImage>

#include "runtime/bitmap.h"

namespace desktop {

// A core bitmap as a QImage (RGB32), pixel for pixel.
QImage ToQImage(const rt::Bitmap& bm);

}  // namespace desktop
