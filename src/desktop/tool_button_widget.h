// The tool buttons' widget.
#pragma once

#include <QPushButton>
#include <functional>

#include "desktop/control_view.h"
#include "runtime/controls.h"

namespace desktop {

// A tool button: Space clicks it when it has the focus, and so do Enter and
// the keypad's Enter, as desktop users expect of a focused button.
// A click raises the button's Click.
class ToolButtonWidget : public QPushButton, public ControlView {
 public:
  ToolButtonWidget(rt::CommandButton& button, std::function<void()> afterEvent, QWidget* parent);

 protected:
  void Sync() override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  rt::CommandButton& button_;
};

}  // namespace desktop
