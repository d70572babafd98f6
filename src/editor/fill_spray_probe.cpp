/*
 * Implements the tools that work on single canvas points. Fill and Spray go through the canvas's
 * device context in the pen colour set by the press prologue, while the probe only reads a pixel
 * and then deselects itself.
 */
#include <cmath>
#include <limits>

#include "editor/fill_spray_probe.h"
#include "runtime/errors.h"
#include "runtime/picture_box.h"

namespace editor {

int RoundHalfEven(float v) {
  const double r = rt::NearestPixel(static_cast<double>(v));
  // The negated test also catches NaN, which fails both comparisons; casting such a value to int
  // would be undefined.
  if (!(r >= std::numeric_limits<int>::min() && r <= std::numeric_limits<int>::max()))
    throw rt::RuntimeError("Überlauf bei der Umrechnung einer Pixelposition.");
  return static_cast<int>(r);
}

void FillPress(CanvasContext& c, float X, float Y) {
  c.canvas.FillStyle = rt::kFillSolid;
  c.canvas.FillColor = c.state.PenColor;
  rt::HDC dc = c.canvas.hDC();
  const rt::Color area = c.canvas.Point(X, Y);
  rt::ExtFloodFill(dc, RoundHalfEven(X), RoundHalfEven(Y), area, rt::FLOODFILLSURFACE);
  c.canvas.FillStyle = rt::kFillTransparent;
}

void SprayBurst(CanvasContext& c, float X, float Y) {
  rt::HDC dc = c.canvas.hDC();
  for (int i = 0; i <= 25; ++i) {
    // Draws from 0 up to but not including 1 give offsets -7 to 6. Flooring matters below zero:
    // 0.1 gives 1.4 - 7 = -5.6, hence -6, where a bare cast would give -5.
    const int dx = static_cast<int>(std::floor(static_cast<double>(c.random.Next()) * 14 - 7));
    const int dy = static_cast<int>(std::floor(static_cast<double>(c.random.Next()) * 14 - 7));
    rt::SetPixel(dc, RoundHalfEven(X + static_cast<float>(dx)),
                 RoundHalfEven(Y + static_cast<float>(dy)), c.state.PenColor);
  }
  c.canvas.Refresh();
}

void SprayPress(CanvasContext& c, short Button, float X, float Y) {
  if (Button == kButtonLeft || Button == kButtonRight) SprayBurst(c, X, Y);
}

void SprayDrag(CanvasContext& c, float X, float Y) {
  SprayBurst(c, X, Y);
}

void ProbePress(CanvasContext& c, short Button, float X, float Y) {
  if (Button == kButtonLeft)
    c.drawSwatch.BackColor = c.canvas.Point(X, Y);
  else if (Button == kButtonRight)
    c.fillSwatch.BackColor = c.canvas.Point(X, Y);
  // PenColor was set before this step ran, so the sampled colour is first drawn with at the next
  // press.
  c.state.ToolCode = kToolNone;
  // The probe works once: a second button pressed during this stroke finds
  // no tool either.
  c.state.StrokeTool = kToolNone;
}

}  // namespace editor
