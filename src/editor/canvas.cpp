#include "editor/canvas.h"

#include "editor/tools.h"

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
//
// Each handler finds the stroke tool's step in the tool table; a code that
// names no tool, or a tool with no step at that event, runs none.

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

  const Tool* tool = FindTool(s.StrokeTool);
  if (tool != nullptr && tool->press != nullptr) tool->press(ctx_, Button, Shift, X, Y);
}

void CanvasHandlers::MouseMove(short& Button, short& /*Shift*/, float& X, float& Y) {
  EditorState& s = ctx_.state;
  // Drag guard: exactly one of the left and right buttons held.
  if (Button != kButtonLeft && Button != kButtonRight) return;
  // Outside a stroke nothing drawn could be kept (AutoRedraw is False).
  if (!ctx_.canvas.AutoRedraw()) return;
  const Tool* tool = FindTool(s.StrokeTool);
  if (tool != nullptr && tool->drag != nullptr) tool->drag(ctx_, X, Y);
}

void CanvasHandlers::MouseUp(short& Button, short& /*Shift*/, float& X, float& Y) {
  EditorState& s = ctx_.state;
  if (ctx_.canvas.AutoRedraw()) {
    const Tool* tool = FindTool(s.StrokeTool);
    if (tool != nullptr && tool->release != nullptr) tool->release(ctx_, Button, X, Y);
  }
  // Release epilogue, for every release: what was drawn since the press
  // becomes the picture.
  ctx_.canvas.SetPicture(ctx_.canvas.Image());
  ctx_.canvas.Refresh();
  ctx_.canvas.SetAutoRedraw(false);
}

bool CanvasHandlers::CancelStroke() {
  if (!ctx_.canvas.AutoRedraw()) return false;
  const Tool* tool = FindTool(ctx_.state.StrokeTool);
  if (tool != nullptr && tool->cancel != nullptr) tool->cancel(ctx_);
  // The stroke drew into the persistent image only, and the picture is
  // made from it at the release alone: dropping it takes the drawing back.
  ctx_.canvas.SetAutoRedraw(false);
  ctx_.canvas.Refresh();
  return true;
}

}  // namespace editor
