// The forms runtime's controls, as plain state that the window's handlers read
// and write and that the front end renders from. Places and sizes are in the
// container's scale unit (pixels throughout this window). Events are raised
// through rt::Event, which catches failures at the dispatch boundary.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/color.h"
#include "runtime/event.h"
#include "runtime/picture.h"

namespace rt {

// Coded settings of the controls, as the 16-bit values the properties store.
inline constexpr short kPointerDefault = 0;  // MousePointer
inline constexpr short kPointerArrow = 1;
inline constexpr short kPointerCrosshair = 2;
inline constexpr short kDrawModeInvert = 6;    // DrawMode: each pixel drawn on is inverted
inline constexpr short kDrawModeCopyPen = 13;  // DrawMode: the pen's colour
inline constexpr short kFillSolid = 0;         // FillStyle
inline constexpr short kFillTransparent = 1;

// The pointer events' Button argument: the button pressed or released; during
// a move, the mask of the buttons held.
inline constexpr short kButtonLeft = 1;
inline constexpr short kButtonRight = 2;
inline constexpr short kButtonMiddle = 4;
// The bits of the pointer events' Shift argument: the keys held.
inline constexpr short kShiftMask = 1;
inline constexpr short kCtrlMask = 2;
inline constexpr short kAltMask = 4;

struct Font {
  std::string name;  // empty: the platform's default font
  float size = 0;    // points; 0: the platform's default size
  bool bold = false;
};

class Control {
 public:
  explicit Control(std::string name) : Name(std::move(name)) {}
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  std::string Name;
  Control* Container = nullptr;  // nullptr: the window's client area
  float Left = 0, Top = 0, Width = 0, Height = 0;
  bool Visible = true;
  bool Enabled = true;
  int TabIndex = -1;  // -1: takes no keyboard focus
  Font font;
  short MousePointer = kPointerDefault;

  void Move(float left, float top, float width, float height) {
    Left = left;
    Top = top;
    Width = width;
    Height = height;
  }
};

class Label : public Control {
 public:
  using Control::Control;
  std::string Caption;
  Color BackColor = kColorButtonFace;
  Color ForeColor = kColorWindowText;
  short BorderStyle = 0;  // 0 none, 1 single line
  Event<> Click;
};

class TextBox : public Control {
 public:
  using Control::Control;
  std::string Text;
};

class CommandButton : public Control {
 public:
  CommandButton(std::string name, short index) : Control(std::move(name)), Index(index) {}
  std::string Caption;
  const short Index;
};

// A control array of buttons sharing one Click event with the element's index.
class CommandButtonArray {
 public:
  explicit CommandButtonArray(std::string name) : name_(std::move(name)) {}
  CommandButton& Add(short index);
  CommandButton& operator()(short index);
  const std::vector<CommandButton*>& Elements() const { return order_; }
  // Raises the array's Click event for the element with this index.
  void RaiseClick(short index) { Click(index); }
  Event<short> Click;

 private:
  std::string name_;
  std::vector<std::unique_ptr<CommandButton>> buttons_;
  std::vector<CommandButton*> order_;
};

class Image : public Control {
 public:
  using Control::Control;
  PicturePtr Picture;
  bool Stretch = false;
  // The front end repaints when this count moves on.
  void Refresh() { ++RefreshCount; }
  std::uint64_t RefreshCount = 0;
  Event<short, short, float, float> MouseDown, MouseMove, MouseUp;
};

class Shape : public Control {
 public:
  using Control::Control;
  short ShapeKind = 0;  // 0 rectangle
  Color BackColor = kColorWindowBackground;
  short BackStyle = 0;  // 0 transparent, 1 opaque
  Color FillColor = 0;
  short FillStyle = kFillTransparent;
  Color BorderColor = kColorWindowText;
  short BorderStyle = 1;  // 0 transparent, 1 solid, 3 dotted
  short DrawMode = kDrawModeCopyPen;
};

// A timer raises Tick every Interval milliseconds, on the phase of its start:
// ticks fall at start + k * Interval, and a tick that comes late is not made
// up for. The front end drives it by a monotonic clock (tests by a fake one):
// it asks NextTick when to raise the next tick, reports each tick it ran with
// Ticked and each event that reached the window with EventArrived.
//
// A timer whose handler depends only on the window's state (what it reads
// and writes changes through the window's events and nothing else) needs no
// tick while no event comes: such a tick would find what the last one left
// and change nothing again. With SleepsWhenIdle set, a tick that changed no
// control therefore puts the timer to sleep, and the next event that reaches
// the window wakes it, so that the following tick comes at its usual phase
// or sooner, never later than one interval after that event.
class Timer : public Control {
 public:
  using Control::Control;
  using Millis = std::int64_t;  // of the front end's monotonic clock

  int Interval = 0;  // milliseconds; 0 or less: no ticks
  bool SleepsWhenIdle = false;
  Event<> Tick;

  // Starts the phase at `now`: the first tick is due one interval later.
  void Start(Millis now);
  bool Asleep() const { return asleep_; }
  // When the next tick is due; nothing while asleep, before Start or with
  // no interval.
  std::optional<Millis> NextTick() const;
  // The front end ran a tick (raised Tick and rendered it) at `now`;
  // `changed`: whether the tick changed any control. The next tick is due at
  // the first phase point after `now`.
  void Ticked(Millis now, bool changed);
  // An event reached the window at `now`: a sleeping timer wakes, with its
  // next tick at the first phase point after `now`.
  void EventArrived(Millis now);

 private:
  Millis FirstPhaseAfter(Millis now) const;

  bool started_ = false;
  bool asleep_ = false;
  Millis start_ = 0;
  Millis next_ = 0;
};

class Menu : public Control {
 public:
  using Control::Control;
  std::string Caption;  // "-" is a separator line
  std::vector<Menu*> Items;
  Event<> Click;
};

class Form : public Control {
 public:
  using Control::Control;
  std::string Caption;
  float ClientWidth = 0, ClientHeight = 0;  // pixels
  float ScreenLeft = 0, ScreenTop = 0;      // client area's place on the screen, pixels
  bool MinButton = true, MaxButton = true;
  std::vector<Menu*> MenuBar;
  Event<> Load, Resize;
};

}  // namespace rt
