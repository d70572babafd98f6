/*
 * Draws freehand by joining successive pointer positions, with LastX and LastY carrying each
 * segment's end to the next drag.
 */
#include "editor/freehand.h"

namespace editor {

void DrawPress(CanvasContext& c, float X, float Y) {
  c.canvas.DrawWidth = 1;
  c.state.LastX = X;
  c.state.LastY = Y;
}

void DrawDrag(CanvasContext& c, float X, float Y) {
  c.canvas.Line(c.state.LastX, c.state.LastY, X, Y);
  c.state.LastX = X;
  c.state.LastY = Y;
}

void DrawRelease(CanvasContext& c, short Button, float X, float Y) {
  // Without a drag no line was drawn, so this point is the click's only mark.
  if (Button == kButtonLeft || Button == kButtonRight) c.canvas.PSet(X, Y, c.state.PenColor);
}

}  // namespace editor
