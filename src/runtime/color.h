// Colours as the forms runtime stores them: 0x00BBGGRR, red in the low byte.
// A value with the top bit set names a system colour, resolved through the
// platform's palette, which the desktop front end fills in.
#pragma once

#include <cstdint>

namespace rt {

using Color = std::uint32_t;

inline constexpr Color kSystemColorFlag = 0x80000000u;
inline constexpr Color kColorWindowBackground = 0x80000005u;
inline constexpr Color kColorWindowText = 0x80000008u;
inline constexpr Color kColorButtonFace = 0x8000000Fu;

constexpr Color RGB(int r, int g, int b) {
  return static_cast<Color>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(Color c) {
  return static_cast<int>(c & 0xFF);
}
constexpr int GreenOf(Color c) {
  return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int BlueOf(Color c) {
  return static_cast<int>((c >> 16) & 0xFF);
}

// A colour c of alpha a (0-255) over the background bg, per channel
// (c * a + bg * (255 - a) + 127) / 255: alpha 255 gives c, alpha 0 gives bg.
constexpr Color BlendOver(Color c, int a, Color bg) {
  if (a >= 255) return c & 0x00FFFFFFu;
  if (a <= 0) return bg & 0x00FFFFFFu;
  Color out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int fc = static_cast<int>((c >> shift) & 0xFF);
    const int bc = static_cast<int>((bg >> shift) & 0xFF);
    out |= static_cast<Color>((fc * a + bc * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

// The system colours the window uses. Headless they are white on black text;
// the front end fills in the desktop palette at start.
struct SystemPalette {
  Color windowBackground = 0xFFFFFF;
  Color windowText = 0x000000;
  Color buttonFace = 0xF0F0F0;  // the face of buttons and of plain labels
};

// A plain 0x00BBGGRR colour for any colour value, system colours included;
// a system colour the palette does not hold resolves as the background.
constexpr Color ResolveColor(Color c, const SystemPalette& palette) {
  if ((c & kSystemColorFlag) == 0) return c & 0x00FFFFFFu;
  switch (c & 0xFFu) {
    case kColorWindowText & 0xFFu:
      return palette.windowText;
    case kColorButtonFace & 0xFFu:
      return palette.buttonFace;
    default:
      return palette.windowBackground;
  }
}

}  // namespace rt
