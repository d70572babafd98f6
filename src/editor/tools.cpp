#include "editor/tools.h"

#include "editor/fill_spray_probe.h"
#include "editor/freehand.h"
#include "editor/shapes.h"

namespace editor {

namespace {

// Rect and Circle share their steps; the steps are told which shape to draw.
template <short kShape>
constexpr Tool ShapeTool(const char* caption) {
  return {
      .code = kShape,
      .caption = caption,
      .showsMarker = true,
      .press = [](CanvasContext& c, short, short Shift, float X,
                  float Y) { ShapePress(c, kShape, Shift, X, Y); },
      .drag = [](CanvasContext& c, float X, float Y) { ShapeDrag(c, kShape, X, Y); },
      .release = [](CanvasContext& c, short, float X, float Y) { ShapeRelease(c, kShape, X, Y); },
      .cancel = ShapeCancel};
}

}  // namespace

constexpr std::array<Tool, kToolCount> kTools = {{
    // Freehand lines one pixel wide; the release adds its dot.
    {.code = kToolDraw,
     .caption = "Draw",
     .showsMarker = true,
     .press = [](CanvasContext& c, short, short, float X, float Y) { DrawPress(c, X, Y); },
     .drag = DrawDrag,
     .release = DrawRelease},
    // Rectangles with a rubber band; Shift, Ctrl or Alt at the press fills them.
    ShapeTool<kToolRect>("Rect"),
    // Circles round the press point, as Rect.
    ShapeTool<kToolCircle>("Circle"),
    // A flood fill at the press.
    {.code = kToolFill,
     .caption = "Fill",
     .showsMarker = false,
     .press = [](CanvasContext& c, short, short, float X, float Y) { FillPress(c, X, Y); }},
    // Random pixels at the press and at every drag step.
    {.code = kToolSpray,
     .caption = "Spray",
     .showsMarker = true,
     .press = [](CanvasContext& c, short Button, short, float X,
                 float Y) { SprayPress(c, Button, X, Y); },
     .drag = SprayDrag},
    // One press copies a canvas colour into a swatch, then no tool is chosen.
    {.code = kToolProbe,
     .caption = "Farb-Sonde",
     .showsMarker = false,
     .press = [](CanvasContext& c, short Button, short, float X,
                 float Y) { ProbePress(c, Button, X, Y); }},
}};

// A tool's row is its code.
static_assert([] {
  for (short i = 0; i < kToolCount; ++i)
    if (kTools[static_cast<std::size_t>(i)].code != i) return false;
  return true;
}());

}  // namespace editor
