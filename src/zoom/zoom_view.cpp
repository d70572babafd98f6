/*
 * Carries pointer events from the magnified view to the canvas and brings the changed image back.
 * Presses and releases are forwarded as they come; a move first places the marker, forwards only
 * while drawing, then updates the readout.
 */
#include "zoom/zoom_view.h"

#include <string>

namespace zoom {

void ZoomView::Refresh() {
  ctx_.view.Picture = ctx_.canvas.Image();
  ctx_.view.Refresh();
}

void ZoomView::Sizing() {
  ctx_.view.Width = ctx_.canvas.Width * kZoomFactor;
  ctx_.view.Height = ctx_.canvas.Height * kZoomFactor;
}

void ZoomView::Forward(CanvasHandler handler, short& Button, short& Shift, float X, float Y) {
  // Both metrics are read first; then Y is mapped before X.
  const float tx = ctx_.screen.TwipsPerPixelX;
  const float ty = ctx_.screen.TwipsPerPixelY;
  // The handler takes references, so it gets locals: its writes to the position never reach the
  // caller, unlike those to Button and Shift.
  float canvasY = CanvasMapping(Y, ty);
  float canvasX = CanvasMapping(X, tx);
  (ctx_.canvasHandlers.*handler)(Button, Shift, canvasX, canvasY);
  Refresh();
}

void ZoomView::MouseDown(short& Button, short& Shift, float& X, float& Y) {
  Forward(&editor::CanvasHandlers::MouseDown, Button, Shift, X, Y);
}

void ZoomView::MouseUp(short& Button, short& Shift, float& X, float& Y) {
  Forward(&editor::CanvasHandlers::MouseUp, Button, Shift, X, Y);
}

void ZoomView::MouseMove(short& Button, short& Shift, float& X, float& Y) {
  // The hover marker jumps to the cell under the pointer, 9 x 9 pixels.
  short viewX = ViewPixel(X, ctx_.screen.TwipsPerPixelX);
  short viewY = ViewPixel(Y, ctx_.screen.TwipsPerPixelY);
  // At 15 twips per pixel, 300 twips are view pixel 20, which snaps to 16.
  AdjustToPixel(viewX, viewY);
  ctx_.marker.Width = 9;
  ctx_.marker.Height = 9;
  ctx_.marker.Left = static_cast<float>(viewX);
  ctx_.marker.Top = static_cast<float>(viewY);

  // Tested for equality, so a Button value combining both buttons is not forwarded.
  if (Button == editor::kButtonLeft || Button == editor::kButtonRight)
    Forward(&editor::CanvasHandlers::MouseMove, Button, Shift, X, Y);

  // If the forwarded call throws, the readout keeps its old text.
  ctx_.readoutX.Text = std::to_string(ReadoutPixel(X, ctx_.screen.TwipsPerPixelX));
  ctx_.readoutY.Text = std::to_string(ReadoutPixel(Y, ctx_.screen.TwipsPerPixelY));
}

void StartUp(editor::EditorState& s, rt::PictureBox& canvas, rt::Shape& marker, ZoomView& view) {
  s.ToolCode = editor::kToolNone;
  canvas.MousePointer = rt::kPointerArrow;
  // The marker shows as a borderless block filled solid with its FillColor.
  marker.BackStyle = 1;
  // Replaces the border style and invert mode set by the window's layout.
  marker.BorderStyle = 0;
  marker.DrawMode = rt::kDrawModeCopyPen;
  marker.FillStyle = rt::kFillSolid;
  view.Sizing();
  view.Refresh();
}

}  // namespace zoom
