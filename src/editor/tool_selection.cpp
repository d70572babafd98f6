#include "editor/tool_selection.h"

#include <string>

#include "editor/tools.h"

namespace editor {

void ToolButtonClick(EditorState& s, rt::Shape& marker, rt::Image& zoomView, short Index) {
  s.ToolCode = Index;
  // An index that names no tool (no button has one) shows the marker.
  const Tool* tool = FindTool(Index);
  marker.Visible = tool == nullptr || tool->showsMarker;
  zoomView.MousePointer = rt::kPointerCrosshair;
}

void ShowToolCode(const EditorState& s, rt::TextBox& readout) {
  readout.Text = std::to_string(s.ToolCode);
}

}  // namespace editor
