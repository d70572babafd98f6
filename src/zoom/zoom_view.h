// The zoom view: the canvas magnified 8 times. Its pointer handlers turn
// positions in twips into canvas pixels (the one place that does), call the
// canvas handlers and copy the canvas image back into the view.
#pragma once

#include "editor/canvas.h"
#include "editor/editor_state.h"
#include "runtime/controls.h"
#include "runtime/picture_box.h"
#include "runtime/screen.h"

namespace zoom {

inline constexpr float kZoomFactor = 8.0f;

// A pointer position in twips to canvas pixels on one axis:
// twips / 8 / twipsPerPixel - 0.5, in double precision, rounded once to float.
float CanvasMapping(float twips, float twipsPerPixel);

// Snaps a view pixel to the 8-pixel cell grid, cutting toward zero.
void AdjustToPixel(short& A, short& B);

// A position in twips to a whole view pixel (halves to even), 16-bit.
short ViewPixel(float twips, float twipsPerPixel);

// The readout's canvas pixel: trunc(trunc(round(twips) / 8) / round(twipsPerPixel)).
int ReadoutPixel(float twips, float twipsPerPixel);

struct ZoomContext {
  editor::CanvasHandlers& canvasHandlers;
  rt::PictureBox& canvas;           // Picture1
  rt::Image& view;                  // Image1
  rt::Shape& marker;                // shpArea
  rt::TextBox& readoutX;            // Text1
  rt::TextBox& readoutY;            // Text2
  const rt::ScreenMetrics& screen;  // the platform's, read at each event
};

class ZoomView {
 public:
  explicit ZoomView(ZoomContext ctx) : ctx_(ctx) {}

  void MouseDown(short& Button, short& Shift, float& X, float& Y);
  void MouseMove(short& Button, short& Shift, float& X, float& Y);
  void MouseUp(short& Button, short& Shift, float& X, float& Y);

  // The view shows the canvas's current image.
  void Refresh();
  // The view is 8 times the canvas's size.
  void Sizing();

 private:
  using CanvasHandler = void (editor::CanvasHandlers::*)(short&, short&, float&, float&);
  // Maps the position to canvas pixels, calls the canvas handler with it and
  // refreshes the view.
  void Forward(CanvasHandler handler, short& Button, short& Shift, float X, float Y);

  ZoomContext ctx_;
};

// The window's Load: no tool, the marker's working look, the view sized and
// showing the canvas.
void StartUp(editor::EditorState& s, rt::PictureBox& canvas, rt::Shape& marker, ZoomView& view);

}  // namespace zoom
