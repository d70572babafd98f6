// The forms runtime's controls, as plain state that the window's handlers read
// and write and that the front end renders from. Places and sizes are in the
// container's scale unit (pixels throughout this window). Events are raised
// through rt::Event, which catches failures at the dispatch boundary.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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
  bool operator==(const Font&) const = default;
};

// What a control is, so that a front end can choose how to show it.
enum class ControlKind {
  Form,
  Label,
  TextBox,
  CommandButton,
  Image,
  Shape,
  Timer,
  Menu,
  PictureBox,
  FileListBox,
  CommonDialog,
};

class Control;

// A setting that the front end shows: assigning a value other than the
// present one counts as a change of its control. Reads as the value itself.
template <class T>
class Shown {
 public:
  explicit Shown(Control* owner, T value = T{}) : owner_(owner), value_(std::move(value)) {}
  Shown(const Shown&) = delete;
  Shown& operator=(const Shown& other) { return *this = other.value_; }
  Shown& operator=(const T& value);
  Shown& operator=(T&& value);

  operator const T&() const { return value_; }
  const T& get() const { return value_; }
  const T* operator->() const { return &value_; }

  friend bool operator==(const Shown& a, const Shown& b) { return a.value_ == b.value_; }
  template <class U>
  friend bool operator==(const Shown& a, const U& b) {
    return a.value_ == b;
  }
  template <class Stream>
  requires requires(Stream& os, const T& v) { os << v; }
  friend Stream& operator<<(Stream& os, const Shown& s) { return os << s.value_; }

 private:
  Control* owner_;
  T value_;
};

class Control {
 public:
  explicit Control(std::string name) : Name(std::move(name)) {}
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  virtual ControlKind Kind() const = 0;

  std::string Name;
  Control* Container = nullptr;  // nullptr: the window's client area
  Shown<float> Left{this}, Top{this}, Width{this}, Height{this};
  Shown<bool> Visible{this, true};
  Shown<bool> Enabled{this, true};
  int TabIndex = -1;  // -1: takes no keyboard focus
  Shown<Font> font{this};
  Shown<short> MousePointer{this, kPointerDefault};

  // How often what the control shows has changed: the front end renders a
  // control again when this has moved on since it last rendered it.
  std::uint64_t Changes() const { return changes_; }
  void MarkChanged() {
    ++changes_;
    if (tally_) ++*tally_;
  }
  // Every change of this control also counts in `tally` (a window's count
  // of all its controls' changes), so that finding none costs one compare.
  void CountChangesIn(std::uint64_t* tally) { tally_ = tally; }

  void Move(float left, float top, float width, float height) {
    Left = left;
    Top = top;
    Width = width;
    Height = height;
  }

 private:
  std::uint64_t changes_ = 0;
  std::uint64_t* tally_ = nullptr;
};

template <class T>
Shown<T>& Shown<T>::operator=(const T& value) {
  if (!(value_ == value)) {
    value_ = value;
    owner_->MarkChanged();
  }
  return *this;
}

template <class T>
Shown<T>& Shown<T>::operator=(T&& value) {
  if (!(value_ == value)) {
    value_ = std::move(value);
    owner_->MarkChanged();
  }
  return *this;
}

class Label : public Control {
 public:
  using Control::Control;
  ControlKind Kind() const override { return ControlKind::Label; }
  Shown<std::string> Caption{this};
  Shown<Color> BackColor{this, kColorButtonFace};
  Shown<Color> ForeColor{this, kColorWindowText};
  Shown<short> BorderStyle{this, 0};  // 0 none, 1 single line
  Event<> Click;
};

class TextBox : public Control {
 public:
  using Control::Control;
  ControlKind Kind() const override { return ControlKind::TextBox; }
  Shown<std::string> Text{this};
};

class CommandButtonArray;

// An element of a control array of buttons.
class CommandButton : public Control {
 public:
  CommandButton(CommandButtonArray& array, std::string name, short index)
      : Control(std::move(name)), Index(index), array_(array) {}
  ControlKind Kind() const override { return ControlKind::CommandButton; }
  Shown<std::string> Caption{this};
  const short Index;
  // Raises the array's Click event with this element's index.
  void RaiseClick();

 private:
  CommandButtonArray& array_;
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
  ControlKind Kind() const override { return ControlKind::Image; }
  PicturePtr Picture;
  // The front end repaints when this count moves on.
  void Refresh() {
    ++RefreshCount;
    MarkChanged();
  }
  std::uint64_t RefreshCount = 0;
  Event<short, short, float, float> MouseDown, MouseMove, MouseUp;
};

class Shape : public Control {
 public:
  using Control::Control;
  ControlKind Kind() const override { return ControlKind::Shape; }
  Shown<Color> BackColor{this, kColorWindowBackground};
  Shown<short> BackStyle{this, 0};  // 0 transparent, 1 opaque
  Shown<Color> FillColor{this, 0};
  Shown<short> FillStyle{this, kFillTransparent};
  Shown<Color> BorderColor{this, kColorWindowText};
  Shown<short> BorderStyle{this, 1};  // 0 transparent, 1 solid, 3 dotted
  // Set by the handlers; the front end draws the shape in its colours
  // whatever the mode.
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
  ControlKind Kind() const override { return ControlKind::Timer; }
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
  ControlKind Kind() const override { return ControlKind::Menu; }
  std::string Caption;  // "-" is a separator line
  std::vector<Menu*> Items;
  Event<> Click;
};

class Form : public Control {
 public:
  using Control::Control;
  ControlKind Kind() const override { return ControlKind::Form; }
  Shown<std::string> Caption{this};
  float ClientWidth = 0, ClientHeight = 0;  // pixels
  float ScreenLeft = 0, ScreenTop = 0;      // client area's place on the screen, pixels
  bool MinButton = true, MaxButton = true;  // the title bar's minimise and maximise buttons
  std::vector<Menu*> MenuBar;
  // The controls on the form, each once, every container before what it
  // contains; the front end shows them in this order, later ones above.
  virtual std::vector<Control*> Controls() { return {}; }
  // How often any control of Controls(), or the form itself, has changed,
  // once CountChangesOfControls has been called.
  std::uint64_t AllChanges() const { return allChanges_; }

 protected:
  // Makes every change of Controls() and of the form count in AllChanges.
  void CountChangesOfControls();

 private:
  std::uint64_t allChanges_ = 0;

 public:
  Event<> Load, Resize;
};

}  // namespace rt
