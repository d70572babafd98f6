#include <cmath>

#include "editor/tools.h"

namespace editor {

namespace {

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

}  // namespace

float Radius(const float& X1, const float& Y1, const float& X2, const float& Y2) {
  const float a = std::fabs(X1 - X2);
  const float b = std::fabs(Y1 - Y2);
  const double sum = static_cast<double>(a) * a + static_cast<double>(b) * b;
  return static_cast<float>(std::sqrt(sum));
}

void ShapePress(CanvasContext& c, short Shift, float X, float Y) {
  c.canvas.DrawWidth = 5;
  c.state.LastX = X;
  c.state.LastY = Y;
  c.state.OutlineOnly = Shift == 0 ? 1 : 0;
}

void ShapeDrag(CanvasContext& c, short tool, float X, float Y) {
  EditorState& s = c.state;
  c.canvas.FillStyle = s.OutlineOnly == 1 ? 1 : 0;
  c.canvas.DrawMode = 6;
  if (BandShown(s)) ShapeTo(c, tool, s.UnDoX, s.UnDoY);  // inverting again removes it
  ShapeTo(c, tool, X, Y);
  s.UnDoX = X;
  s.UnDoY = Y;
}

void ShapeRelease(CanvasContext& c, short tool, float X, float Y) {
  EditorState& s = c.state;
  if (s.OutlineOnly == 1) {
    c.canvas.FillStyle = 1;
    c.canvas.DrawMode = 13;
    if (BandShown(s)) ShapeTo(c, tool, s.UnDoX, s.UnDoY);
    ShapeTo(c, tool, X, Y);
  } else {
    c.canvas.DrawMode = 13;
    if (BandShown(s)) ShapeTo(c, tool, s.UnDoX, s.UnDoY);
    c.canvas.FillColor = s.ShapeFillColor;
    c.canvas.FillStyle = 0;
    ShapeTo(c, tool, X, Y);
  }
  s.UnDoX = 0;
  s.UnDoY = 0;
}

}  // namespace editor
