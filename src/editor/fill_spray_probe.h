// The tools that act at points: Fill, Spray and the colour probe
// (Farb-Sonde), run inside the canvas handlers with positions in canvas
// pixels.
#pragma once

#include "editor/canvas_context.h"

namespace editor {

// Fill: floods the area under the pointer with the pen colour.
void FillPress(CanvasContext& c, float X, float Y);
// Spray: 26 random pixels round the pointer.
void SprayPress(CanvasContext& c, short Button, float X, float Y);
void SprayDrag(CanvasContext& c, float X, float Y);
void SprayBurst(CanvasContext& c, float X, float Y);
// Farb-Sonde: copies the canvas colour into the pressed button's swatch.
void ProbePress(CanvasContext& c, short Button, float X, float Y);

// A position converted for the graphics calls by their one rule
// (rt::NearestPixel); beyond the range of int an overflow error.
int RoundHalfEven(float v);

}  // namespace editor
