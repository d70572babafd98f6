// Colours as the forms runtime stores them: 0x00BBGGRR, red in the low byte.
// A value with the top bit set names a system colour, resolved through the
// palette that the desktop front end fills in.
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

// The system colours the window uses. Headless they are white on black text;
// the front end replaces them with the desktop palette at start.
struct SystemPalette {
  Color windowBackground = 0xFFFFFF;
  Color windowText = 0x000000;
  Color buttonFace = 0xF0F0F0;  // the face of buttons and of plain labels
};

SystemPalette& Palette();

// A plain 0x00BBGGRR colour for any colour value, system colours included.
Color ResolveColor(Color c);

}  // namespace rt
