// The text boxes' widget.
#pragma once

#include <QLineEdit>

#include "desktop/control_view.h"
#include "runtime/controls.h"

namespace desktop {

// A text box: what the user types is the control's text. Its context menu
// is Qt's own, in German.
class TextBoxWidget : public QLineEdit, public ControlView {
 public:
  TextBoxWidget(rt::TextBox& box, QWidget* parent);

 protected:
  void Sync() override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  rt::TextBox& box_;
};

}  // namespace desktop
