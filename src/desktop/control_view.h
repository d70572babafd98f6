// What every widget of a core control shares: the control it shows, and
// when it renders it again.
#pragma once

#include <cstdint>

#include "runtime/controls.h"

namespace desktop {

// What every widget of a core control is besides its widget: it renders its
// control's state again, but only when the control changed since it last did.
class ControlView {
 public:
  explicit ControlView(const rt::Control& control) : control_(control) {}
  virtual ~ControlView() = default;
  ControlView(const ControlView&) = delete;
  ControlView& operator=(const ControlView&) = delete;

  // Renders the control if it changed since it was last rendered; whether
  // it did.
  bool Render() {
    if (control_.Changes() == rendered_) return false;
    rendered_ = control_.Changes();
    Sync();
    return true;
  }

 protected:
  // Shows the control's state as it is now.
  virtual void Sync() = 0;
  // The widget already shows the control's state (the user's input made it).
  void AlreadyShown() { rendered_ = control_.Changes(); }

 private:
  const rt::Control& control_;
  std::uint64_t rendered_ = ~std::uint64_t{0};
};

}  // namespace desktop
