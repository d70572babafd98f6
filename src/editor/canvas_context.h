// The editor's narrow door to the window: the controls and state that the
// canvas handlers and the tools act on.
#pragma once

#include "editor/editor_state.h"
#include "runtime/controls.h"
#include "runtime/picture_box.h"
#include "runtime/random.h"

namespace editor {

struct CanvasContext {
  EditorState& state;
  rt::PictureBox& canvas;    // Picture1
  rt::Label& drawSwatch;     // Label1: the left button's colour
  rt::Label& fillSwatch;     // Label2: the right button's colour
  rt::Shape& marker;         // shpArea: takes the pen colour of every press
  rt::RandomSource& random;  // the spray's source
};

}  // namespace editor
