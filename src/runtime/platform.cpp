#include "runtime/color.h"
#include "runtime/picture.h"
#include "runtime/random.h"
#include "runtime/screen.h"

namespace rt {

SystemPalette& Palette() {
  static SystemPalette palette;
  return palette;
}

Color ResolveColor(Color c) {
  if ((c & kSystemColorFlag) == 0) return c & 0x00FFFFFFu;
  switch (c & 0xFFu) {
    case 5:
      return Palette().windowBackground;
    case 8:
      return Palette().windowText;
    case 15:
      return Palette().buttonFace;
    default:
      return Palette().windowBackground;
  }
}

ScreenMetrics& Screen() {
  static ScreenMetrics metrics;
  return metrics;
}

PicturePtr MakePicture(Bitmap pixels) {
  auto p = std::make_shared<Picture>();
  p->width = pixels.width;
  p->height = pixels.height;
  p->region = std::move(pixels);
  return p;
}

namespace {
std::uint32_t Rotl(std::uint32_t x, int k) {
  return (x << k) | (x >> (32 - k));
}
}  // namespace

float RandomSource::Next() {
  const std::uint32_t result = Rotl(s_[1] * 5u, 7) * 9u;
  const std::uint32_t t = s_[1] << 9;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 11);
  return static_cast<float>(result >> 8) * (1.0f / 16777216.0f);
}

}  // namespace rt
