/*
 * Carries a stroke on the canvas through press, drag and release. The press copies a swatch's
 * colour into the canvas, the pen and the marker and turns AutoRedraw on, drags add to the
 * persistent image, and the release commits that image as the picture. Each event picks its step
 * by the tool code current at that moment.
 */
#include "editor/canvas.h"
#include "editor/tools.h"

namespace editor {

void CanvasHandlers::MouseDown(short& Button, short& Shift, float& X, float& Y) {
  EditorState& s = ctx_.state;
  // Press prologue: the pressed button's colours, then persistent drawing on.
  if (Button == kButtonLeft) {
    ctx_.canvas.ForeColor = ctx_.drawSwatch.BackColor;
    s.PenColor = ctx_.drawSwatch.BackColor;
    s.ShapeFillColor = kGreen;
  } else if (Button == kButtonRight) {
    ctx_.canvas.ForeColor = ctx_.fillSwatch.BackColor;
    s.PenColor = ctx_.fillSwatch.BackColor;
    s.ShapeFillColor = kYellow;
  }
  // A middle press takes neither branch above, so the marker gets the PenColor left by an earlier
  // press.
  ctx_.marker.FillColor = s.PenColor;
  ctx_.canvas.SetAutoRedraw(true);

  switch (s.ToolCode) {
    case kToolDraw:
      DrawPress(ctx_, X, Y);
      break;
    case kToolRect:
    case kToolCircle:
      ShapePress(ctx_, Shift, X, Y);
      break;
    case kToolFill:
      FillPress(ctx_, X, Y);
      break;
    case kToolSpray:
      SprayPress(ctx_, Button, X, Y);
      break;
    case kToolProbe:
      ProbePress(ctx_, Button, X, Y);
      break;
    default:
      break;
  }
}

void CanvasHandlers::MouseMove(short& Button, short& /*Shift*/, float& X, float& Y) {
  // Drag guard: exactly one of the left and right buttons held.
  if (Button != kButtonLeft && Button != kButtonRight) return;
  switch (ctx_.state.ToolCode) {
    case kToolDraw:
      DrawDrag(ctx_, X, Y);
      break;
    case kToolRect:
    case kToolCircle:
      ShapeDrag(ctx_, ctx_.state.ToolCode, X, Y);
      break;
    case kToolSpray:
      SprayDrag(ctx_, X, Y);
      break;
    default:
      break;
  }
}

void CanvasHandlers::MouseUp(short& Button, short& /*Shift*/, float& X, float& Y) {
  switch (ctx_.state.ToolCode) {
    case kToolDraw:
      DrawRelease(ctx_, Button, X, Y);
      break;
    case kToolRect:
    case kToolCircle:
      ShapeRelease(ctx_, ctx_.state.ToolCode, X, Y);
      break;
    // Fill and Spray drew everything in their press and drag steps; the epilogue alone keeps it.
    default:
      break;
  }
  // Release epilogue: what was drawn since the press becomes the picture.
  ctx_.canvas.SetPicture(ctx_.canvas.Image());
  ctx_.canvas.Refresh();
  // Must follow SetPicture, because switching AutoRedraw off drops the persistent image that the
  // picture is made from.
  ctx_.canvas.SetAutoRedraw(false);
}

}  // namespace editor
