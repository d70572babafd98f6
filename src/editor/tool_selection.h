// The tool buttons and the tool code readout.
#pragma once

#include "editor/editor_state.h"
#include "runtime/controls.h"

namespace editor {

// Click of tool button `Index`: sets the tool, shows or hides the hover
// marker, gives the zoom view a crosshair.
void ToolButtonClick(EditorState& s, rt::Shape& marker, rt::Image& zoomView, short Index);

// Timer tick: the tool code as decimal text.
void ShowToolCode(const EditorState& s, rt::TextBox& readout);

}  // namespace editor
