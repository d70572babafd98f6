#include "editor/canvas.h"

#include "editor/fill_spray_probe.h"
#include "editor/freehand.h"
#include "editor/shapes.h"

namespace editor {

// The tool steps of a stroke are those of the tool that was selected at the
// press starting it (EditorState::StrokeTool), and drags and releases
// outside a stroke run no tool steps. Dispatching on the tool code of each
// event instead would let a tool click between a press and its release (a
// tool button has keyboard focus and Space clicks it) leave a Rect or Circle
// band inverted in the committed picture, UnDoX and UnDoY set after the
// release (the next band then inverts a shape that is not there) and the
// canvas in invert mode for every later Draw stroke; a Fill or Spray press
// followed by a click on "Rect" would draw a rectangle nobody dragged. And
// after the first release of a two-button press the other button's drags
// and release would draw with AutoRedraw False, onto the screen only, never
// into the picture. With a single button and no tool click during the
// stroke, which is every ordinary stroke, both ways do the same.

void CanvasHandlers::MouseDown(short& Button, short& Shift, float& X, float& Y) {
  EditorState& s = ctx_.state;
  // Persistent drawing is on exactly while a stroke is in progress.
  const bool startsStroke = !ctx_.canvas.AutoRedraw();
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
  ctx_.marker.FillColor = s.PenColor;
  ctx_.canvas.SetAutoRedraw(true);
  // A press with no stroke in progress starts one with the tool selected
  // now; a press of a second button during a stroke belongs to that stroke.
  if (startsStroke) s.StrokeTool = s.ToolCode;

  switch (s.StrokeTool) {
    case kToolDraw:
      DrawPress(ctx_, X, Y);
      break;
    case kToolRect:
    case kToolCircle:
      ShapePress(ctx_, s.StrokeTool, Shift, X, Y);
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
  EditorState& s = ctx_.state;
  // Drag guard: exactly one of the left and right buttons held.
  if (Button != kButtonLeft && Button != kButtonRight) return;
  // Outside a stroke nothing drawn could be kept (AutoRedraw is False).
  if (!ctx_.canvas.AutoRedraw()) return;
  switch (s.StrokeTool) {
    case kToolDraw:
      DrawDrag(ctx_, X, Y);
      break;
    case kToolRect:
    case kToolCircle:
      ShapeDrag(ctx_, s.StrokeTool, X, Y);
      break;
    case kToolSpray:
      SprayDrag(ctx_, X, Y);
      break;
    default:
      break;
  }
}

void CanvasHandlers::MouseUp(short& Button, short& /*Shift*/, float& X, float& Y) {
  EditorState& s = ctx_.state;
  if (ctx_.canvas.AutoRedraw()) {
    switch (s.StrokeTool) {
      case kToolDraw:
        DrawRelease(ctx_, Button, X, Y);
        break;
      case kToolRect:
      case kToolCircle:
        ShapeRelease(ctx_, s.StrokeTool, X, Y);
        break;
      default:
        break;
    }
  }
  // Release epilogue, for every release: what was drawn since the press
  // becomes the picture.
  ctx_.canvas.SetPicture(ctx_.canvas.Image());
  ctx_.canvas.Refresh();
  ctx_.canvas.SetAutoRedraw(false);
}

bool CanvasHandlers::CancelStroke() {
  if (!ctx_.canvas.AutoRedraw()) return false;
  switch (ctx_.state.StrokeTool) {
    case kToolRect:
    case kToolCircle:
      ShapeCancel(ctx_);
      break;
    default:
      // Draw and Spray keep nothing for their release; Fill and the probe
      // have done all at the press.
      break;
  }
  // The stroke drew into the persistent image only, and the picture is
  // made from it at the release alone: dropping it takes the drawing back.
  ctx_.canvas.SetAutoRedraw(false);
  ctx_.canvas.Refresh();
  return true;
}

}  // namespace editor
