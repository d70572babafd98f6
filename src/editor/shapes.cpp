#include <cfloat>
#include <cmath>

#include "editor/shapes.h"

namespace editor {

namespace {

// A band is on the canvas when its end point has neither coordinate exactly
// 0; (0, 0) means no band, so a band ending on canvas column 0 or row 0
// counts as not shown and is not inverted again.
bool BandShown(const EditorState& s) {
  return s.UnDoX != 0 && s.UnDoY != 0;
}

// The shape from the start point S to P, in the canvas's current attributes.
void ShapeTo(CanvasContext& c, short tool, float X, float Y) {
  const EditorState& s = c.state;
  if (tool == kToolRect)
    c.canvas.Line(s.LastX, s.LastY, X, Y, true);
  else
    c.canvas.Circle(s.LastX, s.LastY, Radius(s.LastX, s.LastY, X, Y));
}

// Inverts the band on the canvas once more, which removes it. Only a press
// of a second button during the stroke needs this: the drag that drew the
// band left the canvas in invert mode with the band's fill style and width,
// and the mode is put back as it was in any case.
void RemoveBand(CanvasContext& c, short tool) {
  EditorState& s = c.state;
  const short mode = c.canvas.DrawMode;
  c.canvas.DrawMode = rt::kDrawModeInvert;
  ShapeTo(c, tool, s.UnDoX, s.UnDoY);
  c.canvas.DrawMode = mode;
  s.UnDoX = 0;
  s.UnDoY = 0;
}

// |P - Q| as a float, or 0 when that is outside the float range (or not a
// number): the step faults and is skipped, leaving its variable at 0.
float AbsDifference(float p, float q) {
  const double d = std::fabs(static_cast<double>(p) - static_cast<double>(q));
  return d <= static_cast<double>(FLT_MAX) ? static_cast<float>(d) : 0.0f;
}

}  // namespace

// Arithmetic faults are suppressed and the computation goes on with its next
// step: a step whose value does not fit a float (or is not a number) is
// skipped, so its variable keeps the value it had, 0 for a, b and the
// result. The result is always a finite float.
float Radius(const float& X1, const float& Y1, const float& X2, const float& Y2) {
  const float a = AbsDifference(X1, X2);
  const float b = AbsDifference(Y1, Y2);
  const double sum = static_cast<double>(a) * a + static_cast<double>(b) * b;
  const double root = std::sqrt(sum);
  return root <= static_cast<double>(FLT_MAX) ? static_cast<float>(root) : 0.0f;
}

void ShapePress(CanvasContext& c, short tool, short Shift, float X, float Y) {
  EditorState& s = c.state;
  // A band still shown at a press (a second button pressed during the
  // stroke) belongs to the old start point; it is removed before S moves,
  // or it would stay on the canvas for good.
  if (BandShown(s)) RemoveBand(c, tool);
  c.canvas.DrawWidth = 5;
  s.LastX = X;
  s.LastY = Y;
  s.OutlineOnly = Shift == 0 ? 1 : 0;
}

void ShapeDrag(CanvasContext& c, short tool, float X, float Y) {
  EditorState& s = c.state;
  c.canvas.FillStyle = s.OutlineOnly == 1 ? rt::kFillTransparent : rt::kFillSolid;
  c.canvas.DrawMode = rt::kDrawModeInvert;
  if (BandShown(s)) ShapeTo(c, tool, s.UnDoX, s.UnDoY);  // inverting again removes it
  ShapeTo(c, tool, X, Y);
  s.UnDoX = X;
  s.UnDoY = Y;
}

void ShapeRelease(CanvasContext& c, short tool, float X, float Y) {
  EditorState& s = c.state;
  if (s.OutlineOnly == 1) {
    c.canvas.FillStyle = rt::kFillTransparent;
    c.canvas.DrawMode = rt::kDrawModeCopyPen;
    if (BandShown(s)) ShapeTo(c, tool, s.UnDoX, s.UnDoY);
    ShapeTo(c, tool, X, Y);
  } else {
    c.canvas.DrawMode = rt::kDrawModeCopyPen;
    if (BandShown(s)) ShapeTo(c, tool, s.UnDoX, s.UnDoY);
    c.canvas.FillColor = s.ShapeFillColor;
    c.canvas.FillStyle = rt::kFillSolid;
    ShapeTo(c, tool, X, Y);
  }
  s.UnDoX = 0;
  s.UnDoY = 0;
}

void ShapeCancel(CanvasContext& c) {
  EditorState& s = c.state;
  c.canvas.DrawMode = rt::kDrawModeCopyPen;
  if (s.OutlineOnly == 1) {
    c.canvas.FillStyle = rt::kFillTransparent;
  } else {
    c.canvas.FillColor = s.ShapeFillColor;
    c.canvas.FillStyle = rt::kFillSolid;
  }
  s.UnDoX = 0;
  s.UnDoY = 0;
}

}  // namespace editor
