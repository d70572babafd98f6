/*
 * Stores the clicked button's index as the tool code; a stroke already running keeps its own copy
 * in StrokeTool.
 */
#include "editor/tool_selection.h"

#include <string>

namespace editor {

void ToolButtonClick(EditorState& s, rt::Shape& marker, rt::Image& zoomView, short Index) {
  s.ToolCode = Index;
  marker.Visible = Index != kToolFill && Index != kToolProbe;
  zoomView.MousePointer = rt::kPointerCrosshair;
}

void ShowToolCode(const EditorState& s, rt::TextBox& readout) {
  readout.Text = std::to_string(s.ToolCode);
}

}  // namespace editor
