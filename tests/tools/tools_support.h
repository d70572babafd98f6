// Helpers of the tool tests: a started window with the pointer in canvas
// cells, patterned canvases and pixel comparisons.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "window/test_window.h"

namespace tools_test {

using testing_support::TestWindow;
using testing_support::Twips;

// The swatch colours as laid out, and the blank canvas on a headless platform.
inline constexpr rt::Color kDrawColor = 0x0000FF;  // Label1
inline constexpr rt::Color kFillColor = 0xC00000;  // Label2
inline constexpr rt::Color kGreen = 0x00FF00;
inline constexpr rt::Color kYellow = 0x00FFFF;
inline rt::Color Blank() {
  return rt::ResolveColor(rt::kColorWindowBackground, rt::SystemPalette{});
}

// View pixel of the middle of canvas pixel k: the mapping gives exactly k.
inline int C(int k) {
  return TestWindow::Cell(k);
}

using Pixel = std::pair<int, int>;
using PixelSet = std::set<Pixel>;

// The pixels where two canvases differ.
inline PixelSet Differing(const rt::Bitmap& a, const rt::Bitmap& b) {
  PixelSet out;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.at(x, y) != b.at(x, y)) out.insert({x, y});
  return out;
}

inline PixelSet Where(const rt::Bitmap& bm, const std::function<bool(int, int)>& pred) {
  PixelSet out;
  for (int y = 0; y < bm.height; ++y)
    for (int x = 0; x < bm.width; ++x)
      if (pred(x, y)) out.insert({x, y});
  return out;
}

// A canvas-sized pattern in which every pixel differs from its neighbours
// and from its own inverse, so that any inverted or painted pixel shows.
inline rt::Bitmap Pattern() {
  rt::Bitmap bm(71, 61);
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 71; ++x)
      bm.at(x, y) = rt::RGB(x * 3 + 1, y * 4 + 2, (x * 7 + y * 5) & 0x7F);
  return bm;
}

// Makes `bm` the canvas picture and shows it in the zoom view, as a load does.
inline void SetCanvas(TestWindow& t, const rt::Bitmap& bm) {
  t.w.Picture1.SetPicture(rt::MakePicture(bm));
  t.w.ZoomView().Refresh();
}

// A started window on the heap (the window cannot be copied or moved).
inline std::unique_ptr<TestWindow> Window(short tool = -1, bool pattern = false,
                                          rt::ScreenMetrics screen = {}) {
  auto t = std::make_unique<TestWindow>(screen);
  if (pattern) SetCanvas(*t, Pattern());
  if (tool >= 0) t->Tool(tool);
  return t;
}

// Pixels of the 5-wide outline of a box with corners (x1, y1), (x2, y2) and
// of its interior, as the runtime centres the pen on the path.
struct BoxPixels {
  PixelSet outline, interior;
};
inline BoxPixels BoxOf(int x1, int y1, int x2, int y2) {
  const int l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
  BoxPixels out;
  for (int y = t - 2; y <= b + 2; ++y)
    for (int x = l - 2; x <= r + 2; ++x) {
      if (x < 0 || y < 0 || x >= 71 || y >= 61) continue;
      const bool inner = x >= l + 3 && x <= r - 3 && y >= t + 3 && y <= b - 3;
      (inner ? out.interior : out.outline).insert({x, y});
    }
  return out;
}

inline double Distance(int x, int y, double cx, double cy) {
  return std::hypot(x - cx, y - cy);
}

}  // namespace tools_test
