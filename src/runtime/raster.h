// The rasteriser behind the picture box's drawing operations. Every shape is
// one set of pixels (its outline with the pen width centred on the path, plus
// its interior when filled) and is applied once: copy mode sets each pixel,
// invert mode flips each exactly once, so drawing a shape twice in invert mode
// restores the bitmap. Positions are whole pixels; what falls off the bitmap
// is dropped.
#pragma once

#include <cstdint>

#include "runtime/bitmap.h"

namespace rt::raster {

enum class Mode { Copy, Invert };

struct Pen {
  int width = 1;
  Color color = 0;
  Mode mode = Mode::Copy;
  bool filled = false;  // interior painted too
  Color fill = 0;       // interior colour in copy mode
};

// Whole pixel positions beyond this (either sign) are clamped, so that
// arithmetic on them stays exact.
inline constexpr std::int64_t kPixelPositionLimit = std::int64_t{1} << 28;

// A whole pixel position (rt::NearestPixel gives it) as the rasteriser takes
// it: NaN gives 0, huge values are clamped.
std::int64_t Whole(double v);

void Segment(Bitmap& bm, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
             const Pen& pen);
void Box(Bitmap& bm, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
         const Pen& pen);
void Circle(Bitmap& bm, std::int64_t cx, std::int64_t cy, double radius, const Pen& pen);
void Dot(Bitmap& bm, std::int64_t x, std::int64_t y, const Pen& pen);

// Fills the 4-connected area of colour `target` around (x, y) with `fill`.
// Does nothing when (x, y) is off the bitmap or not of colour `target`.
// Returns whether anything was filled.
bool FloodFill(Bitmap& bm, int x, int y, Color target, Color fill);

}  // namespace rt::raster
