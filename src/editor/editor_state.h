// The window's editor state: what the tools remember from one pointer event
// to the next. All zero when the window is created.
#pragma once

#include "runtime/color.h"
#include "runtime/controls.h"

namespace editor {

// Tool codes: a tool's code is its row in the tool table (tools.h) and the
// index of its button. kToolNone, and every other value outside the table,
// names no tool.
enum ToolCodes : short {
  kToolDraw = 0,
  kToolRect = 1,
  kToolCircle = 2,
  kToolFill = 3,
  kToolSpray = 4,
  kToolProbe = 5,
  kToolNone = 10,
};

// Button codes and Shift-mask bits of pointer events, as the runtime names them.
using rt::kAltMask;
using rt::kButtonLeft;
using rt::kButtonMiddle;
using rt::kButtonRight;
using rt::kCtrlMask;
using rt::kShiftMask;

inline constexpr rt::Color kGreen = 0x00FF00;
inline constexpr rt::Color kYellow = 0x00FFFF;

struct EditorState {
  float LastX = 0;  // start of the current shape, or end of the last freehand segment
  float LastY = 0;
  float UnDoX = 0;  // end point of the rubber band on the canvas; 0 when there is none
  float UnDoY = 0;
  rt::Color PenColor = 0;        // colour of the button pressed last
  rt::Color ShapeFillColor = 0;  // interior of filled shapes: green after left, yellow after right
  short ToolCode = 0;
  short OutlineOnly = 0;  // 1: outlined shape, 0: filled

  // The tool of the stroke in progress (canvas.cpp). A stroke runs
  // from a press to the next release, exactly while the canvas's AutoRedraw
  // is True; StrokeTool is the tool code at the press that started it, and
  // every press, drag and release of the stroke runs that tool's steps, so a
  // tool click during a stroke takes effect at the next.
  short StrokeTool = kToolNone;

  bool operator==(const EditorState&) const = default;
};

}  // namespace editor
