// The widget for each kind of core control: the front end makes one per
// control of the window, whichever controls the window has, and stacks them
// as the platform does.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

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
  // Whether the control has a window of its own (a text box, a button, a
  // picture box, the list), unlike a label, a shape or an image, which are
  // drawn on their container's.
  bool windowed = true;
};

// Makes the widget of `control` on `parent`, placed as the control is.
// `afterEvent` renders the window after input that the widget delivered.
ControlWidget MakeControlWidget(rt::Control& control, const rt::Platform& platform,
                                const std::function<void()>& afterEvent, QWidget* parent);

// Stacks the widgets `made` (in the order their controls were made) by the
// platform's rule: within a container, the controls without a window of
// their own lie below those with one, each group in the order made (later
// ones above).
void StackAsThePlatform(const std::vector<ControlWidget>& made);

}  // namespace desktop
