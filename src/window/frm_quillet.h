// The main window: every control of the layout, the editor state, and the
// wiring of each control event to its handler.
#pragma once

#include <memory>

#include "editor/canvas.h"
#include "editor/editor_state.h"
#include "pictures/pictures.h"
#include "runtime/common_dialog.h"
#include "runtime/controls.h"
#include "runtime/file_list_box.h"
#include "runtime/picture_box.h"
#include "runtime/random.h"
#include "zoom/zoom_view.h"

namespace window {

// The layout's unit: places and sizes are given in twips, 15 to a pixel.
inline constexpr float kLayoutTwipsPerPixel = 15.0f;

class frmQuillet : public rt::Form {
 public:
  // Builds the window and its controls from the layout and wires the events.
  // The Load event is not raised yet: Start() does that.
  frmQuillet();

  // What the platform does after building the window: Load, then Resize as
  // the window is shown.
  void Start();

  rt::TextBox Text4{"Text4"};
  rt::CommonDialog Dialog1{"Dialog1"};
  rt::CommandButtonArray Command1{"Command1"};
  rt::PictureBox Picture2{"Picture2"};
  rt::PictureBox Picture1{"Picture1"};
  rt::TextBox Text3{"Text3"};
  rt::PictureBox PicFrame{"PicFrame"};
  rt::Shape shpArea{"shpArea"};
  rt::Image Image1{"Image1"};
  rt::Timer Timer1{"Timer1"};
  rt::TextBox Text2{"Text2"};
  rt::TextBox Text1{"Text1"};
  rt::FileListBox File1{"File1"};
  rt::Label Label5{"Label5"};
  rt::Label Label4{"Label4"};
  rt::Label Label3{"Label3"};
  rt::Label Label2{"Label2"};
  rt::Label Label1{"Label1"};

  rt::Menu mnuBearb{"mnuBearb"};
  rt::Menu mnuLeer2{"mnuLeer2"};
  rt::Menu mnuOpen{"mnuOpen"};
  rt::Menu mnuLeer1{"mnuLeer1"};

  editor::EditorState State;
  rt::RandomSource Random;

  // Every control in the layout's order, Command1's elements included.
  const std::vector<rt::Control*>& Controls() const { return controls_; }

  editor::CanvasHandlers& CanvasHandlers() { return canvasHandlers_; }
  zoom::ZoomView& ZoomView() { return zoomView_; }

 private:
  void Layout();
  void Wire();

  std::vector<rt::Control*> controls_;
  editor::CanvasHandlers canvasHandlers_;
  zoom::ZoomView zoomView_;
  pictures::PicturesContext pictures_;
};

}  // namespace window
