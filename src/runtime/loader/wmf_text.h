// Text of metafiles: glyph outlines from the installed URW base fonts (or
// DejaVu) through FreeType, rasterised straight into the target's region with
// a clip box, so that no glyph bitmap is ever sized by the font's size. The
// face named in the metafile's font is matched to the nearest URW family.
// Without FreeType or without any of those fonts, text is not drawn.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace rt::loader::wmftext {

struct Font {
  double height = 0;  // device pixels; > 0 the cell height, < 0 the em size
  int weight = 400;
  bool italic = false;
  double escapement = 0;  // degrees, counter-clockwise on the screen
  std::string face;       // as the metafile names it
};

// What a string measures at a font: the advance along the baseline, and the
// cell's ascent and descent, in device pixels.
struct Metrics {
  double advance = 0;
  double ascent = 0;
  double descent = 0;
  double emSize = 0;
};

// Whether a font is at hand at all.
bool Available();

// Measures text (Unicode code points); `dx`, when not empty, gives the
// advance of each character instead of the font's.
bool Measure(const Font& font, const std::u32string& text, const std::vector<double>& dx,
             Metrics& out);

// Draws text with its baseline starting at (x, y) in device coordinates into
// a w x h region: `pixel` is called once for every covered pixel inside it.
// `spend` is told the work done and returns false to stop.
void Draw(const Font& font, const std::u32string& text, const std::vector<double>& dx, double x,
          double y, int w, int h, const std::function<void(int, int)>& pixel,
          const std::function<bool(std::uint64_t)>& spend);

// The code point of a byte of text in a font's character set (Windows-1252
// for the ANSI and default sets, Latin-1 otherwise).
char32_t FromCharset(unsigned char byte, int charset);

}  // namespace rt::loader::wmftext
