// The keys that work wherever the focus is in the window: Ctrl+Z takes back
// the last change of the canvas, Ctrl+Y and Ctrl+Shift+Z redo it, the
// platform's copy and paste keys copy and paste the canvas picture, Ctrl+O
// is the Open command. No menu item shows them. They do nothing while a
// mouse button is held over the zoom view; a text box keeps the copy and
// paste keys for its own text, and the undo keys while it has typing of its
// own to take back.
#pragma once

#include <QObject>
#include <functional>
#include <vector>

class QLineEdit;
class QWidget;

namespace desktop {

struct WindowCommands {
  std::function<bool()> blocked;  // whether the keys do nothing now
  std::function<void()> undo, redo, copy, paste, open;
};

class WindowKeys final : public QObject {
 public:
  WindowKeys(QWidget& window, WindowCommands commands);
  ~WindowKeys() override;

  // A text box of the window, which may take the undo keys for its own
  // typing.
  void AddTextBox(QLineEdit* edit);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Run(const std::function<void()>& command);

  WindowCommands commands_;
  std::vector<QLineEdit*> edits_;
};

}  // namespace desktop
