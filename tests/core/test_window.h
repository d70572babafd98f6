// A started headless window, driven through its controls as the front end
// drives it, with pointer positions given in zoom-view pixels.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "runtime/event.h"
#include "runtime/screen.h"
#include "window/frm_quillet.h"

namespace testing_support {

// Keeps the failures of event handlers for the test to read.
class RecordingSink : public rt::EventSink {
 public:
  RecordingSink() : previous_(rt::CurrentEventSink()) { rt::CurrentEventSink() = this; }
  ~RecordingSink() override { rt::CurrentEventSink() = previous_; }
  void HandlerFailed(const std::exception& e) override { failures.emplace_back(e.what()); }
  std::vector<std::string> failures;

 private:
  rt::EventSink* previous_;
};

struct TestWindow {
  TestWindow() { w.Start(); }

  float tx() const { return rt::Screen().TwipsPerPixelX; }
  float ty() const { return rt::Screen().TwipsPerPixelY; }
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

  RecordingSink sink;
  window::frmQuillet w;
};

// Sets the screen metrics for one test and puts them back afterwards.
class ScopedTwips {
 public:
  ScopedTwips(float x, float y) : saved_(rt::Screen()) {
    rt::Screen().TwipsPerPixelX = x;
    rt::Screen().TwipsPerPixelY = y;
  }
  ~ScopedTwips() { rt::Screen() = saved_; }

 private:
  rt::ScreenMetrics saved_;
};

}  // namespace testing_support
