// The tool table: one record per tool, indexed by its code (ToolCodes), with
// what its button shows and the steps the canvas handlers run for it. The
// handlers, the tool buttons and the hover-marker rule all read a tool from
// here.
#pragma once

#include <array>
#include <cstddef>

#include "editor/canvas_context.h"
#include "editor/editor_state.h"

namespace editor {

inline constexpr short kToolCount = 6;

// A tool's steps, run inside the canvas handlers with positions in canvas
// pixels; a tool that does nothing at an event has no step there (nullptr).
using PressStep = void (*)(CanvasContext& c, short Button, short Shift, float X, float Y);
// After the drag guard: exactly one of the left and right buttons held.
using DragStep = void (*)(CanvasContext& c, float X, float Y);
using ReleaseStep = void (*)(CanvasContext& c, short Button, float X, float Y);
// The stroke is cancelled (Escape): the tool's state and the canvas's drawing
// attributes as its release would leave them, nothing drawn. Draw and Spray
// keep nothing for their release, Fill and the probe have done all at the
// press: they need none.
using CancelStep = void (*)(CanvasContext& c);

struct Tool {
  short code = kToolNone;
  const char* caption = nullptr;  // of its button, Command1(code)
  bool showsMarker = true;        // the hover marker after a click on its button
  PressStep press = nullptr;
  DragStep drag = nullptr;
  ReleaseStep release = nullptr;
  CancelStep cancel = nullptr;
};

// The six tools in code order (tools.cpp).
extern const std::array<Tool, kToolCount> kTools;

// The tool of `code`, or nullptr when the code names none.
inline const Tool* FindTool(short code) {
  return code >= 0 && code < kToolCount ? &kTools[static_cast<std::size_t>(code)] : nullptr;
}

}  // namespace editor
