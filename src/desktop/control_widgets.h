// The widget for each kind of core control: the front end makes one per
// control of the window, whichever controls the window has.
#pragma once

#include <QWidget>
#include <functional>

#include "desktop/control_view.h"
#include "runtime/controls.h"
#include "runtime/platform.h"

namespace desktop {

struct ControlWidget {
  // nullptr for a control that shows nothing of its own (a timer, the
  // common dialog).
  QWidget* widget = nullptr;
  ControlView* view = nullptr;
  // Shows the keyboard focus by a frame that its container draws round it,
  // so that no pixel of its own changes.
  bool focusFrame = false;
};

// Makes the widget of `control` on `parent`, placed as the control is.
// `afterEvent` renders the window after input that the widget delivered.
ControlWidget MakeControlWidget(rt::Control& control, const rt::Platform& platform,
                                const std::function<void()>& afterEvent, QWidget* parent);

}  // namespace desktop
