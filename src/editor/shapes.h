// The Rect and Circle tools: a rubber band while the button is held, the
// shape at the release, run inside the canvas handlers with positions in
// canvas pixels.
#pragma once

#include "editor/canvas_context.h"

namespace editor {

// `tool` is kToolRect or kToolCircle.
void ShapePress(CanvasContext& c, short tool, short Shift, float X, float Y);
void ShapeDrag(CanvasContext& c, short tool, float X, float Y);
void ShapeRelease(CanvasContext& c, short tool, float X, float Y);
// The stroke is cancelled (Escape): the band state and the canvas's drawing
// attributes as the release would leave them, nothing drawn.
void ShapeCancel(CanvasContext& c);

// The distance between two points in canvas pixels. Never raises: a step
// whose value does not fit a float is skipped and leaves 0.
float Radius(const float& X1, const float& Y1, const float& X2, const float& Y2);

}  // namespace editor
