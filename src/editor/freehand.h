// The Draw tool: one-pixel freehand strokes, run inside the canvas handlers
// with positions in canvas pixels.
#pragma once

#include "editor/canvas_context.h"

namespace editor {

void DrawPress(CanvasContext& c, float X, float Y);
void DrawDrag(CanvasContext& c, float X, float Y);
void DrawRelease(CanvasContext& c, short Button, float X, float Y);

}  // namespace editor
