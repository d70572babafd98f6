#include "desktop/control_widgets.h"

#include "desktop/file_list_widget.h"
#include "desktop/label_widget.h"
#include "desktop/picture_box_widget.h"
#include "desktop/shape_widget.h"
#include "desktop/text_box_widget.h"
#include "desktop/tool_button_widget.h"
#include "desktop/zoom_view_widget.h"
#include "runtime/common_dialog.h"
#include "runtime/file_list_box.h"
#include "runtime/picture_box.h"

namespace desktop {

namespace {

template <class W>
ControlWidget Made(W* w, bool focusFrame = false) {
  return {w, w, focusFrame, true};
}

// A control drawn on its container's window.
template <class W>
ControlWidget Windowless(W* w) {
  return {w, w, false, false};
}

}  // namespace

ControlWidget MakeControlWidget(rt::Control& control, const rt::Platform& platform,
                                const std::function<void()>& afterEvent, QWidget* parent) {
  switch (control.Kind()) {
    case rt::ControlKind::PictureBox: {
      auto& box = static_cast<rt::PictureBox&>(control);
      auto* w = new PictureBoxWidget(box, platform.palette, parent);
      // A box that takes the focus (a frame) shows it by a frame round it;
      // a disabled one (the canvas) takes none.
      const bool focusable = box.Enabled && box.TabIndex >= 0;
      if (focusable) w->setFocusPolicy(Qt::TabFocus);
      return Made(w, focusable);
    }
    case rt::ControlKind::Image:
      // The zoom view: the image shows the canvas picture, magnified.
      return Windowless(new ZoomViewWidget(static_cast<rt::Image&>(control), platform.screen,
                                           afterEvent, parent));
    case rt::ControlKind::Shape:
      return Windowless(
          new ShapeWidget(static_cast<rt::Shape&>(control), platform.palette, parent));
    case rt::ControlKind::CommandButton:
      return Made(
          new ToolButtonWidget(static_cast<rt::CommandButton&>(control), afterEvent, parent));
    case rt::ControlKind::TextBox:
      return Made(new TextBoxWidget(static_cast<rt::TextBox&>(control), parent));
    case rt::ControlKind::Label:
      return Windowless(
          new LabelWidget(static_cast<rt::Label&>(control), platform.palette, afterEvent, parent));
    case rt::ControlKind::FileListBox:
      return Made(new FileListWidget(static_cast<rt::FileListBox&>(control), afterEvent, parent),
                  true);
    case rt::ControlKind::Form:
    case rt::ControlKind::Menu:
    case rt::ControlKind::Timer:
    case rt::ControlKind::CommonDialog:
      break;
  }
  return {};
}

void StackAsThePlatform(const std::vector<ControlWidget>& made) {
  // Each raise puts a widget above its siblings: first those without a
  // window, then those with one.
  for (const bool windowed : {false, true})
    for (const ControlWidget& w : made)
      if (w.windowed == windowed) w.widget->raise();
}

}  // namespace desktop
