// A started headless window on a platform of its own, driven through its
// controls as the front end drives it, with pointer positions given in
// zoom-view pixels.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "runtime/common_dialog.h"
#include "runtime/event.h"
#include "runtime/platform.h"
#include "window/frm_quillet.h"

namespace testing_support {

// Keeps the failures of event handlers for the test to read.
class RecordingSink : public rt::EventSink {
 public:
  void HandlerFailed(const std::exception& e) override { failures.emplace_back(e.what()); }
  std::vector<std::string> failures;
};

// A headless platform whose failures go to the sink and whose dialogs, if
// any, to the host.
inline rt::Platform& Prepared(rt::Platform& platform, rt::EventSink& sink, rt::ScreenMetrics screen,
                              rt::DialogHost* dialogs) {
  platform.eventSink = &sink;
  platform.screen = screen;
  platform.dialogHost = dialogs;
  return platform;
}

struct TestWindow {
  explicit TestWindow(rt::ScreenMetrics screen = {}, rt::DialogHost* dialogs = nullptr)
      : w(Prepared(platform, sink, screen, dialogs)) {
    w.Start();
  }

  float tx() const { return platform.screen.TwipsPerPixelX; }
  float ty() const { return platform.screen.TwipsPerPixelY; }
  void Press(short button, int vx, int vy, short shift = 0) {
    w.Image1.MouseDown(button, shift, static_cast<float>(vx) * tx(), static_cast<float>(vy) * ty());
  }
  void Move(short buttons, int vx, int vy, short shift = 0) {
    w.Image1.MouseMove(buttons, shift, static_cast<float>(vx) * tx(),
                       static_cast<float>(vy) * ty());
  }
  void Release(short button, int vx, int vy, short shift = 0) {
    w.Image1.MouseUp(button, shift, static_cast<float>(vx) * tx(), static_cast<float>(vy) * ty());
  }
  // View pixel of the middle of canvas pixel k.
  static int Cell(int k) { return 8 * k + 4; }
  void Tool(short index) { w.Command1.RaiseClick(index); }
  void Tick() { w.Timer1.Tick(); }
  rt::Color Pixel(int x, int y) const { return w.Picture1.Image()->region.at(x, y); }
  const rt::Bitmap& Canvas() const { return w.Picture1.Image()->region; }

  // The plain colour of a colour value on the window's platform.
  rt::Color Resolve(rt::Color c) const { return platform.Resolve(c); }

  RecordingSink sink;
  rt::Platform platform;
  window::frmQuillet w;
};

// Screen metrics of x and y twips a pixel.
inline rt::ScreenMetrics Twips(float x, float y) {
  return rt::ScreenMetrics{x, y};
}

}  // namespace testing_support
