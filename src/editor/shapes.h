// The six tools' press, drag and release steps, run inside the canvas
// handlers with positions in canvas pixels.
#pragma once

#include "editor/canvas.h"

namespace editor {

// Draw: one-pixel freehand strokes.
void DrawPress(CanvasContext& c, float X, float Y);
void DrawDrag(CanvasContext& c, float X, float Y);
void DrawRelease(CanvasContext& c, short Button, float X, float Y);

// Rect and Circle: a rubber band while the button is held, the shape at the
// release. `tool` is kToolRect or kToolCircle.
void ShapePress(CanvasContext& c, short tool, short Shift, float X, float Y);
void ShapeDrag(CanvasContext& c, short tool, float X, float Y);
void ShapeRelease(CanvasContext& c, short tool, float X, float Y);
// The stroke is cancelled (Escape): the band state and the canvas's drawing
// attributes as the release would leave them, nothing drawn.
void ShapeCancel(CanvasContext& c);

// The distance between two points in canvas pixels. Never raises: a step
// whose value does not fit a float is skipped and leaves 0.
float Radius(const float& X1, const float& Y1, const float& X2, const float& Y2);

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
