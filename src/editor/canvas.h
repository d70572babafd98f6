// The canvas's pointer handlers, which run the tools' steps.
#pragma once

#include "editor/canvas_context.h"

namespace editor {

// The canvas's press, drag and release handlers: the press prologue, the
// dispatch on the tool code, the drag guard and the release epilogue.
class CanvasHandlers {
 public:
  explicit CanvasHandlers(CanvasContext ctx) : ctx_(ctx) {}

  void MouseDown(short& Button, short& Shift, float& X, float& Y);
  void MouseMove(short& Button, short& Shift, float& X, float& Y);
  void MouseUp(short& Button, short& Shift, float& X, float& Y);

  // Ends the stroke in progress without drawing or keeping anything (Escape
  // while a button is held): the tool's state and the canvas's drawing
  // attributes are left as its release would leave them, and the
  // persistent image, with everything drawn since the press, is dropped:
  // the canvas shows its picture again (which a load during the stroke may
  // have replaced; History::Cancel puts back the image of the press).
  // Whether a stroke was in progress; without one nothing changes.
  bool CancelStroke();

 private:
  CanvasContext ctx_;
};

}  // namespace editor
