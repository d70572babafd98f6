// A plain pixel grid of resolved colours (0x00BBGGRR), row by row from the top.
#pragma once

#include <cstddef>
#include <vector>

#include "runtime/color.h"

namespace rt {

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<Color> pixels;

  Bitmap() = default;
  Bitmap(int w, int h, Color fill = 0)
      : width(w),
        height(h),
        pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}

  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  Color at(int x, int y) const { return pixels[index(x, y)]; }
  Color& at(int x, int y) { return pixels[index(x, y)]; }
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
  }
  bool operator==(const Bitmap&) const = default;
};

}  // namespace rt
