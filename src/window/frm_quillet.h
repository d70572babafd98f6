// The main window: every control of the layout, the editor state, and the
// wiring of each control event to its handler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "editor/canvas.h"
#include "editor/editor_state.h"
#include "editor/history.h"
#include "pictures/pictures.h"
#include "runtime/common_dialog.h"
#include "runtime/controls.h"
#include "runtime/file_list_box.h"
#include "runtime/picture_box.h"
#include "runtime/platform.h"
#include "runtime/random.h"
#include "zoom/zoom_view.h"

namespace window {

// The layout's unit: places and sizes are given in twips, 15 to a pixel.
inline constexpr float kLayoutTwipsPerPixel = 15.0f;

class frmQuillet : public rt::Form {
  // First, as the controls are made on it.
  rt::Platform& platform_;

 public:
  // Builds the window and its controls from the layout on the platform and
  // wires the events; the platform outlives the window. The Load event is not
  // raised yet: Start() does that.
  explicit frmQuillet(rt::Platform& platform);

  // What the platform does after building the window: Load, then Resize as
  // the window is shown.
  void Start();

  // Every control of the layout, the menus aside (MenuBar), in the order
  // the window shows them (later ones above).
  std::vector<rt::Control*> Controls() override;

  rt::TextBox Text4{"Text4"};
  rt::CommonDialog Dialog1{"Dialog1", platform_};
  rt::CommandButtonArray Command1{"Command1"};
  rt::PictureBox Picture2{"Picture2", platform_};
  rt::PictureBox Picture1{"Picture1", platform_};
  rt::TextBox Text3{"Text3"};
  rt::PictureBox PicFrame{"PicFrame", platform_};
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

  // The platform the window was made on; the front end installs its event
  // sink and dialog host there.
  rt::Platform& Platform() { return platform_; }

  editor::CanvasHandlers& CanvasHandlers() { return canvasHandlers_; }
  zoom::ZoomView& ZoomView() { return zoomView_; }
  editor::History& History() { return history_; }

  // Ctrl+Z and Ctrl+Y: take back the last change of the canvas, or redo
  // it, and show the result in the zoom view. Nothing happens while a stroke
  // is in progress.
  void Undo();
  void Redo();
  // Escape while a button is held over the zoom view: the stroke in
  // progress ends without a trace, the canvas as it was at its press (a
  // picture loaded since then is taken back too), no undo step made, and
  // the tools' state as after a release; the zoom view shows it. Later
  // moves and the release of the same buttons draw nothing, as a release
  // has ended the stroke; the front end keeps them from the zoom view
  // besides. Whether a stroke was in progress.
  bool CancelStroke();
  // The Open command by its key, as Datei -> Open.
  void Open();
  // The true-size canvas: what a copy and a drag take (its image, exactly
  // as shown) and what a pasted picture is cut to (its size in pixels).
  const rt::PictureBox& Canvas() const { return Picture1; }

  // A picture file dropped on the window, pasted, or named on the command
  // line, by its full path as bytes: opened as the Open command opens a file
  // the user confirmed in the dialog.
  rt::Event<std::string> FileDropped;
  // A picture pasted from the clipboard, as the bytes of a picture file or
  // as a picture already decoded: it becomes the canvas picture as an opened
  // file does, one undo step; the file list and the path box stay.
  rt::Event<std::span<const std::uint8_t>> PictureBytesPasted;
  rt::Event<rt::PicturePtr> PicturePasted;

 private:
  void Layout();
  void Wire();
  // Runs a load as one undo step of its own, or as part of the stroke in
  // progress; a load that fails or changes no pixel is no step.
  void AsOneStep(const std::function<void()>& load);

  editor::CanvasHandlers canvasHandlers_;
  zoom::ZoomView zoomView_;
  pictures::PicturesContext pictures_;
  editor::History history_{Picture1};
};

}  // namespace window
